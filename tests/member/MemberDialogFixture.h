// A member dialog under test: shown on the offscreen platform with the lookup window beside it, a
// recording connection (or a live back office), a recording printer and a message-box recorder, in a
// temporary program folder (pelgo.ini, the journal, receipt PDFs).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/BookingJournal.h"
#include "member/CMemberDialog.h"
#include "member/CQueryMemberInfo.h"
#include "platform/RecordingPrintDevice.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"

namespace MemberTests {

template <class Dialog>
class MemberDialogFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        m_session.merchantOptions = m_session.shopOptions = 0x1;
    }
    void TearDown() override {
        if (m_live) {
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
            m_live->dispatcher.registerHandler(m_target, nullptr);
        }
        m_dialog.reset();
        m_lookup.reset();
        m_observer.reset();
        m_live.reset();
        QDir::setCurrent(m_previousFolder);
    }

    Dialog& open(Protocol::SessionInfo& session, Protocol::RequestSender& sender) {
        m_lookup = std::make_unique<Member::CQueryMemberInfo>(Member::LookupWindowServices{
            session, sender, m_boxes, [this] { return m_uploadHost; }, [] { return 0; }});
        m_lookup->setPhotoFetcher([](const std::string&, const std::string&) { return false; });
        Member::MemberDialogServices services{session,    sender,  m_boxes,   *m_lookup,
                                              m_userName, m_rules, m_terminal};
        services.makePrinter = [this] {
            Platform::RecordingPrintDevice::Metrics wide;
            wide.byteWidth = 1;  // no line is cut
            return std::make_unique<Platform::RecordingPrintDevice>(m_printed, wide);
        };
        m_dialog = std::make_unique<Dialog>(services);
        if (m_live) {
            // Before the dialog opens: what it asks for while opening may be answered at once.
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, m_lookup.get());
            m_live->dispatcher.registerHandler(m_target, m_dialog.get());
        }
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }
    Dialog& open() { return open(m_session, m_sender); }

    // The dialog against the reference back office, which is logged in as the demo cashier; receipts are
    // also written as PDF files. Replies of `target` reach the dialog.
    // `adjust` changes the logged-in session before the dialog is made.
    Dialog& openLive(Protocol::ReplyTarget target, std::vector<std::string> serverArguments = {},
                     const std::function<void(Protocol::SessionInfo&)>& adjust = {}) {
        m_live = std::make_unique<E2E::LiveWindowSession>(m_boxes, std::move(serverArguments));
        EXPECT_TRUE(m_live->loggedIn());
        if (adjust) adjust(m_live->session);
        std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
            << "[SYS_CHECK]\nPRINT=0\nRECEIPT_PDF_DIR=" << m_folder.filePath("receipts").toStdString()
            << "\n";
        m_uploadHost = m_live->uploadHost;
        m_target = target;
        Dialog& dialog = open(m_live->session, *m_live->sender);
        m_observer = std::make_unique<E2E::LiveClient>(m_live->server.port());
        EXPECT_TRUE(m_observer->connect());
        EXPECT_EQ(m_observer->login(), 0);
        return dialog;
    }

    QLineEdit& edit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_dialog, id); }
    QAbstractButton& button(int id) const {
        return *WexoWidgets::findControl<QAbstractButton>(*m_dialog, id);
    }
    // Types into the edit (text that is not ASCII is set: the test keyboard has only ASCII keys).
    void type(int id, const QString& text) {
        edit(id).setFocus();
        edit(id).clear();
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
        if (ascii)
            QTest::keyClicks(&edit(id), text);
        else
            edit(id).setText(text);
    }
    // The control that has (or, while the window is not active, will have) the dialog's focus.
    [[nodiscard]] bool focused(const QWidget& control) const { return m_dialog->focusWidget() == &control; }
    // Types the card, leaves the field and answers the lookup with `members`.
    void findMember(const QString& card, const std::vector<Protocol::MemberRecord>& members) {
        type(Member::CMemberDialog::kLookupEdit, card);
        QTest::keyClick(&edit(Member::CMemberDialog::kLookupEdit), Qt::Key_Tab);
        const std::vector<uint8_t> body = memberReplyBody(members);
        m_lookup->onQueryMemberReply(body.data(), body.size());
    }
    // Against the back office: types the card, leaves the field and waits for the member.
    bool findLiveMember(const QString& card) {
        QApplication::setActiveWindow(m_dialog.get());
        if (!QTest::qWaitForWindowActive(m_dialog.get())) return false;
        type(Member::CMemberDialog::kLookupEdit, card);
        QTest::keyClick(&edit(Member::CMemberDialog::kLookupEdit), Qt::Key_Tab);
        return QTest::qWaitFor(
            [&] {
                const Protocol::MemberRecord* chosen = m_lookup->selectedRecord();
                return chosen != nullptr && chosen->cardNumber == card.toStdString();
            },
            10000);
    }

    // The requests sent with `code` to the session's service of command C (codes repeat across services).
    template <Protocol::Command C>
    std::vector<SentRequest<typename Protocol::CommandTraits<C>::Request>> sent() const {
        PacketRecorder matching;
        const uint16_t service = Protocol::MakeOuterHeader(C, m_session).service;
        for (const auto& packet : m_sink.packets) {
            Protocol::OuterHeader outer;
            Protocol::ReadOuterHeader(packet.data(), outer);
            if (outer.service == service) matching.packets.push_back(packet);
        }
        return sentRequests<typename Protocol::CommandTraits<C>::Request>(matching,
                                                                         Protocol::CommandTraits<C>::code);
    }

    // The member as the back office holds it now (balance in fen).
    std::optional<Protocol::MemberRecord> memberNow(const std::string& card) {
        Protocol::QueryMemberRequest request;
        request.queryKind = 8;
        request.merchantCode = "M0001";
        request.scope = "*";
        request.queryText = card;
        request.rowCount = 5;
        auto reply = m_observer->request<Protocol::Command::QueryMember>(request);
        if (!reply || reply->members.items.size() != 1) return std::nullopt;
        return reply->members.items[0];
    }

    // "STEP:result" of every journal line, in order.
    std::vector<std::string> journal() const {
        std::vector<std::string> steps;
        for (const Member::JournalEntry& e :
             Member::BookingJournal(m_folder.filePath("journal").toStdString()).readAll())
            steps.push_back(e.step + ":" + e.result);
        return steps;
    }

    static std::string pdfText(const std::optional<Receipts::ReceiptResult>& receipt) {
        if (!receipt || !receipt->pdfPath) return {};
        return TestSupport::CommandOutput("pdftotext -layout '" + *receipt->pdfPath + "' -");
    }

    // The dialog and the lookup window docked beside it, as they sit on the screen, into
    // build/screenshots/<name>.png. The lookup window must be docked at the dialog's right edge.
    void screenshotWithLookup(const QString& name, int offsetBelowTop) {
        EXPECT_TRUE(m_lookup->isVisible());
        EXPECT_EQ(m_lookup->windowRect().left, m_dialog->windowRect().right);
        EXPECT_EQ(m_lookup->windowRect().top, m_dialog->windowRect().top + offsetBelowTop);
        const QRect dialogFrame = m_dialog->frameGeometry();
        const QRect lookupFrame = m_lookup->frameGeometry();
        const QRect both = dialogFrame.united(lookupFrame);
        QImage image(both.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPixmap(dialogFrame.topLeft() - both.topLeft(), m_dialog->grab());
        painter.drawPixmap(lookupFrame.topLeft() - both.topLeft(), m_lookup->grab());
        painter.end();
        const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(image.save(folder + "/" + name + ".png"));
        EXPECT_EQ(QColor(image.pixel(dialogFrame.topLeft() - both.topLeft() + QPoint(3, 3))),
                  QColor(133, 133, 133));
    }

    // What the main window's supervisor does when the connection drops with a booking out: the loss, the
    // reconnect (no new login), the connection back.
    void reconnectAfterLoss() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_live->losses() > 0; }, 10000));
        m_dialog->onConnectionLost();
        ASSERT_TRUE(m_live->reconnect());
        m_dialog->onConnectionBack();
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session = demoSession();
    std::string m_userName = "cashier";
    std::string m_uploadHost = "127.0.0.1:1";
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Platform::PrintRecording m_printed;
    std::unique_ptr<E2E::LiveWindowSession> m_live;
    std::unique_ptr<E2E::LiveClient> m_observer;
    Protocol::ReplyTarget m_target = Protocol::ReplyTarget::CQueryMemberInfo;
    std::unique_ptr<Member::CQueryMemberInfo> m_lookup;
    std::unique_ptr<Dialog> m_dialog;
};

}  // namespace MemberTests
