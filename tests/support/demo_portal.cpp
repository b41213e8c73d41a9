/*
 * Builds the offline demo portal, which is four pages registered on a PortalServer. Each page body
 * goes through portal_page, so every page shares one style sheet, header and navigation bar. All
 * links are relative paths, so the pages lead only to each other on whatever address the server
 * listens on. The home page holds a target="_blank" link and the forum page a window.open button,
 * which are the two ways a page asks for a new window.
 */
#include "portal_server.h"

namespace test_support {

namespace {

constexpr const char* kStyle = R"html(<style>
body { margin: 0; font-family: "Noto Sans CJK SC", sans-serif; background: #f5f7fa; color: #223; }
header { background: #1f6f8b; color: #fff; padding: 18px 32px; font-size: 22px; }
nav { background: #e4ecf2; padding: 10px 32px; }
nav a { margin-right: 20px; color: #1f6f8b; text-decoration: none; font-weight: bold; }
main { padding: 24px 32px; max-width: 760px; line-height: 1.7; }
.card { background: #fff; border-left: 4px solid #f2a541; padding: 12px 18px; margin: 14px 0; }
button { background: #f2a541; border: 0; padding: 8px 18px; font-size: 15px; cursor: pointer; }
</style>)html";

// The portal's navigation is relative: the demo serves every host on one address.
constexpr const char* kNavigation = R"html(<nav>
<a id="to-home" href="/">首页</a>
<a id="to-forum" href="/forum.php">论坛</a>
<a id="to-group" href="/group.php">家族</a>
<a id="to-portal" href="/portal.php">发布</a>
</nav>)html";

// The result is only the page body: page() wraps it in the doctype, title and html element.
// Heading and content are inserted as given, with no escaping.
std::string portal_page(const std::string& heading, const std::string& content)
{
    return std::string(kStyle) + "\n<header>" + heading + "</header>\n" + kNavigation + "\n<main>\n" + content +
           "\n</main>";
}

}  // namespace

// Each page() call stores a finished document under an exact path, so calling this again just
// replaces the same four routes.
void add_demo_portal(PortalServer& server)
{
    server.page("/", "Quorlin 社区 · 首页", portal_page("Quorlin 社区", R"html(
<p>欢迎来到 Quorlin 社区。这里有论坛、家族和最新发布。</p>
<div class="card">今日话题：春季踏青路线推荐。<a id="forum-new-window" target="_blank" href="/forum.php">在新窗口打开论坛</a></div>
<div class="card">家族动态：三个新家族本周成立。<a href="/group.php">去看看</a></div>)html"));

    server.page("/forum.php", "Quorlin 社区 · 论坛", portal_page("论坛", R"html(
<p>论坛共有三个版块：闲聊、摄影和旅行。</p>
<div class="card">置顶：新人请先阅读版规。</div>
<div class="card">热帖：你最喜欢的城市公园是哪一个？</div>
<p><button id="open-portal" onclick="window.open('/portal.php')">发布新内容</button></p>)html"));

    server.page("/group.php", "Quorlin 社区 · 家族", portal_page("家族", R"html(
<p>家族是兴趣相同的会员组成的小团体。</p>
<div class="card">山海家族：每周六组织徒步。</div>
<div class="card">书影家族：每月共读一本书。</div>
<p><a href="/">返回首页</a></p>)html"));

    server.page("/portal.php", "Quorlin 社区 · 发布", portal_page("发布", R"html(
<p>在这里发布文章、图片和活动通知。</p>
<div class="card">最新发布：社区摄影比赛开始报名。</div>
<p><a href="/forum.php">回到论坛</a></p>)html"));
}

}  // namespace test_support
