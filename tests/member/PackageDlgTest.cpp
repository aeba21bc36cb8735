// Package order and package consumption through their real widgets: the checks in their order, the lists
// and the requests; against the reference back office: an order adds the package once, a use takes the
// quantity once, receipts show their lines, and a lost answer is asked about and never booked twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <cmath>
#include <map>

#include "member/CPackageCsumDlg.h"
#include "member/CPackageOrderDlg.h"
#include "member/ConsumeRules.h"
#include "tests/member/MemberDialogFixture.h"
#include "widgets/MultiColumnBox.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Every item is marked valid. In the consume test an expiry of 19990101 is shown as 无期限, while
// 20151231 is shown as 2015-12-31.
Protocol::PackageItem item(const std::string& key, const std::string& package, const std::string& name,
                           float remaining, uint32_t expiry) {
    Protocol::PackageItem result;
    result.itemKey = key;
    result.packageName = package;
    result.packageItemName = name;
    result.remaining = remaining;
    result.valid = 1;
    result.expiryDate = expiry;
    return result;
}

// The dialog separates old packages with CRLF, as the lost-answer question shows. Dropping '\r'
// lets expectations use plain \n.
std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The items of a member as the back office holds them now, by item name.
template <class Fixture>
std::map<std::string, float> itemsNow(Fixture& fixture, const std::string& memberId) {
    Protocol::GetPackageDetailsRequest request;
    request.merchantCode = "M0001";
    request.memberId = memberId;
    std::map<std::string, float> remaining;
    // The template keyword is needed because the fixture is a template parameter, which makes
    // request a dependent member template.
    const auto reply = fixture.observer().template request<Protocol::Command::GetPackageDetails>(request);
    EXPECT_TRUE(reply);
    if (reply)
        for (const Protocol::PackageItem& held : reply->items.items)
            remaining[held.packageName + "/" + held.packageItemName] += held.remaining;
    return remaining;
}

class PackageOrderDlgTest : public MemberTests::MemberDialogFixture<CPackageOrderDlg> {
public:
    E2E::LiveClient& observer() { return *m_observer; }

protected:
    // Decodes the body of every recorded OrderPackage request, in the order they were sent.
    std::vector<Protocol::OrderPackageRequest> orders() const {
        std::vector<Protocol::OrderPackageRequest> bodies;
        for (const auto& request : sent<Protocol::Command::OrderPackage>()) bodies.push_back(request.body);
        return bodies;
    }
    // Feeds the dialog a GetPackages reply as the server sends it. Keys are "K"+name and second
    // texts are "P"+name, so a test can tell which field ends up in a request or a column.
    void offer(std::vector<std::pair<std::string, uint32_t>> packages) {
        Protocol::GetPackagesReply reply;
        for (const auto& [name, months] : packages) {
            Protocol::PackageOffer offer;
            offer.packageKey = "K" + name;
            offer.offerText1 = name;
            offer.offerText2 = "P" + name;
            offer.periodMonths = months;
            reply.offers.items.push_back(offer);
        }
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onPackagesReply(body.data(), body.size());
    }
    QAbstractButton& radio(int id) { return button(id); }
};

TEST_F(PackageOrderDlgTest, OffersOldPackagesAndTheChecksInOrder) {
    CPackageOrderDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("预定套餐"));
    // Opening the dialog alone has sent exactly one GetPackages request.
    ASSERT_EQ(sent<Protocol::Command::GetPackages>().size(), 1u);
    offer({{"美发护理套餐", 3}, {"足浴养生套餐", 2}});
    QComboBox& box = dialog.packageBox();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), utf8("美发护理套餐"));
    EXPECT_EQ(WexoWidgets::multiColumnText(box, 1, 0), "2");
    EXPECT_EQ(WexoWidgets::multiColumnText(box, 1, 1), utf8("P足浴养生套餐"));
    EXPECT_EQ(WexoWidgets::multiColumnText(box, 1, 3), utf8("2月"));

    // Each onOk in this stretch fails a different check in turn. Their four messages are asserted
    // together below, in exactly that order.
    dialog.onOk();  // no member
    findMember("100002", {MemberTests::member("100002", "王芳")});
    const auto asked = sent<Protocol::Command::GetPackageDetails>();
    ASSERT_EQ(asked.size(), 1u);
    // The details request carries the dialog's own selector, which is how its answer is routed
    // back to this dialog.
    EXPECT_EQ(asked[0].inner.selector, CPackageOrderDlg::kDetailsSelector);
    Protocol::GetPackageDetailsReply held;
    for (const char* name : {"洗剪吹", "头皮护理", "焗油"})
        held.items.items.push_back(item("1", "美发护理套餐", name, 1, 0));
    for (const char* name : {"儿童理发", "造型", "洗头"})
        held.items.items.push_back(item("2", "儿童理发套餐", name, 1, 0));
    const std::vector<uint8_t> body = MemberTests::replyBody(held);
    dialog.onDetailsReply(body.data(), body.size());
    // Old packages are listed once per package and not once per item. Six items in two packages
    // give two numbered lines.
    EXPECT_EQ(withoutCarriageReturns(dialog.oldPackageShown()), "(1) 美发护理套餐\n(2) 儿童理发套餐");

    dialog.onOk();  // no operation
    radio(CPackageOrderDlg::kKeepOldRadio).click();
    dialog.onOk();  // no payment
    radio(CMemberDialog::kCashRadio).click();
    dialog.onOk();  // no amount
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"), utf8("请选择操作方式!"),
                            utf8("请选择支付方式!"), utf8("请输入支付金额!")));
    EXPECT_THAT(orders(), IsEmpty());

    box.setCurrentIndex(1);
    // The amount is typed in yuan and sent in fen: 360 becomes payAmount 36000.
    type(CPackageOrderDlg::kAmountEdit, "360");
    dialog.onOk();
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders()[0].packageKey, "K足浴养生套餐");
    EXPECT_EQ(orders()[0].consumeKind, 5);
    // With the keep-old radio chosen, the request carries oldPackageMode 1.
    EXPECT_EQ(orders()[0].oldPackageMode, 1);
    EXPECT_FLOAT_EQ(orders()[0].payAmount, 36000);

    // A refusal keeps the entry.
    Protocol::OrderPackageReply refused;
    // Result 4 is shown as 余额不足. The amount, the mode and the empty print log show that a refusal
    // leaves the entry ready to retry.
    refused.result = 4;
    const std::vector<uint8_t> refusal = MemberTests::replyBody(refused);
    dialog.onOrderReply(refusal.data(), refusal.size());
    EXPECT_EQ(m_boxes.lastText(), utf8("余额不足!"));
    EXPECT_EQ(edit(CPackageOrderDlg::kAmountEdit).text(), "360");
    EXPECT_EQ(dialog.oldPackageMode(), 1);
    EXPECT_TRUE(m_printed.events.empty());
}

TEST_F(PackageOrderDlgTest, AnOrderAgainstTheBackOfficeAddsThePackageOnceAndPrintsAlways) {
    CPackageOrderDlg& dialog = openLive(Protocol::ReplyTarget::CPackageOrderDlg);
    // The reference back office offers five packages. Waiting for all five proves GetPackages was
    // answered through the relay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.packageBox().count() == 5; }, 10000));
    const std::optional<Protocol::MemberRecord> member = memberNow("100002");
    ASSERT_TRUE(member);
    ASSERT_TRUE(findLiveMember("100002"));
    // findLiveMember triggers the details request; a non-empty old-package text means its answer
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.oldPackageShown() != ""; }, 10000));
    EXPECT_EQ(withoutCarriageReturns(dialog.oldPackageShown()), "(1) 美发护理套餐\n(2) 儿童理发套餐");
    dialog.packageBox().setCurrentIndex(4);
    ASSERT_EQ(dialog.packageBox().currentText(), utf8("足浴养生套餐"));
    button(CPackageOrderDlg::kKeepOldRadio).click();
    button(CMemberDialog::kCashRadio).click();
    type(CPackageOrderDlg::kAmountEdit, "360");
    screenshotWithLookup("package-order-with-lookup", CPackageOrderDlg::kLookupOffset);

    // Two real clicks in a row. The second lands while the first order is still pending, and the
    // journal below shows only one ORDER_PACKAGE was sent.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);  // while the answer is on its way: nothing more
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("消费成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::map<std::string, float> now = itemsNow(*this, member->memberId);
    // One order leaves 8 of 中药足浴. 洗剪吹 is still there because the keep-old mode was chosen.
    EXPECT_FLOAT_EQ(now.at("足浴养生套餐/中药足浴"), 8);
    EXPECT_EQ(now.count("美发护理套餐/洗剪吹"), 1u) << "kept";
    const std::string receipt = pdfText(dialog.lastReceipt());
    for (const char* line : {"会员：王芳", "预定套餐：￥足浴养生套餐", "预定时间：", "持卡人签名："})
        EXPECT_THAT(receipt, HasSubstr(line));
    // The order receipt has no payment-method line.
    EXPECT_THAT(receipt, ::testing::Not(HasSubstr("支付方式")));
    EXPECT_EQ(journal(), (std::vector<std::string>{"ORDER_PACKAGE:sent", "ORDER_PACKAGE:completed"}));
    // A completed order clears the amount and resets the old-package mode to -1.
    EXPECT_EQ(edit(CPackageOrderDlg::kAmountEdit).text(), "");
    EXPECT_EQ(dialog.oldPackageMode(), -1);
}

TEST_F(PackageOrderDlgTest, AnOrderWhoseAnswerIsLostIsAskedAboutAndNeverBookedTwice) {
    CPackageOrderDlg& dialog = openLive(Protocol::ReplyTarget::CPackageOrderDlg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.packageBox().count() == 5; }, 10000));
    const std::optional<Protocol::MemberRecord> member = memberNow("100002");
    ASSERT_TRUE(member);
    // The server is told to drop its ORDER_PACKAGE answer after committing, so the dialog loses
    // the connection without knowing the outcome.
    ASSERT_TRUE(m_live->server.injectFault("ORDER_PACKAGE", "drop-after-commit"));
    ASSERT_TRUE(findLiveMember("100002"));
    dialog.packageBox().setCurrentIndex(4);
    button(CPackageOrderDlg::kKeepOldRadio).click();
    button(CMemberDialog::kCashRadio).click();
    type(CPackageOrderDlg::kAmountEdit, "360");
    // The scripted Yes answers the question the dialog asks once it reconnects. That answer is
    // what writes ":paid" to the journal.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    dialog.onOk();
    reconnectAfterLoss();
    // The OK button being enabled again means the uncertain order has been settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string question = m_boxes.lastText().toStdString();
    EXPECT_THAT(question, HasSubstr("预定套餐：足浴养生套餐"));
    // The question lists the member's packages as they are now. 足浴养生套餐 appears as (3), so the
    // cashier can see the order was booked.
    EXPECT_THAT(question,
                HasSubstr("会员现在的套餐：(1) 美发护理套餐\r\n(2) 儿童理发套餐\r\n(3) 足浴养生套餐"));
    const std::map<std::string, float> now = itemsNow(*this, member->memberId);
    EXPECT_FLOAT_EQ(now.at("足浴养生套餐/中药足浴"), 8) << "booked once";
    // There is no second ORDER_PACKAGE:sent: the lost order is resolved by the answer and is never
    // resent.
    EXPECT_EQ(journal(), (std::vector<std::string>{"ORDER_PACKAGE:sent", "ORDER_PACKAGE:unknown", ":paid"}));
    // Answering Yes treats the order as booked, so the entry is cleared just as after a normal
    // success.
    EXPECT_EQ(edit(CPackageOrderDlg::kAmountEdit).text(), "") << "booked: the entry is done";
}

class PackageCsumDlgTest : public MemberTests::MemberDialogFixture<CPackageCsumDlg> {
public:
    E2E::LiveClient& observer() { return *m_observer; }

protected:
    // Decodes the body of every recorded PackageItemConsume request, in the order they were sent.
    std::vector<Protocol::PackageItemConsumeRequest> uses() const {
        std::vector<Protocol::PackageItemConsumeRequest> bodies;
        for (const auto& request : sent<Protocol::Command::PackageItemConsume>())
            bodies.push_back(request.body);
        return bodies;
    }
    QString cell(int row, int column) const { return m_dialog->itemList().item(row, column)->text(); }
    // Ticks the row of the item named `name` in the list's first column.
    bool choose(const std::string& name) {
        // Clicks the tick column of the first row whose column 2 holds the name. It returns true
        // only if the dialog then reports that row as chosen.
        for (int row = 0; row < m_dialog->itemList().rowCount(); ++row) {
            if (cell(row, 2).toStdString() != name) continue;
            m_dialog->onCellClicked(row, 0);
            return m_dialog->chosenRow() == row;
        }
        return false;
    }
};

TEST_F(PackageCsumDlgTest, RowsInReverseOrderTheChecksAndTheQuantityAsTyped) {
    CPackageCsumDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("套餐消费"));
    // The card/mobile field has the focus as soon as the dialog opens.
    EXPECT_TRUE(focused(edit(CMemberDialog::kLookupEdit)));
    dialog.onOk();
    findMember("100002", {MemberTests::member("100002", "王芳")});
    ASSERT_EQ(sent<Protocol::Command::GetPackageDetails>().size(), 1u);
    Protocol::GetPackageDetailsReply held;
    held.items.items = {item("11", "美发护理套餐", "洗剪吹", 5, 20151231),
                        item("12", "美发护理套餐", "头皮护理", 2, 20151231),
                        item("13", "儿童理发套餐", "儿童理发", 4.5f, 19990101)};
    const std::vector<uint8_t> body = MemberTests::replyBody(held);
    dialog.onDetailsReply(body.data(), body.size());
    ASSERT_EQ(dialog.itemList().rowCount(), 3);
    // Rows come in reverse order. The reply's last item (key 13) is row 0, numbered 1, and shows
    // 4.5 and 无期限 for 19990101. Row 2 holds the first item, dated 2015-12-31.
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 2), utf8("儿童理发"));
    EXPECT_EQ(cell(0, 3), "4.5");
    EXPECT_EQ(cell(0, 4), utf8("有效"));
    EXPECT_EQ(cell(0, 5), utf8("无期限"));
    EXPECT_EQ(cell(2, 5), "2015-12-31");

    dialog.onOk();               // no item
    // A click outside column 0 chooses nothing, so the next onOk repeats 请选择一个套餐项目.
    dialog.onCellClicked(0, 2);  // not the tick column: nothing chosen
    dialog.onOk();
    dialog.onCellClicked(0, 0);
    dialog.onOk();  // no quantity
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"), utf8("请选择一个套餐项目!"),
                            utf8("请选择一个套餐项目!"), utf8("请输入消费数量!")));
    type(CPackageCsumDlg::kQuantityEdit, "1.5");
    type(CMemberDialog::kPasswordEdit, "8888");
    dialog.onOk();
    ASSERT_EQ(uses().size(), 1u);
    EXPECT_EQ(uses()[0].itemKey, "13") << "the first row is the reply's last item";
    EXPECT_FLOAT_EQ(uses()[0].quantity, 1.5f);
    // member() builds the id as "7"+card, so the request must carry 7100002.
    EXPECT_EQ(uses()[0].memberId, MemberTests::member("100002", "王芳").memberId);

    Protocol::PackageItemConsumeReply refused;
    // Result 3 is shown as 数量不足. The quantity and the chosen row stay, so the use can be corrected
    // and sent again.
    refused.result = 3;
    const std::vector<uint8_t> refusal = MemberTests::replyBody(refused);
    dialog.onConsumeReply(refusal.data(), refusal.size());
    EXPECT_EQ(m_boxes.lastText(), utf8("数量不足!"));
    EXPECT_EQ(edit(CPackageCsumDlg::kQuantityEdit).text(), "1.5");
    EXPECT_EQ(dialog.chosenRow(), 0);
}

TEST_F(PackageCsumDlgTest, OnceTheUseWentOutTheCardFieldIsEmptyAndHasTheFocus) {
    struct Case {
        const char* how;
        bool sent;
    };
    // When the sink refuses the packet, nothing is recorded. The card field keeps 100002 and does
    // not get the focus; only a use that went out clears it.
    for (const Case& c : {Case{"sent", true}, Case{"not sent", false}}) {
        SCOPED_TRACE(c.how);
        CPackageCsumDlg& dialog = open();
        findMember("100002", {MemberTests::member("100002", "王芳")});
        Protocol::GetPackageDetailsReply held;
        held.items.items = {item("11", "美发护理套餐", "洗剪吹", 5, 20151231)};
        const std::vector<uint8_t> body = MemberTests::replyBody(held);
        dialog.onDetailsReply(body.data(), body.size());
        ASSERT_TRUE(choose("洗剪吹"));
        type(CPackageCsumDlg::kQuantityEdit, "1");
        // accept decides whether the recording sink's Send succeeds. It is restored right after
        // onOk so the next case starts from a working connection.
        m_sink.accept = c.sent;
        dialog.onOk();
        m_sink.accept = true;
        EXPECT_EQ(uses().size(), c.sent ? 1u : 0u);
        EXPECT_EQ(edit(CMemberDialog::kLookupEdit).text(), c.sent ? "" : "100002");
        EXPECT_EQ(focused(edit(CMemberDialog::kLookupEdit)), c.sent);
        // Drops the dialog and the recorded packets, so the next case opens a fresh dialog and
        // counts requests from zero.
        m_dialog.reset();
        m_sink.packets.clear();
    }
}

TEST_F(PackageCsumDlgTest, TheGoodsOfAMemberLeftBehindAreNeverShownForTheNextOne) {
    CPackageCsumDlg& dialog = open();
    findMember("100002", {MemberTests::member("100002", "王芳")});
    findMember("100001", {MemberTests::member("100001", "张伟")});
    ASSERT_EQ(sent<Protocol::Command::GetPackageDetails>().size(), 2u);
    // The answers come in the order the questions went out: 王芳's first, then 张伟's.
    Protocol::GetPackageDetailsReply hers;
    hers.items.items = {item("11", "美发护理套餐", "洗剪吹", 5, 20151231),
                        item("12", "美发护理套餐", "头皮护理", 2, 20151231)};
    Protocol::GetPackageDetailsReply his;
    his.items.items = {item("21", "儿童理发套餐", "儿童理发", 3, 19990101)};
    const std::vector<uint8_t> first = MemberTests::replyBody(hers);
    dialog.onDetailsReply(first.data(), first.size());
    // The first answer belongs to 王芳's question, which the second lookup superseded. It is dropped
    // and the list stays empty.
    EXPECT_EQ(dialog.itemList().rowCount(), 0) << "王芳's packages are not 张伟's";
    const std::vector<uint8_t> second = MemberTests::replyBody(his);
    dialog.onDetailsReply(second.data(), second.size());
    ASSERT_EQ(dialog.itemList().rowCount(), 1);
    EXPECT_EQ(cell(0, 2), utf8("儿童理发"));
}

TEST_F(PackageCsumDlgTest, AQuestionLostWithTheConnectionDoesNotTakeTheNextAnswer) {
    CPackageCsumDlg& dialog = open();
    findMember("100002", {MemberTests::member("100002", "王芳")});
    // Losing the connection forgets the pending question. The next answer is then matched to 张伟's
    // question instead of being taken as 王芳's.
    dialog.onConnectionLost();  // 王芳's packages were asked for and will never be answered
    findMember("100001", {MemberTests::member("100001", "张伟")});
    ASSERT_EQ(sent<Protocol::Command::GetPackageDetails>().size(), 2u);
    Protocol::GetPackageDetailsReply his;
    his.items.items = {item("21", "儿童理发套餐", "儿童理发", 3, 19990101)};
    const std::vector<uint8_t> body = MemberTests::replyBody(his);
    dialog.onDetailsReply(body.data(), body.size());
    ASSERT_EQ(dialog.itemList().rowCount(), 1);
    EXPECT_EQ(cell(0, 2), utf8("儿童理发"));
}

TEST_F(PackageCsumDlgTest, AUseAgainstTheBackOfficeTakesTheQuantityOnce) {
    CPackageCsumDlg& dialog = openLive(Protocol::ReplyTarget::CPackageCsumDlg);
    const std::optional<Protocol::MemberRecord> member = memberNow("100002");
    ASSERT_TRUE(member);
    ASSERT_TRUE(findLiveMember("100002"));
    // This member holds four items in the back office; the list filling to four means the details
    // answer arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.itemList().rowCount() == 4; }, 10000));
    ASSERT_TRUE(choose("洗剪吹"));
    type(CPackageCsumDlg::kQuantityEdit, "1.5");
    screenshotWithLookup("package-consume-with-lookup", CPackageCsumDlg::kLookupOffset);
    // Double click again: the journal below must still show a single PACKAGE_ITEM_CONSUME.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("消费成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    // 洗剪吹 held 5 before the use (the lost-answer test shows 5.0), and 5 − 1.5 leaves 3.5.
    EXPECT_FLOAT_EQ(itemsNow(*this, member->memberId).at("美发护理套餐/洗剪吹"), 3.5f);
    const std::string receipt = pdfText(dialog.lastReceipt());
    for (const char* line : {"会员：王芳", "项目名称：￥洗剪吹", "所属套餐：￥美发护理套餐",
                             "消费数量：￥1.5", "剩余数量：3.5", "消费时间：", "持卡人签名："})
        EXPECT_THAT(receipt, HasSubstr(line));
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"PACKAGE_ITEM_CONSUME:sent", "PACKAGE_ITEM_CONSUME:completed"}));
    // A completed use clears the item list for the next member.
    EXPECT_EQ(dialog.itemList().rowCount(), 0) << "reset";
}

TEST_F(PackageCsumDlgTest, AUseWhoseAnswerIsLostIsAskedAboutAndNeverBookedTwice) {
    CPackageCsumDlg& dialog = openLive(Protocol::ReplyTarget::CPackageCsumDlg);
    const std::optional<Protocol::MemberRecord> member = memberNow("100002");
    ASSERT_TRUE(member);
    // The server drops its PACKAGE_ITEM_CONSUME answer after committing, so the outcome is unknown
    // to the dialog.
    ASSERT_TRUE(m_live->server.injectFault("PACKAGE_ITEM_CONSUME", "drop-after-commit"));
    ASSERT_TRUE(findLiveMember("100002"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.itemList().rowCount() == 4; }, 10000));
    ASSERT_TRUE(choose("洗剪吹"));
    type(CPackageCsumDlg::kQuantityEdit, "2");
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    dialog.onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string question = m_boxes.lastText().toStdString();
    EXPECT_THAT(question, HasSubstr("消费数量：2"));
    // Before 5.0 and now 3.0 means 5 − 2 = 3: the use of 2 was booked exactly once, and the Yes
    // answer records ":paid" without resending it.
    EXPECT_THAT(question, HasSubstr("发送前剩余数量：5.0"));
    EXPECT_THAT(question, HasSubstr("项目现在剩余数量：3.0"));
    EXPECT_FLOAT_EQ(itemsNow(*this, member->memberId).at("美发护理套餐/洗剪吹"), 3) << "used once";
    EXPECT_EQ(journal(), (std::vector<std::string>{"PACKAGE_ITEM_CONSUME:sent",
                                                   "PACKAGE_ITEM_CONSUME:unknown", ":paid"}));
}

}  // namespace
