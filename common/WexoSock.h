// The cashier's one connection to its server: a TCP client that finds the server in isp.xml, connects
// directly or through the proxy configured in user.ini, and runs one thread that both sends and
// receives. Sending never waits for the network; every whole incoming packet and every loss of the
// connection is handed to a callback on that thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/PacketStream.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/Thread.h"

namespace WexoCommon {

class CWexoSock {
public:
    // Called on the connection's thread, never with the connection's lock held: OnData and OnClose may
    // call Send().
    class _DataNotify {
    public:
        // One whole packet, its length field included.
        virtual void OnData(const uint8_t* data, int32_t length) = 0;
        // The connection was lost: once per loss. Connect() makes a new one.
        virtual void OnClose() = 0;
        virtual ~_DataNotify() = default;
    };

    static constexpr int kDefaultIdleLimitSeconds = 3600;

    // settingsFolder holds isp.xml and user.ini, read at every Connect(). A packet longer than
    // maxPacketLength counts as a bad length and drops the connection.
    explicit CWexoSock(std::string settingsFolder = ExecutableDirectory().value_or("."),
                       uint32_t maxPacketLength = PacketStream::kDefaultMaxLength);
    ~CWexoSock();
    CWexoSock(const CWexoSock&) = delete;
    CWexoSock& operator=(const CWexoSock&) = delete;

    // Closes any earlier connection, remembers which isp.xml entry (a path of names separated by ",")
    // and which of its attributes name the server, and starts the connection's thread. Does not
    // connect. False when notify is null or the thread cannot start. The connection drops itself after
    // more than idleLimitSeconds whole seconds without a complete packet.
    [[nodiscard]] bool Init(const std::string& entryName, _DataNotify* notify, const std::string& hostAttr,
                            const std::string& portAttr, int idleLimitSeconds = kDefaultIdleLimitSeconds);
    // Drops the current connection, reads the settings again and connects, through the proxy if one is
    // configured. Blocks until the connection and any proxy handshake are done. False when not
    // initialised, when the settings cannot be read or when the connection or handshake fails.
    [[nodiscard]] bool Connect();
    // Drops the connection and stops the thread.
    void Close();
    [[nodiscard]] bool IsConnected() const;
    // Never waits for the network. When nothing is queued, what the socket takes at once is written
    // right away; the rest is copied into the send queue, which the thread writes as soon as the socket
    // accepts it, in order. False (nothing sent or queued) while not connected.
    [[nodiscard]] bool Send(const void* data, size_t length);

    // The proxy settings read at the last Connect().
    [[nodiscard]] const ProxySettings& proxySettings() const { return m_proxy; }

    // A thread that waits for packets may wake when their bytes reach the socket rather than when the
    // connection's thread hands them over, which saves a wake-up: it watches this descriptor, which polls
    // readable while bytes from the server wait in the socket for the connection's thread (never while
    // there is no connection), and then calls AwaitHandOver. It is the same descriptor for the object's
    // whole life and follows every new connection; nothing may be read from it or done to it.
    [[nodiscard]] int ArrivalDescriptor() const { return m_thread.arrivalDescriptor(); }
    // Waits without sleeping until `handedOver` is true, at most kLongestHandOverWait, and gives up as soon
    // as no bytes wait in the socket and the connection's thread is not busy with bytes it read (a part of
    // a packet). On the processor the connection's thread last ran on it yields instead of spinning, so as
    // not to keep that thread waiting. Returns the last value of `handedOver`.
    [[nodiscard]] bool AwaitHandOver(const std::function<bool()>& handedOver) const;
    static constexpr std::chrono::microseconds kLongestHandOverWait{100};

private:
    class _Thread : public CComThread {
    public:
        explicit _Thread(uint32_t maxPacketLength);
        ~_Thread() override;

        void setNotify(_DataNotify* notify) { m_notify = notify; }
        void setIdleLimit(int seconds) { m_idleLimitSeconds = seconds; }
        // Closes the current socket and stores `fd` (-1: none). A new socket starts with an empty send
        // queue and receive buffer and restarts the idle clock.
        void setSocket(int fd);
        [[nodiscard]] int socket() const { return m_socket.load(); }
        // Refers to the current socket, or to a descriptor that is never readable while there is none.
        [[nodiscard]] int arrivalDescriptor() const { return m_arrivalFd; }
        // True from the moment the socket has bytes to read until what they completed has been handed on.
        [[nodiscard]] bool receiving() const { return m_receiving.load(std::memory_order_acquire); }
        // The processor the thread last read the socket on (-1: not yet).
        [[nodiscard]] int lastProcessor() const { return m_lastProcessor.load(std::memory_order_relaxed); }
        // Writes what the socket takes without waiting when the queue is empty and queues the rest;
        // false while there is no socket.
        [[nodiscard]] bool queue(const uint8_t* data, size_t length);
        // Ends the thread's current wait at once.
        void wake();

    protected:
        unsigned Run() override;

    private:
        using Clock = std::chrono::steady_clock;
        struct Snapshot {
            int fd = -1;
            uint64_t generation = 0;
            bool wantWrite = false;
        };
        Snapshot snapshot();
        // Waits at most 100 ms for the socket or a wake-up; true when the socket has something to read.
        bool waitForWork(const Snapshot& now);
        void runPass();
        [[nodiscard]] bool receiveLocked(int fd);
        [[nodiscard]] bool flushLocked(int fd);
        [[nodiscard]] bool idleLimitPassedLocked() const;
        void closeSocketLocked();
        void drainWakeups();

        _DataNotify* m_notify = nullptr;
        std::atomic<int> m_socket{-1};
        std::atomic<int> m_idleLimitSeconds{kDefaultIdleLimitSeconds};
        int m_wakeFd = -1;
        int m_noSocketFd = -1;
        int m_arrivalFd = -1;
        std::atomic<bool> m_receiving{false};
        std::atomic<int> m_lastProcessor{-1};
        std::mutex m_mutex;  // guards the socket's use, the send queue, the generation and the idle clock
        std::vector<uint8_t> m_sendQueue;
        uint64_t m_generation = 0;  // changes with every setSocket()
        Clock::time_point m_lastPacket;
        // Used by the connection's thread only.
        PacketStream m_stream;
        uint64_t m_streamGeneration = 0;
        std::vector<std::span<const uint8_t>> m_ready;
    };

    [[nodiscard]] bool readSettings();
    [[nodiscard]] int openConnection() const;

    std::string m_settingsFolder;
    std::string m_entryName;
    std::string m_hostAttr;
    std::string m_portAttr;
    std::string m_serverHost;
    int m_serverPort = 0;
    ProxySettings m_proxy;
    _Thread m_thread;
};

}  // namespace WexoCommon
