/*
 * Runs the booking state machine for one dialog, holding at most one Booking at a time. Each call
 * first checks the current state and the outstanding flag. A call that does not fit returns
 * without a change or a journal line; otherwise it changes the state and appends the journal line
 * before returning. begin starts a booking and sendNext chains a later step. succeeded, refused,
 * unknown and notSent settle the request that is out, and the cashier's decisions end a Booked or
 * Unknown booking.
 */
#include "member/BookingGuard.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "common/Clock.h"

namespace Member {

BookingGuard::BookingGuard(std::string dialog, BookingJournal journal)
    : m_dialog(std::move(dialog)), m_journal(std::move(journal)) {}

// The pointer stays valid only until begin replaces the booking or notSent drops it.
const Booking* BookingGuard::booking() const {
    return m_booking ? &*m_booking : nullptr;
}

BookingState BookingGuard::state() const {
    // With no booking the guard reports Completed, so callers see nothing pending.
    return m_booking ? m_booking->state : BookingState::Completed;
}

bool BookingGuard::underWay() const {
    if (!m_booking) return false;
    const BookingState s = m_booking->state;
    return s == BookingState::Sent || s == BookingState::Booked || s == BookingState::Unknown;
}

bool BookingGuard::outstanding() const {
    return m_booking && m_booking->outstanding;
}

// The id joins the UTC+8 time to the second, the process id and 32 random bits in hex. Two
// bookings started in the same second, even by two processes, then still differ with high
// probability.
std::string BookingGuard::newId() const {
    const WexoCommon::CalendarTime t = WexoCommon::NowUtc8();
    std::random_device random;
    char id[64];
    std::snprintf(id, sizeof id, "%04d%02d%02d%02d%02d%02d-%d-%08x", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, static_cast<int>(::getpid()), static_cast<unsigned>(random()));
    return id;
}

std::optional<std::string> BookingGuard::begin(BookingFacts facts, const std::string& step) {
    if (underWay()) return std::nullopt;
    // The new booking starts as Sent, with no serial or balance and its first step outstanding.
    // The "sent" line is written before the id is returned.
    m_booking = Booking{newId(), std::move(facts), BookingState::Sent, {}, {}, step, true, false};
    record(JournalResult::kSent);
    return m_booking->id;
}

bool BookingGuard::sendNext(const std::string& step) {
    // A later step may go out only from Booked with nothing outstanding. Clearing stepRefused
    // marks this as a retry.
    if (!m_booking || m_booking->state != BookingState::Booked || m_booking->outstanding) return false;
    m_booking->step = step;
    m_booking->outstanding = true;
    m_booking->stepRefused = false;
    record(JournalResult::kSent);
    return true;
}

void BookingGuard::notSent() {
    if (!outstanding()) return;
    m_booking->outstanding = false;
    // The line is written before the reset, because record reads m_booking. Dropping a first step
    // that was never sent ends underWay, so a new begin is allowed.
    record(JournalResult::kNotSent);
    if (m_booking->state == BookingState::Sent) {
        m_booking.reset();
    } else {
        m_booking->stepRefused = true;
    }
}

bool BookingGuard::answers(const std::string& step) const {
    return outstanding() && m_booking->step == step;
}

// This leaves m_booking untouched and writes a line with no booking id, which unresolved() skips.
void BookingGuard::unmatched(const std::string& step, int code, const std::string& serial) {
    JournalEntry entry;
    entry.dialog = m_dialog;
    entry.step = step;
    entry.result = JournalResult::kUnmatched;
    entry.serial = serial;
    entry.code = code;
    if (!m_journal.append(std::move(entry)) && m_journalFailed) m_journalFailed();
}

void BookingGuard::succeeded(bool last, const std::string& serial, std::optional<long long> balanceFen) {
    if (!outstanding()) return;
    m_booking->outstanding = false;
    m_booking->stepRefused = false;
    // The serial from the first step answered 0 is kept, and later steps do not replace it. The
    // balance is replaced only when one is given.
    if (m_booking->serial.empty()) m_booking->serial = serial;
    if (balanceFen) m_booking->balanceFen = balanceFen;
    m_booking->state = last ? BookingState::Completed : BookingState::Booked;
    record(last ? JournalResult::kCompleted : JournalResult::kBooked, 0);
}

void BookingGuard::refused(int code) {
    if (!outstanding()) return;
    m_booking->outstanding = false;
    // A refused first step ends the booking, since nothing was booked. A refused later step leaves
    // it Booked, so sendNext can retry that step.
    if (m_booking->state == BookingState::Sent) {
        m_booking->state = BookingState::Refused;
    } else {
        m_booking->stepRefused = true;
    }
    record(JournalResult::kRefused, code);
}

void BookingGuard::unknown() {
    if (!outstanding()) return;
    m_booking->outstanding = false;
    // A lost answer to the first step leaves the outcome Unknown for the cashier. A lost later
    // step stays Booked and may be retried.
    if (m_booking->state == BookingState::Sent) {
        m_booking->state = BookingState::Unknown;
    } else {
        m_booking->stepRefused = true;
    }
    record(JournalResult::kUnknown);
}

// The result tells the dialog whether an outcome just became unknown and must be settled when the
// connection returns.
bool BookingGuard::connectionLost() {
    if (!outstanding()) return false;
    unknown();
    return true;
}

void BookingGuard::abandon() {
    if (!m_booking || m_booking->state != BookingState::Booked || m_booking->outstanding) return;
    m_booking->state = BookingState::Abandoned;
    // Decision lines carry no step. Code -1 leaves "code" out of the JSON.
    record(JournalResult::kAbandoned, -1, true);
}

void BookingGuard::resolveDone() {
    if (!m_booking || m_booking->state != BookingState::Booked || m_booking->outstanding) return;
    m_booking->state = BookingState::Completed;
    record(JournalResult::kCompleted, -1, true);
}

void BookingGuard::resolvePaid() {
    if (!m_booking || m_booking->state != BookingState::Unknown) return;
    // "已扣款" means money was taken without a serial to finish the booking. The booking therefore
    // ends as Abandoned, while the journal keeps "paid".
    m_booking->state = BookingState::Abandoned;
    record(JournalResult::kPaid, -1, true);
}

void BookingGuard::resolveUnpaid() {
    if (!m_booking || m_booking->state != BookingState::Unknown) return;
    m_booking->state = BookingState::Refused;
    record(JournalResult::kUnpaid, -1, true);
}

// Every caller has checked that m_booking exists, and this dereferences it unguarded.
void BookingGuard::record(const char* result, int code, bool decision) {
    JournalEntry entry;
    entry.booking = m_booking->id;
    entry.dialog = m_dialog;
    if (!decision) entry.step = m_booking->step;
    entry.result = result;
    entry.card = m_booking->facts.card;
    entry.member = m_booking->facts.memberName;
    entry.amountFen = m_booking->facts.amountFen;
    entry.points = m_booking->facts.points;
    entry.detail = m_booking->facts.detail;
    entry.balanceFen = m_booking->balanceFen;
    entry.serial = m_booking->serial;
    entry.code = code;
    if (!m_journal.append(std::move(entry)) && m_journalFailed) m_journalFailed();
}

}  // namespace Member
