// Serves the demo portal on 127.0.0.1:PORT (default 8765) until SIGTERM or SIGINT.
#include "portal_server.h"

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Used when no argument is given, so the demo comes up on a fixed port rather than one the system
// picks.
constexpr std::uint16_t kDefaultPort = 8765;

}  // namespace

int main(int argc, char** argv)
{
    std::uint16_t port = kDefaultPort;
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [PORT]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        const char* text = argv[1];
        const char* end = text + std::strlen(text);
        // from_chars accepts only digits that fit in uint16_t, so "70000" fails with
        // result_out_of_range and "" fails with invalid_argument. The check stop != end rejects
        // trailing text such as "80x", and port 0 is refused because it would hand the choice to
        // the system.
        const auto [stop, error] = std::from_chars(text, end, port);
        if (error != std::errc{} || stop != end || port == 0) {
            std::fprintf(stderr, "%s: not a port: %s\n", argv[0], text);
            return 2;
        }
    }

    try {
        test_support::PortalServer server(port);
        test_support::add_demo_portal(server);

        // The flush matters because the call below blocks, and a stdout redirected to a pipe would
        // otherwise hold this line back.
        std::printf("demo portal on %s\n", server.url("/").c_str());
        std::fflush(stdout);
        // The server is destroyed when the try block ends, after the loop has quit.
        test_support::serve_until_terminated();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
        return 1;
    }
    return 0;
}
