#include "platform_gtk/look.h"

#include <charconv>
#include <string>

namespace platform_gtk {

namespace {

using platform::SystemColour;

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

}  // namespace platform_gtk
