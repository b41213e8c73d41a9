// The window's rules that need no toolkit: the address check, the page title cut, the one-time
// layout and the background picture's file name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/units.h"

namespace browser_window {

using platform::Twips;

enum class AddressVerdict {
    Refused,      // no "." in the text
    Accepted,     // open the text as it stands
    NeedsScheme,  // open it with "http://" in front
};

// Only U+002E counts as a stop, and "http" is looked for with its letter case.
AddressVerdict check_address(std::string_view typed);

// The page title taken from the markup inside the document's root element: the text between the
// first "</title>" and the first "<title>" before it, tags found whatever their letter case; with
// no "<title>" there, the text before "</title>" less its first six characters. Positions count
// UTF-16 units, as the engine's own strings do. Nothing is trimmed or decoded. Empty when the page
// has no title.
std::string page_title(std::string_view page_text);

// Where the one-time layout puts things, from the window's outer size. All single precision.
struct Layout {
    Twips browser_width;
    Twips browser_height;
    Twips loading_panel_left;
    Twips loading_panel_top;
    Twips brand_left;
    Twips brand_top;
    Twips address_bar_width;
    Twips line_x1;
    Twips line_x2;
    Twips line_y;
    Twips close_left;
};

Layout layout_for(Twips outer_width, Twips outer_height);

// "2.jpg" for picture 2.
std::string picture_file_name(std::int16_t picture_number);

}  // namespace browser_window
