// The address check on arbitrary typed text: an accepted address holds "." and "http", and only
// a text without "." is refused.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "browser_window/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using browser_window::AddressVerdict;
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    const AddressVerdict verdict = browser_window::check_address(typed);
    const bool has_stop = typed.find('.') != std::string_view::npos;
    if ((verdict == AddressVerdict::Refused) == has_stop)
        std::abort();
    if (verdict != AddressVerdict::Refused) {
        const std::string opened = verdict == AddressVerdict::NeedsScheme ? "http://" + std::string(typed) : std::string(typed);
        if (opened.find('.') == std::string::npos || opened.find("http") == std::string::npos)
            std::abort();
    }
    return 0;
}
