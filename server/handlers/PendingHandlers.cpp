// TEMPORARY: handlers not written yet. Each area removes its entries when it implements them; this file
// must be empty (and deleted) before the back office is called complete.
#include "server/handlers/Handlers.h"

namespace Server {

Protocol::ItemStockOutReply HandleItemStockOut(HandlerContext&, const Protocol::ItemStockOutRequest&) { return {}; }
Protocol::QueryItemCategoriesReply HandleQueryItemCategories(HandlerContext&, const Protocol::QueryItemCategoriesRequest&) { return {}; }
Protocol::QueryConsumeItemsReply HandleQueryConsumeItems(HandlerContext&, const Protocol::QueryConsumeItemsRequest&) { return {}; }
Protocol::QueryItemDiscountReply HandleQueryItemDiscount(HandlerContext&, const Protocol::QueryItemDiscountRequest&) { return {}; }

}  // namespace Server
