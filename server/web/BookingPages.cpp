// 今日, 流水, 待核对 and 提成: what the booking log tells.
#include <algorithm>

#include "server/data/BookingQueries.h"
#include "server/web/Html.h"
#include "server/web/ListView.h"
#include "server/web/Pages.h"

namespace Server::Web {

namespace {

// The day a page shows: the request's, or today; nullopt when it is not a day.
std::optional<std::string> dayOf(PageContext& page) {
    // Parameter yields "" both when "day" is absent and when it is sent empty, so both cases
    // become today; only an over-long or control-character value gives nullopt at this step.
    std::optional<std::string> day = Parameter(page.request, "day", 10);
    if (!day) return std::nullopt;
    if (day->empty()) return Today(page.now);
    // A value that is present but is not a real calendar day, such as a thirtieth of February, is
    // refused.
    if (!IsDay(*day)) return std::nullopt;
    return day;
}

// Draws the day's takings as a 24-bar SVG chart, scaled so the busiest hour's bar is 180 pixels
// tall above the baseline at y=210.
std::string hourChart(const Corp::DayTotals& totals) {
    // The floor of 1 keeps the division below from dividing by zero on a day with no takings; the
    // loop reads entries 0 to 23, so takingsByHourFen must hold at least 24 values.
    const int64_t highest = std::max<int64_t>(1, *std::max_element(totals.takingsByHourFen.begin(),
                                                                   totals.takingsByHourFen.end()));
    std::string svg = "<svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"760\" height=\"240\" "
                      "viewBox=\"0 0 760 240\" role=\"img\" aria-label=\"按小时营业额\">"
                      "<line x1=\"30\" y1=\"210\" x2=\"750\" y2=\"210\" stroke=\"#888\"/>";
    for (size_t hour = 0; hour < 24; ++hour) {
        const int64_t fen = totals.takingsByHourFen[hour];
        // Bars scale linearly to the busiest hour: with highest 50000 fen, an hour of 12500 fen
        // gets 12500*180/50000 = 45 pixels, so its rect starts at y=165. Any hour with takings
        // gets at least one pixel; an hour with none gets no bar.
        const int64_t height = fen > 0 ? std::max<int64_t>(1, fen * 180 / highest) : 0;
        // Hours sit 30 pixels apart from x=34, each bar 22 wide, with its label centered at x+11;
        // hour 23 ends at 34+690+22 = 746, inside the 760 width.
        const int64_t x = 34 + static_cast<int64_t>(hour) * 30;
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(210 - height) +
               "\" width=\"22\" height=\"" + std::to_string(height) + "\" fill=\"#3a7bd5\"><title>" +
               std::to_string(hour) + " 时：" + Yuan(fen) + " 元</title></rect>";
        svg += "<text x=\"" + std::to_string(x + 11) + "\" y=\"228\" font-size=\"11\" text-anchor=\"middle\">" +
               std::to_string(hour) + "</text>";
    }
    // When no hour had takings, highest holds the floor of 1 and the caption shows 0 instead.
    svg += "<text x=\"30\" y=\"16\" font-size=\"12\">最高 " + Yuan(highest == 1 ? 0 : highest) +
           " 元/小时</text></svg>";
    return svg;
}

// A GET form that resubmits the chosen day to `action`; the day is escaped because it comes from
// the request.
std::string dayForm(const char* action, const std::string& day) {
    return std::string("<form method=\"get\" action=\"") + action +
           "\" class=\"filters\"><label>日期 <input type=\"date\" name=\"day\" id=\"day\" value=\"" + Escape(day) +
           "\"></label><button type=\"submit\">查询</button></form>";
}

}  // namespace

void TodayPage(PageContext& page) {
    // nullopt here means the day was over-long, held a control character or was not a real day; an
    // absent or empty day has already become today.
    std::optional<std::string> day = dayOf(page);
    if (!day) return InvalidInput(page, "日期");
    Corp::DayTotals totals;
    // When ReadDayTotals returns false the page answers with StorageFailure and shows no totals.
    if (!Corp::ReadDayTotals(page.db, page.session.user.merchantCode, *day, totals)) return StorageFailure(page);
    std::string body = dayForm("index.jsp", *day);
    body += "<div class=\"totals\"><div><span>营业额</span><b id=\"takings\">" + Yuan(totals.takingsFen) +
            "</b></div><div><span>会员充值</span><b id=\"recharges\">" + Yuan(totals.rechargeFen) +
            "</b></div><div><span>积分抵用</span><b>" + std::to_string(totals.pointsUsed) +
            "</b></div><div><span>流水笔数</span><b id=\"count\">" + std::to_string(totals.bookings) +
            "</b></div></div><h2>按小时营业额</h2>" + hourChart(totals) + "<h2>按门店、收银台、收银员</h2>";
    // The single condition limits the rows by shop, till and cashier to the shown day, and the
    // export file name carries that day.
    ListView view{Corp::TakingsList(), {Corp::TakingsOf(*day)}, "", 0, "takings-" + *day + ".csv"};
    // When AppendList returns false the handler stops without sending this page.
    if (!AppendList(page, view, body)) return;
    SendHtml(page.response, Layout(page.session, "今日营业 " + *day, "今日", body));
}

void BookingsPage(PageContext& page) {
    // has_param tells an absent day from an empty one, which Parameter cannot: a first visit with
    // no day shows today, while a submitted empty day lists every date, as the hint below says.
    const bool firstVisit = !page.request.has_param("day");
    std::optional<std::string> day = Parameter(page.request, "day", 10);
    std::optional<std::string> shop = Parameter(page.request, "shop", 50);
    std::optional<std::string> card = Parameter(page.request, "card", 50);
    std::optional<std::string> kind = Parameter(page.request, "kind", 30);
    std::optional<std::string> serial = Parameter(page.request, "serial", 50);
    // Every filter is bounded in bytes (day 10, kind 30, the others 50) and checked as clean UTF-8
    // before any of them is used.
    if (!day || !shop || !card || !kind || !serial) return InvalidInput(page, "查询条件过长或含有非法字符");
    if (firstVisit) *day = Today(page.now);
    if (!day->empty() && !IsDay(*day)) return InvalidInput(page, "日期");
    const auto shops = Corp::ShopsOf(page.db, page.session.user.merchantCode);
    // A shop code that is not among this merchant's own shops is refused before any query runs.
    if (!shop->empty() && std::none_of(shops.begin(), shops.end(), [&](const auto& s) { return s.first == *shop; }))
        return InvalidInput(page, "门店");
    const auto& kinds = Corp::BookingKinds();
    // The kind must be one of the fixed codes from BookingKinds; an empty kind means every kind.
    if (!kind->empty() &&
        std::none_of(kinds.begin(), kinds.end(), [&](const Corp::BookingKind& k) { return *kind == k.code; }))
        return InvalidInput(page, "类型");

    ListView view{Corp::BookingList(), {}, "", 0, "bookings.csv"};
    // A card or serial number finds few rows by its own index; without one, a day sorted by amount is read
    // in the day-and-amount index's order.
    const bool byAmount = SortColumn(page.request, view.list) == Corp::BookingAmountColumn() && card->empty() &&
                          serial->empty();
    if (!day->empty()) view.conditions.push_back(Corp::BookedOn(*day, NextDay(*day), byAmount));
    // Each non-empty filter adds one condition with a ? placeholder, and its value travels
    // separately from the SQL text.
    if (!shop->empty()) view.conditions.push_back({"b.shop_code = ?", {*shop}});
    if (!card->empty()) view.conditions.push_back({"b.card_number = ?", {*card}});
    if (!kind->empty()) view.conditions.push_back({"b.kind = ?", {*kind}});
    if (!serial->empty()) view.conditions.push_back({"b.serial_number = ?", {*serial}});

    std::string body = "<form method=\"get\" action=\"bookings.jsp\" class=\"filters\"><label>日期 <input "
                       "type=\"date\" name=\"day\" id=\"day\" value=\"" + Escape(*day) +
                       "\"></label><label>门店 <select name=\"shop\"><option value=\"\">全部</option>";
    // The option matching the current shop filter is marked selected, so the form keeps its state
    // across searches.
    for (const auto& [code, name] : shops)
        body += "<option value=\"" + Escape(code) + "\"" + (code == *shop ? " selected" : "") + ">" + Escape(name) +
                "</option>";
    body += "</select></label><label>卡号 <input name=\"card\" id=\"card\" maxlength=\"50\" value=\"" +
            Escape(*card) + "\"></label><label>类型 <select name=\"kind\"><option value=\"\">全部</option>";
    for (const Corp::BookingKind& k : kinds)
        body += std::string("<option value=\"") + k.code + "\"" + (*kind == k.code ? " selected" : "") + ">" +
                k.name + "</option>";
    body += "</select></label><label>流水号 <input name=\"serial\" maxlength=\"50\" value=\"" + Escape(*serial) +
            "\"></label><button type=\"submit\" id=\"search\">查询</button></form><p class=\"hint\">日期留空查询全部日期。</p>";
    if (!AppendList(page, view, body)) return;
    SendHtml(page.response, Layout(page.session, "流水", "流水", body));
}

namespace {

// "YYYY-MM-DDTHH:MM" (a datetime-local field) as "YYYY-MM-DD HH:MM:00"; nullopt when it is not one.
std::optional<std::string> momentOf(const std::string& text) {
    // The length and the fixed positions of 'T' and ':' pin the layout, and IsDay checks the date
    // part; the four time digits are checked next.
    if (text.size() != 16 || text[10] != 'T' || text[13] != ':' || !IsDay(text.substr(0, 10))) return std::nullopt;
    for (size_t i : {11, 12, 14, 15})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // With those four digits already checked, stoi cannot throw here; an hour above 23 or a minute
    // above 59, such as "T24:00", gives nullopt.
    if (std::stoi(text.substr(11, 2)) > 23 || std::stoi(text.substr(14, 2)) > 59) return std::nullopt;
    // Seconds are fixed at :00, so results like "YYYY-MM-DD 09:30:00" all have one width and
    // compare in time order as plain strings.
    return text.substr(0, 10) + " " + text.substr(11, 5) + ":00";
}

}  // namespace

void ReconcilePage(PageContext& page) {
    std::optional<std::string> card = Parameter(page.request, "card", 50);
    std::optional<std::string> from = Parameter(page.request, "from", 16);
    std::optional<std::string> to = Parameter(page.request, "to", 16);
    std::optional<std::string> amount = Parameter(page.request, "amount", 12);
    if (!card || !from || !to || !amount) return InvalidInput(page, "查询条件过长或含有非法字符");
    std::string body =
        "<p class=\"hint\">小票上写着“请向后台核对”时：输入小票上的卡号、时间（前后各留几分钟）和金额，"
        "查出这笔是否已经记账。</p><form method=\"get\" action=\"reconcile.jsp\" class=\"filters\">"
        "<label>卡号 <input name=\"card\" id=\"card\" maxlength=\"50\" required value=\"" + Escape(*card) +
        "\"></label><label>从 <input type=\"datetime-local\" name=\"from\" id=\"from\" required value=\"" +
        Escape(*from) + "\"></label><label>到 <input type=\"datetime-local\" name=\"to\" id=\"to\" required value=\"" +
        Escape(*to) + "\"></label><label>金额（可空） <input name=\"amount\" id=\"amount\" maxlength=\"12\" value=\"" +
        Escape(*amount) + "\"></label><button type=\"submit\" id=\"search\">核对</button></form>";
    // Until card, from or to is sent only the form is shown; once any one of them is sent, all
    // three are required and the amount stays optional.
    if (!card->empty() || !from->empty() || !to->empty()) {
        std::optional<std::string> start = momentOf(*from);
        std::optional<std::string> end = momentOf(*to);
        // -1 stands for any amount, since the list below adds an amount condition only when fen >=
        // 0; an amount that FenOf rejects gives nullopt instead.
        std::optional<int64_t> fen = amount->empty() ? std::optional<int64_t>(-1) : FenOf(*amount);
        // start and end share one fixed width, so comparing the strings orders them in time; an
        // empty or backward window is an input error.
        if (card->empty() || !start || !end || *start >= *end) return InvalidInput(page, "卡号或时间段");
        if (!fen) return InvalidInput(page, "金额");
        // The end minute is included.
        const std::string until = end->substr(0, 17) + "60";
        int64_t found = Corp::CountCardBookings(page.db, page.session.user.merchantCode, *card, *start, until, *fen);
        // A negative count from CountCardBookings is treated as a storage failure.
        if (found < 0) return StorageFailure(page);
        // The verdict shows the end minute as entered rather than the widened bound.
        body += found == 0 ? "<p class=\"verdict none\" id=\"verdict\">没有找到：卡号 " + Escape(*card) + " 在 " +
                                 Escape(*start) + " 至 " + Escape(end->substr(0, 16)) +
                                 " 之间没有这样的流水，这笔没有记账。</p>"
                           : "<p class=\"verdict found\" id=\"verdict\">找到 " + std::to_string(found) +
                                 " 笔流水，已经记账：</p>";
        // The list is filtered by the same card, window and amount that were passed to the count
        // above.
        ListView view{Corp::BookingList(), {{"b.card_number = ?", {*card}}, Corp::BookedBetween(*start, until)},
                      "", 0, "reconcile.csv"};
        if (*fen >= 0) view.conditions.push_back({"b.amount_fen = ?", {*fen}});
        if (!AppendList(page, view, body)) return;
    }
    SendHtml(page.response, Layout(page.session, "待核对", "待核对", body));
}

void CommissionsPage(PageContext& page) {
    std::optional<std::string> day = Parameter(page.request, "day", 10);
    std::optional<std::string> staff = Parameter(page.request, "staff", 50);
    // One message covers both fields; the day is optional, but when given it must be a real day.
    if (!day || !staff || (!day->empty() && !IsDay(*day))) return InvalidInput(page, "日期或员工");
    ListView view{Corp::CommissionList(), {}, "", 0, "commissions.csv"};
    // Without a day, the commissions of every day are listed.
    if (!day->empty()) view.conditions.push_back({"c.day = ?", {*day}});
    // ContainsPattern turns the text into a LIKE pattern, matched against the staff name, or
    // against c.staff_key when the name is NULL; ESCAPE '\' lets a backslash in the pattern mark %
    // and _ as literal characters.
    if (!staff->empty())
        view.conditions.push_back({"COALESCE(st.name, c.staff_key) LIKE ? ESCAPE '\\'", {Corp::ContainsPattern(*staff)}});
    std::string body = "<form method=\"get\" action=\"commissions.jsp\" class=\"filters\"><label>日期 <input "
                       "type=\"date\" name=\"day\" value=\"" + Escape(*day) +
                       "\"></label><label>员工 <input name=\"staff\" maxlength=\"50\" value=\"" + Escape(*staff) +
                       "\"></label><button type=\"submit\">查询</button></form>";
    if (!AppendList(page, view, body)) return;
    SendHtml(page.response, Layout(page.session, "提成", "提成", body));
}

}  // namespace Server::Web
