// Reference back office under load on a large catalogue: QUERY_PRODUCT by code and CONSUME.
//
// 1. In the server: the handling time of one request (parse, SQL, pack) measured in process on the same
//    database, p50 and p99.
// 2. Over loopback: 4 client connections against the real server process, requests per second and
//    p50/p99 round-trip latency.
//
// Usage: bench_server [products=100000] [members=100000] [seconds per phase=3]
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/Md5.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "server/BackOffice.h"
#include "server/data/DataAreas.h"

namespace {

using Clock = std::chrono::steady_clock;
using Protocol::Command;

// p50 and p99 of one set of timings, in microseconds.
struct Percentiles {
    double p50 = 0, p99 = 0;
};

// Sorts its own copy and takes the samples at indices size/2 and size*99/100, e.g. 20000 timings
// give indices 10000 and 19800. Both indices stay below the size for any non-empty input, and an
// empty input gives zeros.
Percentiles percentiles(std::vector<double> micros) {
    if (micros.empty()) return {};
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// Packs one request body of command C for `service`. PackMessage receives the buffer's capacity in
// `length` and leaves the packed size there, so the vector is cut to it. A codec failure aborts,
// so no timing is ever taken of a bad packet.
template <Command C>
std::vector<uint8_t> pack(const typename Protocol::CommandTraits<C>::Request& body, uint16_t service) {
    using Traits = Protocol::CommandTraits<C>;
    std::vector<uint8_t> packet(Protocol::kSendBufferSize);
    size_t length = packet.size();
    if (Protocol::PackMessage(Protocol::OuterHeader{6, service},
                              Protocol::InnerHeader{12, 0, Traits::version, Traits::code}, &body, 1, packet.data(),
                              length) != Protocol::kCodecOk)
        std::abort();
    packet.resize(length);
    return packet;
}

// A QUERY_PRODUCT request for one product code, with endRow 1.
Protocol::QueryProductRequest productByCode(const std::string& code) {
    Protocol::QueryProductRequest request;
    request.merchantCode = "M0001";
    request.shopCode = "S01";
    request.codeFilter = code;
    request.endRow = 1;
    return request;
}

// A member cash CONSUME of the same amount for every card. Its check digest combines the card
// number, the amount text and the Md5Hex of an empty password. That matches main's card sample,
// which keeps only members whose swipe password digest is empty.
Protocol::ConsumeRequest memberCashConsume(const std::string& card) {
    Protocol::ConsumeRequest request;
    request.merchantCode = "M0001";
    request.shopCode = "S01";
    request.consumeKind = 5;  // member pays cash
    request.cardNumber = card;
    request.authKind = 2;
    request.beforeDiscountAmount = 1000;
    request.discount1 = 1000;
    request.payAmount = 1000;
    request.operatorName = "cashier";
    request.checkDigest = WexoCommon::Md5Hex(card + "10.000" + WexoCommon::Md5Hex(""));
    return request;
}

// A blocking client: one request, one whole reply.
class Client {
public:
    // Connects to the loopback port and aborts if nothing listens there. TCP_NODELAY keeps a small
    // request from waiting for the previous reply's acknowledgement.
    explicit Client(uint16_t port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
        int yes = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~Client() { close(m_fd); }
    // Any short send aborts. The reply is read in two steps: first its 4-byte total length, which
    // counts those 4 bytes, then the remaining total - 4 bytes into the same vector.
    std::vector<uint8_t> roundTrip(const std::vector<uint8_t>& packet) {
        if (send(m_fd, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size())) std::abort();
        std::vector<uint8_t> reply(4);
        readExactly(reply.data(), 4);
        uint32_t total = 0;
        Protocol::ReadU32(reply.data(), total);
        reply.resize(total);
        readExactly(reply.data() + 4, total - 4);
        return reply;
    }

private:
    // Loops because recv may return fewer bytes than asked; end of stream or an error aborts the
    // whole benchmark.
    void readExactly(uint8_t* p, size_t n) {
        while (n > 0) {
            ssize_t got = recv(m_fd, p, n, 0);
            if (got <= 0) std::abort();
            p += got;
            n -= static_cast<size_t>(got);
        }
    }
    int m_fd;
};

// Reads every value of the query's first column, then shuffles them with a fixed seed so each run
// sees the same keys in the same order. Only the first `count` are kept, e.g. 100000 products give
// 50000 codes.
std::vector<std::string> sampleCodes(Server::Database& db, const char* sql, size_t count) {
    std::vector<std::string> codes;
    Server::Statement rows = db.prepare(sql);
    while (rows.step()) codes.push_back(rows.columnText(0));
    rows.reset();
    std::mt19937 rng(42);
    std::shuffle(codes.begin(), codes.end(), rng);
    if (codes.size() > count) codes.resize(count);
    return codes;
}

// Sends 20000 requests straight to handle(), cycling through `keys`. Building the packet stays
// outside the timing, and an empty reply aborts.
template <class MakePacket>
void inProcess(const char* name, Server::BackOffice& office, Server::ClientSession& session,
               const std::vector<std::string>& keys, MakePacket make) {
    std::vector<double> micros;
    for (size_t i = 0; i < 20000; ++i) {
        std::vector<uint8_t> packet = make(keys[i % keys.size()]);
        auto start = Clock::now();
        Server::HandledRequest handled = office.handle(session, packet.data(), packet.size());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (handled.reply.empty()) std::abort();
    }
    Percentiles p = percentiles(micros);
    std::printf("in server  %-14s p50 %7.1f us  p99 %7.1f us\n", name, p.p50, p.p99);
}

// Four threads, each with its own connection, run requests until a shared deadline. Requests per
// second is the total reply count divided by `seconds`.
template <class MakePacket>
void overLoopback(const char* name, uint16_t port, const std::vector<uint8_t>& login,
                  const std::vector<std::string>& keys, double seconds, MakePacket make) {
    const int connections = 4;
    std::vector<std::vector<double>> latencies(connections);
    std::atomic<long> total{0};
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Client client(port);
            // The login round trip is untimed; it makes later requests on this connection run as a
            // logged-in cashier.
            client.roundTrip(login);
            // Each connection starts at a different offset (0, 7919, 15838, 23757) so the four do
            // not send the same key at the same moment.
            size_t i = static_cast<size_t>(c) * 7919;
            while (Clock::now() < deadline) {
                std::vector<uint8_t> packet = make(keys[i++ % keys.size()]);
                auto start = Clock::now();
                client.roundTrip(packet);
                // Each thread writes only its own vector, so no lock is needed. The shared count
                // is atomic because all four add to it as they finish.
                latencies[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            total += static_cast<long>(latencies[c].size());
        });
    }
    for (std::thread& t : threads) t.join();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    Percentiles p = percentiles(all);
    std::printf("loopback   %-14s %8.0f req/s over %d connections  p50 %7.1f us  p99 %7.1f us\n", name,
                static_cast<double>(total) / seconds, connections, p.p50, p.p99);
}

}  // namespace

int main(int argc, char** argv) {
    int products = argc > 1 ? std::atoi(argv[1]) : 100000;
    int members = argc > 2 ? std::atoi(argv[2]) : 100000;
    double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    std::filesystem::path db = std::filesystem::temp_directory_path() / ("bench-server-" + std::to_string(getpid()) + ".db");

    auto seedStart = Clock::now();
    {
        Server::Database seed;
        Server::SeedOptions options{products, members};
        if (!seed.open(db.string()) || !Server::CreateSchema(seed) || !Server::SeedDemo(seed, options)) {
            std::fprintf(stderr, "seeding failed: %s\n", seed.error().c_str());
            return 1;
        }
    }
    std::printf("seeded %d products and %d members in %.1f s\n", products, members,
                std::chrono::duration<double>(Clock::now() - seedStart).count());

    Server::Database database;
    if (!database.open(db.string())) return 1;
    std::vector<std::string> productCodes = sampleCodes(database, "SELECT product_code FROM products", 50000);
    std::vector<std::string> cards = sampleCodes(
        database, "SELECT card_number FROM members WHERE swipe_password_md5 = '' AND status = 0", 50000);
    Server::ServerConfig config;
    Server::ServerClock clock;
    Server::BackOffice office(database, config, clock);
    Server::ClientSession session;
    // One login packet serves both phases. Handling it once here logs in `session` before any
    // timed request.
    std::vector<uint8_t> login = pack<Command::Login>(
        {"cashier", WexoCommon::LoginPasswordDigest("cashier", "123456"), 2}, Protocol::kServiceLogin);
    office.handle(session, login.data(), login.size());
    auto queryPacket = [&](const std::string& code) {
        return pack<Command::QueryProduct>(productByCode(code), config.storeService);
    };
    auto consumePacket = [&](const std::string& card) {
        return pack<Command::Consume>(memberCashConsume(card), config.memberService);
    };
    inProcess("QUERY_PRODUCT", office, session, productCodes, queryPacket);
    inProcess("CONSUME", office, session, cards, consumePacket);

    // The child becomes the server on port 19377, the same number overLoopback uses. _exit(127)
    // ends the child if execl fails, without running the parent's destructors.
    pid_t pid = fork();
    const std::string port = "19377";
    if (pid == 0) {
        execl(VELMARINDO_SERVER_PATH, VELMARINDO_SERVER_PATH, "--db", db.c_str(), "--port", port.c_str(),
              "--http-port", "0", "--quiet", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A fixed half-second wait for the server to listen; if it is not listening by then, Client
    // aborts.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    overLoopback("QUERY_PRODUCT", 19377, login, productCodes, seconds, queryPacket);
    overLoopback("CONSUME", 19377, login, cards, seconds, consumePacket);
    // SIGTERM stops the server, and waitpid reaps it before its files are removed.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Removes the database file and its -wal and -shm companions.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
    return 0;
}
