/*
 * Keeps the booking journal as one JSON object per line, in one file for each China-time day. It
 * appends each line durably and reads every day back in date order. unresolved() replays the lines
 * grouped by booking id to find bookings whose last state never ended. This lets bookings left
 * open when the program stopped be found and later closed with a handed-over line.
 */
#include "member/BookingJournal.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "common/Clock.h"
#include "common/LineFile.h"
#include "common/Paths.h"

namespace Member {
namespace {

namespace fs = std::filesystem;

using JsonPointer = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The zero-padded YYYYMMDD name makes name order equal date order, which readAll's sort relies on.
std::string dayFileName(const WexoCommon::CalendarTime& t) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d.jsonl", t.year, t.month, t.day);
    return name;
}

std::string timeText(const WexoCommon::CalendarTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// A missing or non-string field reads as an empty text.
std::string textOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

std::optional<long long> integerOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsNumber(item)) return std::nullopt;
    // cJSON keeps numbers as doubles, and llround turns 1250.0 back into 1250. A missing or
    // non-number field gives nullopt.
    return std::llround(item->valuedouble);
}

// Completed, abandoned, paid, unpaid and handed-over always end a booking. A refused or not-sent
// step ends it only before it was booked. For example, sent then refused is ended, but sent,
// booked, refused stays open for a retry.
bool endsBooking(const std::string& result, bool booked) {
    using namespace JournalResult;
    if (result == kCompleted || result == kAbandoned || result == kPaid || result == kUnpaid ||
        result == kHandedOver)
        return true;
    return !booked && (result == kRefused || result == kNotSent);
}

}  // namespace

BookingJournal::BookingJournal(std::string folder, std::function<std::time_t()> clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {}

std::string BookingJournal::programJournalFolder() {
    // The journal folder sits under the current directory, or under "." when the current directory
    // cannot be read.
    return WexoCommon::JoinPath(WexoCommon::CurrentDirectory().value_or("."), "journal");
}

std::time_t BookingJournal::now() const {
    // With no clock injected, the system time is used.
    return m_clock ? m_clock() : std::time(nullptr);
}

std::string BookingJournal::toJsonLine(const JournalEntry& entry) {
    JsonPointer object(cJSON_CreateObject(), &cJSON_Delete);
    cJSON* json = object.get();
    cJSON_AddStringToObject(json, "time", entry.time.c_str());
    cJSON_AddStringToObject(json, "booking", entry.booking.c_str());
    cJSON_AddStringToObject(json, "dialog", entry.dialog.c_str());
    cJSON_AddStringToObject(json, "step", entry.step.c_str());
    cJSON_AddStringToObject(json, "result", entry.result.c_str());
    cJSON_AddStringToObject(json, "card", entry.card.c_str());
    cJSON_AddStringToObject(json, "member", entry.member.c_str());
    // Fen pass through a double, which is exact up to 2^53.
    cJSON_AddNumberToObject(json, "amountFen", static_cast<double>(entry.amountFen));
    // Points, detail and balance are written only when present. A negative code is omitted and
    // reads back as -1.
    if (entry.points) cJSON_AddNumberToObject(json, "points", static_cast<double>(*entry.points));
    if (!entry.detail.empty()) cJSON_AddStringToObject(json, "detail", entry.detail.c_str());
    if (entry.balanceFen) cJSON_AddNumberToObject(json, "balanceFen", static_cast<double>(*entry.balanceFen));
    cJSON_AddStringToObject(json, "serial", entry.serial.c_str());
    if (entry.code >= 0) cJSON_AddNumberToObject(json, "code", entry.code);
    char* printed = cJSON_PrintUnformatted(json);
    // A failed print gives an empty line.
    std::string line = printed ? printed : "";
    cJSON_free(printed);
    return line;
}

std::optional<JournalEntry> BookingJournal::fromJsonLine(const std::string& line) {
    JsonPointer object(cJSON_ParseWithLength(line.data(), line.size()), &cJSON_Delete);
    const cJSON* json = object.get();
    // A line that is not a JSON object, such as a line cut short, is skipped by readAll.
    if (!cJSON_IsObject(json)) return std::nullopt;
    JournalEntry entry;
    entry.result = textOf(json, "result");
    // A line without a result is dropped as well.
    if (entry.result.empty()) return std::nullopt;
    entry.time = textOf(json, "time");
    entry.booking = textOf(json, "booking");
    entry.dialog = textOf(json, "dialog");
    entry.step = textOf(json, "step");
    entry.card = textOf(json, "card");
    entry.member = textOf(json, "member");
    entry.amountFen = integerOf(json, "amountFen").value_or(0);
    entry.points = integerOf(json, "points");
    entry.detail = textOf(json, "detail");
    entry.balanceFen = integerOf(json, "balanceFen");
    entry.serial = textOf(json, "serial");
    entry.code = static_cast<int>(integerOf(json, "code").value_or(-1));
    return entry;
}

bool BookingJournal::append(JournalEntry entry) const {
    // The caller's time is replaced. The stamp and the day file come from the same instant, so a
    // line written at midnight lands in the file of its own date.
    const WexoCommon::CalendarTime at = WexoCommon::ChinaTime(now());
    entry.time = timeText(at);
    return WexoCommon::AppendLineDurably(m_folder, dayFileName(at), toJsonLine(entry));
}

bool BookingJournal::handOver(const UnresolvedBooking& booking) const {
    JournalEntry entry;
    entry.booking = booking.booking;
    entry.dialog = booking.dialog;
    // A handed-over line ends the booking for unresolved(). It carries no step, code or points.
    entry.result = JournalResult::kHandedOver;
    entry.card = booking.card;
    entry.member = booking.member;
    entry.amountFen = booking.amountFen;
    entry.serial = booking.serial;
    entry.detail = booking.detail;
    return append(std::move(entry));
}

std::vector<JournalEntry> BookingJournal::readAll() const {
    std::vector<fs::path> days;
    std::error_code error;
    // A missing or unreadable folder stops the scan silently and gives no entries. Only .jsonl
    // files are read.
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".jsonl") days.push_back(it->path());
    }
    std::sort(days.begin(), days.end());
    std::vector<JournalEntry> entries;
    for (const fs::path& day : days) {
        for (const std::string& line : WexoCommon::ReadLines(day.string())) {
            if (std::optional<JournalEntry> entry = fromJsonLine(line)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::vector<UnresolvedBooking> BookingJournal::unresolved() const {
    struct State {
        UnresolvedBooking summary;
        bool booked = false;
        bool ended = false;
        size_t order = 0;
    };
    std::map<std::string, State> bookings;
    size_t order = 0;
    for (const JournalEntry& entry : readAll()) {
        if (entry.booking.empty()) continue;
        // The map is keyed by id, so the first-seen order is counted separately to return bookings
        // in the order they started.
        auto [found, isNew] = bookings.try_emplace(entry.booking);
        State& state = found->second;
        if (isNew) {
            state.order = order++;
            // The summary comes from the booking's first line. Each later line updates only the
            // serial, when it has one, and the last result.
            state.summary = {entry.booking, entry.dialog,    entry.time, entry.card,
                             entry.member,  entry.amountFen, {},         {},
                             entry.detail};
        }
        if (!entry.serial.empty()) state.summary.serial = entry.serial;
        state.summary.lastResult = entry.result;
        if (entry.result == JournalResult::kBooked) state.booked = true;
        if (endsBooking(entry.result, state.booked)) state.ended = true;
    }
    // Pointers into the map are safe here because the map no longer changes.
    std::vector<const State*> open;
    for (const auto& [id, state] : bookings) {
        if (!state.ended) open.push_back(&state);
    }
    std::sort(open.begin(), open.end(), [](const State* a, const State* b) { return a->order < b->order; });
    std::vector<UnresolvedBooking> result;
    for (const State* state : open) result.push_back(state->summary);
    return result;
}

}  // namespace Member
