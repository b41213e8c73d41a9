// The page title cut on arbitrary page text: it never fails, it gives well-formed UTF-8, and what
// it gives stands in the page text (but for a leading U+FFFD where the cut split a pair).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "browser_window/rules.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Strict UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view page_text(reinterpret_cast<const char*>(data), size);
    const std::string title = browser_window::page_title(page_text);
    if (!is_utf8(title))
        std::abort();
    if (is_utf8(page_text) && !title.empty()) {
        std::string_view rest = title;
        if (page_text.find(rest) == std::string_view::npos) {
            if (!rest.starts_with(kReplacement))
                std::abort();
            rest.remove_prefix(kReplacement.size());
            if (page_text.find(rest) == std::string_view::npos)
                std::abort();
        }
    }
    return 0;
}
