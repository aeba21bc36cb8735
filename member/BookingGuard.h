// The booking guard: one per booking dialog instance (checkout, member consumption, recharge, points,
// check-in/out, packages, punch cards, courses, item payment, card opening, stock-in). It keeps the dialog's
// booking, matches replies to it and journals every step before the caller tells the cashier.
//
// A booking is made when the cashier's entry (a sale, a dialog entry) is sent; it has an id of its own and
// belongs to that entry only, never to another with equal contents. Its steps are the requests it needs
// (CONSUME then STOCK_OUT; TIMES_ITEM_CONSUME then ADD_TIMES_COMMISSION; RECHARGE alone, ...). States:
//
//   Sent     → Booked (serial)  the first step answered 0 and more steps follow
//   Sent     → Completed        the only step answered 0
//   Sent     → Refused          the first step answered ≠ 0 (nothing was booked)
//   Sent     → Unknown          no readable answer, or the connection was lost
//   Sent     → (no booking)     notSent(): the first request could not be packed or sent
//   Booked   → Completed        the last step answered 0
//   Booked   → Booked           a later step refused or unreadable: it may be sent again
//   Booked   → Abandoned        abandon(), confirmed by the cashier (slip printed)
//   Booked   → Completed        resolveDone(): a later step's answer was lost and the cashier found it done
//   Unknown  → Abandoned        resolvePaid() ("已扣款", slip printed)
//   Unknown  → Refused          resolveUnpaid() ("未扣款")
//
// One request of the booking is outstanding at a time, and a new booking starts only when none is under way
// (Sent, Booked or Unknown), so the dialog's entry stays frozen until its booking ends. The protocol has no
// request id: the command and selector route a reply to the dialog, and a dialog with one request
// outstanding is what makes the match sound. A reply when nothing of its step is outstanding answers no
// booking: the dialog shows it, calls unmatched() and applies it to nothing.
//
// Every call that changes the booking writes its journal line (synced) before returning; a journal that
// cannot be written is reported through the journal-failure callback and the booking goes on.
// The guard lives on the window thread; it never shows anything itself.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "member/BookingJournal.h"

namespace Member {

enum class BookingState { Sent, Booked, Completed, Refused, Unknown, Abandoned };

// What a booking is about: kept with it for answers that come late, for the journal and for the slips.
struct BookingFacts {
    std::string card;        // the card number sent ("000000": a walk-in)
    std::string memberName;  // empty for a walk-in
    long long amountFen = 0;
    std::optional<long long> points = {};  // the points a points booking sends
    std::string detail = {};  // what a booking of goods sends ("项目：洗剪吹，数量：1.5"); empty for money alone
};

struct Booking {
    std::string id;
    BookingFacts facts;
    BookingState state = BookingState::Sent;
    std::string serial;  // from the first step answered 0
    std::optional<long long> balanceFen;
    std::string step;          // the request last sent
    bool outstanding = false;  // its answer has not come
    bool stepRefused = false;  // a later step was refused or unreadable and may be sent again
};

class BookingGuard {
public:
    // `dialog` names the dialog in the journal ("checkout", "member-consume", ...).
    BookingGuard(std::string dialog, BookingJournal journal);

    // The last booking started (an ended one stays readable until the next starts); null before the first.
    [[nodiscard]] const Booking* booking() const;
    // A booking is under way (Sent, Booked or Unknown): its entry is frozen and no other may start.
    [[nodiscard]] bool underWay() const;
    // A request of the booking waits for its answer.
    [[nodiscard]] bool outstanding() const;
    [[nodiscard]] BookingState state() const;

    // Starts a booking for a new entry with its first request `step` and journals "sent"; returns its id.
    // Nothing starts (nullopt) while another booking is under way.
    [[nodiscard]] std::optional<std::string> begin(BookingFacts facts, const std::string& step);
    // The next request of a booked booking (the chained step, or a step sent again); journals "sent".
    // False when nothing is booked or a request is outstanding.
    [[nodiscard]] bool sendNext(const std::string& step);
    // The request just begun or sent next could not be packed or sent: nothing is outstanding. Journals
    // "not-sent"; a booking whose first request never went out is forgotten.
    void notSent();

    // Whether a reply to `step` answers the outstanding request.
    [[nodiscard]] bool answers(const std::string& step) const;
    // A reply that answers nothing outstanding, with what it says (code −1 for an unreadable one).
    void unmatched(const std::string& step, int code, const std::string& serial = {});
    // The outstanding request answered 0; `last` when no step follows.
    void succeeded(bool last, const std::string& serial = {}, std::optional<long long> balanceFen = {});
    // The outstanding request answered `code` ≠ 0.
    void refused(int code);
    // The outstanding request got no readable answer.
    void unknown();
    // The connection was lost: an outstanding request gets no answer. True when one was outstanding.
    bool connectionLost();

    // The cashier's decisions, each confirmed in the dialog first.
    void abandon();        // Booked → Abandoned
    void resolveDone();    // Booked → Completed (journalled as the cashier's "completed")
    void resolvePaid();    // Unknown → Abandoned ("已扣款")
    void resolveUnpaid();  // Unknown → Refused ("未扣款")

    void setJournalFailed(std::function<void()> failed) { m_journalFailed = std::move(failed); }
    [[nodiscard]] const BookingJournal& journal() const { return m_journal; }
    [[nodiscard]] const std::string& dialog() const { return m_dialog; }

private:
    // The journal line of the booking; the cashier's decisions carry no step.
    void record(const char* result, int code = -1, bool decision = false);
    [[nodiscard]] std::string newId() const;

    std::string m_dialog;
    BookingJournal m_journal;
    std::optional<Booking> m_booking;
    std::function<void()> m_journalFailed;
};

}  // namespace Member
