/*
 * A test HTTP server on loopback, built on libsoup's SoupServer. A catch-all handler sends every
 * request to Impl::handle, which records the request and then looks up its exact path in a table
 * of entries. Depending on the entry, the request is answered through a route callback, left
 * paused, sent a truncated body, or streamed without end. The last two take the raw connection
 * from libsoup and write HTTP by hand. Requests are served only while the main context the server
 * was created under is being iterated.
 */
#include "portal_server.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>

namespace test_support {

namespace {

// Answer calls the entry's route. The other three are set by stall, cut_short and
// stream_without_end, and leave route empty.
enum class Delivery { Answer, Stall, CutShort, Endless };

struct Entry {
    Delivery delivery = Delivery::Answer;
    PortalServer::Route route;
    std::string body_start;  // for CutShort
};

// A missing query, Host or Cookie becomes "", because building a std::string from a null pointer
// is undefined. The path comes from the parsed URI, so it never contains the query.
Request read_request(SoupServerMessage* message)
{
    GUri* uri = soup_server_message_get_uri(message);
    const char* query = g_uri_get_query(uri);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const char* host = soup_message_headers_get_one(headers, "Host");
    const char* cookie = soup_message_headers_get_one(headers, "Cookie");
    return {
        .method = soup_server_message_get_method(message),
        .path = g_uri_get_path(uri),
        .query = query ? query : "",
        .host = host ? host : "",
        .cookie = cookie ? cookie : "",
    };
}

// The status goes first, then the extra headers. They are appended, so a name listed twice is sent
// twice.
void answer(SoupServerMessage* message, const Response& response)
{
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // libsoup drops the body of a response without a content type, so such a body goes in by hand.
    if (!response.content_type.empty()) {
        // SOUP_MEMORY_COPY makes libsoup keep its own bytes, so the Response may go away as soon
        // as this returns.
        soup_server_message_set_response(message, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                         response.body.data(), response.body.size());
    } else if (!response.body.empty()) {
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                                 response.body.data(), response.body.size());
    }
}

// Takes the connection from libsoup, so that the promised length can be broken on purpose.
void send_cut_short(SoupServerMessage* message, const std::string& body_start)
{
    // Once the connection is stolen, libsoup no longer answers this message. When there is nothing
    // to steal, the request gets no reply here.
    GIOStream* stream = soup_server_message_steal_connection(message);
    if (!stream)
        return;
    // The promised length is twice the start plus 1024, so it exceeds what is sent even for an
    // empty body_start. For example, a 30-byte start promises 1084 bytes.
    const std::string head = "HTTP/1.1 200 OK\r\n"
                             "Content-Type: text/html; charset=utf-8\r\n"
                             "Content-Length: " + std::to_string(body_start.size() * 2 + 1024) + "\r\n"
                             "Connection: close\r\n"
                             "\r\n";
    const std::string whole = head + body_start;
    GOutputStream* output = g_io_stream_get_output_stream(stream);
    // A blocking write followed by a close, so the client sees the short body and then end of
    // stream. Write errors are ignored.
    g_output_stream_write_all(output, whole.data(), whole.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
}

// One stolen connection that is fed without end; it goes when the client or the server closes.
struct EndlessStream {
    // Owns the stolen connection and its own reference on the shared cancellable. Instances live
    // on the heap and are deleted only in written, when a write fails.
    GIOStream* connection;
    GCancellable* cancellable;
    std::string chunk;

    ~EndlessStream()
    {
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_object_unref(cancellable);
    }

    // The async write reads chunk and uses this as user data until it completes, so the object
    // must stay alive until written runs.
    void write_next()
    {
        g_output_stream_write_all_async(g_io_stream_get_output_stream(connection), chunk.data(), chunk.size(),
                                        G_PRIORITY_DEFAULT, cancellable, &EndlessStream::written, this);
    }

    // Success starts the next write, so exactly one write is pending at a time. Failure, from the
    // client closing or from ~Impl cancelling, ends the chain and frees the stream.
    static void written(GObject* output, GAsyncResult* result, gpointer self)
    {
        auto* stream = static_cast<EndlessStream*>(self);
        if (g_output_stream_write_all_finish(G_OUTPUT_STREAM(output), result, nullptr, nullptr))
            stream->write_next();
        else
            delete stream;
    }
};

void send_without_end(SoupServerMessage* message, GCancellable* cancellable)
{
    GIOStream* connection = soup_server_message_steal_connection(message);
    if (!connection)
        return;
    std::string chunk;
    // The condition is checked before appending, so the chunk ends slightly over 64 KiB, and each
    // async write hands the socket one large block.
    while (chunk.size() < 64 * 1024)
        chunk += "<p>没有尽头 quorlin</p>\n";
    // The extra reference keeps the cancellable valid for this stream even after ~Impl releases
    // its own.
    auto* stream = new EndlessStream{connection, G_CANCELLABLE(g_object_ref(cancellable)), std::move(chunk)};
    // With no Content-Length and Connection: close, the body ends only when the connection closes,
    // which this side does only on failure or cancellation.
    const std::string head = "HTTP/1.1 200 OK\r\n"
                             "Content-Type: text/html; charset=utf-8\r\n"
                             "Connection: close\r\n"
                             "\r\n"
                             "<!DOCTYPE html><html><head><title>没有尽头</title></head><body>\n";
    // Written synchronously before the chain starts, so the head precedes every chunk.
    g_output_stream_write_all(g_io_stream_get_output_stream(connection), head.data(), head.size(), nullptr, nullptr,
                              nullptr);
    stream->write_next();
}

}  // namespace

// libsoup keeps this object's address as handler data, so it must not move. Holding it through
// unique_ptr guarantees that.
struct PortalServer::Impl {
    SoupServer* server = nullptr;
    std::string address;
    std::uint16_t port = 0;
    // The keys are exact paths with no prefix matching, so "/notes.php/more" does not reach
    // "/notes.php".
    std::map<std::string, Entry, std::less<>> routes;
    // Every request in arrival order, including 404s and stalled ones, since handle records before
    // looking up.
    std::vector<Request> requests;
    // One cancellable shared by all endless streams. Cancelling it fails each stream's pending
    // write.
    GCancellable* endless_streams = g_cancellable_new();

    // Also when the server's constructor gives up: it throws after this is made.
    ~Impl()
    {
        // server is null when the constructor threw before creating it, for example on a
        // non-loopback address.
        if (server) {
            // Closes the open connections too, stalled ones included.
            soup_server_disconnect(server);
            g_object_unref(server);
        }
        // The endless streams end at their next write, which the main loop may never run again.
        g_cancellable_cancel(endless_streams);
        g_object_unref(endless_streams);
    }

    // Bridges libsoup's C callback to handle. self is the Impl given to soup_server_add_handler.
    static void on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self)
    {
        static_cast<Impl*>(self)->handle(message);
    }

    void handle(SoupServerMessage* message)
    {
        const Request request = read_request(message);
        // Recorded before the lookup, so count() includes paths that answer 404.
        requests.push_back(request);
        const auto found = routes.find(request.path);
        if (found == routes.end()) {
            // The 404 body is HTML because Response defaults its content type to text/html.
            answer(message, {.status = 404, .body = html_page("404", "<p>没有这个页面。</p>")});
            return;
        }
        // A copy: the route may replace itself while it runs.
        const Entry entry = found->second;
        switch (entry.delivery) {
        case Delivery::Stall:
            // The request gets no reply. Its connection stays open until soup_server_disconnect in
            // ~Impl.
            soup_server_message_pause(message);
            return;
        case Delivery::CutShort:
            send_cut_short(message, entry.body_start);
            return;
        case Delivery::Endless:
            send_without_end(message, endless_streams);
            return;
        case Delivery::Answer:
            break;
        }
        // An exception must not cross libsoup's C frames; a failing route is the test's 500.
        try {
            answer(message, entry.route(request));
        } catch (const std::exception& failure) {
            answer(message, {.status = 500, .content_type = "text/plain; charset=utf-8", .body = failure.what()});
        }
    }
};

// Port 0 lets the system pick the port.
PortalServer::PortalServer() : PortalServer(0) {}

PortalServer::PortalServer(std::uint16_t port) : PortalServer("127.0.0.1", port) {}

// impl_ is built before the body runs, so a throw below still runs ~Impl, which releases whatever
// was set up.
PortalServer::PortalServer(const std::string& address, std::uint16_t port) : impl_(std::make_unique<Impl>())
{
    const std::string where = address + ":" + std::to_string(port);
    GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
    const bool loopback = inet && g_inet_address_get_family(inet) == G_SOCKET_FAMILY_IPV4 &&
                          g_inet_address_get_is_loopback(inet);
    if (inet)
        g_object_unref(inet);
    if (!loopback)
        throw std::runtime_error("not a loopback address: " + address);
    impl_->address = address;
    impl_->server = soup_server_new("server-header", "quorlin-portal ", nullptr);
    // A null path makes this handler catch every path; the routes map does the actual dispatch.
    soup_server_add_handler(impl_->server, nullptr, &Impl::on_request, impl_.get(), nullptr);

    GError* error = nullptr;
    GSocketAddress* socket_address = g_inet_socket_address_new_from_string(address.c_str(), port);
    const bool listening = soup_server_listen(impl_->server, socket_address, SoupServerListenOptions{}, &error);
    g_object_unref(socket_address);
    if (!listening) {
        const std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot listen on " + where + ": " + reason);
    }
    // Reads the bound port, which differs from the argument when that was 0. Only the first URI is
    // used, and an empty list leaves port at 0.
    GSList* uris = soup_server_get_uris(impl_->server);
    if (uris)
        impl_->port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

PortalServer::~PortalServer() = default;

std::string PortalServer::host() const
{
    return impl_->address + ":" + std::to_string(impl_->port);
}

std::string PortalServer::url(std::string_view path_and_query) const
{
    return "http://" + host() + std::string(path_and_query);
}

void PortalServer::route(const std::string& path, Route route)
{
    // Replaces any earlier entry for the path, including a stall, cut_short or endless one.
    impl_->routes[path] = {.delivery = Delivery::Answer, .route = std::move(route)};
}

void PortalServer::page(const std::string& path, const std::string& title, const std::string& body_html)
{
    // The document is built once here and captured; each request copies it into the Response.
    route(path, [document = html_page(title, body_html)](const Request&) { return Response{.body = document}; });
}

void PortalServer::page_of_size(const std::string& path, const std::string& title, std::size_t size)
{
    // A page's length grows by exactly the body's length, so bare is the fixed part.
    const std::size_t bare = html_page(title, {}).size();
    std::string filler;
    constexpr std::string_view kWord = "quorlin ";
    // The loop adds 8-byte words until the total reaches size, then resize trims the surplus. For
    // example, with bare 120 and size 125 one word is added and cut to 5, giving 125 bytes. A size
    // at or below bare gives an empty filler. The filler is ASCII, so the cut never splits a
    // character.
    while (filler.size() + bare < size)
        filler += kWord;
    filler.resize(size > bare ? size - bare : 0);
    page(path, title, filler);
}

void PortalServer::basic_auth_challenge(const std::string& path, const std::string& realm)
{
    // The realm is copied into the lambda and put between the quotes verbatim.
    route(path, [realm](const Request&) {
        return Response{
            .status = 401,
            .body = html_page("401", "<p>需要登录。</p>"),
            .headers = {{"WWW-Authenticate", "Basic realm=\"" + realm + "\""}},
        };
    });
}

void PortalServer::stall(const std::string& path)
{
    impl_->routes[path] = {.delivery = Delivery::Stall};
}

void PortalServer::cut_short(const std::string& path, const std::string& body_start)
{
    impl_->routes[path] = {.delivery = Delivery::CutShort, .body_start = body_start};
}

void PortalServer::stream_without_end(const std::string& path)
{
    impl_->routes[path] = {.delivery = Delivery::Endless};
}

const std::vector<Request>& PortalServer::requests() const
{
    return impl_->requests;
}

int PortalServer::count(std::string_view path) const
{
    // Linear scan comparing whole paths; the query plays no part.
    return static_cast<int>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                          [path](const Request& request) { return request.path == path; }));
}

// The title and body are inserted without escaping.
std::string html_page(const std::string& title, const std::string& body_html)
{
    return "<!DOCTYPE html>\n"
           "<html lang=\"zh-CN\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>" + title + "</title>\n"
           "</head>\n"
           "<body>\n" + body_html + "\n</body>\n"
           "</html>\n";
}

void serve_until_terminated()
{
    // The loop runs on the default context, the one a server built on this thread without a pushed
    // context attaches to.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const auto quit = [](gpointer running) {
        g_main_loop_quit(static_cast<GMainLoop*>(running));
        // Returning CONTINUE keeps the signal sources installed; they are removed explicitly once
        // run returns.
        return gboolean(G_SOURCE_CONTINUE);
    };
    const guint on_term = g_unix_signal_add(SIGTERM, quit, loop);
    const guint on_int = g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);
    g_source_remove(on_term);
    g_source_remove(on_int);
    g_main_loop_unref(loop);
}

}  // namespace test_support
