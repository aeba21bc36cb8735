// The bill of the service counter: the items tapped or scanned, each line with its quantity, its price
// (the retail price, or with a member the price after the member card's discount for the item) and the
// service staff who performed it. Money is kept in fen, so the lines, the total, the payment and the
// items booked out add up exactly.
//
// A line's unit price is the retail price × discount / 10, rounded to the fen: the price shown is the
// price charged. Its amount is quantity × unit price, rounded to the fen; the total is the sum of the
// amounts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages/MemberAccountMessages.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/ServiceMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Sales {

inline constexpr double kNoDiscount = 10.0;

// The assignment of a staff member the customer asked for (1) or not (0).
[[nodiscard]] uint8_t assignmentOf(int requested);

// The discount (scale of 10) of the first of `discounts` for the member's card name and the item; 10 when
// none matches or there is no member.
[[nodiscard]] double memberItemDiscount(const std::vector<Protocol::ItemDiscount>& discounts,
                                        const Protocol::MemberRecord* member, const std::string& itemKey);

// Yuan to fen, rounded.
[[nodiscard]] long long toFen(double yuan);

struct ServiceBillLine {
    Protocol::ServiceItem item;  // its retail price in yuan
    double quantity = 1;
    long long retailFen = 0;  // the retail price when the line was added, or the price a scale label set
    double discount = kNoDiscount;
    long long unitFen = 0;
    bool fixedPrice = false;  // a scale label set the price: a member does not change it
    std::vector<Protocol::StaffAssignment> staff;

    [[nodiscard]] long long amountFen() const;
};

class ServiceBill {
public:
    [[nodiscard]] const std::vector<ServiceBillLine>& lines() const { return m_lines; }
    [[nodiscard]] bool empty() const { return m_lines.empty(); }
    // Changes with every clear: a payment belongs to one bill.
    [[nodiscard]] uint64_t id() const { return m_id; }

    // `quantity` of `item` at `discount`, or at the fixed price a scale label gave: added to the line of
    // the same item and price, else a new line at the end. Returns the line's index.
    int add(const Protocol::ServiceItem& item, double quantity, double discount,
            std::optional<long long> fixedPriceFen = std::nullopt);
    // False when there is no such line.
    bool remove(int line);
    // No lines, and a new id.
    void clear();
    // Every line without a fixed price gets discountOf(item key) and its unit price again.
    void reprice(const std::function<double(const std::string& itemKey)>& discountOf);
    [[nodiscard]] long long totalFen() const;

    // The staff list's operations on line `line`; false when there is no such line.
    bool addStaff(int line, Protocol::StaffAssignment staff);
    // Removes the line's entries with that key and grade.
    bool removeStaff(int line, const std::string& staffKey, int grade);
    // Gives every entry of that key the assignment.
    bool setStaffAssignment(int line, const std::string& staffKey, uint8_t assignment);

private:
    std::vector<ServiceBillLine> m_lines;
    uint64_t m_id = 1;
};

// The "服务人员" cell: one text line per staff member, "<name cut to 6 GBK bytes> <grade> <assignment>".
[[nodiscard]] std::string staffCellText(const std::vector<Protocol::StaffAssignment>& staff);

// The ITEM_STOCK_OUT body for the bill's lines (money in fen, as it travels), with the member's id (empty:
// a walk-in, sent as "000000"); its extra text is empty.
[[nodiscard]] Protocol::ItemStockOutRequest itemStockOutRequest(const Protocol::SessionInfo& session,
                                                                const std::string& operatorName,
                                                                const std::vector<ServiceBillLine>& lines,
                                                                const std::string& memberId);

}  // namespace Sales
