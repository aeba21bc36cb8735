/*
 * Implements the shared test pieces. Two event loops run until a condition holds or a time passes,
 * and a timer-driven step runner works through a list of steps. A packet sink records each
 * outgoing packet with its service and command before passing it on. The ShellTest fixture's SetUp
 * makes a fresh temporary folder the current directory; its TearDown drops the application first,
 * then restores the directory and removes the folder.
 */
#include "tests/app/AppTestSupport.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include "common/WexoTree.h"

namespace AppTest {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // done is checked before the deadline, so a condition that already holds returns true even
    // with a zero timeout; each pass processes events for at most 20 ms, then sleeps 2 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

UiDriver::UiDriver(std::vector<Step> steps) : m_steps(std::move(steps)), m_timer(std::make_unique<QTimer>()) {
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        // A step returning false is tried again on the next 20 ms tick; once every step is done,
        // each tick does nothing and m_next stays at the step count.
        if (m_next < m_steps.size() && m_steps[m_next]()) ++m_next;
    });
    m_timer->start(20);
}

UiDriver::~UiDriver() = default;

bool RecordingSink::Send(const uint8_t* data, size_t length) {
    Sent packet;
    packet.bytes.assign(data, data + length);
    Protocol::OuterHeader outer;
    // A packet shorter than the outer header keeps a default OuterHeader, and command is set only
    // when both headers fit, which is how commands() skips packets without one.
    if (length >= Protocol::kOuterHeaderSize) Protocol::ReadOuterHeader(data, outer);
    packet.service = outer.service;
    if (length >= Protocol::kHeadersSize) {
        Protocol::InnerHeader inner;
        Protocol::ReadInnerHeader(data + Protocol::kOuterHeaderSize, inner);
        packet.command = inner.command;
    }
    sent.push_back(std::move(packet));
    return forward ? forward->Send(data, length) : accept;
}

std::vector<uint16_t> RecordingSink::commands() const {
    std::vector<uint16_t> codes;
    for (const Sent& packet : sent) {
        if (packet.command) codes.push_back(*packet.command);
    }
    return codes;
}

void ShellTest::SetUp() {
    static int counter = 0;
    m_folder = std::filesystem::temp_directory_path() /
               ("app-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_folder);
    m_previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(m_folder);
}

void ShellTest::TearDown() {
    // The application goes first, before the folder it reads from is removed.
    m_app.reset();
    std::filesystem::current_path(m_previousFolder);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void ShellTest::writeIsp(uint16_t port, bool withUpload) {
    WexoCommon::WexoTree isp("ISP");
    WexoCommon::WexoTree entry("local");
    entry.GetText() = "本机测试服务器";
    entry.SetAttr("TABLE_DATA_SERVER_IP", "127.0.0.1");
    entry.SetAttr("TABLE_DATA_SERVER_PORT", static_cast<int>(port));
    if (withUpload) {
        entry.SetAttr("UPLOAD_HOST", "127.0.0.1:8080");
        entry.SetAttr("UPLOAD_URL", "/upload");
    }
    isp.AddChild("local", entry);
    ASSERT_TRUE(isp.SaveToFile((m_folder / "isp.xml").string()));
}

App::CVelmarindoApp& ShellTest::makeApp(bool recordRequests) {
    App::AppOptions options;
    options.connectionFolder = m_folder.string();
    options.messageBoxes = &m_boxes;
    options.packetSink = recordRequests ? &m_sink : nullptr;
    options.settings.supportText = "客服电话：000-0000";
    options.settings.websiteUrl = "http://site.invalid/";
    options.settings.backOfficeUrl = "";
    m_app.reset();
    m_app = std::make_unique<App::CVelmarindoApp>(std::move(options));
    // Set after construction because the sink forwards to the application's own connection, which
    // exists only once the object is built.
    if (recordRequests) m_sink.forward = &m_app->connection();
    return *m_app;
}

std::vector<std::string> ShellTest::boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : m_boxes.boxes()) texts.push_back(box.text.toStdString());
    return texts;
}

}  // namespace AppTest
