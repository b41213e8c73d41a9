// The browser window: its controls, its two counters and the handlers of their events.
//
// Start reading at the constructor, which makes the controls as the window first shows them and
// binds each event to its handler. Every handler is a short run of steps on the controls, in order.
#pragma once

#include <cstdint>
#include <string>

#include "browser_window/portal.h"
#include "platform/toolkit.h"

namespace browser_window {

class Form1 {
public:
    Form1(platform::Toolkit& toolkit, const PortalHosts& hosts);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // The window's procedures, in the order the window declares them. Those bound to no event are
    // operations the user is not offered; nothing in the program calls them.
    void Command5_Click();
    void StopLoading();
    void ReloadPage();
    void GoForward();
    void GoBack();
    void OpenTypedAddress();
    void Label3_Click();
    void Timer2_Timer();
    void Timer3_Timer();
    void WebBrowser1_DocumentComplete();
    void OpenHomePage();
    void OpenForumPage();
    void OpenClanPage();
    void OpenPublishingPage();
    void Form_Load();
    void Timer1_Timer();
    void WebBrowser1_NewWindow2(platform::NewWindowRequest& request);
    void Text1_KeyPress(char16_t& key);
    void 发布_Click();
    void 家族_Click();
    void 论坛_Click();
    void 新建_Click();
    void 主页_Click();

    // The window state, for tests to read.
    std::int16_t layout_counter_for_tests() const { return layout_counter_; }
    std::int16_t picture_number_for_tests() const { return picture_number_; }

private:
    void StartNavigation(const std::string& address);
    void OpenCheckedAddress();
    bool AddressCheck();

    platform::Toolkit& toolkit_;
    const PortalAddresses addresses_;

    // Made in stacking order, bottom first.
    platform::Window& Form1_;
    platform::MenuItem& 新建;
    platform::MenuItem& 主页;
    platform::MenuItem& 论坛;
    platform::MenuItem& 家族;
    platform::MenuItem& 发布;
    platform::BrowserControl& WebBrowser1;
    platform::Label& Label2;   // brand label
    platform::Line& Line6;     // bottom line
    platform::Panel& Frame1;   // loading panel
    platform::Label& Label1;   // loading label
    platform::Panel& Frame2;   // address bar
    platform::TextBox& Text1;  // address box
    platform::Button& Command5;  // Open button
    platform::Label& Label3;   // Close label
    platform::Timer& Timer1;   // one-time layout
    platform::Timer& Timer2;   // loading-label animation
    platform::Timer& Timer3;   // background rotation

    std::int16_t layout_counter_ = 0;
    std::int16_t picture_number_ = 0;
};

}  // namespace browser_window
