/*
 * Makes the pictures the window paints, each converted once into a Cairo image surface cut to the
 * monitors' area. GtkPicture holds that surface. For a picture read from a file, finish_reading
 * stores the result and marks it read. It raises signal_read only when a surface came back, then
 * drops every connection.
 */
#include "platform_gtk/picture.h"

#include <algorithm>

#include "platform_gtk/control_base.h"

namespace platform_gtk {

namespace {

constexpr const char* kResourcePrefix = "/org/quorlin/browser/";

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> built_in_picture(const std::string& name)
{
    try {
        // A missing name or undecodable data throws Glib::Error, which is reported and turned into
        // an empty pixbuf.
        return Gdk::Pixbuf::create_from_resource(kResourcePrefix + name);
    } catch (const Glib::Error& error) {
        report_line("built-in picture " + name + ": " + error.what());
        return {};
    }
}

Gdk::Rectangle screens_extent()
{
    Gdk::Rectangle all;
    const auto display = Gdk::Display::get_default();
    // With no display the loop never runs, and the empty rectangle means no limit to painted_form.
    const int monitors = display ? display->get_n_monitors() : 0;
    for (int i = 0; i < monitors; ++i) {
        Gdk::Rectangle area;
        display->get_monitor(i)->get_geometry(area);
        if (i == 0)
            all = area;
        else
            all.join(area);
    }
    return all;
}

Cairo::RefPtr<Cairo::ImageSurface> painted_form(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, const Gdk::Rectangle& extent)
{
    int width = pixbuf->get_width();
    int height = pixbuf->get_height();
    // For example, a 5000×3000 picture on monitors spanning 3840×1080 becomes a 3840×1080 surface.
    if (extent.get_width() > 0 && extent.get_height() > 0) {
        width = std::min(width, extent.get_width());
        height = std::min(height, extent.get_height());
    }
    const auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    const auto cr = Cairo::Context::create(surface);
    // Only the part that shows is converted: four bytes a pixel of a huge picture are never held.
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
    cr->paint();
    return surface;
}

GtkPicture::GtkPicture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) : surface_(painted_form(pixbuf, screens_extent())) {}

GtkPicture::GtkPicture(Cairo::RefPtr<Cairo::ImageSurface> surface) : surface_(std::move(surface)) {}

void GtkPicture::finish_reading(Cairo::RefPtr<Cairo::ImageSurface> surface)
{
    surface_ = std::move(surface);
    read_ = true;
    if (surface_)
        signal_read_.emit();
    signal_read_.clear();
}

}  // namespace platform_gtk
