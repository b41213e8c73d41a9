// An in-memory toolkit and browser for unit tests of the window logic.
//
// Every property write and every call on a control is appended to one log, in order, as a line
// such as "Frame1.Visible = true" or "WebBrowser1.Navigate(http://a.example)". Timers run on a
// virtual clock that only advance() moves, and tick only once the window has been shown. Browser events and message boxes are scripted by the
// test. Anything the double does not model (a second window, an unknown control, a second handler
// for one event, an event nobody handles) throws, so a test never passes by accident.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace fake {

using platform::Handler;
using platform::PageObject;
using platform::Twips;

class FakeToolkit;

// A page whose root element holds `inner_html`.
PageObject page_with_html(const std::string& inner_html);
// A page whose focused element links to `href`.
PageObject page_with_focused_link(const std::string& href);

// The name of the file a fake picture was loaded from.
struct FakePicture : platform::Picture {
    explicit FakePicture(std::string file) : file_name(std::move(file)) {}
    std::string file_name;
};

class FakeControl {
public:
    FakeControl(FakeToolkit& toolkit, std::string name) : toolkit_(toolkit), name_(std::move(name)) {}
    virtual ~FakeControl() = default;
    const std::string& name() const { return name_; }

protected:
    void record(const std::string& what) const;
    void record(const std::string& property, const std::string& value) const;
    void record(const std::string& property, Twips value) const;
    void record(const std::string& property, bool value) const;
    static void connect(Handler& slot, Handler handler, const std::string& event);
    void raise(const Handler& slot, const std::string& event) const;

    FakeToolkit& toolkit_;
    std::string name_;
};

class FakeWindow : public platform::Window, public FakeControl {
public:
    FakeWindow(FakeToolkit& toolkit, const platform::WindowDescription& description);
    void set_caption(const std::string& caption) override;
    void set_picture(const platform::PictureRef& picture) override;
    Twips width() const override { return outer_width; }
    Twips height() const override { return outer_height; }
    void on_load(Handler handler) override { connect(load_, std::move(handler), "Load"); }

    void load() { raise(load_, "Load"); }
    // The window is shown, as the program does right after Load; until then no timer ticks.
    void show();
    bool shown() const { return shown_; }

    platform::WindowDescription description;
    std::string caption;
    std::string picture_file;  // the file of the picture shown; the description's until replaced
    Twips outer_width = 19200;   // a 1280 x 1024 screen at 96 dpi
    Twips outer_height = 15360;

private:
    Handler load_;
    bool shown_ = false;
};

class FakePanel : public platform::Panel, public FakeControl {
public:
    FakePanel(FakeToolkit& toolkit, const platform::PanelDescription& description);
    void set_visible(bool value) override;
    void set_left(Twips value) override;
    void set_top(Twips value) override;
    void set_width(Twips value) override;

    platform::PanelDescription description;
    bool visible;
    platform::Place place;
};

class FakeLabel : public platform::Label, public FakeControl {
public:
    FakeLabel(FakeToolkit& toolkit, const platform::LabelDescription& description);
    std::string caption() const override { return caption_; }
    void set_caption(const std::string& value) override;
    void set_left(Twips value) override;
    void set_top(Twips value) override;
    void on_click(Handler handler) override { connect(click_, std::move(handler), "Click"); }

    void click() { raise(click_, "Click"); }

    platform::LabelDescription description;
    platform::Place place;

private:
    std::string caption_;
    Handler click_;
};

class FakeTextBox : public platform::TextBox, public FakeControl {
public:
    FakeTextBox(FakeToolkit& toolkit, const platform::TextBoxDescription& description);
    std::string text() const override { return text_; }
    void set_text(const std::string& value) override;
    void on_key_press(std::function<void(char16_t&)> handler) override;

    // What the user types: the text the box then holds, as the key would leave it.
    void type_text(const std::string& value) { text_ = value; }
    // Presses a key; returns the code the handler left for the box.
    char16_t press(char16_t key);

    platform::TextBoxDescription description;

private:
    std::string text_;
    std::function<void(char16_t&)> key_press_;
};

class FakeButton : public platform::Button, public FakeControl {
public:
    FakeButton(FakeToolkit& toolkit, const platform::ButtonDescription& description);
    void on_click(Handler handler) override { connect(click_, std::move(handler), "Click"); }
    void click() { raise(click_, "Click"); }

    platform::ButtonDescription description;

private:
    Handler click_;
};

class FakeLine : public platform::Line, public FakeControl {
public:
    FakeLine(FakeToolkit& toolkit, const platform::LineDescription& description);
    void set_x1(Twips value) override;
    void set_y1(Twips value) override;
    void set_x2(Twips value) override;
    void set_y2(Twips value) override;

    platform::LineDescription description;
    Twips x1, y1, x2, y2;
};

class FakeTimer : public platform::Timer, public FakeControl {
public:
    FakeTimer(FakeToolkit& toolkit, const platform::TimerDescription& description);
    void set_enabled(bool value) override;
    void on_tick(Handler handler) override { connect(tick_, std::move(handler), "Timer"); }

    bool enabled() const { return enabled_; }
    int interval_ms() const { return interval_ms_; }

private:
    friend class FakeToolkit;
    int interval_ms_;
    bool enabled_;
    long long next_due_ms_;
    Handler tick_;
};

class FakeMenuItem : public platform::MenuItem, public FakeControl {
public:
    FakeMenuItem(FakeToolkit& toolkit, std::string caption);
    void on_click(Handler handler) override { connect(click_, std::move(handler), "Click"); }
    void click() { raise(click_, "Click"); }

private:
    Handler click_;
};

class FakeBrowser : public platform::BrowserControl, public FakeControl {
public:
    FakeBrowser(FakeToolkit& toolkit, const platform::BrowserDescription& description);
    void navigate(const std::string& address) override;
    void navigate2(const std::string& address) override;
    void stop() override;
    void refresh() override;
    void go_back() override;
    void go_forward() override;
    bool busy() const override { return is_busy; }
    const PageObject& document() const override { return document_; }
    void set_silent(bool value) override;
    void set_visible(bool value) override;
    void set_width(Twips value) override;
    void set_height(Twips value) override;
    void on_document_complete(Handler handler) override;
    void on_new_window(std::function<void(platform::NewWindowRequest&)> handler) override;

    // The browser reports a completed document; `busy` is what it reads while the event runs.
    void complete(PageObject document, bool busy = false);
    // A page asks for a new window; returns the request as the handler left it.
    platform::NewWindowRequest ask_new_window(const std::string& url, PageObject document);

    platform::BrowserDescription description;
    bool is_busy = false;
    bool silent = false;
    bool visible;
    Twips width, height;
    std::vector<std::string> navigations;  // every address sent, by either call

private:
    PageObject document_;
    Handler document_complete_;
    std::function<void(platform::NewWindowRequest&)> new_window_;
};

class FakeToolkit : public platform::Toolkit {
public:
    FakeToolkit() = default;
    FakeToolkit(const FakeToolkit&) = delete;
    FakeToolkit& operator=(const FakeToolkit&) = delete;

    platform::Window& make_window(const platform::WindowDescription& description) override;
    platform::Panel& make_panel(platform::Container& parent, const platform::PanelDescription& description) override;
    platform::Label& make_label(platform::Container& parent, const platform::LabelDescription& description) override;
    platform::TextBox& make_text_box(platform::Container& parent, const platform::TextBoxDescription& description) override;
    platform::Button& make_button(platform::Container& parent, const platform::ButtonDescription& description) override;
    platform::Line& make_line(const platform::LineDescription& description) override;
    platform::Timer& make_timer(const platform::TimerDescription& description) override;
    platform::MenuItem& make_menu_item(const std::string& caption) override;
    platform::BrowserControl& make_browser(const platform::BrowserDescription& description) override;
    void message_box(const std::string& text, const std::string& caption) override;
    platform::LoadedPicture load_picture(const std::string& file_name) override;
    void report(const std::string& line) override;

    // Runs every timer tick that falls due in the next `ms` milliseconds, in time order; none
    // while the window has not been shown.
    void advance(long long ms);
    long long now_ms() const { return now_ms_; }

    // The controls, found by name (menu items by caption).
    FakeWindow& window() const;
    FakePanel& panel(const std::string& name) const { return find<FakePanel>(name); }
    FakeLabel& label(const std::string& name) const { return find<FakeLabel>(name); }
    FakeTextBox& text_box(const std::string& name) const { return find<FakeTextBox>(name); }
    FakeButton& button(const std::string& name) const { return find<FakeButton>(name); }
    FakeLine& line(const std::string& name) const { return find<FakeLine>(name); }
    FakeTimer& timer(const std::string& name) const { return find<FakeTimer>(name); }
    FakeMenuItem& menu_item(const std::string& caption) const { return find<FakeMenuItem>(caption); }
    FakeBrowser& browser(const std::string& name) const { return find<FakeBrowser>(name); }
    // The parent a control was made in: "" for the window's own surface.
    std::string parent_of(const std::string& name) const { return parents_.at(name); }
    // Names in the order they were made, menu items included.
    const std::vector<std::string>& creation_order() const { return order_; }
    const std::vector<std::string>& menu_captions() const { return menu_captions_; }

    // The picture files that exist and decode; any other name fails to load.
    std::set<std::string> picture_files;

    // Every write and call, in order; reports and message boxes too.
    std::vector<std::string> log;
    // Takes the log so far and starts a fresh one.
    std::vector<std::string> take_log();

private:
    friend class FakeControl;
    friend class FakeWindow;
    template <typename T>
    T& find(const std::string& name) const;
    template <typename T, typename... Args>
    T& add(const std::string& parent, const std::string& name, Args&&... args);
    std::string name_of(const platform::Container& container) const;
    void restart_timer_intervals();

    std::map<std::string, std::unique_ptr<FakeControl>> controls_;
    std::map<std::string, std::string> parents_;
    std::vector<std::string> order_;
    std::vector<std::string> menu_captions_;
    std::vector<FakeTimer*> timers_;
    FakeWindow* window_ = nullptr;
    long long now_ms_ = 0;
};

template <typename T>
T& FakeToolkit::find(const std::string& name) const
{
    const auto found = controls_.find(name);
    T* control = found != controls_.end() ? dynamic_cast<T*>(found->second.get()) : nullptr;
    if (!control)
        throw std::logic_error("no such control: " + name);
    return *control;
}

}  // namespace fake
