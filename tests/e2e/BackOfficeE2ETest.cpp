// The back office as a user meets it: a real process on loopback, driven through the cashier's own
// connection, send path and reply routing.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "common/Md5.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "tests/e2e/RawClient.h"

using namespace E2E;
using namespace std::chrono_literals;
using Protocol::Command;

namespace {

// Demo cards 100011..100016: stored-value cards without a password, balances 100.00 to 600.00 yuan.
const std::vector<std::string> kSharedCards{"100011", "100012", "100013", "100014", "100015", "100016"};

// Builds a card-balance payment of `fen` for the session's merchant and shop, with the
// undiscounted and paid amounts both equal to `fen`, signed as for a card without a password.
Protocol::ConsumeRequest cardBalanceConsume(const Protocol::SessionInfo& session, const std::string& card,
                                            float fen) {
    Protocol::ConsumeRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.consumeKind = 1;  // card balance
    request.cardNumber = card;
    request.authKind = 2;
    request.beforeDiscountAmount = fen;
    request.discount1 = 1000.0f;
    request.payAmount = fen;
    request.operatorName = "cashier";
    char amount[32];
    // The digest carries the amount in yuan with two decimals, so 30 fen becomes "0.30" and 100
    // fen becomes "1.00".
    std::snprintf(amount, sizeof amount, "%0.2f", fen / 100.0);
    // The check digest joins the card, that amount, "0" and the MD5 of an empty password; a
    // payment signed any other way for these demo cards would not match.
    request.checkDigest = WexoCommon::Md5Hex(card + amount + "0" + WexoCommon::Md5Hex(""));
    return request;
}

// Looks the card up through the client's session and gives nullopt when there is no reply or when
// the query finds anything but exactly one member.
std::optional<double> balanceOf(LiveClient& client, const std::string& card) {
    Protocol::QueryMemberRequest request;
    request.queryKind = 8;
    request.merchantCode = client.session().merchantCode;
    request.scope = "*";
    request.queryText = card;
    auto reply = client.request<Command::QueryMember>(request);
    if (!reply || reply->members.items.size() != 1) return std::nullopt;
    return reply->members.items[0].balance;  // fen
}

// Tallies of one load run. Each thread fills its own copy, and runConsumeLoad adds them into one
// under a mutex.
struct LoadResult {
    // Fen accepted per card, used to predict each card's final balance.
    std::map<std::string, long long> acceptedFen;  // per card
    // Serials the back office acknowledged; as a set, a serial repeated across two bookings would
    // lower the count that the tests compare.
    std::set<std::string> acknowledgedSerials;
    std::map<std::string, int> refusedPerCard;
    int refusedInsufficient = 0;
    int otherOutcomes = 0;
};

// `clients` connections, each sending `perClient` card-balance consumptions of `fen` round the cards.
LoadResult runConsumeLoad(uint16_t port, int clients, int perClient, float fen, std::atomic<bool>* stop = nullptr) {
    // Every thread merges into this total only once, after its own loop, so the mutex is held
    // briefly.
    LoadResult total;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            // Each thread opens and logs in its own connection, so the clients send truly
            // concurrently.
            LiveClient client(port);
            // A client that cannot connect or log in counts as one other outcome and sends
            // nothing.
            if (!client.connect() || client.login() != 0) {
                std::lock_guard lock(mutex);
                ++total.otherOutcomes;
                return;
            }
            LoadResult mine;
            // The stop flag is checked before each request, so a client sends at most one more
            // request after the flag is raised.
            for (int i = 0; i < perClient && !(stop && stop->load()); ++i) {
                // Clients start on different cards: client 3 at its fifth request (i = 4) takes
                // index 7 % 6 = 1, card 100012.
                const std::string& card = kSharedCards[static_cast<size_t>(c + i) % kSharedCards.size()];
                auto reply = client.request<Command::Consume>(cardBalanceConsume(client.session(), card, fen), 0, 2s);
                // A missing reply ends this client's run after one other outcome, because its
                // connection is taken to be gone.
                if (!reply) {
                    ++mine.otherOutcomes;
                    break;
                }
                if (reply->result == 0) {
                    // The whole-fen float is cast exactly, so 30.0f adds 30.
                    mine.acceptedFen[card] += static_cast<long long>(fen);
                    mine.acknowledgedSerials.insert(reply->serialNumber);
                } else if (reply->result == 2) {
                    ++mine.refusedInsufficient;
                    ++mine.refusedPerCard[card];
                } else {
                    ++mine.otherOutcomes;
                }
            }
            std::lock_guard lock(mutex);
            for (auto& [card, fenSum] : mine.acceptedFen) total.acceptedFen[card] += fenSum;
            for (auto& [card, refused] : mine.refusedPerCard) total.refusedPerCard[card] += refused;
            total.acknowledgedSerials.insert(mine.acknowledgedSerials.begin(), mine.acknowledgedSerials.end());
            total.refusedInsufficient += mine.refusedInsufficient;
            total.otherOutcomes += mine.otherOutcomes;
        });
    }
    for (std::thread& t : threads) t.join();
    return total;
}

}  // namespace

TEST(BackOfficeE2E, LoginRefusalThenSessionAndControlPackets) {
    ServerProcess server(":memory:");
    ASSERT_TRUE(server.running());
    LiveClient client(server.port());
    ASSERT_TRUE(client.connect());
    // A wrong password and an unknown user give different refusal codes, 2 and 1, before the right
    // login succeeds.
    EXPECT_EQ(client.login("cashier", "wrong"), 2);
    EXPECT_EQ(client.login("nobody", "123456"), 1);
    ASSERT_EQ(client.login(), 0);
    EXPECT_EQ(client.session().merchantCode, "M0001");
    EXPECT_GE(client.session().memberService, 100);
    EXPECT_LT(client.session().memberService, 200);
    EXPECT_GE(client.session().storeService, 300);
    EXPECT_LT(client.session().storeService, 400);

    ASSERT_TRUE(client.sendIpCheck());
    EXPECT_EQ(client.waitForAddress(5s), std::optional<std::string>("127.0.0.1"));
    ASSERT_TRUE(client.sendKeepAlive());
    // Polls for up to 50 × 20 ms = 1 s until the keep-alive answer has filled in its first value.
    for (int i = 0; i < 50 && client.keepAliveValues().first == 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_GT(client.keepAliveValues().first, 20200101u);

    auto rules = client.request<Command::GetPointsRules>({"*", "M0001", "S01"});
    ASSERT_TRUE(rules);
    EXPECT_FALSE(rules->rules.items.empty());
}

TEST(BackOfficeE2E, ARestartedBackOfficeGoesOnWithTheSessionOfTheCashiersLostConnection) {
    // A file database named after the process id, so the session survives into the restarted
    // process and parallel runs do not share a file.
    const std::filesystem::path db =
        std::filesystem::temp_directory_path() / ("e2e-resume-" + std::to_string(getpid()) + ".db");
    std::filesystem::remove(db);
    auto server = std::make_unique<ServerProcess>(db.string());
    ASSERT_TRUE(server->running());
    const uint16_t port = server->port();
    LiveClient cashier(port);
    ASSERT_TRUE(cashier.connect());
    ASSERT_EQ(cashier.login(), 0);
    // The cashier must see the loss before reconnecting, or connect() could reuse the dead
    // connection.
    server->kill();
    ASSERT_TRUE(cashier.waitForLoss(10s));
    // The new process takes the old port, so the cashier's reconnect reaches it.
    server = std::make_unique<ServerProcess>(db.string(), std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(server->running());

    // The cashier connects again and goes on without a login.
    ASSERT_TRUE(cashier.connect());
    // This query succeeds without a login only if the restarted back office resumes the stored
    // session.
    EXPECT_TRUE(balanceOf(cashier, "100011"));

    Protocol::QueryMemberRequest query;
    query.queryKind = 8;
    query.merchantCode = cashier.session().merchantCode;
    query.queryText = "100011";
    // The own packet is built before merchantCode changes; the foreign one differs only in the
    // merchant.
    const std::vector<uint8_t> ownQuery = RequestPacket<Command::QueryMember>(cashier.session(), query);
    query.merchantCode = "OTHER";
    const std::vector<uint8_t> foreignQuery = RequestPacket<Command::QueryMember>(cashier.session(), query);
    // While the cashier's new connection holds the session, no other connection gets it.
    struct Case {
        const char* what;
        const char* from;
        // A reference is enough because both packets outlive the loop.
        const std::vector<uint8_t>& packet;
    } cases[] = {
        {"the address of the login", "127.0.0.1", ownQuery},
        {"an address that never logged in", "127.0.0.2", ownQuery},
        {"another merchant from the address of the login", "127.0.0.1", foreignQuery},
    };
    for (const Case& c : cases) {
        // The second argument is the local address the raw connection is made from.
        RawClient client(port, c.from);
        ASSERT_TRUE(client.connected()) << c.what;
        ASSERT_TRUE(client.send(c.packet)) << c.what;
        // Each intruder gets no reply at all and the server closes its connection, even when it
        // shares the login's address or the merchant's session.
        EXPECT_FALSE(client.readPacket(10s).has_value()) << c.what;
        EXPECT_TRUE(client.closedByServer(10s)) << c.what;
    }
    EXPECT_TRUE(balanceOf(cashier, "100011")) << "the cashier goes on";
    // Stops the process before the files are removed, so none is still open.
    server.reset();
    // Also removes SQLite's write-ahead log and shared-memory files kept beside the database.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
}

TEST(BackOfficeE2E, FaultsReachTheClientAsTheyWould) {
    ServerProcess server(":memory:");
    ASSERT_TRUE(server.running());
    LiveClient client(server.port());
    ASSERT_TRUE(client.connect());
    ASSERT_EQ(client.login(), 0);

    // The injected fault hits only the next consumption: the second identical request books
    // normally with result 0.
    ASSERT_TRUE(server.injectFault("CONSUME", "result=5"));
    auto refused = client.request<Command::Consume>(cardBalanceConsume(client.session(), "100011", 100));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result, 5);
    auto booked = client.request<Command::Consume>(cardBalanceConsume(client.session(), "100011", 100));
    ASSERT_TRUE(booked);
    EXPECT_EQ(booked->result, 0);

    ASSERT_TRUE(server.injectFault("CONSUME", "truncate=3"));
    // A reply truncated to 3 bytes cannot be parsed, so the request yields no reply.
    EXPECT_FALSE(client.request<Command::Consume>(cardBalanceConsume(client.session(), "100011", 100)));

    ASSERT_TRUE(server.injectFault("QUERY_MEMBER", "delay=300"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(balanceOf(client, "100011"));
    // The delayed query still answers, after at least the injected 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

    ASSERT_TRUE(server.injectFault("CONSUME", "drop"));
    // With the reply dropped, the request times out after 2 s and the client then sees the
    // connection lost.
    EXPECT_FALSE(client.request<Command::Consume>(cardBalanceConsume(client.session(), "100011", 100), 0, 2s));
    EXPECT_TRUE(client.waitForLoss(5s));
}

TEST(BackOfficeE2E, AConnectionDroppedBeforeOrAfterTheCommitBooksNothingOrOnce) {
    ServerProcess server(":memory:");
    ASSERT_TRUE(server.running());
    // The observer has its own connection, so it survives each dropped client and reads the
    // balance afterwards.
    LiveClient observer(server.port());
    ASSERT_TRUE(observer.connect());
    ASSERT_EQ(observer.login(), 0);
    const std::optional<double> before = balanceOf(observer, "100012");
    ASSERT_TRUE(before);
    struct Case {
        const char* fault;
        double takenFen;
    };
    // Dropping before the commit must leave the balance unchanged; dropping after it must take the
    // 100 fen exactly once, although the client never heard back.
    for (const Case& c : {Case{"drop-before-commit", 0}, Case{"drop-after-commit", 100}}) {
        LiveClient client(server.port());
        ASSERT_TRUE(client.connect());
        ASSERT_EQ(client.login(), 0);
        ASSERT_TRUE(server.injectFault("CONSUME", c.fault));
        EXPECT_FALSE(
            client.request<Command::Consume>(cardBalanceConsume(client.session(), "100012", 100), 0, 2s))
            << c.fault;
        EXPECT_TRUE(client.waitForLoss(5s)) << c.fault;
        // Compared exactly, since balances here are whole fen.
        EXPECT_EQ(balanceOf(observer, "100012"), *before - c.takenFen) << c.fault;
    }
}

TEST(BackOfficeE2E, ConcurrentConsumptionsLoseNoUpdate) {
    ServerProcess server(":memory:");
    ASSERT_TRUE(server.running());
    LiveClient observer(server.port());
    ASSERT_TRUE(observer.connect());
    ASSERT_EQ(observer.login(), 0);
    std::map<std::string, double> before;
    for (const std::string& card : kSharedCards) {
        auto balance = balanceOf(observer, card);
        ASSERT_TRUE(balance) << card;
        before[card] = *balance;
    }

    // 16 x 500 x 0.30 yuan = 2400 yuan spread over cards holding 100 to 600 yuan: the poorer cards run dry
    // and their last consumptions are refused.
    LoadResult load = runConsumeLoad(server.port(), 16, 500, 30.0f);
    // Every one of the 8000 requests must be either booked or refused for balance; any other
    // outcome fails.
    EXPECT_EQ(load.otherOutcomes, 0);
    EXPECT_GT(load.refusedInsufficient, 0);
    long long accepted = 0;
    for (const std::string& card : kSharedCards) {
        auto after = balanceOf(observer, card);
        ASSERT_TRUE(after) << card;
        // The half-fen tolerance absorbs float rounding; a lost update would leave the card short
        // by at least 30 fen.
        EXPECT_NEAR(*after, before[card] - static_cast<double>(load.acceptedFen[card]), 0.5) << card;
        if (load.refusedPerCard[card] > 0) {
            // The final balance is checked because balances only fall, so a card under 30 fen now
            // was also short when refused.
            EXPECT_LT(*after, 30.0) << card << " refused while it still had enough";
        }
        accepted += load.acceptedFen[card];
    }
    // Each acceptance is 30 fen, so the distinct serials must number the accepted fen / 30, e.g.
    // 72000 fen gives 2400 serials.
    EXPECT_EQ(load.acknowledgedSerials.size(), static_cast<size_t>(accepted / 30));
    // Acknowledged plus refused must add up to all 16 × 500 requests.
    EXPECT_EQ(static_cast<long long>(load.acknowledgedSerials.size()) + load.refusedInsufficient, 16 * 500);
}

TEST(BackOfficeE2E, KilledDuringLoadKeepsEveryAcknowledgedBooking) {
    std::filesystem::path db = std::filesystem::temp_directory_path() / ("e2e-kill-" + std::to_string(getpid()) + ".db");
    std::filesystem::remove(db);
    std::map<std::string, double> before;
    LoadResult load;
    {
        ServerProcess server(db.string());
        ASSERT_TRUE(server.running());
        LiveClient observer(server.port());
        ASSERT_TRUE(observer.connect());
        ASSERT_EQ(observer.login(), 0);
        // A card that cannot be read gets -1, which makes its spent check below fail.
        for (const std::string& card : kSharedCards) before[card] = balanceOf(observer, card).value_or(-1);
        std::atomic<bool> stop{false};
        // Kills the back office mid-load after 700 ms and then raises the stop flag so the clients
        // stop sending.
        std::thread killer([&] {
            std::this_thread::sleep_for(700ms);
            server.kill();
            stop = true;
        });
        load = runConsumeLoad(server.port(), 16, 500, 10.0f, &stop);
        killer.join();
    }
    ASSERT_FALSE(load.acknowledgedSerials.empty());

    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::set<std::string> stored;
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT serial_number FROM member_bookings", -1, &rows, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    while (sqlite3_step(rows) == SQLITE_ROW) stored.insert(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
    sqlite3_finalize(rows);
    // Every booking the clients were told about must be on disk after the kill.
    for (const std::string& serial : load.acknowledgedSerials) EXPECT_TRUE(stored.count(serial)) << serial;
    // The balances agree with the stored bookings: each acknowledged one, plus at most one in flight per client.
    for (const std::string& card : kSharedCards) {
        sqlite3_stmt* balance = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT balance_fen FROM members WHERE card_number = ?", -1, &balance,
                                     nullptr),
                  SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite copy the card text.
        sqlite3_bind_text(balance, 1, card.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(balance), SQLITE_ROW);
        long long after = sqlite3_column_int64(balance, 0);
        sqlite3_finalize(balance);
        long long spent = static_cast<long long>(before[card]) - after;
        EXPECT_GE(spent, load.acceptedFen[card]) << card;
        // For example, a card with 500 accepted fen may show 500 to 660 fen spent: at most one 10
        // fen booking committed but unacknowledged for each of the 16 clients.
        EXPECT_LE(spent, load.acceptedFen[card] + 16 * 10) << card;
    }
    sqlite3_close(handle);
    std::filesystem::remove(db);
    std::filesystem::remove(db.string() + "-wal");
    std::filesystem::remove(db.string() + "-shm");
}
