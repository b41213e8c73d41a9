// The whole browser window on a real display against a loopback portal: what the user sees and
// does, with real clicks and keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "window_fixture.h"

namespace {

using namespace gtk_test;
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
    EXPECT_TRUE(toolkit.window().is_maximized());
    ASSERT_TRUE(pump_until([&] { return server.count("/") == 1; }));
    ASSERT_TRUE(wait_for_caption("首页"));
    EXPECT_FALSE(shown("WebBrowser1"));
    EXPECT_FALSE(shown("Frame1"));
    EXPECT_FALSE(shown("Frame2"));
    EXPECT_EQ(address_box().get_text(), "http://");
    // The brand label reaches past the window's right edge; the window stays on the screen.
    EXPECT_LE(toolkit.window().get_allocated_width(), toolkit.window().get_screen()->get_width());

    // The built-in background, the brand label and the bottom line, under a menu bar of five.
    const auto shot = screenshot("window_at_start.png");
    const Gtk::Widget& brand = widget("Label2");
    EXPECT_TRUE(brand.get_visible());
    std::vector<std::string> items;
    for (const char* item : {"新建", "主页", "论坛", "家族", "发布"})
        items.push_back(toolkit.find_widget(item) ? item : "missing");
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

// Runs from the pictures folder, as a user would.
class RotationTest : public WindowTest {
protected:
    RotationTest() { EXPECT_EQ(chdir(QUORLIN_PICTURES_DIR), 0); }
};

// The rhythm is the virtual clock's to check; here the window's own timer changes the picture.
TEST_F(RotationTest, BackgroundChangesToTheNextPicture)
{
    start();
    Gtk::Window& window = toolkit.window();
    const ScreenPoint spot = screen_point(window, window.get_width() * 3 / 4, window.get_height() / 3);
    const Rgb before = pixel(screenshot("background_before.png"), spot.x, spot.y);
    const auto changed = [&](const auto& shot) { return !near(pixel(shot, spot.x, spot.y), before, 30); };
    EXPECT_TRUE(changed(screenshot_when("background_after.png", changed, 30s))) << "the background did not change";
}

}  // namespace
