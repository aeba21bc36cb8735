/*
 * Sells one of the merchant's packages to the chosen member as a booking of the dialog's guard.
 * Opening resets the form and asks for the offers, whose reply fills the drop-down and m_offers in
 * the same order. Choosing a member asks for that member's packages, and m_detailsAsked records
 * each request with its owner and purpose, so every answer is matched to the oldest open request.
 * OK checks the form, sends ORDER_PACKAGE and keeps a PendingOrder in m_pending. The order reply
 * or the unknown-outcome path later takes that entry. An unknown outcome asks for the details
 * again as evidence before the cashier settles it.
 */
#include "member/CPackageOrderDlg.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

#include "member/AccountRules.h"
#include "member/ConsumeRules.h"
#include "member/PackageOffers.h"
#include "member/PackageRules.h"
#include "member/PrepaidRules.h"
#include "ui_CPackageOrderDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"

namespace Member {
namespace {}  // namespace

CPackageOrderDlg::CPackageOrderDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CPackageOrderDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kPackageBox, kPackageLabel, kLookupEdit, kOldPackageText, kDeleteOldRadio, kKeepOldRadio,
         kAmountEdit, kCashRadio, kBankCardRadio, kCardBalanceRadio, kPasswordEdit, 1, 2});
    // setUpBookingGuard comes after this, and guard() is first used in onOk and the outcome
    // handlers.
    setUpMemberDialog({kPackageOrderRequester, kLookupOffset, 1}, {kLookupEdit, 1});
    applyMemberLook();
    setUpBookingGuard(kJournalName);
    setUpPackageBox(packageBox(), m_form->packageLabel->height() - 6);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CPackageOrderDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CPackageOrderDlg::reject);
}

CPackageOrderDlg::~CPackageOrderDlg() = default;

QComboBox& CPackageOrderDlg::packageBox() const {
    return *m_form->packageCombo;
}

std::string CPackageOrderDlg::oldPackageShown() const {
    return m_form->oldPackageText->toPlainText().toStdString();
}

void CPackageOrderDlg::initialise() {
    WexoWidgets::centreOver(*this, parentWidget());
    // When openBookingEntry returns false, nothing below runs: the form is not reset, no offers
    // are asked for and the dialog is not moved.
    if (!openBookingEntry(m_pending)) return;
    reset();
    requestPackages();
    // The dialog is centred first and then shifted kMoveLeft (100) pixels left of that centre.
    move(pos() - QPoint(kMoveLeft, 0));
}

void CPackageOrderDlg::reset() {
    for (int id : {kLookupEdit, kAmountEdit}) setFieldText(id, "");
    clearOldPackageChoice();
    clearPaymentKind();
    resetLookup();
    // The first offer is preselected whenever the box has any, so after a reset onOk never sees
    // index -1 unless the offers are empty.
    if (packageBox().count() > 0) packageBox().setCurrentIndex(0);
}

void CPackageOrderDlg::onSelectedMemberChanged() {
    m_form->oldPackageText->clear();
}

void CPackageOrderDlg::clearOldPackageChoice() {
    clearRadios({kDeleteOldRadio, kKeepOldRadio});
}

int CPackageOrderDlg::oldPackageMode() const {
    // Delete is tested first, so it wins if both radios read checked.
    if (m_form->deleteOldRadio->isChecked()) return 0;
    if (m_form->keepOldRadio->isChecked()) return 1;
    return -1;
}

void CPackageOrderDlg::accept() {
    // accept() only runs the OK path and never calls the base accept, so Enter cannot close the
    // dialog past the checks.
    onOk();
}

// --- The offers and the member's packages ---

void CPackageOrderDlg::requestPackages() {
    Protocol::GetPackagesRequest request;
    request.merchantCode = services().session.merchantCode;
    request.shopCode = services().session.shopCode;
    (void)services().sender.send<Protocol::Command::GetPackages>(
        services().session, kPackagesSelector, request, {kPackagesPackFailed, kPackagesSendFailed});
}

// An unreadable list leaves m_offers and the drop-down as they were.
void CPackageOrderDlg::onPackagesReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::GetPackagesReply> reply =
        takeListReply<Protocol::GetPackagesReply>(body, length, kMaxPackageOffers);
    if (!reply) return information(kPackagesUnreadable);
    // onOk uses the box's current index straight into m_offers, so the box must list one entry per
    // offer in this order.
    m_offers = reply->offers.items;
    fillPackageBox(packageBox(), m_offers);
}

void CPackageOrderDlg::onMemberChosen(const Protocol::MemberRecord& member) {
    (void)requestDetails(member.memberId, AskedFor::Show);
}

bool CPackageOrderDlg::requestDetails(const std::string& memberId, AskedFor purpose) {
    Protocol::GetPackageDetailsRequest request;
    request.merchantCode = services().session.merchantCode;
    request.memberId = memberId;
    // Nothing is recorded unless the request really went out, so m_detailsAsked holds only
    // requests that can be answered.
    if (services().sender.send<Protocol::Command::GetPackageDetails>(
            services().session, kDetailsSelector, request, {kDetailsPackFailed, kDetailsSendFailed}) !=
        Protocol::SendResult::Sent)
        return false;
    m_detailsAsked.sent({memberId, purpose});
    return true;
}

void CPackageOrderDlg::onDetailsReply(const uint8_t* body, size_t length) {
    const std::optional<GoodsAsked> asked = m_detailsAsked.answered();
    if (!asked) return;  // asked before the connection was lost
    const std::optional<Protocol::GetPackageDetailsReply> reply =
        takeListReply<Protocol::GetPackageDetailsReply>(body, length, kMaxPackageItems);
    const std::optional<std::string> text =
        reply ? std::optional(oldPackageText(reply->items.items)) : std::nullopt;
    const Protocol::MemberRecord* member = selectedMember();
    // The answer is compared with the member chosen now, not the one chosen when the request went
    // out. A different or missing member means the list is not shown.
    const bool forChosenMember = member != nullptr && member->memberId == asked->owner;
    // Evidence answers always reach the cashier, even when unreadable (text empty) or when another
    // member is now chosen. Only the display depends on the chosen member.
    if (asked->purpose == AskedFor::Evidence) {
        if (text && forChosenMember) m_form->oldPackageText->setPlainText(QString::fromStdString(*text));
        return askAboutUnknownOutcome(text);
    }
    if (!forChosenMember) return;  // the cashier has moved on to another member
    if (!text) return information(kDetailsUnreadable);
    m_form->oldPackageText->setPlainText(QString::fromStdString(*text));
}

// --- The order ---

void CPackageOrderDlg::onOk() {
    // This returns while an earlier booking is still out, before any check or message.
    if (!readyForNewBooking()) return;
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    const int offer = packageBox().currentIndex();
    if (offer < 0 || offer >= int(m_offers.size())) return information(kChoosePackage);
    const int mode = oldPackageMode();
    if (mode < 0) return information(kChooseOperation);
    const int payment = paymentKind();
    if (payment < 0) return information(kChoosePaymentFirst);
    const std::string amountText = fieldText(kAmountEdit);
    const std::optional<double> payAmount = typedNumber(amountText);
    // Both an empty field and text that does not read as a number give kEnterAmount.
    if (amountText.empty() || !payAmount) return information(kEnterAmount);
    const std::optional<uint8_t> consumeKind = purchaseConsumeKind(payment);
    if (!consumeKind) return information(kChoosePayment);

    const Protocol::PackageOffer& chosen = m_offers[size_t(offer)];
    PackageOrderInputs inputs;
    inputs.consumeKind = *consumeKind;
    inputs.memberId = member->memberId;
    inputs.packageKey = chosen.packageKey;
    inputs.oldPackageMode = mode;
    inputs.payAmount = *payAmount;
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();
    inputs.operatorName = services().userName;
    // The amount goes to the guard in cents, rounded half away from zero: 12.5 gives 1250, and
    // 0.125 gives 13.
    BookingFacts facts{member->cardNumber, member->memberName, std::llround(inputs.payAmount * 100)};
    facts.detail = "预定套餐：" + chosen.offerText1;
    if (!sendBooking<Protocol::Command::OrderPackage>(facts, kStep, kOrderSelector,
                                                      buildOrderPackageRequest(services().session, inputs),
                                                      {kPackFailed, kSendFailed}))
        return;
    // This is kept only after the send succeeded. The text shown at this moment becomes
    // packagesBefore, the evidence of what the member held before the order.
    m_pending.keep(PendingOrder{member->memberName, member->memberId, chosen.offerText1, inputs.payAmount,
                                payment, mode, oldPackageShown()});
}

void CPackageOrderDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                               size_t length) {
    switch (command) {
        case Protocol::Command::GetPackages:
            return onPackagesReply(body, length);
        case Protocol::Command::GetPackageDetails:
            // Only details answers with selector 1 are taken. The offers and order replies are
            // taken whatever their selector.
            if (selector == kDetailsSelector) onDetailsReply(body, length);
            return;
        case Protocol::Command::OrderPackage:
            return onOrderReply(body, length);
        default:
            return;
    }
}

void CPackageOrderDlg::onOrderReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::OrderPackageReply> reply =
        takeExactReply<Protocol::OrderPackageReply>(body, length);
    // When the reply does not answer the booking, m_pending is left untouched for the guard to
    // settle.
    if (!replyAnswersBooking(kStep, reply, kReplyUnreadable)) return;
    // take() hands back the kept order and whether it belongs to the entry now on screen. An entry
    // opened since keeps its own state.
    const auto [order, onScreen] = m_pending.take(isVisible());
    if (!takeAnswer(reply->result, reply->serialNumber))
        return information(orderPackageResultMessage(reply->result));
    printReceipt(*reply, order);
    // The reset is passed as the on-screen action. kLateSuccess is filled with the serial number
    // and package name.
    tellSucceeded(
        onScreen, orderPackageResultMessage(0), [this] { reset(); }, kLateSuccess,
        reply->serialNumber.c_str(), reply->orderedPackageName.c_str());
}

void CPackageOrderDlg::onConnectionLost() {
    m_detailsAsked.connectionLost();
    CMemberDialog::onConnectionLost();
}

void CPackageOrderDlg::onUnknownOutcome() {
    if (guard().state() != BookingState::Unknown) return;
    // The evidence: the member's packages, fetched afresh; without them the cashier is asked at once.
    if (!m_pending.kept() || !requestDetails(m_pending.details().memberId, AskedFor::Evidence))
        askAboutUnknownOutcome(std::nullopt);
}

void CPackageOrderDlg::askAboutUnknownOutcome(const std::optional<std::string>& packagesNow) {
    // This is checked again because the method is also reached from a details answer, which may
    // arrive after the state has left Unknown.
    if (guard().state() != BookingState::Unknown) return;
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingOrder order = m_pending.details();
    const OutcomeWording wording{
        "预定套餐",
        {"预定套餐：" + order.packageName, formatted("付款金额：￥%0.2f", order.payAmount),
         std::string("操作方式：") + (order.oldPackageMode == 0 ? "删除老套餐" : "保留老套餐"),
         "发送前的套餐：" + (order.packagesBefore.empty() ? std::string("未查询") : order.packagesBefore)},
        {},
        kDone,
        kNotDone};
    const std::string evidence = "会员现在的套餐：" + packagesNow.value_or("无法查询");
    const bool booked = settleUnknownOutcome(wording, evidence, kBookedSlipTitle);
    // While the state is still Unknown, the pending order stays kept and the dialog is not reset.
    if (guard().state() == BookingState::Unknown) return;
    m_pending.forget();
    endUnknownOutcome(booked, onScreen, [this] { reset(); });
}

void CPackageOrderDlg::printReceipt(const Protocol::OrderPackageReply& reply, const PendingOrder& order) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             order.memberName);
    job.ownTimeLabel = "预定时间：";
    const std::string line = "预定套餐：￥" + reply.orderedPackageName;
    job.printBody = [line](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        printer.printLine(0, line);
    };
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind, true);
}

}  // namespace Member
