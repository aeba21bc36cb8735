// The answers of the member booking dialogs that are not the plain case, for every dialog that books
// goods (packages, punch cards, courses) against the reference back office: an answer that comes after the
// dialog was cancelled and opened again completes the booking that sent it (its receipt, a message that
// names it) and leaves the new entry alone; an answer that cannot be read is put to the cashier beside the
// member's goods fetched afresh, and nothing is sent again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "member/CCourCsumDlg.h"
#include "member/CPackageCsumDlg.h"
#include "member/CPackageOrderDlg.h"
#include "member/CTimesBuyDlg.h"
#include "member/CTimesCsumDlg.h"
#include "tests/member/MemberDialogFixture.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

template <class Case>
class BookingRepliesTest : public MemberTests::MemberDialogFixture<typename Case::Dialog> {
public:
    using Dialog = typename Case::Dialog;
    using Fixture = MemberTests::MemberDialogFixture<Dialog>;

    // What the cases use to fill in their entries.
    Dialog& dialog() { return *this->m_dialog; }
    bool findMember(const char* card) { return this->findLiveMember(card); }
    void typeInto(int id, const QString& text) { this->type(id, text); }
    QLineEdit& field(int id) { return this->edit(id); }
    QAbstractButton& control(int id) { return this->button(id); }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

protected:
    // The entry of the case filled in against the demo data, ready for OK.
    void openFilledIn() {
        this->openLive(Case::target);
        ASSERT_TRUE(Case::fillIn(*this)) << this->m_boxes.texts().join("|").toStdString();
    }
    std::string step(const char* result) const { return std::string(Case::command) + ":" + result; }
    std::string boxes() const { return this->m_boxes.texts().join("|").toStdString(); }
};

// Package order: 足浴养生套餐 for 王芳 (100002), the old packages kept, 360 in cash.
struct PackageOrder {
    using Dialog = CPackageOrderDlg;
    static constexpr auto target = Protocol::ReplyTarget::CPackageOrderDlg;
    static constexpr char command[] = "ORDER_PACKAGE";
    static constexpr int newEntryField = CPackageOrderDlg::kAmountEdit;
    static constexpr char lateWords[] = "，套餐：足浴养生套餐";
    static constexpr char receiptLine[] = "预定套餐：￥足浴养生套餐";
    static constexpr char evidence[] = "会员现在的套餐：";
    template <class Test>
    static bool fillIn(Test& test) {
        if (!test.waitFor([&] { return test.dialog().packageBox().count() == 5; })) return false;
        if (!test.findMember("100002")) return false;
        test.dialog().packageBox().setCurrentIndex(4);
        test.control(CPackageOrderDlg::kKeepOldRadio).click();
        test.control(CMemberDialog::kCashRadio).click();
        test.typeInto(CPackageOrderDlg::kAmountEdit, "360");
        return true;
    }
};

// Package use: 1.5 of 王芳's 洗剪吹.
struct PackageUse {
    using Dialog = CPackageCsumDlg;
    static constexpr auto target = Protocol::ReplyTarget::CPackageCsumDlg;
    static constexpr char command[] = "PACKAGE_ITEM_CONSUME";
    static constexpr int newEntryField = CPackageCsumDlg::kQuantityEdit;
    static constexpr char lateWords[] = "，项目：洗剪吹";
    static constexpr char receiptLine[] = "消费数量：￥1.5";
    static constexpr char evidence[] = "项目现在剩余数量：";
    template <class Test>
    static bool fillIn(Test& test) {
        if (!test.findMember("100002")) return false;
        CPackageCsumDlg& dialog = test.dialog();
        if (!test.waitFor([&] { return dialog.itemList().rowCount() == 4; })) return false;
        for (int row = 0; row < dialog.itemList().rowCount(); ++row)
            if (dialog.itemList().item(row, 2)->text() == utf8("洗剪吹")) dialog.onCellClicked(row, 0);
        test.typeInto(CPackageCsumDlg::kQuantityEdit, "1.5");
        return dialog.chosenRow() >= 0;
    }
};

// Punch-card purchase: 2 uses and no bonus of 张伟's (100001) first kind, in cash.
struct PunchCardPurchase {
    using Dialog = CTimesBuyDlg;
    static constexpr auto target = Protocol::ReplyTarget::CTimesBuyDlg;
    static constexpr char command[] = "BUY_TIMES";
    static constexpr int newEntryField = CTimesBuyDlg::kBuyEdit;
    static constexpr char lateWords[] = "，项目：洗车";
    static constexpr char receiptLine[] = "购买数量：￥2";
    static constexpr char evidence[] = "会员现在的次卡：";
    template <class Test>
    static bool fillIn(Test& test) {
        CTimesBuyDlg& dialog = test.dialog();
        if (!test.waitFor([&] { return dialog.nameBox().count() == 4; })) return false;
        if (!test.findMember("100001")) return false;
        if (!test.waitFor([&] { return !dialog.currentShown().empty(); })) return false;
        test.typeInto(CTimesBuyDlg::kBuyEdit, "2");
        test.typeInto(CTimesBuyDlg::kBonusEdit, "0");
        // Leaving the uses for the amount works the amount out, as the cashier's Tab does.
        QApplication::setActiveWindow(&dialog);
        if (!QTest::qWaitForWindowActive(&dialog)) return false;
        test.field(CTimesBuyDlg::kBuyEdit).setFocus(Qt::TabFocusReason);
        test.field(CTimesBuyDlg::kAmountEdit).setFocus(Qt::TabFocusReason);
        test.typeInto(CMemberDialog::kPasswordEdit, "123456");
        test.control(CMemberDialog::kCashRadio).click();
        return true;
    }
};

// Punch-card use: one use of 张伟's 洗车, no staff.
struct PunchCardUse {
    using Dialog = CTimesCsumDlg;
    static constexpr auto target = Protocol::ReplyTarget::CTimesCsumDlg;
    static constexpr char command[] = "TIMES_ITEM_CONSUME";
    static constexpr int newEntryField = CTimesCsumDlg::kUsesEdit;
    static constexpr char lateWords[] = "，项目：洗车";
    static constexpr char receiptLine[] = "消费数量：￥1";
    static constexpr char evidence[] = "现在剩余次数：";
    template <class Test>
    static bool fillIn(Test& test) {
        if (!test.findMember("100001")) return false;
        CTimesCsumDlg& dialog = test.dialog();
        if (!test.waitFor([&] { return dialog.itemList().rowCount() == 2; })) return false;
        dialog.onCellClicked(dialog.itemList().itemText(0, 1) == utf8("洗车") ? 0 : 1, 0);
        test.typeInto(CTimesCsumDlg::kUsesEdit, "1");
        test.typeInto(CMemberDialog::kPasswordEdit, "123456");
        return true;
    }
};

// Course: 2 hours of 张伟's only course, 少儿钢琴, at its first class time.
struct CourseLesson {
    using Dialog = CCourCsumDlg;
    static constexpr auto target = Protocol::ReplyTarget::CCourCsumDlg;
    static constexpr char command[] = "COURSE_CONSUME";
    static constexpr int newEntryField = CCourCsumDlg::kUnitsEdit;
    static constexpr char lateWords[] = "上一笔课程消费已成功，课程：少儿钢琴，课时：2";
    static constexpr char receiptLine[] = "消费课时：￥2";
    static constexpr char evidence[] = "课程现在剩余课时：";
    template <class Test>
    static bool fillIn(Test& test) {
        if (!test.findMember("100001")) return false;
        if (!test.waitFor([&] { return test.dialog().timeBox().count() == 3; })) return false;
        test.typeInto(CCourCsumDlg::kUnitsEdit, "2");
        return true;
    }
};

using Cases = ::testing::Types<PackageOrder, PackageUse, PunchCardPurchase, PunchCardUse, CourseLesson>;
TYPED_TEST_SUITE(BookingRepliesTest, Cases);

TYPED_TEST(BookingRepliesTest, AnAnswerAfterCancelAndReopeningCompletesItsOwnBookingAndKeepsTheNewEntry) {
    this->openFilledIn();
    auto& dialog = this->dialog();
    // Sent, cancelled and opened again before the answer is read: the fields are a new entry.
    dialog.onOk();
    dialog.reject();
    dialog.show();
    EXPECT_FALSE(this->control(1).isEnabled()) << "the booking is still out";
    this->edit(TypeParam::newEntryField).setText("7");

    ASSERT_TRUE(this->waitFor([&] { return this->journal().size() == 2; })) << this->boxes();
    EXPECT_EQ(this->journal(), (std::vector<std::string>{this->step("sent"), this->step("completed")}));
    EXPECT_THAT(this->m_boxes.lastText().toStdString(), HasSubstr(TypeParam::lateWords));
    EXPECT_THAT(this->pdfText(dialog.lastReceipt()), HasSubstr(TypeParam::receiptLine))
        << "the receipt of the booking that was sent";
    EXPECT_EQ(this->edit(TypeParam::newEntryField).text(), "7");
    EXPECT_TRUE(this->control(1).isEnabled());
}

TYPED_TEST(BookingRepliesTest, AnUnreadableAnswerIsAskedAboutBesideTheGoodsFetchedAfreshAndNeverSentAgain) {
    this->openFilledIn();
    // The back office books it and answers with an empty body.
    ASSERT_TRUE(this->m_live->server.injectFault(TypeParam::command, "truncate=0"));
    this->m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    this->dialog().onOk();

    ASSERT_TRUE(this->waitFor([&] { return this->journal().size() == 3; })) << this->boxes();
    EXPECT_EQ(this->journal(), (std::vector<std::string>{this->step("sent"), this->step("unknown"), ":paid"}));
    EXPECT_THAT(this->m_boxes.texts(), Contains(utf8(TypeParam::Dialog::kReplyUnreadable)));
    EXPECT_THAT(this->m_boxes.lastText().toStdString(), HasSubstr(TypeParam::evidence));
    EXPECT_THAT(this->m_printed.texts(), Contains(TypeParam::Dialog::kBookedSlipTitle));
    EXPECT_TRUE(this->control(1).isEnabled());
}

}  // namespace
