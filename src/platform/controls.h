// The desktop controls the window is made of, as the window logic sees them.
//
// Each control is created once, from a description of its initial properties, by a Toolkit
// (toolkit.h), and lives as long as the toolkit. The window logic only writes the few properties it
// changes at run time and connects one handler to each event it answers. Everything here is plain
// C++: the GTK implementation lives in platform_gtk/, the test double in tests/double/.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/units.h"

namespace platform {

using Handler = std::function<void()>;

// Colours the toolkit's theme decides, named by what they are for.
enum class SystemColour {
    WindowBackground,
    WindowText,
    ButtonFace,
    ButtonText,
    Highlight,
};

// Every font of the window is a normal-weight face for Simplified Chinese text.
struct Font {
    std::string family;  // as the window asks for it, e.g. "宋体"
    float points = 9;
};

// A decoded picture that can become the window's background.
class Picture {
public:
    virtual ~Picture() = default;
};
using PictureRef = std::shared_ptr<const Picture>;

// What loading a picture file gave: the picture, or why there is none.
struct LoadedPicture {
    PictureRef picture;
    std::string error;  // one line naming the file, when `picture` is empty

    explicit operator bool() const { return picture != nullptr; }
};

// Something that holds controls: the window's client area or a panel.
class Container {
public:
    virtual ~Container() = default;
};

class Window : public Container {
public:
    virtual void set_caption(const std::string& caption) = 0;
    virtual void set_picture(const PictureRef& picture) = 0;
    // The outer size: frame, caption bar and menu bar included.
    virtual Twips width() const = 0;
    virtual Twips height() const = 0;
    // Raised once, after every control exists and before the window is first shown.
    virtual void on_load(Handler handler) = 0;
};

// A borderless panel. Its children are placed relative to it and are shown and hidden with it.
class Panel : public Container {
public:
    virtual void set_visible(bool visible) = 0;
    virtual void set_left(Twips left) = 0;
    virtual void set_top(Twips top) = 0;
    virtual void set_width(Twips width) = 0;
};

class Label {
public:
    virtual ~Label() = default;
    virtual std::string caption() const = 0;
    virtual void set_caption(const std::string& caption) = 0;
    virtual void set_left(Twips left) = 0;
    virtual void set_top(Twips top) = 0;
    virtual void on_click(Handler handler) = 0;
};

// A single-line text box.
class TextBox {
public:
    virtual ~TextBox() = default;
    virtual std::string text() const = 0;
    virtual void set_text(const std::string& text) = 0;
    // Raised for each key that types a character, with its 16-bit code (13 Enter, 8 Backspace,
    // 27 Escape). The handler may change the code: the box then takes the character left there,
    // or nothing when it is set to 0.
    virtual void on_key_press(std::function<void(char16_t& key)> handler) = 0;
};

class Button {
public:
    virtual ~Button() = default;
    virtual void on_click(Handler handler) = 0;
};

// A one-pixel solid line drawn on the window's own surface.
class Line {
public:
    virtual ~Line() = default;
    virtual void set_x1(Twips x) = 0;
    virtual void set_y1(Twips y) = 0;
    virtual void set_x2(Twips x) = 0;
    virtual void set_y2(Twips y) = 0;
};

// Ticks every interval while enabled. Switched on from off, it first ticks one interval later;
// switched on while already on, it keeps its rhythm.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void set_enabled(bool enabled) = 0;
    virtual void on_tick(Handler handler) = 0;
};

// A top-level item of the window's menu bar; choosing it runs its handler at once.
class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual void on_click(Handler handler) = 0;
};

}  // namespace platform
