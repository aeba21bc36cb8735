// The registration dialog under test: shown on the offscreen platform with the member lookup window, a
// recording connection, a message-box recorder, a test camera and a recorded photo upload, in a temporary
// program folder; the card-name, adviser and package lists and a form filled in as the cashier types it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Md5.h"
#include "common/Clock.h"
#include "member/BookingJournal.h"
#include "member/CAddMemDlg.h"
#include "member/CCaptureDlg.h"
#include "member/CQueryMemberInfo.h"
#include "platform/ImageFileCaptureSource.h"
#include "platform/V4l2CaptureSource.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"
#include "widgets/MultiColumnBox.h"

namespace MemberTests {

using namespace Member;
using ::testing::ElementsAre;

namespace fs = std::filesystem;

// Codes are read from the protocol's command traits; sentRequests uses them to pick the packets of
// one command out of everything m_sink recorded.
inline constexpr uint16_t kOpenCardCode = Protocol::CommandTraits<Protocol::Command::OpenCard>::code;
inline constexpr uint16_t kCardNamesCode = Protocol::CommandTraits<Protocol::Command::GetCardNames>::code;
inline constexpr uint16_t kAdvisersCode = Protocol::CommandTraits<Protocol::Command::GetSalesAdvisers>::code;
inline constexpr uint16_t kPackagesCode = Protocol::CommandTraits<Protocol::Command::GetPackages>::code;

// Every card name built here carries id "1", so only the name tells two records apart; readForm
// reports the name, as the tests check.
inline Protocol::CardNameRecord cardName(const char* name) {
    Protocol::CardNameRecord record;
    record.cardNameId = "1";
    record.cardName = name;
    return record;
}

inline Protocol::SalesAdviser adviser(const char* key, const char* name, const char* mobile) {
    Protocol::SalesAdviser record;
    record.adviserKey = key;
    record.name = name;
    record.mobile = mobile;
    return record;
}

// periodMonths is the number the package drop-down turns into its period column, where 3 shows as
// "三个月" and 2 as "2月".
inline Protocol::PackageOffer offer(const char* key, const char* text1, const char* text2, uint32_t months) {
    Protocol::PackageOffer record;
    record.packageKey = key;
    record.offerText1 = text1;
    record.offerText2 = text2;
    record.periodMonths = months;
    return record;
}

// A picture for the test camera: a gradient with a disc, written as a PNG file.
inline std::string writeCameraFrame(const QString& path) {
    // The 320×240 size is what the photo tests later expect from the uploaded JPEG and from the
    // picture shown on page two.
    QImage frame(320, 240, QImage::Format_RGB888);
    QPainter painter(&frame);
    QLinearGradient gradient(0, 0, 320, 240);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(230, 200, 120));
    painter.fillRect(frame.rect(), gradient);
    painter.setBrush(QColor(200, 60, 50));
    painter.drawEllipse(QPoint(160, 110), 60, 70);
    painter.end();
    // ASSERT_* can only be used in functions returning void, so a failed save is recorded with
    // EXPECT and the path is still returned.
    EXPECT_TRUE(frame.save(path));
    return path.toStdString();
}

// Returns void so the ASSERTs can end it early; the folder comes from the WEXO_SCREENSHOT_DIR
// macro and is created on each call if missing.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(widget.grab().save(folder + "/" + name));
}

class AddMemDlgTest : public ::testing::Test {
protected:
    // The QApplication must exist before any widget is built, so it is made once for the whole
    // suite rather than per test.
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    // The current directory becomes the temporary folder, so relative paths such as temp/ land
    // inside it and vanish with it; the previous directory is kept for TearDown.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        m_framePath = writeCameraFrame(m_folder.filePath("frame.png"));
    }
    // The dialog goes first because its services hold the lookup window by reference; the
    // directory is restored only after both windows are gone.
    void TearDown() override {
        m_dialog.reset();
        m_lookup.reset();
        QDir::setCurrent(m_previousFolder);
    }

    // Builds the lookup window, then the dialog on top of it. Photo services swap the camera for a
    // source that replays the frame file, and the upload for a recorder. The recorder reports 100%
    // progress and returns m_uploadAnswer as it stands at call time, so a test can change the
    // answer between uploads.
    CAddMemDlg& open(Protocol::SessionInfo& session, Protocol::RequestSender& sender) {
        m_lookup = std::make_unique<CQueryMemberInfo>(
            LookupWindowServices{session, sender, m_boxes, [this] { return m_uploadHost; }, [] { return 0; }});
        MemberDialogServices services{session, sender, m_boxes, *m_lookup, m_userName, m_rules, m_terminal,
                                      [this] { return m_uploadHost; }};
        services.uploadUrl = [] { return std::string("/upload"); };
        m_dialog = std::make_unique<CAddMemDlg>(services);
        m_dialog->setPhotoServices(
            [this] { return std::make_unique<Platform::ImageFileCaptureSource>(std::vector{m_framePath}); },
            [this](const std::string& host, const std::string& path, const std::string& photo,
                   const std::function<void(int)>& progress) {
                m_uploads.push_back({host, path, photo});
                progress(100);
                return m_uploadAnswer;
            });
        m_dialog->show();
        // Typing in type() sets focus on an edit, so the dialog is made the active window and the
        // test waits for that before going on.
        QApplication::setActiveWindow(m_dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }
    // Most tests use the fixture's session and sender; the live test builds its own dialog
    // instead.
    CAddMemDlg& open() { return open(m_session, m_sender); }

    template <class T = QWidget>
    T& control(int id) const {
        T* found = WexoWidgets::findControl<T>(*m_dialog, id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // Switches to the page that holds the edit and clears it before typing. As a result, calling
    // it twice replaces the text rather than appending to it.
    void type(int id, const QString& text) {
        QLineEdit& edit = control<QLineEdit>(id);
        m_dialog->pages().setCurrentWidget(edit.parentWidget());
        edit.setFocus();
        edit.clear();
        // The test keyboard types ASCII only; Chinese goes in as an input method would put it.
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
        if (ascii)
            QTest::keyClicks(&edit, text);
        else
            edit.insert(text);
    }
    QString label(int fieldId) const { return m_dialog->cardPage().labelOf(fieldId)->text(); }
    template <class Reply>
    void reply(void (CAddMemDlg::*handler)(const uint8_t*, size_t), const Reply& record) {
        const std::vector<uint8_t> body = MemberTests::replyBody(record);
        (m_dialog.get()->*handler)(body.data(), body.size());
    }
    // The first item of each list becomes current: 金卡, S001 and P1. These are the values the
    // OPEN_CARD request is expected to carry after fillEverything.
    void giveLists() {
        Protocol::GetCardNamesReply names;
        names.cardNames.items = {cardName("金卡"), cardName("银卡")};
        reply(&CAddMemDlg::onCardNamesReply, names);
        Protocol::GetSalesAdvisersReply advisers;
        advisers.advisers.items = {adviser("S001", "王顾问", "13700001111"), adviser("S002", "李顾问", "13700002222")};
        reply(&CAddMemDlg::onAdvisersReply, advisers);
        Protocol::GetPackagesReply packages;
        packages.offers.items = {offer("P1", "美发套餐", "A套餐", 3), offer("P2", "美容套餐", "B套餐", 2)};
        reply(&CAddMemDlg::onPackagesReply, packages);
    }
    // Every field of MemberTests::registrationSession() filled as the cashier types them.
    void fillEverything(const QString& card = "200001", const QString& icSerial = "A1B2C3D4") {
        type(CAddMemDlgTab1::kCardNumberEdit, card);
        type(CAddMemDlgTab1::kMobileEdit, "13800001111");
        type(CAddMemDlgTab1::kIcSerialEdit, icSerial);
        type(CAddMemDlgTab1::kQueryPasswordEdit, "8888");
        type(CAddMemDlgTab1::kSwipePasswordEdit, "123456");
        control<QRadioButton>(CAddMemDlgTab1::kCardKindRadios[1]).click();
        type(CAddMemDlgTab1::kReferrerEdit, "13900002222");
        type(CAddMemDlgTab1::kDiscountEdit, "9.5");
        const char* extensions[] = {"五月", "游泳", "某公司", "西湖区", "无"};
        for (int i = 0; i < kExtensionFieldCount; ++i) type(CAddMemDlgTab1::kExtensionEdits[i], utf8(extensions[i]));
        type(CAddMemDlgTab2::kFullNameEdit, utf8("陈静"));
        type(CAddMemDlgTab2::kIdentityEdit, "330102199003074511");
        QTest::keyClick(&control<QLineEdit>(CAddMemDlgTab2::kIdentityEdit), Qt::Key_Tab);
        type(CAddMemDlgTab3::kEmailEdit, "chen@example.cn");
        m_dialog->contactPage().onProvinceChosen(11);  // 浙江
        m_dialog->contactPage().onCityChosen(1);       // 杭州市
    }
    // Opens the journal file afresh on each call, so readAll returns every line written up to that
    // moment.
    Member::BookingJournal journal() const { return Member::BookingJournal(m_folder.filePath("journal").toStdString()); }
    // The card numbers of the lookups sent.
    std::vector<std::string> lookups() const {
        std::vector<std::string> texts;
        for (const auto& sent : MemberTests::sentRequests<Protocol::QueryMemberRequest>(m_sink, 1))
            texts.push_back(sent.body.queryText);
        return texts;
    }
    // Answers the pending lookup through the lookup window, as the back office's QUERY_MEMBER
    // reply would; an empty vector means no member found.
    void findCards(const std::vector<Protocol::MemberRecord>& members) {
        const std::vector<uint8_t> body = MemberTests::memberReplyBody(members);
        m_lookup->onQueryMemberReply(body.data(), body.size());
    }
    // The unknown outcome of the card put to the cashier beside what the lookup brought back.
    static QString outcomeQuestion(const std::string& card, const std::string& evidence) {
        return QString::fromStdString("上一笔开卡没有收到结果。\n会员：陈静\n卡号：" + card + "\n" + evidence +
                                      "\n请向后台或顾客核对：这笔开卡是否已开卡？");
    }
    // Returns every OPEN_CARD sent so far, with its header (selector, version) and decoded body.
    // Comparing its size before and after a step shows whether anything was sent again.
    std::vector<MemberTests::SentRequest<Protocol::OpenCardRequest>> openCards() const {
        return MemberTests::sentRequests<Protocol::OpenCardRequest>(m_sink, kOpenCardCode);
    }

    struct Upload {
        std::string host, path, photo;
    };

    // Declaration order matters: m_reporter needs m_boxes, and m_sender needs m_sink, m_codec and
    // m_reporter, so each is declared after what it uses.
    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::string m_framePath;
    // Tests may change these session fields and call open() again; the dialog reads them when it
    // is built.
    Protocol::SessionInfo m_session = MemberTests::registrationSession();
    std::string m_userName = "cashier";
    std::string m_uploadHost = "img.example.cn:8080";
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    std::vector<Upload> m_uploads;
    // The default answer is a successful upload named "1765600000000_0.jpg", the name the photo
    // tests expect to reach OPEN_CARD.
    PhotoUploadResult m_uploadAnswer{true, "1765600000000_0.jpg", ""};
    std::unique_ptr<CQueryMemberInfo> m_lookup;
    std::unique_ptr<CAddMemDlg> m_dialog;
};

}  // namespace MemberTests
