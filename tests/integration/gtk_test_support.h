// Helpers for tests that drive the GTK layer on a real display: running the main loop with a bound,
// real input through xdotool, and screenshots.
#pragma once

#include <gtkmm.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace gtk_test {

using namespace std::chrono_literals;

// Runs the default main context until `done()` holds or `limit` has passed; says whether it holds.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);
// Runs the default main context for `duration`.
void pump_for(std::chrono::milliseconds duration);

// Waits until the window manager has mapped `window` maximized and it has been drawn.
bool wait_until_shown_maximized(Gtk::Window& window);
// Waits until `widget` is mapped and has been drawn afresh, so that the screen and a click see it
// as it now stands.
bool wait_until_drawn(Gtk::Widget& widget, std::chrono::milliseconds limit = 20s);

// Runs xdotool with `arguments` and waits for it to end; says whether it succeeded. Its input is
// queued at the X server and reaches the program when the loop next runs.
bool xdotool(const std::vector<std::string>& arguments);

struct ScreenPoint {
    int x;
    int y;
};
// Where the point (x, y) of `widget` lies on the screen.
ScreenPoint screen_point(Gtk::Widget& widget, int x, int y);
// A quick press and release of button 1 at that point of `widget`, as a user's click.
bool click(Gtk::Widget& widget, int x, int y);

// The whole screen, as `import -window root` takes it, saved to `file_name` in the build tree so a
// person can look at it afterwards.
Glib::RefPtr<Gdk::Pixbuf> screenshot(const std::string& file_name);
// Takes screenshots, running the loop between them, until one `shows` what is wanted or `limit`
// has passed; gives the last one. The web view's pixels come from another process, later.
Glib::RefPtr<Gdk::Pixbuf> screenshot_when(const std::string& file_name,
                                          const std::function<bool(const Glib::RefPtr<Gdk::Pixbuf>&)>& shows,
                                          std::chrono::milliseconds limit = 10s);

struct Rgb {
    int red;
    int green;
    int blue;
};
Rgb pixel(const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y);
Rgb rgb(const Gdk::RGBA& colour);
// Equal in each channel within `tolerance`.
bool near(const Rgb& a, const Rgb& b, int tolerance = 8);

// A file name in the build tree, for what a test writes.
std::string output_path(const std::string& file_name);

// The processes this process started directly whose command name (as /proc shows it, cut to 15
// characters) is `name`.
std::vector<pid_t> child_processes(const std::string& name);

// A loopback port that nothing listens on.
int unused_port();

}  // namespace gtk_test
