/*
 * A browser main window whose constructor builds every control and wires each event to the
 * matching handler. Navigation goes through StartNavigation, which shows the web view and the
 * loading panel, starts Timer2's dot animation and stops Timer3's picture rotation;
 * WebBrowser1_DocumentComplete ends that loading state and takes the caption from the page's
 * title. Timer1 lays the controls out on its first tick and then turns itself off. Text from the
 * address box must pass AddressCheck, which may rewrite it, before it is opened. The handlers
 * share picture_number_ and layout_counter_.
 */
#include "browser_window/form1.h"

#include "browser_window/rules.h"

namespace browser_window {

namespace {

using platform::SystemColour;

constexpr const char* kStartCaption = "Quorlin浏览器";
constexpr const char* kUntitledCaption = "Quorlin";
constexpr const char* kLoading = "加载中";
// Timer2 adds one dot per tick and resets the caption when it reaches this text, so the shown text
// runs from zero to eleven dots: at 100 ms a tick, one cycle takes 1.2 s.
constexpr const char* kLoadingWithTwelveDots = "加载中............";
constexpr const char* kDone = "完成";
constexpr const char* kScheme = "http://";
constexpr const char* kRefusal = "输入正确网址";
// Character code 13, carriage return, which the Enter key produces.
constexpr char16_t kEnter = 13;

const platform::Font kHei{"黑体", 9};
const platform::Font kSong{"宋体", 9};

}  // namespace

// Members are initialised in their declaration order in the class, not in this list's order, so
// Form1_, Frame1 and Frame2 must be declared before the controls made inside them. All three
// timers start enabled.
Form1::Form1(platform::Toolkit& toolkit, const PortalHosts& hosts)
    : toolkit_(toolkit),
      addresses_(portal_addresses(hosts)),
      Form1_(toolkit.make_window({
          .name = "Form1",
          .caption = kStartCaption,
          .client_width = 15240,
          .client_height = 10560,
          .maximized = true,
          .back_colour = SystemColour::WindowBackground,
          .picture = "background.bmp",
          .icon = "icon.png",
          .font = kHei,
      })),
      新建(toolkit.make_menu_item("新建")),
      主页(toolkit.make_menu_item("主页")),
      论坛(toolkit.make_menu_item("论坛")),
      家族(toolkit.make_menu_item("家族")),
      发布(toolkit.make_menu_item("发布")),
      WebBrowser1(toolkit.make_browser({
          .name = "WebBrowser1",
          .place = {0, 600, 12135, 5055},
          .visible = false,
      })),
      Label2(toolkit.make_label(Form1_, {
          .name = "Label2",
          .place = {6240, 5760, 2775, 255},
          .caption = brand_caption(hosts),
          .opaque = false,
          .fore_colour = SystemColour::WindowText,
          .font = kSong,
      })),
      Line6(toolkit.make_line({
          .name = "Line6",
          .x1 = 0, .y1 = 10200, .x2 = 13320, .y2 = 10200,
          .colour = SystemColour::WindowText,
      })),
      Frame1(toolkit.make_panel(Form1_, {
          .name = "Frame1",
          .place = {6360, 8400, 3015, 375},
          .visible = false,
          .back_colour = SystemColour::Highlight,
          .font = kSong,
      })),
      Label1(toolkit.make_label(Frame1, {
          .name = "Label1",
          .place = {1080, 120, 1815, 255},
          .caption = kLoading,
          .opaque = false,
          .fore_colour = SystemColour::ButtonText,
          .font = kSong,
      })),
      Frame2(toolkit.make_panel(Form1_, {
          .name = "Frame2",
          .place = {0, 0, 5895, 495},
          .visible = false,
          .back_colour = SystemColour::ButtonFace,
          .font = kHei,
      })),
      Text1(toolkit.make_text_box(Frame2, {
          .name = "Text1",
          .place = {120, 120, 3975, 285},
          .text = kScheme,
          .font = kSong,
      })),
      Command5(toolkit.make_button(Frame2, {
          .name = "Command5",
          .place = {4200, 120, 615, 310},
          .caption = "打开",
          .font = kSong,
      })),
      Label3(toolkit.make_label(Frame2, {
          .name = "Label3",
          .place = {5280, 120, 615, 375},
          .caption = "关闭",
          .opaque = true,
          .fore_colour = SystemColour::ButtonText,
          .back_colour = SystemColour::ButtonFace,
          .font = kHei,
      })),
      Timer1(toolkit.make_timer({.name = "Timer1", .interval_ms = 10, .enabled = true})),
      Timer2(toolkit.make_timer({.name = "Timer2", .interval_ms = 100, .enabled = true})),
      Timer3(toolkit.make_timer({.name = "Timer3", .interval_ms = 5000, .enabled = true}))
{
    // Each lambda captures this, so the form must stay at one address for as long as its controls
    // can fire.
    Form1_.on_load([this] { Form_Load(); });
    新建.on_click([this] { 新建_Click(); });
    主页.on_click([this] { 主页_Click(); });
    论坛.on_click([this] { 论坛_Click(); });
    家族.on_click([this] { 家族_Click(); });
    发布.on_click([this] { 发布_Click(); });
    WebBrowser1.on_document_complete([this] { WebBrowser1_DocumentComplete(); });
    WebBrowser1.on_new_window([this](platform::NewWindowRequest& request) { WebBrowser1_NewWindow2(request); });
    Text1.on_key_press([this](char16_t& key) { Text1_KeyPress(key); });
    Command5.on_click([this] { Command5_Click(); });
    Label3.on_click([this] { Label3_Click(); });
    Timer1.on_tick([this] { Timer1_Timer(); });
    Timer2.on_tick([this] { Timer2_Timer(); });
    Timer3.on_tick([this] { Timer3_Timer(); });
}

void Form1::Command5_Click()
{
    OpenCheckedAddress();
}

void Form1::StopLoading()
{
    WebBrowser1.stop();
}

void Form1::ReloadPage()
{
    // Unlike StartNavigation, this restarts the dots but neither shows the loading panel nor stops
    // Timer3.
    WebBrowser1.refresh();
    Label1.set_caption(kLoading);
    Timer2.set_enabled(true);
}

void Form1::GoForward()
{
    WebBrowser1.go_forward();
    Label1.set_caption(kLoading);
    Timer2.set_enabled(true);
}

void Form1::GoBack()
{
    WebBrowser1.go_back();
    Label1.set_caption(kLoading);
    Timer2.set_enabled(true);
}

void Form1::OpenTypedAddress()
{
    OpenCheckedAddress();
}

void Form1::Label3_Click()
{
    // Timer3 is stopped by StartNavigation, and closing the address bar here is what resumes the
    // picture rotation.
    Frame2.set_visible(false);
    Timer3.set_enabled(true);
}

void Form1::Timer2_Timer()
{
    Label1.set_caption(Label1.caption() + ".");
    if (Label1.caption() == kLoadingWithTwelveDots)
        Label1.set_caption(kLoading);
}

void Form1::Timer3_Timer()
{
    // Form_Load sets the number to 1, so the ticks load pictures 2, 3, 4, 5, 6, then 1 after the
    // reset to 0, and so on.
    picture_number_ += 1;
    // A missing or broken file leaves the picture that is shown; the rotation keeps its order.
    const platform::LoadedPicture loaded = toolkit_.load_picture(picture_file_name(picture_number_));
    if (loaded)
        Form1_.set_picture(loaded.picture);
    else
        toolkit_.report(loaded.error);
    if (picture_number_ == 6)
        picture_number_ = 0;
}

void Form1::WebBrowser1_DocumentComplete()
{
    // While the browser still reports busy, the dots, caption and panel are left as they are; only
    // a completion that arrives when the browser is not busy ends the loading state.
    if (WebBrowser1.busy())
        return;
    // A document with no root element to read (no page at all) has no title either.
    const std::string* page_text = WebBrowser1.document().member("DocumentElement").member("InnerHtml").as_text();
    const std::string title = page_text ? page_title(*page_text) : std::string{};
    // Both an absent root element and a page without a title give the fixed caption.
    Form1_.set_caption(title.empty() ? kUntitledCaption : title);
    Label1.set_caption(kDone);
    Timer2.set_enabled(false);
    Frame1.set_visible(false);
}

void Form1::OpenHomePage()
{
    StartNavigation(addresses_.home);
}

void Form1::OpenForumPage()
{
    StartNavigation(addresses_.forum);
}

void Form1::OpenClanPage()
{
    StartNavigation(addresses_.clan);
}

void Form1::OpenPublishingPage()
{
    StartNavigation(addresses_.publishing);
}

void Form1::Form_Load()
{
    layout_counter_ = 0;
    // Navigating directly, not through StartNavigation, leaves the web view hidden and the loading
    // panel down. Timer2 is still running from construction, so the dots keep advancing.
    WebBrowser1.navigate(addresses_.home);
    WebBrowser1.set_silent(true);
    picture_number_ = 1;
}

void Form1::Timer1_Timer()
{
    // Form_Load resets the counter to 0, so the first tick makes it 1 and runs the layout. The
    // counter is then set back to 0 and the timer is disabled, so the layout is applied only once.
    layout_counter_ += 1;
    if (layout_counter_ != 1)
        return;
    const Layout layout = layout_for(Form1_.width(), Form1_.height());
    WebBrowser1.set_width(layout.browser_width);
    WebBrowser1.set_height(layout.browser_height);
    layout_counter_ = 0;
    Frame1.set_left(layout.loading_panel_left);
    Frame1.set_top(layout.loading_panel_top);
    Label2.set_left(layout.brand_left);
    Label2.set_top(layout.brand_top);
    Frame2.set_width(layout.address_bar_width);
    Line6.set_x1(layout.line_x1);
    Line6.set_x2(layout.line_x2);
    Line6.set_y2(layout.line_y);
    // Both ends are given the same y, which keeps the line horizontal.
    Line6.set_y1(layout.line_y);
    Label3.set_left(layout.close_left);
    // The address box is left holding only the scheme, ready for typing.
    Text1.set_text(kScheme);
    Timer1.set_enabled(false);
}

void Form1::WebBrowser1_NewWindow2(platform::NewWindowRequest& request)
{
    WebBrowser1.set_silent(true);
    // Cancelling the request stops any new window from opening; the link opens in this same view
    // instead.
    request.cancel = true;
    // The focused element's link is what opens; a request made with no link in focus (a button,
    // a script) opens the address the page asked for instead.
    const std::string* href = WebBrowser1.document().member("activeElement").member("href").as_text();
    // If there is neither a focused link nor a requested address, nothing is opened.
    if (href && !href->empty())
        WebBrowser1.navigate2(*href);
    else if (!request.url.empty())
        WebBrowser1.navigate2(request.url);
}

void Form1::Text1_KeyPress(char16_t& key)
{
    // Every other key passes through unchanged. Enter is not cleared either.
    if (key != kEnter)
        return;
    OpenCheckedAddress();
}

void Form1::发布_Click()
{
    StartNavigation(addresses_.publishing);
    Frame2.set_visible(false);
}

void Form1::家族_Click()
{
    StartNavigation(addresses_.clan);
    Frame2.set_visible(false);
}

void Form1::论坛_Click()
{
    StartNavigation(addresses_.forum);
    Frame2.set_visible(false);
}

void Form1::新建_Click()
{
    // Only the address bar and the caption change; a load already under way keeps its dots and
    // panel.
    Frame2.set_visible(true);
    WebBrowser1.set_visible(false);
    Form1_.set_caption(kStartCaption);
}

void Form1::主页_Click()
{
    Frame2.set_visible(false);
    StartNavigation(addresses_.home);
}

void Form1::StartNavigation(const std::string& address)
{
    WebBrowser1.navigate(address);
    Label1.set_caption(kLoading);
    Timer2.set_enabled(true);
    WebBrowser1.set_visible(true);
    Frame1.set_visible(true);
    // The rotation stays off until Label3_Click turns it back on.
    Timer3.set_enabled(false);
}

// Opens what the address box holds once the check accepts it, with the scheme the check put in front.
void Form1::OpenCheckedAddress()
{
    if (!AddressCheck())
        return;
    StartNavigation(Text1.text());
}

bool Form1::AddressCheck()
{
    const std::string typed = Text1.text();
    switch (check_address(typed)) {
    case AddressVerdict::Refused:
        toolkit_.message_box(kRefusal);
        return false;
    case AddressVerdict::NeedsScheme:
        Text1.set_text(kScheme + typed);
        return true;
    case AddressVerdict::Accepted:
        return true;
    }
    // This is reached only if check_address returns a verdict not listed in the switch.
    return false;
}

}  // namespace browser_window
