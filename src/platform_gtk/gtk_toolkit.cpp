#include "platform_gtk/gtk_toolkit.h"

#include <mutex>
#include <stdexcept>

#include "platform_gtk/webkit_browser.h"

// The generated header has no C++ linkage of its own.
extern "C" {
#include "quorlin_resources.h"
}

namespace platform_gtk {

namespace {

// Registering the bundle twice would link its entry to itself in GLib's list.
void register_built_in_pictures()
{
    static std::once_flag registered;
    std::call_once(registered, quorlin_register_resource);
}

Holder& holder(platform::Container& container)
{
    auto* found = dynamic_cast<Holder*>(&container);
    if (!found)
        throw std::invalid_argument("not a container of this toolkit");
    return *found;
}

Gtk::Widget* find_named(Gtk::Widget& widget, const std::string& name)
{
    if (widget.get_name() == name)
        return &widget;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children()) {
            if (Gtk::Widget* found = find_named(*child, name))
                return found;
        }
    }
    return nullptr;
}

}  // namespace

GtkToolkit::GtkToolkit()
    : application_(Gtk::Application::create("org.quorlin.browser", Gio::APPLICATION_NON_UNIQUE))
{
    register_built_in_pictures();
}

GtkToolkit::~GtkToolkit()
{
    // The controls go before the window that holds them, the last made first.
    while (!controls_.empty())
        controls_.pop_back();
}

template <typename T>
T& GtkToolkit::keep(std::unique_ptr<T> control)
{
    T& kept = *control;
    controls_.push_back(std::move(control));
    return kept;
}

MainWindow& GtkToolkit::main_window()
{
    if (!window_)
        throw std::logic_error("the window is made before its controls");
    return *window_;
}

platform::Window& GtkToolkit::make_window(const platform::WindowDescription& description)
{
    if (window_)
        throw std::logic_error("the program has one window");
    window_ = std::make_unique<MainWindow>(description, timer_gate_);
    return *window_;
}

platform::Panel& GtkToolkit::make_panel(platform::Container& parent, const platform::PanelDescription& description)
{
    MainWindow& window = main_window();
    if (&parent != &window)
        throw std::invalid_argument("panels are made on the window");
    return keep(std::make_unique<GtkPanel>(window, description));
}

platform::Label& GtkToolkit::make_label(platform::Container& parent, const platform::LabelDescription& description)
{
    return keep(std::make_unique<GtkLabel>(holder(parent), description));
}

platform::TextBox& GtkToolkit::make_text_box(platform::Container& parent, const platform::TextBoxDescription& description)
{
    return keep(std::make_unique<GtkTextBox>(holder(parent), description));
}

platform::Button& GtkToolkit::make_button(platform::Container& parent, const platform::ButtonDescription& description)
{
    return keep(std::make_unique<GtkButton>(holder(parent), description));
}

platform::Line& GtkToolkit::make_line(const platform::LineDescription& description)
{
    return keep(std::make_unique<GtkLine>(main_window(), description));
}

platform::Timer& GtkToolkit::make_timer(const platform::TimerDescription& description)
{
    return keep(std::make_unique<GtkTimer>(description, timer_gate_));
}

platform::MenuItem& GtkToolkit::make_menu_item(const std::string& caption)
{
    return keep(std::make_unique<GtkMenuItem>(main_window(), caption));
}

platform::BrowserControl& GtkToolkit::make_browser(const platform::BrowserDescription& description)
{
    WebKitBrowser& browser = keep(std::make_unique<WebKitBrowser>(description));
    main_window().add_layer(browser.widget(), browser.place(), true);
    browser_ = &browser;
    return browser;
}

void GtkToolkit::message_box(const std::string& text, const std::string& caption)
{
    Gtk::MessageDialog box(main_window().gtk_window(), text, false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_OK, true);
    box.set_title(caption.empty() ? platform::kProgramTitle : caption);
    // Wide enough that the window manager shows the whole caption.
    box.set_size_request(240, -1);
    use_simplified_chinese(box);
    // run() spins a loop of its own until the box is closed, so timers tick and the browser raises
    // its events meanwhile. The window's handlers do nothing after the box returns, so nothing they
    // began is left half done.
    box.run();
}

platform::LoadedPicture GtkToolkit::load_picture(const std::string& file_name)
{
    // Nothing may escape into the event loop: a file that is missing or no picture is reported.
    try {
        return {std::make_shared<const GtkPicture>(Gdk::Pixbuf::create_from_file(file_name)), {}};
    } catch (const Glib::Error& error) {
        return {nullptr, file_name + ": " + error.what()};
    } catch (const std::exception& error) {
        return {nullptr, file_name + ": " + error.what()};
    }
}

void GtkToolkit::report(const std::string& line)
{
    report_line(line);
}

void GtkToolkit::show_window()
{
    main_window().show_first_time();
}

int GtkToolkit::run()
{
    show_window();
    // Returns when the window is closed: closing hides it, and the application ends with its last
    // window.
    application_->run(main_window().gtk_window());
    return 0;
}

Gtk::Window& GtkToolkit::window()
{
    return main_window().gtk_window();
}

Gtk::Widget* GtkToolkit::find_widget(const std::string& name)
{
    return find_named(window(), name);
}

WebKitWebView* GtkToolkit::web_view()
{
    return browser_ ? browser_->view() : nullptr;
}

}  // namespace platform_gtk
