// The browser window's handlers, driven through the test double.
#include "browser_window/form1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_toolkit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using browser_window::Form1;
using browser_window::PortalHosts;
using Log = std::vector<std::string>;

// The three hosts handed to the form; the four expected addresses below are built from them as
// portal_addresses forms them, with the publishing page on the main host.
const PortalHosts kHosts{.main = "www.q.example", .forum = "bbs.q.example", .clan = "clan.q.example"};
const std::string kHome = "http://www.q.example";
const std::string kForum = "http://bbs.q.example/forum.php";
const std::string kClan = "http://clan.q.example/group.php";
const std::string kPublishing = "http://www.q.example/portal.php";

// The six steps every command that opens a page performs, in order.
Log start_of_navigation(const std::string& address, const std::string& verb = "Navigate")
{
    // Only the first line depends on the address and verb. The Open button, Enter, the menu page
    // commands and the page procedures all expect these six lines, so changing their order in the
    // form breaks each of those tests.
    return {
        "WebBrowser1." + verb + "(" + address + ")",
        "Label1.Caption = 加载中",
        "Timer2.Enabled = true",
        "WebBrowser1.Visible = true",
        "Frame1.Visible = true",
        "Timer3.Enabled = false",
    };
}

// a is taken by value so it can be extended and returned; b's lines follow a's, e.g. concat({"x"},
// kEndOfLoading) gives four lines with "x" first.
Log concat(Log a, const Log& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Logged after the caption line when a page completes while the browser is not busy.
const Log kEndOfLoading = {"Label1.Caption = 完成", "Timer2.Enabled = false", "Frame1.Visible = false"};

// Members are initialized in declaration order, so toolkit exists before form is built on it;
// moving form above toolkit would hand the form an unconstructed toolkit. Each test gets fresh
// copies of both.
struct Form1Test : ::testing::Test {
    fake::FakeToolkit toolkit;
    Form1 form{toolkit, kHosts};

    fake::FakeWindow& window() { return toolkit.window(); }
    fake::FakeBrowser& browser() { return toolkit.browser("WebBrowser1"); }
    fake::FakePanel& panel(const std::string& name) { return toolkit.panel(name); }
    fake::FakeLabel& label(const std::string& name) { return toolkit.label(name); }
    fake::FakeTextBox& address_box() { return toolkit.text_box("Text1"); }
    fake::FakeTimer& timer(const std::string& name) { return toolkit.timer(name); }
    // Menu items are found by their caption, the same text the menu shows.
    void choose(const std::string& item) { toolkit.menu_item(item).click(); }

    // Load, then the first layout tick: the window as the user first sees it.
    void start()
    {
        // Timer1 has a 10 ms interval, so advancing 10 ms runs the one layout tick; the log is
        // then emptied so a test sees only what its own steps log. The home navigation sent by
        // load is still pending afterwards.
        window().load();
        window().show();
        toolkit.advance(10);
        toolkit.take_log();
    }

    // The default page has a title, so completing it sets the caption to T.
    void complete_page(const std::string& html = "<head><title>T</title></head>")
    {
        browser().complete(fake::page_with_html(html));
    }
};

// Creation

TEST_F(Form1Test, IsCreatedWithOnlyTheAddressBarTheLoadingPanelAndTheBrowserHidden)
{
    // Nothing has been loaded or shown yet, so this is the state construction alone leaves, and
    // the empty log at the end shows that construction logs nothing.
    EXPECT_EQ(window().caption, "Quorlin浏览器");
    EXPECT_TRUE(window().description.maximized);
    EXPECT_EQ(window().description.client_width, 15240);
    EXPECT_EQ(window().description.client_height, 10560);
    EXPECT_EQ(window().picture_file, "background.bmp");
    EXPECT_FALSE(panel("Frame2").visible);
    EXPECT_FALSE(panel("Frame1").visible);
    EXPECT_FALSE(browser().visible);
    EXPECT_EQ(label("Label1").caption(), "加载中");
    EXPECT_EQ(label("Label2").caption(), "Quorlin  WWW.Q.EXAMPLE");
    EXPECT_EQ(label("Label3").caption(), "关闭");
    EXPECT_EQ(address_box().text(), "http://");
    EXPECT_EQ(toolkit.button("Command5").description.caption, "打开");
    EXPECT_THAT(toolkit.menu_captions(), ElementsAre("新建", "主页", "论坛", "家族", "发布"));
    EXPECT_THAT(toolkit.log, IsEmpty());
}

TEST_F(Form1Test, StartsAllThreeTimers)
{
    // These intervals set the step sizes used below: 10 ms for the layout tick, 100 ms per loading
    // dot, 5000 ms per background picture.
    for (const auto& [name, interval] : {std::pair{"Timer1", 10}, {"Timer2", 100}, {"Timer3", 5000}}) {
        EXPECT_TRUE(timer(name).enabled()) << name;
        EXPECT_EQ(timer(name).interval_ms(), interval) << name;
    }
}

TEST_F(Form1Test, PlacesTheAddressBarAboveTheLoadingPanelAboveTheBrowser)
{
    const auto& order = toolkit.creation_order();
    // Index of a name in creation order; a name never created gives the order's size. The browser
    // must be created before Frame1, and Frame1 before Frame2.
    const auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("WebBrowser1"), at("Frame1"));
    EXPECT_LT(at("Frame1"), at("Frame2"));
    for (const char* child : {"Text1", "Command5", "Label3"})
        EXPECT_EQ(toolkit.parent_of(child), "Frame2") << child;
    EXPECT_EQ(toolkit.parent_of("Label1"), "Frame1");
    // An empty parent means Label2 sits on the window itself, outside both panels.
    EXPECT_EQ(toolkit.parent_of("Label2"), "");
    // Tab goes from the address box to the Open button.
    EXPECT_LT(at("Text1"), at("Command5"));
}

TEST_F(Form1Test, DrawsTheCloseLabelInHeiAndTheRestInSong)
{
    EXPECT_EQ(window().description.font.family, "黑体");
    EXPECT_EQ(label("Label3").description.font.family, "黑体");
    EXPECT_TRUE(label("Label3").description.opaque);
    EXPECT_EQ(address_box().description.font.family, "宋体");
    EXPECT_EQ(toolkit.button("Command5").description.font.family, "宋体");
    EXPECT_EQ(label("Label1").description.font.family, "宋体");
    EXPECT_EQ(label("Label2").description.font.family, "宋体");
    EXPECT_FALSE(label("Label1").description.opaque);
    EXPECT_FALSE(label("Label2").description.opaque);
}

// Start-up and the one-time layout

TEST_F(Form1Test, LoadSendsTheHiddenBrowserHomeBeforeSilencingIt)
{
    window().load();
    // Navigate is logged before Silent, and load alone does not show the browser.
    EXPECT_THAT(toolkit.log, ElementsAre("WebBrowser1.Navigate(http://www.q.example)", "WebBrowser1.Silent = true"));
    EXPECT_FALSE(browser().visible);
    EXPECT_EQ(form.layout_counter_for_tests(), 0);
    EXPECT_EQ(form.picture_number_for_tests(), 1);
}

TEST_F(Form1Test, FirstLayoutTickPlacesEverythingInOrderAndSwitchesItselfOff)
{
    window().load();
    window().show();
    toolkit.take_log();
    window().outer_width = 19201;  // odd: the loading panel's left gets half a twip
    window().outer_height = 15360;
    toolkit.advance(10);
    // For 19201 by 15360 the values work out as width−120, height−1885, width/2−1800, height/2,
    // width−2500, height−1130, width, height−1240 and width−600; Line6 gets Y2 before Y1, the
    // address text is reset, and Timer1 switches itself off last.
    EXPECT_THAT(toolkit.take_log(), ElementsAre(
        "WebBrowser1.Width = 19081", "WebBrowser1.Height = 13475",
        "Frame1.Left = 7800.5", "Frame1.Top = 7680",
        "Label2.Left = 16701", "Label2.Top = 14230",
        "Frame2.Width = 19201",
        "Line6.X1 = 0", "Line6.X2 = 19201", "Line6.Y2 = 14120", "Line6.Y1 = 14120",
        "Label3.Left = 18601",
        "Text1.Text = http://",
        "Timer1.Enabled = false"));
    EXPECT_EQ(form.layout_counter_for_tests(), 0);
    EXPECT_FALSE(timer("Timer1").enabled());
    EXPECT_FALSE(browser().visible);

    // Nothing is laid out again, whatever the window's size does later.
    window().outer_width = 9000;
    // With Timer1 off, a minute of ticks lays nothing out; the other timers still log, but none of
    // their lines name a Width.
    toolkit.advance(60000);
    for (const std::string& line : toolkit.log)
        EXPECT_EQ(line.find("Width"), std::string::npos) << line;
}

TEST_F(Form1Test, LayoutPutsTheStartingTextBackWhateverWasTyped)
{
    window().load();
    window().show();
    // The layout tick sets Text1 to the starting text, so anything typed before it is lost.
    address_box().type_text("typed before the first tick");
    toolkit.advance(10);
    EXPECT_EQ(address_box().text(), "http://");
}

TEST_F(Form1Test, LayoutHandsNegativeValuesOnUnchanged)
{
    window().load();
    window().show();
    window().outer_width = 100;
    window().outer_height = 1000;
    // For 100 by 1000: 100−120 = −20, 1000−1885 = −885, 50−1800 = −1750 and 1000−1240 = −240 reach
    // the fakes as they are.
    toolkit.advance(10);
    EXPECT_EQ(browser().width, -20.0f);
    EXPECT_EQ(browser().height, -885.0f);
    EXPECT_EQ(panel("Frame1").place.left, -1750.0f);
    EXPECT_EQ(toolkit.line("Line6").y1, -240.0f);
}

// Page commands

struct PageCommand {
    const char* item;
    std::string address;
    // True only for 主页, whose Frame2 line comes before the six navigation lines; the other
    // commands log it after them.
    bool hides_bar_first;
    // PrintTo makes failure messages show the menu caption instead of the struct's bytes.
    friend void PrintTo(const PageCommand& command, std::ostream* out) { *out << command.item; }
};

class PageCommands : public Form1Test, public ::testing::WithParamInterface<PageCommand> {};

TEST_P(PageCommands, OpenTheirPageAndHideTheAddressBar)
{
    start();
    // 新建 shows the address bar first, so the hiding line is actually logged; its own lines are
    // then cleared.
    choose("新建");
    toolkit.take_log();
    choose(GetParam().item);
    const Log hide = {"Frame2.Visible = false"};
    const Log steps = start_of_navigation(GetParam().address);
    EXPECT_THAT(toolkit.log, ElementsAreArray(GetParam().hides_bar_first ? concat(hide, steps) : concat(steps, hide)));
    // The caption that 新建 gave stays until the page completes.
    EXPECT_EQ(window().caption, "Quorlin浏览器");
}

// Test names use the parameter index, because gtest accepts only ASCII letters, digits and
// underscores in names and the captions are not ASCII.
INSTANTIATE_TEST_SUITE_P(Menu, PageCommands, ::testing::Values(
    PageCommand{"主页", kHome, true},
    PageCommand{"论坛", kForum, false},
    PageCommand{"家族", kClan, false},
    PageCommand{"发布", kPublishing, false}
), [](const auto& test) { return std::to_string(test.index); });

TEST_F(Form1Test, APageCommandWhileLoadingStartsTheDotsAgain)
{
    start();
    choose("论坛");
    // Five 100 ms ticks leave five dots before the second command resets the caption.
    toolkit.advance(500);
    ASSERT_EQ(label("Label1").caption(), "加载中.....");
    choose("家族");
    EXPECT_EQ(label("Label1").caption(), "加载中");
    EXPECT_TRUE(timer("Timer2").enabled());
    EXPECT_TRUE(panel("Frame1").visible);
    // The first navigation is the home page sent by load.
    EXPECT_THAT(browser().navigations, ElementsAre(kHome, kForum, kClan));
}

TEST_F(Form1Test, APageCommandAfterNewBringsTheBrowserBackAndKeepsTheTypedText)
{
    start();
    choose("论坛");
    complete_page();
    choose("新建");
    address_box().type_text("half typed");
    // Page commands show the browser again but do not write Text1, so the half-typed text
    // survives.
    choose("发布");
    EXPECT_TRUE(browser().visible);
    EXPECT_FALSE(panel("Frame2").visible);
    EXPECT_EQ(address_box().text(), "half typed");
}

TEST_F(Form1Test, APageCommandAfterACompletedPageShowsTheLoadingPanelAgain)
{
    start();
    choose("论坛");
    complete_page();
    ASSERT_FALSE(panel("Frame1").visible);
    choose("论坛");
    EXPECT_TRUE(panel("Frame1").visible);
    EXPECT_EQ(label("Label1").caption(), "加载中");
    // One 100 ms tick after the restart gives one dot, so the dots count from zero again.
    toolkit.advance(100);
    EXPECT_EQ(label("Label1").caption(), "加载中.");
    EXPECT_THAT(browser().navigations, ElementsAre(kHome, kForum, kForum));
}

TEST_F(Form1Test, APageCommandKeepsTheBackgroundAndThePictureNumber)
{
    // Only these two pictures exist in the fake; start ends at 10 ms, so 10000 more ms reach the
    // Timer3 ticks at 5000 and 10000.
    toolkit.picture_files = {"2.jpg", "3.jpg"};
    start();
    toolkit.advance(10000);  // 2.jpg, then 3.jpg
    choose("主页");
    // 主页 switched Timer3 off among its six steps, so a minute passes with no picture change and
    // the number stays 3.
    toolkit.advance(60000);
    EXPECT_EQ(window().picture_file, "3.jpg");
    EXPECT_EQ(form.picture_number_for_tests(), 3);
}

// Page title capture

TEST_F(Form1Test, ACompletedPageGivesTheCaptionItsTitleAndEndsTheLoadingIndicator)
{
    start();
    choose("论坛");
    toolkit.take_log();
    complete_page("<HEAD><TITLE>论坛 - Quorlin</TITLE></HEAD><BODY></BODY>");
    // Upper-case tags still yield the title, and the caption is set before the three
    // end-of-loading lines.
    EXPECT_THAT(toolkit.log, ElementsAreArray(concat({"Form1.Caption = 论坛 - Quorlin"}, kEndOfLoading)));
}

TEST_F(Form1Test, NothingChangesWhileTheBrowserIsBusy)
{
    start();
    choose("论坛");
    toolkit.take_log();
    // With busy set, the completion is ignored: nothing is logged and the loading panel stays up.
    browser().complete(fake::page_with_html("<title>early</title>"), /*busy=*/true);
    EXPECT_THAT(toolkit.log, IsEmpty());
    EXPECT_TRUE(panel("Frame1").visible);
}

TEST_F(Form1Test, APageWithoutATitleOrWithoutADocumentIsCaptionedQuorlin)
{
    start();
    // One document has no title and the other is an empty PageObject; both end the loading with
    // the caption Quorlin. Choosing 论坛 on each pass restarts the loading, so the second pass
    // checks that it ends again.
    for (const platform::PageObject& document : {fake::page_with_html("<head></head><body>x</body>"), platform::PageObject()}) {
        choose("论坛");
        browser().complete(document);
        EXPECT_EQ(window().caption, "Quorlin");
        EXPECT_FALSE(panel("Frame1").visible);
        EXPECT_FALSE(timer("Timer2").enabled());
    }
}

TEST_F(Form1Test, TheHomePageCompletingAtStartSetsTheCaptionInTheHiddenBrowser)
{
    start();
    // The page completing here is the home navigation that load sent; it sets the caption and ends
    // the dots but does not show the browser.
    complete_page("<head><title>首页</title></head>");
    EXPECT_EQ(window().caption, "首页");
    EXPECT_FALSE(timer("Timer2").enabled());
    EXPECT_FALSE(browser().visible);
    EXPECT_EQ(label("Label1").caption(), "完成");
}

// The address bar

TEST_F(Form1Test, OpenButtonPrefixesTheSchemeOpensTheAddressAndKeepsTheBar)
{
    start();
    choose("新建");
    address_box().type_text("a.b");
    toolkit.take_log();
    // a.b is judged NeedsScheme, so Text1 is rewritten with the prefix before the six steps, and
    // the bar stays shown.
    toolkit.button("Command5").click();
    EXPECT_THAT(toolkit.take_log(), ElementsAreArray(concat({"Text1.Text = http://a.b"}, start_of_navigation("http://a.b"))));
    EXPECT_TRUE(panel("Frame2").visible);
    // A second press opens the same text again, without a second prefix.
    toolkit.button("Command5").click();
    EXPECT_THAT(toolkit.log, ElementsAreArray(start_of_navigation("http://a.b")));
}

TEST_F(Form1Test, ARefusedAddressOnlyShowsTheMessageBox)
{
    start();
    choose("论坛");
    // Three 100 ms ticks leave three dots, which are checked again after the refused presses to
    // show the load was untouched.
    toolkit.advance(300);
    choose("新建");
    // The first two have no ASCII full stop, and the third has none either, like the rules test's
    // OnlyFullWidthAndIdeographicStops case.
    for (const std::string typed : {"http://", "", "a\xE3\x80\x82" "b"}) {
        address_box().type_text(typed);
        toolkit.take_log();
        toolkit.button("Command5").click();
        EXPECT_THAT(toolkit.log, ElementsAre("MsgBox(输入正确网址 | Quorlin)")) << typed;
        // A refused text is left as typed, with no prefix.
        EXPECT_EQ(address_box().text(), typed);
    }
    // The load that was going on is left alone.
    EXPECT_TRUE(panel("Frame1").visible);
    EXPECT_EQ(label("Label1").caption(), "加载中...");
    EXPECT_THAT(browser().navigations, ElementsAre(kHome, kForum));
}

TEST_F(Form1Test, EnterOpensTheAddressAsTheOpenButtonDoes)
{
    start();
    choose("新建");
    address_box().type_text("HTTP://a.b");
    toolkit.take_log();
    EXPECT_EQ(address_box().press(13), 13);  // the key goes on to the box
    EXPECT_THAT(toolkit.log, ElementsAreArray(concat({"Text1.Text = http://HTTP://a.b"}, start_of_navigation("http://HTTP://a.b"))));
    EXPECT_TRUE(panel("Frame2").visible);
}

TEST_F(Form1Test, OtherKeysGoToTheBoxAndDoNothingElse)
{
    start();
    choose("新建");
    address_box().type_text("a.b");
    toolkit.take_log();
    // 8 is backspace, 27 escape and 10 line feed; none of them is 13, so none opens the address,
    // and each key is returned unchanged.
    for (char16_t key : {u'a', u'1', char16_t{8}, char16_t{27}, char16_t{10}})
        EXPECT_EQ(address_box().press(key), key);
    EXPECT_THAT(toolkit.log, IsEmpty());
}

TEST_F(Form1Test, EnterOnARefusedTextShowsOnlyTheMessageBox)
{
    start();
    choose("新建");
    toolkit.take_log();
    // After the layout the box holds the starting text, which is refused.
    EXPECT_EQ(address_box().press(13), 13);
    EXPECT_THAT(toolkit.log, ElementsAre("MsgBox(输入正确网址 | Quorlin)"));
}

TEST_F(Form1Test, NewShowsTheBarHidesTheBrowserAndRestoresTheCaption)
{
    start();
    choose("论坛");
    complete_page();
    toolkit.take_log();
    choose("新建");
    choose("新建");
    // Nothing guards against a bar that is already shown, so the second 新建 logs the same three
    // lines again.
    const Log once = {"Frame2.Visible = true", "WebBrowser1.Visible = false", "Form1.Caption = Quorlin浏览器"};
    EXPECT_THAT(toolkit.log, ElementsAreArray(concat(once, once)));
    // The rotation stays stopped until the Close label.
    EXPECT_FALSE(timer("Timer3").enabled());
}

TEST_F(Form1Test, NewWhileLoadingLetsTheHiddenPageFinish)
{
    start();
    choose("论坛");
    // 新建 during a load hides the browser but leaves Frame1 and Timer2 running.
    choose("新建");
    EXPECT_TRUE(panel("Frame1").visible);
    EXPECT_TRUE(timer("Timer2").enabled());
    complete_page("<title>论坛</title>");
    // The hidden page still sets the caption and ends the indicator, and the browser stays hidden
    // behind the bar.
    EXPECT_EQ(window().caption, "论坛");
    EXPECT_FALSE(panel("Frame1").visible);
    EXPECT_FALSE(browser().visible);
    EXPECT_TRUE(panel("Frame2").visible);
}

TEST_F(Form1Test, CloseLabelHidesTheBarAndStartsTheRotation)
{
    start();
    choose("新建");
    toolkit.take_log();
    label("Label3").click();
    // The Close label hides the bar and starts Timer3, and touches neither the browser nor the
    // caption.
    EXPECT_THAT(toolkit.log, ElementsAre("Frame2.Visible = false", "Timer3.Enabled = true"));
}

TEST_F(Form1Test, CloseLabelWhileLoadingLeavesTheLoadAlone)
{
    start();
    choose("新建");
    address_box().type_text("a.b");
    toolkit.button("Command5").click();
    // Close starts Timer3 even while a page is loading, and the load's indicator keeps running.
    label("Label3").click();
    EXPECT_TRUE(browser().visible);
    EXPECT_TRUE(panel("Frame1").visible);
    EXPECT_TRUE(timer("Timer2").enabled());
    EXPECT_TRUE(timer("Timer3").enabled());
}

// The loading dots

TEST_F(Form1Test, DotsGrowToElevenAndStartAgain)
{
    start();
    choose("论坛");
    std::vector<std::string> captions;
    // captions[i] is read after i+1 ticks: one dot after the first, eleven after the eleventh, the
    // bare text after the twelfth, so the cycle is twelve ticks long.
    for (int tick = 0; tick < 13; ++tick) {
        toolkit.advance(100);
        captions.push_back(label("Label1").caption());
    }
    EXPECT_EQ(captions[0], "加载中.");
    EXPECT_EQ(captions[10], "加载中...........");
    EXPECT_EQ(captions[11], "加载中");  // the twelfth dot never stays
    EXPECT_EQ(captions[12], "加载中.");
}

TEST_F(Form1Test, DotsRunUnseenFromTheStart)
{
    window().load();
    window().show();
    // Timer2 runs from creation: 1300 ms is thirteen ticks, one past a full twelve-tick cycle, so
    // one dot shows while Frame1 stays hidden.
    toolkit.advance(1300);
    EXPECT_EQ(label("Label1").caption(), "加载中.");
    EXPECT_FALSE(panel("Frame1").visible);
}

TEST_F(Form1Test, ATextThatIsNotTheLoadingTextOnlyGrows)
{
    start();
    label("Label1").set_caption("x");
    // Fifteen 100 ms ticks add fifteen dots, and the caption is never reset to the loading text.
    toolkit.advance(1500);
    EXPECT_EQ(label("Label1").caption(), "x...............");
}

// The background rotation

TEST_F(Form1Test, BackgroundGoesThroughTheSixPicturesStartingWithTheSecond)
{
    toolkit.picture_files = {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"};
    start();
    // start ends at 10 ms, so 4980 more ms stop just short of the first Timer3 tick at 5000.
    toolkit.advance(4980);
    EXPECT_EQ(window().picture_file, "background.bmp");
    std::vector<std::string> shown;
    for (int tick = 0; tick < 7; ++tick) {
        toolkit.advance(5000);
        shown.push_back(window().picture_file);
    }
    // The picture number starts at 1 and moves before loading, so the first tick shows 2.jpg;
    // after 6.jpg it wraps to 1.jpg.
    EXPECT_THAT(shown, ElementsAre("2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "1.jpg", "2.jpg"));
}

TEST_F(Form1Test, RotationStoppedAfterTheFourthGoesOnWithTheFifthAfterClose)
{
    toolkit.picture_files = {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"};
    start();
    toolkit.advance(15000 - 10);  // 2, 3, 4
    ASSERT_EQ(window().picture_file, "4.jpg");
    // 主页 switches Timer3 off and 新建 does not switch it back on, so a minute passes on 4.jpg.
    choose("主页");
    toolkit.advance(30000);
    choose("新建");
    toolkit.advance(30000);
    EXPECT_EQ(window().picture_file, "4.jpg");
    label("Label3").click();
    // Close restarts Timer3's full 5000 ms interval: nothing changes after 4999 ms, one more ms
    // shows 5.jpg, and the number continues from 4.
    toolkit.advance(4999);
    EXPECT_EQ(window().picture_file, "4.jpg");
    toolkit.advance(1);
    EXPECT_EQ(window().picture_file, "5.jpg");
}

TEST_F(Form1Test, AMissingPictureKeepsTheOneShownAndTheOrder)
{
    toolkit.picture_files = {"2.jpg", "4.jpg", "1.jpg"};
    start();
    toolkit.take_log();
    // From 10 ms to 30000 ms there are six ticks, for 2 through 6 and then 1.
    toolkit.advance(5000 * 6 - 10);
    // The dots timer's lines interleave with the rotation's, so they are dropped before comparing.
    std::erase_if(toolkit.log, [](const std::string& line) { return line.starts_with("Label1") || line.starts_with("Timer2"); });
    // A missing picture logs a report and keeps the picture already shown, but the number still
    // advances, so 4.jpg follows the missing 3.jpg.
    EXPECT_THAT(toolkit.log, ElementsAre(
        "LoadPicture(2.jpg)", "Form1.Picture = 2.jpg",
        "LoadPicture(3.jpg)", "Report(3.jpg: no such picture)",
        "LoadPicture(4.jpg)", "Form1.Picture = 4.jpg",
        "LoadPicture(5.jpg)", "Report(5.jpg: no such picture)",
        "LoadPicture(6.jpg)", "Report(6.jpg: no such picture)",
        "LoadPicture(1.jpg)", "Form1.Picture = 1.jpg"));
    EXPECT_EQ(form.picture_number_for_tests(), 1);
}

// New windows

TEST_F(Form1Test, ANewWindowIsCancelledAndTheFocusedLinkOpensHere)
{
    start();
    toolkit.take_log();
    for (const std::string href : {"http://127.0.0.1/next", "relative/page.php", "javascript:void(0)"}) {
        // When the focused element is a link, the asked address is ignored and the href is opened
        // as it stands, whether relative or javascript.
        const auto request = browser().ask_new_window("http://asked.example/", fake::page_with_focused_link(href));
        EXPECT_TRUE(request.cancel);
        // Silent is set again before the new-window navigation, which uses Navigate2 rather than
        // Navigate.
        EXPECT_THAT(toolkit.take_log(), ElementsAre("WebBrowser1.Silent = true", "WebBrowser1.Navigate2(" + href + ")"));
    }
    // The hidden browser stays hidden and the loading indicator is not touched.
    EXPECT_FALSE(browser().visible);
    // Unlike the page commands, this restarts no dots and leaves the loading panel hidden.
    EXPECT_FALSE(panel("Frame1").visible);
}

TEST_F(Form1Test, ANewWindowWithNoLinkInFocusOpensTheAskedAddress)
{
    start();
    toolkit.take_log();
    const platform::PageObject focused_button = platform::PageObject::object(
        {{"activeElement", platform::PageObject::object({{"tagName", platform::PageObject::text("BUTTON")}})}});
    // A focused button, no document and a link with an empty href all fall back to the asked
    // address.
    for (const platform::PageObject& document : {focused_button, platform::PageObject(), fake::page_with_focused_link("")}) {
        const auto request = browser().ask_new_window("http://127.0.0.1/popup", document);
        EXPECT_TRUE(request.cancel);
        EXPECT_THAT(toolkit.take_log(), ElementsAre("WebBrowser1.Silent = true", "WebBrowser1.Navigate2(http://127.0.0.1/popup)"));
    }
    // Asked for nothing, with nothing in focus: nothing opens.
    EXPECT_TRUE(browser().ask_new_window("", platform::PageObject()).cancel);
    // Only Silent is logged, and the request is still cancelled.
    EXPECT_THAT(toolkit.log, ElementsAre("WebBrowser1.Silent = true"));
}

// The procedures nothing is bound to

TEST_F(Form1Test, HistoryProceduresRestartTheDotsWithoutShowingAnything)
{
    start();
    // Each history procedure logs its browser call and restarts the dots, but shows neither the
    // panel nor the browser.
    const std::vector<std::pair<void (Form1::*)(), std::string>> procedures = {
        {&Form1::ReloadPage, "Refresh()"}, {&Form1::GoForward, "GoForward()"}, {&Form1::GoBack, "GoBack()"}};
    for (const auto& [procedure, call] : procedures) {
        toolkit.take_log();
        (form.*procedure)();
        EXPECT_THAT(toolkit.log, ElementsAre("WebBrowser1." + call, "Label1.Caption = 加载中", "Timer2.Enabled = true"));
    }
    // The log was not emptied after GoBack, so its three lines come before Stop(); StopLoading
    // logs only the stop and leaves the dots running.
    form.StopLoading();
    EXPECT_THAT(toolkit.log, ElementsAre("WebBrowser1.GoBack()", "Label1.Caption = 加载中", "Timer2.Enabled = true", "WebBrowser1.Stop()"));
}

TEST_F(Form1Test, PageProceduresOpenTheirPagesAndLeaveTheAddressBarShown)
{
    start();
    choose("新建");
    const std::vector<std::pair<void (Form1::*)(), std::string>> procedures = {
        {&Form1::OpenHomePage, kHome}, {&Form1::OpenForumPage, kForum},
        {&Form1::OpenClanPage, kClan}, {&Form1::OpenPublishingPage, kPublishing}};
    for (const auto& [procedure, address] : procedures) {
        toolkit.take_log();
        (form.*procedure)();
        // Called directly, these log the six steps without the Frame2 line that the menu versions
        // add, so the bar stays shown.
        EXPECT_THAT(toolkit.log, ElementsAreArray(start_of_navigation(address)));
    }
    EXPECT_TRUE(panel("Frame2").visible);
}

TEST_F(Form1Test, TheSecondOpenBehavesLikeTheOpenButton)
{
    start();
    choose("新建");
    toolkit.take_log();
    // OpenTypedAddress refuses the starting text as the button does, then prefixes and opens a.b
    // the same way.
    form.OpenTypedAddress();
    EXPECT_THAT(toolkit.take_log(), ElementsAre("MsgBox(输入正确网址 | Quorlin)"));
    address_box().type_text("a.b");
    form.OpenTypedAddress();
    EXPECT_THAT(toolkit.log, ElementsAreArray(concat({"Text1.Text = http://a.b"}, start_of_navigation("http://a.b"))));
    EXPECT_TRUE(panel("Frame2").visible);
}

}  // namespace
