#include "platform_gtk/gtk_controls.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>

#include "platform/startup_marks.h"

namespace platform_gtk {

namespace {

using platform::SystemColour;

constexpr const char* kResourcePrefix = "/org/quorlin/browser/";
constexpr const char* kLookClass = "quorlin-look";

struct ThemeColour {
    const char* name;      // the theme's named colour
    const char* fallback;  // for a theme that names none
};

ThemeColour theme_colour(SystemColour colour)
{
    switch (colour) {
    case SystemColour::WindowBackground: return {"theme_base_color", "#ffffff"};
    case SystemColour::WindowText: return {"theme_text_color", "#000000"};
    case SystemColour::ButtonFace: return {"theme_bg_color", "#f0f0f0"};
    case SystemColour::ButtonText: return {"theme_fg_color", "#000000"};
    case SystemColour::Highlight: return {"theme_selected_bg_color", "#0078d7"};
    }
    return {"theme_bg_color", "#f0f0f0"};
}

// The window asks for the usual Chinese faces by name; fontconfig knows neither as such, and would
// give 宋体 a sans face. The lists name the faces this system has for each.
std::string font_families(const std::string& family)
{
    if (family == "黑体")
        return R"("黑体", "SimHei", "Noto Sans CJK SC", sans-serif)";
    if (family == "宋体")
        return R"("宋体", "SimSun", "Noto Serif CJK SC", serif)";
    return "\"" + family + "\", sans-serif";
}

std::string css_number(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

Glib::RefPtr<Gdk::Pixbuf> built_in_picture(const std::string& name)
{
    try {
        return Gdk::Pixbuf::create_from_resource(kResourcePrefix + name);
    } catch (const Glib::Error& error) {
        report_line("built-in picture " + name + ": " + error.what());
        return {};
    }
}

// The key's character code as the text box reports it, or none for a key that types no character.
std::optional<char16_t> typed_code(const GdkEventKey& event)
{
    switch (event.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return 13;
    case GDK_KEY_BackSpace: return 8;
    case GDK_KEY_Escape: return 27;
    default: break;
    }
    const guint modifiers = event.state & gtk_accelerator_get_default_mod_mask();
    if (modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) {
        const guint letter = gdk_keyval_to_lower(event.keyval);
        if (!(modifiers & GDK_MOD1_MASK) && letter >= GDK_KEY_a && letter <= GDK_KEY_z)
            return static_cast<char16_t>(letter - GDK_KEY_a + 1);
        return std::nullopt;
    }
    const gunichar code = gdk_keyval_to_unicode(event.keyval);
    if (code < 0x20 || code == 0x7F || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return static_cast<char16_t>(code);
}

}  // namespace

double screen_dpi()
{
    const auto screen = Gdk::Screen::get_default();
    return screen ? screen->get_resolution() : 0.0;
}

void report_line(const std::string& line)
{
    std::cerr << line << std::endl;
}

Gdk::RGBA system_colour(Gtk::Widget& widget, SystemColour colour)
{
    const ThemeColour theme = theme_colour(colour);
    Gdk::RGBA rgba;
    if (!widget.get_style_context()->lookup_color(theme.name, rgba))
        rgba.set(theme.fallback);
    return rgba;
}

// Pango picks the glyph forms of Han characters by language; without one it takes the locale's, and
// that gives Japanese forms under C.UTF-8. The language is set again whenever the style changes.
void use_simplified_chinese(Gtk::Widget& widget)
{
    const auto set_language = [&widget] { widget.get_pango_context()->set_language(Pango::Language("zh-cn")); };
    set_language();
    widget.signal_style_updated().connect(set_language, true);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children())
            use_simplified_chinese(*child);
    }
}

void apply_look(Gtk::Widget& widget, const Look& look)
{
    std::string rules;
    if (look.font) {
        rules += "font-family: " + font_families(look.font->family) + "; font-size: " + css_number(look.font->points) +
                 "pt; font-weight: normal; font-style: normal;";
    }
    if (look.fore)
        rules += std::string(" color: @") + theme_colour(*look.fore).name + ";";
    if (look.back)
        rules += std::string(" background-color: @") + theme_colour(*look.back).name + "; background-image: none;";
    if (look.fit_place)
        rules += " min-width: 0; min-height: 0; padding: 0 2px;";
    // A class of its own keeps the rules off the widget's inner nodes (an entry's selection, say).
    const auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string(".") + kLookClass + " { " + rules + " }");
    const auto style = widget.get_style_context();
    style->add_class(kLookClass);
    style->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    use_simplified_chinese(widget);
}

void TimerGate::open()
{
    if (open_)
        return;
    open_ = true;
    opened_.emit();
}

Gdk::Rectangle screens_extent()
{
    Gdk::Rectangle all;
    const auto display = Gdk::Display::get_default();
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

Placement::Placement(Gtk::Fixed& fixed, Gtk::Widget& widget, const platform::Place& place)
    : fixed_(fixed), widget_(widget), place_(place)
{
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
    widget_.set_size_request(platform::span_to_pixels(place_.left, place_.width, dpi),
                             platform::span_to_pixels(place_.top, place_.height, dpi));
}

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

    surface_.signal_draw().connect(sigc::mem_fun(*this, &MainWindow::draw_surface), false);
    overlay_.signal_get_child_position().connect(sigc::mem_fun(*this, &MainWindow::position_layer), false);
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
    if (built_in_picture_.valid())
        picture_ = built_in_picture_.get();
}

void MainWindow::set_picture(const platform::PictureRef& picture)
{
    take_built_in_picture();
    const unsigned order = ++pictures_put_;
    const auto* read_from_file = dynamic_cast<const GtkPicture*>(picture.get());
    if (!read_from_file || read_from_file->read()) {
        show_picture(picture, order);
        return;
    }
    // Shown when its reading comes back; a picture that fails leaves the one shown.
    read_from_file->signal_read().connect([this, order, wanted = std::weak_ptr<const platform::Picture>(picture)] {
        if (const auto still_wanted = wanted.lock())
            show_picture(still_wanted, order);
    });
}

// Only where the old or the new picture lies changes; the rest of the surface is not painted again.
void MainWindow::show_picture(const platform::PictureRef& picture, unsigned order)
{
    if (order < picture_order_)
        return;
    picture_order_ = order;
    const auto extent = [](const platform::PictureRef& shown) {
        const auto* painted = dynamic_cast<const GtkPicture*>(shown.get());
        return painted && painted->surface()
                   ? Gdk::Rectangle(0, 0, painted->surface()->get_width(), painted->surface()->get_height())
                   : Gdk::Rectangle();
    };
    Gdk::Rectangle changed = extent(picture_);
    picture_ = picture;
    changed.join(extent(picture_));
    surface_.queue_draw_area(0, 0, changed.get_width(), changed.get_height());
}

// The outer size is the frame's: the window manager's border and caption and our menu bar. With no
// window manager the frame is the window itself.
Gdk::Rectangle MainWindow::outer_size() const
{
    Gdk::Rectangle frame;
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
    layers_.emplace_back(&widget, &place);
    overlay_.add_overlay(widget);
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
    if (on_load_)
        on_load_();
    STARTUP_MARK("load handler done");
    int menu_minimum = 0;
    int menu_natural = 0;
    menu_bar_.get_preferred_height(menu_minimum, menu_natural);
    STARTUP_MARK("menu bar measured");
#ifdef QUORLIN_BENCH_MARKS
    // Showing sizes every control (their fonts) before it realizes and maps the window.
    window_.signal_realize().connect([] { STARTUP_MARK("controls sized"); }, false);
#endif
    const double dpi = screen_dpi();
    window_.set_default_size(platform::span_to_pixels(0, description_.client_width, dpi),
                             platform::span_to_pixels(0, description_.client_height, dpi) + menu_natural);
    window_.set_position(Gtk::WIN_POS_CENTER);
    if (description_.maximized)
        window_.maximize();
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
        if (x1 == x2 || y1 == y2) {
            cr->rectangle(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
            cr->fill();
        } else {
            cr->set_line_width(1);
            cr->move_to(x1 + 0.5, y1 + 0.5);
            cr->line_to(x2 + 0.5, y2 + 0.5);
            cr->stroke();
        }
    }
    return false;
}

bool MainWindow::position_layer(Gtk::Widget* widget, Gdk::Rectangle& allocation)
{
    const auto layer = std::ranges::find(layers_, widget, &decltype(layers_)::value_type::first);
    if (layer == layers_.end())
        return false;
    const platform::Place& place = *layer->second;
    const double dpi = screen_dpi();
    allocation = Gdk::Rectangle(platform::edge_to_pixels(place.left, dpi), platform::edge_to_pixels(place.top, dpi),
                                platform::span_to_pixels(place.left, place.width, dpi),
                                platform::span_to_pixels(place.top, place.height, dpi));
    return true;
}

GtkPanel::GtkPanel(MainWindow& window, const platform::PanelDescription& description)
    : place_(description.place)
{
    box_.set_name(description.name);
    box_.set_visible_window(true);
    box_.add(fixed_);
    fixed_.show();
    apply_look(box_, {.font = &description.font, .back = description.back_colour});
    box_.set_visible(description.visible);
    window.add_layer(box_, place_, false);
}

void GtkPanel::set_visible(bool visible)
{
    box_.set_visible(visible);
}

void GtkPanel::set_left(Twips left)
{
    place_.left = left;
    box_.queue_resize();
}

void GtkPanel::set_top(Twips top)
{
    place_.top = top;
    box_.queue_resize();
}

void GtkPanel::set_width(Twips width)
{
    place_.width = width;
    box_.queue_resize();
}

GtkLabel::GtkLabel(Holder& parent, const platform::LabelDescription& description)
    : text_(description.caption), placement_(parent.children(), box_, description.place)
{
    box_.set_name(description.name);
    box_.set_visible_window(description.opaque);
    text_.set_xalign(0);
    text_.set_yalign(0);
    box_.add(text_);
    text_.show();
    apply_look(box_, {.font = &description.font,
                      .fore = description.fore_colour,
                      .back = description.opaque ? std::optional(description.back_colour) : std::nullopt});
    box_.signal_button_press_event().connect(sigc::mem_fun(*this, &GtkLabel::on_button_press), false);
    box_.signal_button_release_event().connect(sigc::mem_fun(*this, &GtkLabel::on_button_release), false);
    box_.show();
}

std::string GtkLabel::caption() const
{
    return text_.get_text();
}

void GtkLabel::set_caption(const std::string& caption)
{
    text_.set_text(caption);
}

bool GtkLabel::on_button_press(GdkEventButton* event)
{
    if (event->button != 1)
        return false;
    if (event->type == GDK_BUTTON_PRESS)
        pressed_ = true;
    return true;
}

bool GtkLabel::on_button_release(GdkEventButton* event)
{
    if (event->button != 1 || !pressed_)
        return false;
    pressed_ = false;
    const bool inside = event->x >= 0 && event->y >= 0 && event->x < box_.get_allocated_width() &&
                        event->y < box_.get_allocated_height();
    if (inside && on_click_)
        on_click_();
    return true;
}

GtkTextBox::GtkTextBox(Holder& parent, const platform::TextBoxDescription& description)
    : placement_(parent.children(), entry_, description.place)
{
    entry_.set_name(description.name);
    entry_.set_has_frame(false);
    entry_.set_width_chars(0);
    entry_.set_text(description.text);
    apply_look(entry_, {.font = &description.font,
                        .fore = SystemColour::WindowText,
                        .back = SystemColour::WindowBackground,
                        .fit_place = true});
    entry_.signal_key_press_event().connect(sigc::mem_fun(*this, &GtkTextBox::on_key), false);
    entry_.signal_insert_text().connect(sigc::mem_fun(*this, &GtkTextBox::on_insert), false);
    entry_.show();
}

std::string GtkTextBox::text() const
{
    return entry_.get_text();
}

void GtkTextBox::set_text(const std::string& text)
{
    entry_.set_text(text);
}

// The entry's input method sees each key first, as on a desktop that has one: a key it takes, to
// compose or to commit, goes to the box, and the handler sees each character it commits instead.
// A key it leaves reaches the handler before the entry's own handling.
bool GtkTextBox::on_key(GdkEventKey* event)
{
    committed_.clear();
    taking_commit_ = true;
    const bool taken = gtk_entry_im_context_filter_keypress(entry_.gobj(), event);
    taking_commit_ = false;
    if (taken) {
        Glib::ustring left;
        for (const gunichar committed : committed_) {
            // A character beyond 16 bits has no code to hand over; it goes in as it came.
            if (committed > 0xFFFF || !on_key_press_) {
                left += committed;
                continue;
            }
            char16_t key = static_cast<char16_t>(committed);
            on_key_press_(key);
            if (is_typable(key))
                left += static_cast<gunichar>(key);
        }
        type(left);
        return true;
    }

    const std::optional<char16_t> typed = typed_code(*event);
    if (!typed || !on_key_press_)
        return false;
    char16_t key = *typed;
    on_key_press_(key);
    if (key == *typed)
        return false;
    // One the handler sets to 0 is swallowed, and one it changes types the new character instead
    // (a control code types nothing).
    if (is_typable(key))
        type(Glib::ustring(1, static_cast<gunichar>(key)));
    return true;
}

// What the input method commits while it takes a key is held back until the handler has seen it.
void GtkTextBox::on_insert(const Glib::ustring& text, int*)
{
    if (!taking_commit_)
        return;
    committed_ += text;
    g_signal_stop_emission_by_name(entry_.gobj(), "insert-text");
}

bool GtkTextBox::is_typable(char16_t key)
{
    return key >= 0x20 && !(key >= 0xD800 && key <= 0xDFFF);
}

// Typed at the cursor, over the selection.
void GtkTextBox::type(const Glib::ustring& text)
{
    if (text.empty())
        return;
    entry_.delete_selection();
    int position = entry_.get_position();
    entry_.insert_text(text, -1, position);
    entry_.set_position(position);
}

GtkButton::GtkButton(Holder& parent, const platform::ButtonDescription& description)
    : button_(description.caption), placement_(parent.children(), button_, description.place)
{
    button_.set_name(description.name);
    apply_look(button_, {.font = &description.font, .fit_place = true});
    button_.signal_clicked().connect([this] {
        if (on_click_)
            on_click_();
    });
    button_.show();
}

GtkLine::GtkLine(MainWindow& window, const platform::LineDescription& description)
    : window_(window), description_(description)
{
    window_.add_line(*this);
}

void GtkLine::set_x1(Twips x)
{
    description_.x1 = x;
    window_.redraw_surface();
}

void GtkLine::set_y1(Twips y)
{
    description_.y1 = y;
    window_.redraw_surface();
}

void GtkLine::set_x2(Twips x)
{
    description_.x2 = x;
    window_.redraw_surface();
}

void GtkLine::set_y2(Twips y)
{
    description_.y2 = y;
    window_.redraw_surface();
}

GtkTimer::GtkTimer(const platform::TimerDescription& description, TimerGate& gate)
    : interval_ms_(std::max(0, description.interval_ms)), gate_(gate)
{
    gate_.signal_opened().connect(sigc::mem_fun(*this, &GtkTimer::arm));
    set_enabled(description.enabled);
}

GtkTimer::~GtkTimer()
{
    ticking_.disconnect();
}

void GtkTimer::set_enabled(bool enabled)
{
    // Switched on while on, the timer keeps its rhythm.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_)
        arm();
    else
        ticking_.disconnect();
}

void GtkTimer::arm()
{
    if (!enabled_ || !gate_.is_open() || ticking_.connected())
        return;
    ticking_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &GtkTimer::tick), static_cast<unsigned>(interval_ms_));
}

bool GtkTimer::tick()
{
    // A handler that switches the timer off disconnects this source; what it returns then is moot.
    if (on_tick_)
        on_tick_();
    return true;
}

GtkMenuItem::GtkMenuItem(MainWindow& window, const std::string& caption)
    : item_(caption)
{
    item_.set_name(caption);
    use_simplified_chinese(item_);
    item_.signal_activate().connect([this] {
        if (on_click_)
            on_click_();
    });
    item_.signal_button_press_event().connect(sigc::mem_fun(*this, &GtkMenuItem::on_button_press), false);
    item_.show();
    window.add_menu_item(item_);
}

// A top-level item with no sub-menu ignores a release that comes within 500 ms of the press that
// opened the menu bar, and the bar then keeps its grab. So a press chooses the item at once.
// Keyboard choices (F10, Return) still go through the menu bar and activate the item once.
bool GtkMenuItem::on_button_press(GdkEventButton* event)
{
    if (event->button != 1)
        return false;
    if (event->type == GDK_BUTTON_PRESS)
        item_.activate();
    return true;
}

}  // namespace platform_gtk
