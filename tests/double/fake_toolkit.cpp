/*
 * Implements the in-memory test double declared in fake_toolkit.h. Each fake control writes its
 * property changes and calls into the toolkit's one shared log, and holds at most one handler per
 * event, which runs only when the test triggers it. FakeToolkit::add creates and owns every
 * control under a unique name, recording its parent and creation order, and the window has to be
 * made before any other control. Timers run on a virtual clock that only advance() moves, ticking
 * only once the window is shown. Showing the window restarts every timer's interval from that
 * moment.
 */
#include "fake_toolkit.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace fake {

namespace {

// to_chars writes the decimal digits without a locale or terminator, so the string is cut at
// result.ptr; -15 gives "-15".
std::string format_twips(Twips value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

PageObject page_with_html(const std::string& inner_html)
{
    // Nests the text as documentElement.innerHTML, the path the window logic reads the page's
    // markup from.
    return PageObject::object({{"documentElement", PageObject::object({{"innerHTML", PageObject::text(inner_html)}})}});
}

PageObject page_with_focused_link(const std::string& href)
{
    return PageObject::object({{"activeElement", PageObject::object({{"href", PageObject::text(href)}})}});
}

// FakeControl

void FakeControl::record(const std::string& what) const
{
    // Every control writes into the toolkit's one log, so lines from different controls keep their
    // true order.
    toolkit_.log.push_back(name_ + "." + what);
}

void FakeControl::record(const std::string& property, const std::string& value) const
{
    record(property + " = " + value);
}

void FakeControl::record(const std::string& property, Twips value) const
{
    record(property, format_twips(value));
}

void FakeControl::record(const std::string& property, bool value) const
{
    // The std::string wrap is needed because a bare const char* converts to bool before
    // std::string, so without it this overload would call itself.
    record(property, std::string(value ? "true" : "false"));
}

void FakeControl::connect(Handler& slot, Handler handler, const std::string& event)
{
    // One handler per event: a second connect throws rather than silently replacing the first.
    if (slot)
        throw std::logic_error("a second handler for " + event);
    slot = std::move(handler);
}

void FakeControl::raise(const Handler& slot, const std::string& event) const
{
    // An event raised with no handler throws, so a test cannot pass while the program ignores it.
    if (!slot)
        throw std::logic_error(name_ + " has no handler for " + event);
    slot();
}

// Controls

FakeWindow::FakeWindow(FakeToolkit& toolkit, const platform::WindowDescription& d)
    : FakeControl(toolkit, d.name), description(d), caption(d.caption), picture_file(d.picture)
{
}

void FakeWindow::show()
{
    // Restarting the intervals here means the first tick comes one interval after show, not after
    // creation.
    if (shown_)
        throw std::logic_error("the window is shown once");
    shown_ = true;
    toolkit_.restart_timer_intervals();
}

void FakeWindow::set_caption(const std::string& value)
{
    caption = value;
    record("Caption", value);
}

void FakeWindow::set_picture(const platform::PictureRef& picture)
{
    // Only pictures made by load_picture are FakePictures, so any other picture fails the cast and
    // throws.
    const auto* fake = dynamic_cast<const FakePicture*>(picture.get());
    if (!fake)
        throw std::logic_error("a picture the fake toolkit did not load");
    picture_file = fake->file_name;
    record("Picture", picture_file);
}

FakePanel::FakePanel(FakeToolkit& toolkit, const platform::PanelDescription& d)
    : FakeControl(toolkit, d.name), description(d), visible(d.visible), place(d.place)
{
}

void FakePanel::set_visible(bool value)
{
    visible = value;
    record("Visible", value);
}

void FakePanel::set_left(Twips value)
{
    place.left = value;
    record("Left", value);
}

void FakePanel::set_top(Twips value)
{
    place.top = value;
    record("Top", value);
}

void FakePanel::set_width(Twips value)
{
    place.width = value;
    record("Width", value);
}

FakeLabel::FakeLabel(FakeToolkit& toolkit, const platform::LabelDescription& d)
    : FakeControl(toolkit, d.name), description(d), place(d.place), caption_(d.caption)
{
}

void FakeLabel::set_caption(const std::string& value)
{
    caption_ = value;
    record("Caption", value);
}

void FakeLabel::set_left(Twips value)
{
    place.left = value;
    record("Left", value);
}

void FakeLabel::set_top(Twips value)
{
    place.top = value;
    record("Top", value);
}

FakeTextBox::FakeTextBox(FakeToolkit& toolkit, const platform::TextBoxDescription& d)
    : FakeControl(toolkit, d.name), description(d), text_(d.text)
{
}

void FakeTextBox::set_text(const std::string& value)
{
    text_ = value;
    record("Text", value);
}

void FakeTextBox::on_key_press(std::function<void(char16_t&)> handler)
{
    if (key_press_)
        throw std::logic_error("a second handler for KeyPress");
    key_press_ = std::move(handler);
}

char16_t FakeTextBox::press(char16_t key)
{
    if (!key_press_)
        throw std::logic_error(name_ + " has no handler for KeyPress");
    // The handler takes the key by reference and may change it, so the returned code is what the
    // box would receive.
    key_press_(key);
    return key;
}

FakeButton::FakeButton(FakeToolkit& toolkit, const platform::ButtonDescription& d)
    : FakeControl(toolkit, d.name), description(d)
{
}

FakeLine::FakeLine(FakeToolkit& toolkit, const platform::LineDescription& d)
    : FakeControl(toolkit, d.name), description(d), x1(d.x1), y1(d.y1), x2(d.x2), y2(d.y2)
{
}

void FakeLine::set_x1(Twips value)
{
    x1 = value;
    record("X1", value);
}

void FakeLine::set_y1(Twips value)
{
    y1 = value;
    record("Y1", value);
}

void FakeLine::set_x2(Twips value)
{
    x2 = value;
    record("X2", value);
}

void FakeLine::set_y2(Twips value)
{
    y2 = value;
    record("Y2", value);
}

FakeTimer::FakeTimer(FakeToolkit& toolkit, const platform::TimerDescription& d)
    : FakeControl(toolkit, d.name), interval_ms_(d.interval_ms), enabled_(d.enabled),
      next_due_ms_(toolkit.now_ms() + d.interval_ms)
{
    // A zero interval would leave next_due_ms_ unchanged after each tick, so advance() would never
    // leave its loop.
    if (interval_ms_ <= 0)
        throw std::logic_error("a timer needs an interval");
}

void FakeTimer::set_enabled(bool value)
{
    // Re-enabling restarts the countdown from now, while enabling a running timer keeps its
    // schedule; with interval 500, enabling at 1200 makes it due at 1700.
    if (value && !enabled_)
        next_due_ms_ = toolkit_.now_ms() + interval_ms_;
    enabled_ = value;
    record("Enabled", value);
}

FakeMenuItem::FakeMenuItem(FakeToolkit& toolkit, std::string caption) : FakeControl(toolkit, std::move(caption))
{
}

FakeBrowser::FakeBrowser(FakeToolkit& toolkit, const platform::BrowserDescription& d)
    : FakeControl(toolkit, d.name), description(d), visible(d.visible), width(d.place.width), height(d.place.height)
{
}

void FakeBrowser::navigate(const std::string& address)
{
    // Both navigate calls feed the same list; only the log line tells them apart.
    navigations.push_back(address);
    record("Navigate(" + address + ")");
}

void FakeBrowser::navigate2(const std::string& address)
{
    navigations.push_back(address);
    record("Navigate2(" + address + ")");
}

void FakeBrowser::stop()
{
    record("Stop()");
}

void FakeBrowser::refresh()
{
    record("Refresh()");
}

void FakeBrowser::go_back()
{
    record("GoBack()");
}

void FakeBrowser::go_forward()
{
    record("GoForward()");
}

void FakeBrowser::set_silent(bool value)
{
    silent = value;
    record("Silent", value);
}

void FakeBrowser::set_visible(bool value)
{
    visible = value;
    record("Visible", value);
}

void FakeBrowser::set_width(Twips value)
{
    width = value;
    record("Width", value);
}

void FakeBrowser::set_height(Twips value)
{
    height = value;
    record("Height", value);
}

void FakeBrowser::on_document_complete(Handler handler)
{
    connect(document_complete_, std::move(handler), "DocumentComplete");
}

void FakeBrowser::on_new_window(std::function<void(platform::NewWindowRequest&)> handler)
{
    if (new_window_)
        throw std::logic_error("a second handler for NewWindow2");
    new_window_ = std::move(handler);
}

void FakeBrowser::complete(PageObject document, bool busy)
{
    // The document and busy flag are set before the event is raised so the handler reads the new
    // values.
    document_ = std::move(document);
    is_busy = busy;
    raise(document_complete_, "DocumentComplete");
}

platform::NewWindowRequest FakeBrowser::ask_new_window(const std::string& url, PageObject document)
{
    if (!new_window_)
        throw std::logic_error(name_ + " has no handler for NewWindow2");
    document_ = std::move(document);
    // The request goes back to the test after the handler ran, so the test sees whatever the
    // handler set on it.
    platform::NewWindowRequest request{.url = url};
    new_window_(request);
    return request;
}

// FakeToolkit

template <typename T, typename... Args>
T& FakeToolkit::add(const std::string& parent, const std::string& name, Args&&... args)
{
    // Names are unique across all kinds, menu items included since they are keyed by caption.
    if (!window_ && !std::is_same_v<T, FakeWindow>)
        throw std::logic_error("controls are made after the window");
    if (controls_.contains(name))
        throw std::logic_error("two controls named " + name);
    // The toolkit is passed ahead of the caller's arguments; the map owns the control, so the
    // returned reference stays valid for the toolkit's life.
    auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& made = *control;
    controls_.emplace(name, std::move(control));
    parents_.emplace(name, parent);
    order_.push_back(name);
    return made;
}


std::string FakeToolkit::name_of(const platform::Container& container) const
{
    const auto* control = dynamic_cast<const FakeControl*>(&container);
    if (!control || !controls_.contains(control->name()))
        throw std::logic_error("a container this toolkit did not make");
    // The window maps to "", the same parent recorded for controls made on its own surface.
    return control == window_ ? std::string{} : control->name();
}

platform::Window& FakeToolkit::make_window(const platform::WindowDescription& description)
{
    if (window_)
        throw std::logic_error("a second window");
    window_ = &add<FakeWindow>("", description.name, description);
    return *window_;
}

platform::Panel& FakeToolkit::make_panel(platform::Container& parent, const platform::PanelDescription& description)
{
    return add<FakePanel>(name_of(parent), description.name, description);
}

platform::Label& FakeToolkit::make_label(platform::Container& parent, const platform::LabelDescription& description)
{
    return add<FakeLabel>(name_of(parent), description.name, description);
}

platform::TextBox& FakeToolkit::make_text_box(platform::Container& parent, const platform::TextBoxDescription& description)
{
    return add<FakeTextBox>(name_of(parent), description.name, description);
}

platform::Button& FakeToolkit::make_button(platform::Container& parent, const platform::ButtonDescription& description)
{
    return add<FakeButton>(name_of(parent), description.name, description);
}

platform::Line& FakeToolkit::make_line(const platform::LineDescription& description)
{
    return add<FakeLine>("", description.name, description);
}

platform::Timer& FakeToolkit::make_timer(const platform::TimerDescription& description)
{
    FakeTimer& timer = add<FakeTimer>("", description.name, description);
    // The raw pointer stays valid because controls_ owns the timer for the toolkit's whole life.
    timers_.push_back(&timer);
    return timer;
}

platform::MenuItem& FakeToolkit::make_menu_item(const std::string& caption)
{
    menu_captions_.push_back(caption);
    // The caption is also the control's name, so two menu items with one caption throw.
    return add<FakeMenuItem>("", caption, caption);
}

platform::BrowserControl& FakeToolkit::make_browser(const platform::BrowserDescription& description)
{
    return add<FakeBrowser>("", description.name, description);
}

void FakeToolkit::message_box(const std::string& text, const std::string& caption)
{
    // An empty caption is logged as the program title.
    log.push_back("MsgBox(" + text + " | " + (caption.empty() ? platform::kProgramTitle : caption) + ")");
}

platform::LoadedPicture FakeToolkit::load_picture(const std::string& file_name)
{
    log.push_back("LoadPicture(" + file_name + ")");
    // The call is logged even when it fails; an unknown name yields no picture and an error text.
    if (!picture_files.contains(file_name))
        return {nullptr, file_name + ": no such picture"};
    return {std::make_shared<FakePicture>(file_name), {}};
}

void FakeToolkit::report(const std::string& line)
{
    log.push_back("Report(" + line + ")");
}

void FakeToolkit::advance(long long ms)
{
    // Each pass picks the earliest enabled timer due by `until`, with ties going to the timer made
    // first. The clock moves to that time before the tick, so now_ms() inside a handler reads the
    // tick time. With timers A at 300 and B at 500 from 0, advance(1000) ticks A 300, B 500, A
    // 600, A 900, B 1000. The scan repeats after each tick, so a handler that disables a timer or
    // shows the window is honoured. The clock reaches `until` even when nothing ticks.
    const long long until = now_ms_ + ms;
    while (window_ && window_->shown()) {
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : timers_) {
            if (timer->enabled_ && timer->next_due_ms_ <= until && (!next || timer->next_due_ms_ < next->next_due_ms_))
                next = timer;
        }
        if (!next)
            break;
        now_ms_ = next->next_due_ms_;
        next->next_due_ms_ += next->interval_ms_;
        next->raise(next->tick_, "Timer");
    }
    now_ms_ = until;
}

void FakeToolkit::restart_timer_intervals()
{
    // Ticks held back until the window was shown come one interval after it.
    for (FakeTimer* timer : timers_)
        timer->next_due_ms_ = now_ms_ + timer->interval_ms_;
}

FakeWindow& FakeToolkit::window() const
{
    if (!window_)
        throw std::logic_error("no window yet");
    return *window_;
}

std::vector<std::string> FakeToolkit::take_log()
{
    // Returns the log so far and leaves an empty one in its place.
    return std::exchange(log, {});
}

}  // namespace fake
