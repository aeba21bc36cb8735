#include "common/Thread.h"

#include <system_error>

namespace WexoCommon {

CThread::~CThread() {
    Stop();
    Join();
}

bool CThread::Start() {
    std::thread finished;
    {
        std::lock_guard lock(m_mutex);
        if (m_running) return false;
        // A thread whose body has already returned but was never joined is reaped below.
        finished = std::move(m_thread);
        m_stopRequested = false;
        m_running = true;
        try {
            m_thread = std::thread([this] { ThreadMain(); });
        } catch (const std::system_error&) {
            m_running = false;
        }
    }
    if (finished.joinable()) finished.join();
    std::lock_guard lock(m_mutex);
    return m_thread.joinable();
}

bool CThread::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
    return true;
}

bool CThread::Join() {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return false;
        thread = std::move(m_thread);
    }
    thread.join();
    return true;
}

bool CThread::IsStopRequested() const {
    std::lock_guard lock(m_mutex);
    return m_stopRequested;
}

bool CThread::IsRunning() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

unsigned CThread::ThreadMain() {
    unsigned result = Run();
    MarkFinished();
    return result;
}

void CThread::MarkFinished() {
    std::lock_guard lock(m_mutex);
    m_running = false;
}

unsigned CComThread::ThreadMain() {
    // Entering the COM apartment: nothing to do here.
    unsigned result = Run();
    // Leaving the COM apartment: nothing to do here.
    MarkFinished();
    return result;
}

}  // namespace WexoCommon
