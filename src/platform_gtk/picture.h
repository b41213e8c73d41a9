// Pictures on gtkmm: decoded once into the form the window paints, cut to what the screens can show.
#pragma once

#include <gtkmm.h>

#include <string>

#include "platform/toolkit.h"

namespace platform_gtk {

// The screen area a picture can ever show in: the window paints it unscaled from its top left, and
// the window is no larger than the monitors together. Empty when there is no display.
Gdk::Rectangle screens_extent();

// The part of `pixbuf` that can show within `extent`, converted once into the form the window
// paints: painting a pixbuf converts all of it at every repaint of any part. It touches nothing of
// the display, so a thread that decodes a picture can make it too.
Cairo::RefPtr<Cairo::ImageSurface> painted_form(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, const Gdk::Rectangle& extent);

// A decoded picture, kept in the form the window paints. A picture read from a file is empty until
// its reading comes back on the main loop; one that fails stays empty.
class GtkPicture : public platform::Picture {
public:
    // Empty and not yet read.
    GtkPicture() : read_(false) {}
    explicit GtkPicture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf);
    // Decoded and converted elsewhere, off the main thread, say.
    explicit GtkPicture(Cairo::RefPtr<Cairo::ImageSurface> surface);

    const Cairo::RefPtr<Cairo::ImageSurface>& surface() const { return surface_; }
    bool read() const { return read_; }
    // Raised once, when a reading that gave a picture has come back.
    sigc::signal<void()>& signal_read() const { return signal_read_; }
    // The end of the reading: `surface` is empty when the file gave no picture.
    void finish_reading(Cairo::RefPtr<Cairo::ImageSurface> surface);

private:
    Cairo::RefPtr<Cairo::ImageSurface> surface_;
    bool read_ = true;
    mutable sigc::signal<void()> signal_read_;
};
// The picture of that name built into the program, or none (reported) when it has no such one.
Glib::RefPtr<Gdk::Pixbuf> built_in_picture(const std::string& name);

}  // namespace platform_gtk
