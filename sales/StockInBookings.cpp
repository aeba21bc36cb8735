/*
 * Keeps at most one outstanding booking: start refuses while one is held, advance and waitingFor
 * act only on it, and finish hands it out and leaves the slot empty.
 */
#include "sales/StockInBookings.h"

#include <utility>

namespace Sales {

bool StockInBookings::start(Step step, Protocol::ProductRecord record) {
    if (m_outstanding) return false;
    // Ids count up from 1, so each started booking gets an id no earlier booking had.
    m_outstanding = Booking{++m_lastId, step, std::move(record)};
    return true;
}

void StockInBookings::advance(Step step, Protocol::ProductRecord record) {
    if (!m_outstanding) return;
    m_outstanding->step = step;
    m_outstanding->record = std::move(record);
}

const StockInBookings::Booking* StockInBookings::waitingFor(Step step) const {
    return m_outstanding && m_outstanding->step == step ? &*m_outstanding : nullptr;
}

std::optional<StockInBookings::Booking> StockInBookings::finish() {
    std::optional<Booking> booking = std::move(m_outstanding);
    m_outstanding.reset();
    return booking;
}

}  // namespace Sales
