// The receipt of a completed checkout at the front desk or the inventory touch cashier: the shared layout
// with the sale lines, the amount, and the member's balance and points after the sale.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "receipt/ReceiptLayout.h"

namespace Sales {

inline constexpr char kSaleReceiptKind[] = "sale";

// What the checkout leaves behind for the receipt.
struct SaleReceiptData {
    std::span<const Protocol::ProductRecord> lines;  // the sale lines, in list order
    bool memberSale = false;   // the checkout's card text was not empty: member prices and the member's name
    std::string memberName;    // used for a member sale
    std::string serialNumber;  // of the CONSUME reply
    double amountDue = 0;      // yuan
    double balanceAfter = 0;   // of the CONSUME reply, yuan
    uint32_t pointsAfter = 0;  // of the CONSUME reply
    int paymentMethod = 0;     // 0 cash, 1 bank card, 2 card balance
};

// The sale receipt as a job of the shared layout; it refers to `data`, which must outlive it. The page is
// sized for the number of sale lines; the fonts are 6, 9 and 10 points.
Receipts::ReceiptJob makeSaleReceiptJob(const Protocol::SessionInfo& session, const std::string& cashierName,
                                        const SaleReceiptData& data);

// Prints the sale receipt (see Receipts::printReceipt), with the one-stub option of the session.
Receipts::ReceiptResult printSaleReceipt(const Protocol::SessionInfo& session, const std::string& cashierName,
                                         const SaleReceiptData& data, const Receipts::ReceiptOutput& output);

}  // namespace Sales
