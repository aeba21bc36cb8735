/*
 * Keeps a first-in, first-out queue of test faults for each command name behind one mutex, and
 * parses a fault's text form. The /control/fault route parses a fault and adds it. For each
 * request, the protocol server first asks whether the next fault drops the request unhandled, and
 * then takes one to apply to the reply.
 */
#include "server/Faults.h"

#include <charconv>
#include <sstream>

namespace Server {

void FaultPlan::add(const std::string& command, const Fault& fault) {
    std::lock_guard lock(m_mutex);
    m_faults[command].push_back(fault);
}

std::optional<Fault> FaultPlan::take(const std::string& command) {
    std::lock_guard lock(m_mutex);
    auto found = m_faults.find(command);
    if (found == m_faults.end() || found->second.empty()) return std::nullopt;
    Fault fault = found->second.front();
    found->second.pop_front();
    return fault;
}

// Peeks before popping: any other kind of fault stays queued for take(), so the two checks made
// for one request use up at most one fault.
bool FaultPlan::takeDropBeforeCommit(const std::string& command) {
    std::lock_guard lock(m_mutex);
    auto found = m_faults.find(command);
    if (found == m_faults.end() || found->second.empty() || !found->second.front().dropBeforeCommit)
        return false;
    found->second.pop_front();
    return true;
}

void FaultPlan::clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

namespace {

// Accepts only a whole non-negative decimal: "12" gives 12, while "12x", "" and "-1" give false.
bool parseNumber(const std::string& text, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

std::optional<Fault> ParseFault(const std::string& text) {
    Fault fault;
    std::stringstream items(text);
    std::string item;
    bool any = false;
    // Empty items are skipped, so "drop,,delay=5" is valid; "drop=1" reaches the number branch and
    // then fails as an unknown key.
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        long long value = 0;
        if (key == "drop" && eq == std::string::npos) {
            fault.dropMidPacket = true;
        } else if (key == "drop-before-commit" && eq == std::string::npos) {
            fault.dropBeforeCommit = true;
        } else if (key == "drop-after-commit" && eq == std::string::npos) {
            fault.dropAfterCommit = true;
        } else if (eq == std::string::npos || !parseNumber(item.substr(eq + 1), value)) {
            return std::nullopt;
        } else if (key == "result" && value <= 255) {
            fault.result = static_cast<uint8_t>(value);
        } else if (key == "delay" && value <= 600000) {
            fault.delayMs = static_cast<int>(value);
        } else if (key == "truncate") {
            fault.truncateBody = static_cast<size_t>(value);
        } else {
            return std::nullopt;
        }
        any = true;
    }
    // Text with no item, such as "" or ",", is refused instead of giving a fault that does
    // nothing.
    if (!any) return std::nullopt;
    return fault;
}

}  // namespace Server
