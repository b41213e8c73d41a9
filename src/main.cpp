// The program: one browser window for the portal this build serves. Start reading at Form1
// (browser_window/form1.h); the toolkit underneath is GTK and WebKitGTK.
#include "browser_window/form1.h"
#include "build_config.h"
#include "platform/startup_marks.h"
#include "platform_gtk/gtk_toolkit.h"

int main()
{
    STARTUP_MARK("main entered");
    platform_gtk::GtkToolkit toolkit;
    STARTUP_MARK("toolkit ready");
    browser_window::Form1 window(toolkit, {QUORLIN_PORTAL_MAIN_HOST, QUORLIN_PORTAL_FORUM_HOST, QUORLIN_PORTAL_CLAN_HOST});
    STARTUP_MARK("controls made");
    return toolkit.run();
}
