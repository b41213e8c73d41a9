// The controls on gtkmm that the window holds: panels, labels, text boxes and buttons on its surface
// or in a panel, lines painted on its surface, and items in its menu bar.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "platform/toolkit.h"
#include "platform_gtk/control_base.h"
#include "platform_gtk/main_window.h"

namespace platform_gtk {

using platform::Handler;
using platform::Twips;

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
