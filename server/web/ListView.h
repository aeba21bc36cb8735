// A list on a page: a table of 50 rows with sortable headings, a pager, and its CSV export (UTF-8 with a
// byte-order mark, streamed a chunk at a time so an export of any length holds one chunk in memory).
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "server/data/CorpLists.h"
#include "server/web/WebSessions.h"

namespace Server::Web {

inline constexpr int64_t kRowsPerPage = 50;

struct ListView {
    const Corp::ListDefinition& list;
    std::vector<Corp::Condition> conditions;
    std::string linkPage;  // when set, the cells of `linkColumn` link to linkPage?id=<row key>
    int linkColumn = 0;
    std::string exportName;  // the export's file name
};

// The table and pager for the request's sort, dir and page, or nullopt when those are not valid. Also
// nullopt with `storageFailed` set when the database failed. The caller holds db.mutex().
std::optional<std::string> RenderList(Database& db, const WebSession& session, const httplib::Request& request,
                                      const ListView& view, bool& storageFailed);

// The column the request sorts `list` by (its default when the request names none or an invalid one).
int SortColumn(const httplib::Request& request, const Corp::ListDefinition& list);

// True when the request asks for the export (export=csv).
bool WantsExport(const httplib::Request& request);
// Answers with the export; the rows are read after the handler returns, each chunk under db.mutex(), so the
// caller must not hold it when the answer is sent.
void StreamExport(httplib::Response& response, Database& db, const WebSession& session, const ListView& view);

// A CSV field: quoted when it holds a comma, quote or line break, and kept from being read as a formula.
std::string CsvField(const std::string& text);

}  // namespace Server::Web
