// The hand-over from the connection's thread: every packet and loss reaches the window thread, in the
// order it was posted, never at once, and one at a time even when a handler runs a nested event loop;
// waking for the connection's arrivals changes none of that.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <string>
#include <thread>
#include <vector>

#include "testkit/common/SockTestSupport.h"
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

TEST(WindowThreadRelay, WakingForArrivalsDeliversWholePiecesAndSharedReadsOnceAndInOrder) {
    SockTest::ProgramFolder folder;
    SockTest::Listener server;
    folder.writeIsp("127.0.0.1", server.port());
    Deliveries seen;
    WindowThreadRelay relay(
        [&](const uint8_t* data, size_t length) {
            seen.note("p" + std::to_string(data[4]) + ":" + std::to_string(length));
        },
        [&] { seen.note("loss"); });
    WexoCommon::CWexoSock connection(folder.path());
    relay.watchArrivals(&connection);
    ASSERT_TRUE(connection.Init(SockTest::kEntry, &relay, WexoCommon::kServerHostAttr,
                                WexoCommon::kServerPortAttr));
    ASSERT_TRUE(connection.Connect());
    SockTest::Peer peer = server.accept();
    ASSERT_TRUE(peer);

    std::vector<std::string> expected;
    const auto packet = [&](uint32_t length, uint8_t seed) {
        expected.push_back("p" + std::to_string(SockTest::MakePacket(length, seed)[4]) + ":" +
                           std::to_string(length));
        return SockTest::MakePacket(length, seed);
    };
    for (uint8_t round = 0; round < 20; ++round) {
        const SockTest::Bytes whole = packet(40, round);
        ASSERT_TRUE(peer.send(whole.data(), whole.size()));
        ASSERT_TRUE(waitFor([&] { return seen.events.size() == expected.size(); }));
        // A packet in two pieces: the first wakes the window thread, which stops waiting when the
        // connection's thread has read the piece; the rest comes through the posted event.
        const SockTest::Bytes split = packet(300, uint8_t(round + 100));
        ASSERT_TRUE(peer.send(split.data(), 150));
        QTest::qWait(5);
        ASSERT_TRUE(peer.send(split.data() + 150, split.size() - 150));
        // Two packets in one write.
        const SockTest::Bytes both = SockTest::Concat({packet(8, uint8_t(round + 50)), packet(9, uint8_t(round + 70))});
        ASSERT_TRUE(peer.send(both.data(), both.size()));
        ASSERT_TRUE(waitFor([&] { return seen.events.size() == expected.size(); }));
    }
    peer.close();
    expected.push_back("loss");
    ASSERT_TRUE(waitFor([&] { return seen.events.size() == expected.size(); }));
    QTest::qWait(20);
    EXPECT_EQ(seen.events, expected);
    EXPECT_TRUE(seen.allOnWindowThread);
    EXPECT_EQ(relay.pendingCount(), 0u);
    relay.watchArrivals(nullptr);
}
