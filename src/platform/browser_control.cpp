/*
 * Builds page values and looks up their members. A name matches regardless of letter case, and any
 * miss returns one shared empty value, so lookups can be chained.
 */
#include "platform/browser_control.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool same_name(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal fails at once on unequal lengths, so "href" matches "HREF" but
    // never "hrefs".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

const PageObject kNothing;

}  // namespace

PageObject PageObject::text(std::string value)
{
    PageObject object;
    object.value_ = std::move(value);
    return object;
}

PageObject PageObject::object(Members members)
{
    PageObject object;
    object.value_ = std::move(members);
    return object;
}

const PageObject& PageObject::member(std::string_view name) const
{
    const auto* members = std::get_if<Members>(&value_);
    if (!members)
        return kNothing;
    // A linear search is needed because the map orders its keys case-sensitively; the first
    // matching entry wins.
    const auto found = std::find_if(members->begin(), members->end(), [name](const auto& entry) { return same_name(entry.first, name); });
    return found != members->end() ? found->second : kNothing;
}

}  // namespace platform
