// The journal of bookings: every step of every booking (sent, answered, completed, refused, unknown,
// abandoned, and how an unknown outcome was resolved) as one JSON object per line in
// `<folder>/YYYYMMDD.jsonl`, the day at UTC+8. The program's journal folder is "journal" in the program
// folder (the current directory, where pelgo.ini lives).
//
// Contract:
// - append() writes one whole line and syncs the file (and, for a new file, the folder) to disk before it
//   returns; the caller tells the cashier only after it returned. A line torn by a crash is skipped when
//   the journal is read, and the next append starts on a line of its own.
// - Reading never fails: files or lines that are not journal lines are skipped.
// - A booking is unresolved until a line says how it ended: completed, abandoned, resolved as paid or
//   unpaid, handed over, or, before any step was booked, refused or not sent.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Member {

// What a journal line says happened.
namespace JournalResult {
inline constexpr char kSent[] = "sent";            // a request of the booking is going out
inline constexpr char kNotSent[] = "not-sent";     // ... and could not be packed or sent: nothing went out
inline constexpr char kBooked[] = "booked";        // a step answered 0 and more steps follow
inline constexpr char kCompleted[] = "completed";  // the last step answered 0
inline constexpr char kRefused[] = "refused";      // a step answered another result
inline constexpr char kUnknown[] = "unknown";  // no readable answer: lost with the connection or unparsable
inline constexpr char kAbandoned[] = "abandoned";     // the cashier gave up a booked booking (slip printed)
inline constexpr char kPaid[] = "paid";               // an unknown outcome resolved: it went through
inline constexpr char kUnpaid[] = "unpaid";           // an unknown outcome resolved: it did not
inline constexpr char kHandedOver[] = "handed-over";  // listed at start and handed to the back office
inline constexpr char kUnmatched[] = "unmatched";     // a reply that answered no outstanding request
}  // namespace JournalResult

struct JournalEntry {
    std::string time;         // "YYYY-MM-DD HH:MM:SS" at UTC+8; filled in by append()
    std::string booking;      // the booking's id; empty for an unmatched reply
    std::string dialog;       // who books: "checkout", "member-consume", ...
    std::string step;         // the request: "CONSUME", "STOCK_OUT", ...; empty for the cashier's decisions
    std::string result;       // one of JournalResult
    std::string card;         // the card number sent ("000000": a walk-in)
    std::string member;       // the member's name; empty for a walk-in
    long long amountFen = 0;  // the amount the booking sent
    std::optional<long long> points;      // the points a points booking sent
    std::optional<long long> balanceFen;  // the balance after, as answered
    std::string serial;                   // the booking's serial number, once answered
    int code = -1;                        // the reply's result byte; -1 when there is none
    bool operator==(const JournalEntry&) const = default;
};

// A booking whose end the journal does not know.
struct UnresolvedBooking {
    std::string booking;
    std::string dialog;
    std::string time;  // of its first line
    std::string card;
    std::string member;
    long long amountFen = 0;
    std::string serial;  // empty when the booking never got a readable answer
    std::string lastResult;
};

class BookingJournal {
public:
    // `folder` holds the day files; it is created at the first append. `clock` gives seconds since the epoch
    // (empty: the system clock).
    explicit BookingJournal(std::string folder, std::function<std::time_t()> clock = {});

    // "journal" in the current directory.
    [[nodiscard]] static std::string programJournalFolder();

    // Appends `entry` (its time set now) as one line of today's file, synced to disk. False when it could
    // not be written whole.
    [[nodiscard]] bool append(JournalEntry entry) const;

    // Every journal line of every day file, oldest day first; unreadable lines are skipped.
    [[nodiscard]] std::vector<JournalEntry> readAll() const;
    // The bookings whose end is not recorded, in the order they started.
    [[nodiscard]] std::vector<UnresolvedBooking> unresolved() const;

    // Journals that a listed booking was handed to the back office: it is not listed again.
    [[nodiscard]] bool handOver(const UnresolvedBooking& booking) const;

    [[nodiscard]] const std::string& folder() const { return m_folder; }

    // One entry as its JSON line (without the newline), and back; nullopt for a line that is not one.
    [[nodiscard]] static std::string toJsonLine(const JournalEntry& entry);
    [[nodiscard]] static std::optional<JournalEntry> fromJsonLine(const std::string& line);

private:
    [[nodiscard]] std::time_t now() const;

    std::string m_folder;
    std::function<std::time_t()> m_clock;
};

}  // namespace Member
