/*
 * Holds the member menu's fixed item table and the rule that ties each command to the session
 * right keeping it. Most commands depend on one bit of menuRights or menuRights2.
 */
#include "widgets/MemberMenu.h"

namespace WexoWidgets {

using Protocol::ReplyTarget;

const std::vector<MemberMenuItem>& MemberMenu() {
    using namespace MemberMenuCommand;
    // Built once on the first call and returned by reference for the rest of the program.
    static const std::vector<MemberMenuItem> items{
        {kOpenCard, "会员开卡", ReplyTarget::CAddMemDlg},
        {kMemberConsume, "会员消费", ReplyTarget::CMemCsumDlg},
        {kRedeemPoints, "积分兑换", ReplyTarget::CMemScoreDlg},
        {kRecharge, "会员充值", ReplyTarget::CInMoneyDlg},
        {kGivePoints, "赠送积分", ReplyTarget::CAddScoreDlg},
        {kCheckIn, "签入签退", ReplyTarget::CSignIn},
        {kPackageOrder, "预定套餐", ReplyTarget::CPackageOrderDlg},
        {kPackageConsume, "套餐消费", ReplyTarget::CPackageCsumDlg},
        {kBuyTimes, "购买次数", ReplyTarget::CTimesBuyDlg},
        {kTimesConsume, "次卡消费", ReplyTarget::CTimesCsumDlg},
        {kCourseConsume, "课程消费", ReplyTarget::CCourCsumDlg},
        {kReprint, "重打小票", std::nullopt},
        {kBackOffice, "后台管理", std::nullopt},
        {kSettings, "系统设置", std::nullopt},
        {kExit, "退出系统", std::nullopt},
    };
    return items;
}

bool MemberMenuAllows(int command, const Protocol::SessionInfo& session) {
    using namespace MemberMenuCommand;
    const uint32_t rights = session.menuRights;
    const uint32_t rights2 = session.menuRights2;
    switch (command) {
        case kOpenCard:
            // A nonzero masked value converts to true.
            return rights & 0x1;
        case kMemberConsume:
            return rights & 0x2;
        case kRedeemPoints:
            return rights & 0x10;
        case kRecharge:
            return rights & 0x20;
        case kGivePoints:
            return rights & 0x20000000;
        case kCheckIn:
            return rights & 0x8000000;
        case kPackageOrder:
            return rights2 & 0x400;
        case kPackageConsume:
            return rights2 & 0x800;
        case kBuyTimes:
            return rights & 0x400000;
        case kTimesConsume:
            return rights & 0x800000;
        case kCourseConsume:
            // A substring search: the item stays whenever "112" occurs anywhere in functionCodes.
            return session.functionCodes.find("112") != std::string::npos;
        default:
            // Reprint, back office, settings, exit and any command not listed above are always
            // kept.
            return true;
    }
}

}  // namespace WexoWidgets
