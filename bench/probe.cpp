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
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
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

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s menu WINDOW\n"
                 "       %s click WINDOW X Y COLOUR|learn MIN_PIXELS TIMEOUT_MS\n",
                 program, program);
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
    if (mode == "menu" && argc == 3)
        status = menu(display, window);
    else if (mode == "click" && argc == 8)
        status = click(display, window, std::atoi(argv[3]), std::atoi(argv[4]), argv[5], std::atoi(argv[6]),
                       std::atoi(argv[7]));
    else
        status = usage(argv[0]);
    XCloseDisplay(display);
    return status;
}
