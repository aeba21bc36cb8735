/*
 * Loads the kept receipts for the clock's current day once, at construction, into m_day, and lists
 * them newest first. The two buttons, a double click, and a row selection that copies its serial
 * into the box all lead to reprintLast or reprintSerial, which pick one kept receipt from m_day
 * and hand it to reprint. reprint prints through the counter receipt output, keeps the result in
 * m_lastResult and closes the dialog with accept only when the result says it printed.
 */
#include "sales/CReprintDlg.h"

#include <QHeaderView>
#include <QPushButton>

#include <map>
#include <string>

#include "member/CounterReceipts.h"
#include "ui_CReprintDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/DialogPlacement.h"

namespace Sales {
namespace {

// One height serves labels, edits and buttons, so the dialog reads in a single text size.
constexpr int kFontHeight = 16;

// What the list calls each kind of receipt.
QString kindName(const std::string& kind) {
    // Built once, on the first call; a kind missing from the table shows as its own raw text, so a
    // kind "x" appears as x.
    static const std::map<std::string, const char*> names = {
        {"sale", "销售"},           {"service", "服务消费"},       {"member-consume", "会员消费"},
        {"recharge", "会员充值"},   {"redeem-points", "积分兑换"}, {"give-points", "赠送积分"},
        {"package-order", "预定套餐"}, {"package-consume", "套餐消费"}, {"times-buy", "购买次数"},
        {"times-consume", "次卡消费"}, {"course-consume", "课程消费"}, {"slip", "凭条"}};
    const auto found = names.find(kind);
    return found == names.end() ? QString::fromStdString(kind) : QString::fromUtf8(found->second);
}

// Formats the time of day that WexoCommon::ChinaTime gives for `at`, each part zero padded: 9 h 5
// min 3 s shows as 09:05:03.
QString clockTime(std::time_t at) {
    const WexoCommon::CalendarTime t = WexoCommon::ChinaTime(at);
    return QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

}  // namespace

CReprintDlg::CReprintDlg(WexoWidgets::MessageBoxService& boxes, const WexoCommon::PelgoSettings& settings,
                         QWidget* parent, std::function<std::time_t()> clock)
    : QDialog(parent),
      m_boxes(boxes),
      m_settings(settings),
      m_clock(std::move(clock)),
      m_form(std::make_unique<Ui::CReprintDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this, {kReceiptList, kSerialBox, kSerialButton, kLastButton, 2});
    // Drops the title bar's help button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    WexoWidgets::DialogLook look;
    look.labelFontHeight = kFontHeight;
    look.editFontHeight = kFontHeight;
    WexoWidgets::applyDialogLook(*this, look);
    // The look carries only label and edit heights, so the buttons get the same font here.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setFont(WexoWidgets::songtiFont(kFontHeight));
    // The columns share the list's whole width.
    receiptList().header()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_form->lastButton, &QPushButton::clicked, this, [this] { reprintLast(); });
    connect(m_form->serialButton, &QPushButton::clicked, this, [this] { reprintSerial(); });
    // Selecting a row copies its column 1, the serial number, into the box, so the serial button
    // then reprints that row; a null item, as when the list is cleared, leaves the box alone.
    connect(&receiptList(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) serialBox().setText(item->text(1));
    });
    // Relies on the selection having already put the row's serial into the box, since
    // reprintSerial reads only the box.
    connect(&receiptList(), &QTreeWidget::itemDoubleClicked, this, [this] { reprintSerial(); });
    fillList();
    // Freezes the dialog at the size its form gave it.
    setFixedSize(size());
    WexoWidgets::centreOver(*this, parent);
    // The cashier can start typing a serial at once.
    serialBox().setFocus();
}

CReprintDlg::~CReprintDlg() = default;

QTreeWidget& CReprintDlg::receiptList() const {
    return *m_form->receiptList;
}

QLineEdit& CReprintDlg::serialBox() const {
    return *m_form->serialEdit;
}

// An empty clock falls back to the system time; tests pass a clock to pick the day.
std::time_t CReprintDlg::now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

void CReprintDlg::fillList() {
    // m_day runs oldest to newest: the list below walks it backwards so the newest comes first,
    // and reprintLast takes back().
    m_day = Receipts::ReceiptStore(Receipts::ReceiptOutput::fromSettings(m_settings).pdfFolder).day(now());
    for (auto it = m_day.rbegin(); it != m_day.rend(); ++it) {
        const Receipts::ReceiptDocument& d = it->document;
        // A receipt with no member name shows a fixed caption in the member column.
        const QString member = d.memberName.empty() ? QString::fromUtf8("散客") : QString::fromStdString(d.memberName);
        receiptList().addTopLevelItem(new QTreeWidgetItem(
            {clockTime(d.printedAt), QString::fromStdString(d.serialNumber), member, kindName(d.kind)}));
    }
}

void CReprintDlg::information(const char* text) {
    m_boxes.information(this, QString::fromUtf8(text));
}

void CReprintDlg::reprintLast() {
    // back() is the newest receipt kept today.
    if (m_day.empty()) return information(kNoReceiptToday);
    reprint(m_day.back());
}

void CReprintDlg::reprintSerial() {
    // Surrounding spaces are trimmed, so a serial typed with spaces still matches.
    const std::string serial = serialBox().text().trimmed().toStdString();
    if (serial.empty()) return information(kSerialMissing);
    // Searched newest first, so if the same serial was kept twice the later copy is reprinted.
    for (auto it = m_day.rbegin(); it != m_day.rend(); ++it) {
        if (it->document.serialNumber == serial) return reprint(*it);
    }
    // The typed serial is appended to the message so the cashier sees what was looked for.
    m_boxes.information(this, QString::fromUtf8(kSerialNotFound) + QString::fromStdString(serial));
}

void CReprintDlg::reprint(const Receipts::KeptReceipt& receipt) {
    Receipts::ReceiptOutput output = Member::counterReceiptOutput(m_settings, m_boxes, this);
    // A printer supplied for tests replaces the output's own.
    if (makePrinter) output.makePrinter = makePrinter;
    m_lastResult = Receipts::reprintReceipt(receipt.document, output);
    // The result is kept even when nothing printed, so lastResult shows the outcome of every
    // attempt.
    if (m_lastResult->printed) {
        information(kReprinted);
        return accept();
    }
    // A counter printer's trouble was put to the cashier already.
    if (output.printer.kind == Platform::PrinterKind::System) information(kNoSystemPrinter);
}

}  // namespace Sales
