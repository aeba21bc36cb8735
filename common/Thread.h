// A worker thread with a start operation, a cooperative stop request and a join.
#pragma once

#include <mutex>
#include <thread>

namespace WexoCommon {

// Wraps one thread that executes Run(). Run() polls IsStopRequested() and returns when it is set.
// A subclass must call Stop() and Join() in its own destructor when Run() uses the subclass's members,
// since those are gone by the time this base class's destructor runs.
class CThread {
public:
    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    // Stop() then Join(): no thread is left running.
    virtual ~CThread();

    // Starts a thread running Run(). False (and nothing started) when the thread is still running or
    // cannot be created. Clears the stop request, so a stopped object can be started again.
    [[nodiscard]] bool Start();
    // Asks Run() to return; does not wait. Always true.
    bool Stop();
    // Waits without time limit for the thread to end. False when there is no thread to wait for or when
    // called from the thread itself.
    bool Join();
    [[nodiscard]] bool IsStopRequested() const;
    [[nodiscard]] bool IsRunning() const;

protected:
    // The thread body; its result is the thread's exit code.
    virtual unsigned Run() = 0;
    // What the new thread executes: Run(), then the running flag is cleared.
    virtual unsigned ThreadMain();
    void MarkFinished();

private:
    mutable std::mutex m_mutex;  // guards the two flags
    std::thread m_thread;
    bool m_stopRequested = false;
    bool m_running = false;
};

// A worker thread whose body runs inside a COM apartment of the given mode. There is no COM on this
// platform, so entering and leaving the apartment do nothing; the mode is kept for callers that ask.
class CComThread : public CThread {
public:
    static constexpr int kApartmentThreaded = 2;
    explicit CComThread(int apartmentMode = kApartmentThreaded) : m_apartmentMode(apartmentMode) {}
    [[nodiscard]] int ApartmentMode() const { return m_apartmentMode; }

protected:
    unsigned ThreadMain() override;

private:
    int m_apartmentMode;
};

}  // namespace WexoCommon
