// 会员: the member list, a member's page, and freezing or unfreezing a card.
#include "server/data/MemberQueries.h"
#include "server/web/Html.h"
#include "server/web/ListView.h"
#include "server/web/Pages.h"

namespace Server::Web {

namespace {

// One dt/dd pair. Only the value is escaped, so labels must be literal text; `id`, when given,
// goes on the dd.
std::string fact(const char* label, const std::string& value, const char* id = nullptr) {
    return std::string("<dt>") + label + "</dt><dd" + (id ? std::string(" id=\"") + id + "\"" : "") + ">" +
           Escape(value) + "</dd>";
}

}  // namespace

void MembersPage(PageContext& page) {
    // Parameter limits q to 50 and returns nullopt for text it does not accept, which is answered
    // with 400.
    std::optional<std::string> query = Parameter(page.request, "q", 50);
    if (!query) return InvalidInput(page, "查询条件过长或含有非法字符");
    // The first column links to member.jsp?id=<row key>; the export is named members.csv.
    ListView view{Corp::MemberList(), {}, "member.jsp", 0, "members.csv"};
    // Digits are a card or a mobile number, found by their indexes; anything else is part of a name. Either
    // way the list's own order reads only the ids found.
    const std::string& merchant = page.session.user.merchantCode;
    // An empty query adds no condition and so lists every member; only a query made entirely of
    // ASCII digits takes the card-or-mobile path.
    const bool digits = !query->empty() && query->find_first_not_of("0123456789") == std::string::npos;
    // Each half of the union is limited to the session's merchant, and the same query text is
    // bound to both the card number and the mobile number.
    if (digits)
        view.conditions.push_back({"m.id IN (SELECT id FROM members WHERE merchant_code = ? AND card_number = ?"
                                   " UNION ALL SELECT id FROM members WHERE merchant_code = ? AND mobile = ?)",
                                   {merchant, *query, merchant, *query}, true});
    else if (!query->empty())
        view.conditions.push_back(Corp::NameContains(merchant, *query));
    // The accepted query is escaped back into the search box so it survives paging and sorting.
    std::string body = "<form method=\"get\" action=\"members.jsp\" class=\"filters\"><label>卡号、手机或姓名 "
                       "<input name=\"q\" id=\"q\" maxlength=\"50\" value=\"" + Escape(*query) +
                       "\"></label><button type=\"submit\" id=\"search\">查询</button></form>";
    // False means AppendList has already answered with an export or an error, so nothing more may
    // be sent.
    if (!AppendList(page, view, body)) return;
    SendHtml(page.response, Layout(page.session, "会员", "会员", body));
}

void MemberPage(PageContext& page) {
    std::optional<int64_t> id = IdOf(page.request.get_param_value("id"));
    if (!id) return InvalidInput(page, "会员编号");
    const std::string& merchant = page.session.user.merchantCode;
    // Both the merchant code and the id select the member, so a member of another merchant gets
    // the same 404 as a missing one.
    std::optional<Corp::MemberDetail> member = Corp::ReadMember(page.db, merchant, *id);
    if (!member) return SendError(page.response, &page.session, 404, "没有这个会员。");
    std::string body;
    // "done" is set by the redirect after a successful freeze or unfreeze.
    if (page.request.has_param("done")) body += "<p class=\"verdict found\" id=\"done\">已保存。</p>";
    if (!member->photoName.empty())
        body += "<img class=\"photo\" id=\"photo\" alt=\"会员照片\" src=\"/tupian/" + UrlEncode(member->photoName) + "\">";
    body += "<dl class=\"facts\">" + fact("卡号", member->cardNumber, "card") + fact("姓名", member->name) +
            fact("手机", member->mobile) + fact("卡名", member->cardName) +
            fact("卡类型", Corp::CardTypeName(member->cardType)) + fact("余额", Yuan(member->balanceFen), "balance") +
            fact("积分", std::to_string(member->points), "points") +
            fact("状态", Corp::MemberStatusName(member->status), "status") +
            fact("有效期至", member->validTo == 19990101 ? "无期限" : std::to_string(member->validTo)) +
            fact("开卡门店", member->shopCode) + "</dl>";
    // Status 0 offers a freeze form and status 1 an unfreeze form; any other status offers
    // neither. The form carries the session's CSRF field.
    if (member->status == 0 || member->status == 1) {
        const bool freeze = member->status == 0;
        body += "<form method=\"post\" action=\"member-status.jsp\">" + CsrfField(page.session) +
                "<input type=\"hidden\" name=\"id\" value=\"" + std::to_string(member->id) +
                "\"><input type=\"hidden\" name=\"action\" value=\"" + (freeze ? "freeze" : "unfreeze") +
                "\"><button type=\"submit\" id=\"" + (freeze ? "freeze" : "unfreeze") + "\">" +
                (freeze ? "冻结此卡" : "解冻此卡") + "</button></form>";
    }
    body += "<h2>套餐</h2>" + TableOf(Corp::MemberPackages(page.db, merchant, *id), "packages");
    body += "<h2>次卡</h2>" + TableOf(Corp::MemberTimesCards(page.db, merchant, *id), "times");
    body += "<h2>课程</h2>" + TableOf(Corp::MemberCourses(page.db, merchant, *id), "courses");
    body += "<h2>到店记录（最近 50 次）</h2>" + TableOf(Corp::MemberVisits(page.db, merchant, *id), "visits");
    // The link to all bookings passes the card number, URL-encoded, with an empty day; the
    // ampersand is written as &amp; because it sits inside an href.
    body += "<h2>流水（最近 50 笔）</h2>" + TableOf(Corp::MemberBookings(page.db, merchant, *id), "history") +
            "<p><a href=\"bookings.jsp?day=&amp;card=" + UrlEncode(member->cardNumber) + "\">查看全部流水</a></p>";
    SendHtml(page.response, Layout(page.session, "会员 " + member->cardNumber, "会员", body));
}

// The id is checked before the action, so a post with both wrong is answered about the id.
void MemberStatusPost(PageContext& page) {
    std::optional<int64_t> id = IdOf(page.request.get_param_value("id"));
    const std::string action = page.request.get_param_value("action");
    if (!id) return InvalidInput(page, "会员编号");
    if (action != "freeze" && action != "unfreeze") return InvalidInput(page, "操作");
    // The change is limited to the session's merchant.
    switch (Corp::SetCardFrozen(page.db, page.session.user.merchantCode, *id, action == "freeze")) {
    case Corp::CardChange::Done:
        // Redirects after success, so reloading the member page does not post the change again.
        return SendRedirect(page.response, "/corp/member.jsp?id=" + std::to_string(*id) + "&done=1");
    case Corp::CardChange::NoSuchMember:
        return SendError(page.response, &page.session, 404, "没有这个会员。");
    case Corp::CardChange::NotAllowed:
        // NotAllowed is answered with 409, separate from a missing member (404).
        return SendError(page.response, &page.session, 409, "这张卡当前的状态不能这样修改。");
    case Corp::CardChange::StorageFailure:
        return StorageFailure(page);
    }
}

}  // namespace Server::Web
