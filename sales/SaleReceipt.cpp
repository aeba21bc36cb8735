/*
 * Builds and prints the receipt of a sale through the shared receipt layout. makeSaleReceiptJob
 * turns the checkout's data into an ItemisedReceipt. Each item is priced at the member or the
 * retail price. makeItemisedReceiptJob wraps that receipt in a ReceiptJob whose printBody lambda
 * owns it and draws the body for whichever stub it is given. printSaleReceipt passes the job to
 * Receipts::printReceipt under kSaleReceiptKind.
 */
#include "sales/SaleReceipt.h"

#include <cstdio>

namespace Sales {
namespace {

// The member's stub and the merchant's stub have differently spaced column headers;
// printItemisedBody chooses one by stub.
constexpr char kMemberColumns[] = "名称   数量   单价  合计";
constexpr char kMerchantColumns[] = "名称  数量  单价 合计";

std::string money(const char* label, double yuan) {
    char text[96];
    std::snprintf(text, sizeof text, "%s￥%0.2f", label, yuan);
    return text;
}

std::string amountsLine(const ReceiptItem& item) {
    char text[128];
    // The quantity is printed with one decimal, but the amount was computed from the full
    // quantity, so a weight such as 0.25 is shown rounded while its amount is not.
    std::snprintf(text, sizeof text, "%0.1f ￥%0.2f ￥%0.2f", item.quantity, item.unitPrice, item.amount);
    return text;
}

void printItemisedBody(Receipts::ReceiptLines& printer, Receipts::ReceiptStub stub,
                       const ItemisedReceipt& receipt) {
    const auto line = [&](std::string_view text) { printer.printLine(0, text); };
    // Any stub other than Member gets the merchant header.
    line(stub == Receipts::ReceiptStub::Member ? kMemberColumns : kMerchantColumns);
    printer.printSeparator();
    for (const ReceiptItem& item : receipt.items) {
        line(item.name);
        line(amountsLine(item));
    }
    printer.printSeparator();
    line(money("消费金额：", receipt.amountDue));
    line(money("账户余额：", receipt.balanceAfter));
    line("积分余额：" + std::to_string(receipt.pointsAfter));
}

}  // namespace

Receipts::ReceiptJob makeItemisedReceiptJob(const Protocol::SessionInfo& session,
                                            const std::string& cashierName, ItemisedReceipt receipt) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(session, cashierName, receipt.serialNumber, receipt.memberName);
    job.fontPoints = {6, 9, 10};
    // The item count is passed so the layout can size the page to the number of items.
    job.lineCount = int(receipt.items.size());
    job.oneStub = Receipts::oneStubOnly(session);
    job.paymentMethod = receipt.paymentMethod;
    job.footer = session.receiptFooter;
    // The receipt is moved into the lambda, so the job keeps its own copy after the caller's data
    // is gone. printBody can be called once per stub.
    job.printBody = [receipt = std::move(receipt)](Receipts::ReceiptLines& printer,
                                                   Receipts::ReceiptStub stub) {
        printItemisedBody(printer, stub, receipt);
    };
    return job;
}

Receipts::ReceiptJob makeSaleReceiptJob(const Protocol::SessionInfo& session, const std::string& cashierName,
                                        const SaleReceiptData& data) {
    ItemisedReceipt receipt;
    for (const Protocol::ProductRecord& sold : data.lines) {
        // The unit price depends on memberSale. amountDue, however, is copied from the data as
        // given and is not summed from these items.
        const double price = data.memberSale ? sold.memberPrice : sold.retailPrice;
        const double quantity = sold.saleQuantity;
        receipt.items.push_back({sold.productName, quantity, price, quantity * price});
    }
    // For a walk-in sale memberName stays nullopt.
    if (data.memberSale) receipt.memberName = data.memberName;
    receipt.serialNumber = data.serialNumber;
    receipt.amountDue = data.amountDue;
    receipt.balanceAfter = data.balanceAfter;
    receipt.pointsAfter = data.pointsAfter;
    receipt.paymentMethod = data.paymentMethod;
    return makeItemisedReceiptJob(session, cashierName, std::move(receipt));
}

Receipts::ReceiptResult printSaleReceipt(const Protocol::SessionInfo& session, const std::string& cashierName,
                                         const SaleReceiptData& data, const Receipts::ReceiptOutput& output) {
    return Receipts::printReceipt(makeSaleReceiptJob(session, cashierName, data), output, kSaleReceiptKind);
}

}  // namespace Sales
