/*
 * Builds and runs the SQL behind the back office lists from a ListDefinition. selectRows writes
 * the select with the merchant filter and the conditions. ReadPage and ReadChunk add ordering and
 * limits, bind the values through BindAll, and pass each row to a RowSink as its key and text
 * cells. ReadPage serves one sorted page, while ReadChunk walks a whole list in pieces through a
 * position the caller keeps between calls.
 */
#include "server/data/CorpLists.h"

namespace Server::Corp {

namespace {

struct Query {
    std::string sql;
    std::vector<Value> values;
};

// SELECT key, cells FROM ... WHERE merchant AND conditions [GROUP BY]; the caller adds order and limits.
// `inKeyOrder`: the rows are read in the order of the key (a rowid), so the merchant column is kept from
// choosing an index ("+column"), which would sort the merchant's every row for each chunk; the same when a
// condition finds the rows itself.
Query selectRows(const ListDefinition& list, const std::string& merchantCode,
                 const std::vector<Condition>& conditions, const std::string& extraCondition = {},
                 bool inKeyOrder = false) {
    for (const Condition& condition : conditions) inKeyOrder = inKeyOrder || condition.findsRows;
    Query query;
    query.sql = "SELECT ";
    query.sql += list.key;
    for (const Column& column : list.columns) query.sql += std::string(", ") + column.shown;
    query.sql += std::string(" FROM ") + list.from + " WHERE " + (inKeyOrder ? "+" : "") + list.merchantColumn +
                 " = ?";
    query.values.push_back(merchantCode);
    for (const Condition& condition : conditions) {
        query.sql += " AND (" + condition.sql + ")";
        query.values.insert(query.values.end(), condition.values.begin(), condition.values.end());
    }
    if (!extraCondition.empty()) query.sql += " AND " + extraCondition;
    if (list.groupBy) query.sql += std::string(" GROUP BY ") + list.groupBy;
    return query;
}

// Column 0 is the key and the cells come from column 1 on. The same cells vector is refilled for
// every row, so a sink must copy whatever it keeps.
int64_t readRows(Statement& statement, size_t columns, const RowSink& sink) {
    int64_t count = 0;
    std::vector<std::string> cells(columns);
    while (statement.step()) {
        for (size_t i = 0; i < columns; ++i) cells[i] = statement.columnText(static_cast<int>(i) + 1);
        sink(statement.columnInt(0), cells);
        ++count;
    }
    return count;
}

}  // namespace

// Binds each value by its held type to consecutive parameters from `first`, and returns the next
// free index so callers can bind their limit and offset after it.
int BindAll(Statement& statement, const std::vector<Value>& values, int first) {
    for (const Value& value : values) {
        if (const int64_t* number = std::get_if<int64_t>(&value))
            statement.bind(first++, *number);
        else
            statement.bind(first++, std::get<std::string>(value));
    }
    return first;
}

// Puts a backslash before %, _ and backslash so the text matches literally, which LIKE honours
// only when the SQL says ESCAPE '\'. For example "5%" becomes "%5\%%", and empty text gives "%%",
// which matches every row.
std::string ContainsPattern(const std::string& text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

bool ReadPage(Database& db, const ListDefinition& list, const std::string& merchantCode,
              const std::vector<Condition>& conditions, const PageRequest& page, const RowSink& sink) {
    Query query = selectRows(list, merchantCode, conditions);
    // An out-of-range sort index falls back to the list's default. The key is added as a second
    // ordering so that rows with equal sort values keep one order and pages neither overlap nor
    // skip rows.
    int sort = page.sort >= 0 && page.sort < static_cast<int>(list.columns.size()) ? page.sort : list.defaultSort;
    const char* direction = page.descending ? " DESC" : " ASC";
    query.sql += std::string(" ORDER BY ") + list.columns[static_cast<size_t>(sort)].sortBy + direction + ", " +
                 list.key + direction + " LIMIT ? OFFSET ?";
    Statement statement = db.prepare(query.sql);
    int next = BindAll(statement, query.values);
    statement.bind(next, page.limit).bind(next + 1, page.offset);
    readRows(statement, list.columns.size(), sink);
    return !statement.failed();
}

bool ReadChunk(Database& db, const ListDefinition& list, const std::string& merchantCode,
               const std::vector<Condition>& conditions, int64_t& position, int64_t limit, const RowSink& sink,
               int64_t& rowsRead) {
    // Grouped rows have no single key to resume after, so they are read by offset in the default
    // sort. Other lists resume after the last key read, in key order, so `position` is an offset
    // in one case and a key in the other. With key 120 read last, the next chunk asks for key >
    // 120.
    const bool byOffset = list.groupBy != nullptr;
    Query query = selectRows(list, merchantCode, conditions, byOffset ? "" : std::string(list.key) + " > ?", !byOffset);
    if (byOffset) {
        const char* direction = list.defaultDescending ? " DESC" : " ASC";
        query.sql += std::string(" ORDER BY ") + list.columns[static_cast<size_t>(list.defaultSort)].sortBy +
                     direction + " LIMIT ? OFFSET ?";
    } else {
        query.sql += std::string(" ORDER BY ") + list.key + " LIMIT ?";
    }
    Statement statement = db.prepare(query.sql);
    int next = BindAll(statement, query.values);
    if (byOffset) {
        statement.bind(next, limit).bind(next + 1, position);
    } else {
        statement.bind(next, position).bind(next + 1, limit);
    }
    int64_t lastKey = position;
    rowsRead = readRows(statement, list.columns.size(), [&](int64_t key, const std::vector<std::string>& cells) {
        lastKey = key;
        sink(key, cells);
    });
    // An empty chunk leaves position unchanged and sets rowsRead to 0, which is how the caller
    // knows the list is exhausted.
    position = byOffset ? position + rowsRead : lastKey;
    return !statement.failed();
}

}  // namespace Server::Corp

namespace Server::Corp {

// Reads as many columns as there are captions, starting at column 0, as text.
Table ReadTable(Database& db, std::vector<std::string> captions, const std::string& sql,
                const std::vector<Value>& values) {
    Table table{std::move(captions), {}};
    Statement statement = db.prepare(sql);
    BindAll(statement, values);
    while (statement.step()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < table.captions.size(); ++i) row.push_back(statement.columnText(static_cast<int>(i)));
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace Server::Corp
