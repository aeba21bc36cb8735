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

void printSaleBody(ReceiptPrinter& printer, ReceiptStub stub, const SaleReceiptData& data) {
    const auto line = [&](std::string_view text) { printer.printLine(0, text); };
    line(stub == ReceiptStub::Member ? kMemberColumns : kMerchantColumns);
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

ReceiptJob makeSaleReceiptJob(const Protocol::SessionInfo& session, const std::string& cashierName,
                              const SaleReceiptData& data) {
    ReceiptJob job;
    job.header = makeReceiptHeader(session, cashierName, data.serialNumber,
                                   data.memberSale ? std::optional(data.memberName) : std::nullopt);
    job.fontPoints = {6, 9, 10};
    job.lineCount = int(data.lines.size());
    job.oneStub = oneStubOnly(session);
    job.paymentMethod = data.paymentMethod;
    job.footer = session.receiptFooter;
    job.printBody = [&data](ReceiptPrinter& printer, ReceiptStub stub) {
        printSaleBody(printer, stub, data);
    };
    return job;
}

ReceiptResult printSaleReceipt(const Protocol::SessionInfo& session, const std::string& cashierName,
                               const SaleReceiptData& data, const ReceiptOutput& output) {
    return printReceipt(makeSaleReceiptJob(session, cashierName, data), output, kSaleReceiptKind);
}

}  // namespace Sales
