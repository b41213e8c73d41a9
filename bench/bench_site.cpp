// The site the benchmark loads: "/" is a forum-like home page of about the size asked for, and
// "/forum.php" answers after a delay, so that the browser's loading panel stays up long enough to be
// seen on a screenshot. Serves on 127.0.0.1:PORT until SIGTERM or SIGINT.
//
// usage: quorlin-bench-site PORT HOME_BYTES FORUM_DELAY_MS
#include "portal_server.h"

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

bool parse(const char* text, unsigned long& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end;
}

// Grey only, so that nothing on the page can pass for the browser's highlight colour.
constexpr const char* kStyle = "<style>body{font:14px sans-serif;color:#111;background:#fff;margin:8px}"
                               "a{color:#333}.t{border-bottom:1px solid #ccc;padding:4px}"
                               ".t span{display:inline-block;width:12em}</style>";

std::string thread_row(unsigned long n)
{
    const std::string id = std::to_string(n);
    return "<div class=\"t\"><a href=\"/forum.php?tid=" + id + "\">第" + id + "帖：关于家族活动安排的讨论 Thread " +
           id + "</a> <span>版主" + std::to_string(n % 97) + "</span><span>" + std::to_string(n * 7 % 1000) +
           " 回复</span><span>2024-05-" + std::to_string(1 + n % 28) + "</span></div>\n";
}

// A page of `size` bytes (or a little more when `size` is very small) whose <title> is `title`.
std::string home_page(const std::string& title, unsigned long size)
{
    const std::string head = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                             "</title>" + kStyle + "</head><body><h1>" + title + "</h1>\n";
    const std::string tail = "<p>";
    const std::string end = "</p></body></html>\n";
    std::string page = head;
    for (unsigned long n = 1;; ++n) {
        const std::string row = thread_row(n);
        if (page.size() + row.size() + tail.size() + end.size() > size)
            break;
        page += row;
    }
    page += tail;
    if (page.size() + end.size() < size)
        page.append(size - page.size() - end.size(), ' ');
    return page + end;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long port = 0;
    unsigned long home_bytes = 0;
    unsigned long forum_delay_ms = 0;
    if (argc != 4 || !parse(argv[1], port) || port == 0 || port > 65535 || !parse(argv[2], home_bytes) ||
        !parse(argv[3], forum_delay_ms)) {
        std::fprintf(stderr, "usage: %s PORT HOME_BYTES FORUM_DELAY_MS\n", argv[0]);
        return 2;
    }

    try {
        test_support::PortalServer server(static_cast<std::uint16_t>(port));
        const std::string home = home_page("Bench home " + std::to_string(home_bytes), home_bytes);
        server.route("/", [&home](const test_support::Request&) { return test_support::Response{.body = home}; });
        // The site serves one browser at a time, so holding up the whole loop holds up nobody else.
        server.route("/forum.php", [forum_delay_ms](const test_support::Request&) {
            g_usleep(static_cast<gulong>(forum_delay_ms * 1000));
            return test_support::Response{.body = test_support::html_page("Bench forum", "<p>论坛</p>")};
        });

        std::printf("bench site on %s, home page %zu bytes\n", server.url("/").c_str(), home.size());
        std::fflush(stdout);
        test_support::serve_until_terminated();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
        return 1;
    }
    return 0;
}
