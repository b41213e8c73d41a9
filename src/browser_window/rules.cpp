#include "browser_window/rules.h"

#include <algorithm>

namespace browser_window {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// UTF-8 to UTF-16; each malformed sequence becomes one U+FFFD.
std::u16string to_utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// UTF-16 to UTF-8; a surrogate without its partner (a cut can split a pair) becomes U+FFFD.
std::string to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto put = [&out](char32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            put(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            put(high || low ? kReplacement : unit);
        }
    }
    return out;
}

// One unit for one unit, so positions in the folded copy are positions in the original.
template <typename Unit>
Unit fold_case(Unit unit)
{
    return unit >= 'A' && unit <= 'Z' ? static_cast<Unit>(unit - 'A' + 'a') : unit;
}

// Index of the first occurrence of `needle` (lower case) in `text`, letter case ignored.
template <typename Unit>
std::size_t find_folded(std::basic_string_view<Unit> text, std::basic_string_view<Unit> needle)
{
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [](Unit unit, Unit wanted) { return fold_case(unit) == wanted; });
    return found == text.end() ? std::basic_string_view<Unit>::npos : static_cast<std::size_t>(found - text.begin());
}

}  // namespace

AddressVerdict check_address(std::string_view typed)
{
    if (typed.find('.') == std::string_view::npos)
        return AddressVerdict::Refused;
    return typed.find("http") == std::string_view::npos ? AddressVerdict::NeedsScheme : AddressVerdict::Accepted;
}

std::string page_title(std::string_view page_text)
{
    static constexpr std::string_view kEndMark = "</title>";
    static constexpr std::u16string_view kStartMark = u"<title>";

    // An ASCII byte is one unit of its own in the UTF-16 text, malformed bytes around it or not, so
    // the end mark is found in the bytes and only the text before it is converted: a large page
    // costs no copy of itself.
    const std::size_t end = find_folded(page_text, kEndMark);
    if (end == std::string_view::npos)
        return {};
    const std::u16string cut = to_utf16(page_text.substr(0, end));
    const std::size_t start = find_folded(std::u16string_view(cut), kStartMark);
    // Without a start mark the title still begins as if one stood at the very front.
    const std::size_t title_begins = start == std::u16string_view::npos ? kStartMark.size() - 1 : start + kStartMark.size();
    return title_begins < cut.size() ? to_utf8(std::u16string_view(cut).substr(title_begins)) : std::string{};
}

Layout layout_for(Twips W, Twips H)
{
    return {
        .browser_width = W - 120.0f,
        .browser_height = H - 1885.0f,
        .loading_panel_left = W / 2.0f - 1800.0f,
        .loading_panel_top = H / 2.0f,
        .brand_left = W - 2500.0f,
        .brand_top = H - 1130.0f,
        .address_bar_width = W,
        .line_x1 = 0.0f,
        .line_x2 = W,
        .line_y = H - 1240.0f,
        .close_left = W - 600.0f,
    };
}

std::string picture_file_name(std::int16_t picture_number)
{
    return std::to_string(picture_number) + ".jpg";
}

}  // namespace browser_window
