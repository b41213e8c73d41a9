// The whole browser window on a real display against a loopback portal: what the user sees and
// does, with real clicks and keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform_gtk/look.h"
#include "window_fixture.h"

namespace {

using namespace gtk_test;
using test_support::Request;
using test_support::Response;
using testing::StartsWith;

class WindowTest : public BrowserWindowTest {
protected:
    WindowTest()
    {
        server.page("/", "首页", "<p>home</p>");
        server.page("/forum.php", "论坛 - Quorlin", "<p>forum</p>");
    }

    void start()
    {
        make_window();
        show();
    }
};

TEST_F(WindowTest, StartsMaximizedAndLoadsTheHomePageInTheHiddenBrowser)
{
    make_window();
    EXPECT_EQ(caption(), "Quorlin浏览器");
    show();
    EXPECT_TRUE(toolkit.window_for_tests().is_maximized());
    ASSERT_TRUE(pump_until([&] { return server.count("/") == 1; }));
    ASSERT_TRUE(wait_for_caption("首页"));
    EXPECT_FALSE(shown("WebBrowser1"));
    EXPECT_FALSE(shown("Frame1"));
    EXPECT_FALSE(shown("Frame2"));
    EXPECT_EQ(address_box().get_text(), "http://");
    // The brand label reaches past the window's right edge; the window stays on the screen.
    EXPECT_LE(toolkit.window_for_tests().get_allocated_width(), toolkit.window_for_tests().get_screen()->get_width());

    // The built-in background, the brand label and the bottom line, under a menu bar of five.
    const auto shot = screenshot("window_at_start.png");
    const Gtk::Widget& brand = widget("Label2");
    EXPECT_TRUE(brand.get_visible());
    std::vector<std::string> items;
    for (const char* item : {"新建", "主页", "论坛", "家族", "发布"})
        items.push_back(toolkit.find_widget_for_tests(item) ? item : "missing");
    EXPECT_THAT(items, testing::ElementsAre("新建", "主页", "论坛", "家族", "发布"));
    const ScreenPoint first = screen_point(widget("新建"), 0, 0);
    const ScreenPoint last = screen_point(widget("发布"), 0, 0);
    EXPECT_EQ(first.y, last.y);
    EXPECT_LT(first.x, last.x);
}

TEST_F(WindowTest, ForumCommandShowsThePanelInFrontOfThePageThenTheTitle)
{
    // The page draws at once but its picture never comes, so the page stays loading behind the panel.
    server.page("/forum.php", "论坛 - Quorlin",
                "<style>html, body { margin: 0; height: 100%; background: #00ff00 }</style><img src=\"/never.png\">");
    server.stall("/never.png");
    start();
    ASSERT_TRUE(wait_for_caption("首页"));

    ASSERT_TRUE(choose("论坛"));
    ASSERT_TRUE(pump_until([&] { return server.count("/never.png") == 1; }));
    ASSERT_TRUE(pump_until([&] { return shown("WebBrowser1") && shown("Frame1"); }));
    const Rgb highlight = rgb(platform_gtk::system_colour(widget("Frame1"), platform::SystemColour::Highlight));
    const ScreenPoint on_panel = screen_point(widget("Frame1"), 4, 4);
    const ScreenPoint on_page = screen_point(widget("WebBrowser1"), 20, 20);
    const auto shot = screenshot_when("forum_loading.png", [&](const auto& seen) {
        return near(pixel(seen, on_panel.x, on_panel.y), highlight) && near(pixel(seen, on_page.x, on_page.y), {0, 255, 0});
    });
    EXPECT_TRUE(near(pixel(shot, on_panel.x, on_panel.y), highlight)) << "the loading panel is not in front of the page";
    EXPECT_TRUE(near(pixel(shot, on_page.x, on_page.y), {0, 255, 0})) << "the page is not shown";
    EXPECT_EQ(caption(), "首页");

    // Once the forum page completes, its title is the caption and the panel is gone.
    server.page("/forum.php", "论坛 - Quorlin", "<p>forum</p>");
    ASSERT_TRUE(choose("论坛"));
    ASSERT_TRUE(wait_for_caption("论坛 - Quorlin"));
    EXPECT_FALSE(shown("Frame1"));
    EXPECT_TRUE(shown("WebBrowser1"));
    EXPECT_EQ(loading_label(), "完成");
}

TEST_F(WindowTest, TypedAddressOpensWithEnterAndARefusedOneOnlyBringsTheMessageBox)
{
    start();
    ASSERT_TRUE(wait_for_caption("首页"));
    ASSERT_TRUE(choose("新建"));
    ASSERT_TRUE(wait_until_on_screen("Frame2"));
    EXPECT_EQ(caption(), "Quorlin浏览器");
    EXPECT_FALSE(shown("WebBrowser1"));

    // Tab goes from the address box to the Open button.
    ASSERT_TRUE(click(widget("Text1"), 10, 5));
    ASSERT_TRUE(pump_until([&] { return widget("Text1").has_focus(); }));
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(pump_until([&] { return widget("Command5").has_focus(); }));

    // A text without "." brings up the message box; closing it leaves everything as it was.
    ASSERT_TRUE(click(widget("Text1"), 10, 5));
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(xdotool({"type", "nodots"}));
    ASSERT_TRUE(pump_until([&] { return address_box().get_text() == "nodots"; }));
    // The box runs a loop of its own until it is closed, so it is looked at and closed from a
    // timer that ticks inside that loop, with a real key as a user would.
    std::string box_title;
    bool box_modal = false;
    sigc::connection closer = Glib::signal_timeout().connect([&] {
        for (Gtk::Window* window : shown_windows()) {
            if (auto* box = dynamic_cast<Gtk::MessageDialog*>(window); box && box->is_active()) {
                box_title = box->get_title();
                box_modal = box->get_modal();
                xdotool({"key", "Return"});
                return false;
            }
        }
        return true;
    }, 100);
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(pump_until([&] { return !box_title.empty() && shown_windows().size() == 1; }));
    closer.disconnect();
    EXPECT_EQ(box_title, "Quorlin");
    EXPECT_TRUE(box_modal);
    EXPECT_EQ(address_box().get_text(), "nodots");
    EXPECT_FALSE(shown("WebBrowser1"));
    EXPECT_FALSE(shown("Frame1"));
    EXPECT_EQ(caption(), "Quorlin浏览器");
    EXPECT_EQ(server.count("/forum.php"), 0);

    // An address without "http" gets it in front, opens, and the bar stays.
    ASSERT_TRUE(click(widget("Text1"), 10, 5));
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(xdotool({"type", server.host() + "/forum.php"}));
    ASSERT_TRUE(pump_until([&] { return address_box().get_text() == server.host() + "/forum.php"; }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(wait_for_caption("论坛 - Quorlin"));
    EXPECT_EQ(address_box().get_text(), "http://" + server.host() + "/forum.php");
    EXPECT_TRUE(shown("WebBrowser1"));
    EXPECT_TRUE(shown("Frame2"));
    EXPECT_FALSE(shown("Frame1"));
}

// GTK's own input method composes a character from Ctrl+Shift+U, its code and Enter. That Enter
// ends the composition in the box and opens nothing; the address check sees the committed text.
TEST_F(WindowTest, EnterThatEndsACompositionOnlyCommitsItsCharacter)
{
    start();
    ASSERT_TRUE(wait_for_caption("首页"));
    ASSERT_TRUE(choose("新建"));
    ASSERT_TRUE(wait_until_on_screen("Frame2"));
    address_box().set_property("im-module", Glib::ustring("gtk-im-context-simple"));
    int boxes = 0;
    sigc::connection closer = Glib::signal_timeout().connect([&] {
        for (Gtk::Window* window : shown_windows()) {
            if (auto* box = dynamic_cast<Gtk::MessageDialog*>(window)) {
                ++boxes;
                box->response(Gtk::RESPONSE_OK);
            }
        }
        return true;
    }, 50);
    ASSERT_TRUE(click(widget("Text1"), 10, 5));
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));

    ASSERT_TRUE(xdotool({"key", "ctrl+shift+u", "4", "f", "6", "0", "Return"}));
    ASSERT_TRUE(pump_until([&] { return address_box().get_text() == "你"; }));
    EXPECT_EQ(boxes, 0) << "the address check ran on the text before the commit";

    ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(xdotool({"type", server.host() + "/forum"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+u", "2", "e", "Return"}));
    ASSERT_TRUE(pump_until([&] { return address_box().get_text().raw().ends_with("/forum."); }));
    EXPECT_EQ(address_box().get_text(), server.host() + "/forum.");
    // The keypad's Enter, with no composition under way, opens the address.
    ASSERT_TRUE(xdotool({"type", "php"}));
    ASSERT_TRUE(xdotool({"key", "KP_Enter"}));
    ASSERT_TRUE(wait_for_caption("论坛 - Quorlin"));
    closer.disconnect();
    EXPECT_EQ(address_box().get_text(), "http://" + server.host() + "/forum.php");
    EXPECT_EQ(server.count("/forum"), 0);
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(shown("Frame1"));
}

TEST_F(WindowTest, CloseLabelHidesTheBar)
{
    start();
    ASSERT_TRUE(choose("新建"));
    ASSERT_TRUE(wait_until_on_screen("Frame2"));
    ASSERT_TRUE(click(widget("Label3"), 5, 5));
    EXPECT_TRUE(pump_until([&] { return !shown("Frame2"); }));
}

TEST_F(WindowTest, LinkThatAsksForANewWindowOpensInThisOne)
{
    server.page("/group.php", "家族",
                "<style>body { margin: 0 }</style>"
                "<a href=\"/portal.php\" target=\"_blank\" "
                "style=\"position: absolute; left: 0; top: 0; width: 300px; height: 120px; background: #0c0\">发布</a>");
    server.page("/portal.php", "发布 - Quorlin");
    start();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(wait_for_caption("家族"));

    ASSERT_TRUE(click(widget("WebBrowser1"), 100, 60));
    ASSERT_TRUE(wait_for_caption("发布 - Quorlin"));
    pump_for(500ms);
    EXPECT_EQ(shown_windows().size(), 1u);
    EXPECT_EQ(server.count("/portal.php"), 1);
}

// No click is behind these requests: one page asks as it loads, the next from a timer of its own.
TEST_F(WindowTest, WindowAPageScriptAsksForByItselfOpensInThisOne)
{
    server.page("/group.php", "家族", "<script>window.onload = () => window.open('/portal.php');</script>");
    server.page("/portal.php", "发布 - Quorlin", "<script>setTimeout(() => window.open('/forum.php?by=timer'), 200);</script>");
    start();
    ASSERT_TRUE(choose("家族"));
    ASSERT_TRUE(wait_for_caption("论坛 - Quorlin"));
    EXPECT_EQ(server.count("/portal.php"), 1);
    EXPECT_EQ(server.requests().back().query, "by=timer");
    EXPECT_EQ(shown_windows().size(), 1u);
}

// Runs from the pictures folder, as a user would.
class RotationTest : public WindowTest {
protected:
    RotationTest() { EXPECT_EQ(chdir(QUORLIN_PICTURES_DIR), 0); }
};

// The rhythm is the virtual clock's to check; here the window's own timer changes the picture.
TEST_F(RotationTest, BackgroundChangesToTheNextPicture)
{
    start();
    Gtk::Window& window = toolkit.window_for_tests();
    const ScreenPoint spot = screen_point(window, window.get_width() * 3 / 4, window.get_height() / 3);
    const Rgb before = pixel(screenshot("background_before.png"), spot.x, spot.y);
    const auto changed = [&](const auto& shot) { return !near(pixel(shot, spot.x, spot.y), before, 30); };
    EXPECT_TRUE(changed(screenshot_when("background_after.png", changed, 30s))) << "the background did not change";
}

// The program started twice, as on two days, with its data and cache in folders of its own.
class RestartTest : public testing::Test {
protected:
    RestartTest()
    {
        char name[] = "/tmp/quorlin-home-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("no folder for the program's data");
        home = name;
    }

    ~RestartTest() override { std::filesystem::remove_all(home); }

    // Runs the window on `server` until its home page has completed; gives its exit status.
    int run_window()
    {
        std::vector<std::string> environment = Glib::listenv();
        for (std::string& variable : environment)
            variable += "=" + Glib::getenv(variable);
        environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
        environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
        Glib::Pid pid = 0;
        Glib::spawn_async("", std::vector<std::string>{WINDOW_ON_PORTAL, server.host()}, environment,
                          Glib::SPAWN_DO_NOT_REAP_CHILD, {}, &pid);
        int status = -1;
        bool ended = false;
        Glib::signal_child_watch().connect([&](Glib::Pid, int child_status) {
            status = child_status;
            ended = true;
        }, pid);
        if (!pump_until([&] { return ended; }, 40s)) {
            kill(pid, SIGKILL);
            pump_until([&] { return ended; }, 5s);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test_support::PortalServer server;
    std::filesystem::path home;
};

TEST_F(RestartTest, SignInCookieIsSentAgainAfterARestart)
{
    std::vector<std::string> cookies;
    server.route("/", [&](const Request& request) {
        cookies.push_back(request.cookie);
        if (!request.cookie.empty())
            return Response{.body = test_support::html_page("已登录", "")};
        return Response{.body = test_support::html_page("登录", ""),
                        .headers = {{"Set-Cookie", "auth=remembered; Max-Age=2592000; Path=/; HttpOnly"}}};
    });
    ASSERT_EQ(run_window(), 0);
    ASSERT_EQ(run_window(), 0);
    EXPECT_THAT(cookies, testing::ElementsAre("", "auth=remembered"));
    // Kept where the engine keeps the pages' other data, readable by the user alone.
    const auto kept = std::filesystem::status(home / "data" / "window_on_portal" / "cookies.sqlite");
    ASSERT_TRUE(std::filesystem::is_regular_file(kept));
    EXPECT_EQ(kept.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
