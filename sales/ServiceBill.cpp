/*
 * Keeps a service bill as lines priced in fen and turns it into an item stock-out request. add
 * merges lines that have the same item key and the same fixed price. A line's unit price is its
 * retail price scaled by discount / kNoDiscount. reprice recomputes that price for every line
 * without a fixed price. Staff edits address a line by its current index. staffCellText formats
 * one line's staff for display.
 */
#include "sales/ServiceBill.h"

#include <algorithm>
#include <cmath>

#include "common/Gbk.h"
#include "member/StaffRoles.h"

namespace Sales {
namespace {

constexpr size_t kStaffNameBytes = 6;
constexpr char kWalkInMember[] = "000000";

long long priced(long long retailFen, double discount) {
    // For example, with a discount of half kNoDiscount, 1999 fen gives 999.5, which llround takes
    // away from zero to 1000.
    return std::llround(double(retailFen) * discount / kNoDiscount);
}

bool sameLine(const ServiceBillLine& line, const std::string& itemKey,
              std::optional<long long> fixedPriceFen) {
    // Lines merge only when both use the item's own price, or both are fixed at the same fen. The
    // discount plays no part in the match.
    if (line.item.itemKey != itemKey || line.fixedPrice != fixedPriceFen.has_value()) return false;
    return !fixedPriceFen || line.retailFen == *fixedPriceFen;
}

}  // namespace

uint8_t assignmentOf(int requested) {
    // Any nonzero request becomes 1.
    return requested != 0 ? 1 : 0;
}

double memberItemDiscount(const std::vector<Protocol::ItemDiscount>& discounts,
                          const Protocol::MemberRecord* member, const std::string& itemKey) {
    // Without a member there is no discount; with one, the first entry that matches the card name
    // and item key wins.
    if (member == nullptr) return kNoDiscount;
    for (const Protocol::ItemDiscount& discount : discounts)
        if (discount.cardName == member->cardName && discount.itemKey == itemKey) return discount.discount;
    return kNoDiscount;
}

long long toFen(double yuan) {
    // For example, 19.99 yuan rounds to 1999 fen, so binary error such as 1998.9999 does not lose
    // a fen.
    return std::llround(yuan * 100.0);
}

long long ServiceBillLine::amountFen() const {
    // Each line's amount is rounded on its own: 1.5 × 999 = 1498.5 gives 1499.
    return std::llround(quantity * double(unitFen));
}

int ServiceBill::add(const Protocol::ServiceItem& item, double quantity, double discount,
                     std::optional<long long> fixedPriceFen) {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (!sameLine(m_lines[i], item.itemKey, fixedPriceFen)) continue;
        // On a merge only the quantity grows. The discount passed to this call is not applied to
        // the existing line.
        m_lines[i].quantity += quantity;
        return int(i);
    }
    ServiceBillLine line;
    line.item = item;
    line.quantity = quantity;
    line.fixedPrice = fixedPriceFen.has_value();
    line.retailFen = fixedPriceFen.value_or(toFen(item.retailPrice));
    // A fixed price replaces the item's retail price and takes no discount.
    line.discount = line.fixedPrice ? kNoDiscount : discount;
    line.unitFen = priced(line.retailFen, line.discount);
    m_lines.push_back(std::move(line));
    return int(m_lines.size()) - 1;
}

bool ServiceBill::remove(int line) {
    if (line < 0 || line >= int(m_lines.size())) return false;
    // Erasing shifts every later line down by one index, so indices a caller holds for later lines
    // change.
    m_lines.erase(m_lines.begin() + line);
    return true;
}

void ServiceBill::clear() {
    m_lines.clear();
    // Only clear changes m_id, so a new id means a new bill rather than an edited one.
    ++m_id;
}

void ServiceBill::reprice(const std::function<double(const std::string& itemKey)>& discountOf) {
    for (ServiceBillLine& line : m_lines) {
        // Fixed-price lines keep their price; reprice does not change them.
        if (line.fixedPrice) continue;
        line.discount = discountOf(line.item.itemKey);
        line.unitFen = priced(line.retailFen, line.discount);
    }
}

long long ServiceBill::totalFen() const {
    long long total = 0;
    // The total is the sum of the per-line rounded amounts, not a rounding of one overall product.
    for (const ServiceBillLine& line : m_lines) total += line.amountFen();
    return total;
}

bool ServiceBill::addStaff(int line, Protocol::StaffAssignment staff) {
    if (line < 0 || line >= int(m_lines.size())) return false;
    m_lines[size_t(line)].staff.push_back(std::move(staff));
    return true;
}

bool ServiceBill::removeStaff(int line, const std::string& staffKey, int grade) {
    if (line < 0 || line >= int(m_lines.size())) return false;
    std::vector<Protocol::StaffAssignment>& staff = m_lines[size_t(line)].staff;
    // Every entry with that key and grade is removed. The call returns true even when nothing
    // matched.
    std::erase_if(staff, [&](const Protocol::StaffAssignment& entry) {
        return entry.staffKey == staffKey && entry.grade == grade;
    });
    return true;
}

bool ServiceBill::setStaffAssignment(int line, const std::string& staffKey, uint8_t assignment) {
    if (line < 0 || line >= int(m_lines.size())) return false;
    for (Protocol::StaffAssignment& entry : m_lines[size_t(line)].staff)
        if (entry.staffKey == staffKey) entry.assignment = assignment;
    return true;
}

std::string staffCellText(const std::vector<Protocol::StaffAssignment>& staff) {
    std::string text;
    for (const Protocol::StaffAssignment& entry : staff) {
        if (!text.empty()) text += '\n';
        // Names are cut to kStaffNameBytes GBK bytes so the cell stays narrow; entries are joined
        // by newlines.
        text += WexoCommon::GbkCut(entry.staffName, kStaffNameBytes);
        text += ' ';
        text += Member::staffLevelText(entry.grade);
        text += ' ';
        text += Member::assignKindText(entry.assignment);
    }
    return text;
}

Protocol::ItemStockOutRequest itemStockOutRequest(const Protocol::SessionInfo& session,
                                                  const std::string& operatorName,
                                                  const std::vector<ServiceBillLine>& lines,
                                                  const std::string& memberId) {
    Protocol::ItemStockOutRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    // An empty member id is sent as kWalkInMember.
    request.memberId = memberId.empty() ? kWalkInMember : memberId;
    request.operatorName = operatorName;
    for (const ServiceBillLine& line : lines) {
        Protocol::ItemStockOutLine out;
        out.itemKey = line.item.itemKey;
        out.quantity = float(line.quantity);
        // The fen values are sent as floats, not converted back to yuan.
        out.retailPrice = float(line.retailFen);
        out.discount = float(line.discount);
        out.unitPrice = float(line.unitFen);
        out.lineAmount = float(line.amountFen());
        out.staff.items = line.staff;
        request.lines.items.push_back(std::move(out));
    }
    return request;
}

}  // namespace Sales
