// The journal of bookings on disk: one synced JSON line per step in a file per day (UTC+8), read back past a
// torn last line, and the bookings whose end it does not know.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "member/BookingJournal.h"

using namespace Member;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// 2026-12-13 17:30:05 UTC: already the 14th at UTC+8.
constexpr std::time_t kEvening = 1797183005;

// Reads the file in binary so the comparison sees the exact bytes, including newlines and UTF-8
// text.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A CONSUME line of the checkout dialog with fixed facts; the serial is empty unless given.
JournalEntry entry(const std::string& booking, const char* result, const std::string& serial = {}) {
    JournalEntry e;
    e.booking = booking;
    e.dialog = "checkout";
    e.step = "CONSUME";
    e.result = result;
    e.card = "100001";
    e.member = "张伟";
    e.amountFen = 2835;
    e.serial = serial;
    return e;
}

class BookingJournalTest : public ::testing::Test {
protected:
    std::string folder() const {
        return (std::filesystem::path(m_dir.path().toStdString()) / "journal").string();
    }
    // The injected clock fixes both the time stamp and the day file's name, so the expected text
    // can be spelled out in full.
    BookingJournal journal(std::time_t at = kEvening) const {
        return BookingJournal(folder(), [at] { return at; });
    }
    QTemporaryDir m_dir;
};

TEST_F(BookingJournalTest, EachStepIsOneJsonLineOfTheDayFileAtUtc8) {
    // The serial holds a quote and a newline and the member name a backslash, so the expected line
    // checks escaping while UTF-8 text stays unescaped.
    JournalEntry step = entry("B1", JournalResult::kCompleted, "S\"1\n");
    step.member = "张\\伟";
    step.balanceFen = 97165;
    step.code = 0;
    ASSERT_TRUE(journal().append(step));
    JournalEntry points = entry("B2", JournalResult::kSent);
    points.points = 50;  // a points booking
    ASSERT_TRUE(journal().append(points));

    const std::string text = fileText(folder() + "/20261214.jsonl");
    // Two newlines in all: the escaped newline inside the serial must not split its line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(text.substr(0, text.find('\n')),
              R"({"time":"2026-12-14 01:30:05","booking":"B1","dialog":"checkout","step":"CONSUME",)"
              R"("result":"completed","card":"100001","member":"张\\伟","amountFen":2835,"balanceFen":97165,)"
              R"("serial":"S\"1\n","code":0})");
    // append() filled in the time from the clock, so once the written entry has that time it must
    // equal what is read back.
    step.time = "2026-12-14 01:30:05";
    const std::vector<JournalEntry> read = journal().readAll();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], step);
    EXPECT_EQ(read[1].booking, "B2");
    // Fields left unset read back as nullopt, and B2's code, never set, reads back as -1.
    EXPECT_EQ(read[1].balanceFen, std::nullopt);
    EXPECT_EQ(read[1].points, 50);
    EXPECT_EQ(read[0].points, std::nullopt);
    EXPECT_EQ(read[1].code, -1);
}

TEST_F(BookingJournalTest, ATornLastLineIsSkippedAndTheNextLineStandsAlone) {
    ASSERT_TRUE(journal().append(entry("B1", JournalResult::kSent)));
    // A crash in the middle of the next line.
    std::ofstream(folder() + "/20261214.jsonl", std::ios::app)
        << R"({"time":"2026-12-14 01:30:06","booking":"B1",)";
    ASSERT_TRUE(journal().append(entry("B1", JournalResult::kBooked, "S1")));
    std::ofstream(folder() + "/20261214.jsonl", std::ios::app) << "not json at all\n{}\n";

    const std::vector<JournalEntry> read = journal().readAll();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].result, JournalResult::kSent);
    EXPECT_EQ(read[1].result, JournalResult::kBooked);
    EXPECT_EQ(read[1].serial, "S1");
}

TEST_F(BookingJournalTest, AFolderThatCannotBeMadeFailsTheAppend) {
    // A plain file at the folder's path makes append() return false, and readAll() then returns an
    // empty list.
    std::ofstream(folder()) << "a file where the folder should be";
    EXPECT_FALSE(journal().append(entry("B1", JournalResult::kSent)));
    EXPECT_THAT(journal().readAll(), IsEmpty());
}

// Each case gets its own folder. A booking is unresolved when its last line is sent, unknown, or a
// refused or unsent later step after a booked payment; any other ending listed here closes it.
TEST_F(BookingJournalTest, UnresolvedBookingsAreThoseWhoseEndIsNotRecorded) {
    using namespace JournalResult;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> steps;  // (step, result)
        bool unresolved;
    };
    const Case cases[] = {
        {"sent, then the cashier was killed", {{"CONSUME", kSent}}, true},
        {"refused", {{"CONSUME", kSent}, {"CONSUME", kRefused}}, false},
        {"never went out", {{"CONSUME", kSent}, {"CONSUME", kNotSent}}, false},
        {"booked, stock-out refused",
         {{"CONSUME", kSent}, {"CONSUME", kBooked}, {"STOCK_OUT", kSent}, {"STOCK_OUT", kRefused}},
         true},
        {"booked, stock-out never went out",
         {{"CONSUME", kSent}, {"CONSUME", kBooked}, {"STOCK_OUT", kSent}, {"STOCK_OUT", kNotSent}},
         true},
        {"completed",
         {{"CONSUME", kSent}, {"CONSUME", kBooked}, {"STOCK_OUT", kSent}, {"STOCK_OUT", kCompleted}},
         false},
        {"abandoned", {{"CONSUME", kSent}, {"CONSUME", kBooked}, {"", kAbandoned}}, false},
        {"unknown", {{"CONSUME", kSent}, {"CONSUME", kUnknown}}, true},
        {"unknown, paid", {{"CONSUME", kSent}, {"CONSUME", kUnknown}, {"", kPaid}}, false},
        {"unknown, unpaid", {{"CONSUME", kSent}, {"CONSUME", kUnknown}, {"", kUnpaid}}, false},
        {"handed over", {{"CONSUME", kSent}, {"CONSUME", kBooked}, {"", kHandedOver}}, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const BookingJournal days(dir.path().toStdString());
        for (const auto& [step, result] : c.steps) {
            // Booked lines carry a serial, as the guard writes them.
            JournalEntry line = entry("B1", result, result == std::string(kBooked) ? "S1" : "");
            line.step = step;
            ASSERT_TRUE(days.append(line));
        }
        EXPECT_EQ(days.unresolved().size(), c.unresolved ? 1u : 0u) << c.name;
    }
}

TEST_F(BookingJournalTest, TheListingSpansTheDaysInTheOrderBookingsStarted) {
    using namespace JournalResult;
    // B-old and B-done start one day (86400 s) earlier, so their lines span two day files; B-done
    // completes, and the unmatched line has no booking to list.
    ASSERT_TRUE(journal(kEvening - 86400).append(entry("B-old", kSent)));
    ASSERT_TRUE(journal(kEvening - 86400).append(entry("B-done", kSent)));
    ASSERT_TRUE(journal().append(entry("B-old", kBooked, "S7")));
    ASSERT_TRUE(journal().append(entry("B-done", kCompleted, "S8")));
    ASSERT_TRUE(journal().append(entry("B-new", kSent)));
    JournalEntry unmatched = entry("", kUnmatched, "S9");
    ASSERT_TRUE(journal().append(unmatched));

    // The list follows the order bookings started, with each time taken from its first line and
    // the serial from its booked line.
    const std::vector<UnresolvedBooking> open = journal().unresolved();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].booking, "B-old");
    EXPECT_EQ(open[0].time, "2026-12-13 01:30:05");
    EXPECT_EQ(open[0].serial, "S7");
    EXPECT_EQ(open[0].member, "张伟");
    EXPECT_EQ(open[0].amountFen, 2835);
    EXPECT_EQ(open[1].booking, "B-new");

    // handOver() closes B-old in the journal, so only B-new remains unresolved.
    ASSERT_TRUE(journal().handOver(open[0]));
    const std::vector<UnresolvedBooking> left = journal().unresolved();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].booking, "B-new");
}

}  // namespace
