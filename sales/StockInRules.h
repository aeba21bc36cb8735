// The rules of stock-in that need no window: the requests of one delivery, and what the cashier is told
// about a booking whose outcome is unknown. A delivery is a ProductRecord whose stockQuantity is the quantity
// received and whose prices and stock-in amount are in yuan.
#pragma once

#include <optional>
#include <string>

#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Sales {

// ADD_PRODUCT carries the prices in yuan, as typed.
[[nodiscard]] Protocol::AddProductRequest AddProductRequestFor(const Protocol::SessionInfo& session,
                                                               const Protocol::ProductRecord& delivery);
// STOCK_IN carries the prices and the amount in whole fen.
[[nodiscard]] Protocol::StockInRequest StockInRequestFor(const Protocol::SessionInfo& session,
                                                         const Protocol::ProductRecord& delivery);

// The quantity received with its unit, "%0.2f%s": "12.00袋".
[[nodiscard]] std::string DeliveryQuantityText(const Protocol::ProductRecord& delivery);

// The question put to the cashier when it is unknown whether a delivery was booked: the delivery, the
// product's stock before it was submitted and the stock now (nullopt: the product was not found).
[[nodiscard]] std::string UnknownDeliveryQuestion(const Protocol::ProductRecord& delivery, double stockBefore,
                                                  std::optional<double> stockNow);
// The same for a cancellation of a booked delivery.
[[nodiscard]] std::string UnknownCancellationQuestion(const Protocol::ProductRecord& delivery,
                                                      std::optional<double> stockNow);

}  // namespace Sales
