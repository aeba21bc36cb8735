/*
 * Runs the give-points dialog. Opening it opens a booking entry, resets the fields, places the
 * dialog and asks for the merchant's items. The items reply refills the two-column model behind
 * the points box. OK checks the member and the points, sends GIVE_POINTS through the booking
 * guard, and keeps the points and member name in m_pending only once the send went out. The
 * GIVE_POINTS reply takes that pending entry back, prints the receipt and reports success. A lost
 * answer goes through resolveUnknownOutcome, which forgets the entry once the cashier has
 * answered.
 */
#include "member/CAddScoreDlg.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "member/AccountRules.h"
#include "member/ConsumeRules.h"
#include "protocol/Packet.h"
#include "ui_CAddScoreDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"

namespace Member {

CAddScoreDlg::CAddScoreDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CAddScoreDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kPointsBox, kPointsLabel, kLookupEdit, kPasswordEdit, 1, 2});
    setUpMemberDialog({kNoRequester, kLookupOffset, kPasswordEdit}, {kLookupEdit, kPasswordEdit});
    (void)enterChain().link(kPointsBox, kLookupEdit);
    applyMemberLook();
    setUpBookingGuard(kJournalName);

    // Two columns, points and name; the points column is what a pick puts into the edit.
    auto* view = new QTableView(&pointsBox());
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    // The model starts with no rows and two columns. Its parent is the box, so Qt deletes it
    // together with the box.
    pointsBox().setModel(new QStandardItemModel(0, 2, &pointsBox()));
    pointsBox().setView(view);
    // The box shows and edits column 0, so the closed box and the edit text carry only the points
    // of a picked row.
    pointsBox().setModelColumn(0);
    view->setColumnWidth(0, kPointsColumnWidth);
    view->setColumnWidth(1, kNameColumnWidth);
    // The extra 4 pixels on top of both column widths keep the name column fully visible in the
    // popup.
    view->setMinimumWidth(kPointsColumnWidth + kNameColumnWidth + 4);
    // Rows take the label's height less 6; with a 20-pixel label that gives 14. The floor of 1
    // keeps the size positive for labels of 6 pixels or less.
    view->verticalHeader()->setDefaultSectionSize(std::max(1, m_form->pointsLabel->height() - 6));

    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CAddScoreDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CAddScoreDlg::reject);
}

CAddScoreDlg::~CAddScoreDlg() = default;

QComboBox& CAddScoreDlg::pointsBox() const {
    return *m_form->pointsCombo;
}

void CAddScoreDlg::initialise() {
    // When the entry cannot be opened, initialisation stops here: the fields keep their contents
    // and no items are requested.
    if (!openBookingEntry(m_pending)) return;
    pointsBox().setFocus();
    reset();
    WexoWidgets::centreOver(*this, parentWidget(), kMoveLeft);
    requestItems();
}

void CAddScoreDlg::requestItems() {
    Protocol::GetGivePointsItemsRequest request;
    request.merchantCode = services().session.merchantCode;
    request.shopCode = services().session.shopCode;
    request.scope = "*";
    request.firstRow = 0;
    // The same cap of 100 bounds the parse of the reply in onItemsReply.
    request.rowCount = kMaxItems;
    (void)services().sender.send<Protocol::Command::GetGivePointsItems>(
        services().session, kItemsSelector, request, {kItemsPackFailed, kItemsSendFailed});
}

void CAddScoreDlg::reset() {
    pointsBox().setCurrentIndex(-1);
    pointsBox().setEditText(QString());
    for (int id : {kLookupEdit, kPasswordEdit}) setFieldText(id, "");
    resetLookup();
}

void CAddScoreDlg::accept() {
    onOk();
}

void CAddScoreDlg::onOk() {
    // The checks run in order: guard, member, empty text, then value. Each failure returns with at
    // most one message.
    if (!readyForNewBooking()) return;
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    // Only the first 127 characters of the typed or picked text are read.
    const std::string pointsText = pointsBox().currentText().left(kMaxPointsText).toStdString();
    if (pointsText.empty()) return information(kEnterPoints);
    const int points = typedInteger(pointsText);
    // Zero and negative values are refused, so "0" gets kPointsNotPositive.
    if (points <= 0) return information(kPointsNotPositive);

    const BookingFacts facts{member->cardNumber, member->memberName, 0, points};
    const Protocol::GivePointsRequest request =
        buildGivePointsRequest(services().session, member->cardNumber, points, services().userName,
                               lineEdit(kPasswordEdit)->text().toStdString());
    if (!sendBooking<Protocol::Command::GivePoints>(facts, kStep, kGivePointsSelector, request,
                                                    {kPackFailed, kSendFailed}))
        return;
    // Kept only after sendBooking succeeded, so a failed send leaves nothing for a reply to take.
    m_pending.keep(PendingPoints{points, member->memberName});
}

// The selector is ignored, and commands other than the two requested ones are dropped.
void CAddScoreDlg::onReply(Protocol::Command command, uint32_t, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::GivePoints)
        onGivePointsReply(body, length);
    else if (command == Protocol::Command::GetGivePointsItems)
        onItemsReply(body, length);
}

void CAddScoreDlg::onItemsReply(const uint8_t* body, size_t length) {
    Protocol::GetGivePointsItemsReply reply;
    int capacity = kMaxItems;
    // A parse failure shows a message and leaves the previous list in place.
    if (Protocol::ParseMessage(body, length, &reply, capacity) != Protocol::kCodecOk)
        return information(kItemsUnreadable);
    // The text is saved before the rows are removed, because removing rows under the current index
    // can change the box's text.
    const QString typed = pointsBox().currentText();
    auto* model = static_cast<QStandardItemModel*>(pointsBox().model());
    model->removeRows(0, model->rowCount());
    for (const Protocol::GivePointsItem& item : reply.items.items) {
        QList<QStandardItem*> row;
        row << new QStandardItem(QString::number(item.itemPoints))
            << new QStandardItem(QString::fromStdString(item.itemName));
        model->appendRow(row);
    }
    // Refilling picks no item: what the cashier typed meanwhile stays.
    pointsBox().setCurrentIndex(-1);
    pointsBox().setEditText(typed);
}

void CAddScoreDlg::onGivePointsReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::GivePointsReply> reply = takeGivePointsReply(body, length);
    // On a refused or unreadable reply this returns before m_pending is taken, so the pending
    // points stay kept.
    if (!replyAnswersBooking(kStep, reply, kReplyUnreadable)) return;
    // Yields the kept points and whether this dialog is still the one that sent them.
    const auto [given, onScreen] = m_pending.take(isVisible());
    if (!takeAnswer(reply->result, reply->serialNumber))
        return information(givePointsResultMessage(reply->result));
    printReceipt(*reply, given);
    tellSucceeded(
        onScreen, givePointsResultMessage(0), [this] { reset(); }, kLateSuccess, reply->serialNumber.c_str(),
        given.points);
}

void CAddScoreDlg::onUnknownOutcome() {
    // Reads the entry without taking it; it is forgotten only in the callback, after the cashier
    // has answered.
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingPoints given = m_pending.details();
    OutcomeWording wording{"赠送积分",
                           {"赠送积分：" + std::to_string(given.points)},
                           pointsEvidence,
                           kBookedAnswer,
                           kNotBookedAnswer};
    resolveUnknownOutcome(
        kBookedSlipTitle,
        [this, onScreen](bool booked) {
            m_pending.forget();
            endUnknownOutcome(booked, onScreen, [this] { reset(); });
        },
        std::move(wording));
}

void CAddScoreDlg::printReceipt(const Protocol::GivePointsReply& reply, const PendingPoints& given) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             given.memberName);
    char line[64];
    // The points are printed with two decimals, so 50 prints as "50.00".
    std::snprintf(line, sizeof line, "赠送积分：￥%0.2f", double(given.points));
    const std::vector<std::string> lines{line, "积分余额：" + std::to_string(reply.pointsAfter)};
    // The lines are captured by value so the body stays valid after this function returns. The
    // stub argument is ignored, so every stub prints the same lines.
    job.printBody = [lines](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        for (const std::string& text : lines) printer.printLine(0, text);
    };
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind);
}

}  // namespace Member
