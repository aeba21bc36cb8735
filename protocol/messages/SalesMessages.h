// Front-desk and store messages: products, categories, suppliers, stock, staff.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"

namespace Protocol {

// PLACEHOLDER: records not yet described.
struct AddProductRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const AddProductRequest&) const = default;
};

struct AddProductReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const AddProductReply&) const = default;
};

struct StockInRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const StockInRequest&) const = default;
};

struct StockInReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const StockInReply&) const = default;
};

struct CancelStockInRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const CancelStockInRequest&) const = default;
};

struct CancelStockInReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const CancelStockInReply&) const = default;
};

struct StockOutRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const StockOutRequest&) const = default;
};

struct StockOutReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const StockOutReply&) const = default;
};

struct QueryProductRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryProductRequest&) const = default;
};

struct QueryProductReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryProductReply&) const = default;
};

struct QuerySuppliersRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const QuerySuppliersRequest&) const = default;
};

struct QuerySuppliersReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const QuerySuppliersReply&) const = default;
};

struct QueryProductCategoriesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryProductCategoriesRequest&) const = default;
};

struct QueryProductCategoriesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryProductCategoriesReply&) const = default;
};

struct GetDepartmentsRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetDepartmentsRequest&) const = default;
};

struct GetDepartmentsReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetDepartmentsReply&) const = default;
};

struct GetSalesAdvisersRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetSalesAdvisersRequest&) const = default;
};

struct GetSalesAdvisersReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetSalesAdvisersReply&) const = default;
};

}  // namespace Protocol
