// The window and its controls on gtkmm. Start reading at MainWindow: its widget tree decides how the
// controls stack, and every other control is placed on its surface or in one of its layers.
#pragma once

#include <gtkmm.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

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

// Styles `widget` and sets Simplified Chinese as the language of every layout in it.
void apply_look(Gtk::Widget& widget, const Look& look);

// Sets Simplified Chinese as the language of every layout in `widget` and the widgets it holds now.
void use_simplified_chinese(Gtk::Widget& widget);

// Ticks switched on before the window is first shown wait for it: the window's size is only known
// once the window manager has mapped it maximized.
class TimerGate {
public:
    bool is_open() const { return open_; }
    void close() { open_ = false; }
    void open();
    sigc::signal<void()>& signal_opened() { return opened_; }

private:
    bool open_ = true;
    sigc::signal<void()> opened_;
};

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

class GtkPanel : public Control, public platform::Panel, public Holder {
public:
    GtkPanel(MainWindow& window, const platform::PanelDescription& description);

    void set_visible(bool visible) override;
    void set_left(Twips left) override;
    void set_top(Twips top) override;
    void set_width(Twips width) override;

    Gtk::Fixed& children() override { return fixed_; }

private:
    // With a window of its own, the box takes the clicks on the panel, so none reach the page below.
    Gtk::EventBox box_;
    Gtk::Fixed fixed_;
    platform::Place place_;
};

// Opaque labels fill their place with the back colour; transparent ones draw only their text. A
// click is a button-1 press and release both on the label.
class GtkLabel : public Control, public platform::Label {
public:
    GtkLabel(Holder& parent, const platform::LabelDescription& description);

    std::string caption() const override;
    void set_caption(const std::string& caption) override;
    void set_left(Twips left) override { placement_.set_left(left); }
    void set_top(Twips top) override { placement_.set_top(top); }
    void on_click(Handler handler) override { on_click_ = std::move(handler); }

private:
    bool on_button_press(GdkEventButton* event);
    bool on_button_release(GdkEventButton* event);

    Gtk::EventBox box_;
    Gtk::Label text_;
    Placement placement_;
    bool pressed_ = false;
    Handler on_click_;
};

class GtkTextBox : public Control, public platform::TextBox {
public:
    GtkTextBox(Holder& parent, const platform::TextBoxDescription& description);

    std::string text() const override;
    void set_text(const std::string& text) override;
    void on_key_press(std::function<void(char16_t& key)> handler) override { on_key_press_ = std::move(handler); }

private:
    bool on_key(GdkEventKey* event);
    void on_insert(const Glib::ustring& text, int* position);
    static bool is_typable(char16_t key);
    void type(const Glib::ustring& text);

    Gtk::Entry entry_;
    Placement placement_;
    std::function<void(char16_t& key)> on_key_press_;
    bool taking_commit_ = false;
    Glib::ustring committed_;
};

class GtkButton : public Control, public platform::Button {
public:
    GtkButton(Holder& parent, const platform::ButtonDescription& description);
    void on_click(Handler handler) override { on_click_ = std::move(handler); }

private:
    Gtk::Button button_;
    Placement placement_;
    Handler on_click_;
};

class GtkLine : public Control, public platform::Line {
public:
    GtkLine(MainWindow& window, const platform::LineDescription& description);

    void set_x1(Twips x) override;
    void set_y1(Twips y) override;
    void set_x2(Twips x) override;
    void set_y2(Twips y) override;

    const platform::LineDescription& description() const { return description_; }

private:
    MainWindow& window_;
    platform::LineDescription description_;
};

class GtkTimer : public Control, public platform::Timer, public sigc::trackable {
public:
    GtkTimer(const platform::TimerDescription& description, TimerGate& gate);
    ~GtkTimer() override;

    void set_enabled(bool enabled) override;
    void on_tick(Handler handler) override { on_tick_ = std::move(handler); }

private:
    void arm();
    bool tick();

    int interval_ms_;
    bool enabled_ = false;
    TimerGate& gate_;
    sigc::connection ticking_;
    Handler on_tick_;
};

class GtkMenuItem : public Control, public platform::MenuItem {
public:
    GtkMenuItem(MainWindow& window, const std::string& caption);
    void on_click(Handler handler) override { on_click_ = std::move(handler); }

private:
    bool on_button_press(GdkEventButton* event);

    Gtk::MenuItem item_;
    Handler on_click_;
};

}  // namespace platform_gtk
