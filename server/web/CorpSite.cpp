/*
 * Serves the merchant back office's routes under /corp/ on an httplib server. Signing in checks a
 * double-submit token (a fresh random value put both in a cookie and in the form), asks
 * LoginThrottle whether the name and address are locked, checks the password with CheckWebUser,
 * and opens a session in m_sessions whose id goes back as a cookie. Each page route then looks
 * that session up: a GET without one goes to the sign-in page, and a POST without one or without
 * the session's CSRF token is refused. The page handler runs holding the database mutex. Catch-all
 * 404 routes are registered last, so the named routes match first.
 */
#include "server/web/CorpSite.h"

#include <httplib.h>
#include <sodium.h>

#include "server/data/WebUsers.h"
#include "server/security/LoginThrottle.h"
#include "server/web/Html.h"
#include "server/web/Pages.h"

namespace Server {

namespace {

using namespace Web;

// The realm passed to LoginThrottle with every lockout check, failure and success from this
// sign-in form.
constexpr const char* kRealm = "web";
constexpr const char* kSessionCookie = "corp_session";
constexpr const char* kLoginCookie = "corp_login";
// Limits checked before the throttle or the password check; they match the maxlength of the form's
// two fields.
constexpr size_t kMaxUserName = 50;
constexpr size_t kMaxPassword = 128;

// Returns the value of the first cookie called `name` in the Cookie header, or "" when there is
// none; "a=1; corp_session=xyz" gives "xyz" for corp_session.
std::string cookieOf(const httplib::Request& request, const std::string& name) {
    const std::string header = request.get_header_value("Cookie");
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(start, end - start);
        // Browsers separate cookies with "; ", so leading spaces are dropped before the name is
        // compared.
        part.erase(0, part.find_first_not_of(' '));
        // Matching on "name=" rather than a bare prefix keeps corp_session from matching a cookie
        // such as corp_sessionx.
        if (part.starts_with(name + "=")) return part.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// Every cookie is scoped to /corp/, hidden from scripts and withheld on cross-site requests;
// `expire` adds Max-Age=0 so the browser drops it.
std::string cookie(const std::string& name, const std::string& value, bool expire = false) {
    return name + "=" + value + "; Path=/corp/; HttpOnly; SameSite=Strict" + (expire ? "; Max-Age=0" : "");
}

// The sign-in form; a token in a cookie of its own and in the form must match when it is posted.
void sendLoginForm(httplib::Response& response, const std::string& message, int status = 200) {
    // A new token on every render pairs each displayed form with the cookie set beside it; a later
    // render replaces the cookie, so an older form then fails the check.
    const std::string token = RandomToken();
    response.set_header("Set-Cookie", cookie(kLoginCookie, token));
    std::string html =
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>登录 - 后台管理</title>"
        "<link rel=\"stylesheet\" href=\"/corp/site.css\"></head><body class=\"login\"><form method=\"post\" "
        "action=\"/corp/login.jsp\" class=\"login\"><h1>商户后台登录</h1>";
    if (!message.empty()) html += "<p class=\"error\" id=\"error\">" + Escape(message) + "</p>";
    html += "<input type=\"hidden\" name=\"csrf\" value=\"" + token +
            "\"><label>用户名 <input name=\"user\" id=\"user\" maxlength=\"50\" autocomplete=\"username\"></label>"
            "<label>密码 <input type=\"password\" name=\"password\" id=\"password\" maxlength=\"128\" "
            "autocomplete=\"current-password\"></label><button type=\"submit\" id=\"login\">登录</button></form>"
            "</body></html>";
    SendHtml(response, html, status);
}

// Rounds up to whole minutes: 61 seconds gives "2" and 1 to 60 seconds give "1".
std::string minutesText(int64_t seconds) { return std::to_string((seconds + 59) / 60); }

}  // namespace

CorpSite::CorpSite(Database& db, LoginThrottle& throttle, std::function<int64_t()> clock)
    : m_db(db), m_throttle(throttle), m_clock(std::move(clock)) {
    if (sodium_init() < 0) std::abort();  // no random source: no session could be safe
}

void CorpSite::addRoutes(httplib::Server& server) {
    auto redirectHome = [](const httplib::Request&, httplib::Response& response) {
        SendRedirect(response, "/corp/index.jsp");
    };
    server.Get("/corp", redirectHome);
    server.Get("/corp/", redirectHome);
    server.Get("/corp/site.css", [](const httplib::Request&, httplib::Response& response) {
        AddSiteHeaders(response);
        response.set_content(SiteStyleSheet(), "text/css; charset=utf-8");
    });
    server.Get("/corp/login.jsp", [](const httplib::Request& request, httplib::Response& response) {
        sendLoginForm(response, request.has_param("bye") ? "已退出登录。" : "");
    });
    server.Post("/corp/login.jsp", [this](const httplib::Request& request, httplib::Response& response) {
        // The posted token must equal the login cookie set with the form; a missing or stale one
        // gets a fresh form with 403.
        if (!SameToken(request.get_param_value("csrf"), cookieOf(request, kLoginCookie)))
            return sendLoginForm(response, "登录表单已过期，请重新登录。", 403);
        const std::string name = request.get_param_value("user");
        const std::string password = request.get_param_value("password");
        // An empty or over-long name or password gets the same message as a wrong password, and
        // never reaches the throttle.
        if (name.empty() || name.size() > kMaxUserName || password.size() > kMaxPassword)
            return sendLoginForm(response, "用户名或密码错误。", 401);
        const int64_t now = m_clock();
        std::optional<int64_t> lockedUntil;
        {
            // The throttle is only read or written while the database mutex is held, here and in
            // the recording below.
            std::lock_guard<std::mutex> lock(m_db.mutex());
            lockedUntil = m_throttle.lockedUntil(kRealm, name, request.remote_addr, now);
        }
        // A locked name and address are refused with 429 before the password is checked at all.
        if (lockedUntil)
            return sendLoginForm(response, "登录失败次数过多，请 " + minutesText(*lockedUntil - now) + " 分钟后再试。",
                                 429);
        std::optional<WebUser> user = CheckWebUser(m_db, name, password);
        // This lock covers both branches, so recording the failure or success and opening the
        // session all happen under the mutex.
        std::lock_guard<std::mutex> lock(m_db.mutex());
        if (!user) {
            m_throttle.recordFailure(kRealm, name, request.remote_addr, now);
            return sendLoginForm(response, "用户名或密码错误。", 401);
        }
        m_throttle.recordSuccess(kRealm, name, now);
        WebSession session = m_sessions.open(*user, now);
        SendRedirect(response, "/corp/index.jsp");
        // The session cookie is added after SendRedirect has set the status and Location, so the
        // browser stores it while following the 303.
        response.set_header("Set-Cookie", cookie(kSessionCookie, session.id));
    });
    server.Post("/corp/logout.jsp", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string id = cookieOf(request, kSessionCookie);
        // Signing out needs a live session; without one there is nothing to close and the user is
        // sent to sign in.
        std::optional<WebSession> session = m_sessions.find(id, m_clock());
        if (!session) return SendRedirect(response, "/corp/login.jsp");
        // The token compared is the session's own, which Layout places in the sign-out form
        // through CsrfField.
        if (!SameToken(request.get_param_value("csrf"), session->csrf))
            return SendError(response, &*session, 403, "表单校验失败（缺少或错误的 CSRF 令牌），请刷新页面后重试。");
        m_sessions.close(id);
        SendRedirect(response, "/corp/login.jsp?bye=1");
        // Max-Age=0 drops the session cookie, and bye=1 makes the sign-in page show its signed-out
        // notice.
        response.set_header("Set-Cookie", cookie(kSessionCookie, "", true));
    });

    // A page for a signed-in user: without a session a GET goes to the sign-in page and a POST is refused;
    // a POST must carry the session's CSRF token.
    auto serve = [this](Web::PageHandler handler, bool post) {
        return [this, handler, post](const httplib::Request& request, httplib::Response& response) {
            // One clock reading serves both the session lookup and the page, as page.now.
            const int64_t now = m_clock();
            std::optional<WebSession> session = m_sessions.find(cookieOf(request, kSessionCookie), now);
            if (!session) {
                if (post) return SendError(response, nullptr, 403, "尚未登录或登录已过期，请重新登录。");
                return SendRedirect(response, "/corp/login.jsp");
            }
            if (post && !SameToken(request.get_param_value("csrf"), session->csrf))
                return SendError(response, &*session, 403, "表单校验失败（缺少或错误的 CSRF 令牌），请刷新页面后重试。");
            // The mutex is held for the whole handler and the actor is set under it, so no other
            // request can replace the actor while this page works with the database.
            std::lock_guard<std::mutex> lock(m_db.mutex());
            m_db.setActor({request.remote_addr, "web:" + session->user.name});
            PageContext page{m_db, *session, request, response, now};
            handler(page);
        };
    };
    // All of these pages are served for GET; the two POST routes below take form submissions and
    // require the session's CSRF token.
    const std::pair<const char*, Web::PageHandler> pages[] = {
        {"/corp/index.jsp", TodayPage},       {"/corp/bookings.jsp", BookingsPage},
        {"/corp/reconcile.jsp", ReconcilePage}, {"/corp/members.jsp", MembersPage},
        {"/corp/member.jsp", MemberPage},     {"/corp/products.jsp", ProductsPage},
        {"/corp/stock.jsp", StockPage},       {"/corp/product.jsp", ProductPage},
        {"/corp/commissions.jsp", CommissionsPage},
    };
    for (const auto& [path, handler] : pages) server.Get(path, serve(handler, false));
    server.Post("/corp/member-status.jsp", serve(MemberStatusPost, true));
    server.Post("/corp/product.jsp", serve(ProductPost, true));
    auto notFound = [](const httplib::Request&, httplib::Response& response) {
        SendError(response, nullptr, 404, "没有这个页面。");
    };
    // Registered after every named route, so these answer only /corp/ paths that nothing above
    // matched.
    server.Get(R"(/corp/.*)", notFound);
    server.Post(R"(/corp/.*)", notFound);
}

}  // namespace Server
