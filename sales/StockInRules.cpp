/*
 * Builds the two requests of one delivery from the session and the delivery record, and the texts
 * put to the cashier when a booking's outcome is unknown. ADD_PRODUCT copies the yuan prices as
 * they are; STOCK_IN turns the prices and the amount into whole fen through Fen and sends
 * thirdPrice as zero. The questions format quantities, amounts and stock with FormatAmount.
 */
#include "sales/StockInRules.h"

#include <cmath>
#include <cstdio>

#include "sales/SaleLines.h"

namespace Sales {
namespace {

// Yuan to the fen the back office books, as a real4.
float Fen(double yuan) {
    // Rounds to the nearest fen before the cast: 12.34 yuan × 100 may come out just under 1234 in
    // a double, and llround still gives 1234 where a plain cast could give 1233.
    return static_cast<float>(std::llround(yuan * 100));
}

std::string StockText(std::optional<double> stock) {
    // nullopt stands for a product that was not found, so the cashier sees that text instead of a
    // number.
    return stock ? FormatAmount(*stock) : std::string("商品不存在");
}

}  // namespace

Protocol::AddProductRequest AddProductRequestFor(const Protocol::SessionInfo& session,
                                                 const Protocol::ProductRecord& delivery) {
    Protocol::AddProductRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.productName = delivery.productName;
    request.unit = delivery.unit;
    request.categoryId = delivery.categoryId;
    request.productCode = delivery.productCode;
    request.spec = delivery.spec;
    request.purchasePrice = delivery.purchasePrice;
    request.retailPrice = delivery.retailPrice;
    request.memberPrice = delivery.memberPrice;
    request.operatorCode = session.operatorCode;
    return request;
}

Protocol::StockInRequest StockInRequestFor(const Protocol::SessionInfo& session,
                                           const Protocol::ProductRecord& delivery) {
    Protocol::StockInRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.productId = delivery.productId;
    request.supplierCode = delivery.supplierCode;
    request.productCode = delivery.productCode;
    request.spec = delivery.spec;
    request.purchasePrice = Fen(delivery.purchasePrice);
    // The quantity goes out unchanged; only the money fields become fen.
    request.quantity = delivery.stockQuantity;
    request.stockInAmount = Fen(delivery.stockInAmount);
    request.retailPrice = Fen(delivery.retailPrice);
    request.thirdPrice = 0;
    request.memberPrice = Fen(delivery.memberPrice);
    request.handlerName = delivery.handlerName;
    request.operatorCode = session.operatorCode;
    return request;
}

std::string DeliveryQuantityText(const Protocol::ProductRecord& delivery) {
    return FormatAmount(delivery.stockQuantity) + delivery.unit;
}

std::string UnknownDeliveryQuestion(const Protocol::ProductRecord& delivery, double stockBefore,
                                    std::optional<double> stockNow) {
    // The question shows the stock before submitting beside the stock now, so the cashier can
    // compare the two to judge whether the delivery was booked.
    return "入库结果未知（网络中断或应答无法读取）。\n商品：" + delivery.productCode + " " + delivery.productName +
           "\n入库数量：" + DeliveryQuantityText(delivery) + "\n入库总金额：" +
           FormatAmount(delivery.stockInAmount) + "\n提交前库存：" + FormatAmount(stockBefore) +
           "\n当前库存：" + StockText(stockNow) + "\n这笔入库是否已经入库？";
}

std::string UnknownCancellationQuestion(const Protocol::ProductRecord& delivery, std::optional<double> stockNow) {
    // productKey is printed as the stock-in number, since a booked delivery carries it there; no
    // earlier stock is shown for a cancellation.
    return "撤销入库结果未知（网络中断或应答无法读取）。\n入库单号：" + delivery.productKey + "\n商品：" +
           delivery.productCode + " " + delivery.productName + "\n入库数量：" + DeliveryQuantityText(delivery) +
           "\n当前库存：" + StockText(stockNow) + "\n这笔入库是否已经撤销？";
}

}  // namespace Sales
