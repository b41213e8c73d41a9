// The top-level window on gtkmm. Start reading here: its widget tree decides how the controls stack,
// and every other control is placed on its surface or in one of its layers.
#pragma once

#include <gtkmm.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit.h"
#include "platform_gtk/control_base.h"
#include "platform_gtk/timers.h"

namespace platform_gtk {

using platform::Handler;
using platform::Twips;

class GtkLine;

// The window's own surface. A control placed past its edge is cut off there, as on any window;
// a plain Fixed would instead ask for room for it and push the window past the screen.
class Surface : public Gtk::Fixed {
protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = 0; }
    void get_preferred_height_vfunc(int& minimum, int& natural) const override { minimum = natural = 0; }
};

// The top-level window: Window > Box > [MenuBar, Overlay]. The overlay's main child is the window's
// own surface, a Fixed that paints the back colour, the picture and the lines beneath the labels put
// on it. The browser and each panel are layers of the overlay, placed from twips. GtkOverlay paints
// its layers in order and shows their windows again in order at every allocation, so a layer stays
// above the ones before it for painting and for clicks, even after the browser was hidden and shown.
class MainWindow : public Control, public platform::Window, public Holder {
public:
    MainWindow(const platform::WindowDescription& description, TimerGate& timer_gate);

    void set_caption(const std::string& caption) override;
    void set_picture(const platform::PictureRef& picture) override;
    Twips width() const override;
    Twips height() const override;
    void on_load(Handler handler) override;

    Gtk::Fixed& children() override { return surface_; }
    Gtk::Window& gtk_window() { return window_; }

    void add_menu_item(Gtk::MenuItem& item);
    // `widget` becomes a layer at `place`, above every layer so far; the browser's goes beneath them.
    void add_layer(Gtk::Widget& widget, const platform::Place& place, bool beneath_all);
    void add_line(const GtkLine& line);
    void redraw_surface() { surface_.queue_draw(); }

    // Raises the load handler, then shows the window maximized: restored, it is the client area of
    // its description, centred on the screen.
    void show_first_time();

private:
    // Shows `picture` unless one put in the window after it is shown already.
    void show_picture(const platform::PictureRef& picture, unsigned order);
    bool draw_surface(const Cairo::RefPtr<Cairo::Context>& cr);
    bool position_layer(Gtk::Widget* widget, Gdk::Rectangle& allocation);
    Gdk::Rectangle outer_size() const;
    void take_built_in_picture();

    platform::WindowDescription description_;
    Gtk::Window window_;
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
    Gtk::MenuBar menu_bar_;
    Gtk::Overlay overlay_;
    Surface surface_;
    platform::PictureRef picture_;
    std::future<platform::PictureRef> built_in_picture_;
    unsigned pictures_put_ = 0;    // how many pictures were put in the window
    unsigned picture_order_ = 0;   // which of them is shown
    std::vector<const GtkLine*> lines_;
    std::vector<std::pair<const Gtk::Widget*, const platform::Place*>> layers_;
    Handler on_load_;
};

}  // namespace platform_gtk
