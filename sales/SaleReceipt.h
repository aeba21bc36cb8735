// The receipt of a completed checkout at the front desk or the inventory touch cashier: the shared layout
// with the sale lines, the amount, and the member's balance and points after the sale.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// One sold line of an itemised receipt: its name, then "%0.1f ￥%0.2f ￥%0.2f" (quantity, unit price,
// amount).
struct ReceiptItem {
    std::string name;
    double quantity = 0;
    double unitPrice = 0;  // yuan
    double amount = 0;     // yuan
};

// The body every itemised receipt shares: the column header, the lines, the amount, and the member's
// balance and points after the payment.
struct ItemisedReceipt {
    std::vector<ReceiptItem> items;
    std::optional<std::string> memberName;  // nullopt: a walk-in
    std::string serialNumber;               // of the CONSUME reply
    double amountDue = 0;                   // yuan
    double balanceAfter = 0;                // of the CONSUME reply, yuan
    uint32_t pointsAfter = 0;               // of the CONSUME reply
    int paymentMethod = 0;                  // 0 cash, 1 bank card, 2 card balance
};

// An itemised receipt as a job of the shared layout (it keeps its own copy of `receipt`): the page is sized
// for the number of items; the fonts are 6, 9 and 10 points; the one-stub option is the session's.
Receipts::ReceiptJob makeItemisedReceiptJob(const Protocol::SessionInfo& session,
                                            const std::string& cashierName, ItemisedReceipt receipt);

// The sale receipt as an itemised receipt: the lines at retail prices, or at member prices for a member sale.
Receipts::ReceiptJob makeSaleReceiptJob(const Protocol::SessionInfo& session, const std::string& cashierName,
                                        const SaleReceiptData& data);

// Prints the sale receipt (see Receipts::printReceipt), with the one-stub option of the session.
Receipts::ReceiptResult printSaleReceipt(const Protocol::SessionInfo& session, const std::string& cashierName,
                                         const SaleReceiptData& data, const Receipts::ReceiptOutput& output);

}  // namespace Sales
