/*
 * Table-driven tests of the form's pure rules: cutting a page title from the page text, judging
 * typed addresses, the one-time layout from the outer size, picture file names and the portal
 * addresses. Each parameter struct carries a name that becomes the test name and is what PrintTo
 * shows on failure, so cases read by name rather than by value.
 */
#include "browser_window/rules.h"

#include <gtest/gtest.h>

#include "browser_window/portal.h"

namespace {

using namespace browser_window;

struct TitleCase {
    const char* name;
    std::string page_text;
    std::string title;  // empty: the page has none
    friend void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }
};

class PageTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PageTitle, IsCutFromThePageText)
{
    EXPECT_EQ(page_title(GetParam().page_text), GetParam().title);
}

// The cases fit this rule: find the first end mark in any letter case; with none, the title is
// empty; otherwise take the text after the first <title> in any case before it or, with none, drop
// that text's first six characters. For example, abcdefg</title> keeps g.
INSTANTIATE_TEST_SUITE_P(Cases, PageTitle, ::testing::Values(
    TitleCase{"Plain", "<head><title>论坛首页</title></head><body></body>", "论坛首页"},
    TitleCase{"TagsInAnyCaseTitleKeepsItsOwn", "<HEAD><TiTlE>Mixed Case</TITLE></HEAD>", "Mixed Case"},
    TitleCase{"EmptyText", "", ""},
    TitleCase{"NoEndMark", "<head><title>never closed", ""},
    TitleCase{"BeginsWithTheEndMark", "</title><title>late</title>", ""},
    TitleCase{"EmptyTitleElement", "<head><title></title></head>", ""},
    // No "<title>" before the end mark: the text before it, less its first six characters.
    TitleCase{"OpeningTagWithAttributes", "<title lang=\"zh\">Hi</title>", " lang=\"zh\">Hi"},
    TitleCase{"SixCharactersOrFewerBeforeTheEndMark", "<head></title>", ""},
    TitleCase{"SevenCharactersBeforeTheEndMark", "abcdefg</title>", "g"},
    TitleCase{"EndMarkAheadOfTheRealTitle",
              "<head><script>s='</title>'</script><title>Real</title>", "<script>s='"},
    TitleCase{"TwoStartMarks", "<title>a<title>b</title>", "a<title>b"},
    TitleCase{"KeptAsItStands", "<title>\n  A &amp; <b>B</b>\r\n</title>", "\n  A &amp; <b>B</b>\r\n"},
    // Positions count UTF-16 units: the cut can split a pair, and the loose half shows as U+FFFD.
    TitleCase{"AstralCharacterSplitByTheCut", "12345\xF0\x9F\x98\x80x</title>", "\xEF\xBF\xBDx"},
    TitleCase{"MalformedBytesBecomeReplacements", "<title>a\xFF" "b</title>", "a\xEF\xBF\xBD" "b"},
    TitleCase{"SequenceCutShortByTheEndMark", "<title>a\xE4\xB8</title>", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
    TitleCase{"MalformedBytesCountOneCharacterEach", "\xFF\xFF\xFF\xFF\xFF\xFFx</title>", "x"},
    TitleCase{"EndMarkInUpperCaseAfterMalformedBytes", "<title>\xC3</TITLE>", "\xEF\xBF\xBD"}
), [](const auto& test) { return std::string(test.param.name); });

struct AddressCase {
    const char* name;
    std::string typed;
    AddressVerdict verdict;
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
};

class AddressCheck : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressCheck, JudgesTheTypedText)
{
    EXPECT_EQ(check_address(GetParam().typed), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressCheck, ::testing::Values(
    AddressCase{"StartingText", "http://", AddressVerdict::Refused},
    AddressCase{"Empty", "", AddressVerdict::Refused},
    AddressCase{"OnlyFullWidthAndIdeographicStops", "a\xEF\xBC\x8E" "b\xE3\x80\x82" "c", AddressVerdict::Refused},
    AddressCase{"LoneStop", ".", AddressVerdict::NeedsScheme},
    AddressCase{"HostWithoutScheme", "a.b", AddressVerdict::NeedsScheme},
    AddressCase{"UpperCaseScheme", "HTTP://a.b", AddressVerdict::NeedsScheme},
    AddressCase{"MixedCaseScheme", "Http://a.b", AddressVerdict::NeedsScheme},
    AddressCase{"OtherScheme", "ftp://a.b", AddressVerdict::NeedsScheme},
    AddressCase{"SpacesAround", " a.b ", AddressVerdict::NeedsScheme},
    AddressCase{"Https", "https://a.b", AddressVerdict::Accepted},
    AddressCase{"HttpLaterInTheText", "a.b/http", AddressVerdict::Accepted},
    AddressCase{"AlreadyPrefixed", "http://a.b", AddressVerdict::Accepted}
), [](const auto& test) { return std::string(test.param.name); });

struct LayoutCase {
    const char* name;
    Twips width, height;
    Layout expected;
    friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }
};

class OneTimeLayout : public ::testing::TestWithParam<LayoutCase> {};

// The expected rows fit browser width−120 by height−1885, loading panel at width/2−1800 and
// height/2, brand at width−2500 and height−1130, bar width and line x2 equal to width, line y at
// height−1240 and Close at width−600; e.g. 3000 by 1200 gives −685, −300 and −40.
TEST_P(OneTimeLayout, PlacesEverythingFromTheOuterSize)
{
    const Layout layout = layout_for(GetParam().width, GetParam().height);
    const Layout& expected = GetParam().expected;
    EXPECT_EQ(layout.browser_width, expected.browser_width);
    EXPECT_EQ(layout.browser_height, expected.browser_height);
    EXPECT_EQ(layout.loading_panel_left, expected.loading_panel_left);
    EXPECT_EQ(layout.loading_panel_top, expected.loading_panel_top);
    EXPECT_EQ(layout.brand_left, expected.brand_left);
    EXPECT_EQ(layout.brand_top, expected.brand_top);
    EXPECT_EQ(layout.address_bar_width, expected.address_bar_width);
    EXPECT_EQ(layout.line_x1, expected.line_x1);
    EXPECT_EQ(layout.line_x2, expected.line_x2);
    EXPECT_EQ(layout.line_y, expected.line_y);
    EXPECT_EQ(layout.close_left, expected.close_left);
}

// Columns of the expected layout: browser width and height, loading panel left and top, brand left
// and top, address bar width, line x1, x2 and y, Close label left.
INSTANTIATE_TEST_SUITE_P(Sizes, OneTimeLayout, ::testing::Values(
    LayoutCase{"Maximized1280x1024", 19200, 15360, {19080, 13475, 7800, 7680, 16700, 14230, 19200, 0, 19200, 14120, 18600}},
    LayoutCase{"OddWidth", 19201, 15361, {19081, 13476, 7800.5f, 7680.5f, 16701, 14231, 19201, 0, 19201, 14121, 18601}},
    LayoutCase{"TooSmallForThePanels", 3000, 1200, {2880, -685, -300, 600, 500, 70, 3000, 0, 3000, -40, 2400}},
    LayoutCase{"SmallerThanTheBrowser", 100, 1800, {-20, -85, -1750, 900, -2400, 670, 100, 0, 100, 560, -500}}
), [](const auto& test) { return std::string(test.param.name); });

TEST(OneTimeLayout, KeepsHalfTwipsAndNegativePositions)
{
    // Odd sizes give half twips: 19201/2−1800 = 7800.5 and 15361/2 = 7680.5, kept without
    // rounding.
    EXPECT_EQ(layout_for(19201, 15361).loading_panel_left, 7800.5f);
    EXPECT_EQ(layout_for(19201, 15361).loading_panel_top, 7680.5f);
    const Layout tiny = layout_for(100, 1000);
    EXPECT_EQ(tiny.loading_panel_left, -1750.0f);
    EXPECT_EQ(tiny.brand_left, -2400.0f);
    EXPECT_EQ(tiny.close_left, -500.0f);
    EXPECT_EQ(tiny.line_y, -240.0f);
    EXPECT_EQ(tiny.browser_width, -20.0f);  // the toolkit clamps a size, the layout does not
}

TEST(PictureFileName, IsTheNumberThenJpg)
{
    // The number is written as it stands, with no padding.
    EXPECT_EQ(picture_file_name(1), "1.jpg");
    EXPECT_EQ(picture_file_name(6), "6.jpg");
}

TEST(PortalAddresses, AreFormedFromTheThreeHosts)
{
    const PortalHosts hosts{.main = "www.q.example", .forum = "bbs.q.example:8080", .clan = "clan.q.example"};
    const PortalAddresses addresses = portal_addresses(hosts);
    EXPECT_EQ(addresses.home, "http://www.q.example");  // no slash after the host
    // A port on the forum host is kept as part of the address.
    EXPECT_EQ(addresses.forum, "http://bbs.q.example:8080/forum.php");
    EXPECT_EQ(addresses.clan, "http://clan.q.example/group.php");
    EXPECT_EQ(addresses.publishing, "http://www.q.example/portal.php");
    // The brand caption is Quorlin, two spaces, then the main host in upper case.
    EXPECT_EQ(brand_caption(hosts), "Quorlin  WWW.Q.EXAMPLE");
}

}  // namespace
