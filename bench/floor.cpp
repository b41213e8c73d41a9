// The floor the browser is measured against: a maximized GTK window holding only a WebKitWebView.
// It loads the URL it is given, reads the document element's innerHTML when the load finishes and
// takes its caption from the <title> in it, as the browser does, and does nothing else.
//
// usage: quorlin-bench-floor [--no-gpu] URL
//   --no-gpu  WebKit's non-GPU path (hardware acceleration policy NEVER)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/startup_marks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Returns the text between the first "<title>" and the next "</title>" after it, or an empty
// string if either tag is missing. The search is case-sensitive. For example, "<head><title>Bench
// home 5</title>" gives "Bench home 5".
std::string title_in(std::string_view html)
{
    const auto open = html.find("<title>");
    if (open == std::string_view::npos)
        return {};
    const auto start = open + std::strlen("<title>");
    const auto close = html.find("</title>", start);
    if (close == std::string_view::npos)
        return {};
    return std::string(html.substr(start, close - start));
}

// This is the completion of the script started in on_load_changed, and window arrives as user
// data.
void on_inner_html(GObject* view, GAsyncResult* result, gpointer window)
{
    STARTUP_MARK("page read returned");
    // The error is discarded: a failed script, or a result that is not a string, leaves the
    // caption unchanged.
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!value)
        return;
    if (jsc_value_is_string(value)) {
        char* html = jsc_value_to_string(value);
        const std::string title = title_in(html);
        gtk_window_set_title(GTK_WINDOW(window), title.c_str());
        STARTUP_MARK("caption set");
        g_free(html);
    }
    // The value is released on both paths, string or not.
    g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        STARTUP_MARK("page committed");
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    STARTUP_MARK("page finished");
    // A length of -1 means the script is NUL-terminated. The world name, source URI and
    // cancellable are all left null.
    webkit_web_view_evaluate_javascript(view, "document.documentElement.innerHTML", -1, nullptr, nullptr,
                                        nullptr, on_inner_html, window);
}

}  // namespace

int main(int argc, char** argv)
{
    STARTUP_MARK("main entered");
    // GTK strips its own options from argv here, before the loop below sees them.
    gtk_init(&argc, &argv);
    STARTUP_MARK("toolkit ready");
    bool no_gpu = false;
    const char* url = nullptr;
    int operands = 0;
    // Any argument other than --no-gpu counts as the URL. The last one wins, but exactly one is
    // allowed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-gpu") == 0) {
            no_gpu = true;
        } else {
            url = argv[i];
            ++operands;
        }
    }
    if (operands != 1) {
        std::fprintf(stderr, "usage: %s [--no-gpu] URL\n", argv[0]);
        return 2;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    // The default size applies if the window manager does not honour the maximize request.
    gtk_window_set_default_size(GTK_WINDOW(window), 1016, 704);
    gtk_window_maximize(GTK_WINDOW(window));
    // Closing the window ends gtk_main, and the program exits with 0.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    if (no_gpu)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // These are set and connected before load_uri, so no load event or setting is missed.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    STARTUP_MARK("controls made");
    webkit_web_view_load_uri(view, url);
#ifdef QUORLIN_BENCH_MARKS
    // Returning FALSE lets GTK's default handling of the event continue.
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
        STARTUP_MARK("window mapped");
        return FALSE;
    }), nullptr);
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
        STARTUP_MARK("first draw");
        return FALSE;
    }), nullptr);
#endif
    gtk_widget_show_all(window);
    STARTUP_MARK("show returned");
    gtk_main();
    return 0;
}
