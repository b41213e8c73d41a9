// The toolkit on gtkmm and WebKitGTK: it makes the window and its controls and runs the event loop.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "platform_gtk/control_base.h"
#include "platform_gtk/main_window.h"
#include "platform_gtk/timers.h"

typedef struct _WebKitWebView WebKitWebView;

namespace platform_gtk {

class WebKitBrowser;

class GtkToolkit : public platform::Toolkit {
public:
    // Starts GTK and registers the pictures built into the program. The program reads no command
    // line, so none is passed on.
    GtkToolkit();
    ~GtkToolkit() override;
    GtkToolkit(const GtkToolkit&) = delete;
    GtkToolkit& operator=(const GtkToolkit&) = delete;

    platform::Window& make_window(const platform::WindowDescription& description) override;
    platform::Panel& make_panel(platform::Container& parent, const platform::PanelDescription& description) override;
    platform::Label& make_label(platform::Container& parent, const platform::LabelDescription& description) override;
    platform::TextBox& make_text_box(platform::Container& parent, const platform::TextBoxDescription& description) override;
    platform::Button& make_button(platform::Container& parent, const platform::ButtonDescription& description) override;
    platform::Line& make_line(const platform::LineDescription& description) override;
    platform::Timer& make_timer(const platform::TimerDescription& description) override;
    platform::MenuItem& make_menu_item(const std::string& caption) override;
    platform::BrowserControl& make_browser(const platform::BrowserDescription& description) override;

    void message_box(const std::string& text, const std::string& caption = {}) override;
    // The file is read and decoded on another thread; the picture fills in when that comes back.
    // A file that gives no picture is reported then, once until it has given one again.
    platform::LoadedPicture load_picture(const std::string& file_name) override;
    void report(const std::string& line) override;

    using ReportSink = std::function<void(const std::string& line)>;
    // Where report() writes its lines; standard error unless given another.
    void set_report_sink(ReportSink sink) { report_sink_ = std::move(sink); }

    // Raises the window's load handler, shows the window maximized and runs the event loop until
    // the window is closed.
    int run();

    // For tests, which run the loop themselves: what run() does before it runs the loop.
    void show_window_for_tests();
    Gtk::Window& window_for_tests();
    // The widget made for the control of that name (menu items are named by their captions).
    Gtk::Widget* find_widget_for_tests(const std::string& name);
    WebKitWebView* web_view_for_tests();
    // Whether a picture file is still being read.
    bool reading_pictures_for_tests() const { return !files_being_read_.empty(); }

private:
    struct PictureReading;
    void on_picture_read(PictureReading& reading);

    MainWindow& main_window();
    template <typename T>
    T& keep(std::unique_ptr<T> control);

    Glib::RefPtr<Gtk::Application> application_;
    TimerGate timer_gate_;
    std::unique_ptr<MainWindow> window_;
    std::vector<std::unique_ptr<Control>> controls_;  // in order of making
    WebKitBrowser* browser_ = nullptr;
    ReportSink report_sink_ = report_line;
    GCancellable* readings_;                  // cancelled when the toolkit goes
    std::set<std::string> files_being_read_;  // a file that hangs is not asked again meanwhile
    std::set<std::string> failed_files_;      // reported, and not loaded since
};

}  // namespace platform_gtk
