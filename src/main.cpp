// The program: one browser window for the portal this build serves. Start reading at Form1
// (browser_window/form1.h); the toolkit underneath is GTK and WebKitGTK.
#include "browser_window/form1.h"
#include "build_config.h"
#include "platform_gtk/gtk_toolkit.h"

int main()
{
    platform_gtk::GtkToolkit toolkit;
    browser_window::Form1 window(toolkit, {QUORLIN_PORTAL_MAIN_HOST, QUORLIN_PORTAL_FORUM_HOST, QUORLIN_PORTAL_CLAN_HOST});
    return toolkit.run();
}
