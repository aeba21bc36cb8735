/*
 * Keeps one TCP connection to the server named in isp.xml, opened directly or through the proxy
 * set in user.ini, and served by a background thread. Connect opens the socket and hands it to the
 * thread through setSocket. Each pass, the thread polls the socket and a wake eventfd, reads into
 * the packet stream, delivers whole packets with OnData outside the lock, flushes queued sends,
 * and on failure closes the socket and calls OnClose. Init must run first: Connect fails unless
 * the thread is running.
 */
#include "common/WexoSock.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ProxyHandshake.h"

namespace WexoCommon {
namespace {

// The poll timeout, so a pass ends at least every 100 ms and the stop request and idle limit are
// checked even when nothing happens.
constexpr int kLongestWaitMs = 100;
constexpr size_t kReadChunk = 16384;            // small enough for the receive buffer to shrink back
constexpr size_t kMaxReadPerPass = 256 * 1024;  // then the queue gets its turn
// A send queue that has grown beyond this capacity is released once it empties, in flushLocked.
constexpr size_t kSendQueueKeptCapacity = 10240;

// Tells the processor that this thread is busy-waiting, so that it spends less on it.
inline void PauseWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
    // On other architectures the function does nothing.
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

// ---- the connection's thread ----

// The arrival descriptor starts as a copy of an event descriptor nobody writes (never readable); each
// new socket is copied over it, and the event descriptor again when the socket goes.
CWexoSock::_Thread::_Thread(uint32_t maxPacketLength)
    : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_noSocketFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_arrivalFd(m_noSocketFd >= 0 ? ::fcntl(m_noSocketFd, F_DUPFD_CLOEXEC, 0) : -1),
      m_stream(maxPacketLength) {}

// Stop, then wake, so the thread leaves its poll at once instead of waiting out the timeout; the
// descriptors are closed only after Join, so the thread never polls a closed descriptor.
CWexoSock::_Thread::~_Thread() {
    Stop();
    wake();
    Join();
    setSocket(-1);
    for (int fd : {m_wakeFd, m_noSocketFd, m_arrivalFd})
        if (fd >= 0) ::close(fd);
}

// Any current socket is closed first, which raises the generation; the idle clock restarts with
// each new socket, and the wake makes the thread take the new snapshot now.
void CWexoSock::_Thread::setSocket(int fd) {
    {
        std::lock_guard lock(m_mutex);
        closeSocketLocked();
        m_socket = fd;
        if (fd != -1) {
            m_lastPacket = Clock::now();
            if (m_arrivalFd >= 0) ::dup3(fd, m_arrivalFd, O_CLOEXEC);
        }
    }
    wake();
}

// False without a socket; otherwise the bytes are sent or queued and true is returned, e.g. 10000
// bytes of which send takes 6000 leave 4000 in the queue.
bool CWexoSock::_Thread::queue(const uint8_t* data, size_t length) {
    {
        std::lock_guard lock(m_mutex);
        if (m_socket == -1) return false;
        // Direct sending only with an empty queue keeps the byte order, since queued bytes must go
        // out first.
        if (m_sendQueue.empty() && length > 0) {
            // Nothing waits before these bytes: what the socket takes without waiting goes out now.
            ssize_t n = ::send(m_socket, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                length -= static_cast<size_t>(n);
            }
            if (length == 0) return true;
        }
        m_sendQueue.insert(m_sendQueue.end(), data, data + length);
    }
    wake();
    return true;
}

// A failed write is ignored: any nonzero counter already makes poll report the eventfd readable.
void CWexoSock::_Thread::wake() {
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(m_wakeFd, &one, sizeof one);
}

void CWexoSock::_Thread::drainWakeups() {
    uint64_t count;
    [[maybe_unused]] auto ignored = ::read(m_wakeFd, &count, sizeof count);  // resets the counter to 0
}

unsigned CWexoSock::_Thread::Run() {
    while (!IsStopRequested()) runPass();
    return 0;
}

// Socket, generation and write interest are taken together under the lock, so the poll can then
// run without it.
CWexoSock::_Thread::Snapshot CWexoSock::_Thread::snapshot() {
    std::lock_guard lock(m_mutex);
    return Snapshot{m_socket, m_generation, !m_sendQueue.empty()};
}

// poll ignores a descriptor of -1, so without a socket this only waits for a wake or the timeout;
// POLLOUT alone yields false, and the pass still flushes.
bool CWexoSock::_Thread::waitForWork(const Snapshot& now) {
    pollfd fds[2] = {{now.fd, static_cast<short>(POLLIN | (now.wantWrite ? POLLOUT : 0)), 0},
                     {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, kLongestWaitMs) <= 0) return false;
    if (fds[1].revents & POLLIN) drainWakeups();
    return now.fd != -1 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void CWexoSock::_Thread::runPass() {
    const Snapshot now = snapshot();
    // A changed generation means another connection, so no bytes of the old one are mixed into the
    // new stream.
    if (now.generation != m_streamGeneration) {
        m_stream.reset();  // a new connection starts a new stream
        m_streamGeneration = now.generation;
    }
    const bool readable = waitForWork(now);
    if (now.fd == -1) return;

    bool lost = false;
    if (readable) {
        // Set before the lock is taken, so AwaitHandOver keeps waiting while these bytes are read
        // and delivered; the processor lets it choose between yielding and spinning.
        m_receiving.store(true, std::memory_order_release);
        m_lastProcessor.store(::sched_getcpu(), std::memory_order_relaxed);
    }
    {
        std::lock_guard lock(m_mutex);
        // The polled descriptor may already be closed or reused, so it is not read.
        if (m_generation != now.generation) {  // replaced or closed meanwhile
            m_receiving.store(false, std::memory_order_release);
            return;
        }
        bool ok = !readable || receiveLocked(now.fd);
        while (std::optional<std::span<const uint8_t>> packet = m_stream.nextPacket())
            m_ready.push_back(*packet);
        if (!m_ready.empty()) m_lastPacket = Clock::now();
        // Flushing runs only after a good read and an intact stream; the idle check counts from
        // the last complete packet, e.g. with a limit of 30 s, 31 s without a packet closes the
        // socket.
        ok = ok && !m_stream.isCorrupt() && flushLocked(now.fd) && !idleLimitPassedLocked();
        if (!ok) {
            closeSocketLocked();
            lost = true;
        }
    }
    // Packets that came in before the loss are still delivered, in order, before OnClose.
    for (std::span<const uint8_t> packet : m_ready)
        m_notify->OnData(packet.data(), static_cast<int32_t>(packet.size()));
    // Callbacks ran without the lock, so they may call Send without deadlock.
    m_ready.clear();
    // Cleared only after delivery, so AwaitHandOver sees the handed-over packets.
    m_receiving.store(false, std::memory_order_release);
    if (lost) m_notify->OnClose();
}

// At most 16 reads of 16384 bytes per pass; a short read means the socket is drained, while peer
// close or an error other than EINTR/EAGAIN gives false.
bool CWexoSock::_Thread::receiveLocked(int fd) {
    size_t total = 0;
    while (total < kMaxReadPerPass) {
        uint8_t* room = m_stream.prepareWrite(kReadChunk);
        ssize_t n = ::recv(fd, room, kReadChunk, MSG_DONTWAIT);
        if (n > 0) {
            m_stream.commitWrite(static_cast<size_t>(n));
            total += static_cast<size_t>(n);
            if (static_cast<size_t>(n) < kReadChunk) return true;
        } else if (n == 0) {
            return false;  // the peer closed the connection
        } else if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
    return true;
}

// One nonblocking send; a partial send leaves the rest for later passes, and an error other than
// EAGAIN/EINTR closes the connection.
bool CWexoSock::_Thread::flushLocked(int fd) {
    if (!m_sendQueue.empty()) {
        ssize_t n = ::send(fd, m_sendQueue.data(), m_sendQueue.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        m_sendQueue.erase(m_sendQueue.begin(), m_sendQueue.begin() + n);
    }
    if (m_sendQueue.empty() && m_sendQueue.capacity() > kSendQueueKeptCapacity)
        std::vector<uint8_t>().swap(m_sendQueue);
    return true;
}

// Whole seconds, strictly greater than the limit.
bool CWexoSock::_Thread::idleLimitPassedLocked() const {
    auto idle = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_lastPacket);
    return idle.count() > m_idleLimitSeconds.load();
}

// The exchange makes socket() report -1 at once; the arrival descriptor returns to the
// never-readable eventfd, so AwaitHandOver stops seeing the old socket.
void CWexoSock::_Thread::closeSocketLocked() {
    int fd = m_socket.exchange(-1);
    if (fd != -1) {
        ::shutdown(fd, SHUT_RDWR);  // the copy below and any poll still hold the socket: end it now
        if (m_arrivalFd >= 0) ::dup3(m_noSocketFd, m_arrivalFd, O_CLOEXEC);
        ::close(fd);
    }
    ++m_generation;
    // Bytes queued for the old connection (perhaps the tail of a half-written packet) never reach a
    // new one.
    m_sendQueue.clear();
}

// ---- the connection ----

CWexoSock::CWexoSock(std::string settingsFolder, uint32_t maxPacketLength)
    : m_settingsFolder(std::move(settingsFolder)), m_thread(maxPacketLength) {}

CWexoSock::~CWexoSock() {
    Close();
}

// Close first, so a repeated Init restarts the thread; the entry and attribute names are kept even
// when notify is null.
bool CWexoSock::Init(const std::string& entryName, _DataNotify* notify, const std::string& hostAttr,
                     const std::string& portAttr, int idleLimitSeconds) {
    Close();
    m_entryName = entryName;
    m_hostAttr = hostAttr;
    m_portAttr = portAttr;
    if (notify == nullptr) return false;
    m_thread.setNotify(notify);
    m_thread.setSocket(-1);
    m_thread.setIdleLimit(idleLimitSeconds);
    return m_thread.Start();
}

// Settings are read again on each call, so edited files take effect; any current connection is
// dropped first.
bool CWexoSock::Connect() {
    m_thread.setSocket(-1);
    if (!m_thread.IsRunning() || !readSettings()) return false;
    int fd = openConnection();
    if (fd < 0) return false;
    m_thread.setSocket(fd);
    return true;
}

// After Close the thread is stopped, so Connect fails until Init runs again.
void CWexoSock::Close() {
    m_thread.setSocket(-1);
    m_thread.Stop();
    m_thread.wake();
    m_thread.Join();
}

bool CWexoSock::IsConnected() const {
    return m_thread.socket() != -1;
}

// Waits until handedOver() is true or kLongestHandOverWait passes.
bool CWexoSock::AwaitHandOver(const std::function<bool()>& handedOver) const {
    const auto until = std::chrono::steady_clock::now() + kLongestHandOverWait;
    while (!handedOver()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        if (!m_thread.receiving()) {
            pollfd arrival{m_thread.arrivalDescriptor(), POLLIN, 0};
            // The thread is idle and no data waits on the socket, so nothing more can arrive now
            // and the predicate's current answer is final.
            if (::poll(&arrival, 1, 0) <= 0 || (arrival.revents & POLLIN) == 0) return handedOver();
        }
        // On the thread's own processor, yielding lets it run; elsewhere, a short pause suffices.
        if (m_thread.lastProcessor() == ::sched_getcpu())
            std::this_thread::yield();
        else
            PauseWhileSpinning();
    }
    return true;
}

// A null pointer with length 0 is accepted and sends nothing.
bool CWexoSock::Send(const void* data, size_t length) {
    if (data == nullptr && length > 0) return false;
    return m_thread.queue(static_cast<const uint8_t*>(data), length);
}

// Fails only without a server address; the proxy fields are updated in place from user.ini.
bool CWexoSock::readSettings() {
    std::optional<ServerAddress> server =
        ReadServerAddress(JoinPath(m_settingsFolder, kIspXmlName), m_entryName, m_hostAttr, m_portAttr);
    if (!server) return false;
    m_serverHost = server->host;
    m_serverPort = server->port;
    ReadProxySettings(JoinPath(m_settingsFolder, kUserIniName), m_proxy);
    return true;
}

// Returns a connected descriptor or -1; after a failed proxy handshake, the socket to the proxy is
// closed.
int CWexoSock::openConnection() const {
    using namespace ProxyHandshake;
    if (m_proxy.kind == ProxyKind::Direct) return OpenTcpConnection(m_serverHost, m_serverPort);
    int fd = OpenTcpConnection(m_proxy.host, m_proxy.port);
    if (fd < 0) return -1;
    bool ok = false;
    switch (m_proxy.kind) {
        case ProxyKind::Socks4:
            ok = Socks4(fd, m_serverHost, m_serverPort, m_proxy);
            break;
        case ProxyKind::Socks5:
            ok = Socks5(fd, m_serverHost, m_serverPort, m_proxy);
            break;
        case ProxyKind::HttpTunnel:
            ok = HttpTunnel(fd, m_serverHost, m_serverPort, m_proxy);
            break;
        case ProxyKind::Direct:
            break;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace WexoCommon
