// Shared pieces of the shell's widget tests: a program folder that is the current directory, an
// application object whose message boxes are recorded, requests recorded on their way out, and event
// processing until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/CVelmarindoApp.h"
#include "protocol/Packet.h"
#include "widgets/MessageBoxRecorder.h"

namespace AppTest {

// Processes events until `done` holds or `timeout` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Processes events for `duration`.
void processEventsFor(std::chrono::milliseconds duration);

// Runs steps from a timer, also inside modal windows: each tick tries the next step, which returns true
// when it has done its part.
class UiDriver {
public:
    using Step = std::function<bool()>;
    explicit UiDriver(std::vector<Step> steps);
    ~UiDriver();
    [[nodiscard]] size_t stepsDone() const { return m_next; }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::unique_ptr<QTimer> m_timer;
};

// Every packet the application sends, passed on to the real connection when `forward` is set.
class RecordingSink final : public Protocol::PacketSink {
public:
    bool Send(const uint8_t* data, size_t length) override;

    struct Sent {
        uint16_t service = 0;
        std::optional<uint16_t> command;  // none for a control packet
        std::vector<uint8_t> bytes;
    };
    std::vector<Sent> sent;
    WexoCommon::CWexoSock* forward = nullptr;
    bool accept = true;  // the result when not forwarding

    // The command codes of the requests sent so far, in order.
    [[nodiscard]] std::vector<uint16_t> commands() const;
};

// The body bytes of a record as a reply carries them.
template <class Record>
std::vector<uint8_t> BodyOf(const Record& record) {
    std::vector<uint8_t> packet(Protocol::kSendBufferSize * 4);
    size_t length = packet.size();
    EXPECT_EQ(Protocol::PackMessage(Protocol::OuterHeader{}, Protocol::InnerHeader{}, &record, 1,
                                    packet.data(), length),
              Protocol::kCodecOk);
    return std::vector<uint8_t>(packet.begin() + Protocol::kHeadersSize, packet.begin() + length);
}

// A program folder as the current directory for the test's duration, and an application object whose
// connection reads it.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // isp.xml with one entry "local" for a server on 127.0.0.1:port (without the upload attributes when
    // `withUpload` is false).
    void writeIsp(uint16_t port, bool withUpload = true);
    // The application object; requests go through `sink` when `recordRequests`.
    App::CVelmarindoApp& makeApp(bool recordRequests = false);
    // The texts of the boxes shown so far, as UTF-8.
    [[nodiscard]] std::vector<std::string> boxTexts() const;

    std::filesystem::path m_folder;
    std::filesystem::path m_previousFolder;
    WexoWidgets::MessageBoxRecorder m_boxes;
    RecordingSink m_sink;
    std::unique_ptr<App::CVelmarindoApp> m_app;
};

}  // namespace AppTest
