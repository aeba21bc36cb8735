/*
 * Runs the same thread scenarios on both CThread and CComThread through a typed test suite. Small
 * subclasses override Run: one counts its runs and loops until asked to stop or told to return at
 * once, the other returns immediately. The tests drive Start, Stop, Join, IsRunning and
 * IsStopRequested from the test thread and poll with waitUntil for what the worker thread has
 * done. They check that a running thread cannot be started twice, that Join waits for Run to
 * return, that restarting works after a stop or a self-ended run, and that destruction reaps a
 * finished thread or returns at once when none ever ran.
 */
#include "common/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace WexoCommon;
using namespace std::chrono_literals;

namespace {

// Runs until asked to stop (or returns at once when `m_returnAtOnce`), counting its runs.
template <class Base>
class CountingThread : public Base {
public:
    ~CountingThread() override {
        // Stopping and joining here, before the members are destroyed, keeps Run from touching
        // runs or returned after they are gone. The base destructor would run too late for that.
        this->Stop();
        this->Join();
    }
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};
    // Set before Start and only read by Run afterwards.
    bool returnAtOnce = false;

protected:
    unsigned Run() override {
        // Reset at the start so a second run shows its own progress.
        returned = false;
        ++runs;
        while (!returnAtOnce && !this->IsStopRequested()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);  // Join must wait for this
        returned = true;
        return 0;
    }
};

// Returns at once and keeps nothing of its own, so the base destructor alone may reap it.
template <class Base>
class OneShotThread : public Base {
protected:
    // Nothing in the derived class outlives the base's cleanup, which is what the destruction test
    // needs.
    unsigned Run() override { return 0; }
};

template <class T>
class ThreadTest : public ::testing::Test {};
using ThreadKinds = ::testing::Types<CThread, CComThread>;
TYPED_TEST_SUITE(ThreadTest, ThreadKinds);

bool waitUntil(const std::function<bool()>& condition) {
    // Polls every millisecond for up to five seconds; a false result lets the ASSERT fail instead
    // of hanging.
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

}  // namespace

TYPED_TEST(ThreadTest, StartWhileRunningStartsNoSecondThread) {
    CountingThread<TypeParam> thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(waitUntil([&] { return thread.runs == 1; }));
    // A second Start while Run is still looping fails, and runs stays at 1.
    EXPECT_FALSE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    thread.Stop();
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(thread.runs, 1);
}

TYPED_TEST(ThreadTest, JoinReturnsOnlyAfterRunReturned) {
    CountingThread<TypeParam> thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_TRUE(thread.Join());
    // Run sleeps 20 ms after seeing the stop, so a Join that returned early would find returned
    // still false.
    EXPECT_TRUE(thread.returned);
    EXPECT_FALSE(thread.IsRunning());
    // After a successful join there is no thread left, so a second Join reports false.
    EXPECT_FALSE(thread.Join()) << "nothing left to join";
}

TYPED_TEST(ThreadTest, StoppedThreadCanBeStartedAgain) {
    CountingThread<TypeParam> thread;
    ASSERT_TRUE(thread.Start());
    thread.Stop();
    ASSERT_TRUE(thread.Join());
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.IsStopRequested()) << "Start clears the stop request";
    // The second run really starts, because the cleared stop request keeps Run looping.
    ASSERT_TRUE(waitUntil([&] { return thread.runs == 2; }));
    EXPECT_TRUE(thread.IsRunning());
}

TYPED_TEST(ThreadTest, ThreadThatEndedByItselfCanBeStartedWithoutJoin) {
    CountingThread<TypeParam> thread;
    thread.returnAtOnce = true;
    ASSERT_TRUE(thread.Start());
    // Run returned by itself, so IsRunning drops without any Stop or Join.
    ASSERT_TRUE(waitUntil([&] { return !thread.IsRunning(); }));
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(waitUntil([&] { return thread.runs == 2 && !thread.IsRunning(); }));
    // The second self-ended thread is still waiting to be joined, so Join succeeds.
    EXPECT_TRUE(thread.Join());
}

TYPED_TEST(ThreadTest, DestroyingReapsAFinishedThreadAndNeedsNoThreadAtAll) {
    auto finished = std::make_unique<OneShotThread<TypeParam>>();
    ASSERT_TRUE(finished->Start());
    ASSERT_TRUE(waitUntil([&] { return !finished->IsRunning(); }));
    finished.reset();  // joins the ended thread instead of aborting the process

    // The object is never started, and its destructor runs on a separate thread. Readiness within
    // one second shows that destruction does not block when no thread exists.
    auto never = std::async(std::launch::async, [] { OneShotThread<TypeParam> idle; });
    EXPECT_EQ(never.wait_for(1s), std::future_status::ready);
}
