// The system settings dialog on the offscreen platform: what OK writes to pelgo.ini and in which order,
// its checks, the port list from a made-up /sys/class/tty, and the rule that the saved port index opens the
// port the chosen entry names.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/IniProfile.h"
#include "common/Settings.h"
#include "sales/CCMscom.h"
#include "sales/CSysConfig.h"
#include "testkit/common/PseudoTerminal.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "widgets/ControlIds.h"
#include "widgets/FontAliases.h"
#include "widgets/MessageBoxRecorder.h"

using namespace Sales;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using TestSupport::PseudoTerminal;

using TestSupport::utf8;

namespace fs = std::filesystem;

// A /sys/class/tty with the given serial ports (each backed by a device, with a UART).
class TtyClass {
public:
    // Tests CSysConfig, the settings dialog, against a pelgo.ini in a temporary folder and a fake
    // tty tree built by TtyClass, so the port list depends only on the test. The fixture reads
    // every key back through file(), which shows both what OK saved and where saving stopped.
    // ScaleChecksTest runs a table of scale settings through OK, and DisplayPortsTest checks the
    // port list on its own. The last tests carry a saved port index through to a customer display
    // on a pseudo terminal. SetUp and TearDown clear the two port environment variables, because
    // they replace the device paths.
    explicit TtyClass(std::initializer_list<const char*> ports) {
        for (const char* port : ports) {
            // Each port gets a device link back to the temporary root and a type file.
            fs::create_directories(path() / port);
            fs::create_directory_symlink(m_root.path().toStdString(), path() / port / "device");
            std::ofstream(path() / port / "type") << "4\n";
        }
        fs::create_directories(path() / "tty1");  // a virtual console: no serial port
    }
    // This is the tty directory handed to the dialog or to DisplayPorts in place of
    // /sys/class/tty.
    fs::path path() const { return fs::path(m_root.path().toStdString()) / "tty"; }

private:
    QTemporaryDir m_root;
};

// Collects display messages so a test can check that none came.
class DiscardMessages final : public DisplayMessageSink {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// These are the section and key of each setting that file() reads; the keys are unique across
// sections, so file() keys its map by key alone.
const char* const kAllKeys[][2] = {
    {"SYS_CHECK", "PRINT"},          {"SYS_CHECK", "BALANCE"},       {"SYS_CHECK", "SCREEN"},
    {"BALANCE_TYPE", "CODE_TYPE"},   {"BALANCE_TYPE", "CODE_FLAG"},  {"BALANCE_TYPE", "CODE_STORAGE"},
    {"BALANCE_TYPE", "CODE_WEIGHT"}, {"BALANCE_TYPE", "CODE_MONEY"}, {"CLIENT_SCREEN", "COM"},
};

class SettingsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureWidgetApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ::unsetenv("VELMARINDO_COM1");
        ::unsetenv("VELMARINDO_COM2");
    }
    void TearDown() override {
        ::unsetenv("VELMARINDO_COM1");
        ::unsetenv("VELMARINDO_COM2");
    }

    std::string iniPath() const { return m_folder.filePath("pelgo.ini").toStdString(); }
    // Writes the whole file, replacing any earlier one.
    void writeIni(const std::string& text) { std::ofstream(iniPath()) << text; }
    // Every key of the file as written, "-" for a missing key.
    std::map<std::string, std::string> file() const {
        std::map<std::string, std::string> values;
        for (const auto& [section, key] : kAllKeys)
            values[key] = WexoCommon::IniProfile::GetString(section, key, "-", 256, iniPath());
        return values;
    }

    std::unique_ptr<CSysConfig> dialog(const fs::path& tty, std::optional<std::string> folder = {}) {
        // With no folder given, the dialog writes into the temporary folder; the failure test
        // builds a dialog with no folder at all directly.
        if (!folder) folder = m_folder.path().toStdString();
        // m_settings is the application's copy: the dialog reads it when built and updates it when
        // a save succeeds.
        return std::make_unique<CSysConfig>(m_boxes, folder, m_settings, nullptr, tty.string());
    }
    // Fills the scale settings of the dialog.
    static void fillScale(CSysConfig& d, int layout, const char* flag, const char* storage,
                          const char* weight, const char* money) {
        // The scale box is ticked, so OK checks and writes the scale values.
        d.checkBox(CSysConfig::kScaleCheck).setChecked(true);
        d.chooseLayout(layout);
        d.box(CSysConfig::kFlagBox).setText(flag);
        d.box(CSysConfig::kStorageBox).setText(storage);
        d.box(CSysConfig::kWeightBox).setText(weight);
        d.box(CSysConfig::kMoneyBox).setText(money);
    }

    QTemporaryDir m_folder;
    // Two serial ports, ttyS0 and ttyS1, plus tty1, which has no device.
    TtyClass m_twoPorts{"ttyS0", "ttyS1"};
    WexoCommon::PelgoSettings m_settings;
    WexoWidgets::MessageBoxRecorder m_boxes;
};

TEST_F(SettingsDialogTest, OpensWithTheApplicationsValuesAndNoPortChosen) {
    m_settings.print = 1;
    m_settings.balance = 1;
    m_settings.screen = 0;
    m_settings.codeFlag = "21";
    m_settings.codeStorage = 5;
    m_settings.codeWeight = 4;
    m_settings.codeMoney = 0;
    // Each layout is paired with the radio id that should be checked; layouts 3 and -1 check none
    // of the three.
    const std::pair<int, int> layouts[] = {{0, 1054}, {1, 1057}, {2, 1058}, {3, -1}, {-1, -1}};
    for (const auto& [layout, radioId] : layouts) {
        SCOPED_TRACE(layout);
        m_settings.codeType = layout;
        const auto d = dialog(m_twoPorts.path());
        EXPECT_EQ(d->windowTitle(), utf8("系统配置"));
        for (int id : {1054, 1057, 1058})
            EXPECT_EQ(WexoWidgets::findControl<QRadioButton>(*d, id)->isChecked(), id == radioId) << id;
        EXPECT_TRUE(d->checkBox(CSysConfig::kPrintCheck).isChecked());
        EXPECT_TRUE(d->checkBox(CSysConfig::kScaleCheck).isChecked());
        EXPECT_FALSE(d->checkBox(CSysConfig::kScreenCheck).isChecked());
        EXPECT_EQ(d->box(CSysConfig::kFlagBox).text(), "21");
        EXPECT_EQ(d->box(CSysConfig::kStorageBox).text(), "5");
        EXPECT_EQ(d->box(CSysConfig::kWeightBox).text(), "4");
        EXPECT_EQ(d->box(CSysConfig::kMoneyBox).text(), "0");
        // Only ttyS0 and ttyS1 are listed, as COM1 and COM2; tty1 is left out.
        ASSERT_EQ(d->portList().count(), 2);
        EXPECT_EQ(d->portList().itemText(0), "COM1 (/dev/ttyS0)");
        EXPECT_EQ(d->portList().itemText(1), "COM2 (/dev/ttyS1)");
        // No port is chosen on opening.
        EXPECT_EQ(d->portList().currentIndex(), -1);
    }
}

TEST_F(SettingsDialogTest, BoxesKeepOnlyTheirCharacters) {
    const auto d = dialog(m_twoPorts.path());
    d->box(CSysConfig::kFlagBox).clear();
    QTest::keyClicks(&d->box(CSysConfig::kFlagBox), "a2-b.");
    // The flag box keeps letters and digits, so "a2-b." becomes "a2b".
    EXPECT_EQ(d->box(CSysConfig::kFlagBox).text(), "a2b");
    for (int id : {CSysConfig::kStorageBox, CSysConfig::kWeightBox, CSysConfig::kMoneyBox}) {
        d->box(id).clear();
        // The other three boxes keep digits only, so "5x.6" becomes "56".
        QTest::keyClicks(&d->box(id), "5x.6");
        EXPECT_EQ(d->box(id).text(), "56") << id;
    }
}

TEST_F(SettingsDialogTest, WithTheScaleClearOnlyTheCheckBoxesAreWritten) {
    // These scale values are already in the file, and unticking the scale box must leave them as
    // they are.
    writeIni("[BALANCE_TYPE]\nCODE_TYPE=1\nCODE_FLAG=2\nCODE_STORAGE=5\nCODE_WEIGHT=4\nCODE_MONEY=5\n");
    m_settings = WexoCommon::ReadPelgoSettings(iniPath());
    const auto d = dialog(m_twoPorts.path());
    // These values would fail the checks, but they are ignored because the scale box is cleared
    // next.
    fillScale(*d, 2, "x", "9", "", "1");
    d->checkBox(CSysConfig::kScaleCheck).setChecked(false);
    d->checkBox(CSysConfig::kPrintCheck).setChecked(true);
    d->onOk();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
    const std::map<std::string, std::string> expected = {
        {"PRINT", "1"},       {"BALANCE", "0"},    {"SCREEN", "0"},
        {"CODE_TYPE", "1"},   {"CODE_FLAG", "2"},  {"CODE_STORAGE", "5"},
        {"CODE_WEIGHT", "4"}, {"CODE_MONEY", "5"}, {"COM", "-"}};
    // Only PRINT, BALANCE and SCREEN are written; the scale keys keep the file's values, and COM
    // is not written while the display is off.
    EXPECT_EQ(file(), expected);
    EXPECT_EQ(m_settings.print, 1);
    EXPECT_EQ(m_settings.codeType, 1);
}

struct ScaleCase {
    const char* what;
    int layout;
    const char* flag;
    const char* storage;
    const char* weight;
    const char* money;
    const char* message;  // null: accepted
    // The file after OK: CODE_TYPE, CODE_FLAG, CODE_STORAGE, CODE_WEIGHT, CODE_MONEY ("-" not written).
    std::vector<const char*> written;
};

// Names each case by its what field in test output.
void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.what;
}

class ScaleChecksTest : public SettingsDialogTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleChecksTest, EachSettingIsWrittenOnceItsCheckPassedAndTheFirstFailureStops) {
    const ScaleCase& c = GetParam();
    const auto d = dialog(m_twoPorts.path());
    fillScale(*d, c.layout, c.flag, c.storage, c.weight, c.money);
    // The display is ticked with entry 1 chosen, so a case that passes every check also writes COM
    // as 1.
    d->checkBox(CSysConfig::kScreenCheck).setChecked(true);
    d->portList().setCurrentIndex(1);
    d->onOk();

    const std::map<std::string, std::string> now = file();
    // The check boxes are written before any scale check, so they are saved even when a check
    // fails.
    EXPECT_EQ(now.at("PRINT"), "0");
    EXPECT_EQ(now.at("BALANCE"), "1");
    EXPECT_EQ(now.at("SCREEN"), "1");
    const char* const codes[] = {"CODE_TYPE", "CODE_FLAG", "CODE_STORAGE", "CODE_WEIGHT", "CODE_MONEY"};
    // In each case the written prefix shows where the checks stopped.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(now.at(codes[i]), c.written[i]) << codes[i];
    if (c.message) {
        EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(c.message)));
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_EQ(now.at("COM"), "-") << "nothing after the failed check is written";
    } else {
        EXPECT_THAT(m_boxes.texts(), IsEmpty());
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(now.at("COM"), "1");
        EXPECT_EQ(m_settings.com, 1);
    }
    // The application's copy holds what the file holds.
    const WexoCommon::PelgoSettings reread = WexoCommon::ReadPelgoSettings(iniPath());
    EXPECT_EQ(m_settings.balance, reread.balance);
    EXPECT_EQ(m_settings.codeType, reread.codeType);
    EXPECT_EQ(m_settings.codeFlag, reread.codeFlag);
    EXPECT_EQ(m_settings.codeStorage, reread.codeStorage);
    EXPECT_EQ(m_settings.codeWeight, reread.codeWeight);
    EXPECT_EQ(m_settings.codeMoney, reread.codeMoney);
}

// The checks run in this order: a layout is chosen, the flag is not empty and the code length is 5
// to 7. After that comes the weight, 3 to 4, for layout 1; the amount, 4 to 5, for layout 0; or
// both for layout 2. A check the layout does not need is skipped, but its value is still written,
// such as weight 9 in AmountLayoutWritesAnyWeight and the empty weight in EmptyAmount.
INSTANTIATE_TEST_SUITE_P(
    Scale, ScaleChecksTest,
    ::testing::Values(
        ScaleCase{"NoLayout", -1, "2", "5", "4", "5", "请配置电子称!", {"-", "-", "-", "-", "-"}},
        ScaleCase{"NoFlag", 1, "", "5", "4", "5", "请配置电子称标记位!", {"1", "-", "-", "-", "-"}},
        ScaleCase{"CodeOf4",
                  0,
                  "2",
                  "4",
                  "",
                  "5",
                  "电子称商品编码位配置错误，范围为5到7之间!",
                  {"0", "2", "-", "-", "-"}},
        ScaleCase{"CodeOf8",
                  2,
                  "2",
                  "8",
                  "4",
                  "5",
                  "电子称商品编码位配置错误，范围为5到7之间!",
                  {"2", "2", "-", "-", "-"}},
        ScaleCase{"NoCode",
                  1,
                  "2",
                  "",
                  "4",
                  "5",
                  "电子称商品编码位配置错误，范围为5到7之间!",
                  {"1", "2", "-", "-", "-"}},
        ScaleCase{"WeightOf5",
                  1,
                  "2",
                  "5",
                  "5",
                  "5",
                  "电子称重量位配置错误，范围为3到4之间!",
                  {"1", "2", "5", "-", "-"}},
        ScaleCase{"WeightLayoutTakesAnyAmount", 1, "2", "7", "3", "99", nullptr, {"1", "2", "7", "3", "99"}},
        ScaleCase{"AmountLayoutWritesAnyWeight", 0, "21", "6", "9", "4", nullptr, {"0", "21", "6", "9", "4"}},
        ScaleCase{"AmountOf3",
                  2,
                  "2",
                  "5",
                  "4",
                  "3",
                  "电子称金额位配置错误，范围为4到5之间!",
                  {"2", "2", "5", "4", "-"}},
        ScaleCase{"EmptyAmount",
                  0,
                  "2",
                  "5",
                  "",
                  "",
                  "电子称金额位配置错误，范围为4到5之间!",
                  {"0", "2", "5", "", "-"}},
        ScaleCase{"LongLayout", 2, "ab", "07", "4", "5", nullptr, {"2", "ab", "07", "4", "5"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SettingsDialogTest, AnUnchosenPortIsSavedAsMinusOne) {
    const auto d = dialog(m_twoPorts.path());
    d->checkBox(CSysConfig::kScreenCheck).setChecked(true);
    // With the display ticked and no entry chosen, the index -1 is saved as it is.
    d->onOk();
    EXPECT_EQ(file().at("COM"), "-1");
    EXPECT_EQ(m_settings.com, -1);
}

TEST_F(SettingsDialogTest, WithoutPortsTheDisplayCannotBeTickedAndThePortBecomesZero) {
    m_settings.screen = 1;
    m_settings.com = 1;
    // An empty tree, with no ports at all.
    const TtyClass none{};
    const auto d = dialog(none.path());
    EXPECT_EQ(d->portList().count(), 0);
    EXPECT_FALSE(d->checkBox(CSysConfig::kScreenCheck).isEnabled());
    EXPECT_FALSE(d->checkBox(CSysConfig::kScreenCheck).isChecked());
    // Building the dialog without ports already sets the application's port to 0.
    EXPECT_EQ(m_settings.com, 0);
    d->onOk();
    EXPECT_EQ(file().at("SCREEN"), "0");
    // SCREEN is saved as 0, and COM is not written while the display is off.
    EXPECT_EQ(file().at("COM"), "-");
}

TEST_F(SettingsDialogTest, FailuresToReachTheFileWriteNothingAndKeepTheDialogOpen) {
    // The dialog is built with no folder, which dialog() never produces.
    CSysConfig noFolder(m_boxes, std::nullopt, m_settings, nullptr, m_twoPorts.path().string());
    noFolder.checkBox(CSysConfig::kPrintCheck).setChecked(true);
    noFolder.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("获取程序当前路径失败!")));
    EXPECT_NE(noFolder.result(), QDialog::Accepted);
    // Nothing is written, and the application's copy keeps print at 0.
    EXPECT_FALSE(fs::exists(iniPath()));
    EXPECT_EQ(m_settings.print, 0);

    // pelgo.ini that cannot be written (here a folder of that name): said, not taken for saved.
    m_boxes.clear();
    // A directory in the place of pelgo.ini makes the write fail.
    fs::create_directory(iniPath());
    const auto d = dialog(m_twoPorts.path());
    d->checkBox(CSysConfig::kPrintCheck).setChecked(true);
    d->onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("系统配置保存失败!")));
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(m_settings.print, 0);
}

TEST_F(SettingsDialogTest, ReopeningShowsTheSavedValuesButNoPort) {
    {
        const auto d = dialog(m_twoPorts.path());
        fillScale(*d, 1, "2", "6", "3", "0");
        d->checkBox(CSysConfig::kScreenCheck).setChecked(true);
        d->portList().setCurrentIndex(1);
        d->onOk();
        ASSERT_EQ(d->result(), QDialog::Accepted);
    }
    const auto again = dialog(m_twoPorts.path());
    EXPECT_TRUE(again->checkBox(CSysConfig::kScaleCheck).isChecked());
    EXPECT_TRUE(again->checkBox(CSysConfig::kScreenCheck).isChecked());
    EXPECT_EQ(again->chosenLayout(), 1);
    EXPECT_EQ(again->box(CSysConfig::kStorageBox).text(), "6");
    EXPECT_EQ(again->box(CSysConfig::kWeightBox).text(), "3");
    // The saved COM of 1 is not shown again: the list opens with no entry chosen.
    EXPECT_EQ(again->portList().currentIndex(), -1);
    // The application's copy equals the file as read back.
    EXPECT_EQ(WexoCommon::ReadPelgoSettings(iniPath()), m_settings);
}

// --- The port rule ---

struct PortCase {
    const char* what;
    std::vector<const char*> machinePorts;
    const char* com1;  // VELMARINDO_COM1, or null
    const char* com2;  // VELMARINDO_COM2, or null
    // The entries that DisplayPorts should return, in order.
    std::vector<DisplayPort> listed;
};

TEST(DisplayPortsTest, EntryNIsDisplayPortNUpToTheFirstMissingPort) {
    // Entry N is COMN, taken from ttySN-1 or from its environment variable. The list stops at the
    // first missing port and holds at most two entries, so a named device that does not exist
    // empties it even though ttyS0 is there.
    const PortCase cases[] = {
        {"two ports", {"ttyS0", "ttyS1"}, nullptr, nullptr, {{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}}},
        {"only the display's two",
         {"ttyS0", "ttyS1", "ttyS2"},
         nullptr,
         nullptr,
         {{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}}},
        {"COM2 without COM1", {"ttyS1"}, nullptr, nullptr, {}},
        {"a USB adapter alone is no COM port", {"ttyUSB0"}, nullptr, nullptr, {}},
        {"named devices",
         {"ttyS0"},
         "/dev/null",
         "/dev/null",
         {{"COM1", "/dev/null"}, {"COM2", "/dev/null"}}},
        {"a named device that is missing", {"ttyS0", "ttyS1"}, "/nonexistent/com1", nullptr, {}},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const fs::path tty = fs::path(root.path().toStdString()) / "tty";
        for (const char* port : c.machinePorts) {
            fs::create_directories(tty / port);
            // These ports get only a device link and no type file, and they are still listed.
            fs::create_directory_symlink(root.path().toStdString(), tty / port / "device");
        }
        // Each case sets or clears both variables, so no earlier case leaks into it.
        c.com1 ? ::setenv("VELMARINDO_COM1", c.com1, 1) : ::unsetenv("VELMARINDO_COM1");
        c.com2 ? ::setenv("VELMARINDO_COM2", c.com2, 1) : ::unsetenv("VELMARINDO_COM2");
        EXPECT_EQ(DisplayPorts(tty.string()), c.listed);
    }
    ::unsetenv("VELMARINDO_COM1");
    ::unsetenv("VELMARINDO_COM2");
}

TEST_F(SettingsDialogTest, TheSavedPortIndexOpensThePortOfTheChosenEntry) {
    PseudoTerminal display;
    ASSERT_FALSE(display.slave().empty());
    ::setenv("VELMARINDO_COM2", display.slave().c_str(), 1);
    // COM2 is named through the environment as the pseudo terminal's slave, while COM1 comes from
    // ttyS0.
    const TtyClass oneUart{"ttyS0"};
    const auto d = dialog(oneUart.path());
    // The one UART plus the named COM2 give two entries.
    ASSERT_EQ(d->portList().count(), 2);
    EXPECT_EQ(d->portList().itemText(1).toStdString(), "COM2 (" + display.slave() + ")");
    d->checkBox(CSysConfig::kScreenCheck).setChecked(true);
    // Index 1 is the entry for the pseudo terminal.
    d->portList().setCurrentIndex(1);
    d->onOk();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(file().at("COM"), "1");

    // What the sales window does with the saved settings at the next total.
    DiscardMessages messages;
    CCMscom port(&messages);
    // The display settings come from the file that was just saved.
    const auto settings = CustomerDisplaySettings::fromPelgo(WexoCommon::ReadPelgoSettings(iniPath()));
    EXPECT_EQ(UpdateCustomerDisplay(port, settings, 12.5, messages), DisplayUpdate::Shown);
    // 12.5 reaches the pseudo terminal as the text "12.50", so the saved index 1 opened the device
    // of the chosen entry.
    EXPECT_EQ(display.received(), "12.50");
    EXPECT_EQ(port.portName(), d->ports()[1].name);
    EXPECT_THAT(messages.messages, IsEmpty());
}

TEST_F(SettingsDialogTest, Screenshot) {
    m_settings.print = 1;
    m_settings.balance = 1;
    m_settings.screen = 1;
    m_settings.codeType = 1;
    m_settings.codeFlag = "2";
    m_settings.codeStorage = 5;
    m_settings.codeWeight = 4;
    m_settings.codeMoney = 5;
    const auto d = dialog(m_twoPorts.path());
    d->portList().setCurrentIndex(0);
    d->show();
    QApplication::processEvents();
    const QImage image = d->grab().toImage();
    const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + QStringLiteral("/settings-dialog.png")));
    EXPECT_EQ(QColor(image.pixel(3, 3)), QColor(133, 133, 133));
    QWidget* scale = &d->checkBox(CSysConfig::kScaleCheck);
    // mapTo turns a point of the check box into dialog coordinates, which are the coordinates the
    // grabbed image uses.
    const QPoint inScale = scale->mapTo(d.get(), QPoint(scale->width() - 3, scale->height() / 2));
    EXPECT_EQ(QColor(image.pixel(inScale)), QColor(255, 127, 0));
}

}  // namespace
