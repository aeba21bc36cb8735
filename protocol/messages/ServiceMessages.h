// Member registration and service counter messages: OPEN_CARD, card names, service items and discounts.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"

namespace Protocol {

// PLACEHOLDER: records not yet described.
struct OpenCardRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const OpenCardRequest&) const = default;
};

struct OpenCardReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const OpenCardReply&) const = default;
};

struct GetCardNamesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetCardNamesRequest&) const = default;
};

struct GetCardNamesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetCardNamesReply&) const = default;
};

struct QueryItemCategoriesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryItemCategoriesRequest&) const = default;
};

struct QueryItemCategoriesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryItemCategoriesReply&) const = default;
};

struct QueryConsumeItemsRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryConsumeItemsRequest&) const = default;
};

struct QueryConsumeItemsReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryConsumeItemsReply&) const = default;
};

struct QueryItemDiscountRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryItemDiscountRequest&) const = default;
};

struct QueryItemDiscountReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryItemDiscountReply&) const = default;
};

}  // namespace Protocol
