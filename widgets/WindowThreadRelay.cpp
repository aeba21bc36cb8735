/*
 * Queues events from the connection's thread under a mutex and drains them on the relay's thread.
 * Each post also queues a call to deliverPending, and the first call that runs takes every event
 * waiting. An atomic count mirrors the queue's size so the arrival wait can test it without the
 * lock. The optional socket notifier wakes the window thread when bytes arrive, and after each
 * drain it is turned back on.
 */
#include "widgets/WindowThreadRelay.h"

#include <QMetaObject>

namespace WexoWidgets {

WindowThreadRelay::WindowThreadRelay(PacketHandler onPacket, LossHandler onLoss, QObject* parent)
    : QObject(parent), m_onPacket(std::move(onPacket)), m_onLoss(std::move(onLoss)) {}

void WindowThreadRelay::postPacket(const uint8_t* data, size_t length) {
    Event event;
    // A null pointer posts an empty packet, which is still delivered as a packet, not as a loss.
    if (data != nullptr) event.packet.assign(data, data + length);
    post(std::move(event));
}

void WindowThreadRelay::postLoss() {
    post(Event{true, {}});
}

void WindowThreadRelay::OnData(const uint8_t* data, int32_t length) {
    // A negative length is delivered as an empty packet.
    postPacket(data, length > 0 ? static_cast<size_t>(length) : 0);
}

void WindowThreadRelay::OnClose() {
    postLoss();
}

size_t WindowThreadRelay::pendingCount() const {
    return m_pendingCount.load(std::memory_order_acquire);
}

void WindowThreadRelay::watchArrivals(const WexoCommon::CWexoSock* connection) {
    // The old notifier goes first, so only one connection is watched at a time; a negative
    // descriptor leaves none.
    m_arrivals.reset();
    m_watched = connection;
    if (connection == nullptr || connection->ArrivalDescriptor() < 0) return;
    m_arrivals = std::make_unique<QSocketNotifier>(connection->ArrivalDescriptor(), QSocketNotifier::Read);
    connect(m_arrivals.get(), &QSocketNotifier::activated, this, &WindowThreadRelay::onArrival);
}

void WindowThreadRelay::onArrival() {
    // When the hand-over does not come (a part of a packet, or the connection's thread is behind), the
    // arrivals are not watched again until the next delivery, so the window thread never spins twice for
    // the same bytes.
    if (!m_watched->AwaitHandOver([this] { return pendingCount() > 0; })) m_arrivals->setEnabled(false);
    // Runs whether or not the hand-over came, delivering whatever has been posted so far.
    deliverPending();
}

void WindowThreadRelay::post(Event event) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(event));
        // Updated under the lock, so the count never disagrees with the deque.
        m_pendingCount.store(m_pending.size(), std::memory_order_release);
    }
    // One queued call per event; calls that find the queue already drained return at once.
    QMetaObject::invokeMethod(this, &WindowThreadRelay::deliverPending, Qt::QueuedConnection);
}

void WindowThreadRelay::deliverPending() {
    // A handler's nested event loop (a modal message box) reaches here again; returning keeps
    // events in order, and the outer loop takes them once the handler returns.
    if (m_delivering) return;  // the running delivery takes the rest in turn
    m_delivering = true;
    for (;;) {
        Event event;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) break;
            event = std::move(m_pending.front());
            m_pending.pop_front();
            m_pendingCount.store(m_pending.size(), std::memory_order_release);
        }
        // The lock is released before any handler runs, so handlers and other threads can post
        // without deadlock.
        if (event.isLoss) {
            if (m_onLoss) m_onLoss();
        } else if (m_onPacket) {
            m_onPacket(event.packet.data(), event.packet.size());
        }
    }
    m_delivering = false;
    // The queue is empty here, so arrivals are watched again for the next packet.
    if (m_arrivals && !m_arrivals->isEnabled()) m_arrivals->setEnabled(true);
}

}  // namespace WexoWidgets
