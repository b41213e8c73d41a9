// Looks at the screen from outside the program under test, so that the program carries no timing
// code of its own.
//
//   quorlin-bench-probe menu WINDOW
//       Prints "X Y" (root coordinates) for the centre of each item of the menu bar that is the
//       first row of WINDOW's client area, left to right.
//   quorlin-bench-probe click WINDOW X Y COLOUR MIN_PIXELS TIMEOUT_MS
//       Moves the pointer to X Y, clicks there with xdotool and takes screenshots of the middle of
//       WINDOW until at least MIN_PIXELS pixels have the colour RRGGBB, then until they are gone.
//       Prints "seen_ms A capture_ms B gone_ms C": A is counted from the button press as the X server
//       reported it, to the middle of the B ms between the last screenshot without the colour and
//       the first with it. With COLOUR "learn" it prints instead the commonest colour that was not on the
//       screen before the click and is not a grey: "colour RRGGBB pixels N".
//   quorlin-bench-probe startup CAPTION TIMEOUT_MS
//       Prints "ready", reads the PID of the program started next from its input, and then prints
//       "STAGE SECONDS" (CLOCK_MONOTONIC) as the X server reports each stage of that program's first
//       top-level window: "window created", "window mapped", "first frame drawn" (the first drawing
//       into the mapped window, from the Damage extension) and "caption seen" (its _NET_WM_NAME
//       became CAPTION). Ends at the caption or after TIMEOUT_MS.
//   quorlin-bench-probe stalls WINDOW SECONDS
//       Pings WINDOW's client (_NET_WM_PING, which GTK answers from its main loop) every
//       millisecond for SECONDS and prints each answer as "ping MS SENT", how long the ping waited
//       and when it was sent (CLOCK_MONOTONIC seconds): a ping waits while the loop is busy.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A window's client area in root coordinates.
Rect client_area(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

// The part of a rectangle that is on the screen: a window can be larger than the screen.
Rect on_screen(Display* display, Rect r)
{
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    const int screen_height = DisplayHeight(display, DefaultScreen(display));
    const int right = std::min(r.x + r.width, screen_width), bottom = std::min(r.y + r.height, screen_height);
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    r.width = std::max(right - r.x, 0);
    r.height = std::max(bottom - r.y, 0);
    return r;
}

// Pixels of a root-window rectangle as 0xRRGGBB; the screen is 24-bit TrueColor. `taken`, when
// given, is when the server's copy arrived, before the pixels are unpacked.
std::vector<unsigned long> grab(Display* display, const Rect& r, Clock::time_point* taken = nullptr)
{
    if (r.width <= 0 || r.height <= 0)
        return {};
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (taken)
        *taken = Clock::now();
    std::vector<unsigned long> pixels;
    if (!image)
        return pixels;
    pixels.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    const bool packed = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < r.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < r.width; ++x)
            pixels.push_back((packed ? row[x] : XGetPixel(image, x, y)) & 0xffffffUL);
    }
    XDestroyImage(image);
    return pixels;
}

int channel(unsigned long rgb, int shift)
{
    return static_cast<int>((rgb >> shift) & 0xff);
}

int distance(unsigned long a, unsigned long b)
{
    return std::abs(channel(a, 16) - channel(b, 16)) + std::abs(channel(a, 8) - channel(b, 8)) +
           std::abs(channel(a, 0) - channel(b, 0));
}

bool is_grey(unsigned long rgb)
{
    const int r = channel(rgb, 16), g = channel(rgb, 8), b = channel(rgb, 0);
    return std::max({r, g, b}) - std::min({r, g, b}) < 24;
}

int menu(Display* display, Window window)
{
    const Rect area = on_screen(display, client_area(display, window));
    // The item labels sit in the middle of the bar; the bar is at least this tall at 9 pt.
    const Rect band{area.x, area.y + 4, area.width, std::min(16, area.height - 4)};
    const std::vector<unsigned long> pixels = grab(display, band);
    if (pixels.empty())
        return 1;
    std::map<unsigned long, int> counts;
    for (unsigned long p : pixels)
        ++counts[p];
    const unsigned long background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    std::vector<bool> ink(static_cast<std::size_t>(band.width), false);
    for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x)
            if (distance(pixels[static_cast<std::size_t>(y * band.width + x)], background) > 150)
                ink[static_cast<std::size_t>(x)] = true;
    // The glyphs of one label are a few pixels apart; labels are further apart than that.
    constexpr int kGap = 7;
    int start = -1, last = -1;
    auto flush = [&] {
        if (start >= 0 && last - start >= 4)
            std::printf("%d %d\n", band.x + (start + last) / 2, band.y + band.height / 2);
    };
    for (int x = 0; x < band.width; ++x) {
        if (!ink[static_cast<std::size_t>(x)])
            continue;
        if (start < 0 || x - last > kGap) {
            flush();
            start = x;
        }
        last = x;
    }
    flush();
    return 0;
}

bool run(const std::vector<std::string>& command, bool wait)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    if (!wait) {
        // Reaped later by waitpid(-1) in reap().
        return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void reap()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Waits for the next button press anywhere on the screen; nullopt after `timeout_ms`.
std::optional<Clock::time_point> next_press(Display* display, int xi_opcode, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type == GenericEvent && cookie->extension == xi_opcode && XGetEventData(display, cookie)) {
                const bool press = cookie->evtype == XI_RawButtonPress;
                XFreeEventData(display, cookie);
                if (press)
                    return Clock::now();
            }
        }
        const double left = ms_between(Clock::now(), deadline);
        if (left <= 0)
            return std::nullopt;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left) + 1);
    }
}

int count_near(const std::vector<unsigned long>& pixels, unsigned long colour)
{
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [colour](unsigned long p) { return distance(p, colour) <= 6; }));
}

int click(Display* display, Window window, int x, int y, const std::string& colour_text, int min_pixels,
          int timeout_ms)
{
    int xi_opcode = 0, event_base = 0, error_base = 0;
    if (!XQueryExtension(display, "XInputExtension", &xi_opcode, &event_base, &error_base)) {
        std::fprintf(stderr, "probe: the X server has no XInput extension\n");
        return 1;
    }
    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask_bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, sizeof mask_bits, mask_bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);

    const Rect area = on_screen(display, client_area(display, window));
    // The loading panel is centred over the page; this much around the middle holds it.
    const int width = std::min(area.width, 640), height = std::min(area.height, 400);
    const Rect middle{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};

    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<unsigned long> before = grab(display, middle);

    run({"xdotool", "click", "1"}, false);
    const std::optional<Clock::time_point> pressed = next_press(display, xi_opcode, 3000);
    reap();
    if (!pressed) {
        std::fprintf(stderr, "probe: the click never reached the X server\n");
        return 1;
    }

    if (colour_text == "learn") {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const std::vector<unsigned long> after = grab(display, middle);
        std::map<unsigned long, int> counts;
        for (std::size_t i = 0; i < after.size() && i < before.size(); ++i)
            if (after[i] != before[i] && !is_grey(after[i]))
                ++counts[after[i]];
        if (counts.empty()) {
            std::printf("colour none pixels 0\n");
            return 0;
        }
        const auto top =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
        std::printf("colour %06lx pixels %d\n", top->first, top->second);
        return 0;
    }

    const unsigned long colour = std::strtoul(colour_text.c_str(), nullptr, 16);
    if (count_near(before, colour) >= min_pixels) {
        std::fprintf(stderr, "probe: the colour %06lx was on the screen before the click\n", colour);
        return 1;
    }
    const auto deadline = *pressed + std::chrono::milliseconds(timeout_ms);
    double seen_ms = -1, capture_ms = 0;
    Clock::time_point last = *pressed;
    while (Clock::now() < deadline) {
        Clock::time_point taken;
        const std::vector<unsigned long> pixels = grab(display, middle, &taken);
        if (count_near(pixels, colour) >= min_pixels) {
            // The panel came up between the last screenshot without it and this one.
            seen_ms = (ms_between(*pressed, last) + ms_between(*pressed, taken)) / 2;
            capture_ms = ms_between(last, taken);
            break;
        }
        last = taken;
    }
    if (seen_ms < 0) {
        std::printf("seen_ms -1 capture_ms 0 gone_ms -1\n");
        return 0;
    }
    double gone_ms = -1;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<unsigned long> pixels = grab(display, middle);
        if (count_near(pixels, colour) < min_pixels) {
            gone_ms = ms_between(*pressed, Clock::now());
            break;
        }
    }
    std::printf("seen_ms %.2f capture_ms %.2f gone_ms %.1f\n", seen_ms, capture_ms, gone_ms);
    return 0;
}

double monotonic_seconds(Clock::time_point at)
{
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

std::optional<long> window_pid(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

std::string window_name(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        name.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return name;
}

// Errors are expected: a window can go between its CreateNotify and the requests about it.
int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

int startup(Display* display, const std::string& caption, int timeout_ms)
{
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "probe: the X server has no Damage extension\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    long pid = 0;
    if (std::scanf("%ld", &pid) != 1)
        return 2;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    auto say = [](const char* stage, Clock::time_point at) {
        std::printf("%s %.6f\n", stage, monotonic_seconds(at));
        std::fflush(stdout);
    };
    // Top-level windows made since the probe started, and whether each is the program's.
    std::map<Window, std::optional<bool>> windows;
    Window ours = 0;
    bool drawn = false;
    auto is_ours = [&](Window window) {
        auto& known = windows[window];
        if (!known) {
            if (const auto owner = window_pid(display, window))
                known = *owner == pid;
        }
        return known.value_or(false);
    };
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const auto at = Clock::now();
            if (event.type == CreateNotify && event.xcreatewindow.parent == root && !event.xcreatewindow.override_redirect) {
                const Window window = event.xcreatewindow.window;
                windows[window];
                XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
                // Reports the first drawing into the window once; nothing is ever subtracted.
                XDamageCreate(display, window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && event.xmap.window == event.xmap.event && !ours &&
                       is_ours(event.xmap.window)) {
                ours = event.xmap.window;
                say("window mapped", at);
            } else if (event.type == damage_event + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (damage.drawable == ours && !drawn) {
                    drawn = true;
                    say("first frame drawn", at);
                }
            } else if (event.type == PropertyNotify && event.xproperty.atom == net_wm_name &&
                       is_ours(event.xproperty.window) && window_name(display, event.xproperty.window) == caption) {
                say("caption seen", at);
                return 0;
            }
        }
        const double left = ms_between(Clock::now(), deadline);
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::max(left, 0.0)) + 1);
    }
    return 1;
}

int stalls(Display* display, Window window, double seconds)
{
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // GTK sends the answer to the root window, to those who watch its children.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long sequence = 0;
    while (Clock::now() < end) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = protocols;
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(ping);
        message.xclient.data.l[1] = ++sequence;
        message.xclient.data.l[2] = static_cast<long>(window);
        const auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &message);
        XFlush(display);
        bool answered = false;
        while (!answered && Clock::now() < end + std::chrono::seconds(2)) {
            while (!answered && XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                           event.xclient.data.l[0] == static_cast<long>(ping) && event.xclient.data.l[1] == sequence;
            }
            if (!answered) {
                pollfd fd{ConnectionNumber(display), POLLIN, 0};
                poll(&fd, 1, 5);
            }
        }
        if (!answered) {
            std::fprintf(stderr, "probe: the window stopped answering pings\n");
            return 1;
        }
        std::printf("ping %.3f %.6f\n", ms_between(sent, Clock::now()), monotonic_seconds(sent));
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(1));
    }
    return 0;
}

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s menu WINDOW\n"
                 "       %s click WINDOW X Y COLOUR|learn MIN_PIXELS TIMEOUT_MS\n"
                 "       %s startup CAPTION TIMEOUT_MS\n"
                 "       %s stalls WINDOW SECONDS\n",
                 program, program, program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage(argv[0]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "probe: cannot open the display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    int status = 0;
    const std::string mode = argv[1];
    if (mode == "startup" && argc == 4)
        status = startup(display, argv[2], std::atoi(argv[3]));
    else if (mode == "stalls" && argc == 4)
        status = stalls(display, window, std::atof(argv[3]));
    else if (mode == "menu" && argc == 3)
        status = menu(display, window);
    else if (mode == "click" && argc == 8)
        status = click(display, window, std::atoi(argv[3]), std::atoi(argv[4]), argv[5], std::atoi(argv[6]),
                       std::atoi(argv[7]));
    else
        status = usage(argv[0]);
    XCloseDisplay(display);
    return status;
}
