/*
 * Drives a real GTK program from inside its own process. pump_until runs the default GLib main
 * context until a predicate holds or a deadline passes, and every other wait here is built on it.
 * Clicks, keys and screenshots go through the external xdotool and import commands. Because these
 * act at the X server outside GTK, the loop must run again before the program sees their effect.
 * screen_point turns widget coordinates into root-window coordinates for those commands, and
 * pixel, rgb and near compare screenshot pixels with colours.
 */
#include "gtk_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace gtk_test {

// done() is checked once before any iteration, so a condition that already holds returns true at
// once; otherwise the result is done() as it last stood, which is false when the limit ran out.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto context = Glib::MainContext::get_default();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Wakes the loop now and then, so the clock is looked at even when nothing else happens.
    sigc::connection wake = Glib::signal_timeout().connect([] { return true; }, 10);
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        // iteration(true) blocks until some source is ready, and the 10 ms timeout above is such a
        // source, so with no other events the deadline is still checked about every 10 ms.
        context->iteration(true);
        held = done();
    }
    // Cut here so the timeout stops waking the loop once this wait is over.
    wake.disconnect();
    return held;
}

void pump_for(std::chrono::milliseconds duration)
{
    // The predicate never holds, so this always runs the whole duration and the false result is
    // dropped.
    pump_until([] { return false; }, duration);
}

bool wait_until_shown_maximized(Gtk::Window& window)
{
    // The frame extents include the window manager's decorations, so they span the screen only
    // once it has really maximized the window; e.g. a 1920-wide frame on a 1920-pixel screen.
    const int screen_width = window.get_screen()->get_width();
    const bool shown = pump_until([&] {
        const auto gdk_window = window.get_window();
        if (!gdk_window || !window.get_mapped() || !window.is_maximized())
            return false;
        Gdk::Rectangle frame;
        gdk_window->get_frame_extents(frame);
        return frame.get_width() == screen_width;
    });
    // A fresh draw is awaited only after the frame fits, so what is drawn is the window at its
    // final size.
    return shown && wait_until_drawn(window);
}

bool wait_until_drawn(Gtk::Widget& widget, std::chrono::milliseconds limit)
{
    bool drawn = false;
    // Connected before the default handler and returning false, so the widget still paints;
    // `drawn` is a local taken by reference, which is why the connection is cut before returning.
    sigc::connection seen = widget.signal_draw().connect(
        [&drawn](const Cairo::RefPtr<Cairo::Context>&) {
            drawn = true;
            return false;
        },
        false);
    // Asks for a new draw so a paint from before this call does not count.
    widget.queue_draw();
    // The loop's iteration that drew it also sent the drawing to the X server.
    const bool held = pump_until([&] { return widget.get_mapped() && drawn; }, limit);
    seen.disconnect();
    return held;
}

bool xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    int status = -1;
    // status receives the child's wait status, which is 0 only for a normal exit with code 0; no
    // output is captured.
    Glib::spawn_sync("", command, Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &status);
    return status == 0;
}

ScreenPoint screen_point(Gtk::Widget& widget, int x, int y)
{
    Gtk::Widget& top = *widget.get_toplevel();
    int in_top_x = 0;
    int in_top_y = 0;
    // When translation fails, this throws rather than hand back a wrong point.
    if (!widget.translate_coordinates(top, x, y, in_top_x, in_top_y))
        throw std::runtime_error("the widget is not shown");
    int origin_x = 0;
    int origin_y = 0;
    top.get_window()->get_origin(origin_x, origin_y);
    // The origin is the toplevel's GDK window on the root window; e.g. point (10, 20) at (110, 70)
    // in a toplevel whose origin is (0, 30) gives (110, 100).
    return {origin_x + in_top_x, origin_y + in_top_y};
}

bool click(Gtk::Widget& widget, int x, int y)
{
    const ScreenPoint point = screen_point(widget, x, y);
    // Moving and clicking in one xdotool run makes the click land where the pointer was just put.
    return xdotool({"mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1"});
}

Glib::RefPtr<Gdk::Pixbuf> screenshot(const std::string& file_name)
{
    const std::string path = output_path(file_name);
    int status = -1;
    // Every call writes the same path, so the file keeps only the latest shot.
    Glib::spawn_sync("", std::vector<std::string>{"import", "-window", "root", path}, Glib::SPAWN_SEARCH_PATH, {},
                     nullptr, nullptr, &status);
    if (status != 0)
        throw std::runtime_error("import could not take a screenshot");
    return Gdk::Pixbuf::create_from_file(path);
}

Glib::RefPtr<Gdk::Pixbuf> screenshot_when(const std::string& file_name,
                                          const std::function<bool(const Glib::RefPtr<Gdk::Pixbuf>&)>& shows,
                                          std::chrono::milliseconds limit)
{
    // The first shot is taken at once, without running the loop.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto shot = screenshot(file_name);
    while (!shows(shot) && std::chrono::steady_clock::now() < deadline) {
        // The loop runs between shots so the program can draw; each round costs 100 ms plus the
        // time import takes.
        pump_for(100ms);
        shot = screenshot(file_name);
    }
    // When the limit passes without `shows` holding, the last shot is still returned, so callers
    // check it again.
    return shot;
}

Rgb pixel(const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y)
{
    // Byte offset is y rows of rowstride bytes plus x pixels of n_channels bytes; e.g. (2, 1) with
    // rowstride 12 and 3 channels is 12 + 6 = 18. Only the first three bytes are read, so any
    // alpha is ignored.
    const guint8* p = picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
    return {p[0], p[1], p[2]};
}

Rgb rgb(const Gdk::RGBA& colour)
{
    // Each 16-bit channel drops its low byte to match 8-bit screenshot pixels: 65535 >> 8 = 255,
    // 32768 >> 8 = 128.
    return {colour.get_red_u() >> 8, colour.get_green_u() >> 8, colour.get_blue_u() >> 8};
}

bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    // e.g. (250, 3, 0) against (255, 0, 0) differs by 5, 3 and 0, all within the default 8.
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

std::string output_path(const std::string& file_name)
{
    // LAYER_TESTS_OUTPUT_DIR is a macro that must be defined when this is compiled.
    return std::string(LAYER_TESTS_OUTPUT_DIR) + "/" + file_name;
}

std::vector<pid_t> child_processes(const std::string& name)
{
    std::vector<pid_t> found;
    // Every /proc entry is read and filtered by parent pid. Entries without a readable stat line
    // are skipped, such as non-process files or processes that ended meanwhile.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stat_file, stat))
            continue;
        // "pid (command) state ppid ...": the command may itself hold spaces and parentheses.
        const auto open = stat.find('(');
        // rfind takes the last parenthesis, so a command such as "a) b" still ends in the right
        // place.
        const auto close = stat.rfind(')');
        // After ')' come a space, the one-letter state and a space, so the parent pid starts at
        // close + 4; in "123 (sh) S 45 ..." close is 7 and 45 starts at 11.
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        const std::string command = stat.substr(open + 1, close - open - 1);
        // stol reads the leading digits and stops at the following space.
        const pid_t parent = static_cast<pid_t>(std::stol(stat.substr(close + 4)));
        // The pid is the text before '(', e.g. "123 " gives 123.
        if (parent == getpid() && command == name)
            found.push_back(static_cast<pid_t>(std::stol(stat.substr(0, open))));
    }
    return found;
}

int unused_port()
{
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero from the value-initialization, so bind lets the system pick a free port
    // on 127.0.0.1.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Bound and never listened on, then closed: the port the system chose has no listener.
    bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length);
    // getsockname writes the chosen port back into address.
    getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socket_fd);
    // sin_port is in network byte order, hence ntohs.
    return ntohs(address.sin_port);
}

}  // namespace gtk_test
