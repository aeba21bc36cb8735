// Membership messages: member lookup, consumption, recharge, points, check-in, packages, punch cards, courses.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"

namespace Protocol {

// PLACEHOLDER: records not yet described.
struct QueryMemberRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryMemberRequest&) const = default;
};

struct QueryMemberReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const QueryMemberReply&) const = default;
};

struct GetTimesCardNamesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetTimesCardNamesRequest&) const = default;
};

struct GetTimesCardNamesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetTimesCardNamesReply&) const = default;
};

struct GivePointsRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GivePointsRequest&) const = default;
};

struct GivePointsReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GivePointsReply&) const = default;
};

struct RechargeRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const RechargeRequest&) const = default;
};

struct RechargeReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const RechargeReply&) const = default;
};

struct ConsumeRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const ConsumeRequest&) const = default;
};

struct ConsumeReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const ConsumeReply&) const = default;
};

struct CheckInRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const CheckInRequest&) const = default;
};

struct CheckInReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const CheckInReply&) const = default;
};

struct CheckOutRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const CheckOutRequest&) const = default;
};

struct CheckOutReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const CheckOutReply&) const = default;
};

struct GetCheckInDetailsRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetCheckInDetailsRequest&) const = default;
};

struct GetCheckInDetailsReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetCheckInDetailsReply&) const = default;
};

struct GetTimesCardDetailsRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetTimesCardDetailsRequest&) const = default;
};

struct GetTimesCardDetailsReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetTimesCardDetailsReply&) const = default;
};

struct TimesItemConsumeRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const TimesItemConsumeRequest&) const = default;
};

struct TimesItemConsumeReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const TimesItemConsumeReply&) const = default;
};

struct BuyTimesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const BuyTimesRequest&) const = default;
};

struct BuyTimesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const BuyTimesReply&) const = default;
};

struct GetPackagesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetPackagesRequest&) const = default;
};

struct GetPackagesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetPackagesReply&) const = default;
};

struct GetPackageDetailsRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetPackageDetailsRequest&) const = default;
};

struct GetPackageDetailsReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetPackageDetailsReply&) const = default;
};

struct OrderPackageRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const OrderPackageRequest&) const = default;
};

struct OrderPackageReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const OrderPackageReply&) const = default;
};

struct PackageItemConsumeRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const PackageItemConsumeRequest&) const = default;
};

struct PackageItemConsumeReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const PackageItemConsumeReply&) const = default;
};

struct CourseConsumeRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const CourseConsumeRequest&) const = default;
};

struct CourseConsumeReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const CourseConsumeReply&) const = default;
};

struct GetOrderedCoursesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetOrderedCoursesRequest&) const = default;
};

struct GetOrderedCoursesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetOrderedCoursesReply&) const = default;
};

struct GetCourseTimesRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetCourseTimesRequest&) const = default;
};

struct GetCourseTimesReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetCourseTimesReply&) const = default;
};

struct AddTimesCommissionRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const AddTimesCommissionRequest&) const = default;
};

struct AddTimesCommissionReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const AddTimesCommissionReply&) const = default;
};

struct ItemStockOutRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const ItemStockOutRequest&) const = default;
};

struct ItemStockOutReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const ItemStockOutReply&) const = default;
};

struct GetGivePointsItemsRequest {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetGivePointsItemsRequest&) const = default;
};

struct GetGivePointsItemsReply {
    template <class V>
    void describe(V&) {}
    bool operator==(const GetGivePointsItemsReply&) const = default;
};

}  // namespace Protocol
