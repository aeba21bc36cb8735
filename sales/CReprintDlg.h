// "重打小票": the day's receipts (kept when they were printed) listed newest first, reprinted with the
// "重打" mark: the last one, or the one whose serial number the cashier types or picks from the list.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/Settings.h"
#include "receipt/ReceiptLayout.h"
#include "receipt/ReceiptStore.h"
#include "widgets/MessageBoxService.h"

namespace Ui {
class CReprintDlg;
}

namespace Sales {

class CReprintDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kReceiptList = 1201;
    static constexpr int kSerialBox = 1202;
    static constexpr int kSerialButton = 1203;
    static constexpr int kLastButton = 1204;

    static constexpr char kNoReceiptToday[] = "今天还没有打印过小票!";
    static constexpr char kSerialMissing[] = "请输入流水号!";
    static constexpr char kSerialNotFound[] = "今天的小票中没有这个流水号：";
    static constexpr char kReprinted[] = "小票已重打。";
    static constexpr char kNoSystemPrinter[] = "没有可用的系统打印机!";

    // `settings` (the application's copy of pelgo.ini) gives the printer and the folder of the kept
    // receipts; `clock` (empty: the system clock) the day. Both, and `boxes`, must outlive the dialog.
    CReprintDlg(WexoWidgets::MessageBoxService& boxes, const WexoCommon::PelgoSettings& settings,
                QWidget* parent = nullptr, std::function<std::time_t()> clock = {});
    ~CReprintDlg() override;

    // Each closes the dialog once the receipt is printed; a message says what went wrong otherwise.
    void reprintLast();
    void reprintSerial();

    [[nodiscard]] QTreeWidget& receiptList() const;
    [[nodiscard]] QLineEdit& serialBox() const;
    // The result of the last reprint, for tests.
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastResult() const { return m_lastResult; }

    // A system printer for this dialog's reprints (tests); empty: the output's own.
    std::function<std::unique_ptr<Platform::PrintDevice>()> makePrinter;

private:
    void fillList();
    void reprint(const Receipts::KeptReceipt& receipt);
    void information(const char* text);
    [[nodiscard]] std::time_t now() const;

    WexoWidgets::MessageBoxService& m_boxes;
    const WexoCommon::PelgoSettings& m_settings;
    std::function<std::time_t()> m_clock;
    std::unique_ptr<Ui::CReprintDlg> m_form;
    std::vector<Receipts::KeptReceipt> m_day;
    std::optional<Receipts::ReceiptResult> m_lastResult;
};

}  // namespace Sales
