// The hand-over from the connection's thread: every packet and loss reaches the window thread, in the
// order it was posted, never at once, and one at a time even when a handler runs a nested event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <string>
#include <thread>
#include <vector>

#include "widgets/WindowThreadRelay.h"

using namespace WexoWidgets;

namespace {

// What a relay delivered, as text: "p<first byte>:<length>" or "loss", and whether it ran on the
// window thread.
struct Deliveries {
    std::vector<std::string> events;
    bool allOnWindowThread = true;

    void note(std::string event) {
        allOnWindowThread =
            allOnWindowThread && QThread::currentThread() == QApplication::instance()->thread();
        events.push_back(std::move(event));
    }
};

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 5000);
}

}  // namespace

TEST(WindowThreadRelay, DeliversPacketsAndLossesInOrderOnTheWindowThread) {
    Deliveries seen;
    WindowThreadRelay relay(
        [&](const uint8_t* data, size_t length) {
            seen.note("p" + std::to_string(data[0]) + ":" + std::to_string(length));
        },
        [&] { seen.note("loss"); });
    WexoCommon::CWexoSock::_DataNotify& notify = relay;

    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        expected.push_back(i == 120 ? "loss" : "p" + std::to_string(i) + ":" + std::to_string(6 + i % 7));
    }
    std::thread connection([&] {
        for (int i = 0; i < 200; ++i) {
            if (i == 120) {
                notify.OnClose();
                continue;
            }
            std::vector<uint8_t> packet(6 + i % 7, 0xEE);
            packet[0] = static_cast<uint8_t>(i);
            notify.OnData(packet.data(), static_cast<int32_t>(packet.size()));
            packet.assign(packet.size(), 0);  // the relay kept its own copy
        }
    });
    connection.join();
    EXPECT_TRUE(seen.events.empty());  // nothing runs on the connection's thread
    EXPECT_EQ(relay.pendingCount(), 200u);

    ASSERT_TRUE(waitFor([&] { return seen.events.size() == expected.size(); }));
    EXPECT_EQ(seen.events, expected);
    EXPECT_TRUE(seen.allOnWindowThread);
    EXPECT_EQ(relay.pendingCount(), 0u);
}

TEST(WindowThreadRelay, PostingOnTheWindowThreadAlsoWaitsForTheEventLoop) {
    Deliveries seen;
    WindowThreadRelay relay([&](const uint8_t*, size_t length) { seen.note("p:" + std::to_string(length)); },
                            [&] { seen.note("loss"); });
    relay.postPacket(nullptr, 0);
    relay.postLoss();
    EXPECT_TRUE(seen.events.empty());
    ASSERT_TRUE(waitFor([&] { return seen.events.size() == 2; }));
    EXPECT_EQ(seen.events, (std::vector<std::string>{"p:0", "loss"}));
}

TEST(WindowThreadRelay, AHandlerInANestedEventLoopFinishesBeforeTheNextEventRuns) {
    Deliveries seen;
    WindowThreadRelay* relayPointer = nullptr;
    WindowThreadRelay relay(
        [&](const uint8_t* data, size_t) {
            seen.note("start" + std::to_string(data[0]));
            if (data[0] == 1) {
                // A handler showing a modal box: the event loop runs while it waits.
                uint8_t next = 2;
                relayPointer->postPacket(&next, 1);
                QEventLoop loop;
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
                loop.exec();
            }
            seen.note("end" + std::to_string(data[0]));
        },
        [&] { seen.note("loss"); });
    relayPointer = &relay;
    uint8_t first = 1;
    relay.postPacket(&first, 1);
    relay.postLoss();
    ASSERT_TRUE(waitFor([&] { return seen.events.size() == 5; }));
    EXPECT_EQ(seen.events, (std::vector<std::string>{"start1", "end1", "loss", "start2", "end2"}));
}
