// What the web back office reads and changes of products: the product and stock lists, one product with its
// stock movements, and an edit of its prices and specification. The caller holds db.mutex().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/data/CorpLists.h"

namespace Server::Corp {

const ListDefinition& ProductList();
// Stock by product, over all shops.
const ListDefinition& StockList();

struct ProductDetail {
    int64_t id = 0;
    std::string code, name, spec, unit;
    int64_t purchaseFen = 0, retailFen = 0, thirdFen = 0, memberFen = 0, stockMilli = 0;
};
std::optional<ProductDetail> ReadProduct(Database& db, const std::string& merchantCode, int64_t id);

// Deliveries in, their cancellations and sales out of one product, latest first.
Table ProductMovements(Database& db, const std::string& merchantCode, int64_t productId);

struct ProductEdit {
    int64_t purchaseFen = 0, retailFen = 0, thirdFen = 0, memberFen = 0;
    std::string spec;
};
enum class ProductChange { Done, NoSuchProduct, StorageFailure };
// Changes the merchant's product in one transaction.
ProductChange UpdateProduct(Database& db, const std::string& merchantCode, int64_t id, const ProductEdit& edit);

}  // namespace Server::Corp
