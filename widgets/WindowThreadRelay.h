// Hands the connection's packets and losses over to the window thread. The connection calls OnData and
// OnClose on its own thread; the relay copies each packet and delivers packets and losses on the thread
// the relay lives on (the window thread), in the order they came in, before any routing or handler runs.
// One event at a time: an event that comes in while a handler is still running (for instance inside a
// modal message box) waits until that handler has returned, as it would on the connection's own thread.
// Watching a connection's arrivals (watchArrivals) wakes the window thread as soon as a packet's bytes reach
// the socket, and it then waits that short moment for the hand-over instead of sleeping until the posted
// event wakes it: one wake-up less on the way of every reply.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/WexoSock.h"

namespace WexoWidgets {

class WindowThreadRelay final : public QObject, public WexoCommon::CWexoSock::_DataNotify {
    Q_OBJECT
public:
    // `onPacket` gets one whole packet as the connection gave it; `onLoss` one loss. Both run on the
    // relay's thread.
    using PacketHandler = std::function<void(const uint8_t* data, size_t length)>;
    using LossHandler = std::function<void()>;

    WindowThreadRelay(PacketHandler onPacket, LossHandler onLoss, QObject* parent = nullptr);

    // Any thread, the relay's own included: never delivers at once, always through the relay's event loop.
    void postPacket(const uint8_t* data, size_t length);
    void postLoss();

    // The connection's notify interface: the same as postPacket and postLoss.
    void OnData(const uint8_t* data, int32_t length) override;
    void OnClose() override;

    // Events posted and not yet delivered.
    [[nodiscard]] size_t pendingCount() const;

    // Window thread: from now on wakes for `connection`'s arrivals (see above); null stops that. The
    // connection must outlive the watch.
    void watchArrivals(const WexoCommon::CWexoSock* connection);

private:
    struct Event {
        bool isLoss = false;
        std::vector<uint8_t> packet;
    };

    void post(Event event);
    void deliverPending();
    void onArrival();

    PacketHandler m_onPacket;
    LossHandler m_onLoss;
    mutable std::mutex m_mutex;
    std::deque<Event> m_pending;
    std::atomic<size_t> m_pendingCount{0};  // m_pending's size, read without the lock
    bool m_delivering = false;              // window thread only
    const WexoCommon::CWexoSock* m_watched = nullptr;
    std::unique_ptr<QSocketNotifier> m_arrivals;
};

}  // namespace WexoWidgets
