#include "sales/SaleReceipt.h"

#include <cstdio>

namespace Sales {
namespace {

constexpr char kMemberColumns[] = "名称   数量   单价  合计";
constexpr char kMerchantColumns[] = "名称  数量  单价 合计";

std::string money(const char* label, double yuan) {
    char text[96];
    std::snprintf(text, sizeof text, "%s￥%0.2f", label, yuan);
    return text;
}

std::string amountsLine(const Protocol::ProductRecord& line, bool memberPrices) {
    const double price = memberPrices ? line.memberPrice : line.retailPrice;
    char text[128];
    std::snprintf(text, sizeof text, "%0.1f ￥%0.2f ￥%0.2f", double(line.saleQuantity), price,
                  double(line.saleQuantity) * price);
    return text;
}

void printSaleBody(Receipts::ReceiptPrinter& printer, Receipts::ReceiptStub stub,
                   const SaleReceiptData& data) {
    const auto line = [&](std::string_view text) { printer.printLine(0, text); };
    line(stub == Receipts::ReceiptStub::Member ? kMemberColumns : kMerchantColumns);
    printer.printSeparator();
    for (const Protocol::ProductRecord& sold : data.lines) {
        line(sold.productName);
        line(amountsLine(sold, data.memberSale));
    }
    printer.printSeparator();
    line(money("消费金额：", data.amountDue));
    line(money("账户余额：", data.balanceAfter));
    line("积分余额：" + std::to_string(data.pointsAfter));
}

}  // namespace

Receipts::ReceiptJob makeSaleReceiptJob(const Protocol::SessionInfo& session, const std::string& cashierName,
                                        const SaleReceiptData& data) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(session, cashierName, data.serialNumber,
                                             data.memberSale ? std::optional(data.memberName) : std::nullopt);
    job.fontPoints = {6, 9, 10};
    job.lineCount = int(data.lines.size());
    job.oneStub = Receipts::oneStubOnly(session);
    job.paymentMethod = data.paymentMethod;
    job.footer = session.receiptFooter;
    job.printBody = [&data](Receipts::ReceiptPrinter& printer, Receipts::ReceiptStub stub) {
        printSaleBody(printer, stub, data);
    };
    return job;
}

Receipts::ReceiptResult printSaleReceipt(const Protocol::SessionInfo& session, const std::string& cashierName,
                                         const SaleReceiptData& data, const Receipts::ReceiptOutput& output) {
    return Receipts::printReceipt(makeSaleReceiptJob(session, cashierName, data), output, kSaleReceiptKind);
}

}  // namespace Sales
