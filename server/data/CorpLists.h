// The web back office's lists: one definition per list (its columns as SQL, what it reads from, the
// merchant column that scopes it), read a page at a time or in chunks for an export. Every value a user
// gives is bound, never spliced into SQL. The caller holds db.mutex().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "server/Database.h"

namespace Server::Corp {

using Value = std::variant<int64_t, std::string>;

// A condition in SQL with its bound values: {"b.card_number = ?", {"100001"}}.
struct Condition {
    std::string sql;
    std::vector<Value> values;
    // The condition picks few rows by ids of its own ("m.id IN (SELECT ...)"): the list reads those rows
    // instead of walking the merchant's index in the list's order.
    bool findsRows = false;
};

struct Column {
    const char* caption;
    const char* shown;   // SQL giving the cell's text
    const char* sortBy;  // SQL the column sorts by
    bool numeric = false;  // right-aligned
};

struct ListDefinition {
    std::vector<Column> columns;
    const char* key;             // the rowid of the list's main table: links and the order of an export
    const char* from;            // tables and joins
    const char* merchantColumn;  // compared with the signed-in user's merchant
    const char* groupBy = nullptr;  // a summary list: exported by offset, in the default order
    int defaultSort = 0;
    bool defaultDescending = true;
};

struct PageRequest {
    int sort = 0;  // column index
    bool descending = true;
    int64_t offset = 0;
    int64_t limit = 50;
};

using RowSink = std::function<void(int64_t key, const std::vector<std::string>& cells)>;

// One page of rows in the order asked for. False on a storage failure.
bool ReadPage(Database& db, const ListDefinition& list, const std::string& merchantCode,
              const std::vector<Condition>& conditions, const PageRequest& page, const RowSink& sink);

// The next rows of an export after `position`, which starts at 0 and is moved past the rows read; fewer
// than `limit` rows means the export is complete. False on a storage failure.
bool ReadChunk(Database& db, const ListDefinition& list, const std::string& merchantCode,
               const std::vector<Condition>& conditions, int64_t& position, int64_t limit, const RowSink& sink,
               int64_t& rowsRead);

// Binds values from position 1 on; returns the next position.
int BindAll(Statement& statement, const std::vector<Value>& values, int first = 1);

// A LIKE pattern that matches `text` anywhere, with its wildcards escaped (use with ESCAPE '\').
std::string ContainsPattern(const std::string& text);

}  // namespace Server::Corp

namespace Server::Corp {

// A small fixed table (a section of a detail page): captions and the rows' texts.
struct Table {
    std::vector<std::string> captions;
    std::vector<std::vector<std::string>> rows;
};
// Runs `sql` (one text column per caption) with its values. The caller holds db.mutex().
Table ReadTable(Database& db, std::vector<std::string> captions, const std::string& sql,
                const std::vector<Value>& values);

}  // namespace Server::Corp
