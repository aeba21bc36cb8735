// The shop and the sale lines the receipt tests print.
#pragma once

#include <string>

#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace SalesTests {

inline Protocol::ProductRecord receiptProduct(const std::string& name, float quantity, float retail, float member) {
    Protocol::ProductRecord record;
    record.productName = name;
    record.saleQuantity = quantity;
    record.retailPrice = retail;
    record.memberPrice = member;
    return record;
}

// A shop with receipts on (both option words have bit 0x1).
inline Protocol::SessionInfo receiptShop(const std::string& footer) {
    Protocol::SessionInfo s;
    s.merchantName = "鸿运超市";
    s.shopName = "中山路店";
    s.contactPhone = "0591-87654321";
    s.receiptFooter = footer;
    s.merchantOptions = 0x1;
    s.shopOptions = 0x1;
    return s;
}

}  // namespace SalesTests
