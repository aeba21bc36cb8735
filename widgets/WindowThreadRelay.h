// Hands the connection's packets and losses over to the window thread. The connection calls OnData and
// OnClose on its own thread; the relay copies each packet and delivers packets and losses on the thread
// the relay lives on (the window thread), in the order they came in, before any routing or handler runs.
// One event at a time: an event that comes in while a handler is still running (for instance inside a
// modal message box) waits until that handler has returned, as it would on the connection's own thread.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

private:
    struct Event {
        bool isLoss = false;
        std::vector<uint8_t> packet;
    };

    void post(Event event);
    void deliverPending();

    PacketHandler m_onPacket;
    LossHandler m_onLoss;
    mutable std::mutex m_mutex;
    std::deque<Event> m_pending;
    bool m_delivering = false;  // window thread only
};

}  // namespace WexoWidgets
