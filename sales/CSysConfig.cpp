/*
 * Implements the counter-hardware settings dialog. The constructor loads the form, joins the three
 * layout radios into one button group, limits typing in the code boxes, styles the controls and
 * fills them from the shared settings object. OK reads every control first. It then writes each
 * key to the ini file in a fixed order through write(), and copies a key into the shared settings
 * only after its write succeeds. The first failed check or write stops there and leaves the dialog
 * open. printerChoice() reads the printer controls for both OK and the test-page button, and
 * showPrinterKind() enables only the controls the chosen kind uses.
 */
#include "sales/CSysConfig.h"

#include <QRadioButton>

#include <algorithm>
#include <climits>
#include <vector>

#include "common/IniProfile.h"
#include "member/CounterReceipts.h"
#include "platform/PrinterLink.h"
#include "sales/InputFilter.h"
#include "ui_CSysConfig.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Sales {

namespace {

// One pixel height shared by the label, edit and radio fonts and by the check box, radio and push
// button fonts set in setUpLook.
constexpr int kFontHeight = 16;

bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The number the leading digits of `text` make (large values stop at INT_MAX); 0 without digits.
int LeadingNumber(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Clamping at every step keeps value from overflowing, so "99999999999" stops at INT_MAX
        // instead of wrapping. Reading stops at the first non-digit, so "12ab" gives 12.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

// Not empty, and its number within [low, high].
bool LengthWithin(const std::string& text, int low, int high) {
    const int value = LeadingNumber(text);
    // The empty test rejects a blank box on its own. For 5..7, "6" passes, while "8" and "abc"
    // (value 0) fail.
    return !text.empty() && value >= low && value <= high;
}

std::string Number(int value) {
    return std::to_string(value);
}

// The baud list's index is used directly as an index into this vector, both when filling the list
// and when reading it, so their orders must match.
const std::vector<int> kBauds = {9600, 19200, 38400, 57600, 115200};
// Stored when the paper list's entry 1 is chosen; any other stored width selects entry 0.
constexpr int kWidePaper = 80;

// What the address box shows greyed for each printer kind.
const char* TargetExample(int kind) {
    // Any kind other than these three, such as the system printer, gets an empty placeholder.
    switch (kind) {
        case int(Platform::PrinterKind::DeviceFile):
            return "/dev/usb/lp0";
        case int(Platform::PrinterKind::SerialPort):
            return "COM1 或 /dev/ttyUSB0";
        case int(Platform::PrinterKind::Network):
            return "192.168.1.50:9100";
        default:
            return "";
    }
}

}  // namespace

// The form must be loaded before the layout group, filters and connections take its widgets.
// setFixedSize then freezes the size the form has after styling and filling, and that size is used
// to centre the dialog.
CSysConfig::CSysConfig(WexoWidgets::MessageBoxService& messageBoxes, std::optional<std::string> folder,
                       WexoCommon::PelgoSettings& settings, QWidget* parent, std::string sysClassTty)
    : QDialog(parent),
      m_boxes(messageBoxes),
      m_folder(std::move(folder)),
      m_settings(settings),
      m_form(std::make_unique<Ui::CSysConfig>()),
      m_ports(DisplayPorts(sysClassTty)) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kPrintCheck, kAmountLayoutRadio, kScaleCheck, kScreenCheck, kWeightLayoutRadio, kLongLayoutRadio,
         kWeightBox, kMoneyBox, kPortList, kFlagBox, kStorageBox, kPrinterKindList, kPrinterTargetBox,
         kPaperList, kBaudList, kDrawerCheck, kTestPrintButton, 1, 2});
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Without a folder m_iniPath stays empty, but onOk returns before any write in that case.
    if (m_folder) m_iniPath = *m_folder + "/" + WexoCommon::kPelgoIniName;

    // The button ids are the stored codeType values 0, 1 and 2, so chosenLayout and chooseLayout
    // convert between setting and button directly.
    m_layouts.addButton(m_form->amountLayoutRadio, 0);
    m_layouts.addButton(m_form->weightLayoutRadio, 1);
    m_layouts.addButton(m_form->longLayoutRadio, 2);
    // The flag box takes digits and letters. Typing in the three length boxes is limited to ASCII
    // digits, which LeadingNumber reads.
    FilterTyping(box(kFlagBox), IsDigitOrLetter);
    for (int id : {kStorageBox, kWeightBox, kMoneyBox}) FilterTyping(box(id), IsDigit);

    // Every change of kind re-evaluates which printer controls are enabled and which address
    // example is shown.
    connect(m_form->printerKindCombo, &QComboBox::currentIndexChanged, this, [this] { showPrinterKind(); });
    connect(m_form->testPrintButton, &QPushButton::clicked, this, [this] { onTestPrint(); });
    setUpLook();
    fillFromSettings();
    setFixedSize(size());
    // Centres the dialog on the parent's top-level window by matching the two centre points.
    if (parent != nullptr) move(parent->window()->frameGeometry().center() - rect().center());
}

CSysConfig::~CSysConfig() = default;

// Any id not listed, kScreenCheck included, returns the screen check box.
QCheckBox& CSysConfig::checkBox(int id) const {
    switch (id) {
        case kPrintCheck:
            return *m_form->printCheck;
        case kScaleCheck:
            return *m_form->scaleCheck;
        case kDrawerCheck:
            return *m_form->drawerCheck;
        default:
            return *m_form->screenCheck;
    }
}

// Any id not listed, kMoneyBox included, returns the money box.
QLineEdit& CSysConfig::box(int id) const {
    switch (id) {
        case kFlagBox:
            return *m_form->flagEdit;
        case kStorageBox:
            return *m_form->storageEdit;
        case kWeightBox:
            return *m_form->weightEdit;
        case kPrinterTargetBox:
            return *m_form->targetEdit;
        default:
            return *m_form->moneyEdit;
    }
}

QComboBox& CSysConfig::portList() const {
    return *m_form->portCombo;
}

// Any id other than the kind and paper lists returns the baud list.
QComboBox& CSysConfig::list(int id) const {
    switch (id) {
        case kPrinterKindList:
            return *m_form->printerKindCombo;
        case kPaperList:
            return *m_form->paperCombo;
        default:
            return *m_form->baudCombo;
    }
}

int CSysConfig::chosenLayout() const {
    return m_layouts.checkedId();
}

// Called with the stored codeType, so an unexpected value in the ini file shows as no layout
// chosen, which onOk rejects when the scale box is ticked.
void CSysConfig::chooseLayout(int layout) {
    // Any other value leaves every layout button clear, which an exclusive group would not allow.
    m_layouts.setExclusive(false);
    for (QAbstractButton* button : m_layouts.buttons()) button->setChecked(m_layouts.id(button) == layout);
    // Exclusivity is restored afterwards so the cashier's own clicks still leave only one layout
    // checked.
    m_layouts.setExclusive(true);
}

// Applies the shared look with one font height to labels, edits and radios. It then restyles every
// check box, radio button and push button found among the dialog's children.
void CSysConfig::setUpLook() {
    using namespace WexoWidgets;
    DialogLook look;
    look.labelFontHeight = kFontHeight;
    look.editFontHeight = kFontHeight;
    look.radioFontHeight = kFontHeight;
    applyDialogLook(*this, look);
    // Here the check boxes and the layout buttons are drawn like the field labels.
    for (QCheckBox* check : findChildren<QCheckBox*>()) {
        styleAsFieldLabel(*check);
        check->setFont(songtiFont(kFontHeight));
    }
    for (QRadioButton* radio : findChildren<QRadioButton*>()) {
        styleAsFieldLabel(*radio);
        radio->setFont(songtiFont(kFontHeight));
    }
    for (QPushButton* button : findChildren<QPushButton*>()) button->setFont(songtiFont(kFontHeight));
}

// A flag ticks its box only when it is exactly 1; any other stored value leaves the box clear.
void CSysConfig::fillFromSettings() {
    checkBox(kPrintCheck).setChecked(m_settings.print == 1);
    checkBox(kScaleCheck).setChecked(m_settings.balance == 1);
    checkBox(kScreenCheck).setChecked(m_settings.screen == 1);
    chooseLayout(m_settings.codeType);
    box(kFlagBox).setText(QString::fromStdString(m_settings.codeFlag));
    box(kStorageBox).setText(QString::number(m_settings.codeStorage));
    box(kWeightBox).setText(QString::number(m_settings.codeWeight));
    box(kMoneyBox).setText(QString::number(m_settings.codeMoney));

    // Ports are added in m_ports order, so list index n is m_ports[n], and that index is what onOk
    // stores as com.
    for (const DisplayPort& port : m_ports)
        portList().addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdString(port.name),
                                                         QString::fromStdString(port.device)));
    // No port is preselected, so OK with the display ticked and no port picked stores -1.
    portList().setCurrentIndex(-1);
    fillPrinterFromSettings();
    if (m_ports.empty()) {
        // Without a port the display cannot be used: its box is cleared and cannot be ticked.
        checkBox(kScreenCheck).setChecked(false);
        checkBox(kScreenCheck).setEnabled(false);
        // Only the shared copy is changed here, with no ini write. With the display box clear,
        // onOk never writes the com key.
        m_settings.com = 0;
    }
}

// On failure the cashier sees kWriteFailed and false comes back, so the caller stops before
// updating m_settings.
bool CSysConfig::write(const char* section, const char* key, const std::string& value) {
    if (WexoCommon::IniProfile::WriteString(section, key, value, m_iniPath)) return true;
    m_boxes.information(this, QString::fromUtf8(kWriteFailed));
    return false;
}

// Returns passed unchanged and shows message only on failure. Callers chain it with ||, so a
// failed check skips the write after it.
bool CSysConfig::check(bool passed, const char* message) {
    if (!passed) m_boxes.information(this, QString::fromUtf8(message));
    return passed;
}

// All controls are read before the first write, so each step uses the values as they stood when OK
// was pressed.
void CSysConfig::onOk() {
    using namespace WexoCommon::PelgoKey;
    if (!m_folder) {
        m_boxes.information(this, QString::fromUtf8(kNoWorkingFolder));
        return;
    }
    const int print = checkBox(kPrintCheck).isChecked() ? 1 : 0;
    const int balance = checkBox(kScaleCheck).isChecked() ? 1 : 0;
    const int screen = checkBox(kScreenCheck).isChecked() ? 1 : 0;
    const int layout = chosenLayout();
    const std::string flag = box(kFlagBox).text().toStdString();
    const std::string storage = box(kStorageBox).text().toStdString();
    const std::string weight = box(kWeightBox).text().toStdString();
    const std::string money = box(kMoneyBox).text().toStdString();
    const int port = portList().currentIndex();

    // Each write comes before its m_settings update. A failed write leaves that key and every
    // later key unchanged in the shared copy, while earlier keys stay saved.
    if (!write(kSysCheck, kPrint, Number(print))) return;
    m_settings.print = print;
    if (!write(kSysCheck, kBalance, Number(balance))) return;
    m_settings.balance = balance;
    if (!write(kSysCheck, kScreen, Number(screen))) return;
    m_settings.screen = screen;

    // Scale keys are checked and saved only when the scale box is ticked; otherwise that section
    // keeps its previous values.
    if (balance == 1) {
        if (!check(layout >= 0, kChooseLayout) || !write(kBalanceType, kCodeType, Number(layout))) return;
        m_settings.codeType = layout;
        if (!check(!flag.empty(), kFlagMissing) || !write(kBalanceType, kCodeFlag, flag)) return;
        m_settings.codeFlag = flag;
        if (!check(LengthWithin(storage, 5, 7), kStorageOutOfRange) ||
            !write(kBalanceType, kCodeStorage, storage))
            return;
        m_settings.codeStorage = LeadingNumber(storage);
        // The weight length is enforced only for layouts 1 and 2, and the price length only for
        // layouts 0 and 2. With layout 0, for example, the weight text is written and its
        // LeadingNumber stored whatever it holds.
        const bool weighs = layout == 1 || layout == 2;
        if (!check(!weighs || LengthWithin(weight, 3, 4), kWeightOutOfRange) ||
            !write(kBalanceType, kCodeWeight, weight))
            return;
        m_settings.codeWeight = LeadingNumber(weight);
        const bool prices = layout == 0 || layout == 2;
        if (!check(!prices || LengthWithin(money, 4, 5), kMoneyOutOfRange) ||
            !write(kBalanceType, kCodeMoney, money))
            return;
        m_settings.codeMoney = LeadingNumber(money);
    }

    // The port index is saved only when the display is ticked.
    if (screen == 1) {
        if (!write(kClientScreen, kCom, Number(port))) return;
        m_settings.com = port;
    }
    // The printer section is checked and written last, so a rejected address leaves the sections
    // above already saved and the dialog open.
    const std::optional<WexoCommon::PelgoSettings> printer = printerChoice();
    if (!printer || !writePrinter(*printer)) return;
    QDialog::accept();
}

void CSysConfig::fillPrinterFromSettings() {
    // The kind list's index is the PrinterKind value itself; a stored kind outside 0..Network
    // shows as entry 0.
    const bool known = m_settings.printerKind >= 0 && m_settings.printerKind <= int(Platform::PrinterKind::Network);
    list(kPrinterKindList).setCurrentIndex(known ? m_settings.printerKind : 0);
    list(kPaperList).setCurrentIndex(m_settings.paperWidth == kWidePaper ? 1 : 0);
    const auto baud = std::find(kBauds.begin(), kBauds.end(), m_settings.printerBaud);
    // A baud not in kBauds, such as 4800, selects entry 0 (9600).
    list(kBaudList).setCurrentIndex(baud == kBauds.end() ? 0 : int(baud - kBauds.begin()));
    box(kPrinterTargetBox).setText(QString::fromStdString(m_settings.printerTarget));
    checkBox(kDrawerCheck).setChecked(m_settings.cashDrawer == 1);
    showPrinterKind();
}

// Only the system printer disables the address, paper and drawer controls, and the baud list is
// enabled for the serial kind alone.
void CSysConfig::showPrinterKind() {
    const int kind = list(kPrinterKindList).currentIndex();
    const bool counterPrinter = kind != int(Platform::PrinterKind::System);
    box(kPrinterTargetBox).setEnabled(counterPrinter);
    box(kPrinterTargetBox).setPlaceholderText(QString::fromUtf8(TargetExample(kind)));
    list(kBaudList).setEnabled(kind == int(Platform::PrinterKind::SerialPort));
    list(kPaperList).setEnabled(counterPrinter);
    checkBox(kDrawerCheck).setEnabled(counterPrinter);
}

// Works on a copy of m_settings, so the result carries every other setting unchanged and
// m_settings itself is not touched.
std::optional<WexoCommon::PelgoSettings> CSysConfig::printerChoice() {
    WexoCommon::PelgoSettings chosen = m_settings;
    // Index -1 (no kind selected) is taken as kind 0.
    chosen.printerKind = std::max(0, list(kPrinterKindList).currentIndex());
    chosen.printerTarget = box(kPrinterTargetBox).text().trimmed().toStdString();
    chosen.paperWidth = list(kPaperList).currentIndex() == 1 ? kWidePaper : WexoCommon::kDefaultPaperWidth;
    // The index is clamped into the vector's range, so -1 reads 9600 and no index reads past the
    // last entry.
    chosen.printerBaud = kBauds[size_t(std::clamp(list(kBaudList).currentIndex(), 0, int(kBauds.size()) - 1))];
    chosen.cashDrawer = checkBox(kDrawerCheck).isChecked() ? 1 : 0;
    // The system printer needs no address, so its choice returns without looking at the target
    // text.
    if (chosen.printerKind == int(Platform::PrinterKind::System)) return chosen;
    if (!check(!chosen.printerTarget.empty(), kPrinterTargetMissing)) return std::nullopt;
    // Only network addresses are parsed; device and serial targets pass as any non-empty trimmed
    // text.
    if (chosen.printerKind == int(Platform::PrinterKind::Network) &&
        !check(Platform::SplitHostPort(chosen.printerTarget).has_value(), kPrinterTargetFormat))
        return std::nullopt;
    return chosen;
}

// All five keys are written before m_settings changes, so the shared copy moves only when the
// whole printer section was saved. A failure part-way can still leave the earlier printer keys in
// the file.
bool CSysConfig::writePrinter(const WexoCommon::PelgoSettings& chosen) {
    using namespace WexoCommon::PelgoKey;
    if (!write(kReceiptPrinter, kPrinterKind, Number(chosen.printerKind)) ||
        !write(kReceiptPrinter, kPrinterTarget, chosen.printerTarget) ||
        !write(kReceiptPrinter, kPaperWidth, Number(chosen.paperWidth)) ||
        !write(kReceiptPrinter, kPrinterBaud, Number(chosen.printerBaud)) ||
        !write(kReceiptPrinter, kCashDrawer, Number(chosen.cashDrawer)))
        return false;
    m_settings.printerKind = chosen.printerKind;
    m_settings.printerTarget = chosen.printerTarget;
    m_settings.paperWidth = chosen.paperWidth;
    m_settings.printerBaud = chosen.printerBaud;
    m_settings.cashDrawer = chosen.cashDrawer;
    return true;
}

// Uses the controls' current, unsaved choice, so a test page can be tried before OK. An unsuitable
// address shows its message and prints nothing.
void CSysConfig::onTestPrint() {
    const std::optional<WexoCommon::PelgoSettings> chosen = printerChoice();
    if (!chosen) return;
    const Receipts::ReceiptResult result =
        Receipts::printTestPage(Member::counterReceiptOutput(*chosen, m_boxes, this));
    if (result.printed) return m_boxes.information(this, QString::fromUtf8(kTestPagePrinted));
    // A counter printer's trouble was put to the cashier already.
    if (chosen->printerKind == int(Platform::PrinterKind::System))
        m_boxes.information(this, QString::fromUtf8(kNoSystemPrinter));
}

}  // namespace Sales
