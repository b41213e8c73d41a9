#include "platform_gtk/webkit_browser.h"

#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/startup_marks.h"

namespace platform_gtk {

namespace {

// A page process that is well begins a navigation within some tens of milliseconds. One that has
// not begun it by then is taken for stuck, however it answers the engine's own checks.
constexpr unsigned kNavigationStartMs = 1000;

// Page scripts share the DOM with this world but not its globals, so they cannot redefine what the
// reading uses.
constexpr const char* kScriptWorld = "quorlin";

// One round trip for both members the window's handlers ask for. A DOM node cannot come back from
// the page, so the reading returns plain strings (or null). The engine's conversion to UTF-8 stops
// at a lone surrogate, which a page's script can put anywhere; toWellFormed() makes each one U+FFFD,
// a unit for a unit.
constexpr const char* kReadPage = R"((function () {
    const root = document.documentElement;
    const active = document.activeElement;
    return {
        html: root ? root.innerHTML.toWellFormed() : null,
        href: active && typeof active.href === "string" ? active.href.toWellFormed() : null,
    };
})())";

constexpr const char* kCrashReason = "显示网页的进程意外终止";

// As bytes with their length, since a page's script can put U+0000 anywhere in the text. The
// engine hands over its own UTF-8 conversion, and the text is copied once, into the string the
// handlers read.
std::optional<std::string> string_member(JSCValue* object, const char* name)
{
    JSCValue* member = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (jsc_value_is_string(member)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(member);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        text.emplace(data ? data : "", size);
        g_bytes_unref(bytes);
    }
    g_object_unref(member);
    return text;
}

// What the handlers read as the document; a member the page has not is left out.
platform::PageObject page_object(JSCValue* page)
{
    using platform::PageObject;
    PageObject::Members members;
    // Moved all the way: an initializer list would copy the page's text.
    const auto add = [&members](const char* object, const char* member, std::optional<std::string> text) {
        if (!text)
            return;
        PageObject::Members inner;
        inner.emplace(member, PageObject::text(std::move(*text)));
        members.emplace(object, PageObject::object(std::move(inner)));
    };
    if (page && jsc_value_is_object(page)) {
        add("DocumentElement", "InnerHtml", string_member(page, "html"));
        add("activeElement", "href", string_member(page, "href"));
    }
    return PageObject::object(std::move(members));
}

// Both texts come from outside: the address as typed or linked, the reason from the network.
std::string error_page(const std::string& address, const std::string& reason)
{
    return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>无法显示网页</title></head>"
           "<body><h1>无法显示网页</h1><p>" +
           Glib::Markup::escape_text(address).raw() + "</p><p>" + Glib::Markup::escape_text(reason).raw() +
           "</p></body></html>";
}

// A GPU the engine can draw with shows as a DRM render node it may open.
bool machine_has_gpu()
{
    for (int node = 128; node < 192; ++node) {
        if (access(("/dev/dri/renderD" + std::to_string(node)).c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

// Without a GPU the engine's accelerated path draws through software GL, which costs far more
// memory and CPU than its plain software path; with one, the engine keeps its own choice.
void choose_renderer(WebKitWebView* view)
{
    if (!machine_has_gpu())
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Cookies are kept on disk beside the pages' local storage, so a sign-in the user asked to be
// remembered outlasts the program as the pages' other data does. The engine puts that data in a
// folder named after the program under the user's data folder, unless it was told another.
void keep_cookies(WebKitWebView* view)
{
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    if (webkit_website_data_manager_is_ephemeral(data))
        return;
    const char* given = webkit_website_data_manager_get_base_data_directory(data);
    char* folder = given ? g_strdup(given) : g_build_filename(g_get_user_data_dir(), g_get_prgname(), nullptr);
    char* file = g_build_filename(folder, "cookies.sqlite", nullptr);
    g_mkdir_with_parents(folder, 0700);
    // The file holds sign-ins, so only the user may read it. SQLite takes an empty file for a new
    // database and gives its journals the file's mode.
    const int made = open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0)
        close(made);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), file,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(file);
    g_free(folder);
}

WebKitBrowser& browser(gpointer self)
{
    return *static_cast<WebKitBrowser*>(self);
}

}  // namespace

struct WebKitBrowser::Signals {
    static void connect(WebKitBrowser& self)
    {
        g_signal_connect(self.view_, "load-changed", G_CALLBACK(load_changed_cb), &self);
        g_signal_connect(self.view_, "load-failed", G_CALLBACK(load_failed_cb), &self);
        g_signal_connect(self.view_, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), &self);
        g_signal_connect(self.view_, "notify::is-web-process-responsive", G_CALLBACK(responsiveness_cb), &self);
        g_signal_connect(self.view_, "create", G_CALLBACK(create_cb), &self);
        g_signal_connect(self.view_, "authenticate", G_CALLBACK(authenticate_cb), &self);
        g_signal_connect(self.view_, "script-dialog", G_CALLBACK(script_dialog_cb), &self);
        g_signal_connect(self.view_, "print", G_CALLBACK(print_cb), &self);
        g_signal_connect(webkit_web_view_get_context(self.view_), "download-started", G_CALLBACK(download_started_cb), &self);
    }

    static void disconnect(WebKitBrowser& self)
    {
        g_signal_handlers_disconnect_by_data(self.view_, &self);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(self.view_), &self);
    }

    static void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer self)
    {
        if (event == WEBKIT_LOAD_STARTED)
            browser(self).on_load_started();
        if (event == WEBKIT_LOAD_COMMITTED)
            STARTUP_MARK("page committed");
        if (event == WEBKIT_LOAD_FINISHED) {
            STARTUP_MARK("page finished");
            browser(self).on_load_finished();
        }
    }

    static gboolean load_failed_cb(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer self)
    {
        return browser(self).on_load_failed(uri, error);
    }

    static void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
    {
        browser(self).on_web_process_terminated(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
    }

    static void responsiveness_cb(WebKitWebView*, GParamSpec*, gpointer self)
    {
        browser(self).on_responsiveness_changed();
    }

    // No window is ever made for a page: the request goes to the window's handler instead.
    static GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction* action, gpointer self)
    {
        browser(self).on_create(action);
        return nullptr;
    }

    static gboolean authenticate_cb(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self)
    {
        return browser(self).on_authenticate(request);
    }

    static gboolean script_dialog_cb(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self)
    {
        return browser(self).on_script_dialog(dialog);
    }

    static gboolean print_cb(WebKitWebView*, WebKitPrintOperation* operation, gpointer self)
    {
        return browser(self).on_print(operation);
    }

    static void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self)
    {
        browser(self).on_download_started(download);
    }

    static void page_read_cb(GObject* view, GAsyncResult* result, gpointer data)
    {
        const std::unique_ptr<PageRead> read(static_cast<PageRead*>(data));
        GError* error = nullptr;
        STARTUP_MARK("page read returned");
        JSCValue* page = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        // Cancelled: the browser is gone. Any other error (the page went with its process) reads
        // as a document without members.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            read->browser->on_page_read(page, *read);
        g_clear_error(&error);
        g_clear_object(&page);
    }
};

WebKitBrowser::WebKitBrowser(const platform::BrowserDescription& description)
    : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()))),
      widget_(Glib::wrap(GTK_WIDGET(view_))),
      reads_(g_cancellable_new()),
      place_(description.place)
{
    widget_->set_name(description.name);
    widget_->set_visible(description.visible);
    choose_renderer(view_);
    // A script may ask for a window at any time, not only from a click; every request reaches the
    // window's handler.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view_), TRUE);
    keep_cookies(view_);
    Signals::connect(*this);
}

WebKitBrowser::~WebKitBrowser()
{
    g_cancellable_cancel(reads_);
    Signals::disconnect(*this);
    fresh_process_.disconnect();
    start_watch_.disconnect();
    if (pending_dialog_)
        webkit_script_dialog_unref(pending_dialog_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
    g_object_unref(reads_);
}

void WebKitBrowser::navigate(const std::string& address)
{
    clear_the_way();
    last_address_ = address;
    navigation_waiting_ = true;
    webkit_web_view_load_uri(view_, address.c_str());
    // A page that streams without end keeps its process parsing: the process is reported as
    // answering, yet the navigation waits behind the stream.
    start_watch_.disconnect();
    start_watch_ = Glib::signal_timeout().connect(
        [this] {
            if (navigation_waiting_)
                open_in_fresh_process();
            return false;
        },
        kNavigationStartMs);
}

void WebKitBrowser::navigate2(const std::string& address)
{
    navigate(address);
}

void WebKitBrowser::stop()
{
    webkit_web_view_stop_loading(view_);
}

void WebKitBrowser::refresh()
{
    clear_the_way();
    webkit_web_view_reload(view_);
}

void WebKitBrowser::go_back()
{
    if (!webkit_web_view_can_go_back(view_))
        return;
    clear_the_way();
    webkit_web_view_go_back(view_);
}

void WebKitBrowser::go_forward()
{
    if (!webkit_web_view_can_go_forward(view_))
        return;
    clear_the_way();
    webkit_web_view_go_forward(view_);
}

// A page waiting in its own alert, or a page process that no longer answers, would keep the
// navigation from ever starting. The dialog is closed as if cancelled; the process is ended, and the
// navigation starts a fresh one.
void WebKitBrowser::clear_the_way()
{
    if (pending_dialog_) {
        webkit_script_dialog_close(pending_dialog_);
        webkit_script_dialog_unref(std::exchange(pending_dialog_, nullptr));
    }
    if (!webkit_web_view_get_is_web_process_responsive(view_))
        webkit_web_view_terminate_web_process(view_);
}

bool WebKitBrowser::busy() const
{
    return webkit_web_view_is_loading(view_);
}

void WebKitBrowser::set_visible(bool visible)
{
    widget_->set_visible(visible);
}

void WebKitBrowser::set_width(Twips width)
{
    place_.width = width;
    widget_->queue_resize();
}

void WebKitBrowser::set_height(Twips height)
{
    place_.height = height;
    widget_->queue_resize();
}

// The page runs in another process: its members are read before the event is raised, so the
// handlers find them as plain values.
void WebKitBrowser::read_page(bool for_new_window, std::string requested_url)
{
    auto* read = new PageRead{this, for_new_window, std::move(requested_url)};
    webkit_web_view_evaluate_javascript(view_, kReadPage, -1, kScriptWorld, nullptr, reads_, Signals::page_read_cb, read);
}

void WebKitBrowser::on_page_read(JSCValue* page, const PageRead& read)
{
    document_ = page_object(page);
    STARTUP_MARK("page converted");
    if (!read.for_new_window) {
        if (on_document_complete_)
            on_document_complete_();
        return;
    }
    // Whatever the handler decides, no window opens: there is none to open.
    platform::NewWindowRequest request{.url = read.requested_url};
    if (on_new_window_)
        on_new_window_(request);
}

void WebKitBrowser::show_error_page(const std::string& address, const std::string& reason)
{
    const std::string page_address = address.empty() ? "about:blank" : address;
    webkit_web_view_load_alternate_html(view_, error_page(address, reason).c_str(), page_address.c_str(), nullptr);
}

void WebKitBrowser::on_load_started()
{
    navigation_waiting_ = false;
    fresh_process_.disconnect();
    start_watch_.disconnect();
}

void WebKitBrowser::on_load_finished()
{
    if (std::exchange(skip_finished_, false))
        return;
    read_page(false, {});
}

// WebKit follows every failure with a FINISHED of its own, for a document nobody sees: the event
// comes from the error page shown in its place. A load that a newer one cancelled has nothing to
// show; the newer load raises its own event.
bool WebKitBrowser::on_load_failed(const char* failing_uri, const GError* error)
{
    skip_finished_ = true;
    // A load that a newer one cut short is no failure of the page: its error page would replace the
    // navigation that cut it short.
    const bool cut_short = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           (navigation_waiting_ && g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
    if (!cut_short)
        show_error_page(failing_uri ? failing_uri : last_address_, error->message);
    return TRUE;
}

// The view keeps its last frame and ends no load; a page of our own ends the loading indicator,
// and the next navigation starts a new process. A process ended here makes way for a navigation,
// which must not be replaced by the error page.
void WebKitBrowser::on_web_process_terminated(bool by_us)
{
    if (!by_us)
        show_error_page(last_address_, kCrashReason);
}

// The engine notices a stuck page process only once it has asked it for something, such as the
// navigation just sent; that navigation would wait for ever, so it goes to a fresh process.
void WebKitBrowser::on_responsiveness_changed()
{
    if (navigation_waiting_ && !webkit_web_view_get_is_web_process_responsive(view_))
        open_in_fresh_process();
}

void WebKitBrowser::open_in_fresh_process()
{
    webkit_web_view_terminate_web_process(view_);
    webkit_web_view_load_uri(view_, last_address_.c_str());
}

void WebKitBrowser::on_create(WebKitNavigationAction* action)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    read_page(true, uri ? uri : "");
}

// Only claiming the request would leave the load waiting for ever; answering it without a
// credential shows the server's own refusal page.
bool WebKitBrowser::on_authenticate(WebKitAuthenticationRequest* request)
{
    if (!silent_)
        return false;
    webkit_authentication_request_authenticate(request, nullptr);
    return true;
}

// Silent, only the engine's question before leaving a page is answered for the user. The page may
// still show its own alert, confirm and prompt, kept until the next navigation closes them.
bool WebKitBrowser::on_script_dialog(WebKitScriptDialog* dialog)
{
    if (silent_ && webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return true;
    }
    keep_pending(dialog);
    if (!navigation_waiting_)
        return false;
    // A page that answers the closing of one dialog with the next never lets the navigation in: the
    // dialog is closed and the page's process goes once the engine is out of this signal, where
    // closing the dialog would free it under the engine.
    if (!fresh_process_.connected()) {
        fresh_process_ = Glib::signal_idle().connect([this] {
            clear_the_way();
            open_in_fresh_process();
            return false;
        });
    }
    return true;
}

void WebKitBrowser::keep_pending(WebKitScriptDialog* dialog)
{
    if (pending_dialog_)
        webkit_script_dialog_unref(pending_dialog_);
    pending_dialog_ = webkit_script_dialog_ref(dialog);
}

// The engine's own print dialog is modal and can write files; silent, a page's request is declined.
bool WebKitBrowser::on_print(WebKitPrintOperation*)
{
    return silent_;
}

// The program writes no files. A response the view cannot show has already failed its load by
// now (and shows the error page); the download it became is dropped.
void WebKitBrowser::on_download_started(WebKitDownload* download)
{
    if (webkit_download_get_web_view(download) == view_)
        webkit_download_cancel(download);
}

}  // namespace platform_gtk
