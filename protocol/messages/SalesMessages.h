// Front-desk and store messages: products, categories, suppliers, stock, staff.
//
// Money is carried as it travels: fen in real4, except where a record says yuan.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"
#include "protocol/ResultCodes.h"

namespace Protocol {

// STOCK_OUT's result byte.
enum class StockOutResult : uint8_t {
    Ok = kSuccessResult,
    UnknownProduct = 1,
    InformationError = 2,
    StockShort = 3,
};

// ADD_PRODUCT's result byte.
enum class AddProductResult : uint8_t {
    Ok = kSuccessResult,
    ProductExists = 1,
    InformationError = 2,
};

// STOCK_IN's result byte.
enum class StockInResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchProduct = 1,
    InformationError = 2,
};

// CANCEL_STOCK_IN's result byte.
enum class CancelStockInResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchStockIn = 1,
    NotCancellable = 2,
    InformationError = 3,
};

// The header value of list replies that announce how many rows match the query.
struct ListTotal {
    uint32_t totalCount = 0;

    template <class V>
    void describe(V& v) {
        v(totalCount);
    }
    bool operator==(const ListTotal&) const = default;
};

// One product as QUERY_PRODUCT returns it, plus the fields the counter keeps beside it.
// `text3`, `thirdPrice`, `value1`, `value2`, `real1`, `text4` and `text5` are unused by this client.
struct ProductRecord {
    std::string productKey;
    std::string merchantCode, shopCode;
    std::string categoryId;
    std::string categoryName;
    std::string productCode;
    std::string text3;
    std::string productId;
    std::string productName;
    std::string spec;
    float stockQuantity = 0;
    std::string unit;
    float purchasePrice = 0;
    float retailPrice = 0;
    float thirdPrice = 0;
    float memberPrice = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint8_t soldByWeight = 0;  // 1: sold by weight, priced per kg
    float real1 = 0;
    std::string text4, text5;

    // Client side only, never on the wire.
    float saleQuantity = 0;
    std::string supplierCode;
    std::string supplierName;
    float stockInAmount = 0;  // yuan
    std::string handlerName;

    template <class V>
    void describe(V& v) {
        v(productKey, merchantCode, shopCode, categoryId, categoryName, productCode, text3, productId,
          productName, spec, stockQuantity, unit, purchasePrice, retailPrice, thirdPrice, memberPrice, value1,
          value2, soldByWeight, real1, text4, text5);
    }
    bool operator==(const ProductRecord&) const = default;
};

// The three `star` texts and `byte1` are unused by this client (always "*" and 255).
struct QueryProductRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string star1 = "*";
    std::string categoryFilter = "*";
    std::string star2 = "*";
    std::string codeFilter = "*";
    std::string star3 = "*";
    std::string nameFilter = "*";
    uint8_t byte1 = 255;
    uint32_t firstRow = 0;
    uint32_t endRow = 0;  // exclusive

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, star1, categoryFilter, star2, codeFilter, star3, nameFilter, byte1,
          firstRow, endRow);
    }
    bool operator==(const QueryProductRequest&) const = default;
};

// The caller offers room for 1 product (sales window, stock-in) or 20 (product query, touch cashier).
struct QueryProductReply {
    ReplyList<ProductRecord, ListTotal> products;

    template <class V>
    void describe(V& v) {
        v(products);
    }
    bool operator==(const QueryProductReply&) const = default;
};

// One STOCK_OUT request carries at most this many lines; the packer does not check it, so a sale with
// more lines is the sender's to split or refuse.
constexpr size_t kStockOutMaxLines = 200;

// `real1` is unused by this client (always 1).
struct StockOutLine {
    std::string productKey;
    float quantity = 0;
    float real1 = 1.0f;
    float unitPrice = 0;   // fen
    float lineAmount = 0;  // fen: quantity x unitPrice

    template <class V>
    void describe(V& v) {
        v(productKey, quantity, real1, unitPrice, lineAmount);
    }
    bool operator==(const StockOutLine&) const = default;
};

// `text1` is unused by this client (always empty).
struct StockOutRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string memberId;
    std::string operatorName;
    std::string text1;
    std::string serialNumber;  // the CONSUME's serial that paid for the goods
    // A u32 line count directly followed by the lines.
    WireList<uint32_t, NoHeader, StockOutLine> lines;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, memberId, operatorName, text1, serialNumber, lines);
    }
    bool operator==(const StockOutRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone. serialNumber names the stock-out booked
// (for STOCK_OUT the request's own serial).
struct StockOutReply {
    uint8_t result = 0;
    std::string serialNumber;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(serialNumber);
    }
    bool operator==(const StockOutReply&) const = default;
};

// Asks for all categories of a merchant (of products or of service items). `star` is unused by this
// client (always "*").
struct MerchantCategoriesRequest {
    std::string merchantCode;
    std::string star = "*";

    template <class V>
    void describe(V& v) {
        v(merchantCode, star);
    }
    bool operator==(const MerchantCategoriesRequest&) const = default;
};
using QueryProductCategoriesRequest = MerchantCategoriesRequest;

// `text1`, `text2` and `value1` are unused by this client.
struct CategoryRecord {
    std::string categoryId;
    std::string categoryName;
    std::string parentId;  // empty for a top-level category
    std::string text1, text2;
    uint32_t value1 = 0;

    template <class V>
    void describe(V& v) {
        v(categoryId, categoryName, parentId, text1, text2, value1);
    }
    bool operator==(const CategoryRecord&) const = default;
};

// A u16 count directly followed by the categories (no u32 header value); the caller offers room for 256.
struct QueryProductCategoriesReply {
    WireList<uint16_t, NoHeader, CategoryRecord> categories;

    template <class V>
    void describe(V& v) {
        v(categories);
    }
    bool operator==(const QueryProductCategoriesReply&) const = default;
};

// `star` is unused by this client (always "*").
struct QuerySuppliersRequest {
    std::string merchantCode;
    std::string star = "*";
    uint32_t firstRow = 0;
    uint32_t endRow = 100;

    template <class V>
    void describe(V& v) {
        v(merchantCode, star, firstRow, endRow);
    }
    bool operator==(const QuerySuppliersRequest&) const = default;
};

// `value1` and `value2` are unused by this client.
struct SupplierRecord {
    std::string supplierCode;
    std::string supplierName;
    std::string phone;
    uint32_t value1 = 0;
    uint32_t value2 = 0;

    template <class V>
    void describe(V& v) {
        v(supplierCode, supplierName, phone, value1, value2);
    }
    bool operator==(const SupplierRecord&) const = default;
};

// The caller offers room for 256 suppliers, though the request asks for 100 rows.
struct QuerySuppliersReply {
    ReplyList<SupplierRecord> suppliers;

    template <class V>
    void describe(V& v) {
        v(suppliers);
    }
    bool operator==(const QuerySuppliersReply&) const = default;
};

// Prices in yuan, as typed (STOCK_IN sends fen). `real1`, `real2`, `text1`, `text2` and `value1` are
// unused by this client (always 0 or empty).
struct AddProductRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string productName;
    std::string unit;
    std::string categoryId;
    std::string productCode;
    std::string spec;
    float purchasePrice = 0;
    float retailPrice = 0;
    float real1 = 0;
    float memberPrice = 0;
    float real2 = 0;
    std::string operatorCode;
    std::string text1, text2;
    uint32_t value1 = 0;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, productName, unit, categoryId, productCode, spec, purchasePrice,
          retailPrice, real1, memberPrice, real2, operatorCode, text1, text2, value1);
    }
    bool operator==(const AddProductRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone.
struct AddProductReply {
    uint8_t result = 0;
    std::string productId;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(productId);
    }
    bool operator==(const AddProductReply&) const = default;
};

// Prices and the amount in fen. `text1`, `real1` and `text2` are unused by this client (always empty,
// 1 and empty).
struct StockInRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string productId;
    std::string supplierCode;
    std::string productCode;
    std::string text1;
    std::string spec;
    float purchasePrice = 0;
    float quantity = 0;
    float real1 = 1.0f;
    float stockInAmount = 0;
    float retailPrice = 0;
    float thirdPrice = 0;
    float memberPrice = 0;
    std::string handlerName;
    std::string text2;
    std::string operatorCode;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, productId, supplierCode, productCode, text1, spec, purchasePrice, quantity,
          real1, stockInAmount, retailPrice, thirdPrice, memberPrice, handlerName, text2, operatorCode);
    }
    bool operator==(const StockInRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone.
struct StockInReply {
    uint8_t result = 0;
    std::string stockInNumber;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(stockInNumber);
    }
    bool operator==(const StockInReply&) const = default;
};

struct CancelStockInRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string stockInNumber;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, stockInNumber);
    }
    bool operator==(const CancelStockInRequest&) const = default;
};

struct CancelStockInReply {
    uint8_t result = 0;

    template <class V>
    void describe(V& v) {
        v(result);
    }
    bool operator==(const CancelStockInReply&) const = default;
};

// `star` is unused by this client (always "*").
struct GetDepartmentsRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string star = "*";

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, star);
    }
    bool operator==(const GetDepartmentsRequest&) const = default;
};

// `text3` to `text11` are unused by this client.
struct DepartmentRecord {
    std::string merchantCode, shopCode;
    std::string departmentId;
    std::string departmentName;
    std::string parentId;  // empty for a top-level department
    std::string text3, text4, text5, text6, text7, text8, text9, text10, text11;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, departmentId, departmentName, parentId, text3, text4, text5, text6, text7,
          text8, text9, text10, text11);
    }
    bool operator==(const DepartmentRecord&) const = default;
};

// A u16 count directly followed by the departments (no u32 header value); the caller offers room for 256.
struct GetDepartmentsReply {
    WireList<uint16_t, NoHeader, DepartmentRecord> departments;

    template <class V>
    void describe(V& v) {
        v(departments);
    }
    bool operator==(const GetDepartmentsReply&) const = default;
};

// Sent by the staff list (filters and pages of 20) and by member registration ("*", "*", rows 0 to 100).
// `star` and `byte1` are unused by this client (always "*" and 0).
struct GetSalesAdvisersRequest {
    std::string star = "*";
    std::string merchantCode;
    std::string shopCode;
    std::string departmentFilter = "*";
    std::string nameFilter = "*";
    uint8_t byte1 = 0;
    uint32_t firstRow = 0;
    uint32_t endRow = 0;  // exclusive

    template <class V>
    void describe(V& v) {
        v(star, merchantCode, shopCode, departmentFilter, nameFilter, byte1, firstRow, endRow);
    }
    bool operator==(const GetSalesAdvisersRequest&) const = default;
};

// `text3` to `text5`, the `value`s and `byte1` are unused by this client.
struct SalesAdviser {
    std::string adviserKey;  // the staff id
    std::string merchantCode, shopCode;
    std::string name;
    std::string mobile;
    std::string text3, text4;
    uint32_t value1 = 0, value2 = 0, value3 = 0;
    std::string post;
    std::string text5;
    std::string department;
    uint32_t value4 = 0, value5 = 0, value6 = 0, value7 = 0;
    uint8_t byte1 = 0;

    template <class V>
    void describe(V& v) {
        v(adviserKey, merchantCode, shopCode, name, mobile, text3, text4, value1, value2, value3, post, text5,
          department, value4, value5, value6, value7, byte1);
    }
    bool operator==(const SalesAdviser&) const = default;
};

// The caller offers room for 256 advisers (staff list) or 200 (member registration).
struct GetSalesAdvisersReply {
    ReplyList<SalesAdviser, ListTotal> advisers;

    template <class V>
    void describe(V& v) {
        v(advisers);
    }
    bool operator==(const GetSalesAdvisersReply&) const = default;
};

}  // namespace Protocol
