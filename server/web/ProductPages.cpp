// 商品 and 库存: the product and stock lists, a product's page with its movements, and its edit.
#include "common/Gbk.h"
#include "server/data/ProductQueries.h"
#include "server/web/Html.h"
#include "server/web/ListView.h"
#include "server/web/Pages.h"

namespace Server::Web {

namespace {

// What the counter's messages can carry: a specification of at most 50 GBK bytes.
constexpr size_t kMaxSpecGbkBytes = 50;

// On success, copies the accepted q text into `query` for redisplay; nullopt means q was too long
// or not accepted.
std::optional<Corp::Condition> productSearch(PageContext& page, std::string& query) {
    std::optional<std::string> q = Parameter(page.request, "q", 50);
    if (!q) return std::nullopt;
    query = *q;
    // An empty search gives the always-true condition "1", so every product is listed.
    if (query.empty()) return Corp::Condition{"1", {}};
    // Matches an exact product code, or a name that contains the text, using the pattern
    // ContainsPattern builds with backslash as the LIKE escape.
    return Corp::Condition{"p.product_code = ? OR p.name LIKE ? ESCAPE '\\'", {query, Corp::ContainsPattern(query)}};
}

// `stocked`: only products with stock rows.
void productList(PageContext& page, const Corp::ListDefinition& list, const char* action, const char* title,
                 const char* exportName, bool stocked) {
    std::string query;
    std::optional<Corp::Condition> search = productSearch(page, query);
    if (!search) return InvalidInput(page, "查询条件过长或含有非法字符");
    // Column 1 links to product.jsp?id=<row key>.
    ListView view{list, {*search}, "product.jsp", 1, exportName};
    // The stock list shows only products that have at least one product_stock row.
    if (stocked) view.conditions.push_back({"EXISTS (SELECT 1 FROM product_stock WHERE product = p.id)", {}});
    std::string body = std::string("<form method=\"get\" action=\"") + action +
                       "\" class=\"filters\"><label>编码或名称 <input name=\"q\" id=\"q\" maxlength=\"50\" value=\"" +
                       Escape(query) + "\"></label><button type=\"submit\" id=\"search\">查询</button></form>";
    if (!AppendList(page, view, body)) return;
    SendHtml(page.response, Layout(page.session, title, title, body));
}

std::string priceField(const char* label, const char* name, int64_t fen) {
    // The field's name is also its id, and the current price is shown through Yuan from its fen
    // value.
    return std::string("<label>") + label + " <input name=\"" + name + "\" id=\"" + name +
           "\" maxlength=\"10\" required value=\"" + Yuan(fen) + "\"></label>";
}

}  // namespace

void ProductsPage(PageContext& page) {
    productList(page, Corp::ProductList(), "products.jsp", "商品", "products.csv", false);
}

void StockPage(PageContext& page) { productList(page, Corp::StockList(), "stock.jsp", "库存", "stock.csv", true); }

void ProductPage(PageContext& page) {
    std::optional<int64_t> id = IdOf(page.request.get_param_value("id"));
    if (!id) return InvalidInput(page, "商品编号");
    std::optional<Corp::ProductDetail> product = Corp::ReadProduct(page.db, page.session.user.merchantCode, *id);
    if (!product) return SendError(page.response, &page.session, 404, "没有这个商品。");
    std::string body;
    if (page.request.has_param("done")) body += "<p class=\"verdict found\" id=\"done\">已保存。</p>";
    // Stock is kept in thousandths and shown with three decimals: 12345 shows as "12.345", and 7
    // shows as "0.007" because 1000 + 7 gives "1007" and substr(1) keeps "007".
    body += "<dl class=\"facts\"><dt>编码</dt><dd id=\"code\">" + Escape(product->code) + "</dd><dt>名称</dt><dd>" +
            Escape(product->name) + "</dd><dt>单位</dt><dd>" + Escape(product->unit) + "</dd><dt>库存</dt><dd>" +
            std::to_string(product->stockMilli / 1000) + "." + std::to_string(1000 + product->stockMilli % 1000).substr(1) +
            "</dd></dl><h2>修改价格和规格</h2><form method=\"post\" action=\"product.jsp\" class=\"filters\">" +
            CsrfField(page.session) + "<input type=\"hidden\" name=\"id\" value=\"" + std::to_string(product->id) +
            "\"><label>规格 <input name=\"spec\" id=\"spec\" maxlength=\"50\" value=\"" + Escape(product->spec) +
            "\"></label>" + priceField("进价", "purchase", product->purchaseFen) +
            priceField("零售价", "retail", product->retailFen) + priceField("第三价", "third", product->thirdFen) +
            priceField("会员价", "member", product->memberFen) +
            "<button type=\"submit\" id=\"save\">保存</button></form><h2>库存变动（最近 100 笔）</h2>";
    body += TableOf(Corp::ProductMovements(page.db, page.session.user.merchantCode, *id), "movements");
    SendHtml(page.response, Layout(page.session, "商品 " + product->name, "商品", body));
}

void ProductPost(PageContext& page) {
    std::optional<int64_t> id = IdOf(page.request.get_param_value("id"));
    if (!id) return InvalidInput(page, "商品编号");
    Corp::ProductEdit edit;
    // The 200 limit is only a first bound on the UTF-8 text; the real limit is the GBK length
    // checked next.
    std::optional<std::string> spec = Parameter(page.request, "spec", 200);
    std::string gbk;
    // The spec is rejected when it cannot be converted to GBK, takes more than 50 GBK bytes, or
    // holds <, >, a tab or a line break. At two GBK bytes per Chinese character, 50 bytes allow 25
    // such characters.
    if (!spec || !WexoCommon::Utf8ToGbk(*spec, gbk) || gbk.size() > kMaxSpecGbkBytes ||
        spec->find_first_of("<>\t\r\n") != std::string::npos)
        return InvalidInput(page, "规格（最多 50 字节，不能含有 < > 或收银台无法显示的字符）");
    edit.spec = *spec;
    // Pairs each form field name with the edit field it fills, so the four prices share one parse
    // and one error message.
    const std::pair<const char*, int64_t*> prices[] = {
        {"purchase", &edit.purchaseFen}, {"retail", &edit.retailFen}, {"third", &edit.thirdFen}, {"member", &edit.memberFen}};
    for (const auto& [name, fen] : prices) {
        std::optional<int64_t> value = FenOf(page.request.get_param_value(name));
        // The first invalid price rejects the whole post before UpdateProduct runs, so nothing is
        // saved.
        if (!value) return InvalidInput(page, "价格（0 至 9999999.99 元，最多两位小数）");
        *fen = *value;
    }
    switch (Corp::UpdateProduct(page.db, page.session.user.merchantCode, *id, edit)) {
    case Corp::ProductChange::Done:
        // Redirects to the product page with done=1, which shows the saved notice there.
        return SendRedirect(page.response, "/corp/product.jsp?id=" + std::to_string(*id) + "&done=1");
    case Corp::ProductChange::NoSuchProduct:
        return SendError(page.response, &page.session, 404, "没有这个商品。");
    case Corp::ProductChange::StorageFailure:
        return StorageFailure(page);
    }
}

}  // namespace Server::Web
