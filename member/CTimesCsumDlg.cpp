/*
 * Books uses of one of a member's punch-card items. When service staff are chosen, it adds their
 * commission as a second step of the same booking. The session's mode flag sets m_withStaff, which
 * picks the columns and allows staff to be chosen through the staff list. This dialog is that
 * list's opener, and its addStaff, removeStaff and setStaffRequested calls edit m_staff for the
 * ticked row. OK sends the use and keeps a PendingUse in m_pending; a successful answer prints the
 * receipt and, with staff, sends the commission. While the commission is refused or unanswered, OK
 * and the connection's return ask the cashier to resend it or give it up with a slip.
 */
#include "member/CTimesCsumDlg.h"

#include <QPushButton>

#include <algorithm>
#include <cstdlib>

#include "member/ConsumeRules.h"
#include "member/ItemList.h"
#include "member/PrepaidRules.h"
#include "protocol/ResultCodes.h"
#include "ui_CTimesCsumDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"

namespace Member {
namespace {

using WexoWidgets::ColumnAlign;

// Columns without staff: number, item name and remaining uses.
const std::vector<ItemListColumn> kPlainColumns{{"序号", ColumnAlign::Left, 20},
                                                {"次数名称", ColumnAlign::Left, 50},
                                                {"剩余数量", ColumnAlign::Right, 30}};
// Columns with staff: the same three, then the staff cell and the two action cells that showItems
// fills with kChooseLabel and kResetLabel.
const std::vector<ItemListColumn> kStaffColumns{
    {"序号", ColumnAlign::Left, 10},      {"次数名称", ColumnAlign::Left, 15},
    {"剩余数量", ColumnAlign::Right, 15}, {"服务人员", ColumnAlign::Left, 30},
    {"选择", ColumnAlign::Centre, 15},    {"重置", ColumnAlign::Centre, 15}};
const QColor kActionColour(255, 0, 0);

// Joins the staff as name(level text), with the separator placed before every name after the
// first; an empty list gives an empty string.
std::string staffNames(const std::vector<ServiceStaff>& staff) {
    std::string names;
    for (const ServiceStaff& member : staff)
        names +=
            (names.empty() ? "" : "、") + member.staffName + "(" + staffLevelText(member.staffLevel) + ")";
    return names;
}

}  // namespace

// this->services() is used because the parameter services has already been moved into the base.
// m_withStaff is read once here, so a later change of the flag does not change the layout.
CTimesCsumDlg::CTimesCsumDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent),
      m_form(std::make_unique<Ui::CTimesCsumDlg>()),
      m_withStaff((this->services().session.modeFlags & kServiceStaffFlag) != 0) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kLookupEdit, kItemList, kUsesEdit, kPasswordEdit, 1, 2});
    setUpMemberDialog({kTimesConsumeRequester, kLookupOffset, kUsesEdit}, {kLookupEdit, kUsesEdit});
    applyMemberLook();
    setUpBookingGuard(kJournalName);
    setUpItemList(itemList(), m_withStaff ? kStaffColumns : kPlainColumns, kMaxTimesItems);
    if (m_withStaff) {
        // Both action columns are drawn in kActionColour.
        itemList().SetColumnTextColour(kChooseStaffColumn, kActionColour);
        itemList().SetColumnTextColour(kResetStaffColumn, kActionColour);
    }
    connect(&itemList(), &QTableWidget::cellClicked, this, &CTimesCsumDlg::onCellClicked);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CTimesCsumDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CTimesCsumDlg::reject);
}

CTimesCsumDlg::~CTimesCsumDlg() = default;

WexoWidgets::CListCtrlCl& CTimesCsumDlg::itemList() const {
    return *m_form->itemList;
}

void CTimesCsumDlg::initialise() {
    WexoWidgets::centreOver(*this, parentWidget());
    // When openBookingEntry declines, nothing is reset, moved or focused.
    if (!openBookingEntry(m_pending)) return;
    reset();
    move(pos() - QPoint(kMoveLeft, 0));
    lineEdit(kLookupEdit)->setFocus();
}

void CTimesCsumDlg::resizeEvent(QResizeEvent* event) {
    CMemberDialog::resizeEvent(event);
    // Column widths follow the new size.
    layOutColumns();
}

void CTimesCsumDlg::layOutColumns() {
    fitItemListColumns(itemList(), m_withStaff ? kStaffColumns : kPlainColumns);
}

void CTimesCsumDlg::reset() {
    for (int id : {kLookupEdit, kUsesEdit, kPasswordEdit}) setFieldText(id, "");
    resetLookup();
    // This also drops the items, the chosen row and the staff, exactly as a member change does.
    onSelectedMemberChanged();
}

void CTimesCsumDlg::onSelectedMemberChanged() {
    // -1 means no row is ticked. onOk, chooseStaff, showStaff and the three staff callbacks all
    // check it.
    m_chosenRow = -1;
    m_items.clear();
    m_staff.clear();
    emptyItemList(itemList());
}

void CTimesCsumDlg::accept() {
    onOk();
}

// --- The member's punch cards ---

void CTimesCsumDlg::onMemberChosen(const Protocol::MemberRecord& member) {
    (void)requestDetails(member.cardNumber, AskedFor::Show);
}

bool CTimesCsumDlg::requestDetails(const std::string& card, AskedFor purpose) {
    Protocol::GetTimesCardDetailsRequest request;
    request.merchantCode = services().session.merchantCode;
    request.cardNumber = card;
    if (services().sender.send<Protocol::Command::GetTimesCardDetails>(
            services().session, kDetailsSelector, request, {kDetailsPackFailed, kDetailsSendFailed}) !=
        Protocol::SendResult::Sent)
        return false;
    m_detailsAsked.sent({card, purpose});
    return true;
}

void CTimesCsumDlg::onDetailsReply(const uint8_t* body, size_t length) {
    const std::optional<GoodsAsked> asked = m_detailsAsked.answered();
    if (!asked) return;  // asked before the connection was lost
    const std::optional<Protocol::GetTimesCardDetailsReply> reply =
        takeListReply<Protocol::GetTimesCardDetailsReply>(body, length, kMaxTimesItems);
    // Evidence requests go to the unknown-outcome question even when the reply is unreadable.
    if (asked->purpose == AskedFor::Evidence) return askAboutUnknownOutcome(reply);
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr || member->cardNumber != asked->owner) return;  // the cashier has moved on
    if (!reply) return information(kDetailsUnreadable);
    showItems(reply->items.items);
}

void CTimesCsumDlg::showItems(const std::vector<Protocol::TimesItem>& replyOrder) {
    // m_items holds the reply reversed, and index i is list row i: a reply of A, B, C shows C as
    // row 1.
    m_items.assign(replyOrder.rbegin(), replyOrder.rend());
    // A new list drops any ticked row and its staff.
    m_chosenRow = -1;
    m_staff.clear();
    emptyItemList(itemList());
    int number = 0;
    for (const Protocol::TimesItem& item : m_items) {
        std::vector<std::string> row{std::to_string(++number), item.timesItemName,
                                     std::to_string(item.remainingTimes)};
        // In staff mode the staff cell starts empty and the action cells get their labels.
        if (m_withStaff) row.insert(row.end(), {"", kChooseLabel, kResetLabel});
        appendItemRow(itemList(), row);
        // number was just incremented, so number - 1 is the row just appended.
        itemList().SetRowHeightOf(number - 1, kItemListRowHeight);
    }
    layOutColumns();
}

void CTimesCsumDlg::onCellClicked(int row, int column) {
    if (row < 0 || row >= int(m_items.size())) return;
    if (column == 0) {
        // Clicking the row already chosen changes nothing.
        if (row == m_chosenRow) return;
        // The previous row's staff are dropped before the choice moves, so staff do not carry over
        // to another item.
        dropStaff();
        m_chosenRow = row;
        // tickOnly is given the newly chosen row.
        tickOnly(itemList(), row);
        return;
    }
    if (!m_withStaff) return;
    if (column == kChooseStaffColumn) {
        // Handled once the click is over, as the staff list is modal.
        QMetaObject::invokeMethod(
            this, [this, row] { chooseStaff(row); }, Qt::QueuedConnection);
    } else if (column == kResetStaffColumn && row == m_chosenRow) {
        // Reset acts only on the chosen row; reset clicks on other rows do nothing.
        dropStaff();
    }
}

void CTimesCsumDlg::chooseStaff(int row) {
    // Staff can be chosen only for the ticked row; otherwise the cashier sees kTickRowFirst.
    if (row != m_chosenRow || row < 0) return information(kTickRowFirst);
    // When openStaffList is empty, nothing opens. The row is passed as the line the staff list
    // reports back with.
    if (services().openStaffList) services().openStaffList(*this, row);
}

// --- The staff of the chosen row ---

void CTimesCsumDlg::addStaff(int line, const std::string& staffId, const std::string& name, int level,
                             int requested) {
    // Calls for a line other than the chosen row are dropped, so a staff list opened for a row
    // that lost its tick changes nothing.
    if (line != m_chosenRow || line < 0) return;
    // The staff member is stored with id, name, level and requested flag.
    addServiceStaff(m_staff, {staffId, name, level, requested});
    showStaff();
}

void CTimesCsumDlg::removeStaff(int line, const std::string& staffId, int level) {
    if (line != m_chosenRow || line < 0) return;
    removeServiceStaff(m_staff, staffId, level);
    showStaff();
}

void CTimesCsumDlg::setStaffRequested(int line, const std::string& staffId, int requested) {
    if (line != m_chosenRow || line < 0) return;
    // Only the requested flag of that staff member changes.
    setServiceStaffKind(m_staff, staffId, requested);
    showStaff();
}

void CTimesCsumDlg::showStaff() {
    if (!m_withStaff || m_chosenRow < 0) return;
    itemList().setItemText(m_chosenRow, kStaffColumn, QString::fromStdString(staffCellText(m_staff)));
    // Every row is made as tall as the staff need: kStaffLineHeight per staff member, and at least
    // one line. With 3 staff, each row is 3 lines high.
    const int lines = std::max<int>(1, int(m_staff.size()));
    for (int row = 0; row < itemList().rowCount(); ++row)
        itemList().SetRowHeightOf(row, kStaffLineHeight * lines);
    layOutColumns();
}

void CTimesCsumDlg::dropStaff() {
    // m_staff is emptied in either mode; the staff cells and tall rows exist only with staff.
    m_staff.clear();
    if (!m_withStaff) return;
    for (int row = 0; row < itemList().rowCount(); ++row) {
        itemList().setItemText(row, kStaffColumn, {});
        itemList().SetRowHeightOf(row, kItemListRowHeight);
    }
}

// --- The use and its commission ---

void CTimesCsumDlg::onOk() {
    if (!readyForNewBooking()) return;
    // A booked use whose commission is still waiting must be settled before a new use can start.
    if (commissionWaits()) return askAboutCommission();
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    // The ticked row must still index m_items.
    if (m_chosenRow < 0 || m_chosenRow >= int(m_items.size())) return information(kChooseItem);
    const std::string usesText = fieldText(kUsesEdit);
    if (usesText.empty()) return information(kEnterUses);

    const Protocol::TimesItem& item = m_items[size_t(m_chosenRow)];
    // strtoul reads the leading digits: "3x" gives 3, and letters give 0.
    const uint32_t uses = static_cast<uint32_t>(std::strtoul(usesText.c_str(), nullptr, 10));
    // A use moves no money, so the booking amount is 0.
    BookingFacts facts{member->cardNumber, member->memberName, 0};
    facts.detail = "次卡：" + item.timesItemName + "，次数：" + usesText;
    // Staff are named in the booking detail when any are chosen.
    if (!m_staff.empty()) facts.detail += "，服务人员：" + staffNames(m_staff);
    const Protocol::TimesItemConsumeRequest request =
        buildTimesItemConsumeRequest(services().session, member->cardNumber, item.timesKey, uses,
                                     lineEdit(kPasswordEdit)->text().toStdString(), services().userName);
    if (!sendBooking<Protocol::Command::TimesItemConsume>(facts, kConsumeStep, kConsumeSelector, request,
                                                          {kPackFailed, kSendFailed}))
        return;
    // PendingUse keeps a copy of the item as sent, including its remaining uses for the
    // unknown-outcome question. Staff are kept only in staff mode, and the serial stays empty
    // until the use is answered.
    m_pending.keep(PendingUse{member->memberName,
                              member->cardNumber,
                              item,
                              usesText,
                              uses,
                              m_withStaff ? m_staff : std::vector<ServiceStaff>{},
                              {}});
}

void CTimesCsumDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                            size_t length) {
    // Details replies need kDetailsSelector; use and commission replies are taken on any selector.
    switch (command) {
        case Protocol::Command::GetTimesCardDetails:
            if (selector == kDetailsSelector) onDetailsReply(body, length);
            return;
        case Protocol::Command::TimesItemConsume:
            return onConsumeReply(body, length);
        case Protocol::Command::AddTimesCommission:
            return onCommissionReply(body, length);
        default:
            return;
    }
}

bool CTimesCsumDlg::commissionWaits() const {
    // Booked with nothing outstanding means the use went through but its commission is not
    // confirmed: not yet sent, failed to send, or refused.
    return bookingGuard().state() == BookingState::Booked && !bookingGuard().outstanding();
}

void CTimesCsumDlg::onConsumeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::TimesItemConsumeReply> reply =
        takeExactReply<Protocol::TimesItemConsumeReply>(body, length);
    if (!replyAnswersBooking(kConsumeStep, reply, kReplyUnreadable)) return;
    // onScreen and the use are read before the result, since a refusal forgets them.
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingUse use = m_pending.details();
    const bool withCommission = !use.staff.empty();
    // The last argument is true only when no commission step follows.
    if (!takeAnswer(reply->result, reply->serialNumber, std::nullopt, !withCommission)) {
        m_pending.forget();
        return information(timesConsumeResultMessage(reply->result));
    }
    printReceipt(*reply, use);
    if (withCommission) {
        // The use's serial is stored in the pending entry, since the commission request and the
        // commission question both need it.
        m_pending.get()->serial = reply->serialNumber;
        sendCommission();
    } else {
        m_pending.forget();
    }
    // The success is reported whether or not a commission is still out.
    tellSucceeded(
        onScreen, timesConsumeResultMessage(0), [this] { reset(); }, kLateSuccess,
        reply->serialNumber.c_str(), use.item.timesItemName.c_str());
}

void CTimesCsumDlg::sendCommission() {
    const PendingUse* use = m_pending.get();
    // Nothing is sent when there is no pending use or when the guard refuses the commission step.
    if (use == nullptr || !guard().sendNext(kCommissionStep)) return;
    // OK stays disabled while the commission is out.
    setOkEnabled(false);
    const Protocol::AddTimesCommissionRequest request =
        buildCommissionRequest(services().session, use->card, use->serial, use->item, use->uses, use->staff);
    if (services().sender.send<Protocol::Command::AddTimesCommission>(
            services().session, kCommissionSelector, request,
            {kCommissionPackFailed, kCommissionSendFailed}) == Protocol::SendResult::Sent)
        return;
    guard().notSent();  // the use stays booked; OK offers the commission again
    setOkEnabled(true);
}

void CTimesCsumDlg::onCommissionReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::AddTimesCommissionReply> reply =
        takeExactReply<Protocol::AddTimesCommissionReply>(body, length);
    // The commission answer is checked against its step and the use's serial. An unreadable reply
    // passes -1 as its result.
    if (!replyAnswersBooking(kCommissionStep, reply.has_value(), reply ? reply->result : -1,
                             m_pending.details().serial, kReplyUnreadable))
        return;
    if (reply->result == Protocol::kSuccessResult) {
        // A confirmed commission closes the booking and re-enables OK.
        guard().succeeded(true);
        return endCommission();
    }
    // A refusal records the code, re-enables OK and shows its text, then asks the cashier at once
    // to resend or give up.
    guard().refused(reply->result);
    setOkEnabled(true);
    information(commissionResultMessage(reply->result));
    askAboutCommission();
}

void CTimesCsumDlg::askAboutCommission() {
    if (!commissionWaits()) return;
    const PendingUse use = m_pending.details();
    const std::string question = "上一笔次卡消费已成功，流水号：" + use.serial + "\n项目名称：" +
                                 use.item.timesItemName + "，消费次数：" + use.usesText + "\n服务人员：" +
                                 staffNames(use.staff) +
                                 "\n服务人员的提成没有确认记录。重新发送提成，或放弃并打印“" +
                                 kCommissionSlipTitle + "”单交后台处理？";
    // The question is owned by this dialog when it is shown, otherwise by messageOwner().
    const WexoWidgets::MessageAnswer answer = services().messageBoxes.choose(
        isVisible() ? this : messageOwner(), QString::fromStdString(question),
        QString::fromUtf8(kCommissionCaption), QString::fromUtf8("重新发送"), QString::fromUtf8("放弃"));
    // The state is checked again after the modal question, because replies handled while it was
    // open may have settled the commission.
    if (!commissionWaits()) return;
    // Resending goes through sendCommission with the kept serial.
    if (answer == WexoWidgets::MessageAnswer::Yes) return sendCommission();
    // Giving up marks the step abandoned and prints the kCommissionSlipTitle slip before OK
    // reopens.
    guard().abandon();
    printBookingSlip(kCommissionSlipTitle);
    endCommission();
}

void CTimesCsumDlg::endCommission() {
    m_pending.forget();
    setOkEnabled(true);
}

void CTimesCsumDlg::onConnectionLost() {
    // Details requests still out are forgotten first, so their late answers are dropped.
    m_detailsAsked.connectionLost();
    CMemberDialog::onConnectionLost();
}

void CTimesCsumDlg::onConnectionBack() {
    CMemberDialog::onConnectionBack();
    // A commission still waiting when the connection returns is put to the cashier.
    if (commissionWaits()) askAboutCommission();
}

void CTimesCsumDlg::onUnknownOutcome() {
    // An unconfirmed commission is asked about before any unknown use.
    if (commissionWaits()) return askAboutCommission();
    if (guard().state() != BookingState::Unknown) return;
    // The evidence: the card's uses, fetched afresh; without them the cashier is asked at once.
    if (!m_pending.kept() || !requestDetails(m_pending.details().card, AskedFor::Evidence))
        askAboutUnknownOutcome(std::nullopt);
}

void CTimesCsumDlg::askAboutUnknownOutcome(const std::optional<Protocol::GetTimesCardDetailsReply>& now) {
    // The state is checked again because the evidence reply comes later.
    if (guard().state() != BookingState::Unknown) return;
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingUse use = m_pending.details();
    std::string evidence = "现在剩余次数：";
    if (!now) {
        evidence += "无法查询";
    } else {
        const auto& items = now->items.items;
        // The item is found by timesKey in the fresh details. For example, sent with 10 remaining
        // and 2 uses, a current 8 fits a booked use and a current 10 an unbooked one.
        const auto found = std::find_if(items.begin(), items.end(), [&](const Protocol::TimesItem& item) {
            return item.timesKey == use.item.timesKey;
        });
        // A missing item is reported as such instead of a count.
        evidence +=
            found == items.end() ? std::string("项目已不存在") : std::to_string(found->remainingTimes);
    }
    const OutcomeWording wording{"次卡消费",
                                 {"项目名称：" + use.item.timesItemName, "消费次数：" + use.usesText,
                                  "发送前剩余次数：" + std::to_string(use.item.remainingTimes)},
                                 {},
                                 kDone,
                                 kNotDone};
    // settleUnknownOutcome asks the cashier with the wording and evidence and returns whether the
    // use counts as booked; kBookedSlipTitle titles its slip.
    const bool booked = settleUnknownOutcome(wording, evidence, kBookedSlipTitle);
    // If the outcome is still unknown after the question, the pending use stays for a later
    // question.
    if (guard().state() == BookingState::Unknown) return;
    // The staff's commission is not sent for a use whose answer was lost: the slip names the use, and the
    // back office adds the commission with it.
    m_pending.forget();
    endUnknownOutcome(booked, onScreen, [this] { reset(); });
}

void CTimesCsumDlg::printReceipt(const Protocol::TimesItemConsumeReply& reply, const PendingUse& use) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             use.memberName);
    job.ownTimeLabel = "消费时间：";
    // The item name and typed uses come from the pending use; the remaining uses come from the
    // reply.
    const std::vector<std::string> lines{"项目名称：￥" + use.item.timesItemName,
                                         "消费数量：￥" + use.usesText,
                                         "剩余数量：" + std::to_string(reply.remainingAfterTimes)};
    // The lambda captures the lines by copy, so it stays valid after printReceipt returns.
    job.printBody = [lines](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        for (const std::string& line : lines) printer.printLine(0, line);
    };
    // The result is kept in m_lastReceipt.
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind, true);
}

}  // namespace Member
