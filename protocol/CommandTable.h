// The command catalogue: every command the cashier sends, once. Everything else (the Command enum, the
// names, versions, service kinds, request and reply record types, reply routing) is generated from it.
//
// Columns: NAME, CamelName, service kind, code, version, request record, reply record, reply routes.
// A route R(selector, target) sends replies carrying that selector to the target; ANY(target) sends every
// reply of the command to the target whatever its selector. A selector without a route is dropped.
// Append new rows; never reorder.
#pragma once

#include "protocol/messages/MemberMessages.h"
#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/ServiceMessages.h"
#include "protocol/messages/SessionMessages.h"

// Expands X once per row, in row order, with the eight columns. The routes column is a run of
// R(selector, target) and ANY(target) calls, so each user of the table chooses what R and ANY
// become: Commands.cpp turns them into RouteSpec initializers, while the enum, count and traits in
// Commands.h pass macros that expand to nothing. A row's position becomes its Command value and
// its index into kCommands. Codes need only differ within one service kind, so GIVE_POINTS
// (Member, 52) and GET_GIVE_POINTS_ITEMS (Store, 52) can both exist. A QUERY_MEMBER reply with
// selector 1 goes to CServiceTouchDlg, and one with selector 5 matches no route.
#define WEXO_COMMANDS(X, R, ANY)                                                                                \
    X(LOGIN, Login, Login, 1, 0x0100, LoginRequest, LoginReply, ANY(LoginDlg))                                  \
    X(QUERY_MEMBER, QueryMember, Member, 1, 0x0100, QueryMemberRequest, QueryMemberReply,                      \
      R(0, CQueryMemberInfo) R(1, CServiceTouchDlg))                                                            \
    X(OPEN_CARD, OpenCard, Member, 6, 0x0101, OpenCardRequest, OpenCardReply, ANY(CAddMemDlg))                  \
    X(GET_TIMES_CARD_NAMES, GetTimesCardNames, Member, 22, 0x0100, GetTimesCardNamesRequest,                   \
      GetTimesCardNamesReply, R(0, CTimesBuyDlg))                                                               \
    X(GET_CARD_NAMES, GetCardNames, Member, 44, 0x0100, GetCardNamesRequest, GetCardNamesReply,                \
      ANY(CAddMemDlgCardTab))                                                                                   \
    X(GIVE_POINTS, GivePoints, Member, 52, 0x0100, GivePointsRequest, GivePointsReply, ANY(CAddScoreDlg))       \
    X(RECHARGE, Recharge, Member, 60, 0x0100, RechargeRequest, RechargeReply, ANY(CInMoneyDlg))                 \
    X(CONSUME, Consume, Member, 61, 0x0100, ConsumeRequest, ConsumeReply,                                       \
      R(0, CPayDlg) R(1, CMemCsumDlg) R(2, CMemScoreDlg) R(3, CItemCsumDlg))                                    \
    X(CHECK_IN, CheckIn, Member, 63, 0x0100, CheckInRequest, CheckInReply, ANY(CSignIn))                        \
    X(CHECK_OUT, CheckOut, Member, 64, 0x0100, CheckOutRequest, CheckOutReply, ANY(CSignIn))                    \
    X(GET_CHECK_IN_DETAILS, GetCheckInDetails, Member, 65, 0x0100, GetCheckInDetailsRequest,                   \
      GetCheckInDetailsReply, ANY(CSignIn))                                                                     \
    X(GET_TIMES_CARD_DETAILS, GetTimesCardDetails, Member, 70, 0x0100, GetTimesCardDetailsRequest,             \
      GetTimesCardDetailsReply, R(0, CTimesCsumDlg) R(1, CTimesBuyDlg))                                         \
    X(TIMES_ITEM_CONSUME, TimesItemConsume, Member, 71, 0x0100, TimesItemConsumeRequest,                       \
      TimesItemConsumeReply, ANY(CTimesCsumDlg))                                                                \
    X(BUY_TIMES, BuyTimes, Member, 72, 0x0100, BuyTimesRequest, BuyTimesReply, ANY(CTimesBuyDlg))               \
    X(GET_PACKAGES, GetPackages, Member, 112, 0x0100, GetPackagesRequest, GetPackagesReply,                    \
      R(0, CPackageOrderDlg) R(1, CAddMemDlgPackageTab))                                                        \
    X(GET_PACKAGE_DETAILS, GetPackageDetails, Member, 113, 0x0100, GetPackageDetailsRequest,                   \
      GetPackageDetailsReply, R(0, CPackageCsumDlg) R(1, CPackageOrderDlg))                                     \
    X(ORDER_PACKAGE, OrderPackage, Member, 114, 0x0100, OrderPackageRequest, OrderPackageReply,                \
      ANY(CPackageOrderDlg))                                                                                    \
    X(PACKAGE_ITEM_CONSUME, PackageItemConsume, Member, 115, 0x0100, PackageItemConsumeRequest,                \
      PackageItemConsumeReply, ANY(CPackageCsumDlg))                                                            \
    X(COURSE_CONSUME, CourseConsume, Store, 14, 0x0100, CourseConsumeRequest, CourseConsumeReply,              \
      ANY(CCourCsumDlg))                                                                                        \
    X(GET_ORDERED_COURSES, GetOrderedCourses, Store, 15, 0x0100, GetOrderedCoursesRequest,                     \
      GetOrderedCoursesReply, ANY(CCourCsumDlg))                                                                \
    X(ITEM_STOCK_OUT, ItemStockOut, Store, 34, 0x0101, ItemStockOutRequest, ItemStockOutReply,                 \
      ANY(CItemCsumDlg))                                                                                        \
    X(QUERY_ITEM_CATEGORIES, QueryItemCategories, Store, 38, 0x0100, QueryItemCategoriesRequest,               \
      QueryItemCategoriesReply, ANY(CServiceTouchDlg))                                                          \
    X(QUERY_CONSUME_ITEMS, QueryConsumeItems, Store, 42, 0x0100, QueryConsumeItemsRequest,                     \
      QueryConsumeItemsReply, ANY(CServiceTouchDlg))                                                            \
    X(QUERY_ITEM_DISCOUNT, QueryItemDiscount, Store, 45, 0x0100, QueryItemDiscountRequest,                     \
      QueryItemDiscountReply, ANY(CServiceTouchDlg))                                                            \
    X(GET_GIVE_POINTS_ITEMS, GetGivePointsItems, Store, 52, 0x0100, GetGivePointsItemsRequest,                 \
      GetGivePointsItemsReply, ANY(CAddScoreDlg))                                                               \
    X(GET_COURSE_TIMES, GetCourseTimes, Store, 62, 0x0100, GetCourseTimesRequest, GetCourseTimesReply,         \
      ANY(CCourCsumDlg))                                                                                        \
    X(ADD_PRODUCT, AddProduct, Store, 85, 0x0100, AddProductRequest, AddProductReply, ANY(CStorageInDlg))       \
    X(STOCK_IN, StockIn, Store, 88, 0x0100, StockInRequest, StockInReply, ANY(CStorageInDlg))                   \
    X(CANCEL_STOCK_IN, CancelStockIn, Store, 89, 0x0100, CancelStockInRequest, CancelStockInReply,             \
      ANY(CStorageInDlg))                                                                                       \
    X(STOCK_OUT, StockOut, Store, 91, 0x0100, StockOutRequest, StockOutReply, ANY(CPayDlg))                     \
    X(QUERY_PRODUCT, QueryProduct, Store, 97, 0x0100, QueryProductRequest, QueryProductReply,                  \
      R(0, CVelmarindoDlg) R(1, CQueryStorage) R(2, CStorageInDlg) R(3, CStorageTouchDlg))                      \
    X(QUERY_SUPPLIERS, QuerySuppliers, Store, 99, 0x0100, QuerySuppliersRequest, QuerySuppliersReply,          \
      ANY(CStorageInDlg))                                                                                       \
    X(QUERY_PRODUCT_CATEGORIES, QueryProductCategories, Store, 102, 0x0100, QueryProductCategoriesRequest,     \
      QueryProductCategoriesReply, R(0, CQueryStorage) R(1, CStorageInDlg) R(2, CStorageTouchDlg))              \
    X(GET_POINTS_RULES, GetPointsRules, Store, 112, 0x0100, GetPointsRulesRequest, GetPointsRulesReply,        \
      ANY(Application))                                                                                         \
    X(GET_DEPARTMENTS, GetDepartments, Store, 142, 0x0100, GetDepartmentsRequest, GetDepartmentsReply,         \
      ANY(CStaffQueryDlg))                                                                                      \
    X(GET_SALES_ADVISERS, GetSalesAdvisers, Store, 148, 0x0100, GetSalesAdvisersRequest,                       \
      GetSalesAdvisersReply, R(0, CStaffQueryDlg) R(1, CAddMemDlgAdviserList))                                  \
    X(ADD_TIMES_COMMISSION, AddTimesCommission, Store, 149, 0x0100, AddTimesCommissionRequest,                 \
      AddTimesCommissionReply, ANY(CTimesCsumDlg))                                                              \
    X(GET_MERCHANT_LOGIN_IPS, GetMerchantLoginIps, Store, 281, 0x0100, GetMerchantLoginIpsRequest,             \
      GetMerchantLoginIpsReply, ANY(Application))
