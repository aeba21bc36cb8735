// The pages of the web back office. Each runs for a signed-in user, under db.mutex(), with db.actor() set
// to the browser's address and the user; a post has passed its CSRF check before it runs.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>

#include "server/Database.h"
#include "server/data/CorpLists.h"
#include "server/web/WebSessions.h"

namespace Server::Web {

struct PageContext {
    Database& db;
    const WebSession& session;
    const httplib::Request& request;
    httplib::Response& response;
    int64_t now;
};

using PageHandler = void (*)(PageContext& page);

void TodayPage(PageContext& page);
void BookingsPage(PageContext& page);
void ReconcilePage(PageContext& page);
void CommissionsPage(PageContext& page);
void MembersPage(PageContext& page);
void MemberPage(PageContext& page);
void MemberStatusPost(PageContext& page);
void ProductsPage(PageContext& page);
void StockPage(PageContext& page);
void ProductPage(PageContext& page);
void ProductPost(PageContext& page);

struct ListView;

// Answers 400 with what was not valid ("输入无效：<what>").
void InvalidInput(PageContext& page, const std::string& what);
// Answers 500: the database failed.
void StorageFailure(PageContext& page);
// Renders the list into `body`, or answers the request itself (an export, a bad sort or page, a storage
// failure); false when it has answered.
bool AppendList(PageContext& page, const ListView& view, std::string& body);

// A small fixed table (a section of a detail page), escaped, with "无" when it has no rows.
std::string TableOf(const Corp::Table& table, const char* id);

// The site's style sheet.
const char* SiteStyleSheet();

}  // namespace Server::Web
