// The booking guard: one booking under way at a time, replies matched to the outstanding request only,
// the states of a two-step booking, unknown outcomes and their resolution, and the journal line of each step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "member/BookingGuard.h"

using namespace Member;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// m_dir is declared before m_guard, so the temporary folder already exists when the guard's
// initializer calls journal(). lines() reads back through a second journal object on the same
// path, so each test checks what reached disk rather than the guard's own view.
class BookingGuardTest : public ::testing::Test {
protected:
    BookingJournal journal() const { return BookingJournal(m_dir.path().toStdString() + "/journal"); }
    // (step, result) of every journal line.
    std::vector<std::pair<std::string, std::string>> lines() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const JournalEntry& e : journal().readAll()) out.emplace_back(e.step, e.result);
        return out;
    }
    QTemporaryDir m_dir;
    BookingGuard m_guard{"checkout", journal()};
    // Card, member and amount in fen that every journal line of a booking made from these facts
    // must carry.
    const BookingFacts m_facts{"100001", "张伟", 2835};
};

// Walks one booking through every state of a two-step payment: a refused STOCK_OUT leaves the
// payment booked and is sent again before completion.
TEST_F(BookingGuardTest, ATwoStepBookingFromSentToCompletedWithARefusedStepSentAgain) {
    const std::optional<std::string> id = m_guard.begin(m_facts, "CONSUME");
    ASSERT_TRUE(id);
    EXPECT_FALSE(m_guard.begin(m_facts, "CONSUME")) << "one booking under way at a time";
    // answers() matches only the step of the request now outstanding, so a STOCK_OUT reply is
    // turned away while CONSUME is awaited.
    EXPECT_FALSE(m_guard.answers("STOCK_OUT"));
    EXPECT_FALSE(m_guard.sendNext("STOCK_OUT")) << "nothing is booked yet";
    ASSERT_TRUE(m_guard.answers("CONSUME"));
    // succeeded(false, ...) means further steps follow: the state becomes Booked and the serial
    // and balance are kept for later lines.
    m_guard.succeeded(false, "S1", 97165);
    EXPECT_EQ(m_guard.state(), BookingState::Booked);
    EXPECT_FALSE(m_guard.answers("CONSUME")) << "a second CONSUME reply answers nothing";

    ASSERT_TRUE(m_guard.sendNext("STOCK_OUT"));
    EXPECT_FALSE(m_guard.sendNext("STOCK_OUT")) << "one request outstanding";
    // A refusal of a later step does not undo the booked payment; the booking stays under way with
    // stepRefused set, so the same step may be sent again.
    m_guard.refused(3);
    EXPECT_EQ(m_guard.state(), BookingState::Booked);
    EXPECT_TRUE(m_guard.booking()->stepRefused);
    EXPECT_TRUE(m_guard.underWay());
    ASSERT_TRUE(m_guard.sendNext("STOCK_OUT"));
    ASSERT_TRUE(m_guard.answers("STOCK_OUT"));
    // No serial is passed here, yet the booking still reports S1 from the first step.
    m_guard.succeeded(true);
    EXPECT_EQ(m_guard.state(), BookingState::Completed);
    EXPECT_FALSE(m_guard.underWay());
    EXPECT_EQ(m_guard.booking()->id, *id);
    EXPECT_EQ(m_guard.booking()->serial, "S1");

    EXPECT_THAT(lines(), ElementsAre(Pair("CONSUME", "sent"), Pair("CONSUME", "booked"),
                                     Pair("STOCK_OUT", "sent"), Pair("STOCK_OUT", "refused"),
                                     Pair("STOCK_OUT", "sent"), Pair("STOCK_OUT", "completed")));
    // Each of the six lines carries the booking id and the facts; refusal code 3 lands on line
    // index 3 and the completion line, index 5, holds the serial and balance.
    const std::vector<JournalEntry> all = journal().readAll();
    for (const JournalEntry& e : all) {
        EXPECT_EQ(e.booking, *id);
        EXPECT_EQ(e.card, "100001");
        EXPECT_EQ(e.amountFen, 2835);
    }
    EXPECT_EQ(all[3].code, 3);
    EXPECT_EQ(all[5].serial, "S1");
    EXPECT_EQ(all[5].balanceFen, 97165);
    // Once Completed, begin() accepts a new booking with a fresh id.
    EXPECT_TRUE(m_guard.begin(m_facts, "CONSUME")) << "a new entry may be booked";
    EXPECT_NE(m_guard.booking()->id, *id);
}

TEST_F(BookingGuardTest, AReplyWithNothingOutstandingIsJournalledAndAppliedToNothing) {
    // A reply with nothing outstanding is journalled with an empty booking id and starts nothing,
    // so the following begin() still succeeds.
    m_guard.unmatched("CONSUME", 0, "S9");
    ASSERT_TRUE(m_guard.begin(m_facts, "CONSUME"));
    m_guard.refused(2);
    EXPECT_EQ(m_guard.state(), BookingState::Refused);
    EXPECT_FALSE(m_guard.answers("CONSUME"));
    m_guard.succeeded(true, "S10");  // a late duplicate changes nothing
    EXPECT_EQ(m_guard.state(), BookingState::Refused);

    const std::vector<JournalEntry> all = journal().readAll();
    // Unmatched, sent, refused: the late success reply added no line.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].result, "unmatched");
    EXPECT_EQ(all[0].booking, "");
    EXPECT_EQ(all[0].serial, "S9");
    EXPECT_EQ(all[2].result, "refused");
}

TEST_F(BookingGuardTest, UnknownOutcomesAndTheirResolution) {
    // Lost before anything was booked: unknown, until the cashier says how it went.
    ASSERT_TRUE(m_guard.begin(m_facts, "CONSUME"));
    // connectionLost() reports true only while a request is outstanding; the booking then turns
    // Unknown but stays under way.
    EXPECT_TRUE(m_guard.connectionLost());
    EXPECT_FALSE(m_guard.connectionLost()) << "nothing is outstanding any more";
    EXPECT_EQ(m_guard.state(), BookingState::Unknown);
    EXPECT_TRUE(m_guard.underWay());
    EXPECT_FALSE(m_guard.begin(m_facts, "CONSUME")) << "never a silent second payment";
    // From Unknown, abandon() is ignored, but resolvePaid() closes it as Abandoned and journals
    // "paid" with an empty step.
    m_guard.abandon();
    EXPECT_EQ(m_guard.state(), BookingState::Unknown) << "only a booked booking is abandoned";
    m_guard.resolvePaid();
    EXPECT_EQ(m_guard.state(), BookingState::Abandoned);

    // Unreadable: unknown, resolved as not paid, then paid afresh.
    ASSERT_TRUE(m_guard.begin(m_facts, "CONSUME"));
    // unknown() handles an unreadable reply; resolveUnpaid() then turns it into Refused, which
    // frees begin() for a fresh payment.
    m_guard.unknown();
    m_guard.resolveUnpaid();
    EXPECT_EQ(m_guard.state(), BookingState::Refused);
    ASSERT_TRUE(m_guard.begin(m_facts, "CONSUME"));

    // Lost on a later step: the payment stays booked and the step may go again.
    m_guard.succeeded(false, "S2");
    ASSERT_TRUE(m_guard.sendNext("STOCK_OUT"));
    // The connection is lost while STOCK_OUT is outstanding, but the payment was already booked,
    // so the state stays Booked and abandon() is accepted.
    EXPECT_TRUE(m_guard.connectionLost());
    EXPECT_EQ(m_guard.state(), BookingState::Booked);
    m_guard.abandon();
    EXPECT_EQ(m_guard.state(), BookingState::Abandoned);

    EXPECT_THAT(lines(),
                ElementsAre(Pair("CONSUME", "sent"), Pair("CONSUME", "unknown"), Pair("", "paid"),
                            Pair("CONSUME", "sent"), Pair("CONSUME", "unknown"), Pair("", "unpaid"),
                            Pair("CONSUME", "sent"), Pair("CONSUME", "booked"), Pair("STOCK_OUT", "sent"),
                            Pair("STOCK_OUT", "unknown"), Pair("", "abandoned")));
    // Every booking above ended with paid, unpaid or abandoned, so none is left unresolved.
    EXPECT_TRUE(journal().unresolved().empty());
}

TEST_F(BookingGuardTest, ARequestThatNeverWentOutLeavesNoBooking) {
    ASSERT_TRUE(m_guard.begin(m_facts, "CONSUME"));
    // notSent() drops the booking entirely and its "not-sent" line closes it in the journal.
    m_guard.notSent();
    EXPECT_EQ(m_guard.booking(), nullptr);
    EXPECT_FALSE(m_guard.underWay());
    EXPECT_THAT(lines(), ElementsAre(Pair("CONSUME", "sent"), Pair("CONSUME", "not-sent")));
    EXPECT_TRUE(journal().unresolved().empty());
}

TEST_F(BookingGuardTest, AJournalThatCannotBeWrittenIsReportedAndTheBookingGoesOn) {
    // A plain file where the journal folder should be makes each append fail; both failures, for
    // "sent" and "completed", reach the callback while the state still advances.
    std::ofstream(m_dir.path().toStdString() + "/journal") << "a file where the folder should be";
    int failures = 0;
    m_guard.setJournalFailed([&failures] { ++failures; });
    ASSERT_TRUE(m_guard.begin(m_facts, "CONSUME"));
    m_guard.succeeded(true, "S1");
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(m_guard.state(), BookingState::Completed);
}

}  // namespace
