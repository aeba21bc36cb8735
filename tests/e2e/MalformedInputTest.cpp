// The back office as a process, with and without its log, fed a few thousand malformed connections and
// packets: garbage before any login, impossible lengths, half headers and half packets, and every request
// of the catalogue cut short, extended, with a byte of 0xFF at each place (huge counts, texts that are not
// GBK) and with its texts' NULs taken away. It never falls over: afterwards a fresh login and a member query
// are answered and the database passes its integrity check.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/Md5.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "testkit/protocol/RecordFiller.h"
#include "tests/e2e/RawClient.h"

using namespace E2E;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kLargestPacket = 1 << 20;

// A packet with its outer and inner lengths rewritten for its size.
Bytes framed(Bytes packet) {
    Protocol::WriteU32(packet.data(), static_cast<uint32_t>(packet.size()));
    if (packet.size() >= Protocol::kHeadersSize)
        Protocol::WriteU32(packet.data() + Protocol::kOuterHeaderSize,
                           static_cast<uint32_t>(packet.size() - Protocol::kOuterHeaderSize));
    return packet;
}

// Every request of the catalogue as the cashier would pack it for the session: each list with three
// entries, the session's merchant and shop where the request names them.
std::vector<Bytes> everyRequest(const Protocol::SessionInfo& session) {
    std::vector<Bytes> requests;
    Protocol::ForEachCommand([&](auto traits) {
        using Traits = decltype(traits);
        auto body = ProtocolTesting::Filled<typename Traits::Request>(ProtocolTesting::ByteMode::Zero);
        if constexpr (requires { body.merchantCode; }) body.merchantCode = session.merchantCode;
        if constexpr (requires { body.shopCode; }) body.shopCode = session.shopCode;
        Bytes packet(1 << 16);
        size_t length = packet.size();
        if (Protocol::PackMessage(Protocol::MakeOuterHeader(Traits::command, session),
                                  Protocol::MakeInnerHeader(Traits::command, 0), &body, 1, packet.data(),
                                  length) == Protocol::kCodecOk) {
            packet.resize(length);
            requests.push_back(std::move(packet));
        } else {
            ADD_FAILURE() << Traits::name << " does not pack";
        }
    });
    return requests;
}

// The malformed variants of one request: every shorter body, longer bodies, 0xFF at each body byte, and
// the body with its NULs (the ends of its texts) turned into 0xFF.
std::vector<Bytes> variantsOf(const Bytes& request, std::mt19937& random) {
    std::vector<Bytes> variants;
    const size_t bodySize = request.size() - Protocol::kHeadersSize;
    for (size_t cut = 0; cut < bodySize; ++cut)
        variants.push_back(framed(Bytes(request.begin(), request.begin() + long(Protocol::kHeadersSize + cut))));
    for (size_t extra : {1, 7, 300}) {
        Bytes longer = request;
        for (size_t i = 0; i < extra; ++i) longer.push_back(static_cast<uint8_t>(random()));
        variants.push_back(framed(longer));
    }
    for (size_t at = Protocol::kHeadersSize; at < request.size(); ++at) {
        Bytes changed = request;
        changed[at] = 0xFF;
        variants.push_back(changed);
    }
    Bytes unterminated = request;
    std::replace(unterminated.begin() + long(Protocol::kHeadersSize), unterminated.end(), uint8_t{0}, uint8_t{0xFF});
    variants.push_back(unterminated);
    return variants;
}

Bytes lengthOnly(uint32_t length) {
    Bytes bytes(4);
    Protocol::WriteU32(bytes.data(), length);
    return bytes;
}

class MalformedInput {
public:
    MalformedInput(ServerProcess& server, const Protocol::SessionInfo& session)
        : m_server(server), m_session(session) {}

    // Connections from an address that never logged in, each sending random bytes and leaving.
    void garbageBeforeLogin(int connections) {
        for (int i = 0; i < connections; ++i) {
            RawClient stranger(m_server.port(), "127.0.0.2");
            Bytes garbage(1 + m_random() % 300);
            for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(m_random());
            // Half of them with a plausible length, so that the garbage reaches the packet handling.
            if (i % 2 && garbage.size() >= 6) Protocol::WriteU32(garbage.data(), static_cast<uint32_t>(garbage.size()));
            (void)stranger.send(garbage);
            ++m_sent;
        }
    }

    // Lengths of 5 or less and over the largest packet end the connection.
    void impossibleLengths() {
        for (uint32_t length : {0u, 1u, 2u, 3u, 4u, 5u, kLargestPacket + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            RawClient client(m_server.port());
            (void)client.send(lengthOnly(length));
            (void)client.send(Bytes(16, 0x41));
            EXPECT_TRUE(client.closedByServer(10s)) << "length " << length;
            ++m_sent;
        }
    }

    // Packets of every size below the inner header, and connections that leave in the middle of a
    // request.
    void halfPackets(const std::vector<Bytes>& requests) {
        RawClient client(m_server.port());
        for (uint32_t size = 6; size < Protocol::kHeadersSize; ++size) {
            Bytes shortPacket(requests.front().begin(), requests.front().begin() + size);
            (void)client.send(framed(shortPacket));
            ++m_sent;
        }
        EXPECT_TRUE(keepAliveAnswered(client)) << "after packets shorter than their headers";
        for (const Bytes& request : requests) {
            for (size_t part : {size_t{3}, Protocol::kHeadersSize - 1, request.size() / 2 + 9, request.size() - 1}) {
                RawClient leaving(m_server.port());
                (void)leaving.send(Bytes(request.begin(), request.begin() + long(std::min(part, request.size() - 1))));
                ++m_sent;
            }
        }
    }

    // Every variant of every request on connections that logged in, synchronised with a keep-alive every
    // few dozen packets.
    void malformedRequests(const std::vector<Bytes>& requests) {
        std::unique_ptr<RawClient> client = loggedInClient();
        for (const Bytes& request : requests) {
            const std::vector<Bytes> variants = variantsOf(request, m_random);
            for (size_t first = 0; first < variants.size(); first += kBatch) {
                for (size_t i = first; i < std::min(first + kBatch, variants.size()); ++i) {
                    (void)client->send(variants[i]);
                    ++m_sent;
                }
                if (!keepAliveAnswered(*client)) {
                    ++m_closed;
                    client = loggedInClient();
                }
            }
        }
    }

    [[nodiscard]] int sent() const { return m_sent; }
    // Logged-in connections that the back office closed during malformed requests.
    [[nodiscard]] int closed() const { return m_closed; }

private:
    static constexpr size_t kBatch = 48;

    std::unique_ptr<RawClient> loggedInClient() {
        auto client = std::make_unique<RawClient>(m_server.port());
        Protocol::LoginRequest login{"cashier", WexoCommon::LoginPasswordDigest("cashier", "123456"), 2};
        EXPECT_TRUE(client->send(RequestPacket<Protocol::Command::Login>(m_session, login)));
        const std::optional<Bytes> reply = client->readPacket(10s);
        EXPECT_TRUE(reply && reply->size() > Protocol::kHeadersSize && (*reply)[Protocol::kHeadersSize] == 0)
            << "the login before the malformed requests";
        return client;
    }

    // Sends a keep-alive and reads replies until its answer; false when the connection closed first.
    static bool keepAliveAnswered(RawClient& client) {
        if (!client.send({0, 0, 0, 6, 0, Protocol::kServiceKeepAlive})) return false;
        while (std::optional<Bytes> reply = client.readPacket(20s)) {
            Protocol::OuterHeader outer;
            Protocol::ReadOuterHeader(reply->data(), outer);
            if (outer.service == Protocol::kServiceKeepAlive) return true;
        }
        return false;
    }

    ServerProcess& m_server;
    const Protocol::SessionInfo& m_session;
    std::mt19937 m_random{20240611};
    int m_sent = 0;
    int m_closed = 0;
};

std::string integrityOf(const std::filesystem::path& database) {
    sqlite3* handle = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open(database.c_str(), &handle) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        sqlite3_finalize(check);
    }
    sqlite3_close(handle);
    return result;
}

class MalformedInputTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("e2e-malformed-" + std::to_string(getpid()) + (GetParam() ? "-log" : "-quiet"));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

TEST_P(MalformedInputTest, NoInputEndsTheBackOffice) {
    const bool logging = GetParam();
    const std::filesystem::path database = m_folder / "back-office.db", log = m_folder / "server.log";
    // Mangled logins and payments are wrong passwords by the thousand: the guess limits are off here.
    ServerProcess server(database.string(), {"--lockout-tries", "0"}, logging ? log.string() : std::string());
    ASSERT_TRUE(server.running());
    LiveClient cashier(server.port());
    ASSERT_TRUE(cashier.connect());
    ASSERT_EQ(cashier.login(), 0);
    const std::vector<Bytes> requests = everyRequest(cashier.session());
    ASSERT_EQ(requests.size(), Protocol::kCommandCount);

    MalformedInput input(server, cashier.session());
    input.garbageBeforeLogin(200);
    input.impossibleLengths();
    input.halfPackets(requests);
    input.malformedRequests(requests);
    EXPECT_GT(input.sent(), 3000);
    EXPECT_TRUE(server.alive());

    // A fresh login and a member query are answered, and the data is sound.
    LiveClient fresh(server.port());
    ASSERT_TRUE(fresh.connect());
    EXPECT_EQ(fresh.login(), 0);
    Protocol::QueryMemberRequest query;
    query.queryKind = 8;
    query.merchantCode = fresh.session().merchantCode;
    query.queryText = "100001";
    auto members = fresh.request<Protocol::Command::QueryMember>(query);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->members.items.size(), 1u);
    EXPECT_EQ(members->members.items[0].memberName, "张伟");
    EXPECT_EQ(integrityOf(database), "ok");
    EXPECT_TRUE(server.alive());
    if (logging) {
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        EXPECT_NE(text.str().find("bad packet length"), std::string::npos);
        EXPECT_NE(text.str().find("command=QUERY_MEMBER"), std::string::npos);
    }
    RecordProperty("packets", input.sent());
    RecordProperty("closed", input.closed());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLog, MalformedInputTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Logging" : "Quiet"; });

}  // namespace
