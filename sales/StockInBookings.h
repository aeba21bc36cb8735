// The bookings of the stock-in dialog: ADD_PRODUCT then STOCK_IN for one delivery, CANCEL_STOCK_IN for
// one booked delivery. One request is outstanding at a time; the reply of a command is taken by the booking
// that sent it, never by another entry. A booking whose reply will never come (the request did not go out,
// or the connection was lost) is dropped; its outcome is then the cashier's to check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/messages/SalesMessages.h"

namespace Sales {

class StockInBookings {
public:
    enum class Step { AddProduct, StockIn, Cancel };

    struct Booking {
        uint64_t id = 0;  // made when the booking starts; kept through its steps
        Step step = Step::StockIn;
        // The delivery as it was submitted (with the productId once ADD_PRODUCT gave one), or, for a
        // cancellation, as it was booked (productKey holds the stockInNumber).
        Protocol::ProductRecord record;
    };

    [[nodiscard]] bool busy() const { return m_outstanding.has_value(); }
    [[nodiscard]] const Booking* outstanding() const { return m_outstanding ? &*m_outstanding : nullptr; }

    // Starts a booking whose first request is `step`; false (nothing changes) while one is outstanding.
    [[nodiscard]] bool start(Step step, Protocol::ProductRecord record);
    // The outstanding booking goes on with its next request (STOCK_IN after ADD_PRODUCT).
    void advance(Step step, Protocol::ProductRecord record);
    // The booking a reply of `step` answers: the outstanding one when it waits for that step, else null.
    [[nodiscard]] const Booking* waitingFor(Step step) const;
    // The outstanding booking, no longer outstanding: answered for good, or given up (its request did not
    // go out, or its reply will never come).
    std::optional<Booking> finish();

private:
    std::optional<Booking> m_outstanding;
    uint64_t m_lastId = 0;
};

}  // namespace Sales
