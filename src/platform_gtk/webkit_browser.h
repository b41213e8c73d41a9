// The embedded browser on WebKitGTK. Only webkit_browser.cpp sees WebKit's own headers; the types
// below are the engine's, declared here as the opaque structs they are.
#pragma once

#include <gtkmm/widget.h>

#include <string>

#include "platform/browser_control.h"
#include "platform_gtk/control_base.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitAuthenticationRequest WebKitAuthenticationRequest;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitPrintOperation WebKitPrintOperation;
typedef struct _JSCValue JSCValue;

namespace platform_gtk {

class WebKitBrowser : public Control, public platform::BrowserControl {
public:
    explicit WebKitBrowser(const platform::BrowserDescription& description);
    ~WebKitBrowser() override;
    WebKitBrowser(const WebKitBrowser&) = delete;
    WebKitBrowser& operator=(const WebKitBrowser&) = delete;

    void navigate(const std::string& address) override;
    void navigate2(const std::string& address) override;
    void stop() override;
    void refresh() override;
    void go_back() override;
    void go_forward() override;

    bool busy() const override;
    const platform::PageObject& document() const override { return document_; }

    void set_silent(bool silent) override { silent_ = silent; }
    void set_visible(bool visible) override;
    void set_width(Twips width) override;
    void set_height(Twips height) override;

    void on_document_complete(Handler handler) override { on_document_complete_ = std::move(handler); }
    void on_new_window(std::function<void(platform::NewWindowRequest& request)> handler) override
    {
        on_new_window_ = std::move(handler);
    }

    Gtk::Widget& widget() { return *widget_; }
    const platform::Place& place() const { return place_; }
    WebKitWebView* view() const { return view_; }

private:
    // The engine's signals, connected in one place, each to one member below.
    struct Signals;
    // What a reading of the page is for: a completed document, or a page's request for a window.
    struct PageRead {
        WebKitBrowser* browser;
        bool for_new_window;
        std::string requested_url;
    };

    void read_page(bool for_new_window, std::string requested_url);
    void on_page_read(JSCValue* page, const PageRead& read);
    void show_error_page(const std::string& address, const std::string& reason);

    // Before a navigation: nothing the page holds may keep it from starting.
    void clear_the_way();

    void on_load_started();
    void on_load_finished();
    bool on_load_failed(const char* failing_uri, const GError* error);
    void on_web_process_terminated(bool by_us);
    void on_responsiveness_changed();
    // Ends the page's process and opens the last address asked for in a new one.
    void open_in_fresh_process();
    void on_create(WebKitNavigationAction* action);
    bool on_authenticate(WebKitAuthenticationRequest* request);
    bool on_script_dialog(WebKitScriptDialog* dialog);
    bool on_print(WebKitPrintOperation* operation);
    void keep_pending(WebKitScriptDialog* dialog);
    void on_download_started(WebKitDownload* download);

    WebKitWebView* view_;
    Gtk::Widget* widget_;
    GCancellable* reads_;  // cancelled when the browser goes, so late readings find no browser
    platform::Place place_;
    std::string last_address_;
    bool silent_ = false;
    bool skip_finished_ = false;
    // Asked for and not yet started: a page process that stops answering meanwhile holds it back.
    bool navigation_waiting_ = false;
    WebKitScriptDialog* pending_dialog_ = nullptr;  // a page's alert, confirm or prompt, until it is closed
    sigc::connection fresh_process_;
    sigc::connection start_watch_;  // until the navigation asked for has begun
    platform::PageObject document_;
    Handler on_document_complete_;
    std::function<void(platform::NewWindowRequest& request)> on_new_window_;
};

}  // namespace platform_gtk
