/*
 * Tests PortalServer end to end against a real libsoup client on the same thread. The fixture
 * pushes a fresh main context before creating the server and the session, so both attach to it.
 * run_until then drives both sides by iterating that one context. fetch starts a GET and spins
 * until the callback marks it done. Each test sets routes, then checks status, body, headers and
 * the recorded requests.
 */
#include "portal_server.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace test_support {
namespace {

using namespace std::chrono_literals;

// Filled in by the async callback. done is set last, so a test that sees it set can read the other
// fields.
struct Fetched {
    bool done = false;
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string error;  // empty when the exchange succeeded

    // Header names compare case-insensitively, and the first match wins.
    std::optional<std::string> header(const std::string& name) const
    {
        for (const auto& [key, value] : headers) {
            if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0)
                return value;
        }
        return std::nullopt;
    }
};

// Server and client share one main context, pushed for the test, so the test's own loop serves
// both sides.
class PortalServerTest : public ::testing::Test {
protected:
    PortalServerTest()
        : context_(g_main_context_new())
    {
        // This must come before the server and session are created, so that they pick up this
        // context.
        g_main_context_push_thread_default(context_);
        server_ = std::make_unique<PortalServer>();
        session_ = soup_session_new_with_options("timeout", 10u, nullptr);
    }

    // The session is released before the server. Pending sources, such as cancelled endless
    // writes, are drained before the context is popped.
    ~PortalServerTest() override
    {
        g_object_unref(session_);
        server_.reset();
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Starts a GET; the result fills in as the context runs.
    std::shared_ptr<Fetched> start_fetch(const std::string& url)
    {
        // Shared so that the result outlives an early return from the test; Call holds the second
        // reference until the callback runs.
        auto fetched = std::make_shared<Fetched>();
        SoupMessage* message = soup_message_new("GET", url.c_str());
        struct Call {
            std::shared_ptr<Fetched> fetched;
            SoupMessage* message;
        };
        soup_session_send_and_read_async(
            session_, message, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* session, GAsyncResult* result, gpointer data) {
                // Takes ownership of the Call allocated below, so it is freed when the callback
                // returns.
                std::unique_ptr<Call> call(static_cast<Call*>(data));
                Fetched& out = *call->fetched;
                GError* error = nullptr;
                GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
                if (bytes) {
                    gsize size = 0;
                    const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                    // The data pointer is guarded so that an empty body never builds a string from
                    // null.
                    out.body.assign(data_bytes ? data_bytes : "", size);
                    g_bytes_unref(bytes);
                } else {
                    out.error = error ? error->message : "failed";
                    g_clear_error(&error);
                }
                // Status and headers are read from the message whether or not the exchange failed.
                out.status = static_cast<int>(soup_message_get_status(call->message));
                soup_message_headers_foreach(
                    soup_message_get_response_headers(call->message),
                    [](const char* name, const char* value, gpointer headers) {
                        static_cast<decltype(Fetched::headers)*>(headers)->emplace_back(name, value);
                    },
                    &out.headers);
                out.done = true;
                g_object_unref(call->message);
            },
            new Call{fetched, message});
        return fetched;
    }

    // Runs the context until `condition` holds or `limit` passes; says whether it holds.
    bool run_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Never block for long, so the deadline is checked.
            if (!g_main_context_iteration(context_, FALSE))
                g_usleep(1000);
        }
        return true;
    }

    Fetched fetch(const std::string& url)
    {
        const auto fetched = start_fetch(url);
        // EXPECT rather than ASSERT: a timeout records a failure but still returns what arrived.
        EXPECT_TRUE(run_until([&] { return fetched->done; })) << url;
        return *fetched;
    }

    GMainContext* context_;
    std::unique_ptr<PortalServer> server_;
    SoupSession* session_;
};

TEST_F(PortalServerTest, ServesAPageWithItsTitleAndUnknownPathsAs404)
{
    server_->page("/notes.php", "社区 · 笔记", "<p>正文</p>");

    // The query is ignored for routing, so "?tid=7" still reaches "/notes.php".
    const Fetched page = fetch(server_->url("/notes.php?tid=7"));
    EXPECT_EQ(page.error, "");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>社区 · 笔记</title>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<p>正文</p>"), std::string::npos);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");

    EXPECT_EQ(fetch(server_->url("/notes.php/more")).status, 404);
    EXPECT_EQ(fetch(server_->url("/missing.php")).status, 404);
}

TEST_F(PortalServerTest, RecordsEveryRequestWithPathQueryAndHost)
{
    server_->page("/forum.php", "论坛");
    fetch(server_->url("/forum.php?mod=viewthread&tid=12"));
    fetch(server_->url("/nowhere"));
    fetch(server_->url("/forum.php"));

    const std::vector<Request>& requests = server_->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/forum.php");
    EXPECT_EQ(requests[0].query, "mod=viewthread&tid=12");
    // The client sends the URL's host:port, so the Host header equals host().
    EXPECT_EQ(requests[0].host, server_->host());
    EXPECT_EQ(requests[1].path, "/nowhere");
    EXPECT_EQ(requests[2].query, "");
    // Two of the three requests were for this path, with and without a query.
    EXPECT_EQ(server_->count("/forum.php"), 2);
    EXPECT_EQ(server_->count("/nowhere"), 1);
    EXPECT_EQ(server_->count("/"), 0);
}

TEST_F(PortalServerTest, ALaterRouteReplacesTheEarlierOneWithItsStatusAndHeaders)
{
    server_->page("/a", "first");
    server_->route("/a", [](const Request& request) {
        return Response{
            .status = 202,
            .content_type = "text/plain; charset=utf-8",
            .body = "query=" + request.query,
            .headers = {{"X-Portal", "yes"}},
        };
    });

    const Fetched answer = fetch(server_->url("/a?x=1"));
    EXPECT_EQ(answer.status, 202);
    EXPECT_EQ(answer.body, "query=x=1");
    EXPECT_EQ(answer.header("X-Portal"), "yes");
}

TEST_F(PortalServerTest, AThrowingRouteAnswers500)
{
    server_->route("/broken", [](const Request&) -> Response { throw std::runtime_error("route failed"); });
    const Fetched answer = fetch(server_->url("/broken"));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "route failed");
}

TEST_F(PortalServerTest, PageOfSizeIsExactlyThatLongUnlessTooSmallForItsTitle)
{
    // The four sizes cover below the minimum (0 gives bare), exactly bare, one byte of filler, and
    // a large page.
    const std::size_t bare = html_page("大", "").size();
    for (const std::size_t size : {std::size_t{0}, bare, bare + 1, std::size_t{100'000}}) {
        // Re-registering the same path replaces the previous page on each pass.
        server_->page_of_size("/big", "大", size);
        const Fetched page = fetch(server_->url("/big"));
        EXPECT_EQ(page.body.size(), std::max(size, bare)) << "asked for " << size;
        EXPECT_NE(page.body.find("<title>大</title>"), std::string::npos);
    }
}

TEST_F(PortalServerTest, BasicChallengeAnswers401WithTheRealm)
{
    server_->basic_auth_challenge("/member.php", "会员");
    const Fetched answer = fetch(server_->url("/member.php"));
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.header("WWW-Authenticate"), "Basic realm=\"会员\"");
}

TEST_F(PortalServerTest, CutShortSendsLessThanItPromisesAndHangsUp)
{
    const std::string start = "<html><head><title>半</title>";
    server_->cut_short("/half.php", start);
    const Fetched answer = fetch(server_->url("/half.php"));
    // libsoup's client takes the short body without complaint; a hang-up that never came would
    // show as a timeout error here instead.
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, start);
    const std::optional<std::string> promised = answer.header("Content-Length");
    ASSERT_TRUE(promised);
    EXPECT_GT(std::stoul(*promised), start.size());
}

TEST_F(PortalServerTest, StalledRequestStaysOpenUntilTheServerGoes)
{
    server_->stall("/slow.php");
    const auto fetched = start_fetch(server_->url("/slow.php"));
    // Waits until the request is recorded, so the check below tests the stall and not a slow
    // start.
    ASSERT_TRUE(run_until([&] { return server_->count("/slow.php") == 1; }));
    EXPECT_FALSE(run_until([&] { return fetched->done; }, 300ms));

    // Destroying the server disconnects the paused connection, so the client ends with an error.
    server_.reset();
    ASSERT_TRUE(run_until([&] { return fetched->done; }));
    EXPECT_NE(fetched->error, "");
}

TEST_F(PortalServerTest, AFixedPortThatIsTakenIsRefused)
{
    const std::string host = server_->host();
    // The port is the text after the colon in host().
    const auto port = static_cast<std::uint16_t>(std::stoi(host.substr(host.find(':') + 1)));
    EXPECT_THROW(PortalServer{port}, std::runtime_error);
}

TEST_F(PortalServerTest, ListensOnTheLoopbackAddressGivenAndOnNoOther)
{
    server_ = std::make_unique<PortalServer>("127.3.4.5", 0);
    server_->page("/", "elsewhere");
    EXPECT_EQ(server_->host().rfind("127.3.4.5:", 0), 0u) << server_->host();
    EXPECT_EQ(fetch(server_->url("/")).status, 200);
    // Each is refused: two addresses are not loopback, "::1" is IPv6, and "localhost" is not a
    // literal address.
    for (const char* address : {"0.0.0.0", "192.168.1.1", "::1", "localhost"})
        EXPECT_THROW(PortalServer(address, 0), std::runtime_error) << address;
}

TEST_F(PortalServerTest, DemoPortalServesItsFourPages)
{
    add_demo_portal(*server_);
    const struct {
        const char* path;
        const char* title;
    } pages[] = {
        {"/", "<title>Quorlin 社区 · 首页</title>"},
        {"/forum.php", "<title>Quorlin 社区 · 论坛</title>"},
        {"/group.php", "<title>Quorlin 社区 · 家族</title>"},
        {"/portal.php", "<title>Quorlin 社区 · 发布</title>"},
    };
    // The pages are joined so that the two new-window markers can be found whichever page holds
    // them.
    std::string all_pages;
    for (const auto& page : pages) {
        const Fetched answer = fetch(server_->url(page.path));
        EXPECT_EQ(answer.status, 200) << page.path;
        EXPECT_NE(answer.body.find(page.title), std::string::npos) << page.path;
        all_pages += answer.body;
    }
    // The two ways a page asks for a new window.
    EXPECT_NE(all_pages.find("target=\"_blank\""), std::string::npos);
    EXPECT_NE(all_pages.find("window.open('/portal.php')"), std::string::npos);
}

}  // namespace
}  // namespace test_support
