// The member's goods listed by the package, punch-card and course dialogs belong to the member chosen when
// they came: once another member (or none) is chosen, the list and its chosen row go at once, and they stay
// gone when the new member's goods cannot be asked for or read, so OK never pairs one member with another's
// item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "member/CCourCsumDlg.h"
#include "member/CPackageCsumDlg.h"
#include "member/CTimesCsumDlg.h"
#include "tests/member/MemberDialogFixture.h"

using namespace Member;
using MemberTests::utf8;

namespace {

// A dialog whose goods are a list of items with a chosen row.
template <class D>
struct ListedItems {
    using Dialog = D;
    static void answerGoods(Dialog& dialog, const std::vector<uint8_t>& body) {
        dialog.onDetailsReply(body.data(), body.size());
    }
    static int rows(Dialog& dialog) { return dialog.itemList().rowCount(); }
    static int chosen(Dialog& dialog) { return dialog.chosenRow(); }
};

// The package items of 王芳: two rows.
struct PackageItems : ListedItems<CPackageCsumDlg> {
    static constexpr Protocol::Command goods = Protocol::Command::GetPackageDetails;
    static constexpr Protocol::Command booking = Protocol::Command::PackageItemConsume;
    static constexpr const char* chooseMessage = Dialog::kChooseItem;
    static std::vector<uint8_t> held() {
        Protocol::GetPackageDetailsReply reply;
        for (const char* key : {"11", "12"}) {
            Protocol::PackageItem item;
            item.itemKey = key;
            item.packageName = "美发护理套餐";
            item.packageItemName = "洗剪吹";
            item.remaining = 5;
            item.valid = 1;
            reply.items.items.push_back(item);
        }
        return MemberTests::replyBody(reply);
    }
};

// The punch cards of 王芳: two rows.
struct PunchCards : ListedItems<CTimesCsumDlg> {
    static constexpr Protocol::Command goods = Protocol::Command::GetTimesCardDetails;
    static constexpr Protocol::Command booking = Protocol::Command::TimesItemConsume;
    static constexpr const char* chooseMessage = Dialog::kChooseItem;
    static std::vector<uint8_t> held() {
        Protocol::GetTimesCardDetailsReply reply;
        for (const char* key : {"21", "22"}) {
            Protocol::TimesItem item;
            item.timesKey = key;
            item.timesItemName = "洗车";
            item.remainingTimes = 8;
            reply.items.items.push_back(item);
        }
        return MemberTests::replyBody(reply);
    }
};

// The courses of 王芳: two rows, so none is chosen by itself.
struct Courses {
    using Dialog = CCourCsumDlg;
    static constexpr Protocol::Command goods = Protocol::Command::GetOrderedCourses;
    static constexpr Protocol::Command booking = Protocol::Command::CourseConsume;
    static constexpr const char* chooseMessage = Dialog::kChooseCourse;
    static std::vector<uint8_t> held() {
        Protocol::GetOrderedCoursesReply reply;
        for (const char* key : {"31", "32"}) {
            Protocol::OrderedCourse course;
            course.courseOrderKey = key;
            course.courseName = "少儿钢琴";
            course.orderedUnits = 20;
            course.remainingUnits = 15;
            course.unitKind = 1;
            course.courseEndDate = 20261231;
            course.courseScheduleKey = std::string("S") + key;
            reply.courses.items.push_back(course);
        }
        return MemberTests::replyBody(reply);
    }
    static void answerGoods(Dialog& dialog, const std::vector<uint8_t>& body) {
        dialog.onCoursesReply(body.data(), body.size());
    }
    static int rows(Dialog& dialog) { return dialog.courseList().rowCount(); }
    static int chosen(Dialog& dialog) { return dialog.chosenCourse(); }
};

template <class Case>
class MemberGoodsTest : public MemberTests::MemberDialogFixture<typename Case::Dialog> {};

using Cases = ::testing::Types<PackageItems, PunchCards, Courses>;
TYPED_TEST_SUITE(MemberGoodsTest, Cases);

TYPED_TEST(MemberGoodsTest, AnotherMemberTakesThePreviousMembersGoodsAndChosenRowAway) {
    using Dialog = typename TypeParam::Dialog;
    const Protocol::MemberRecord wang = MemberTests::member("100002", "王芳");
    const Protocol::MemberRecord zhang = MemberTests::member("100001", "张伟");
    struct Way {
        const char* how;
        std::function<void()> change;  // chooses 张伟 instead of 王芳, whose goods are then not shown
    };
    const std::vector<Way> ways{
        {"another card looked up, its goods not asked for",
         [&] {
             this->type(CMemberDialog::kLookupEdit, "100001");
             QTest::keyClick(&this->edit(CMemberDialog::kLookupEdit), Qt::Key_Tab);
             EXPECT_EQ(TypeParam::rows(*this->m_dialog), 0) << "gone as the lookup starts";
             this->m_sink.accept = false;
             const std::vector<uint8_t> found = MemberTests::memberReplyBody({zhang});
             this->m_lookup->onQueryMemberReply(found.data(), found.size());
             this->m_sink.accept = true;
         }},
        {"another of the members found clicked, its goods unreadable",
         [&] {
             this->m_lookup->onCellClicked(1, CQueryMemberInfo::kCheckColumn);
             EXPECT_EQ(TypeParam::rows(*this->m_dialog), 0) << "gone as the member is chosen";
             TypeParam::answerGoods(*this->m_dialog, {0, 'x'});
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.how);
        Dialog& dialog = this->open();
        this->findMember("10000", {wang, zhang});
        this->m_lookup->onCellClicked(0, CQueryMemberInfo::kCheckColumn);
        ASSERT_EQ(this->template sent<TypeParam::goods>().size(), 1u);
        TypeParam::answerGoods(dialog, TypeParam::held());
        dialog.onCellClicked(0, 0);
        ASSERT_EQ(TypeParam::rows(dialog), 2);
        ASSERT_EQ(TypeParam::chosen(dialog), 0);

        way.change();
        ASSERT_EQ(dialog.selectedMember()->cardNumber, "100001");
        EXPECT_EQ(TypeParam::rows(dialog), 0);
        EXPECT_EQ(TypeParam::chosen(dialog), -1);
        this->type(1022, "1");  // the quantity, uses or hours
        this->m_boxes.clear();
        dialog.onOk();
        EXPECT_EQ(this->m_boxes.lastText(), utf8(TypeParam::chooseMessage));
        EXPECT_TRUE(this->template sent<TypeParam::booking>().empty()) << "王芳's goods never go with 张伟";
        this->m_dialog.reset();
        this->m_sink.packets.clear();
    }
}

}  // namespace
