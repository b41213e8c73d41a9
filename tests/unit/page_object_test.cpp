/*
 * Checks how PageObject resolves member chains. Names match whatever their letter case. A missing
 * member, a member of a text or a member of a default PageObject yields nothing, which can be
 * chained further without checks until as_text returns the value or a null pointer.
 */
#include "platform/browser_control.h"

#include <gtest/gtest.h>

namespace {

using platform::PageObject;

PageObject sample_document()
{
    return PageObject::object({
        {"documentElement", PageObject::object({{"innerHTML", PageObject::text("<head></head>")}})},
        {"activeElement", PageObject::object({{"tagName", PageObject::text("BUTTON")}})},
    });
}

TEST(PageObject, MembersAreFoundWhateverTheirLetterCase)
{
    const PageObject document = sample_document();
    for (const char* name : {"documentElement", "DocumentElement", "DOCUMENTELEMENT"}) {
        // The stored name is innerHTML, yet asking for InnerHtml still finds it.
        const std::string* html = document.member(name).member("InnerHtml").as_text();
        ASSERT_NE(html, nullptr) << name;
        EXPECT_EQ(*html, "<head></head>");
    }
}

TEST(PageObject, AMissingMemberEndsTheChainInNothing)
{
    const PageObject document = sample_document();
    EXPECT_TRUE(document.member("activeElement").member("href").is_nothing());
    EXPECT_TRUE(document.member("body").member("href").is_nothing());
    EXPECT_TRUE(PageObject().member("DocumentElement").member("InnerHtml").is_nothing());
    // A text has no members.
    EXPECT_TRUE(PageObject::text("x").member("length").is_nothing());
    EXPECT_EQ(document.member("activeElement").as_text(), nullptr);
}

}  // namespace
