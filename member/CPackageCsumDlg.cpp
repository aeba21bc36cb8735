/*
 * Uses up a member's package items. Choosing a member asks for the member's package details, which
 * are listed newest reply row first. The cashier ticks a row in the first column, types a quantity
 * and presses OK, which sends one PackageItemConsume booking through the guard. Its reply prints a
 * receipt and reports the result. m_detailsAsked remembers why the outstanding details request
 * went out: to show the list, or as evidence for an unknown outcome. m_pending holds the use being
 * booked until its outcome is settled.
 */
#include "member/CPackageCsumDlg.h"

#include <QPushButton>

#include <algorithm>
#include <cstdlib>

#include "member/ConsumeRules.h"
#include "member/ItemList.h"
#include "member/PackageRules.h"
#include "member/PrepaidRules.h"
#include "ui_CPackageCsumDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"

namespace Member {
namespace {

using WexoWidgets::ColumnAlign;

// kColumns is reused by fitItemListColumns on each resize and after each listing.
const std::vector<ItemListColumn> kColumns{
    {"序号", ColumnAlign::Left, 10},     {"套餐名称", ColumnAlign::Left, 25},
    {"项目名称", ColumnAlign::Left, 25}, {"数量", ColumnAlign::Right, 10},
    {"状态", ColumnAlign::Centre, 10},   {"截止日期", ColumnAlign::Centre, 20},
};

}  // namespace

CPackageCsumDlg::CPackageCsumDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CPackageCsumDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kLookupEdit, kItemList, kQuantityEdit, kPasswordEdit, 1, 2});
    // nextFocusId 1 sends the focus to OK once a lookup starts, and Enter runs from the lookup
    // edit to OK. The booking guard is set up afterwards because it reads the lookup setup.
    setUpMemberDialog({kPackageConsumeRequester, kLookupOffset, 1}, {kLookupEdit, 1});
    applyMemberLook();
    setUpBookingGuard(kJournalName);
    setUpItemList(itemList(), kColumns, kMaxPackageItems);
    connect(&itemList(), &QTableWidget::cellClicked, this, &CPackageCsumDlg::onCellClicked);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CPackageCsumDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CPackageCsumDlg::reject);
}

CPackageCsumDlg::~CPackageCsumDlg() = default;

WexoWidgets::CListCtrlCl& CPackageCsumDlg::itemList() const {
    return *m_form->itemList;
}

void CPackageCsumDlg::initialise() {
    WexoWidgets::centreOver(*this, parentWidget());
    // If pelgo.ini's folder cannot be found, the previous entry stays as it was and the dialog is
    // not moved.
    if (!openBookingEntry(m_pending)) return;
    reset();
    // The dialog is moved left only after being centred over the parent.
    move(pos() - QPoint(kMoveLeft, 0));
    lineEdit(kLookupEdit)->setFocus();
}

void CPackageCsumDlg::resizeEvent(QResizeEvent* event) {
    CMemberDialog::resizeEvent(event);
    fitItemListColumns(itemList(), kColumns);
}

void CPackageCsumDlg::reset() {
    for (int id : {kLookupEdit, kQuantityEdit, kPasswordEdit}) setFieldText(id, "");
    resetLookup();
    // The item list and chosen row are dropped through the same path a new selection takes.
    onSelectedMemberChanged();
}

void CPackageCsumDlg::onSelectedMemberChanged() {
    m_chosenRow = -1;
    m_items.clear();
    emptyItemList(itemList());
}

void CPackageCsumDlg::accept() {
    // Accepting (Enter, the default button) books through onOk instead of closing the dialog.
    onOk();
}

// --- The member's items ---

void CPackageCsumDlg::onMemberChosen(const Protocol::MemberRecord& member) {
    (void)requestDetails(member.memberId, AskedFor::Show);
}

bool CPackageCsumDlg::requestDetails(const std::string& memberId, AskedFor purpose) {
    Protocol::GetPackageDetailsRequest request;
    request.merchantCode = services().session.merchantCode;
    request.memberId = memberId;
    // The request is recorded in m_detailsAsked only after it went out; a failed send returns
    // false with nothing recorded.
    if (services().sender.send<Protocol::Command::GetPackageDetails>(
            services().session, kDetailsSelector, request, {kDetailsPackFailed, kDetailsSendFailed}) !=
        Protocol::SendResult::Sent)
        return false;
    m_detailsAsked.sent({memberId, purpose});
    return true;
}

void CPackageCsumDlg::onDetailsReply(const uint8_t* body, size_t length) {
    // A reply with no recorded request is dropped.
    const std::optional<GoodsAsked> asked = m_detailsAsked.answered();
    if (!asked) return;  // asked before the connection was lost
    const std::optional<Protocol::GetPackageDetailsReply> reply =
        takeListReply<Protocol::GetPackageDetailsReply>(body, length, kMaxPackageItems);
    const Protocol::MemberRecord* member = selectedMember();
    const bool forChosenMember = member != nullptr && member->memberId == asked->owner;
    // Evidence is checked before the selected member, because it concerns the pending booking's
    // member, who may no longer be selected. An unreadable evidence reply is passed on as nullopt.
    if (asked->purpose == AskedFor::Evidence) return askAboutUnknownOutcome(reply);
    if (!forChosenMember) return;  // the cashier has moved on to another member
    if (!reply) return information(kDetailsUnreadable);
    showItems(reply->items.items);
}

void CPackageCsumDlg::showItems(const std::vector<Protocol::PackageItem>& replyOrder) {
    // The reply is reversed, so [A, B, C] is listed as C, B, A and numbered 1 to 3. m_items keeps
    // the listed order, so a row index is also an index into m_items.
    m_items.assign(replyOrder.rbegin(), replyOrder.rend());
    m_chosenRow = -1;
    emptyItemList(itemList());
    int number = 0;
    for (const Protocol::PackageItem& item : m_items)
        appendItemRow(itemList(), packageItemRow(++number, item));
    fitItemListColumns(itemList(), kColumns);
}

void CPackageCsumDlg::onCellClicked(int row, int column) {
    // Only a click in the first column on an existing row chooses it; tickOnly leaves only that
    // row ticked.
    if (column != 0 || row < 0 || row >= int(m_items.size())) return;
    m_chosenRow = row;
    tickOnly(itemList(), row);
}

// --- The use ---

void CPackageCsumDlg::onOk() {
    if (!readyForNewBooking()) return;
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    // Checked against m_items because the items may have been dropped since the row was chosen.
    if (m_chosenRow < 0 || m_chosenRow >= int(m_items.size())) return information(kChooseItem);
    const std::string quantityText = fieldText(kQuantityEdit);
    if (quantityText.empty()) return information(kEnterQuantity);

    const Protocol::PackageItem& item = m_items[size_t(m_chosenRow)];
    BookingFacts facts{member->cardNumber, member->memberName, 0};
    facts.detail = "套餐项目：" + item.packageItemName + "，数量：" + quantityText;
    // The quantity is parsed with strtof: "2.5" gives 2.5, a non-numeric text gives 0. The typed
    // text is kept as it stands for the receipt and the evidence.
    const Protocol::PackageItemConsumeRequest request = buildPackageItemConsumeRequest(
        services().session, member->memberId, item.itemKey, std::strtof(quantityText.c_str(), nullptr),
        lineEdit(kPasswordEdit)->text().toStdString(), services().userName);
    if (!sendBooking<Protocol::Command::PackageItemConsume>(facts, kStep, kConsumeSelector, request,
                                                            {kPackFailed, kSendFailed}))
        return;
    // The use is kept only once the request went out, so a failed send leaves no pending entry.
    m_pending.keep(PendingUse{member->memberName, member->memberId, item, quantityText});
    // The request went out: the card field is ready for the next card.
    setFieldText(kLookupEdit, "");
    lineEdit(kLookupEdit)->setFocus();
}

void CPackageCsumDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                              size_t length) {
    if (command == Protocol::Command::GetPackageDetails && selector == kDetailsSelector)
        onDetailsReply(body, length);
    else if (command == Protocol::Command::PackageItemConsume)
        onConsumeReply(body, length);
}

void CPackageCsumDlg::onConsumeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::PackageItemConsumeReply> reply =
        takeExactReply<Protocol::PackageItemConsumeReply>(body, length);
    if (!replyAnswersBooking(kStep, reply, kReplyUnreadable)) return;
    // The entry is taken together with whether the cashier is still on it, which decides between
    // the success message and kLateSuccess.
    const auto [use, onScreen] = m_pending.take(isVisible());
    if (!takeAnswer(reply->result, reply->serialNumber))
        return information(packageConsumeResultMessage(reply->result));
    printReceipt(*reply, use);
    tellSucceeded(
        onScreen, packageConsumeResultMessage(0), [this] { reset(); }, kLateSuccess,
        reply->serialNumber.c_str(), use.item.packageItemName.c_str());
}

void CPackageCsumDlg::onConnectionLost() {
    // The details request is forgotten first, so its reply, if it arrives later, is dropped.
    m_detailsAsked.connectionLost();
    CMemberDialog::onConnectionLost();
}

void CPackageCsumDlg::onUnknownOutcome() {
    if (guard().state() != BookingState::Unknown) return;
    // The evidence: the member's items, fetched afresh; without them the cashier is asked at once.
    if (!m_pending.kept() || !requestDetails(m_pending.details().memberId, AskedFor::Evidence))
        askAboutUnknownOutcome(std::nullopt);
}

void CPackageCsumDlg::askAboutUnknownOutcome(const std::optional<Protocol::GetPackageDetailsReply>& now) {
    if (guard().state() != BookingState::Unknown) return;
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingUse use = m_pending.details();
    // For example, remaining 3 reads as "项目现在剩余数量：3.0"; a failed fetch reads "无法查询"; an item no
    // longer among the member's items reads "项目已不存在".
    std::string evidence = "项目现在剩余数量：";
    if (!now) {
        evidence += "无法查询";
    } else {
        const auto& items = now->items.items;
        const auto found = std::find_if(items.begin(), items.end(), [&](const Protocol::PackageItem& item) {
            return item.itemKey == use.item.itemKey;
        });
        evidence +=
            found == items.end() ? std::string("项目已不存在") : formatted("%0.1f", double(found->remaining));
    }
    const OutcomeWording wording{
        "套餐消费",
        {"项目名称：" + use.item.packageItemName, "所属套餐：" + use.item.packageName,
         "消费数量：" + use.quantityText, formatted("发送前剩余数量：%0.1f", double(use.item.remaining))},
        {},
        kDone,
        kNotDone};
    const bool booked = settleUnknownOutcome(wording, evidence, kBookedSlipTitle);
    // Still Unknown means nothing was settled, so the pending use is kept for the next question.
    if (guard().state() == BookingState::Unknown) return;
    m_pending.forget();
    endUnknownOutcome(booked, onScreen, [this] { reset(); });
}

void CPackageCsumDlg::printReceipt(const Protocol::PackageItemConsumeReply& reply, const PendingUse& use) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             use.memberName);
    job.ownTimeLabel = "消费时间：";
    const std::vector<std::string> lines{
        "项目名称：￥" + use.item.packageItemName, "所属套餐：￥" + use.item.packageName,
        "消费数量：￥" + use.quantityText, formatted("剩余数量：%0.1f", double(reply.remainingAfter))};
    job.printBody = [lines](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        for (const std::string& line : lines) printer.printLine(0, line);
    };
    // Printed whatever the receipt option; the result is kept for lastReceipt().
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind, true);
}

}  // namespace Member
