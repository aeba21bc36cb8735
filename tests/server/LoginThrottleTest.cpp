// Guess limits as the protocol's LOGIN and the web sign-in share them: counts per user name and per
// address within a window, locks that end, realms that do not mix, counts that outlive the object.
#include <gtest/gtest.h>

#include <memory>

#include "server/data/DataAreas.h"
#include "server/security/LoginThrottle.h"

using Server::Lockout;
using Server::LockoutPolicy;
using Server::LoginThrottle;

namespace {

// A fixed base time in seconds is passed to every call, so windows and lock ends are exact sums
// instead of depending on the clock.
constexpr int64_t kStart = 1'700'000'000;

// The throttle keeps its counts in the database. Each test opens an in-memory database with the
// full schema, so nothing carries over between tests.
class LoginThrottleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.open(":memory:")) << m_db.error();
        ASSERT_TRUE(Server::CreateSchema(m_db)) << m_db.error();
    }
    // Counts `count` failures of `user` from `address`, one second apart from `at`; the locks they set.
    std::vector<Lockout> fail(LoginThrottle& throttle, const char* user, const char* address, int count,
                              int64_t at = kStart) {
        // With count 4 from kStart, the failures land at kStart through kStart+3. Every lock any
        // of them sets is collected.
        std::vector<Lockout> locks;
        for (int i = 0; i < count; ++i)
            for (const Lockout& lock : throttle.recordFailure("protocol", user, address, at + i)) locks.push_back(lock);
        return locks;
    }
    Server::Database m_db;
};

}  // namespace

TEST_F(LoginThrottleTest, TheFifthFailureOfAUserLocksItForTheWindow) {
    // The default policy, as these tests show, locks a user on the fifth failure and an address on
    // the twentieth, each for 15 minutes.
    LoginThrottle throttle(m_db, LockoutPolicy{});
    EXPECT_TRUE(fail(throttle, "cashier", "10.0.0.1", 4).empty());
    EXPECT_FALSE(throttle.lockedUntil("protocol", "cashier", "10.0.0.1", kStart + 4));
    const std::vector<Lockout> locks = fail(throttle, "cashier", "10.0.0.1", 1, kStart + 4);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].kind, Lockout::Kind::User);
    EXPECT_EQ(locks[0].subject, "cashier");
    // The lock runs 15*60 seconds from the failure that set it, kStart+4. Its end is exclusive:
    // the second before is locked, the end second itself is not.
    EXPECT_EQ(locks[0].until, kStart + 4 + 15 * 60);
    struct Case {
        const char* what;
        const char* realm;
        const char* user;
        const char* address;
        int64_t at;
        bool locked;
    } cases[] = {
        {"the same user from another address", "protocol", "cashier", "10.0.0.9", kStart + 5, true},
        {"another user from the same address", "protocol", "other", "10.0.0.1", kStart + 5, false},
        {"the same user in another realm", "web", "cashier", "10.0.0.1", kStart + 5, false},
        {"the last second of the lock", "protocol", "cashier", "", kStart + 4 + 15 * 60 - 1, true},
        {"when the lock ends", "protocol", "cashier", "", kStart + 4 + 15 * 60, false},
    };
    // The cases with an empty address check the user lock alone. A different address or user, or
    // another realm, must not inherit it.
    for (const Case& c : cases)
        EXPECT_EQ(throttle.lockedUntil(c.realm, c.user, c.address, c.at).has_value(), c.locked) << c.what;
    // Counting starts again after the lock: four more failures do not lock.
    EXPECT_TRUE(fail(throttle, "cashier", "10.0.0.1", 4, kStart + 4 + 15 * 60).empty());
}

TEST_F(LoginThrottleTest, FailuresOlderThanTheWindowAndFailuresBeforeASuccessDoNotCount) {
    LoginThrottle throttle(m_db, LockoutPolicy{});
    EXPECT_TRUE(fail(throttle, "cashier", "10.0.0.1", 4).empty());
    // The second batch starts at kStart+900, outside the 15-minute window of the first. The count
    // restarts and four stays below five.
    EXPECT_TRUE(fail(throttle, "cashier", "10.0.0.1", 4, kStart + 15 * 60).empty()) << "a new window began";
    throttle.recordSuccess("protocol", "cashier", kStart + 15 * 60 + 5);
    EXPECT_TRUE(fail(throttle, "cashier", "10.0.0.1", 4, kStart + 15 * 60 + 6).empty()) << "the success cleared";
    // This one failure is the fifth since the success, and it locks. Only failures after the
    // success are counted.
    EXPECT_EQ(fail(throttle, "cashier", "10.0.0.1", 1, kStart + 15 * 60 + 10).size(), 1u);
}

TEST_F(LoginThrottleTest, TwentyFailuresFromOneAddressLockTheAddressWhateverTheNames) {
    LoginThrottle throttle(m_db, LockoutPolicy{});
    std::vector<Lockout> locks;
    // A new name each time keeps every user at one failure. Only the address count grows, reaching
    // 20 at kStart+19, which is where its lock starts.
    for (int i = 0; i < 20; ++i) {
        const std::string user = "guess" + std::to_string(i);
        for (const Lockout& lock : throttle.recordFailure("protocol", user, "10.0.0.7", kStart + i)) locks.push_back(lock);
        // A success with a good account in between does not clear the address.
        throttle.recordSuccess("protocol", "cashier", kStart + i);
    }
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].kind, Lockout::Kind::Address);
    EXPECT_EQ(locks[0].subject, "10.0.0.7");
    // The address lock applies to any user name from that address, but not to a neighbouring
    // address.
    EXPECT_EQ(throttle.lockedUntil("protocol", "cashier", "10.0.0.7", kStart + 20), kStart + 19 + 15 * 60);
    EXPECT_FALSE(throttle.lockedUntil("protocol", "cashier", "10.0.0.8", kStart + 20));
}

TEST_F(LoginThrottleTest, CountsOutliveTheThrottleAndFollowThePolicy) {
    // Judging by the results, this policy locks a user after 2 failures, an address after 3, and
    // lasts 1 minute, that is 60 seconds.
    LockoutPolicy policy{2, 3, 1};
    // The first throttle is destroyed at the end of this statement. Its failure stays in the
    // database, so the next object's single failure is the second and locks.
    EXPECT_TRUE(fail(*std::make_unique<LoginThrottle>(m_db, policy), "cashier", "", 1).empty());
    LoginThrottle again(m_db, policy);
    ASSERT_EQ(fail(again, "cashier", "", 1, kStart + 1).size(), 1u) << "the first failure was kept";
    EXPECT_EQ(again.lockedUntil("protocol", "cashier", "", kStart + 1), kStart + 1 + 60);
    // Zero limits turn both checks off: 50 failures set no lock, and lockedUntil reports nothing.
    LoginThrottle off(m_db, LockoutPolicy{0, 0, 15});
    EXPECT_TRUE(fail(off, "nobody", "10.0.0.1", 50).empty());
    EXPECT_FALSE(off.lockedUntil("protocol", "cashier", "", kStart + 1)) << "limits switched off";
    // LockoutNotice puts the user, realm, lock end and the policy's failure count into one
    // readable line. Only a fragment of it is compared.
    EXPECT_NE(Server::LockoutNotice("protocol", {Lockout::Kind::User, "cashier", kStart}, policy)
                  .find("sign-in as cashier (protocol) refused until 2023-11-15 06:13:20 after 2 failures"),
              std::string::npos);
}
