// A small web portal on loopback, for the integration tests and the offline demo.
//
// It runs on the calling thread's GLib main context (libsoup's SoupServer), so whoever iterates
// that context serves its requests. It listens on 127.0.0.1 on a port the system picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct Request {
    std::string method;
    std::string path;   // without the query
    std::string query;  // without the "?"; empty when there is none
    std::string host;   // the Host header as sent
    std::string cookie;  // the Cookie header as sent; empty when there is none
};

struct Response {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
};

class PortalServer {
public:
    using Route = std::function<Response(const Request&)>;

    PortalServer();
    // Listens on 127.0.0.1:`port` (0: the system picks). Throws std::runtime_error when the port
    // cannot be had.
    explicit PortalServer(std::uint16_t port);
    // Listens on `address`:`port`, where the address is one of 127.0.0.0/8: a program built for a
    // fixed host finds its portal there, and builds elsewhere on the machine can take others.
    PortalServer(const std::string& address, std::uint16_t port);
    ~PortalServer();
    PortalServer(const PortalServer&) = delete;
    PortalServer& operator=(const PortalServer&) = delete;

    // "127.0.0.1:PORT" (or the address it was given): usable as any of the portal's hosts.
    std::string host() const;
    // "http://127.0.0.1:PORT" followed by `path_and_query`.
    std::string url(std::string_view path_and_query) const;

    // Serves `path` (exact match, query ignored) from `route`. A later route for the same path
    // replaces the earlier one. Paths without a route answer 404.
    void route(const std::string& path, Route route);
    // Serves `path` as an HTML page with the title and body given.
    void page(const std::string& path, const std::string& title, const std::string& body_html = {});
    // Serves `path` as an HTML page with the title given, padded to exactly `size` bytes (or the
    // smallest page with that title, when `size` is less).
    void page_of_size(const std::string& path, const std::string& title, std::size_t size);
    // Answers `path` with 401 and a Basic challenge for `realm`.
    void basic_auth_challenge(const std::string& path, const std::string& realm);
    // Records requests for `path` and never answers them; their connections stay open until the
    // server is destroyed.
    void stall(const std::string& path);
    // Answers `path` with a 200 whose Content-Length promises more than `body_start`, sends
    // `body_start` and closes the connection.
    void cut_short(const std::string& path, const std::string& body_start);
    // Answers `path` with an HTML page that never ends, written as fast as the client reads it,
    // until the client closes the connection or the server is destroyed.
    void stream_without_end(const std::string& path);

    // Every request received so far, in order.
    const std::vector<Request>& requests() const;
    // How many requests for `path` were received.
    int count(std::string_view path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Serves on the default main context until the process gets SIGTERM or SIGINT.
void serve_until_terminated();

// A small UTF-8 HTML document with the title and body given.
std::string html_page(const std::string& title, const std::string& body_html);

// The demo portal: a home page, "/forum.php", "/group.php" and "/portal.php", each with its own
// title, one with a link that opens a new window and one with a window.open button.
void add_demo_portal(PortalServer& server);

}  // namespace test_support
