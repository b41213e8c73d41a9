#include "platform_gtk/look.h"

#include <charconv>
#include <map>
#include <string>
#include <utility>

namespace platform_gtk {

namespace {

using platform::SystemColour;

// The theme's colours by name; look.css names the same ones for the controls.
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
    std::string quoted = "\"";
    for (const char c : family) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\", sans-serif";
}

std::string css_number(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The end of the stylesheet's class names for a colour.
const char* colour_class(SystemColour colour)
{
    switch (colour) {
    case SystemColour::WindowBackground: return "window-background";
    case SystemColour::WindowText: return "window-text";
    case SystemColour::ButtonFace: return "button-face";
    case SystemColour::ButtonText: return "button-text";
    case SystemColour::Highlight: return "highlight";
    }
    return "button-face";
}

// The stylesheet of the bundle and the rules for the fonts the controls ask for, each added once for
// the screen. A font gets a class of its own the first time a control asks for it.
class ScreenLook {
public:
    static ScreenLook& of(const Glib::RefPtr<Gdk::Screen>& screen)
    {
        constexpr const char* kKey = "quorlin-look";
        if (auto* look = static_cast<ScreenLook*>(screen->get_data(kKey)))
            return *look;
        auto* look = new ScreenLook(screen);
        screen->set_data(kKey, look, [](void* data) { delete static_cast<ScreenLook*>(data); });
        return *look;
    }

    std::string font_class(const platform::Font& font)
    {
        const auto key = std::make_pair(font.family, font.points);
        if (const auto found = font_classes_.find(key); found != font_classes_.end())
            return found->second;
        const std::string name = "quorlin-font-" + std::to_string(font_classes_.size() + 1);
        font_rules_ += "." + name + " { font-family: " + font_families(font.family) +
                       "; font-size: " + css_number(font.points) + "pt; font-weight: normal; font-style: normal; }\n";
        fonts_->load_from_data(font_rules_);
        font_classes_.emplace(key, name);
        return name;
    }

private:
    explicit ScreenLook(const Glib::RefPtr<Gdk::Screen>& screen)
        : stylesheet_(Gtk::CssProvider::create()), fonts_(Gtk::CssProvider::create())
    {
        stylesheet_->load_from_resource("/org/quorlin/browser/look.css");
        Gtk::StyleContext::add_provider_for_screen(screen, stylesheet_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        Gtk::StyleContext::add_provider_for_screen(screen, fonts_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    Glib::RefPtr<Gtk::CssProvider> stylesheet_;
    Glib::RefPtr<Gtk::CssProvider> fonts_;
    std::string font_rules_;
    std::map<std::pair<std::string, float>, std::string> font_classes_;
};

}  // namespace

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
    ScreenLook& screen = ScreenLook::of(widget.get_screen());
    const auto style = widget.get_style_context();
    if (look.font)
        style->add_class(screen.font_class(*look.font));
    if (look.fore)
        style->add_class(std::string("quorlin-fore-") + colour_class(*look.fore));
    if (look.back)
        style->add_class(std::string("quorlin-back-") + colour_class(*look.back));
    if (look.fit_place)
        style->add_class("quorlin-fit-place");
    use_simplified_chinese(widget);
}

}  // namespace platform_gtk
