/*
 * Converts each control's place from twips to pixels at the default screen's resolution and keeps
 * its widget at that spot and size inside a fixed holder; each setter stores one edge, then
 * reapplies the whole place.
 */
#include "platform_gtk/control_base.h"

#include <iostream>

namespace platform_gtk {

double screen_dpi()
{
    const auto screen = Gdk::Screen::get_default();
    // With no default screen the resolution is 0.0, and that is what every conversion then
    // receives.
    return screen ? screen->get_resolution() : 0.0;
}

void report_line(const std::string& line)
{
    std::cerr << line << std::endl;
}
Placement::Placement(Gtk::Fixed& fixed, Gtk::Widget& widget, const platform::Place& place)
    : fixed_(fixed), widget_(widget), place_(place)
{
    // The widget is added at the origin first, so that apply() can move it to its converted spot.
    fixed_.put(widget_, 0, 0);
    apply();
}

void Placement::set_left(Twips left)
{
    place_.left = left;
    apply();
}

void Placement::set_top(Twips top)
{
    place_.top = top;
    apply();
}

void Placement::apply()
{
    const double dpi = screen_dpi();
    fixed_.move(widget_, platform::edge_to_pixels(place_.left, dpi), platform::edge_to_pixels(place_.top, dpi));
    // Each span is converted together with its starting edge.
    widget_.set_size_request(platform::span_to_pixels(place_.left, place_.width, dpi),
                             platform::span_to_pixels(place_.top, place_.height, dpi));
}

}  // namespace platform_gtk
