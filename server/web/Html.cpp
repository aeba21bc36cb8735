/*
 * Builds the back office's HTML pieces and reads its form values. SendHtml and SendRedirect both
 * go through AddSiteHeaders, and Layout wraps each signed-in page in the shared head, navigation
 * and sign-out form, with every dynamic text passed through Escape. Parameter, IsDay and FenOf
 * check request strings and report bad input as nullopt or false. NextDay expects a day that IsDay
 * has already accepted.
 */
#include "server/web/Html.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "server/data/BookingLog.h"
#include "server/handlers/PrepaidBooking.h"

namespace Server::Web {

// Fit for both element text and quoted attribute values, since double quotes and apostrophes are
// escaped as well.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string UrlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works on unsigned bytes, so each byte of a multibyte UTF-8 character is encoded on its own:
    // a space becomes %20 and a byte 0xE4 becomes %E4.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Yuan(int64_t fen) {
    char text[40];
    // The magnitude is taken in unsigned arithmetic, so even the most negative int64_t has a
    // well-defined absolute value; -1230 gives "-12.30" and 5 gives "0.05".
    const uint64_t magnitude = fen < 0 ? 0 - static_cast<uint64_t>(fen) : static_cast<uint64_t>(fen);
    std::snprintf(text, sizeof text, "%s%llu.%02llu", fen < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned long long>(magnitude % 100));
    return text;
}

std::string CsrfField(const WebSession& session) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(session.csrf) + "\">";
}

namespace {

constexpr std::pair<const char*, const char*> kNavigation[] = {
    {"今日", "index.jsp"},    {"流水", "bookings.jsp"}, {"待核对", "reconcile.jsp"}, {"会员", "members.jsp"},
    {"商品", "products.jsp"}, {"库存", "stock.jsp"},    {"提成", "commissions.jsp"},
};

std::string head(std::string_view title) {
    return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + Escape(title) +
           " - 后台管理</title><link rel=\"stylesheet\" href=\"/corp/site.css\"></head><body>";
}

}  // namespace

std::string Layout(const WebSession& session, std::string_view title, std::string_view active,
                   const std::string& body) {
    std::string html = head(title) + "<header><nav><span class=\"brand\">后台管理</span>";
    // The item whose caption equals `active` gets class "active"; SendError passes "", so no item
    // is marked.
    for (const auto& [caption, page] : kNavigation)
        html += std::string("<a href=\"/corp/") + page + "\"" + (active == caption ? " class=\"active\"" : "") +
                ">" + caption + "</a>";
    // Signing out is a POST carrying the session's CSRF token, which the logout route checks.
    html += "</nav><div class=\"user\">" + Escape(session.user.merchantName) + " · " + Escape(session.user.name) +
            "<form method=\"post\" action=\"/corp/logout.jsp\">" + CsrfField(session) +
            "<button type=\"submit\" id=\"logout\">退出</button></form></div></header><main><h1>" + Escape(title) +
            "</h1>" + body + "</main></body></html>";
    return html;
}

void AddSiteHeaders(httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "same-origin");
    // With default-src 'none' and no script source, pages run no scripts; styles, images and form
    // targets must be same-origin, and framing is refused.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                        "frame-ancestors 'none'; base-uri 'none'");
}

void SendHtml(httplib::Response& response, const std::string& html, int status) {
    AddSiteHeaders(response);
    response.status = status;
    response.set_content(html, "text/html; charset=utf-8");
}

void SendError(httplib::Response& response, const WebSession* session, int status, std::string_view message) {
    const std::string body = "<p class=\"error\" id=\"error\">" + Escape(message) +
                             "</p><p>没有做任何修改。</p><p><a href=\"/corp/index.jsp\">返回首页</a></p>";
    // With a session the error sits inside the full layout; without one it gets only the bare
    // head, so no user name or navigation is shown.
    SendHtml(response, session ? Layout(*session, "出错了", "", body) : head("出错了") + body + "</body></html>",
             status);
}

void SendRedirect(httplib::Response& response, const std::string& location) {
    AddSiteHeaders(response);
    // A 303 makes the browser follow with a GET, so reloading after a POST does not resubmit the
    // form.
    response.status = 303;
    response.set_header("Location", location);
}

namespace {

// Well-formed UTF-8 without control characters (tab, newline and carriage return are allowed).
bool isCleanText(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
            ++i;
            continue;
        }
        // Lead bytes C2–DF start two-byte, E0–EF three-byte and F0–F4 four-byte sequences. Bytes
        // 80–C1 give length 0 and are rejected. Bytes F5–FF fall into the three-byte case and are
        // rejected by the next check, which also rejects a sequence cut short at the end.
        size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (length == 0 || (c >= 0xF0 && c > 0xF4) || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> Parameter(const httplib::Request& request, const char* name, size_t maxBytes) {
    // Because absence and emptiness read alike, a caller that must tell them apart checks
    // has_param itself, as BookingsPage does.
    if (!request.has_param(name)) return std::string();
    std::string value = request.get_param_value(name);
    if (value.size() > maxBytes || !isCleanText(value)) return std::nullopt;
    return value;
}

bool IsDay(const std::string& text) {
    int year = 0, month = 0, day = 0;
    char tail = 0;
    // sscanf returns 3 only when nothing follows the day; any trailing character is read by %c and
    // makes it 4.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3)
        return false;
    // %4d and %2d also accept fewer digits, so the dashes are required at positions 4 and 7 as
    // well.
    if (text[4] != '-' || text[7] != '-' || year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is divisible by 400 and so is leap, giving February 29 days; 2001 gives
    // 28.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string Today(int64_t now) { return BookingTimeText(now).substr(0, 10); }

std::string NextDay(const std::string& day) {
    std::tm t{};
    t.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(day.substr(5, 2)) - 1;
    // timegm normalizes an out-of-range day, so day 31 plus one rolls to the 1st of the next
    // month, and the last day of December rolls into the next year.
    t.tm_mday = std::stoi(day.substr(8, 2)) + 1;
    // Noon leaves eight hours of margin either side, so the shift below cannot move the date.
    t.tm_hour = 12;
    std::time_t moved = timegm(&t);
    std::tm next{};
    gmtime_r(&moved, &next);
    // Subtracting 8 hours before BookingTimeText, which Today relies on for UTC+8 text, makes this
    // instant read as 12:00 on the moved date.
    return BookingTimeText(static_cast<int64_t>(moved) - 8 * 3600).substr(0, 10);
}

std::optional<int64_t> IdOf(const std::string& text) { return PrepaidBooking::parseKey(text); }

// "12.3" gives 1230, "12" gives 1200 and "0.05" gives 5; "12.", ".5", "1.234", "-1" and whole
// parts of eight digits give nullopt.
std::optional<int64_t> FenOf(const std::string& text) {
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 7 || fraction.size() > 2 || (dot != std::string::npos && fraction.empty()))
        return std::nullopt;
    for (char c : whole + fraction)
        if (c < '0' || c > '9') return std::nullopt;
    while (fraction.size() < 2) fraction += '0';
    // With at most seven whole digits the result stays below 10^9, so neither stoll nor the
    // multiplication can overflow.
    return std::stoll(whole) * 100 + std::stoll(fraction);
}

}  // namespace Server::Web
