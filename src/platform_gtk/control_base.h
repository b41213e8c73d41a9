// What every control on gtkmm shares: the toolkit owns it, and it is placed in its holder from twips.
#pragma once

#include <gtkmm.h>

#include <string>

#include "platform/toolkit.h"

namespace platform_gtk {

using platform::Handler;
using platform::Twips;

// What the toolkit owns: every control, of whatever kind, lives as long as the toolkit.
class Control {
public:
    virtual ~Control() = default;
};

// The screen resolution that twips are converted with.
double screen_dpi();

// One line on standard error.
void report_line(const std::string& line);

// A control that holds others: the window's surface or a panel.
class Holder {
public:
    virtual ~Holder() = default;
    virtual Gtk::Fixed& children() = 0;
};

// A control's place in its holder, converted from twips each time it moves.
class Placement {
public:
    Placement(Gtk::Fixed& fixed, Gtk::Widget& widget, const platform::Place& place);
    void set_left(Twips left);
    void set_top(Twips top);

private:
    void apply();

    Gtk::Fixed& fixed_;
    Gtk::Widget& widget_;
    platform::Place place_;
};

}  // namespace platform_gtk
