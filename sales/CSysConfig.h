// The system settings dialog (dialog 132, "系统配置"): the counter hardware. Whether the printer is chosen
// for each receipt, whether scale labels are decoded and how, and whether the customer display is used
// and on which serial port. OK writes each setting to pelgo.ini as soon as it has passed its own check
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

    static constexpr char kNoWorkingFolder[] = "获取程序当前路径失败!";
    static constexpr char kChooseLayout[] = "请配置电子称!";
    static constexpr char kFlagMissing[] = "请配置电子称标记位!";
    static constexpr char kStorageOutOfRange[] = "电子称商品编码位配置错误，范围为5到7之间!";
    static constexpr char kWeightOutOfRange[] = "电子称重量位配置错误，范围为3到4之间!";
    static constexpr char kMoneyOutOfRange[] = "电子称金额位配置错误，范围为4到5之间!";
    // pelgo.ini could not be written: the dialog stays open, so the cashier knows nothing was kept.
    static constexpr char kWriteFailed[] = "系统配置保存失败!";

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

    [[nodiscard]] QCheckBox& checkBox(int id) const;
    [[nodiscard]] QLineEdit& box(int id) const;
    [[nodiscard]] QComboBox& portList() const;
    // The chosen label layout: 0, 1 or 2, or -1 when no layout button is checked.
    [[nodiscard]] int chosenLayout() const;
    void chooseLayout(int layout);
    // The ports offered, entry n being display port n.
    [[nodiscard]] const std::vector<DisplayPort>& ports() const { return m_ports; }

private:
    void setUpLook();
    void fillFromSettings();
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
