// The whole browser window against things going wrong outside it: a web process that dies, a server
// that refuses, fails or stalls, pages that are huge or malformed, a page that asks for a thousand
// windows, broken picture files and strange typed addresses. After each, the loading panel has ended,
// no dialog or second window came up, and a page command still loads a page and sets the caption.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>

#include "window_fixture.h"

namespace {

using namespace gtk_test;
using test_support::Request;
using test_support::Response;
using test_support::html_page;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr const char* kErrorCaption = "无法显示网页";
constexpr const char* kUntitledCaption = "Quorlin";

// Long captions would drown a failure message.
std::string shortened(const std::string& text)
{
    return text.size() <= 80 ? text : text.substr(0, 80) + "… (" + std::to_string(text.size()) + " bytes)";
}

int kill_web_processes()
{
    int killed = 0;
    for (const pid_t pid : child_processes("WebKitWebProces"))
        killed += kill(pid, SIGKILL) == 0;
    return killed;
}

class FaultTest : public BrowserWindowTest {
protected:
    FaultTest()
    {
        server.page("/", "首页");
        // Each forum page has a title of its own, so a caption shows which load set it.
        server.route("/forum.php", [this](const Request&) {
            return Response{.body = html_page("论坛 " + std::to_string(++forum_pages), "<p>forum</p>")};
        });
        watcher_ = Glib::signal_timeout().connect([this] { return watch(); }, 50);
    }

    ~FaultTest() override
    {
        watcher_.disconnect();
        for (const gulong handler : view_handlers_)
            g_signal_handler_disconnect(toolkit.web_view_for_tests(), handler);
    }

    // Connects a handler of the test to a signal of the view, for as long as the test runs.
    template <typename Callback>
    void on_view(const char* signal, Callback callback, gpointer data)
    {
        view_handlers_.push_back(g_signal_connect(toolkit.web_view_for_tests(), signal, G_CALLBACK(callback), data));
    }

    // Runs `script` in the page as a user's action would: the engine takes it for a user gesture.
    void run_in_page(const std::string& script)
    {
        webkit_web_view_evaluate_javascript(toolkit.web_view_for_tests(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }

    void TearDown() override
    {
        EXPECT_LE(most_windows_, 1) << "a second top-level window was shown";
        EXPECT_THAT(dialogs_, testing::IsEmpty()) << "a dialog was shown";
    }

    // The window, with its clan page (家族) on `clan_host`, shown and done with the home page.
    void start(const std::string& clan_host = {})
    {
        make_window(clan_host);
        show();
        ASSERT_TRUE(pump_until([&] { return caption() == "首页" && !busy(); }));
    }

    // The load has ended with `wanted` as the caption, and the loading panel with it.
    AssertionResult completes_with(const std::function<bool(const std::string&)>& wanted,
                                   std::chrono::milliseconds limit = 20s)
    {
        if (pump_until([&] { return !busy() && !shown("Frame1") && wanted(caption()); }, limit))
            return AssertionSuccess();
        return AssertionFailure() << "caption \"" << shortened(caption()) << "\", panel "
                                  << (shown("Frame1") ? "shown" : "hidden") << ", " << (busy() ? "busy" : "idle");
    }

    AssertionResult completes_with(const std::string& wanted, std::chrono::milliseconds limit = 20s)
    {
        return completes_with([wanted](const std::string& seen) { return seen == wanted; }, limit);
    }

    // A page command still loads its page, sets its title as the caption and ends the panel.
    AssertionResult answers_a_page_command()
    {
        const std::string wanted = "论坛 " + std::to_string(forum_pages + 1);
        if (!choose("论坛"))
            return AssertionFailure() << "could not click 论坛";
        AssertionResult done = completes_with(wanted);
        if (done && loading_label() != "完成")
            return AssertionFailure() << "the loading label says " << loading_label();
        return done;
    }

    int forum_pages = 0;

private:
    // Counts the windows a user sees, and closes any dialog so that a test fails instead of waiting.
    bool watch()
    {
        const std::vector<Gtk::Window*> windows = shown_windows();
        for (Gtk::Window* top : windows) {
            if (auto* dialog = dynamic_cast<Gtk::Dialog*>(top)) {
                dialogs_.push_back(dialog->get_title());
                dialog->response(Gtk::RESPONSE_CLOSE);
            }
        }
        most_windows_ = std::max(most_windows_, static_cast<int>(windows.size()));
        return true;
    }

    sigc::connection watcher_;
    std::vector<gulong> view_handlers_;
    int most_windows_ = 0;
    std::vector<std::string> dialogs_;
};

// ---- The web process killed ---------------------------------------------------------------------

enum class KillMoment { Idle, MidLoad, DuringTitleCapture };

const char* moment_name(KillMoment moment)
{
    switch (moment) {
    case KillMoment::Idle: return "Idle";
    case KillMoment::MidLoad: return "MidLoad";
    case KillMoment::DuringTitleCapture: return "DuringTitleCapture";
    }
    return "Unknown";
}

void PrintTo(KillMoment moment, std::ostream* out) { *out << moment_name(moment); }

class WebProcessKillTest : public FaultTest, public testing::WithParamInterface<KillMoment> {
protected:
    // Kills the web process as soon as the next load has finished: the browser has just asked the
    // page for its markup and waits for the answer.
    void kill_at_next_finish()
    {
        if (!watching_finish_) {
            // Connected after the browser's own handler, so it runs once the reading has been sent.
            on_view("load-changed", +[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                auto& test = *static_cast<WebProcessKillTest*>(self);
                if (event == WEBKIT_LOAD_FINISHED && std::exchange(test.armed_, false))
                    test.kills_at_finish_ += kill_web_processes();
            }, this);
            watching_finish_ = true;
        }
        armed_ = true;
    }

    bool watching_finish_ = false;
    bool armed_ = false;
    int kills_at_finish_ = 0;
};

TEST_P(WebProcessKillTest, WindowRecoversTwentyTimesInARow)
{
    server.stall("/group.php");
    start();
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        switch (GetParam()) {
        case KillMoment::Idle:
            ASSERT_TRUE(answers_a_page_command());
            ASSERT_GT(kill_web_processes(), 0);
            break;
        case KillMoment::MidLoad:
            ASSERT_TRUE(choose("家族"));
            ASSERT_TRUE(pump_until([&] { return server.count("/group.php") == round; }));
            ASSERT_TRUE(shown("Frame1"));
            ASSERT_GT(kill_web_processes(), 0);
            break;
        case KillMoment::DuringTitleCapture: {
            const int kills_before = kills_at_finish_;
            kill_at_next_finish();
            ASSERT_TRUE(choose("论坛"));
            ASSERT_TRUE(pump_until([&] { return kills_at_finish_ > kills_before; }));
            break;
        }
        }
        // The error page stands in for the page that went with its process.
        ASSERT_TRUE(completes_with(kErrorCaption));
        ASSERT_TRUE(answers_a_page_command());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WebProcessKillTest,
                         testing::Values(KillMoment::Idle, KillMoment::MidLoad, KillMoment::DuringTitleCapture),
                         [](const testing::TestParamInfo<KillMoment>& param) { return moment_name(param.param); });

// ---- Network and server failures, through the clan page -----------------------------------------

struct ServerCase {
    const char* name;
    // Sets the server up and gives the clan host; empty for the test server itself.
    std::function<std::string(test_support::PortalServer&)> setup;
    std::string caption;
};

const ServerCase kServerCases[] = {
    {"RefusedPort", [](auto&) { return "127.0.0.1:" + std::to_string(unused_port()); }, kErrorCaption},
    {"UnknownHost", [](auto&) { return std::string("quorlin-portal.invalid"); }, kErrorCaption},
    {"NotFound", [](auto&) { return std::string(); }, "404"},
    {"ServerError",
     [](test_support::PortalServer& server) {
         server.route("/group.php", [](const Request&) {
             return Response{.status = 500, .body = html_page("服务器出错", "<p>500</p>")};
         });
         return std::string();
     },
     "服务器出错"},
    // Silent, the sign-in request is answered without a credential: the server's refusal shows.
    {"SignInWanted",
     [](test_support::PortalServer& server) {
         server.basic_auth_challenge("/group.php", "portal");
         return std::string();
     },
     "401"},
    {"BodyCutShort",
     [](test_support::PortalServer& server) {
         server.cut_short("/group.php", "<!DOCTYPE html><html><head><title>半页</title></head><body><p>开头");
         return std::string();
     },
     "半页"},
};

void PrintTo(const ServerCase& item, std::ostream* out) { *out << item.name; }

class ServerFaultTest : public FaultTest, public testing::WithParamInterface<ServerCase> {};

TEST_P(ServerFaultTest, LoadEndsWithAPageAndTheWindowStillAnswers)
{
    start(GetParam().setup(server));
    ASSERT_TRUE(choose("家族"));
    EXPECT_TRUE(completes_with(GetParam().caption));
    EXPECT_EQ(loading_label(), "完成");
    EXPECT_TRUE(answers_a_page_command());
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaultTest, testing::ValuesIn(kServerCases),
                         [](const testing::TestParamInfo<ServerCase>& param) { return param.param.name; });

TEST_F(FaultTest, StalledServerKeepsThePanelUntilAPageCommandOpensAnotherPage)
{
    server.stall("/group.php");
    start();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(pump_until([&] { return server.count("/group.php") == 1; }));
    pump_for(2s);
    EXPECT_TRUE(shown("Frame1"));
    EXPECT_TRUE(busy());
    EXPECT_EQ(caption(), "首页");
    EXPECT_TRUE(answers_a_page_command());
}

// ---- Bad pages ----------------------------------------------------------------------------------

std::string png_bytes()
{
    const auto pixels = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 16, 16);
    pixels->fill(0x00cc00ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    pixels->save_to_buffer(buffer, size, "png");
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

struct PageCase {
    const char* name;
    std::function<Response()> page;
    std::string caption;
};

const std::string kMegabyteTitle(1 << 20, 'x');

const PageCase kPageCases[] = {
    {"MegabyteTitle", [] { return Response{.body = html_page(kMegabyteTitle, "")}; }, kMegabyteTitle},
    // The parser turns CR LF into LF; the caption keeps the breaks, as nothing is trimmed.
    {"TitleWithLineBreaks", [] { return Response{.body = html_page("第一行\n第二行\r\n第三行", "")}; },
     "第一行\n第二行\n第三行"},
    {"TitleWithControlCharacters", [] { return Response{.body = html_page("a\x01" "b\x07" "c\x1b[31md\x7f", "")}; },
     "a\x01" "b\x07" "c\x1b[31md\x7f"},
    // Markup in a title is its text; the caption is the markup as the engine writes it back.
    {"TitleWithMarkup", [] { return Response{.body = html_page("<b>粗</b> & <i>", "")}; },
     "&lt;b&gt;粗&lt;/b&gt; &amp; &lt;i&gt;"},
    {"ScriptSetsTitleToALoneSurrogate",
     [] { return Response{.body = html_page("原题", "<script>document.title = '前\\uD800后';</script>")}; },
     "前\uFFFD后"},
    {"ScriptWritesALoneSurrogateIntoTheTitle",
     [] {
         return Response{.body = html_page(
                             "原题", "<script>document.querySelector('title').appendChild(document.createTextNode('\\uDC00'));</script>")};
     },
     "原题\uFFFD"},
    // The page text is read whole; the caption, a C string to the window manager, ends at U+0000.
    {"ScriptPutsANulInTheTitle",
     [] { return Response{.body = html_page("原题", "<script>document.title = '前\\u0000后';</script>")}; },
     "前"},
    {"PlainText", [] { return Response{.content_type = "text/plain; charset=utf-8", .body = "<title>不是</title>\n"}; },
     kUntitledCaption},
    // The engine gives an image document a title of its own.
    {"Image", [] { return Response{.content_type = "image/png", .body = png_bytes()}; }, "group.php 16×16 pixels"},
    {"SvgDocument",
     [] {
         return Response{.content_type = "image/svg+xml",
                         .body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                                 "<title>矢量图</title><rect width=\"50\" height=\"50\" fill=\"red\"/></svg>"};
     },
     // The engine writes the title back with its namespace, so the title cut finds no "<title>".
     " xmlns=\"http://www.w3.org/2000/svg\">矢量图"},
    // The page's own scripts cannot break the reading, which runs in a world of its own.
    {"ScriptThrowsAtLoad",
     [] {
         return Response{.body = html_page(
                             "出错的页面",
                             "<script>"
                             "Object.defineProperty(Element.prototype, 'innerHTML', {get() { throw new Error('no'); }});"
                             "window.onload = () => { throw new Error('at load'); };"
                             "throw new Error('boom');"
                             "</script>")};
     },
     "出错的页面"},
    {"ScriptRemovesTheRootElement",
     [] { return Response{.body = html_page("无根", "<script>document.documentElement.remove();</script>")}; },
     kUntitledCaption},
};

void PrintTo(const PageCase& item, std::ostream* out) { *out << item.name; }

class BadPageTest : public FaultTest, public testing::WithParamInterface<PageCase> {};

TEST_P(BadPageTest, CompletesWithItsCaptionAndTheWindowStillAnswers)
{
    server.route("/group.php", [](const Request&) { return GetParam().page(); });
    start();
    ASSERT_TRUE(choose("家族"));
    EXPECT_TRUE(completes_with(GetParam().caption));
    EXPECT_TRUE(g_utf8_validate(caption().data(), static_cast<gssize>(caption().size()), nullptr));
    EXPECT_EQ(loading_label(), "完成");
    EXPECT_TRUE(answers_a_page_command());
}

INSTANTIATE_TEST_SUITE_P(Faults, BadPageTest, testing::ValuesIn(kPageCases),
                         [](const testing::TestParamInfo<PageCase>& param) { return param.param.name; });

// ---- Pages that would hold the window -----------------------------------------------------------

// Runs `script` shortly after the page has loaded, so that the page completes first.
struct HoldCase {
    const char* name;
    // Run in the page once it has completed, from a timer of its own.
    std::string hold;
    // The page has begun to hold the window: a dialog is pending, or its process is busy.
    bool wait_for_dialog;
};

const HoldCase kHoldCases[] = {
    {"OneAlertLeftOpen", "alert('没人关');", true},
    {"AlertsWithoutEnd", "for (;;) alert('又一个');", true},
    {"ConfirmsWithoutEnd", "while (!confirm('离开?')) {}", true},
    {"PromptsWithoutEnd", "while (prompt('口令') !== 'x') {}", true},
    {"ScriptThatNeverYields", "for (;;) {}", false},
};

using HoldParam = std::tuple<HoldCase, bool>;

class HoldingPageTest : public FaultTest, public testing::WithParamInterface<HoldParam> {
protected:
    // Counts the page's dialogs, and leaves them to the view.
    void count_dialogs()
    {
        on_view("script-dialog", +[](WebKitWebView*, WebKitScriptDialog*, gpointer self) -> gboolean {
            ++static_cast<HoldingPageTest*>(self)->dialogs_;
            return FALSE;
        }, this);
    }

    int dialogs_ = 0;
};

// The holding page is the clan page; cross-site, its host has another name than the forum's.
TEST_P(HoldingPageTest, APageCommandStillOpensItsPage)
{
    const auto& [hold, cross_site] = GetParam();
    server.page("/group.php", "扣住");
    start(cross_site ? "localhost:" + server.host().substr(server.host().find(':') + 1) : "");
    count_dialogs();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(completes_with("扣住"));
    // Only now: a hold that began before the page's title was read would leave the caption as it was.
    run_in_page("setTimeout(() => { " + hold.hold + " }, 0);");
    if (hold.wait_for_dialog)
        ASSERT_TRUE(pump_until([&] { return dialogs_ > 0; }));
    else
        pump_for(1s);
    EXPECT_TRUE(answers_a_page_command());
    // Once more, from the page that came instead.
    EXPECT_TRUE(answers_a_page_command());
}

INSTANTIATE_TEST_SUITE_P(Faults, HoldingPageTest, testing::Combine(testing::ValuesIn(kHoldCases), testing::Bool()),
                         [](const testing::TestParamInfo<HoldParam>& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "CrossSite" : "SameSite");
                         });

// The page's dialog closed by the user before the command: the browser's hold on it is stale.
TEST_F(FaultTest, AnAlertClosedBeforeTheCommandIsLeftAlone)
{
    server.page("/group.php", "扣住");
    start();
    WebKitScriptDialog* shown_dialog = nullptr;
    on_view("script-dialog", +[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer kept) -> gboolean {
        *static_cast<WebKitScriptDialog**>(kept) = webkit_script_dialog_ref(dialog);
        return FALSE;
    }, &shown_dialog);
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(completes_with("扣住"));
    run_in_page("setTimeout(() => { alert('关上我'); document.title = '关上了'; }, 0);");
    ASSERT_TRUE(pump_until([&] { return shown_dialog != nullptr; }));
    webkit_script_dialog_close(shown_dialog);
    ASSERT_TRUE(pump_until([&] { return webkit_web_view_get_title(toolkit.web_view_for_tests()) == std::string("关上了"); }));
    EXPECT_TRUE(answers_a_page_command());
    EXPECT_TRUE(answers_a_page_command());
    webkit_script_dialog_unref(shown_dialog);
}

TEST_F(FaultTest, EndlessStreamIsLeftForTheNextPage)
{
    server.stream_without_end("/group.php");
    start();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(pump_until([&] { return server.count("/group.php") == 1; }));
    pump_for(3s);
    EXPECT_TRUE(answers_a_page_command());
}

TEST_F(FaultTest, APagesPrintRequestsShowNoDialog)
{
    server.page("/group.php", "打印", "<script>print(); setInterval(print, 300);</script>");
    start();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(completes_with("打印"));
    // The page asks again and again; the watcher would see and close each dialog.
    pump_for(1500ms);
    EXPECT_TRUE(answers_a_page_command());
}

// ---- A thousand new windows ---------------------------------------------------------------------

class NewWindowStormTest : public FaultTest {
protected:
    NewWindowStormTest()
    {
        server.page("/group.php", "风暴", "<a id=\"link\" href=\"/linked.php\">链接</a>");
        server.page("/linked.php", "链接目标");
        server.route("/target.php", [](const Request& request) {
            return Response{.body = html_page("目标 " + request.query, "")};
        });
    }


    static constexpr const char* kStorm = "for (let i = 0; i < 1000; ++i) window.open('/target.php?n=' + i);";
};

TEST_F(NewWindowStormTest, OpensOneOfTheAskedAddressesInTheOneWindow)
{
    start();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(completes_with("风暴"));
    run_in_page(kStorm);
    ASSERT_TRUE(pump_until([&] { return server.count("/target.php") > 0; }));
    const auto asked = [](const std::string& seen) {
        int n = -1;
        return std::sscanf(seen.c_str(), "目标 n=%d", &n) == 1 && n >= 0 && n < 1000;
    };
    ASSERT_TRUE(completes_with(asked, 60s));
    pump_for(1s);
    EXPECT_TRUE(completes_with(asked));
    EXPECT_LE(server.count("/target.php"), 1000);
    EXPECT_TRUE(answers_a_page_command());
}

TEST_F(NewWindowStormTest, WithALinkInFocusOpensTheLinksTarget)
{
    start();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(completes_with("风暴"));
    run_in_page(std::string("document.getElementById('link').focus();") + kStorm);
    ASSERT_TRUE(completes_with("链接目标", 60s));
    pump_for(1s);
    EXPECT_TRUE(completes_with("链接目标"));
    EXPECT_EQ(server.count("/target.php"), 0);
    EXPECT_TRUE(answers_a_page_command());
}

// ---- Broken background pictures -----------------------------------------------------------------

// A folder of its own for the picture files, the current directory while the test runs.
class PictureFaultTest : public FaultTest {
protected:
    PictureFaultTest()
    {
        char name[] = "/tmp/quorlin-pictures-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("no folder for the pictures");
        folder_ = name;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        toolkit.set_report_sink([this](const std::string& line) { reports_.push_back(line); });
    }

    ~PictureFaultTest() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    // The window shown, its rotation stopped by a page command, and its surface in view again: the
    // picture steps the test runs are the only ones.
    void start_with_the_surface_in_view()
    {
        start();
        ASSERT_TRUE(choose("主页"));
        ASSERT_TRUE(completes_with("首页"));
        ASSERT_TRUE(choose("新建"));
        ASSERT_TRUE(pump_until([&] { return !shown("WebBrowser1"); }));
    }

    // One picture step, and its file read.
    void step()
    {
        form->Timer3_Timer();
        ASSERT_TRUE(pump_until([&] { return !toolkit.reading_pictures_for_tests(); }));
    }

    // The files named by the reports so far, one entry a report.
    std::vector<std::string> picture_reports() const
    {
        std::vector<std::string> files;
        for (const std::string& line : reports_) {
            if (line.size() > 6 && line[1] == '.' && line.compare(2, 5, "jpg: ") == 0)
                files.push_back(line.substr(0, 5));
        }
        return files;
    }

    static void save_jpeg(const std::string& file, guint32 colour, int size = 300)
    {
        const auto pixels = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, size, size);
        pixels->fill(colour);
        pixels->save(file, "jpeg");
    }

    // The colour of the window's own surface near its top left, where every picture covers it.
    Rgb background(const std::string& shot)
    {
        EXPECT_TRUE(wait_until_drawn(toolkit.window_for_tests()));
        const ScreenPoint spot = screen_point(toolkit.window_for_tests(), 150, 150);
        return pixel(screenshot(shot), spot.x, spot.y);
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    std::vector<std::string> reports_;
};

// Each file is reported when it first fails, and again only once it has loaded in between.
TEST_F(PictureFaultTest, AllSixMissingKeepTheBuiltInPictureAndEachIsReportedOnce)
{
    start();
    const Rgb built_in = background("pictures_missing_before.png");
    // The first tick comes from the window's own timer, five seconds after start.
    ASSERT_TRUE(pump_until([&] { return form->picture_number_for_tests() == 2 && !toolkit.reading_pictures_for_tests(); }, 8s));
    std::vector<int> numbers{form->picture_number_for_tests()};
    for (int tick = 0; tick < 11; ++tick) {
        step();
        numbers.push_back(form->picture_number_for_tests());
    }
    EXPECT_THAT(numbers, testing::ElementsAre(2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1));
    EXPECT_TRUE(near(background("pictures_missing_after.png"), built_in));
    EXPECT_THAT(picture_reports(), testing::ElementsAre("2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "1.jpg"));

    // 2.jpg comes and goes again.
    save_jpeg("2.jpg", 0xff0000ff);
    step();
    ASSERT_EQ(form->picture_number_for_tests(), 2);
    std::filesystem::remove("2.jpg");
    for (int tick = 0; tick < 6; ++tick)
        step();
    EXPECT_THAT(picture_reports(), testing::ElementsAre("2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "1.jpg", "2.jpg"));
    EXPECT_TRUE(answers_a_page_command());
}

TEST_F(PictureFaultTest, BrokenFilesKeepThePictureShownAndALargeOneIsReadOffTheLoop)
{
    const Rgb red{255, 0, 0};
    const Rgb blue{0, 0, 255};
    save_jpeg("1.jpg", 0x0000ffff);
    save_jpeg("2.jpg", 0xff0000ff);
    // 3.jpg is missing.
    save_jpeg("whole.jpg", 0x00ff00ff, 600);
    std::filesystem::resize_file("whole.jpg", std::filesystem::file_size("whole.jpg") / 2);
    std::filesystem::rename("whole.jpg", "4.jpg");
    std::ofstream("5.jpg") << "这不是图片\n";
    // Large but within what the window takes.
    int made = -1;
    Glib::spawn_sync("", std::vector<std::string>{"convert", "-size", "8000x8000", "xc:#ffff00", "-quality", "60", "6.jpg"},
                     Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &made);
    ASSERT_EQ(made, 0) << "ImageMagick could not make the large picture";

    start_with_the_surface_in_view();
    step();
    EXPECT_EQ(form->picture_number_for_tests(), 2);
    EXPECT_TRUE(near(background("picture_2.png"), red));
    for (const int number : {3, 4, 5}) {
        step();
        EXPECT_EQ(form->picture_number_for_tests(), number);
    }
    // The truncated file may still decode to its top half; either way nothing else changed.
    const Rgb after_broken = background("picture_5.png");
    EXPECT_TRUE(near(after_broken, red) || near(after_broken, {0, 255, 0}, 24));

    // The picture step is done before the file is read: the loop goes on meanwhile.
    form->Timer3_Timer();
    EXPECT_EQ(form->picture_number_for_tests(), 0);
    EXPECT_TRUE(toolkit.reading_pictures_for_tests());
    ASSERT_TRUE(pump_until([&] { return !toolkit.reading_pictures_for_tests(); }));
    EXPECT_TRUE(near(background("picture_6.png"), {255, 255, 0}, 24));
    step();
    EXPECT_EQ(form->picture_number_for_tests(), 1);
    EXPECT_TRUE(near(background("picture_1.png"), blue, 24));

    EXPECT_TRUE(answers_a_page_command());
    const std::vector<std::string> reports = picture_reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "3.jpg"), 1);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "5.jpg"), 1);
    EXPECT_LE(std::count(reports.begin(), reports.end(), "4.jpg"), 1);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "6.jpg"), 0);
}

// A small picture saved by the toolkit, then changed to declare `width` × `height` pixels: the
// data stays that of the small one.
std::string declaring_size(const char* format, int width, int height)
{
    const auto pixels = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 16, 16);
    pixels->fill(0x00ff00ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    pixels->save_to_buffer(buffer, size, format);
    std::string bytes(buffer, size);
    g_free(buffer);
    const auto put16 = [&](std::size_t at, int value) {
        bytes[at] = static_cast<char>(value >> 8);
        bytes[at + 1] = static_cast<char>(value);
    };
    if (std::string(format) == "jpeg") {
        // The frame header: marker, length, precision, then height and width.
        const std::size_t frame = bytes.find("\xff\xc0");
        put16(frame + 5, height);
        put16(frame + 7, width);
        return bytes;
    }
    // The header chunk's width and height, and its checksum over type and data.
    put16(16, width >> 16), put16(18, width), put16(20, height >> 16), put16(22, height);
    guint32 crc = 0xffffffff;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    crc ^= 0xffffffff;
    put16(29, static_cast<int>(crc >> 16));
    put16(31, static_cast<int>(crc & 0xffff));
    return bytes;
}

struct RefusedFileCase {
    const char* name;
    std::function<void(const std::string& file)> make;
};

const RefusedFileCase kRefusedFiles[] = {
    // Opening a pipe that nobody writes to waits for ever.
    {"NamedPipeWithoutAWriter", [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    {"LinkToTheZeroDevice", [](const std::string& file) { std::filesystem::create_symlink("/dev/zero", file); }},
    {"Folder", [](const std::string& file) { std::filesystem::create_directory(file); }},
    {"JpegDeclaring30000Square", [](const std::string& file) {
         std::ofstream(file, std::ios::binary) << declaring_size("jpeg", 30000, 30000);
     }},
    {"PngDeclaring20000Square", [](const std::string& file) {
         std::ofstream(file, std::ios::binary) << declaring_size("png", 20000, 20000);
     }},
};

void PrintTo(const RefusedFileCase& item, std::ostream* out) { *out << item.name; }

class RefusedPictureTest : public PictureFaultTest, public testing::WithParamInterface<RefusedFileCase> {};

TEST_P(RefusedPictureTest, IsABrokenPictureThatKeepsThePictureShown)
{
    save_jpeg("2.jpg", 0xff0000ff);
    GetParam().make("3.jpg");
    start_with_the_surface_in_view();
    step();
    ASSERT_TRUE(near(background("refused_2.png"), {255, 0, 0}));
    step();
    EXPECT_EQ(form->picture_number_for_tests(), 3);
    EXPECT_TRUE(near(background("refused_3.png"), {255, 0, 0}));
    EXPECT_THAT(picture_reports(), testing::ElementsAre("3.jpg"));
    EXPECT_TRUE(answers_a_page_command());
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedPictureTest, testing::ValuesIn(kRefusedFiles),
                         [](const testing::TestParamInfo<RefusedFileCase>& param) { return param.param.name; });

// ---- Strange typed addresses --------------------------------------------------------------------

struct AddressCase {
    const char* name;
    std::string typed;
};

const AddressCase kAddressCases[] = {
    {"Megabyte", [] {
         std::string text;
         while (text.size() < (1u << 20))
             text += "a.";
         return text;
     }()},
    {"ControlCharacters", "\x01\x02\x1b\x7f.example"},
    {"OnlyStops", "......"},
    // Without "http" the address is opened with "http://" in front: never as a script.
    {"ScriptAddress", "javascript:document.title='被改了.'"},
};

void PrintTo(const AddressCase& item, std::ostream* out) { *out << item.name; }

class AddressFaultTest : public FaultTest, public testing::WithParamInterface<AddressCase> {
protected:
    void open_address_bar()
    {
        ASSERT_TRUE(choose("新建"));
        ASSERT_TRUE(wait_until_on_screen("Frame2"));
    }
};

TEST_P(AddressFaultTest, EnterOpensItWithoutAMessageAndTheWindowStillAnswers)
{
    start();
    open_address_bar();
    // As if pasted: the box takes what it can hold.
    address_box().set_text(GetParam().typed);
    const std::string held = address_box().get_text();
    ASSERT_TRUE(click(widget("Text1"), 10, 5));
    ASSERT_TRUE(pump_until([&] { return widget("Text1").has_focus(); }));
    ASSERT_TRUE(xdotool({"key", "Return"}));

    ASSERT_TRUE(pump_until([&] { return address_box().get_text() != held; }));
    // A box holds at most 65535 characters, so "http://" in front pushes the last ones out.
    const std::string opened = address_box().get_text();
    if (held.size() < 60000)
        EXPECT_EQ(opened, "http://" + held);
    else
        EXPECT_EQ(opened, ("http://" + held).substr(0, opened.size()));
    EXPECT_TRUE(completes_with([](const std::string& seen) { return seen != "首页" && seen != "Quorlin浏览器"; }));
    EXPECT_THAT(caption(), testing::Not(testing::HasSubstr("被改了")));
    EXPECT_TRUE(answers_a_page_command());
}

INSTANTIATE_TEST_SUITE_P(Faults, AddressFaultTest, testing::ValuesIn(kAddressCases),
                         [](const testing::TestParamInfo<AddressCase>& param) { return param.param.name; });

TEST_F(FaultTest, EnterPressedTwoHundredTimesEndsOnThePage)
{
    start();
    ASSERT_TRUE(choose("新建"));
    ASSERT_TRUE(wait_until_on_screen("Frame2"));
    address_box().set_text(server.host() + "/forum.php");
    ASSERT_TRUE(click(widget("Text1"), 10, 5));
    ASSERT_TRUE(pump_until([&] { return widget("Text1").has_focus(); }));

    std::vector<std::string> keys{"key", "--delay", "5"};
    keys.insert(keys.end(), 200, "Return");
    ASSERT_TRUE(xdotool(keys));
    ASSERT_TRUE(completes_with([](const std::string& seen) { return seen.starts_with("论坛 "); }, 60s));
    pump_for(1s);
    EXPECT_TRUE(completes_with([](const std::string& seen) { return seen.starts_with("论坛 "); }));
    EXPECT_EQ(address_box().get_text(), "http://" + server.host() + "/forum.php");
    EXPECT_GE(forum_pages, 1);
    EXPECT_LE(forum_pages, 200);
    EXPECT_TRUE(answers_a_page_command());
}

}  // namespace
