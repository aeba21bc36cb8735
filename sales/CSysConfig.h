// The system settings dialog (dialog 132, "系统配置"): the counter hardware. Whether the printer is chosen
// for each receipt, whether scale labels are decoded and how, and whether the customer display is used
// and on which serial port; and how receipts reach the printer (the system printer, or a counter printer on a
// device file, a serial port or the network, its paper width, the cash drawer), with a test page. OK writes
// each setting to pelgo.ini as soon as it has passed its own check
// and stores it in the application's copy of the settings, so a change takes effect at once; a failed
// check shows its message and keeps the dialog open, without undoing what was written before it.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "sales/CCMscom.h"
#include "widgets/MessageBoxService.h"

namespace Ui {
class CSysConfig;
}

namespace Sales {

class CSysConfig final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 132;
    // Controls.
    static constexpr int kPrintCheck = 1053;
    static constexpr int kAmountLayoutRadio = 1054;
    static constexpr int kScaleCheck = 1055;
    static constexpr int kScreenCheck = 1056;
    static constexpr int kWeightLayoutRadio = 1057;
    static constexpr int kLongLayoutRadio = 1058;
    static constexpr int kWeightBox = 1059;
    static constexpr int kMoneyBox = 1060;
    static constexpr int kPortList = 1062;
    static constexpr int kFlagBox = 1064;
    static constexpr int kStorageBox = 1065;
    // The counter printer (our own controls).
    static constexpr int kPrinterKindList = 1070;
    static constexpr int kPrinterTargetBox = 1071;
    static constexpr int kPaperList = 1072;
    static constexpr int kBaudList = 1073;
    static constexpr int kDrawerCheck = 1074;
    static constexpr int kTestPrintButton = 1075;

    static constexpr char kNoWorkingFolder[] = "获取程序当前路径失败!";
    static constexpr char kChooseLayout[] = "请配置电子称!";
    static constexpr char kFlagMissing[] = "请配置电子称标记位!";
    static constexpr char kStorageOutOfRange[] = "电子称商品编码位配置错误，范围为5到7之间!";
    static constexpr char kWeightOutOfRange[] = "电子称重量位配置错误，范围为3到4之间!";
    static constexpr char kMoneyOutOfRange[] = "电子称金额位配置错误，范围为4到5之间!";
    // pelgo.ini could not be written: the dialog stays open, so the cashier knows nothing was kept.
    static constexpr char kWriteFailed[] = "系统配置保存失败!";
    static constexpr char kPrinterTargetMissing[] = "请填写小票打印机的地址!";
    static constexpr char kPrinterTargetFormat[] = "网络打印机的地址应为 主机:端口，例如 192.168.1.50:9100!";
    static constexpr char kTestPagePrinted[] = "测试页已送到打印机。";
    static constexpr char kNoSystemPrinter[] = "没有可用的系统打印机!";

    // `folder` is the folder of pelgo.ini (the program's working folder), nullopt when it could not be
    // determined; `settings` is the application's copy, shown when the dialog opens and updated by OK.
    // The port list comes from DisplayPorts(sysClassTty).
    CSysConfig(WexoWidgets::MessageBoxService& messageBoxes, std::optional<std::string> folder,
               WexoCommon::PelgoSettings& settings, QWidget* parent = nullptr,
               std::string sysClassTty = "/sys/class/tty");
    ~CSysConfig() override;

    // Writes and validates as described above; closes with Accepted when everything was written.
    void onOk();
    void accept() override { onOk(); }
    // "打印测试页": a sample on the printer the controls describe (not yet saved), then a message; the
    // counter printer's trouble is put to the cashier with "重试" and "取消".
    void onTestPrint();

    [[nodiscard]] QCheckBox& checkBox(int id) const;
    [[nodiscard]] QLineEdit& box(int id) const;
    [[nodiscard]] QComboBox& portList() const;
    // kPrinterKindList, kPaperList or kBaudList.
    [[nodiscard]] QComboBox& list(int id) const;
    // The chosen label layout: 0, 1 or 2, or -1 when no layout button is checked.
    [[nodiscard]] int chosenLayout() const;
    void chooseLayout(int layout);
    // The ports offered, entry n being display port n.
    [[nodiscard]] const std::vector<DisplayPort>& ports() const { return m_ports; }

private:
    void setUpLook();
    void fillFromSettings();
    void fillPrinterFromSettings();
    void showPrinterKind();
    // The printer the controls describe, written into a copy of the settings; nullopt (after its message)
    // when the address does not suit the kind.
    [[nodiscard]] std::optional<WexoCommon::PelgoSettings> printerChoice();
    [[nodiscard]] bool writePrinter(const WexoCommon::PelgoSettings& chosen);
    [[nodiscard]] bool write(const char* section, const char* key, const std::string& value);
    [[nodiscard]] bool check(bool passed, const char* message);

    WexoWidgets::MessageBoxService& m_boxes;
    std::optional<std::string> m_folder;
    WexoCommon::PelgoSettings& m_settings;
    std::unique_ptr<Ui::CSysConfig> m_form;
    QButtonGroup m_layouts;
    std::vector<DisplayPort> m_ports;
    std::string m_iniPath;
};

}  // namespace Sales
