/*
 * Tests the length-prefixed packet cutter and the socket connection built on it. PacketStream
 * takes bytes through append or through prepareWrite/commitWrite, and nextPacket hands back whole
 * packets one at a time. A length outside its range marks the stream corrupt until reset.
 * CWexoSock runs against a scripted loopback server: Init sets up the callback receiver and starts
 * the connection's thread, Connect reads isp.xml from the program folder and opens or replaces the
 * connection, and packets reach the recorder's callback from that thread. The last test uses a
 * Gate to hold that thread inside the callback, so it can watch the arrival descriptor report
 * bytes the thread has not read yet.
 */
#include "common/WexoSock.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/PacketStream.h"
#include "testkit/common/SockTestSupport.h"

using namespace WexoCommon;
using namespace SockTest;

// ---- the stream cutter ----

namespace {

// Pulls packets until nextPacket comes back empty, copying each one into its own Bytes.
std::vector<Bytes> drain(PacketStream& stream) {
    std::vector<Bytes> out;
    while (auto packet = stream.nextPacket()) out.emplace_back(packet->begin(), packet->end());
    return out;
}

}  // namespace

TEST(PacketStreamTest, PacketArrivingByteByByteComesOutOnceWhole) {
    PacketStream stream;
    const Bytes packet = MakePacket(40);
    // Every byte but the last goes in one at a time. No packet may appear early, not even once the
    // length field is complete.
    for (size_t i = 0; i + 1 < packet.size(); ++i) {
        stream.append(&packet[i], 1);
        ASSERT_FALSE(stream.nextPacket()) << "after byte " << i;
    }
    stream.append(&packet.back(), 1);
    EXPECT_EQ(drain(stream), std::vector<Bytes>{packet});
    // Nothing stays buffered once the only packet has been taken.
    EXPECT_EQ(stream.pendingBytes(), 0u);
}

TEST(PacketStreamTest, SeveralPacketsInOneReadComeOutInOrder) {
    PacketStream stream;
    const Bytes a = MakePacket(6), b = MakePacket(300, 1), c = MakePacket(20, 2);
    const Bytes all = Concat({a, b, c});
    // Holding back the last 5 bytes leaves c incomplete, so only a and b come out. The next append
    // completes c.
    stream.append(all.data(), all.size() - 5);  // c is not complete yet
    EXPECT_EQ(drain(stream), (std::vector<Bytes>{a, b}));
    stream.append(all.data() + all.size() - 5, 5);
    EXPECT_EQ(drain(stream), std::vector<Bytes>{c});
}

TEST(PacketStreamTest, BadLengthsMakeTheStreamCorrupt) {
    const uint32_t max = 1000;
    // 0, 1 and 5 fall below the 6-byte minimum that the MakePacket(6) packets elsewhere show is
    // accepted. max+1 is over this stream's limit, and the last two values are beyond the signed
    // range.
    for (uint32_t bad : {0u, 1u, 5u, max + 1, 0x80000000u, 0xFFFFFFFFu}) {
        PacketStream stream(max);
        const Bytes good = MakePacket(max);
        const Bytes all = Concat({good, LengthField(bad), MakePacket(10)});
        stream.append(all.data(), all.size());
        // The good packet before the bad length still comes out. After that the corrupt stream
        // yields nothing, even for fresh bytes, until reset() clears both the flag and the
        // buffered bytes.
        EXPECT_EQ(drain(stream), std::vector<Bytes>{good}) << bad;
        EXPECT_TRUE(stream.isCorrupt()) << bad;
        stream.append(all.data(), 20);
        EXPECT_FALSE(stream.nextPacket()) << "nothing comes out of a corrupt stream";
        stream.reset();
        EXPECT_FALSE(stream.isCorrupt());
        stream.append(good.data(), good.size());
        EXPECT_EQ(drain(stream), std::vector<Bytes>{good}) << "a reset stream starts afresh";
    }
}

TEST(PacketStreamTest, MaximumIsCappedAtTheSignedRange) {
    // A limit above 0x7FFFFFFF is lowered to that value. The length field is big-endian, so the
    // header 0x80 0 0 0 is already too long and corrupts the stream at once, instead of waiting
    // for that many bytes.
    PacketStream stream(0xFFFFFFFFu);
    EXPECT_EQ(stream.maxLength(), 0x7FFFFFFFu);
    const Bytes header = {0x80, 0, 0, 0};
    stream.append(header.data(), header.size());
    EXPECT_FALSE(stream.nextPacket());
    EXPECT_TRUE(stream.isCorrupt());
}

TEST(PacketStreamTest, BufferShrinksBackAfterALargePacket) {
    PacketStream stream;
    EXPECT_EQ(stream.capacity(), PacketStream::kBufferSize);
    const Bytes large = MakePacket(600000);
    // Writes the 600000-byte packet through prepareWrite/commitWrite in 16 KiB steps. prepareWrite
    // asks for room for 16384 bytes, while commitWrite counts only the n bytes actually copied,
    // which is smaller on the last step.
    for (size_t at = 0; at < large.size(); at += 16384) {
        const size_t n = std::min<size_t>(16384, large.size() - at);
        std::copy_n(large.begin() + static_cast<ptrdiff_t>(at), n, stream.prepareWrite(16384));
        stream.commitWrite(n);
    }
    // The buffer grew past the trim size to hold the large packet. Once that packet is drained and
    // a small one appended, the capacity is back to kBufferSize.
    EXPECT_GT(stream.capacity(), PacketStream::kTrimCapacity);
    EXPECT_EQ(drain(stream), std::vector<Bytes>{large});
    const Bytes small = MakePacket(100);
    stream.append(small.data(), small.size());
    EXPECT_EQ(stream.capacity(), PacketStream::kBufferSize);
    EXPECT_EQ(drain(stream), std::vector<Bytes>{small});
}

// ---- the connection against a scripted server on loopback ----

namespace {

// SetUp writes isp.xml pointing at the listener's loopback port. m_sock is declared last, so it is
// constructed after m_folder, whose path it takes, and destroyed first, before the server and the
// recorder its thread calls into.
class WexoSockTest : public ::testing::Test {
protected:
    static constexpr uint32_t kMaxPacket = 4096;
    void SetUp() override { m_folder.writeIsp("127.0.0.1", m_server.port()); }
    // Init + Connect + accept.
    Peer connect(int idleLimit = CWexoSock::kDefaultIdleLimitSeconds) {
        EXPECT_TRUE(m_sock.Init(kEntry, &m_recorder, kServerHostAttr, kServerPortAttr, idleLimit));
        return reconnect();
    }
    Peer reconnect() {
        EXPECT_TRUE(m_sock.Connect());
        Peer peer = m_server.accept();
        EXPECT_TRUE(peer);
        return peer;
    }
    ProgramFolder m_folder;
    Listener m_server;
    Recorder m_recorder;
    CWexoSock m_sock{m_folder.path(), kMaxPacket};
};

}  // namespace

TEST_F(WexoSockTest, PacketsSplitAcrossReadsOrSharingOneReadArriveWholeAndInOrder) {
    Peer server = connect();
    const Bytes a = MakePacket(300), b = MakePacket(6, 1), c = MakePacket(kMaxPacket, 2);
    // The first piece splits the 4-byte length field, the second ends mid-body, and the third
    // finishes a. The pauses make separate reads likely. b and c then share one send, and c is
    // exactly kMaxPacket long, so the limit itself is allowed.
    for (size_t at : {0, 3, 150}) {  // a in three pieces: inside the length field, then mid-body
        size_t end = at == 0 ? 3 : at == 3 ? 150 : a.size();
        ASSERT_TRUE(server.send(a.data() + at, end - at));
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(server.send(Concat({b, c})));
    ASSERT_TRUE(m_recorder.waitForPackets(3));
    EXPECT_EQ(m_recorder.packets(), (std::vector<Bytes>{a, b, c}));
    EXPECT_EQ(m_recorder.closes(), 0);
    EXPECT_TRUE(m_sock.IsConnected());
}

TEST_F(WexoSockTest, BadLengthDropsTheConnectionWithOneClose) {
    // Each pass uses a fresh recorder and calls Init again on the same socket. The good packet is
    // delivered, then the bad length closes the connection, with the loss reported once.
    for (uint32_t bad : {5u, 0u, kMaxPacket + 1, 0x80000000u}) {
        Recorder recorder;
        ASSERT_TRUE(m_sock.Init(kEntry, &recorder, kServerHostAttr, kServerPortAttr, 3600));
        Peer server = reconnect();
        const Bytes good = MakePacket(10);
        ASSERT_TRUE(server.send(Concat({good, LengthField(bad)})));
        ASSERT_TRUE(recorder.waitForCloses(1)) << bad;
        EXPECT_EQ(recorder.packets(), std::vector<Bytes>{good}) << "the packet before the bad length";
        EXPECT_FALSE(m_sock.IsConnected());
        EXPECT_TRUE(server.seesClose()) << bad;
        // Waits and counts again, so a second close report would be caught.
        std::this_thread::sleep_for(250ms);
        EXPECT_EQ(recorder.closes(), 1) << bad;
    }
}

TEST_F(WexoSockTest, LossRefusesSendUntilReconnected) {
    Peer server = connect();
    const Bytes request = MakePacket(18);
    ASSERT_TRUE(m_sock.Send(request.data(), request.size()));
    EXPECT_EQ(server.receive(request.size()), request);

    // Once the server closes, Send fails instead of queuing, and the loss is reported once.
    server.close();
    ASSERT_TRUE(m_recorder.waitForCloses(1));
    EXPECT_FALSE(m_sock.IsConnected());
    EXPECT_FALSE(m_sock.Send(request.data(), request.size()));

    Peer again = reconnect();
    ASSERT_TRUE(m_sock.IsConnected());
    ASSERT_TRUE(m_sock.Send(request.data(), request.size()));
    EXPECT_EQ(again.receive(request.size()), request) << "nothing queued while down reaches the new server";
    const Bytes reply = MakePacket(30);
    ASSERT_TRUE(again.send(reply));
    ASSERT_TRUE(m_recorder.waitForPackets(1));
    EXPECT_EQ(m_recorder.packets(), std::vector<Bytes>{reply});
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(m_recorder.closes(), 1);
}

TEST_F(WexoSockTest, IdleLimitCountsWholeSecondsSinceTheLastCompletePacket) {
    Peer server = connect(1);
    // Packets every 400 ms keep the connection; a half-sent packet does not count.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(server.send(MakePacket(8)));
        std::this_thread::sleep_for(400ms);
    }
    EXPECT_EQ(m_recorder.closes(), 0);
    ASSERT_TRUE(server.send(MakePacket(8)));
    ASSERT_TRUE(m_recorder.waitForPackets(7));
    const auto lastPacket = std::chrono::steady_clock::now();
    // This header announces 20 bytes but only two body bytes follow. The packet never completes,
    // so it does not reset the idle clock.
    ASSERT_TRUE(server.send(Bytes{0, 0, 0, 20, 1, 2}));
    ASSERT_TRUE(m_recorder.waitForCloses(1, 5s));
    const auto idle = std::chrono::steady_clock::now() - lastPacket;
    // The close must come between 1.9 s and 3.5 s after the last whole packet.
    EXPECT_GE(idle, 1900ms) << "more than one whole second must pass";
    EXPECT_LT(idle, 3500ms);
    EXPECT_TRUE(server.seesClose());
}

TEST_F(WexoSockTest, QueuedBytesAreWrittenInOrderEvenWhenTheServerReadsSlowly) {
    Peer server = connect();
    Bytes all;
    // Forty 64 KiB sends, 2.5 MiB in total, are more than the socket buffers hold. Send must queue
    // the rest and write it in order as the server reads.
    for (uint8_t i = 0; i < 40; ++i) {
        Bytes chunk = MakePacket(64 * 1024, i);
        ASSERT_TRUE(m_sock.Send(chunk.data(), chunk.size()));
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    std::this_thread::sleep_for(200ms);  // the socket's buffers fill up; the rest waits in the queue
    EXPECT_EQ(server.receive(all.size(), 10s), all);
}

TEST_F(WexoSockTest, CallbackMaySendAndRepliesFlowBothWays) {
    // The callback runs on the connection's thread and sends from there. Each answer flips the
    // last byte, so the server can tell it from an echo.
    m_recorder.onPacket = [this](const Bytes& packet) {
        Bytes answer = packet;
        answer.back() ^= 0xFF;
        EXPECT_TRUE(m_sock.Send(answer.data(), answer.size()));
    };
    Peer server = connect();
    for (uint8_t i = 0; i < 50; ++i) {
        Bytes question = MakePacket(20 + i, i);
        ASSERT_TRUE(server.send(question));
        question.back() ^= 0xFF;
        ASSERT_EQ(server.receive(question.size()), question) << int(i);
    }
}

TEST_F(WexoSockTest, ConnectFailsWithoutUsableSettingsOrServer) {
    Recorder recorder;
    // Connect fails before Init, and Init refuses a null callback receiver.
    EXPECT_FALSE(m_sock.Connect()) << "not initialised";
    EXPECT_FALSE(m_sock.Init(kEntry, nullptr, kServerHostAttr, kServerPortAttr, 150));
    ASSERT_TRUE(m_sock.Init(kEntry, &recorder, kServerHostAttr, kServerPortAttr, 150));

    struct Case {
        const char* what;
        std::string isp;
    };
    const std::string port = std::to_string(m_server.port());
    // Connect rereads isp.xml each time. Each case breaks one thing: another element name, a
    // missing port, a missing host, a port nobody listens on, a host that cannot be resolved, or
    // XML that never closes.
    const Case cases[] = {
        {"no entry",
         "<ISP><OTHER TABLE_DATA_SERVER_IP=\"127.0.0.1\" TABLE_DATA_SERVER_PORT=\"" + port + "\"/></ISP>"},
        {"no port", "<ISP><SERVER TABLE_DATA_SERVER_IP=\"127.0.0.1\"/></ISP>"},
        {"no host", "<ISP><SERVER TABLE_DATA_SERVER_PORT=\"" + port + "\"/></ISP>"},
        {"nobody listening", "<ISP><SERVER TABLE_DATA_SERVER_IP=\"127.0.0.1\" TABLE_DATA_SERVER_PORT=\"" +
                                 std::to_string(FreePort()) + "\"/></ISP>"},
        {"unknown host",
         "<ISP><SERVER TABLE_DATA_SERVER_IP=\"no-such-host.invalid\" TABLE_DATA_SERVER_PORT=\"" + port +
             "\"/></ISP>"},
        {"malformed", "<ISP><SERVER>"},
    };
    for (const Case& c : cases) {
        m_folder.write("isp.xml", c.isp);
        EXPECT_FALSE(m_sock.Connect()) << c.what;
        EXPECT_FALSE(m_sock.IsConnected()) << c.what;
    }
    std::filesystem::remove(std::filesystem::path(m_folder.path()) / "isp.xml");
    EXPECT_FALSE(m_sock.Connect()) << "no isp.xml";
    EXPECT_EQ(recorder.closes(), 0) << "a failed connect is no loss";
}

TEST_F(WexoSockTest, ConnectReplacesTheOldConnectionAndCloseStopsEverything) {
    // A second Connect closes the first socket without reporting a loss.
    Peer first = connect();
    Peer second = reconnect();
    EXPECT_TRUE(first.seesClose()) << "the old socket is closed";
    const Bytes packet = MakePacket(12);
    ASSERT_TRUE(second.send(packet));
    ASSERT_TRUE(m_recorder.waitForPackets(1));
    EXPECT_EQ(m_recorder.closes(), 0) << "replacing a connection is no loss";

    // Close also stops the thread, so Send and Connect fail until Init starts it again.
    m_sock.Close();
    EXPECT_FALSE(m_sock.IsConnected());
    EXPECT_FALSE(m_sock.Send(packet.data(), packet.size()));
    EXPECT_FALSE(m_sock.Connect()) << "Close stopped the thread; Init starts it again";
    EXPECT_TRUE(second.seesClose());
    Peer third = connect();
    ASSERT_TRUE(m_sock.Send(packet.data(), packet.size()));
    EXPECT_EQ(third.receive(packet.size()), packet);
}

// ---- the arrival descriptor ----

namespace {

// Holds the connection's thread inside OnData while shut.
class Gate {
public:
    void shut() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // Notifies after releasing the lock, so a woken passThrough can take it at once.
        m_changed.notify_all();
    }
    void passThrough() {
        std::unique_lock lock(m_mutex);
        // The count is raised and announced before waiting, so waitUntilHolding sees the thread
        // parked even if the gate is already open.
        ++m_held;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        --m_held;
    }
    bool waitUntilHolding() {
        std::unique_lock lock(m_mutex);
        // Gives up and returns false after five seconds.
        return m_changed.wait_for(lock, 5s, [&] { return m_held > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_held = 0;
};

bool readableWithin(int fd, std::chrono::milliseconds wait) {
    pollfd arrival{fd, POLLIN, 0};
    // Only a reported POLLIN counts, so a poll error or timeout reads as not readable.
    return ::poll(&arrival, 1, int(wait.count())) > 0 && (arrival.revents & POLLIN) != 0;
}

// Polls every millisecond. It returns true as soon as one poll shows nothing to read, or false if
// the descriptor is still readable at the deadline.
bool unreadableWithin(int fd, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (readableWithin(fd, 0ms)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST_F(WexoSockTest, TheArrivalDescriptorIsReadableWhileBytesWaitForTheThreadAndFollowsEachConnection) {
    Gate gate;
    m_recorder.onPacket = [&](const Bytes&) { gate.passThrough(); };
    // However the test ends, the thread is let go and stopped before the gate is gone.
    const std::shared_ptr<void> atTheEnd(nullptr, [&](void*) {
        gate.open();
        m_sock.Close();
    });
    // The descriptor exists before any connection and keeps the same number across reconnects.
    const int arrival = m_sock.ArrivalDescriptor();
    ASSERT_GE(arrival, 0);
    EXPECT_FALSE(readableWithin(arrival, 0ms)) << "no connection";

    gate.shut();
    Peer first = connect();
    ASSERT_TRUE(first.send(MakePacket(10)));
    // While held in the callback, the thread cannot read, so the second packet stays in the socket
    // and shows on the descriptor.
    ASSERT_TRUE(gate.waitUntilHolding());  // the thread is handing the first packet over
    ASSERT_TRUE(first.send(MakePacket(20, 1)));
    EXPECT_TRUE(readableWithin(arrival, 2000ms)) << "the second packet waits in the socket";
    gate.open();
    ASSERT_TRUE(m_recorder.waitForPackets(2));
    EXPECT_TRUE(unreadableWithin(arrival, 2000ms)) << "the thread has read everything";
    int asked = 0;
    // With nothing waiting, AwaitHandOver returns false after asking the predicate at most twice.
    EXPECT_FALSE(m_sock.AwaitHandOver([&] {
        ++asked;
        return false;
    }));
    EXPECT_LE(asked, 2) << "nothing is on its way: it gives up without waiting";

    gate.shut();
    Peer second = reconnect();
    EXPECT_EQ(m_sock.ArrivalDescriptor(), arrival);
    EXPECT_TRUE(first.seesClose());
    ASSERT_TRUE(second.send(MakePacket(30, 2)));
    ASSERT_TRUE(gate.waitUntilHolding());
    ASSERT_TRUE(second.send(MakePacket(40, 3)));
    EXPECT_TRUE(readableWithin(arrival, 2000ms)) << "the new connection's bytes";
    gate.open();
    ASSERT_TRUE(m_recorder.waitForPackets(4));

    gate.shut();
    ASSERT_TRUE(second.send(MakePacket(50, 4)));
    ASSERT_TRUE(gate.waitUntilHolding());
    ASSERT_TRUE(second.send(MakePacket(60, 5)));
    ASSERT_TRUE(readableWithin(arrival, 2000ms));
    // isp.xml now names a free port. Connect first drops the current connection along with the
    // unread 60-byte packet, then finds nobody listening.
    m_folder.writeIsp("127.0.0.1", FreePort());
    EXPECT_FALSE(m_sock.Connect());  // drops the connection with its unread bytes, then finds nobody
    EXPECT_FALSE(readableWithin(arrival, 100ms)) << "the unread bytes of a dropped connection";
    EXPECT_TRUE(second.seesClose());
    gate.open();
}
