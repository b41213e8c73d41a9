// The look of the controls: the theme's colours, the fonts and the style each control gets from its
// description.
#pragma once

#include <gtkmm.h>

#include <optional>

#include "platform/toolkit.h"

namespace platform_gtk {

// The theme's colour for a system colour, as `widget` sees it.
Gdk::RGBA system_colour(Gtk::Widget& widget, platform::SystemColour colour);

// How a control looks, from its description. Colours left empty are the theme's for the widget.
struct Look {
    const platform::Font* font = nullptr;
    std::optional<platform::SystemColour> fore;
    std::optional<platform::SystemColour> back;
    // Drops the theme's minimum size and padding, so the widget fits the place it is given.
    bool fit_place = false;
};

// Gives `widget` the classes of its look from the screen's stylesheet and sets Simplified Chinese as
// the language of every layout in it.
void apply_look(Gtk::Widget& widget, const Look& look);

// Sets Simplified Chinese as the language of every layout in `widget` and the widgets it holds now.
void use_simplified_chinese(Gtk::Widget& widget);

}  // namespace platform_gtk
