/*
 * Holds the helpers the back-office pages share: answering 400 or 500 through SendError, showing a
 * list or starting its export, drawing small fixed tables, and supplying the style sheet. A list
 * page calls AppendList with its ListView and stops when it returns false, because the request has
 * then been answered. Otherwise the page sends the body itself, and that body now holds the list.
 */
#include "server/web/Html.h"
#include "server/web/ListView.h"
#include "server/web/Pages.h"

namespace Server::Web {

void InvalidInput(PageContext& page, const std::string& what) {
    // The text after the colon tells the user which input was rejected.
    SendError(page.response, &page.session, 400, "输入无效：" + what);
}

void StorageFailure(PageContext& page) {
    SendError(page.response, &page.session, 500, "数据库暂时不可用，请稍后再试。");
}

bool AppendList(PageContext& page, const ListView& view, std::string& body) {
    // StreamExport only sets up a chunked provider; the rows are read after the page handler
    // returns, so the page must not send anything more.
    if (WantsExport(page.request)) {
        StreamExport(page.response, page.db, page.session, view);
        return false;
    }
    // RenderList sets `failed` only when the database read failed.
    bool failed = false;
    std::optional<std::string> table = RenderList(page.db, page.session, page.request, view, failed);
    if (!table) {
        // A storage failure gets 500; any other nullopt means a bad sort, dir or page and gets
        // 400.
        failed ? StorageFailure(page) : InvalidInput(page, "排序或页码");
        return false;
    }
    body += *table;
    return true;
}

std::string TableOf(const Corp::Table& table, const char* id) {
    // `id` is inserted unescaped into the id attribute, so callers pass literal ids.
    std::string html = std::string("<table class=\"list\" id=\"") + id + "\"><thead><tr>";
    for (const std::string& caption : table.captions) html += "<th>" + Escape(caption) + "</th>";
    html += "</tr></thead><tbody>";
    for (const auto& row : table.rows) {
        html += "<tr>";
        for (const std::string& cell : row) html += "<td>" + Escape(cell) + "</td>";
        html += "</tr>";
    }
    // With no rows, one cell spanning every caption column shows "无".
    if (table.rows.empty())
        html += "<tr><td class=\"empty\" colspan=\"" + std::to_string(table.captions.size()) + "\">无</td></tr>";
    return html + "</tbody></table>";
}

// Returns a raw string literal, so the pointer stays valid for the whole run.
const char* SiteStyleSheet() {
    return R"css(
body { font-family: "WenQuanYi Micro Hei", "Microsoft YaHei", sans-serif; margin: 0; color: #222; background: #f5f6f8; font-size: 14px; }
header { display: flex; justify-content: space-between; align-items: center; background: #24476b; color: #fff; padding: 0 16px; }
header nav a, header .brand { color: #dfe8f2; text-decoration: none; padding: 12px 10px; display: inline-block; }
header nav a.active, header nav a:hover { background: #1a3550; color: #fff; }
header .brand { font-weight: bold; color: #fff; margin-right: 12px; }
header .user form { display: inline; margin-left: 10px; }
main { padding: 12px 20px; }
h1 { font-size: 20px; margin: 8px 0 12px; }
h2 { font-size: 16px; margin: 18px 0 8px; }
form.filters { background: #fff; padding: 8px 10px; border: 1px solid #dde; margin-bottom: 10px; }
form.filters label { margin-right: 12px; white-space: nowrap; }
input, select, button { font: inherit; padding: 3px 6px; }
button { background: #3a7bd5; color: #fff; border: 0; border-radius: 3px; padding: 4px 14px; cursor: pointer; }
table { border-collapse: collapse; background: #fff; margin-bottom: 8px; }
th, td { border: 1px solid #dde; padding: 4px 8px; white-space: nowrap; }
th { background: #eef2f7; } th a { color: #24476b; text-decoration: none; }
td.num, th.num { text-align: right; } td.empty { color: #888; text-align: center; }
.pager a, .pager span { margin-right: 12px; }
.totals { display: flex; gap: 12px; margin: 10px 0; }
.totals div { background: #fff; border: 1px solid #dde; padding: 10px 18px; }
.totals span { display: block; color: #666; } .totals b { font-size: 22px; }
.error { color: #b00020; font-weight: bold; } .hint { color: #666; }
.verdict.none { color: #b00020; font-weight: bold; } .verdict.found { color: #17803d; font-weight: bold; }
dl.facts { display: grid; grid-template-columns: 8em 1fr; background: #fff; padding: 10px; border: 1px solid #dde; max-width: 520px; }
dl.facts dt { color: #666; } dl.facts dd { margin: 0 0 4px; }
img.photo { max-width: 160px; border: 1px solid #dde; float: right; }
body.login { display: flex; justify-content: center; padding-top: 80px; }
form.login { background: #fff; padding: 24px 32px; border: 1px solid #dde; display: flex; flex-direction: column; gap: 10px; width: 280px; }
)css";
}

}  // namespace Server::Web
