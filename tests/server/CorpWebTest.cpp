// The web back office's parts that need no browser: reading form values, CSV cells, the lists' paging and
// export chunks with their merchant scope, and the sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "server/data/BookingQueries.h"
#include "server/data/MemberQueries.h"
#include "server/data/DataAreas.h"
#include "server/web/Html.h"
#include "server/web/ListView.h"
#include "server/web/WebSessions.h"

namespace ServerTest {
namespace {

// FenOf reads a yuan amount into whole fen, so "8.88" gives 888 and "12.3" gives 1230. Digits are
// needed before the point, at most two may follow it, and 9999999.99 is the largest amount
// accepted. Signs, exponents and any trailing text give nothing.
TEST(CorpWebInput, MoneyDaysAndIdsAreReadStrictly) {
    const std::pair<const char*, std::optional<int64_t>> money[] = {
        {"0", 0}, {"8.88", 888}, {"12.3", 1230}, {"9999999.99", 999999999}, {"", std::nullopt},
        {"-1", std::nullopt}, {"1.", std::nullopt}, {".5", std::nullopt}, {"1.234", std::nullopt},
        {"10000000", std::nullopt}, {"1e3", std::nullopt}, {"1; DROP TABLE products", std::nullopt},
    };
    for (const auto& [text, fen] : money) EXPECT_EQ(Server::Web::FenOf(text), fen) << text;
    // IsDay wants zero-padded YYYY-MM-DD with dashes and a real calendar day: 2024-02-29 passes as
    // a leap day, 2026-02-29 fails. Days before 2000-01-01 are refused.
    for (const char* day : {"2026-12-14", "2024-02-29", "2000-01-01"}) EXPECT_TRUE(Server::Web::IsDay(day)) << day;
    for (const char* day : {"2026-02-29", "2026-13-01", "2026-1-01", "2026-12-14x", "", "1999-12-31", "2026/12/14"})
        EXPECT_FALSE(Server::Web::IsDay(day)) << day;
    // NextDay carries into March of a leap year and into the next year.
    EXPECT_EQ(Server::Web::NextDay("2024-02-28"), "2024-02-29");
    EXPECT_EQ(Server::Web::NextDay("2026-12-31"), "2027-01-01");
    EXPECT_EQ(Server::Web::IdOf("42"), 42);
    // IdOf takes only positive decimal ids without leading zeros; 9999999999999999999 is past the
    // int64 maximum of 9223372036854775807, so it is refused rather than wrapped.
    for (const char* id : {"", "0", "01", "-1", "1 OR 1=1", "9999999999999999999"})
        EXPECT_FALSE(Server::Web::IdOf(id)) << id;
}

TEST(CorpWebOutput, HtmlIsEscapedAndCsvCellsAreNeitherSplitNorRunAsFormulas) {
    // All five of <, >, &, " and ' are replaced, so the text is safe both between tags and inside
    // attribute values quoted either way.
    EXPECT_EQ(Server::Web::Escape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    // A cell holding a comma, a quote or a newline is wrapped in quotes, with inner quotes
    // doubled. A cell starting with =, @, + or - gets a leading apostrophe so a spreadsheet shows
    // it as text. A negative number such as -12.30 is left as it is, and non-ASCII text passes
    // unchanged.
    const std::pair<const char*, const char*> cells[] = {
        {"张伟", "张伟"},          {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"=1+1", "'=1+1"}, {"@SUM(A1)", "'@SUM(A1)"},
        {"-12.30", "-12.30"},      {"-x", "'-x"},            {"+86", "'+86"},
    };
    for (const auto& [text, field] : cells) EXPECT_EQ(Server::Web::CsvField(text), field) << text;
}

class CorpListTest : public ::testing::Test {
protected:
    // Each test gets a fresh in-memory database holding 5003 bookings, with row i having
    // amount_fen i. Every tenth row (i = 10, 20, … 5000, so 500 rows) belongs to M0002, which lets
    // a test spot a leaked row by its amount or key being a multiple of ten. The day is 1 + i % 28
    // and the card is i % 97, padded to six digits.
    void SetUp() override {
        ASSERT_TRUE(m_db.open(":memory:"));
        ASSERT_TRUE(Server::CreateSchema(m_db));
        ASSERT_TRUE(m_db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5003)"
            " INSERT INTO booking_log(merchant_code, shop_code, booked_at, kind, card_number, amount_fen)"
            " SELECT CASE WHEN i % 10 = 0 THEN 'M0002' ELSE 'M0001' END, 'S01',"
            " printf('2026-12-%02d 10:00:%02d', 1 + i % 28, i % 60), 'consume', printf('%06d', i % 97), i FROM n"));
    }
    Server::Database m_db;
};

// The test body never moves position, so a chunk that restarted or overlapped would show up as a
// repeated key in seen.
TEST_F(CorpListTest, AnExportReadsEveryRowOfTheMerchantOnceAcrossChunks) {
    std::set<int64_t> seen;
    int64_t position = 0, rows = 0, chunks = 0;
    do {
        ASSERT_TRUE(Server::Corp::ReadChunk(m_db, Server::Corp::BookingList(), "M0001", {}, position, 2000,
                                            [&](int64_t key, const std::vector<std::string>&) {
                                                EXPECT_TRUE(seen.insert(key).second) << key;
                                            },
                                            rows));
        ++chunks;
    } while (rows == 2000);
    EXPECT_EQ(seen.size(), 5003u - 500u);
    EXPECT_EQ(chunks, 3);
    for (int64_t key : seen) EXPECT_NE(key % 10, 0) << "a row of the other merchant: " << key;
}

TEST_F(CorpListTest, APageIsSortedScopedToTheMerchantAndFiltered) {
    std::vector<int64_t> amounts;
    // The fields are column, descending, offset and row limit, as in the day test below.
    Server::Corp::PageRequest page{5, true, 0, 50};  // 金额, highest first
    // The card filter is passed as SQL with a bound value. Card 000001 also matches M0002 rows
    // such as i = 680 = 7 × 97 + 1, so the merchant scope is really tested.
    ASSERT_TRUE(Server::Corp::ReadPage(m_db, Server::Corp::BookingList(), "M0001",
                                       {{"b.card_number = ?", {std::string("000001")}}}, page,
                                       [&](int64_t, const std::vector<std::string>& cells) {
                                           EXPECT_EQ(cells[4], "000001");
                                           // The cell shows the amount in yuan; multiplying by 100
                                           // and rounding turns it back into fen, so it can be
                                           // checked against the merchant's amounts.
                                           amounts.push_back(std::llround(std::stod(cells[5]) * 100));
                                       }));
    ASSERT_FALSE(amounts.empty());
    // Ascending when read backwards means the page is in descending order.
    EXPECT_TRUE(std::is_sorted(amounts.rbegin(), amounts.rend()));
    for (int64_t amount : amounts) EXPECT_NE(amount % 10, 0) << "a row of the other merchant: " << amount;
}

// A day sorted by amount is read in the day-and-amount index's order: the same rows, ties and pages as the
// day's time range sorted in full, both ways.
TEST_F(CorpListTest, ADaySortedByAmountPagesAsTheDaysFullSortDoes) {
    // Two rows fall on the day's first and last second and must be included. The two 99999 rows
    // lie one second outside the day on either side and would top a descending page if the range
    // leaked.
    ASSERT_TRUE(m_db.exec("INSERT INTO booking_log(merchant_code, shop_code, booked_at, kind, amount_fen) VALUES"
                          " ('M0001', 'S01', '2026-12-05 23:59:59', 'consume', 2000),"
                          " ('M0001', 'S01', '2026-12-05 00:00:00', 'consume', 2000),"
                          " ('M0001', 'S01', '2026-12-06 00:00:00', 'consume', 99999),"
                          " ('M0001', 'S01', '2026-12-04 23:59:59', 'consume', 99999)"));
    using Server::Corp::BookedOn;
    const int amount = Server::Corp::BookingAmountColumn();
    // The fixture and this test both rely on the amount column having this caption.
    ASSERT_EQ(std::string(Server::Corp::BookingList().columns[static_cast<size_t>(amount)].caption), "金额");
    auto read = [&](bool byAmount, bool descending, int64_t offset) {
        std::vector<int64_t> keys;
        Server::Corp::PageRequest page{amount, descending, offset, 50};
        EXPECT_TRUE(Server::Corp::ReadPage(m_db, Server::Corp::BookingList(), "M0001",
                                           {BookedOn("2026-12-05", "2026-12-06", byAmount)}, page,
                                           [&](int64_t key, const std::vector<std::string>&) { keys.push_back(key); }));
        return keys;
    };
    for (bool descending : {true, false}) {
        size_t rows = 0;
        // Eight pages of 50 run past the day's rows, so the empty pages after the end are compared
        // too.
        for (int64_t offset = 0; offset < 400; offset += 50) {
            std::vector<int64_t> keys = read(true, descending, offset);
            EXPECT_EQ(keys, read(false, descending, offset)) << "offset " << offset;
            rows += keys.size();
        }
        // Rows with i % 28 == 4 fall on 2026-12-05, and there are 179 of them. Of these, the 36
        // with i = 60 + 140m belong to M0002, leaving 143, plus the two edge rows added above
        // gives 145.
        EXPECT_EQ(rows, 145u) << "the day's rows of the merchant, its first and last second included";
    }
}

// A search for part of a name finds what reading every name would, while names are added, renamed and
// removed, and in a database whose names were there before their characters were indexed.
TEST(CorpMemberSearch, PartOfANameFindsWhatReadingEveryNameFinds) {
    Server::Database db;
    ASSERT_TRUE(db.open(":memory:"));
    ASSERT_TRUE(Server::CreateSchema(db));
    // The M0002 name 张飞 checks the merchant scope. The names 50%_off and the empty one check that
    // % and _ in a search are matched literally.
    ASSERT_TRUE(db.exec("INSERT INTO members(merchant_code, shop_code, card_number, card_type, member_name) VALUES"
                        " ('M0001', 'S01', '1', 1, '张伟'), ('M0001', 'S01', '2', 1, '李张三'),"
                        " ('M0001', 'S01', '3', 1, '王五'), ('M0001', 'S01', '4', 1, 'Anna'),"
                        " ('M0001', 'S01', '5', 1, 'anna Z'), ('M0001', 'S01', '6', 1, '50%_off'),"
                        " ('M0001', 'S01', '7', 1, ''), ('M0002', 'S01', '8', 1, '张飞')"));
    auto found = [&](const std::string& text) {
        std::set<int64_t> ids;
        Server::Corp::PageRequest page{0, false, 0, 50};
        EXPECT_TRUE(Server::Corp::ReadPage(db, Server::Corp::MemberList(), "M0001",
                                           {Server::Corp::NameContains("M0001", text)}, page,
                                           [&](int64_t key, const std::vector<std::string>&) { ids.insert(key); }));
        return ids;
    };
    auto scanned = [&](const std::string& text) {
        std::set<int64_t> ids;
        Server::Statement select = db.prepare(
            "SELECT id FROM members WHERE merchant_code = 'M0001' AND member_name LIKE ? ESCAPE '\\'");
        select.bind(1, Server::Corp::ContainsPattern(text));
        while (select.step()) ids.insert(select.columnInt(0));
        return ids;
    };
    const char* queries[] = {"张", "张伟", "伟", "张三", "A", "nN", "z", "%", "_", "50%", "%_", "无", " "};
    auto expectSame = [&](const char* when) {
        for (const char* text : queries) EXPECT_EQ(found(text), scanned(text)) << when << ": " << text;
    };
    expectSame("added");
    // The two matches are 张伟 and 李张三; 张飞 is left out because it belongs to the other merchant.
    EXPECT_EQ(found("张").size(), 2u);
    EXPECT_EQ(found("a").size(), 2u) << "letters in either case";
    ASSERT_TRUE(db.exec("UPDATE members SET member_name = '张五' WHERE card_number = '3';"
                        " UPDATE members SET member_name = 'Bob' WHERE card_number = '4';"
                        " DELETE FROM members WHERE card_number = '1'"));
    expectSame("renamed and removed");
    // This counts indexed characters, kept in lower case, that no longer occur in their member's
    // current name for the same merchant.
    Server::Statement stale = db.prepare(
        "SELECT COUNT(*) FROM member_name_chars c WHERE NOT EXISTS (SELECT 1 FROM members m WHERE m.id = c.member_id"
        " AND m.merchant_code = c.merchant_code AND instr(lower(m.member_name), c.ch) > 0)");
    ASSERT_TRUE(stale.step());
    EXPECT_EQ(stale.columnInt(0), 0) << "characters of old names and removed members are dropped";
    // After the changes, 李张三 and 张五 match, while 张伟 is gone.
    EXPECT_EQ(found("张").size(), 2u);
    EXPECT_TRUE(found("伟").empty());
    // Emptying the character table and creating the schema again must index names that were
    // already stored.
    ASSERT_TRUE(db.exec("DELETE FROM member_name_chars"));
    ASSERT_TRUE(Server::CreateSchema(db));
    expectSame("indexed afresh");
    // Anna became Bob, so only "anna Z" still matches.
    EXPECT_EQ(found("A").size(), 1u);
}

TEST(CorpWebSessions, ASessionEndsAfterEightIdleHoursOrAtSignOutAndIdsAreNeverReused) {
    Server::Web::WebSessions sessions;
    const int64_t t0 = 1'800'000'000;
    Server::WebUser user{1, "admin", "M0001", "绿叶生活超市"};
    Server::Web::WebSession first = sessions.open(user, t0);
    Server::Web::WebSession second = sessions.open(user, t0);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.csrf, second.csrf);
    EXPECT_EQ(first.id.size(), 64u);
    // The idle limit is 28800 seconds; 28799 seconds after opening, the session is still live.
    EXPECT_TRUE(sessions.find(first.id, t0 + 8 * 3600 - 1)) << "just under eight idle hours";
    // This comes 28799 seconds after the previous find, not after opening, so a successful find
    // restarts the idle time.
    EXPECT_TRUE(sessions.find(first.id, t0 + 16 * 3600 - 2)) << "each request starts the idle time afresh";
    EXPECT_FALSE(sessions.find(second.id, t0 + 8 * 3600 + 1));
    // Once expired, the session is dropped, so even an earlier time cannot bring it back.
    EXPECT_FALSE(sessions.find(second.id, t0)) << "an ended session does not come back";
    sessions.close(first.id);
    EXPECT_FALSE(sessions.find(first.id, t0 + 16 * 3600));
    EXPECT_FALSE(sessions.find("", t0));
}

}  // namespace
}  // namespace ServerTest
