// The GTK and WebKit layer on a real display, with a window manager and a loopback portal: what the
// window logic relies on and a fake toolkit cannot show. Each test makes its own toolkit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>

#include "gtk_test_support.h"
#include "platform_gtk/gtk_toolkit.h"
#include "platform_gtk/look.h"
#include "platform_gtk/picture.h"
#include "portal_server.h"

namespace {

using namespace gtk_test;
using platform::SystemColour;
using testing::ElementsAre;
using testing::HasSubstr;

// The two family names the face test expects to resolve to the Simplified Chinese sans and serif
// faces.
const platform::Font kHei{"黑体", 9};
const platform::Font kSong{"宋体", 9};

// Maximized, so the outer size seen by tests is the screen's whatever client size is asked, as
// OuterSizeIsTheMaximizedWindowWithItsFrame checks; every LayerTest window starts from this
// description.
const platform::WindowDescription kWindow{
    .name = "Form1",
    .caption = "layer test",
    .client_width = 9000,
    .client_height = 6000,
    .maximized = true,
    .back_colour = SystemColour::WindowBackground,
    .picture = "background.bmp",
    .icon = "icon.png",
    .font = kHei,
};

// Walks the document object model the platform layer exposes; the text pointer can be null, so
// tests assert it is set before dereferencing it.
const std::string* inner_html(const platform::BrowserControl& browser)
{
    return browser.document().member("DocumentElement").member("InnerHtml").as_text();
}

// Each test gets a fresh toolkit and one window; `toolkit` is declared before `window`, so it is
// built first and the window's initializer can use it.
class LayerTest : public testing::Test {
protected:
    void show()
    {
        // Returns only once the window manager has maximized the window and it has been drawn, so
        // screen positions taken afterwards are final.
        toolkit.show_window_for_tests();
        ASSERT_TRUE(wait_until_shown_maximized(toolkit.window_for_tests())) << "the window manager did not maximize the window";
    }

    Gtk::Widget& widget(const std::string& name)
    {
        // Controls are found by their name; menu items by their caption, as the menu test uses it.
        Gtk::Widget* found = toolkit.find_widget_for_tests(name);
        if (!found)
            throw std::runtime_error("no widget named " + name);
        return *found;
    }

    platform_gtk::GtkToolkit toolkit;
    platform::Window& window = toolkit.make_window(kWindow);
};

// Adds a page server and a browser control at (0, 0). completions counts document_complete events,
// and busy_at_completion keeps what busy() said inside the latest one.
class BrowserTest : public LayerTest {
protected:
    BrowserTest()
    {
        // Registered in the constructor so every load in the test, the first included, is counted.
        browser.on_document_complete([this] {
            ++completions;
            busy_at_completion = browser.busy();
        });
    }

    // Starts loading `url` and waits for the document_complete that ends it.
    bool load(const std::string& url)
    {
        const int before = completions;
        browser.navigate(url);
        // Holds as soon as one more completion arrives; tests that must see exactly one check the
        // count afterwards.
        return pump_until([&] { return completions > before; });
    }

    // The view learns the title from the page's process, a little after the load has ended.
    std::string view_title()
    {
        // Read from the WebKit view itself rather than through the platform layer; a null title
        // becomes an empty string.
        const char* title = webkit_web_view_get_title(toolkit.web_view_for_tests());
        return title ? title : "";
    }

    test_support::PortalServer server;
    platform::BrowserControl& browser = toolkit.make_browser({.name = "WebBrowser1", .place = {0, 0, 15000, 12000}});
    int completions = 0;
    // Starts true, so a test expecting false fails if no completion ever arrives.
    bool busy_at_completion = true;
};

TEST_F(BrowserTest, PageLoadsToOneDocumentCompleteWithItsMarkup)
{
    // Title and body are given apart; both must then be found in the markup the platform layer
    // reads back.
    server.page("/hello", "你好", "<p>直令骨</p>");
    show();

    ASSERT_TRUE(load(server.url("/hello")));
    // A while for a second document_complete that should not come.
    pump_for(500ms);

    EXPECT_EQ(completions, 1);
    // busy() must already be false inside the handler, not only afterwards.
    EXPECT_FALSE(busy_at_completion);
    EXPECT_FALSE(browser.busy());
    ASSERT_NE(inner_html(browser), nullptr);
    EXPECT_THAT(*inner_html(browser), HasSubstr("<title>你好</title>"));
    EXPECT_THAT(*inner_html(browser), HasSubstr("<p>直令骨</p>"));
}

TEST_F(BrowserTest, LinkAndWindowOpenAskForANewWindowAndNoneOpens)
{
    server.page("/links", "links",
                "<style>body { margin: 0 }</style>"
                "<a href=\"/target?from=link\" target=\"_blank\" "
                "style=\"position: absolute; left: 0; top: 0; width: 300px; height: 100px; background: #0c0\">link</a>"
                "<button onclick=\"window.open('/target?from=button')\" "
                "style=\"position: absolute; left: 0; top: 200px; width: 300px; height: 100px\">open</button>");
    // href records whether the active element had an href when the request came; href_text keeps
    // its text.
    struct Seen {
        std::string url;
        const std::string* href;
        std::string href_text;
    };
    std::vector<Seen> seen;
    browser.on_new_window([&](platform::NewWindowRequest& request) {
        // Read while the request is handled: for the link the active element is the anchor, whose
        // href is the full server address; the button has none.
        const std::string* href = browser.document().member("activeElement").member("href").as_text();
        seen.push_back({request.url, href, href ? *href : ""});
        // Cancelling is what keeps the window from opening; the server count and the window count
        // below confirm it.
        request.cancel = true;
    });
    show();
    ASSERT_TRUE(load(server.url("/links")));
    Gtk::Widget& view = widget("WebBrowser1");

    // The body margin is 0, so (150, 50) in the view falls inside the 300 × 100 link box at the
    // page's top left, and (150, 250) inside the button starting 200 px down.
    ASSERT_TRUE(click(view, 150, 50));
    ASSERT_TRUE(pump_until([&] { return seen.size() == 1; }));
    ASSERT_TRUE(click(view, 150, 250));
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    // A while for any late third request or load of /target.
    pump_for(500ms);

    EXPECT_EQ(seen[0].url, server.url("/target?from=link"));
    ASSERT_NE(seen[0].href, nullptr);
    EXPECT_EQ(seen[0].href_text, server.url("/target?from=link"));
    EXPECT_EQ(seen[1].url, server.url("/target?from=button"));
    EXPECT_EQ(seen[1].href, nullptr);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(server.count("/target"), 0);
    int shown_windows = 0;
    // Only visible normal toplevels count, so popups such as menus are left out; the test window
    // should be the only one.
    for (const Gtk::Window* top : Gtk::Window::list_toplevels())
        shown_windows += top->get_visible() && top->get_window_type() == Gtk::WINDOW_TOPLEVEL;
    EXPECT_EQ(shown_windows, 1);
}

TEST_F(BrowserTest, RefusedConnectionCompletesOnceWithTheErrorPage)
{
    // Nothing listens on this port, so the connection is refused.
    const std::string address = "http://127.0.0.1:" + std::to_string(unused_port()) + "/";
    show();

    ASSERT_TRUE(load(address));
    // A second's wait for any further document_complete.
    pump_for(1s);

    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(busy_at_completion);
    ASSERT_NE(inner_html(browser), nullptr);
    EXPECT_THAT(*inner_html(browser), HasSubstr("<title>无法显示网页</title>"));
    // The error page must name the address that failed.
    EXPECT_THAT(*inner_html(browser), HasSubstr(address));
}

TEST_F(BrowserTest, ResponseTheViewCannotShowCompletesWithTheErrorPage)
{
    server.route("/file.bin", [](const test_support::Request&) {
        // 64 bytes sent as octet-stream, content the view does not display; it must still end in
        // one document_complete and the error page.
        return test_support::Response{.content_type = "application/octet-stream", .body = std::string(64, '\x01')};
    });
    show();

    ASSERT_TRUE(load(server.url("/file.bin")));
    pump_for(1s);

    EXPECT_EQ(completions, 1);
    ASSERT_NE(inner_html(browser), nullptr);
    EXPECT_THAT(*inner_html(browser), HasSubstr("<title>无法显示网页</title>"));
}

TEST_F(BrowserTest, SilentSignInRequestShowsTheRefusalInsteadOfWaiting)
{
    server.basic_auth_challenge("/private", "portal");
    // Silent, so no sign-in dialog may appear; the load must end on its own with the refusal in
    // the page.
    browser.set_silent(true);
    show();

    // load() returning true within its 20 s is itself the check that nothing waited for an answer.
    ASSERT_TRUE(load(server.url("/private")));

    EXPECT_FALSE(busy_at_completion);
    ASSERT_NE(inner_html(browser), nullptr);
    EXPECT_THAT(*inner_html(browser), HasSubstr("需要登录"));
}

// Both texts come from outside: an address that is no URL reaches the error page as it was sent,
// and the network's reason is made to carry markup too, as if it quoted what a server sent. An
// inline script would have run before the load finished.
constexpr const char* kHostileMarkup = "<script>document.title='hijacked'</script>";

TEST_F(BrowserTest, MarkupInTheAddressAndTheReasonShowsAsTextOnTheErrorPage)
{
    const std::string shown_as_text = "&lt;script&gt;document.title='hijacked'&lt;/script&gt;";
    // load-failed's emission values are the view, the load event, the failing URI and the GError,
    // so values[3] is the error.
    const guint load_failed = g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW);
    const auto add_markup = [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
        auto* error = static_cast<GError*>(g_value_get_boxed(&values[3]));
        gchar* hostile = g_strconcat(error->message, " ", kHostileMarkup, nullptr);
        g_free(error->message);
        error->message = hostile;
        // TRUE keeps the hook installed until it is removed by hand below.
        return TRUE;
    };
    // The hook runs on load-failed for every web view in the process and lengthens the error
    // message in place.
    const gulong hook = g_signal_add_emission_hook(load_failed, 0, add_markup, nullptr, nullptr);
    show();

    // An address made of the markup itself is no URL, so the load fails with both the address and
    // the reason carrying the script.
    const bool loaded = load(std::string("http://") + kHostileMarkup + "/");
    // Removed before the assertion, so a failed load cannot leave the hook on.
    g_signal_remove_emission_hook(load_failed, hook);
    ASSERT_TRUE(loaded);

    ASSERT_NE(inner_html(browser), nullptr);
    EXPECT_THAT(*inner_html(browser), HasSubstr("<title>无法显示网页</title>"));
    // Both texts must appear escaped: the address in its own paragraph, the reason after the space
    // g_strconcat put before the markup.
    EXPECT_THAT(*inner_html(browser), HasSubstr("<p>http://" + shown_as_text + "/</p>"));
    EXPECT_THAT(*inner_html(browser), HasSubstr(" " + shown_as_text + "</p>"));
}

// The engine asks before leaving a page the user has touched whose script wants to keep them;
// silent, the question is answered for the user and the next page loads.
TEST_F(BrowserTest, SilentLeavePageQuestionIsConfirmed)
{
    server.page("/form", "form",
                "<style>html, body { margin: 0; height: 100%; background: #00f }</style>"
                "<script>"
                "document.onmousedown = () => { document.title = 'touched'; };"
                "window.onbeforeunload = (event) => { event.preventDefault(); event.returnValue = 'sure?'; };"
                "</script>");
    server.page("/next", "next");
    browser.set_silent(true);
    show();
    // The click below makes the page touched; waiting for the title its mousedown sets shows the
    // page process has handled it before the test leaves.
    ASSERT_TRUE(load(server.url("/form")));
    ASSERT_TRUE(click(widget("WebBrowser1"), 100, 100));
    ASSERT_TRUE(pump_until([&] { return view_title() == "touched"; }));

    // Succeeding here means the leave-page question was answered without the test doing anything.
    ASSERT_TRUE(load(server.url("/next")));
    ASSERT_NE(inner_html(browser), nullptr);
    EXPECT_THAT(*inner_html(browser), HasSubstr("<title>next</title>"));
}

TEST_F(BrowserTest, KilledWebProcessLeavesTheBrowserWorking)
{
    server.page("/first", "first");
    // The server holds /slow open, so the next load stays in progress.
    server.stall("/slow");
    server.page("/next", "next");
    show();
    ASSERT_TRUE(load(server.url("/first")));

    const int before = completions;
    browser.navigate(server.url("/slow"));
    // Once the server has the request, the web process is mid-load, and that is when it is killed.
    ASSERT_TRUE(pump_until([&] { return server.count("/slow") == 1; }));
    // Cut to 15 characters, as /proc shows the command name.
    const std::vector<pid_t> web_processes = child_processes("WebKitWebProces");
    ASSERT_FALSE(web_processes.empty());
    for (const pid_t pid : web_processes)
        kill(pid, SIGKILL);
    // The killed load must still end in a document_complete and leave the browser idle.
    ASSERT_TRUE(pump_until([&] { return completions > before && !browser.busy(); }));
    pump_for(500ms);
    EXPECT_EQ(completions, before + 1);

    // A new page must still load after the crash.
    ASSERT_TRUE(load(server.url("/next")));
    EXPECT_FALSE(busy_at_completion);
    ASSERT_NE(inner_html(browser), nullptr);
    EXPECT_THAT(*inner_html(browser), HasSubstr("<title>next</title>"));
}

TEST_F(BrowserTest, PanelStaysInFrontOfThePageAndTakesItsClicks)
{
    server.page("/red", "red",
                "<style>html, body { margin: 0; height: 100%; background: #ff0000 }</style>"
                "<script>document.onmousedown = () => { document.title = 'page-clicked'; };</script>");
    // The panel is a child of the window, not of the browser, and lies over the page.
    platform::Panel& panel = toolkit.make_panel(window, {
        .name = "Frame1",
        .place = {3000, 3000, 4500, 1500},
        .back_colour = SystemColour::Highlight,
        .font = kSong,
    });
    toolkit.make_label(panel, {.name = "Hei", .place = {120, 120, 2400, 300}, .caption = "黑体：直令骨", .font = kHei});
    toolkit.make_label(panel, {.name = "Song", .place = {120, 600, 2400, 300}, .caption = "宋体：直令骨", .font = kSong});
    platform::Label& close = toolkit.make_label(panel, {
        .name = "Close",
        .place = {3000, 300, 900, 600},
        .caption = "关闭",
        .opaque = true,
        .font = kHei,
    });
    int close_clicks = 0;
    close.on_click([&] { ++close_clicks; });
    int panel_presses = 0;
    // Connected before the default handler, so presses are counted whatever the panel's own
    // handling does with them.
    widget("Frame1").signal_button_press_event().connect(
        [&](GdkEventButton*) {
            ++panel_presses;
            return false;
        },
        false);
    show();
    ASSERT_TRUE(load(server.url("/red")));

    // Mapping the view again raises its window; the panel must stay above it all the same.
    Gtk::Widget& panel_widget = widget("Frame1");
    Gtk::Widget& view = widget("WebBrowser1");
    // Hiding the browser and waiting for the unmap makes the following show really map the view
    // again.
    browser.set_visible(false);
    ASSERT_TRUE(pump_until([&] { return !view.get_mapped(); }));
    browser.set_visible(true);
    ASSERT_TRUE(wait_until_drawn(view));
    // Points that must show bare panel background and bare page, checked as colours in the
    // screenshot.
    const ScreenPoint bare_panel = screen_point(panel_widget, 280, 90);
    const ScreenPoint bare_page = screen_point(view, 700, 600);
    // The colour Highlight resolves to in the panel's style, cut to 8 bits a channel.
    const Rgb highlight = rgb(platform_gtk::system_colour(panel_widget, SystemColour::Highlight));
    const auto shot = screenshot_when("panel_in_front.png", [&](const auto& seen) {
        return near(pixel(seen, bare_panel.x, bare_panel.y), highlight) &&
               near(pixel(seen, bare_page.x, bare_page.y), {255, 0, 0});
    });
    EXPECT_TRUE(near(pixel(shot, bare_panel.x, bare_panel.y), highlight)) << "the panel is not in front of the page";
    EXPECT_TRUE(near(pixel(shot, bare_page.x, bare_page.y), {255, 0, 0})) << "the page is not shown";

    ASSERT_TRUE(click(panel_widget, 280, 90));
    // A click on bare panel must reach the panel and not the page beneath.
    EXPECT_TRUE(pump_until([&] { return panel_presses == 1; })) << "the bare panel did not get its click";
    ASSERT_TRUE(click(widget("Close"), 20, 20));
    EXPECT_TRUE(pump_until([&] { return close_clicks == 1; }));
    // A while for the page to show a click it should not have had.
    pump_for(300ms);
    EXPECT_EQ(panel_presses, 1);
    // The title is unchanged only if neither click reached the page.
    EXPECT_NE(view_title(), "page-clicked");

    // The same clicks elsewhere reach the page.
    ASSERT_TRUE(click(view, 700, 600));
    // Shows the page does take clicks, so the negative result above is not just a page that
    // ignores them.
    EXPECT_TRUE(pump_until([&] { return view_title() == "page-clicked"; }));
}

// Pango names the face it took for each run of text; the Han characters must come from the
// Simplified Chinese faces, sans for 黑体 and serif for 宋体. A family name with a quote in it is no
// face this system has, and takes no other control's face with it.
TEST_F(LayerTest, ChineseTextUsesTheSimplifiedChineseFaceAsked)
{
    toolkit.make_label(window, {.name = "Hei", .place = {0, 0, 3000, 300}, .caption = "直令骨", .font = kHei});
    toolkit.make_label(window, {.name = "Odd", .place = {0, 300, 3000, 300}, .caption = "直令骨", .font = {"Odd\"Face\\", 9}});
    toolkit.make_label(window, {.name = "Song", .place = {0, 600, 3000, 300}, .caption = "直令骨", .font = kSong});
    show();

    const auto faces = [this](const std::string& name) {
        // Each label control is a Bin holding a Gtk::Label whose Pango layout is the text as
        // drawn.
        auto* label = dynamic_cast<Gtk::Label*>(dynamic_cast<Gtk::Bin&>(widget(name)).get_child());
        std::set<std::string> families;
        PangoLayoutIter* run = pango_layout_get_iter(label->get_layout()->gobj());
        do {
            // Runs are null at line ends; each real run names the font Pango chose, and the set
            // keeps each family once, so ElementsAre with one name means every run used that face.
            if (const PangoLayoutRun* glyphs = pango_layout_iter_get_run_readonly(run)) {
                PangoFontDescription* face = pango_font_describe(glyphs->item->analysis.font);
                families.insert(pango_font_description_get_family(face));
                pango_font_description_free(face);
            }
        } while (pango_layout_iter_next_run(run));
        pango_layout_iter_free(run);
        return families;
    };
    EXPECT_THAT(faces("Hei"), ElementsAre("Noto Sans CJK SC"));
    EXPECT_THAT(faces("Song"), ElementsAre("Noto Serif CJK SC"));
}

TEST_F(LayerTest, QuickClickOnATopLevelMenuItemActsOnceAndLeavesNoGrab)
{
    int new_clicks = 0;
    int home_clicks = 0;
    int button_clicks = 0;
    toolkit.make_menu_item("新建").on_click([&] { ++new_clicks; });
    toolkit.make_menu_item("主页").on_click([&] { ++home_clicks; });
    toolkit.make_button(window, {.name = "Command5", .place = {1500, 1500, 1500, 450}, .caption = "打开", .font = kSong})
        .on_click([&] { ++button_clicks; });
    show();
    // Waits for the window manager to make the window active before sending input.
    ASSERT_TRUE(pump_until([&] { return toolkit.window_for_tests().is_active(); }));

    // A top-level item with no submenu, pressed and released quickly; its action must run once.
    ASSERT_TRUE(click(widget("主页"), 10, 10));
    EXPECT_TRUE(pump_until([&] { return home_clicks == 1; }));
    // Had the menu bar kept a pointer grab, this click would go to it instead of the button.
    ASSERT_TRUE(click(widget("Command5"), 10, 10));
    EXPECT_TRUE(pump_until([&] { return button_clicks == 1; })) << "the menu bar kept the pointer";

    // Items are children of the menu bar, reached here through 新建.
    auto& menu_bar = dynamic_cast<Gtk::MenuShell&>(*widget("新建").get_parent());
    // F10 selects the menu bar's first item and Return activates it, so 新建 acts once and 主页 not
    // again.
    ASSERT_TRUE(xdotool({"key", "F10"}));
    ASSERT_TRUE(pump_until([&] { return gtk_menu_shell_get_selected_item(menu_bar.gobj()) != nullptr; }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(pump_until([&] { return new_clicks == 1; }));
    // A while for a second choice that should not come.
    pump_for(300ms);
    EXPECT_EQ(new_clicks, 1);
    EXPECT_EQ(home_clicks, 1);
    EXPECT_EQ(button_clicks, 1);
}

TEST_F(LayerTest, TextBoxReportsKeyCodesAndTakesWhatTheHandlerLeaves)
{
    platform::Panel& bar = toolkit.make_panel(window, {.name = "Frame2", .place = {0, 0, 6000, 495}});
    platform::TextBox& text_box = toolkit.make_text_box(bar, {.name = "Text1", .place = {120, 120, 3975, 285}, .font = kSong});
    toolkit.make_button(bar, {.name = "Command5", .place = {4200, 120, 615, 310}, .caption = "打开", .font = kSong});
    std::vector<int> codes;
    // The handler gets the key by reference and may change it: 0 drops the key, another code
    // replaces it.
    text_box.on_key_press([&](char16_t& key) {
        codes.push_back(key);
        if (key == u'b')
            key = 0;
        else if (key == u'c')
            key = u'X';
    });
    show();
    ASSERT_TRUE(pump_until([&] { return toolkit.window_for_tests().is_active(); }));
    // Keys from xdotool go to the focused widget.
    widget("Text1").grab_focus();

    // a is kept, b is dropped and c becomes X, giving "aX".
    ASSERT_TRUE(xdotool({"key", "a", "b", "c"}));
    ASSERT_TRUE(pump_until([&] { return codes.size() == 3; }));
    EXPECT_EQ(text_box.text(), "aX");
    // Reported as 13, 8, 27 and 5, where ctrl+e gives e's place in the alphabet; BackSpace removes
    // the X and the others add nothing, leaving "a".
    ASSERT_TRUE(xdotool({"key", "Return", "BackSpace", "Escape", "ctrl+e"}));
    ASSERT_TRUE(pump_until([&] { return codes.size() == 7; }));
    EXPECT_THAT(codes, ElementsAre('a', 'b', 'c', 13, 8, 27, 5));
    EXPECT_EQ(text_box.text(), "a");

    // Tab moves focus to the next control and is not reported, so the count stays 7.
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    EXPECT_TRUE(pump_until([&] { return widget("Command5").has_focus(); }));
    EXPECT_EQ(codes.size(), 7u);
}

TEST_F(LayerTest, OuterSizeIsTheMaximizedWindowWithItsFrame)
{
    show();
    const auto screen = toolkit.window_for_tests().get_screen();
    // Width and height are in twips, converted from the screen's pixels at its resolution.
    const double dpi = screen->get_resolution();

    EXPECT_FLOAT_EQ(window.width(), platform::pixels_to_twips(screen->get_width(), dpi));
    EXPECT_FLOAT_EQ(window.height(), platform::pixels_to_twips(screen->get_height(), dpi));
}

// The rhythm is the virtual clock's to check; here the ticks come from the GLib loop.
TEST(TimerTest, TicksOnTheLoopWhileSwitchedOnAndNotAfter)
{
    // With no window made, the timer ticks as soon as it is switched on.
    platform_gtk::GtkToolkit toolkit;
    platform::Timer& timer = toolkit.make_timer({.name = "Timer", .interval_ms = 200, .enabled = false});
    int ticks = 0;
    timer.on_tick([&] { ++ticks; });

    timer.set_enabled(true);
    // At 200 ms a tick, three ticks take about 600 ms, well inside the 20 s limit.
    ASSERT_TRUE(pump_until([&] { return ticks == 3; }));
    timer.set_enabled(false);
    // 500 ms is two and a half intervals, time enough for more ticks had the timer kept running.
    pump_for(500ms);
    EXPECT_EQ(ticks, 3);
}

TEST_F(LayerTest, TimersWaitForTheWindowToBeShown)
{
    int ticks = 0;
    // A 10 ms interval, so the 300 ms before show() spans 30 intervals that must pass without a
    // tick.
    toolkit.make_timer({.name = "Timer1", .interval_ms = 10}).on_tick([&] { ++ticks; });

    pump_for(300ms);
    EXPECT_EQ(ticks, 0);
    show();
    EXPECT_TRUE(pump_until([&] { return ticks > 0; }));
}

// Pictures are read on another thread, so each test waits for the readings to come back.
class PictureTest : public testing::Test {
protected:
    PictureTest()
    {
        // Collects report lines so tests can count and match them.
        toolkit.set_report_sink([this](const std::string& line) { reports.push_back(line); });
    }

    // The picture the file gave once its reading came back; empty when it gave none.
    Cairo::RefPtr<Cairo::ImageSurface> read(const std::string& file)
    {
        const platform::LoadedPicture loaded = toolkit.load_picture(file);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void.
        EXPECT_TRUE(loaded) << "the picture comes later, but there is one at once";
        // read() on the GtkPicture turns true once the reading has come back from the other
        // thread.
        const auto& picture = dynamic_cast<const platform_gtk::GtkPicture&>(*loaded.picture);
        EXPECT_TRUE(pump_until([&] { return picture.read(); })) << file << " was never read";
        // An empty surface when the file gave no picture.
        return picture.surface();
    }

    platform_gtk::GtkToolkit toolkit;
    std::vector<std::string> reports;
};

TEST_F(PictureTest, ReadsBmpAndJpegAndReportsByNameAFileThatGivesNoPicture)
{
    // A 4 × 4 RGB picture without alpha, filled with one colour and saved in both formats.
    const auto pixels = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 4, 4);
    pixels->fill(0x336699ff);
    const std::string bmp = output_path("picture.bmp");
    const std::string jpeg = output_path("picture.jpg");
    pixels->save(bmp, "bmp");
    pixels->save(jpeg, "jpeg");
    const std::string text = output_path("text.jpg");
    // Text under a .jpg name: the file exists yet gives no picture.
    std::ofstream(text) << "not a picture\n";

    for (const std::string& file : {bmp, jpeg}) {
        const auto surface = read(file);
        ASSERT_TRUE(surface) << file;
        EXPECT_EQ(surface->get_width(), 4);
    }
    // A missing file and a non-picture each give no surface and one report, in the order read,
    // each starting with the file name as given and ": ".
    EXPECT_FALSE(read("no-such-picture.jpg"));
    EXPECT_FALSE(read(text));
    EXPECT_THAT(reports, ElementsAre(testing::StartsWith("no-such-picture.jpg: "), testing::StartsWith(text + ": ")));
}

// A file left missing is not reported at every turn of the rotation, only when it fails again
// after it has loaded.
TEST_F(PictureTest, ReportsAFailingFileOnceUntilItHasLoadedInBetween)
{
    const std::string file = output_path("comes-and-goes.jpg");
    // Removed first so the file is missing at the start.
    std::remove(file.c_str());
    // Three failed reads must make a single report.
    for (int turn = 0; turn < 3; ++turn)
        EXPECT_FALSE(read(file));
    EXPECT_EQ(reports.size(), 1u);

    const auto pixels = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 4, 4);
    pixels->fill(0x336699ff);
    pixels->save(file, "jpeg");
    // Loading clears the failure; the two good reads add no report.
    EXPECT_TRUE(read(file));
    EXPECT_TRUE(read(file));
    EXPECT_EQ(reports.size(), 1u);

    std::remove(file.c_str());
    // Failing again after a load reports once more, and only once.
    EXPECT_FALSE(read(file));
    EXPECT_FALSE(read(file));
    EXPECT_EQ(reports.size(), 2u);
}

// The window paints a picture unscaled from its top left, so only the part that fits on the screen
// is kept for painting: a huge picture does not hold four bytes a pixel of itself.
TEST_F(PictureTest, KeepsNoMoreOfAPictureThanTheScreenCanShow)
{
    const auto screen = Gdk::Screen::get_default();
    // Three times the screen's width and 200 high; the kept part must be cut to the screen's width
    // while the height of 200 stays whole.
    const int wide = screen->get_width() * 3;
    const auto pixels = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, wide, 200);
    pixels->fill(0xffff00ff);
    const std::string file = output_path("wide.jpg");
    pixels->save(file, "jpeg");

    const auto kept = read(file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->get_width(), screen->get_width());
    EXPECT_EQ(kept->get_height(), 200);
}

}  // namespace
