// A fixture for tests of the whole browser window on a real display, against a loopback portal:
// it makes the window and reads its controls by their names, as a user sees them.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser_window/form1.h"
#include "gtk_test_support.h"
#include "platform_gtk/gtk_toolkit.h"
#include "portal_server.h"

namespace gtk_test {

class BrowserWindowTest : public testing::Test {
protected:
    // Makes the window with every portal host on `server`, but the clan host when one is given.
    void make_window(const std::string& clan_host = {})
    {
        form = std::make_unique<browser_window::Form1>(
            toolkit, browser_window::PortalHosts{.main = server.host(),
                                                 .forum = server.host(),
                                                 .clan = clan_host.empty() ? server.host() : clan_host});
    }

    // Shows the window as the program does, and waits until a user could work with it.
    void show()
    {
        toolkit.show_window_for_tests();
        ASSERT_TRUE(wait_until_shown_maximized(toolkit.window_for_tests()));
        ASSERT_TRUE(pump_until([&] { return toolkit.window_for_tests().is_active(); }));
    }

    Gtk::Widget& widget(const std::string& name)
    {
        Gtk::Widget* found = toolkit.find_widget_for_tests(name);
        if (!found)
            throw std::runtime_error("no widget named " + name);
        return *found;
    }

    Gtk::Entry& address_box() { return dynamic_cast<Gtk::Entry&>(widget("Text1")); }
    std::string caption() { return toolkit.window_for_tests().get_title(); }
    bool shown(const std::string& name) { return widget(name).get_visible(); }
    bool busy() { return webkit_web_view_is_loading(toolkit.web_view_for_tests()); }
    // A real click on a menu item.
    bool choose(const std::string& item) { return click(widget(item), 8, 8); }
    std::string loading_label()
    {
        return dynamic_cast<Gtk::Label&>(*dynamic_cast<Gtk::Bin&>(widget("Label1")).get_child()).get_text();
    }

    bool wait_for_caption(const std::string& wanted)
    {
        return pump_until([&] { return caption() == wanted; });
    }

    // Until the control is on the screen and drawn, so that a click on it reaches it.
    bool wait_until_on_screen(const std::string& name) { return wait_until_drawn(widget(name)); }

    // The windows a user can see: the browser's own, and any dialog.
    static std::vector<Gtk::Window*> shown_windows()
    {
        std::vector<Gtk::Window*> windows;
        for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
            if (top->get_visible() && top->get_window_type() == Gtk::WINDOW_TOPLEVEL)
                windows.push_back(top);
        }
        return windows;
    }

    test_support::PortalServer server;
    platform_gtk::GtkToolkit toolkit;
    std::unique_ptr<browser_window::Form1> form;
};

}  // namespace gtk_test
