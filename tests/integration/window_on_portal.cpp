// The browser window as the program starts it, on the portal at the host given as the only
// argument, ending by itself once the home page has completed (exit status 0) or after twenty
// seconds without (1). For tests that start the program more than once, as a user does.
#include <iostream>

#include "browser_window/form1.h"
#include "platform_gtk/gtk_toolkit.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: window_on_portal HOST\n";
        return 2;
    }
    platform_gtk::GtkToolkit toolkit;
    browser_window::Form1 window(toolkit, {argv[1], argv[1], argv[1]});
    const Glib::ustring starting_caption = toolkit.window_for_tests().get_title();
    bool completed = false;
    // Hiding the window ends the program, as closing it does.
    Glib::signal_timeout().connect([&] {
        completed = toolkit.window_for_tests().get_title() != starting_caption;
        if (completed)
            toolkit.window_for_tests().hide();
        return !completed;
    }, 20);
    Glib::signal_timeout().connect_once([&] { toolkit.window_for_tests().hide(); }, 20000);
    toolkit.run();
    return completed ? 0 : 1;
}
