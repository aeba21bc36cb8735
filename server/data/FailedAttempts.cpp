/*
 * Keeps failure counts and lock times per realm and subject in the failed_attempts table.
 * CountFailure first purges the realm's rows whose window and lock have both ended. It then counts
 * the failure with an upsert that restarts an expired window, and writes a lock once the limit is
 * reached. LockedUntil reads that lock back and CountedFailures reads the count. ClearFailures
 * zeroes the count but leaves locked_until as it is.
 */
#include "server/data/FailedAttempts.h"

namespace Server {

std::optional<int64_t> LockedUntil(Database& db, std::string_view realm, std::string_view subject, int64_t now) {
    Statement row = db.prepare(
        "SELECT locked_until FROM failed_attempts WHERE realm = ? AND subject = ? AND locked_until > ?");
    row.bind(1, realm).bind(2, subject).bind(3, now);
    // There is no row when the subject was never counted or its lock ended at or before `now`;
    // both give nullopt.
    if (!row.step()) return std::nullopt;
    return row.columnInt(0);
}

std::optional<int64_t> CountFailure(Database& db, std::string_view realm, std::string_view subject, int64_t now,
                                    int tries, int64_t windowSeconds) {
    // Removes rows that no longer matter, so the table does not keep every subject that was ever
    // tried.
    Statement purge = db.prepare(
        "DELETE FROM failed_attempts WHERE realm = ? AND window_start <= ? AND locked_until <= ?");
    (void)purge.bind(1, realm).bind(2, now - windowSeconds).bind(3, now).run();
    // Example with windowSeconds 600: a row whose window began at 1000 starts again at 1 with
    // window_start set to now once now is 1600 or later. Before that, failures grows by one.
    Statement count = db.prepare(
        "INSERT INTO failed_attempts(realm, subject, failures, window_start) VALUES(?1, ?2, 1, ?3)"
        " ON CONFLICT(realm, subject) DO UPDATE SET"
        " failures = CASE WHEN window_start <= ?3 - ?4 THEN 1 ELSE failures + 1 END,"
        " window_start = CASE WHEN window_start <= ?3 - ?4 THEN ?3 ELSE window_start END"
        " RETURNING failures");
    count.bind(1, realm).bind(2, subject).bind(3, now).bind(4, windowSeconds);
    // A failed step counts as 0, so it never sets a lock.
    const int64_t failures = count.step() ? count.columnInt(0) : 0;
    count.reset();
    if (failures < tries) return std::nullopt;
    const int64_t until = now + windowSeconds;
    Statement lock = db.prepare(
        "UPDATE failed_attempts SET failures = 0, window_start = ?, locked_until = ? WHERE realm = ? AND subject = ?");
    if (!lock.bind(1, now).bind(2, until).bind(3, realm).bind(4, subject).run()) return std::nullopt;
    return until;
}

int64_t CountedFailures(Database& db, std::string_view realm, std::string_view subject) {
    Statement row = db.prepare("SELECT failures FROM failed_attempts WHERE realm = ? AND subject = ?");
    row.bind(1, realm).bind(2, subject);
    return row.step() ? row.columnInt(0) : 0;
}

void ClearFailures(Database& db, std::string_view realm, std::string_view subject) {
    Statement clear = db.prepare("UPDATE failed_attempts SET failures = 0 WHERE realm = ? AND subject = ?");
    (void)clear.bind(1, realm).bind(2, subject).run();
}

}  // namespace Server
