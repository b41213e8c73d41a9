/*
 * Builds and runs the top-level window. The constructor lays out the widget tree and starts
 * decoding the built-in picture on another thread. It also closes the timer gate until the window
 * is first mapped. show_first_time runs the load handler, sizes the window from its description
 * and shows it. Pictures, lines and layers are kept as members and used on demand by the surface's
 * draw handler and the overlay's child-position handler.
 */
#include "platform_gtk/main_window.h"

#include <algorithm>
#include <cstdlib>

#include "platform/startup_marks.h"
#include "platform_gtk/controls.h"
#include "platform_gtk/look.h"
#include "platform_gtk/picture.h"

namespace platform_gtk {

MainWindow::MainWindow(const platform::WindowDescription& description, TimerGate& timer_gate)
    : description_(description)
{
    window_.set_name(description.name);
    window_.set_title(description.caption);
    if (const auto icon = built_in_picture(description.icon))
        window_.set_icon(icon);
    // Decoding and converting the picture is the longest step before the window shows; it runs
    // beside the making of the controls and is waited for before the first show.
    built_in_picture_ = std::async(std::launch::async, [name = description.picture, screen = screens_extent()] {
        // screens_extent was called in the capture list, on the calling thread. painted_form
        // touches no display, so only decoding and converting run on the worker.
        const auto picture = built_in_picture(name);
        platform::PictureRef converted =
            picture ? std::make_shared<const GtkPicture>(painted_form(picture, screen)) : nullptr;
        STARTUP_MARK("built-in picture decoded");
        return converted;
    });

    window_.add(box_);
    box_.pack_start(menu_bar_, Gtk::PACK_SHRINK);
    box_.pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);
    overlay_.add(surface_);
    box_.show();
    menu_bar_.show();
    overlay_.show();
    surface_.show();
    apply_look(window_, {.font = &description_.font});

    // Connected ahead of the default handler. draw_surface returns false, so the Fixed's own
    // drawing of its children follows, over the back colour, picture and lines.
    surface_.signal_draw().connect(sigc::mem_fun(*this, &MainWindow::draw_surface), false);
    // position_layer returns true only for registered layers, so any other overlay child keeps the
    // overlay's own placement.
    overlay_.signal_get_child_position().connect(sigc::mem_fun(*this, &MainWindow::position_layer), false);
    // Timers enabled from now on do not tick until the map; open() emits the signal that arms
    // them.
    timer_gate.close();
    window_.signal_map_event().connect(
        [&timer_gate](GdkEventAny*) {
            STARTUP_MARK("window mapped");
            timer_gate.open();
            return false;
        },
        false);
}

void MainWindow::set_caption(const std::string& caption)
{
    window_.set_title(caption);
    STARTUP_MARK("caption set");
}

void MainWindow::take_built_in_picture()
{
    // valid() holds only until the first get(), so the decoded picture is taken once. get() blocks
    // until the worker has finished.
    if (built_in_picture_.valid())
        picture_ = built_in_picture_.get();
}

void MainWindow::set_picture(const platform::PictureRef& picture)
{
    // Taken first: taken later, the built-in picture would overwrite the one set here.
    take_built_in_picture();
    // Each put gets the next number. For example, a file picture put first (order 1) whose reading
    // returns after a ready picture put second (order 2) is dropped by show_picture.
    const unsigned order = ++pictures_put_;
    const auto* read_from_file = dynamic_cast<const GtkPicture*>(picture.get());
    // Pictures of another type, and ones already read, are shown at once.
    if (!read_from_file || read_from_file->read()) {
        show_picture(picture, order);
        return;
    }
    // Shown when its reading comes back; a picture that fails leaves the one shown.
    read_from_file->signal_read().connect([this, order, wanted = std::weak_ptr<const platform::Picture>(picture)] {
        // Only a weak reference is held, so a picture the caller has dropped meanwhile is neither
        // shown nor kept alive by the connection.
        if (const auto still_wanted = wanted.lock())
            show_picture(still_wanted, order);
    });
}

// Only where the old or the new picture lies changes; the rest of the surface is not painted again.
void MainWindow::show_picture(const platform::PictureRef& picture, unsigned order)
{
    // Equal orders pass, so only pictures put before the shown one are dropped.
    if (order < picture_order_)
        return;
    RECURRING_MARK("picture shown");
    picture_order_ = order;
    // A picture without a painted surface counts as an empty rectangle at the origin.
    const auto extent = [](const platform::PictureRef& shown) {
        const auto* painted = dynamic_cast<const GtkPicture*>(shown.get());
        return painted && painted->surface()
                   ? Gdk::Rectangle(0, 0, painted->surface()->get_width(), painted->surface()->get_height())
                   : Gdk::Rectangle();
    };
    Gdk::Rectangle changed = extent(picture_);
    picture_ = picture;
    // Both pictures lie at the origin, so their union from the top left is the changed area. For
    // example, old 800×600 and new 400×900 give 800×900.
    changed.join(extent(picture_));
    surface_.queue_draw_area(0, 0, changed.get_width(), changed.get_height());
}

// The outer size is the frame's: the window manager's border and caption and our menu bar. With no
// window manager the frame is the window itself.
Gdk::Rectangle MainWindow::outer_size() const
{
    Gdk::Rectangle frame;
    // Before the window is realized there is no GdkWindow. get_size then gives the window's own
    // size, without the frame.
    if (const auto gdk_window = window_.get_window()) {
        gdk_window->get_frame_extents(frame);
    } else {
        int width = 0;
        int height = 0;
        window_.get_size(width, height);
        frame.set_width(width);
        frame.set_height(height);
    }
    return frame;
}

Twips MainWindow::width() const
{
    return platform::pixels_to_twips(outer_size().get_width(), screen_dpi());
}

Twips MainWindow::height() const
{
    return platform::pixels_to_twips(outer_size().get_height(), screen_dpi());
}

void MainWindow::on_load(Handler handler)
{
    on_load_ = std::move(handler);
}

void MainWindow::add_menu_item(Gtk::MenuItem& item)
{
    menu_bar_.append(item);
}

void MainWindow::add_layer(Gtk::Widget& widget, const platform::Place& place, bool beneath_all)
{
    // Pointers are stored, so the widget and place must stay valid for as long as the overlay
    // positions the layer.
    layers_.emplace_back(&widget, &place);
    overlay_.add_overlay(widget);
    // Index 0 puts the widget first in the overlay's order, beneath every layer added before.
    if (beneath_all)
        overlay_.reorder_overlay(widget, 0);
}

void MainWindow::add_line(const GtkLine& line)
{
    lines_.push_back(&line);
    surface_.queue_draw();
}

void MainWindow::show_first_time()
{
    // The handler runs before the menu bar is measured and the window is sized and shown.
    if (on_load_)
        on_load_();
    STARTUP_MARK("load handler done");
    int menu_minimum = 0;
    int menu_natural = 0;
    // Only the natural height is used, added to the client height.
    menu_bar_.get_preferred_height(menu_minimum, menu_natural);
    STARTUP_MARK("menu bar measured");
#ifdef QUORLIN_BENCH_MARKS
    // Showing sizes every control (their fonts) before it realizes and maps the window.
    window_.signal_realize().connect([] { STARTUP_MARK("controls sized"); }, false);
#endif
    const double dpi = screen_dpi();
    // For example, a client height of 600 pixels and a 25-pixel menu bar give a default height of
    // 625.
    window_.set_default_size(platform::span_to_pixels(0, description_.client_width, dpi),
                             platform::span_to_pixels(0, description_.client_height, dpi) + menu_natural);
    window_.set_position(Gtk::WIN_POS_CENTER);
    if (description_.maximized)
        window_.maximize();
    // Blocks on the decoding thread, so the first draw has the built-in picture unless a picture
    // was set before.
    take_built_in_picture();
    window_.show();
    STARTUP_MARK("show returned");
}

bool MainWindow::draw_surface(const Cairo::RefPtr<Cairo::Context>& cr)
{
    STARTUP_MARK("first draw");
    Gdk::Cairo::set_source_rgba(cr, system_colour(surface_, description_.back_colour));
    cr->paint();
    if (const auto* picture = dynamic_cast<const GtkPicture*>(picture_.get()); picture && picture->surface()) {
        cr->set_source(picture->surface(), 0, 0);
        cr->paint();
    }
    // A stroke on whole pixels smears over two rows; a filled one-pixel rectangle does not.
    const double dpi = screen_dpi();
    for (const GtkLine* line : lines_) {
        const platform::LineDescription& ends = line->description();
        const int x1 = platform::edge_to_pixels(ends.x1, dpi);
        const int y1 = platform::edge_to_pixels(ends.y1, dpi);
        const int x2 = platform::edge_to_pixels(ends.x2, dpi);
        const int y2 = platform::edge_to_pixels(ends.y2, dpi);
        Gdk::Cairo::set_source_rgba(cr, system_colour(surface_, ends.colour));
        // For example, ends (10,5) and (10,20) fill a 1×16 rectangle at (10,5). The +1 covers both
        // end pixels.
        if (x1 == x2 || y1 == y2) {
            cr->rectangle(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
            cr->fill();
        } else {
            cr->set_line_width(1);
            // Diagonals are stroked through pixel centres, hence the half-pixel offsets.
            cr->move_to(x1 + 0.5, y1 + 0.5);
            cr->line_to(x2 + 0.5, y2 + 0.5);
            cr->stroke();
        }
    }
    return false;
}

bool MainWindow::position_layer(Gtk::Widget* widget, Gdk::Rectangle& allocation)
{
    // Looked up by widget pointer. A child that is not a layer returns false and keeps the default
    // placement.
    const auto layer = std::ranges::find(layers_, widget, &decltype(layers_)::value_type::first);
    if (layer == layers_.end())
        return false;
    const platform::Place& place = *layer->second;
    const double dpi = screen_dpi();
    // The place is read at every allocation, so a changed place takes effect at the next resize.
    allocation = Gdk::Rectangle(platform::edge_to_pixels(place.left, dpi), platform::edge_to_pixels(place.top, dpi),
                                platform::span_to_pixels(place.left, place.width, dpi),
                                platform::span_to_pixels(place.top, place.height, dpi));
    return true;
}

}  // namespace platform_gtk
