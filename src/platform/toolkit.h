// The toolkit: makes the controls from their descriptions and offers the few services the window
// uses besides them (the message box, picture loading, a line on standard error).
//
// Stacking follows the order of creation: a panel lies above every panel made before it, every
// panel lies above the browser, and the window's own surface (its background picture, the labels
// placed on it and its lines) lies beneath them all.
#pragma once

#include <string>

#include "platform/browser_control.h"
#include "platform/controls.h"
#include "platform/units.h"

namespace platform {

struct Place {
    Twips left = 0;
    Twips top = 0;
    Twips width = 0;
    Twips height = 0;
};

struct WindowDescription {
    std::string name;
    std::string caption;
    Twips client_width = 0;  // when restored; it is centred on the screen
    Twips client_height = 0;
    bool maximized = false;
    SystemColour back_colour = SystemColour::WindowBackground;
    std::string picture;  // file name of a picture built into the program, e.g. "background.bmp"
    std::string icon;     // likewise
    Font font;
};

struct PanelDescription {
    std::string name;
    Place place;
    bool visible = true;
    SystemColour back_colour = SystemColour::ButtonFace;
    Font font;
};

struct LabelDescription {
    std::string name;
    Place place;
    std::string caption;
    bool opaque = false;  // an opaque label fills its place with `back_colour`
    SystemColour fore_colour = SystemColour::ButtonText;
    SystemColour back_colour = SystemColour::ButtonFace;
    Font font;
};

struct TextBoxDescription {
    std::string name;
    Place place;
    std::string text;
    Font font;
};

struct ButtonDescription {
    std::string name;
    Place place;
    std::string caption;
    Font font;
};

struct LineDescription {
    std::string name;
    Twips x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    SystemColour colour = SystemColour::WindowText;
};

struct TimerDescription {
    std::string name;
    int interval_ms = 0;
    bool enabled = true;
};

struct BrowserDescription {
    std::string name;
    Place place;
    bool visible = true;
};

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // The one top-level window; the other controls are made after it.
    virtual Window& make_window(const WindowDescription& description) = 0;
    virtual Panel& make_panel(Container& parent, const PanelDescription& description) = 0;
    virtual Label& make_label(Container& parent, const LabelDescription& description) = 0;
    virtual TextBox& make_text_box(Container& parent, const TextBoxDescription& description) = 0;
    virtual Button& make_button(Container& parent, const ButtonDescription& description) = 0;
    // Lines are drawn on the window's own surface.
    virtual Line& make_line(const LineDescription& description) = 0;
    // No timer ticks before the window is first shown: the layout needs the size the window gets
    // then. One switched on before that first ticks one interval after the window is shown.
    virtual Timer& make_timer(const TimerDescription& description) = 0;
    // Appended to the right of the window's menu bar.
    virtual MenuItem& make_menu_item(const std::string& caption) = 0;
    virtual BrowserControl& make_browser(const BrowserDescription& description) = 0;

    // A modal box with the text and an OK button, no icon; it returns when the user has closed it.
    // Without a caption it shows the program's title.
    virtual void message_box(const std::string& text, const std::string& caption = {}) = 0;
    // A bare name is looked up in the current directory. BMP and JPEG files at least. The picture
    // may fill in later, once the file has been read: put in the window, it shows then, unless a
    // picture put there after it shows first. A file found to give no picture only then leaves the
    // picture shown, and the toolkit reports it itself.
    virtual LoadedPicture load_picture(const std::string& file_name) = 0;
    // One line on standard error.
    virtual void report(const std::string& line) = 0;
};

// The program's title: what a message box without a caption of its own shows.
inline constexpr const char* kProgramTitle = "Quorlin";

}  // namespace platform
