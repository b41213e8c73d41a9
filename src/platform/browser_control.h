// The embedded web browser, as the window logic sees it.
//
// The engine runs pages in another process, so the control reads what the window's handlers ask
// of a page before it raises an event, and hands it over as a PageObject: handlers read it as plain
// values, on the UI thread, without waiting.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/controls.h"
#include "platform/units.h"

namespace platform {

// A value read from the page: nothing, a text, or an object whose members are asked for by name,
// regardless of letter case. Asking nothing or a text for a member gives nothing, so a chain of
// lookups never fails half-way; the caller looks at what the end of the chain holds.
class PageObject {
public:
    using Members = std::map<std::string, PageObject>;

    PageObject() = default;
    static PageObject text(std::string value);
    static PageObject object(Members members);

    const PageObject& member(std::string_view name) const;
    bool is_nothing() const { return std::holds_alternative<std::monostate>(value_); }
    // The text this value holds, or nullptr when it holds none.
    const std::string* as_text() const { return std::get_if<std::string>(&value_); }

private:
    std::variant<std::monostate, std::string, Members> value_;
};

// A page's request for a new window. The request is answered with no window unless it is
// allowed; `url` is the address the page asked for, empty when it named none.
struct NewWindowRequest {
    std::string url;
    bool cancel = false;
};

class BrowserControl {
public:
    virtual ~BrowserControl() = default;

    // Starts loading the address and returns; the end of the load is a later document_complete.
    virtual void navigate(const std::string& address) = 0;
    // The same, for a value a page handed over.
    virtual void navigate2(const std::string& address) = 0;
    virtual void stop() = 0;
    virtual void refresh() = 0;
    virtual void go_back() = 0;
    virtual void go_forward() = 0;

    // True while the control is still loading.
    virtual bool busy() const = 0;
    // The document now shown, as read before the current event was raised: its members
    // "DocumentElement" > "InnerHtml" and "activeElement" > "href".
    virtual const PageObject& document() const = 0;

    // Silent: the control shows no dialog of its own (sign-in, leave-page, certificate prompts).
    virtual void set_silent(bool silent) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void set_width(Twips width) = 0;
    virtual void set_height(Twips height) = 0;

    // One event per completed document, a failed load's error page included.
    virtual void on_document_complete(Handler handler) = 0;
    virtual void on_new_window(std::function<void(NewWindowRequest& request)> handler) = 0;
};

}  // namespace platform
