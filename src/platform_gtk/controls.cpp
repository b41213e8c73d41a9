#include "platform_gtk/controls.h"

#include <optional>

#include "platform_gtk/look.h"

namespace platform_gtk {

namespace {

using platform::SystemColour;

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
