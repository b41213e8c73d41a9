#include "platform_gtk/gtk_toolkit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/startup_marks.h"
#include "platform_gtk/controls.h"
#include "platform_gtk/look.h"
#include "platform_gtk/picture.h"
#include "platform_gtk/webkit_browser.h"

// The generated header has no C++ linkage of its own.
extern "C" {
#include "quorlin_resources.h"
}

namespace platform_gtk {

namespace {

// Registering the bundle twice would link its entry to itself in GLib's list.
void register_resources()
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

// The largest screens made are 8K (7680 × 4320, 33 million pixels). A picture of about twice that
// many (8192 × 8192's worth) covers any of them whole; decoded, it holds up to 256 MB. A larger one
// is refused before it is decoded.
constexpr std::int64_t kMostPicturePixels = std::int64_t{8192} * 8192;
constexpr std::int64_t kMostPictureBytes = kMostPicturePixels * 4;

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

struct DeclaredSize {
    int width = 0;
    int height = 0;
    bool refused = false;
};

// Asks the decoder to stop before it makes room for more than the picture a screen could use.
void refuse_huge(GdkPixbufLoader* loader, int width, int height, gpointer declared)
{
    auto& size = *static_cast<DeclaredSize*>(declared);
    size = {width, height, std::int64_t{width} * height > kMostPicturePixels};
    if (size.refused)
        gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Why the file gives no picture, or nothing when it gave `decoded`.
std::string decode_picture(const std::string& file_name, Glib::RefPtr<Gdk::Pixbuf>& decoded)
{
    // Only a regular file is a picture: a pipe without a writer or a device would hold the open or
    // the reads for ever. Opened without waiting, the kind is known before anything is read.
    const Descriptor file{open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return std::strerror(errno);
    struct stat status {};
    if (fstat(file.fd, &status) != 0)
        return std::strerror(errno);
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    // No picture format packs more than four bytes a pixel.
    if (status.st_size > kMostPictureBytes)
        return "larger than any picture the window shows";

    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    DeclaredSize declared;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(refuse_huge), &declared);
    GError* error = nullptr;
    std::vector<guchar> chunk(64 * 1024);
    bool fed = true;
    for (ssize_t got; fed && (got = read(file.fd, chunk.data(), chunk.size())) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            g_set_error_literal(&error, G_FILE_ERROR, g_file_error_from_errno(errno), std::strerror(errno));
            break;
        }
        fed = gdk_pixbuf_loader_write(loader, chunk.data(), static_cast<gsize>(got), &error);
    }
    const bool closed = gdk_pixbuf_loader_close(loader, error ? nullptr : &error);
    std::string failure;
    if (declared.refused)
        failure = "declares " + std::to_string(declared.width) + "×" + std::to_string(declared.height) +
                  " pixels, more than the window takes";
    else if (error)
        failure = error->message;
    else if (!closed || !gdk_pixbuf_loader_get_pixbuf(loader))
        failure = "no picture";
    else
        decoded = Glib::wrap(gdk_pixbuf_loader_get_pixbuf(loader), true);
    g_clear_error(&error);
    g_object_unref(loader);
    return failure;
}

}  // namespace

// One file read on a worker thread. The thread writes only the result; the main loop reads it once
// the task has come back.
struct GtkToolkit::PictureReading {
    GtkToolkit* toolkit;
    GCancellable* cancelled;
    std::string file_name;
    Gdk::Rectangle screens;
    std::shared_ptr<GtkPicture> picture;
    Cairo::RefPtr<Cairo::ImageSurface> surface;
    std::string failure;

    ~PictureReading() { g_object_unref(cancelled); }

    static void run(GTask* task, gpointer, gpointer data, GCancellable*)
    {
        auto& reading = *static_cast<PictureReading*>(data);
        try {
            Glib::RefPtr<Gdk::Pixbuf> decoded;
            reading.failure = decode_picture(reading.file_name, decoded);
            if (decoded)
                reading.surface = painted_form(decoded, reading.screens);
        } catch (const std::exception& error) {
            reading.failure = error.what();
        }
        g_task_return_boolean(task, TRUE);
    }

    static void done(GObject*, GAsyncResult* result, gpointer)
    {
        auto* reading = static_cast<PictureReading*>(g_task_get_task_data(G_TASK(result)));
        if (!g_cancellable_is_cancelled(reading->cancelled))
            reading->toolkit->on_picture_read(*reading);
    }
};

GtkToolkit::GtkToolkit()
    : application_(Gtk::Application::create("org.quorlin.browser", Gio::APPLICATION_NON_UNIQUE)),
      readings_(g_cancellable_new())
{
    register_resources();
}

GtkToolkit::~GtkToolkit()
{
    // Readings still on their threads end without a toolkit to come back to.
    g_cancellable_cancel(readings_);
    g_object_unref(readings_);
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

// Opening and decoding wait on the file, which may be on a hung network folder or huge, so neither
// happens on the main loop.
platform::LoadedPicture GtkToolkit::load_picture(const std::string& file_name)
{
    RECURRING_MARK("picture asked");
    auto picture = std::make_shared<GtkPicture>();
    // A file whose last reading has not come back gives nothing this time.
    if (!files_being_read_.insert(file_name).second)
        return {picture, {}};
    auto* reading = new PictureReading{this, G_CANCELLABLE(g_object_ref(readings_)), file_name, screens_extent(), picture, {}, {}};
    GTask* task = g_task_new(nullptr, nullptr, &PictureReading::done, nullptr);
    g_task_set_task_data(task, reading, [](gpointer data) { delete static_cast<PictureReading*>(data); });
    g_task_run_in_thread(task, &PictureReading::run);
    g_object_unref(task);
    return {picture, {}};
}

void GtkToolkit::on_picture_read(PictureReading& reading)
{
    files_being_read_.erase(reading.file_name);
    if (reading.surface)
        failed_files_.erase(reading.file_name);
    else if (failed_files_.insert(reading.file_name).second)
        report(reading.file_name + ": " + reading.failure);
    reading.picture->finish_reading(std::move(reading.surface));
}

void GtkToolkit::report(const std::string& line)
{
    report_sink_(line);
}

void GtkToolkit::show_window_for_tests()
{
    main_window().show_first_time();
}

int GtkToolkit::run()
{
    main_window().show_first_time();
    // Returns when the window is closed: closing hides it, and the application ends with its last
    // window.
    application_->run(main_window().gtk_window());
    return 0;
}

Gtk::Window& GtkToolkit::window_for_tests()
{
    return main_window().gtk_window();
}

Gtk::Widget* GtkToolkit::find_widget_for_tests(const std::string& name)
{
    return find_named(main_window().gtk_window(), name);
}

WebKitWebView* GtkToolkit::web_view_for_tests()
{
    return browser_ ? browser_->view() : nullptr;
}

}  // namespace platform_gtk
