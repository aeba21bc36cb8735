// The base of the member dialogs: each dialog reads the receipt settings of pelgo.ini into its own copy when
// it opens, and the application's copy (the sales window's) stays as the sales window and the settings
// dialog left it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "member/CMemberDialog.h"
#include "member/CQueryMemberInfo.h"
#include "platform/RecordingPrintDevice.h"
#include "testkit/widgets/MemberTestKit.h"

using namespace Member;
using Platform::PrintRecording;

namespace {

// The smallest member dialog that prints: it reads pelgo.ini when it opens, as every printing dialog does.
class PrintingDialog final : public CMemberDialog {
public:
    using CMemberDialog::CMemberDialog;
    std::optional<Receipts::ReceiptResult> printReceipt() {
        return printMemberReceipt(Receipts::ReceiptJob{}, "test", true);
    }
    void onReply(Protocol::Command, uint32_t, const uint8_t*, size_t) override {}

protected:
    void initialise() override { (void)reloadTerminalSettings(); }
};

class MemberDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        ASSERT_TRUE(QDir(m_folder.path()).mkpath("receipts"));
    }
    void TearDown() override { QDir::setCurrent(m_previousFolder); }

    void writePelgo(int print) {
        std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
            << "[SYS_CHECK]\nPRINT=" << print << "\nBALANCE=0\nRECEIPT_PDF_DIR="
            << m_folder.filePath("receipts").toStdString() << "\n[BALANCE_TYPE]\nCODE_FLAG=99\n";
    }
    // How the printer was opened by the last receipt: "ask" (the printer choice) or "default".
    std::string lastPrinterOpening() const {
        const std::vector<PrintRecording::Event> opened = m_printed.of(PrintRecording::Kind::Open);
        return opened.empty() ? std::string() : opened.back().text;
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session = MemberTests::demoSession();
    std::string m_userName = "cashier";
    std::vector<Protocol::PointsRule> m_rules;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    PrintRecording m_printed;
};

TEST_F(MemberDialogTest, ADialogReadsItsOwnPrintSettingAndLeavesTheApplicationsCopyAlone) {
    // The sales window's copy: no printer choice, scale labels with the flag "21".
    WexoCommon::PelgoSettings application;
    application.balance = 1;
    application.codeFlag = "21";
    application.codeStorage = 5;
    const WexoCommon::PelgoSettings salesWindowRead = application;
    writePelgo(1);

    CQueryMemberInfo lookup(
        LookupWindowServices{m_session, m_sender, m_boxes, [] { return std::string(); }, [] { return 1; }});
    MemberDialogServices services{m_session, m_sender, m_boxes, lookup, m_userName, m_rules, application};
    services.makePrinter = [this] {
        return std::make_unique<Platform::RecordingPrintDevice>(m_printed, Platform::RecordingPrintDevice::Metrics{});
    };
    PrintingDialog dialog(services);
    dialog.show();
    const std::optional<Receipts::ReceiptResult> receipt = dialog.printReceipt();
    EXPECT_EQ(lastPrinterOpening(), "ask");
    ASSERT_TRUE(receipt && receipt->pdfPath);
    EXPECT_EQ(QFileInfo(QString::fromStdString(*receipt->pdfPath)).absolutePath(), m_folder.filePath("receipts"));
    EXPECT_EQ(application, salesWindowRead);

    // The file changes: the dialog reads it when it opens again.
    writePelgo(0);
    (void)dialog.printReceipt();
    EXPECT_EQ(lastPrinterOpening(), "ask");
    dialog.hide();
    dialog.show();
    (void)dialog.printReceipt();
    EXPECT_EQ(lastPrinterOpening(), "default");
    EXPECT_EQ(application, salesWindowRead);
    EXPECT_TRUE(m_boxes.boxes().empty());
}

}  // namespace
