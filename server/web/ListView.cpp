/*
 * Builds the HTML for a sortable, paged list and streams the same list as a CSV download. orderOf
 * checks the sort, dir and page parameters against the list's defaults, and RenderList uses the
 * result to read one page and draw headings, rows and pager. linkWith builds every heading and
 * pager link from the request's own query, so filters survive a click. StreamExport hands a shared
 * ExportState to a chunked content provider, which reads one chunk of rows per call under the
 * database mutex and passes each cell through CsvField.
 */
#include "server/web/ListView.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "server/web/Html.h"

namespace Server::Web {

namespace {

// A sort column index into the list's columns, a direction, and a page number where the first page
// is 1.
struct Order {
    int sort = 0;
    bool descending = true;
    int64_t page = 1;
};

// Starts from the list's defaults and returns nullopt when any parameter is present but invalid;
// an absent parameter keeps its default. For example, sort=7 on a five-column list gives nullopt,
// and no sort parameter gives list.defaultSort.
std::optional<Order> orderOf(const httplib::Request& request, const Corp::ListDefinition& list) {
    Order order{list.defaultSort, list.defaultDescending, 1};
    if (request.has_param("sort")) {
        std::string text = request.get_param_value("sort");
        // One or two ASCII digits only, so stoi cannot overflow and no sign or space gets through;
        // an empty value is rejected, not treated as zero.
        if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
        order.sort = std::stoi(text);
        if (order.sort >= static_cast<int>(list.columns.size())) return std::nullopt;
    }
    if (request.has_param("dir")) {
        std::string dir = request.get_param_value("dir");
        if (dir != "asc" && dir != "desc") return std::nullopt;
        order.descending = dir == "desc";
    }
    if (request.has_param("page")) {
        std::optional<int64_t> page = IdOf(request.get_param_value("page"));
        // Pages past one million are rejected.
        if (!page || *page > 1000000) return std::nullopt;
        order.page = *page;
    }
    return order;
}

// The request's own query with some parameters replaced.
std::string linkWith(const httplib::Request& request, const std::vector<std::pair<std::string, std::string>>& set) {
    // The result starts with "?" and each later pair is joined with "&", with names and values
    // URL-encoded.
    std::string query;
    auto add = [&](const std::string& name, const std::string& value) {
        query += (query.empty() ? "?" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
    };
    // Every copy of a parameter named in `set` is dropped, and "export" is always dropped, so a
    // heading or pager link never starts a download. For example, "?q=abc&page=3&export=csv" with
    // page set to 4 gives "?q=abc&page=4".
    for (const auto& [name, value] : request.params) {
        bool replaced = name == "export";
        for (const auto& entry : set) replaced = replaced || entry.first == name;
        if (!replaced) add(name, value);
    }
    for (const auto& [name, value] : set) add(name, value);
    // Escaped because the result goes straight into an href attribute.
    return Escape(request.path + query);
}

}  // namespace

std::optional<std::string> RenderList(Database& db, const WebSession& session, const httplib::Request& request,
                                      const ListView& view, bool& storageFailed) {
    // Cleared first, so nullopt with the flag still false means only that the request's parameters
    // were invalid.
    storageFailed = false;
    std::optional<Order> order = orderOf(request, view.list);
    if (!order) return std::nullopt;
    std::string html = "<table class=\"list\"><thead><tr>";
    for (size_t i = 0; i < view.list.columns.size(); ++i) {
        const bool sorted = static_cast<int>(i) == order->sort;
        // Clicking the sorted column flips its direction; any other column starts out descending.
        const bool nextDescending = sorted ? !order->descending : true;
        html += std::string("<th") + (view.list.columns[i].numeric ? " class=\"num\"" : "") + "><a href=\"" +
                linkWith(request, {{"sort", std::to_string(i)}, {"dir", nextDescending ? "desc" : "asc"}}) +
                "\">" + Escape(view.list.columns[i].caption) +
                (sorted ? (order->descending ? " ▼" : " ▲") : "") + "</a></th>";
    }
    html += "</tr></thead><tbody>";
    int64_t rows = 0;
    // Reads one row more than a page holds so the pager can tell whether a next page exists. Page
    // 3 gives offset 100 and limit 51.
    Corp::PageRequest page{order->sort, order->descending, (order->page - 1) * kRowsPerPage, kRowsPerPage + 1};
    bool read = Corp::ReadPage(db, view.list, session.user.merchantCode, view.conditions, page,
                               [&](int64_t key, const std::vector<std::string>& cells) {
                                   // The extra row is counted but not drawn, so `rows` reaching 51
                                   // is the only sign that a next page exists.
                                   if (++rows > kRowsPerPage) return;
                                   html += "<tr>";
                                   for (size_t i = 0; i < cells.size(); ++i) {
                                       html += view.list.columns[i].numeric ? "<td class=\"num\">" : "<td>";
                                       // A cell is a link only when a link page is set and it is
                                       // in linkColumn; the link carries the row key that ReadPage
                                       // passes in.
                                       if (!view.linkPage.empty() && static_cast<int>(i) == view.linkColumn)
                                           html += "<a href=\"" + view.linkPage + "?id=" + std::to_string(key) +
                                                   "\">" + Escape(cells[i]) + "</a>";
                                       else
                                           html += Escape(cells[i]);
                                       html += "</td>";
                                   }
                                   html += "</tr>";
                               });
    // The HTML built so far is thrown away; the caller answers with a storage failure.
    if (!read) {
        storageFailed = true;
        return std::nullopt;
    }
    // When there are no rows, one cell spans every column with the "no matching records" text.
    if (rows == 0)
        html += "<tr><td class=\"empty\" colspan=\"" + std::to_string(view.list.columns.size()) +
                "\">没有符合条件的记录</td></tr>";
    html += "</tbody></table><div class=\"pager\">";
    if (order->page > 1)
        html += "<a id=\"previous\" href=\"" + linkWith(request, {{"page", std::to_string(order->page - 1)}}) +
                "\">上一页</a>";
    html += "<span>第 " + std::to_string(order->page) + " 页</span>";
    // The next-page link appears only when the 51st row was read.
    if (rows > kRowsPerPage)
        html += "<a id=\"next\" href=\"" + linkWith(request, {{"page", std::to_string(order->page + 1)}}) +
                "\">下一页</a>";
    // The export link keeps the current query (filters, sort, page) and adds export=csv.
    html += "<a id=\"export\" href=\"" + linkWith(request, {{"export", "csv"}}) + "\">导出 CSV</a></div>";
    return html;
}

// Unlike RenderList, an invalid sort parameter falls back to the list default here instead of
// being rejected.
int SortColumn(const httplib::Request& request, const Corp::ListDefinition& list) {
    std::optional<Order> order = orderOf(request, list);
    return order ? order->sort : list.defaultSort;
}

bool WantsExport(const httplib::Request& request) {
    return request.has_param("export") && request.get_param_value("export") == "csv";
}

// A leading "-" followed by a digit is left alone, so "-5" stays "-5" while "-x" becomes "'-x" and
// "=1+1" becomes "'=1+1".
std::string CsvField(const std::string& text) {
    std::string field = text;
    // A cell a spreadsheet would run as a formula is kept as text.
    if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '@' || field[0] == '\t' ||
                           (field[0] == '-' && (field.size() == 1 || field[1] < '0' || field[1] > '9'))))
        field = "'" + field;
    // A field is quoted only when it holds a comma, quote, CR or LF; for example a"b becomes
    // "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

namespace {

// Shared by every call of the content provider. The merchant code and conditions are held in the
// state itself, while db and list are only pointers, so the database and the list definition must
// outlive the response.
struct ExportState {
    Database* db;
    const Corp::ListDefinition* list;
    std::string merchantCode;
    std::vector<Corp::Condition> conditions;
    int64_t position = 0;
    bool started = false;
    bool finished = false;
};

// The most rows read per provider call, which also bounds the memory one chunk takes.
constexpr int64_t kRowsPerChunk = 2000;

// Cells are joined with commas and the row ends with CRLF.
void appendRow(std::string& out, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + CsvField(cells[i]);
    out += "\r\n";
}

}  // namespace

void StreamExport(httplib::Response& response, Database& db, const WebSession& session, const ListView& view) {
    // The provider lambda captures this shared_ptr by value, so the state lives as long as the
    // provider does.
    auto state = std::make_shared<ExportState>(
        ExportState{&db, &view.list, session.user.merchantCode, view.conditions});
    AddSiteHeaders(response);
    // exportName goes into the header unescaped, inside quotes.
    response.set_header("Content-Disposition", "attachment; filename=\"" + view.exportName + "\"");
    response.set_chunked_content_provider("text/csv; charset=utf-8", [state](size_t, httplib::DataSink& sink) {
        std::string chunk;
        // Only the first call writes the byte-order mark and the caption row, ahead of that call's
        // first data rows.
        if (!state->started) {
            state->started = true;
            chunk = "\xEF\xBB\xBF";
            std::vector<std::string> captions;
            for (const Corp::Column& column : state->list->columns) captions.push_back(column.caption);
            appendRow(chunk, captions);
        }
        int64_t rows = 0;
        bool read;
        {
            // The mutex is held only for the read, not for sink.write, so a slow download does not
            // hold the database between chunks.
            std::lock_guard<std::mutex> lock(state->db->mutex());
            read = Corp::ReadChunk(*state->db, *state->list, state->merchantCode, state->conditions,
                                   state->position, kRowsPerChunk,
                                   [&](int64_t, const std::vector<std::string>& cells) { appendRow(chunk, cells); },
                                   rows);
        }
        // A failed read ends the answer without its last chunk, so the download is seen to be broken.
        if (!read) return false;
        // A failed write ends the provider; an empty chunk is not written.
        if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return false;
        // A short chunk marks the end. With 4500 rows the calls read 2000, 2000 and 500, and the
        // third call ends the answer. With exactly 4000 rows a third call reads 0 rows, writes
        // nothing, then ends it.
        if (rows < kRowsPerChunk) sink.done();
        return true;
    });
}

}  // namespace Server::Web
