// The web back office's page kit: escaping, the layout every page shares, error pages and form values.
// Every text that reaches a page goes through Escape; every page is answered with the same safety headers.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/web/WebSessions.h"

namespace Server::Web {

// HTML text and attribute values: & < > " ' escaped.
std::string Escape(std::string_view text);
// A query-string component.
std::string UrlEncode(std::string_view text);
// Fen as yuan with two decimals ("-12.30").
std::string Yuan(int64_t fen);

// The whole page: the head, the navigation (`active` names the current item, e.g. "今日"), the signed-in
// user with "退出", then `body`.
std::string Layout(const WebSession& session, std::string_view title, std::string_view active,
                   const std::string& body);
// The hidden field every form of a signed-in page carries.
std::string CsrfField(const WebSession& session);

// Answers with a page and the site's headers (no caching, a strict content policy).
void SendHtml(httplib::Response& response, const std::string& html, int status = 200);
// An error page: the status, a sentence saying what was wrong and that nothing was changed, a way back.
void SendError(httplib::Response& response, const WebSession* session, int status, std::string_view message);
// A redirect after a post (303) or to the sign-in page.
void SendRedirect(httplib::Response& response, const std::string& location);
// The site's headers, for answers that are not pages (the export).
void AddSiteHeaders(httplib::Response& response);

// A request parameter, or "" when absent. Values longer than `maxBytes` or not valid UTF-8, or holding a
// control character, are an input error (nullopt).
std::optional<std::string> Parameter(const httplib::Request& request, const char* name, size_t maxBytes = 100);

// "YYYY-MM-DD" that names a real day.
bool IsDay(const std::string& text);
// Today at UTC+8, "YYYY-MM-DD".
std::string Today(int64_t now);
// The day after a valid day.
std::string NextDay(const std::string& day);
// A positive decimal id of at most 18 digits; nullopt otherwise.
std::optional<int64_t> IdOf(const std::string& text);
// Yuan with at most two decimals, 0 to 9,999,999.99, as fen; nullopt otherwise.
std::optional<int64_t> FenOf(const std::string& text);

}  // namespace Server::Web
