// The rules of packages, punch cards and courses: what the lists show, what the requests carry, and the
// messages of the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Md5.h"
#include "member/ConsumeRules.h"
#include "member/CourseRules.h"
#include "member/PackageOffers.h"
#include "member/PackageRules.h"
#include "member/PrepaidRules.h"
#include "member/TimesCardRules.h"
#include "testkit/widgets/MemberTestKit.h"

namespace {

using namespace Member;

// Builds one package item; by default it has one unit left, expiry 19990101 and valid 1, so each
// case sets only the fields it checks.
Protocol::PackageItem packageItem(const std::string& package, const std::string& item, float remaining = 1,
                                  uint32_t expiry = 19990101, uint8_t valid = 1) {
    Protocol::PackageItem result;
    result.packageName = package;
    result.packageItemName = item;
    result.remaining = remaining;
    result.expiryDate = expiry;
    result.valid = valid;
    return result;
}

TEST(PackageRules, DatesPeriodsAndTheItemRow) {
    // 19990101 is the one date shown as the no-limit text instead of as a date; any other yyyymmdd
    // value becomes yyyy-mm-dd, as the next two checks show.
    EXPECT_EQ(endDateText(19990101), "无期限");
    EXPECT_EQ(endDateText(20151231), "2015-12-31");
    EXPECT_EQ(dateText(20240305), "2024-03-05");
    // Only 0, 1, 3, 6, 12 and 24 months have names of their own; any other count, such as 2 or 18,
    // falls back to the number followed by 月.
    const std::vector<std::pair<uint32_t, const char*>> periods{{0, "无周期"}, {1, "一个月"}, {3, "三个月"},
                                                                {6, "六个月"}, {12, "一年"},  {24, "二年"},
                                                                {2, "2月"},    {18, "18月"}};
    for (const auto& [months, text] : periods) EXPECT_EQ(packagePeriodText(months), text) << months;
    // The row holds the caller's index, the package name, the item name, the remaining quantity
    // with its fraction kept (2.5), the validity (valid 0 shows 无效) and the end date.
    EXPECT_EQ(packageItemRow(3, packageItem("美发护理套餐", "洗剪吹", 2.5f, 20151231, 0)),
              (std::vector<std::string>{"3", "美发护理套餐", "洗剪吹", "2.5", "无效", "2015-12-31"}));
    // The default expiry reaches the last cell as the no-limit text.
    EXPECT_EQ(packageItemRow(1, packageItem("儿童理发套餐", "儿童理发", 6)).back(), "无期限");
}

TEST(PackageRules, TheOldPackageTextNamesEachPackageOnce) {
    // Six items from two packages arrive interleaved; each package is listed once, numbered in the
    // order it first appears, with CRLF between lines and none after the last.
    const std::vector<Protocol::PackageItem> twoPackages{
        packageItem("美发护理套餐", "洗剪吹"),   packageItem("美发护理套餐", "头皮护理"),
        packageItem("儿童理发套餐", "儿童理发"), packageItem("美发护理套餐", "焗油"),
        packageItem("儿童理发套餐", "造型"),     packageItem("儿童理发套餐", "洗头")};
    EXPECT_EQ(oldPackageText(twoPackages), "(1) 美发护理套餐\r\n(2) 儿童理发套餐");
    // An empty list gives the no-package text, not an empty string.
    EXPECT_EQ(oldPackageText({}), "没有预定套餐");
    // A name inside another package's name is still a package of its own.
    EXPECT_EQ(oldPackageText({packageItem("美发护理套餐", "a"), packageItem("美发", "b")}),
              "(1) 美发护理套餐\r\n(2) 美发");
}

TEST(PackageRules, RequestsCarryTheQuantityAsTypedAndTheAmountInFen) {
    Protocol::SessionInfo session = MemberTests::demoSession();
    // The swipe-password flag in the session is what sets swipePasswordInUse to 1 here; the flags
    // are cleared before the order so that the same field can be seen at 0.
    session.featureFlags = kSwipePasswordFlag;
    // The typed quantity 1.5 goes out unchanged, and the password goes out only as its MD5 hex
    // digest.
    const Protocol::PackageItemConsumeRequest use =
        buildPackageItemConsumeRequest(session, "7", "42", 1.5f, "8888", "cashier");
    EXPECT_FLOAT_EQ(use.quantity, 1.5f);
    EXPECT_EQ(use.memberId, "7");
    EXPECT_EQ(use.itemKey, "42");
    EXPECT_EQ(use.passwordDigest, WexoCommon::Md5Hex("8888"));
    EXPECT_EQ(use.swipePasswordInUse, 1);
    EXPECT_EQ(use.operatorName, "cashier");

    PackageOrderInputs inputs;
    // purchaseConsumeKind returns an optional; card balance maps to 1, so the dereference has a
    // value to read (kNoPayment would give nullopt).
    inputs.consumeKind = *purchaseConsumeKind(kCardBalancePayment);
    inputs.memberId = "7";
    inputs.packageKey = "TC004";
    inputs.oldPackageMode = 1;
    inputs.payAmount = 120.5;
    // An empty password is still digested, so the order carries Md5Hex("") and not an empty field.
    inputs.password = "";
    session.featureFlags = 0;
    const Protocol::OrderPackageRequest order = buildOrderPackageRequest(session, inputs);
    EXPECT_EQ(order.consumeKind, 1);
    EXPECT_EQ(order.oldPackageMode, 1);
    // The order amount goes out in fen: 120.5 yuan × 100 = 12050.
    EXPECT_FLOAT_EQ(order.payAmount, 12050);
    EXPECT_EQ(order.swipePasswordInUse, 0);
    EXPECT_EQ(order.passwordDigest, WexoCommon::Md5Hex(""));
}

TEST(PrepaidRules, PurchasePaymentKindsAndResultMessages) {
    // Each payment kind has its own consume code: cash 5, bank card 6, card balance 1. No payment
    // has no code at all.
    EXPECT_EQ(purchaseConsumeKind(kCashPayment), 5);
    EXPECT_EQ(purchaseConsumeKind(kBankCardPayment), 6);
    EXPECT_EQ(purchaseConsumeKind(kCardBalancePayment), 1);
    EXPECT_EQ(purchaseConsumeKind(kNoPayment), std::nullopt);
    // Each case pairs one result-message function with a result byte. A code outside a function's
    // known set falls back to 未知错误!, for example 8 for orders, 7 for times use and 4 for course
    // use, while 7 still has its own text for buying times.
    struct Case {
        const char* (*message)(uint8_t);
        uint8_t result;
        const char* text;
    };
    for (const Case& c :
         {Case{orderPackageResultMessage, 0, "消费成功!"}, Case{orderPackageResultMessage, 4, "余额不足!"},
          Case{orderPackageResultMessage, 7, "会员已经过期!"},
          Case{orderPackageResultMessage, 8, "未知错误!"}, Case{packageConsumeResultMessage, 3, "数量不足!"},
          Case{packageConsumeResultMessage, 4, "项目已经到期不能消费!"},
          Case{packageConsumeResultMessage, 8, "密码不正确!"},
          Case{buyTimesResultMessage, 4, "积分卡不能购买次数!"},
          Case{buyTimesResultMessage, 7, "会员卡已经超期!"}, Case{timesConsumeResultMessage, 2, "次数不足!"},
          Case{timesConsumeResultMessage, 7, "未知错误!"},
          Case{courseConsumeResultMessage, 1, "订单ID不存在!"},
          Case{courseConsumeResultMessage, 3, "课程已经完成，不能再消费!"},
          Case{courseConsumeResultMessage, 4, "未知错误!"}}) {
        // All cases share one loop, so the trace names the expected text of a failing case.
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.message(c.result), c.text);
    }
}

TEST(TimesCardRules, KindsCurrentUsesAndThePurchaseAmount) {
    Protocol::TimesCardName wash;
    wash.timesName = "洗车";
    wash.unitPrice = 25.5f;
    // The unit price is shown with two decimals after 单价:, so 25.5 becomes 25.50.
    EXPECT_EQ(timesCardNameRow(2, wash), (std::vector<std::string>{"2", "洗车", "单价:25.50"}));
    Protocol::TimesItem first, second;
    first.timesItemName = "洗车";
    first.remainingTimes = 8;
    second.timesItemName = "足疗";
    second.remainingTimes = 3;
    // The times items are numbered from 1 and joined by CRLF; an empty list gives the no-card text
    // instead.
    EXPECT_EQ(timesDetailsText({first, second}),
              "(1) 次数名称：洗车，剩余次数：8\r\n(2) 次数名称：足疗，剩余次数：3");
    EXPECT_EQ(timesDetailsText({}), "没有购买次卡");
    struct Case {
        const char* uses;
        float price;
        const char* amount;
    };
    // The amount is the uses times the unit price, shown with two decimals: "3" × 25.5 = 76.50.
    // Empty text counts as 0 uses, and "2.9" counts as 2, giving 20.00, so a fraction of a use is
    // dropped, not rounded.
    for (const Case& c : {Case{"3", 25.5f, "76.50"}, Case{"", 25.5f, "0.00"}, Case{"2.9", 10, "20.00"},
                          Case{"10", 68, "680.00"}})
        EXPECT_EQ(timesPurchaseAmount(c.uses, c.price), c.amount) << c.uses;

    BuyTimesInputs inputs;
    inputs.consumeKind = 5;
    inputs.card = "100001";
    inputs.paidAmount = 76.5;
    inputs.timesName = "洗车";
    inputs.buyTimes = 3;
    inputs.bonusTimes = 1;
    inputs.password = "123456";
    const Protocol::BuyTimesRequest buy = buildBuyTimesRequest(MemberTests::demoSession(), inputs);
    // Unlike the package order, which converts to fen, buying times sends the paid amount as typed
    // in yuan.
    EXPECT_FLOAT_EQ(buy.paidAmount, 76.5f);  // yuan, not fen
    EXPECT_EQ(buy.byte1, 1);
    EXPECT_EQ(buy.buyTimes, 3u);
    EXPECT_EQ(buy.bonusTimes, 1u);
    EXPECT_EQ(buy.passwordDigest, WexoCommon::Md5Hex("123456"));
}

TEST(TimesCardRules, TheUseCarriesTheCardAndPasswordCheckDigest) {
    const Protocol::TimesItemConsumeRequest use =
        buildTimesItemConsumeRequest(MemberTests::demoSession(), "100001", "17", 2, "123456", "cashier");
    EXPECT_EQ(use.cardNumber, "100001");
    EXPECT_EQ(use.timesKey, "17");
    EXPECT_EQ(use.useTimes, 2u);
    EXPECT_EQ(use.byte1, 1);
    // The check digest nests two MD5s: the card number "100001" followed by the password's hex
    // digest, digested again. A different card or password therefore gives a different digest.
    EXPECT_EQ(use.checkDigest, WexoCommon::Md5Hex("100001" + WexoCommon::Md5Hex("123456")));
    // All five spare text fields go out empty.
    for (const std::string& text : {use.text1, use.text2, use.text3, use.text4, use.text5})
        EXPECT_EQ(text, "");
}

TEST(TimesCardRules, StaffTextsCellAndCommission) {
    // Only levels 1 to 3 have names; any other level is 未知.
    const std::vector<std::pair<int, const char*>> levels{{1, "大工"}, {2, "中工"}, {3, "小工"}, {0, "未知"}};
    for (const auto& [level, text] : levels) EXPECT_STREQ(staffLevelText(level), text);
    // Kinds 1 and 6 show as asked for (点客), kinds 0, 2 and 7 as in turn (轮流), and any other kind,
    // such as 3, as 未知.
    const std::vector<std::pair<int, const char*>> kinds{{1, "点客"}, {6, "点客"}, {0, "轮流"},
                                                         {2, "轮流"}, {7, "轮流"}, {3, "未知"}};
    for (const auto& [kind, text] : kinds) EXPECT_STREQ(assignKindText(kind), text) << kind;

    std::vector<ServiceStaff> staff;
    // Adding does not merge entries with the same key: S1 at a second level becomes a fourth
    // entry.
    addServiceStaff(staff, {"S1", "欧阳娜娜娜", 1, 1});
    addServiceStaff(staff, {"S2", "A欧阳娜", 2, 0});
    addServiceStaff(staff, {"S3", "李明", 3, 0});
    addServiceStaff(staff, {"S1", "欧阳娜娜娜", 2, 1});  // the same person at a second level
    ASSERT_EQ(staff.size(), 4u);
    // Names cut to 6 GBK bytes without splitting a character, right-aligned in 6 bytes.
    EXPECT_EQ(staffCellText(staff), "欧阳娜 大工 点客\n A欧阳 中工 轮流\n  李明 小工 轮流\n欧阳娜 中工 点客");
    // The kind is changed by staff key. The removal takes only the S1 entry at level 1, so four
    // entries become three, the level-2 S1 stays, and S2 moves to the front with its new kind 1.
    setServiceStaffKind(staff, "S2", 1);
    removeServiceStaff(staff, "S1", 1);
    ASSERT_EQ(staff.size(), 3u);
    EXPECT_EQ(staff[0], (ServiceStaff{"S2", "A欧阳娜", 2, 1}));

    std::vector<ServiceStaff> many;
    // 25 staff with levels cycling 1, 2, 3 and kinds 0, 1, 2; the request keeps only the first 20.
    for (int i = 0; i < 25; ++i) addServiceStaff(many, {"S" + std::to_string(i), "员工", 1 + i % 3, i % 3});
    Protocol::TimesItem item;
    item.timesKey = "17";
    item.itemRate = 0.8f;
    const Protocol::AddTimesCommissionRequest commission =
        buildCommissionRequest(MemberTests::demoSession(), "100001", "TC20240101000001", item, 2, many);
    ASSERT_EQ(commission.staff.items.size(), 20u);
    // text1 carries a single 0x01 byte, not a printable text.
    EXPECT_EQ(commission.text1, "\x01");
    EXPECT_EQ(commission.serialNumber, "TC20240101000001");
    EXPECT_EQ(commission.timesKey, "17");
    EXPECT_FLOAT_EQ(commission.itemRate, 0.8f);
    EXPECT_EQ(commission.byte1, 2);
    EXPECT_EQ(commission.useTimes, 2u);
    // In turn (0) sends 2, asked for (1) sends 1, anything else 0.
    const std::vector<std::pair<uint8_t, uint8_t>> sent{{2, 1}, {1, 2}, {0, 3}};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(commission.staff.items[i].assignKind, sent[i].first) << i;
        EXPECT_EQ(commission.staff.items[i].staffLevel, sent[i].second) << i;
    }
    // Result 0 has no message (nullptr), so nothing is shown. Every other code says the consume
    // succeeded but the commission did not, with 9 falling back to the unknown-error text.
    EXPECT_EQ(commissionResultMessage(0), nullptr);
    EXPECT_STREQ(commissionResultMessage(1), "消费成功，添加提成信息错误!");
    EXPECT_STREQ(commissionResultMessage(2), "消费成功，添加提成错误，无配置提成比例!");
    EXPECT_STREQ(commissionResultMessage(9), "消费成功，添加提成未知错误!");
}

TEST(CourseRules, RowsTimesAndTheRequests) {
    Protocol::OrderedCourse piano;
    piano.courseOrderKey = "5";
    piano.courseName = "少儿钢琴";
    piano.teacherName = "李雅琴";
    piano.orderedUnits = 20;
    piano.remainingUnits = 15;
    piano.unitKind = 1;
    piano.courseEndDate = 20261231;
    // The fifth cell is not the remaining field: it shows ordered minus remaining, 20 − 15 = 5.
    // Both counts carry the unit name chosen by unitKind 1 (课时).
    EXPECT_EQ(courseRow(1, piano),
              (std::vector<std::string>{"1", "少儿钢琴", "李雅琴", "20(课时)", "5(课时)", "2026-12-31"}));
    const std::vector<std::pair<uint8_t, const char*>> units{{1, "课时"}, {2, "次"}, {3, "天"}, {4, "未知"}};
    for (const auto& [kind, text] : units) EXPECT_STREQ(courseUnitText(kind), text);
    // The units left after use are shown with one decimal: 15 − 2 = 13.0.
    EXPECT_EQ(courseUnitsLeftText(15, 2), "13.0");

    Protocol::CourseTime time;
    time.timeText1 = "周六";
    time.timeText2 = "琴房一";
    time.startTime = 90500;
    time.endTime = 100000;
    // Times are hhmmss numbers: 90500 is shown as 09:05 and 100000 as 10:00. The two texts and the
    // range are joined by spaces and 到.
    EXPECT_EQ(courseTimeRow(2, time), (std::vector<std::string>{"2", "周六 琴房一 09:05到10:00"}));

    // 2024-03-01 12:00 in China; 3600 days earlier is 2014-04-23.
    const std::time_t noon = 1709265600;
    const Protocol::GetOrderedCoursesRequest courses =
        buildOrderedCoursesRequest(MemberTests::demoSession(), "9", noon);
    EXPECT_EQ(courses.toDate, 20240301u);
    EXPECT_EQ(courses.fromDate, 20140423u);
    EXPECT_EQ(courses.memberId, "9");
    // At most 20 course orders are asked for in one request.
    EXPECT_EQ(courses.rowCount, 20u);

    // The fields are given in aggregate order; the asserts below show the course order key, the
    // units used, the time key and the keep-alive value passing through unchanged.
    CourseConsumeInputs inputs{"5", "9", 2, "31", "cashier", 77};
    const Protocol::CourseConsumeRequest use = buildCourseConsumeRequest(MemberTests::demoSession(), inputs);
    EXPECT_EQ(use.courseOrderKey, "5");
    EXPECT_EQ(use.unitsUsed, 2u);
    EXPECT_EQ(use.timeKey, "31");
    EXPECT_EQ(use.keepAliveValue, 77u);
    EXPECT_EQ(use.text1, "");
    EXPECT_EQ(use.byte1, 0);
}

}  // namespace
