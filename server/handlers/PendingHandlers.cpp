// TEMPORARY: handlers not written yet. Each area removes its entries when it implements them; this file
// must be empty (and deleted) before the back office is called complete.
#include "server/handlers/Handlers.h"

namespace Server {

Protocol::QueryMemberReply HandleQueryMember(HandlerContext&, const Protocol::QueryMemberRequest&) { return {}; }
Protocol::OpenCardReply HandleOpenCard(HandlerContext&, const Protocol::OpenCardRequest&) { return {}; }
Protocol::GetTimesCardNamesReply HandleGetTimesCardNames(HandlerContext&, const Protocol::GetTimesCardNamesRequest&) { return {}; }
Protocol::GetCardNamesReply HandleGetCardNames(HandlerContext&, const Protocol::GetCardNamesRequest&) { return {}; }
Protocol::GivePointsReply HandleGivePoints(HandlerContext&, const Protocol::GivePointsRequest&) { return {}; }
Protocol::RechargeReply HandleRecharge(HandlerContext&, const Protocol::RechargeRequest&) { return {}; }
Protocol::ConsumeReply HandleConsume(HandlerContext&, const Protocol::ConsumeRequest&) { return {}; }
Protocol::CheckInReply HandleCheckIn(HandlerContext&, const Protocol::CheckInRequest&) { return {}; }
Protocol::CheckOutReply HandleCheckOut(HandlerContext&, const Protocol::CheckOutRequest&) { return {}; }
Protocol::GetCheckInDetailsReply HandleGetCheckInDetails(HandlerContext&, const Protocol::GetCheckInDetailsRequest&) { return {}; }
Protocol::GetTimesCardDetailsReply HandleGetTimesCardDetails(HandlerContext&, const Protocol::GetTimesCardDetailsRequest&) { return {}; }
Protocol::TimesItemConsumeReply HandleTimesItemConsume(HandlerContext&, const Protocol::TimesItemConsumeRequest&) { return {}; }
Protocol::BuyTimesReply HandleBuyTimes(HandlerContext&, const Protocol::BuyTimesRequest&) { return {}; }
Protocol::GetPackagesReply HandleGetPackages(HandlerContext&, const Protocol::GetPackagesRequest&) { return {}; }
Protocol::GetPackageDetailsReply HandleGetPackageDetails(HandlerContext&, const Protocol::GetPackageDetailsRequest&) { return {}; }
Protocol::OrderPackageReply HandleOrderPackage(HandlerContext&, const Protocol::OrderPackageRequest&) { return {}; }
Protocol::PackageItemConsumeReply HandlePackageItemConsume(HandlerContext&, const Protocol::PackageItemConsumeRequest&) { return {}; }
Protocol::CourseConsumeReply HandleCourseConsume(HandlerContext&, const Protocol::CourseConsumeRequest&) { return {}; }
Protocol::GetOrderedCoursesReply HandleGetOrderedCourses(HandlerContext&, const Protocol::GetOrderedCoursesRequest&) { return {}; }
Protocol::ItemStockOutReply HandleItemStockOut(HandlerContext&, const Protocol::ItemStockOutRequest&) { return {}; }
Protocol::QueryItemCategoriesReply HandleQueryItemCategories(HandlerContext&, const Protocol::QueryItemCategoriesRequest&) { return {}; }
Protocol::QueryConsumeItemsReply HandleQueryConsumeItems(HandlerContext&, const Protocol::QueryConsumeItemsRequest&) { return {}; }
Protocol::QueryItemDiscountReply HandleQueryItemDiscount(HandlerContext&, const Protocol::QueryItemDiscountRequest&) { return {}; }
Protocol::GetGivePointsItemsReply HandleGetGivePointsItems(HandlerContext&, const Protocol::GetGivePointsItemsRequest&) { return {}; }
Protocol::GetCourseTimesReply HandleGetCourseTimes(HandlerContext&, const Protocol::GetCourseTimesRequest&) { return {}; }
Protocol::AddProductReply HandleAddProduct(HandlerContext&, const Protocol::AddProductRequest&) { return {}; }
Protocol::StockInReply HandleStockIn(HandlerContext&, const Protocol::StockInRequest&) { return {}; }
Protocol::CancelStockInReply HandleCancelStockIn(HandlerContext&, const Protocol::CancelStockInRequest&) { return {}; }
Protocol::StockOutReply HandleStockOut(HandlerContext&, const Protocol::StockOutRequest&) { return {}; }
Protocol::QueryProductReply HandleQueryProduct(HandlerContext&, const Protocol::QueryProductRequest&) { return {}; }
Protocol::QuerySuppliersReply HandleQuerySuppliers(HandlerContext&, const Protocol::QuerySuppliersRequest&) { return {}; }
Protocol::QueryProductCategoriesReply HandleQueryProductCategories(HandlerContext&, const Protocol::QueryProductCategoriesRequest&) { return {}; }
Protocol::GetDepartmentsReply HandleGetDepartments(HandlerContext&, const Protocol::GetDepartmentsRequest&) { return {}; }
Protocol::GetSalesAdvisersReply HandleGetSalesAdvisers(HandlerContext&, const Protocol::GetSalesAdvisersRequest&) { return {}; }
Protocol::AddTimesCommissionReply HandleAddTimesCommission(HandlerContext&, const Protocol::AddTimesCommissionRequest&) { return {}; }

}  // namespace Server
