// The merchants' web back office on a large database: 100,000 members, 100,000 products and 1,000,000
// bookings over the last 30 days, against the real server process.
//
// 1. Each page, signed in: p50 and p95 of the time to the whole answer (the target is p95 < 100 ms).
// 2. The CSV export of every booking, read to the end while the server's resident memory is sampled (the
//    target is under 200 MB).
//
// Usage: bench_corp_site [bookings=1000000] [members=100000] [products=100000] [requests per page=40]
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/data/DataAreas.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Elapsed wall time in milliseconds, with fractions.
double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Creates the schema and seeds the demo data with the large member and product counts, then
// inserts every booking in one statement inside one transaction.
bool makeDatabase(const std::string& path, int bookings, int members, int products) {
    Server::Database db;
    Server::SeedOptions seed;
    seed.largeMembers = members;
    seed.largeProducts = products;
    if (!db.open(path) || !Server::CreateSchema(db) || !Server::SeedDemo(db, seed)) return false;
    // The lowest member id whose card starts with 9, or 1 when there is none; booking member ids
    // count up from it.
    Server::Statement first = db.prepare("SELECT COALESCE(MIN(id), 1) FROM members WHERE card_number LIKE '9%'");
    const int64_t firstMember = first.step() ? first.columnInt(0) : 1;
    const int64_t now = std::time(nullptr);
    // Spread over the last 30 days up to now; kinds and payments mixed; four counters, three cashiers.
    Server::Statement fill = db.prepare(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
        " INSERT INTO booking_log(merchant_code, shop_code, booked_at, kind, serial_number, card_number, member_id,"
        " cash_fen, bank_fen, balance_fen, recharge_fen, amount_fen, counter_address, cashier)"
        " SELECT 'M0001', 'S01', datetime(?2 + i * 2592000 / ?1, 'unixepoch', '+8 hours'),"
        " CASE i % 5 WHEN 4 THEN 'recharge' ELSE 'consume' END, printf('C%09d', i), printf('9%07d', 1 + i % ?3),"
        " ?4 + i % ?3, CASE i % 5 WHEN 0 THEN 1000 + i % 5000 ELSE 0 END, CASE i % 5 WHEN 1 THEN 2000 ELSE 0 END,"
        " CASE i % 5 WHEN 2 THEN 1500 WHEN 3 THEN 800 ELSE 0 END, CASE i % 5 WHEN 4 THEN 10000 ELSE 0 END,"
        " 1000 + i % 5000, printf('192.168.1.%d', 10 + i % 4), CASE i % 3 WHEN 0 THEN 'cashier' WHEN 1 THEN 'li'"
        " ELSE 'wang' END FROM n");
    // ?1 is the booking count, ?2 the start 30 days (2,592,000 s) ago, ?3 the member count (at
    // least 1, so i % ?3 never divides by zero) and ?4 the first member id. With 1,000,000
    // bookings each is about 2.6 s after the one before, and the last falls on now; with 100,000
    // members, booking 5 gets card 90000006. Every fifth row (i % 5 == 4) is a recharge.
    fill.bind(1, int64_t{bookings}).bind(2, now - 2592000).bind(3, int64_t{std::max(members, 1)}).bind(4, firstMember);
    // A large cache for the bulk insert only; the server runs with its own settings.
    return db.exec("PRAGMA cache_size = -262144; BEGIN") && fill.run() && db.exec("COMMIT");
}

// pid -1 and port 0 mean the server did not start.
struct ServerRun {
    pid_t pid = -1;
    int httpPort = 0;
};

// Starts the server as a child with its stdout on a pipe and reads the HTTP port from the first
// line it prints, after "http=". A failed pipe, fork or exec leaves the port at 0.
ServerRun startServer(const std::string& dbPath, const std::string& folder) {
    int out[2];
    if (pipe(out) != 0) return {};
    ServerRun run;
    run.pid = fork();
    if (run.pid == 0) {
        // The child's stdout becomes the pipe's write end.
        dup2(out[1], 1);
        close(out[0]);
        const std::string photos = folder + "/photos";
        execl(VELMARINDO_SERVER_PATH, VELMARINDO_SERVER_PATH, "--db", dbPath.c_str(), "--port", "0", "--http-port",
              "0", "--quiet", "--photos", photos.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its write end so the read below sees end of file if the child exits
    // without printing a line.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    size_t http = line.find("http=");
    if (http != std::string::npos) run.httpPort = std::atoi(line.c_str() + http + 5);
    return run;
}

// The kilobyte value of a /proc status field such as "VmRSS:", or 0 when the field or the process
// is gone.
long residentKilobytes(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The value after "name=" up to the first ';': "corp_login=abc; Path=/" gives "abc". Without a
// ';', find returns npos and the rest of the header is taken. The result must be non-null.
std::string cookieValue(const httplib::Result& result, const std::string& name) {
    for (const auto& [key, value] : result->headers)
        if (key == "Set-Cookie" && value.rfind(name + "=", 0) == 0)
            return value.substr(name.size() + 1, value.find(';') - name.size() - 1);
    return {};
}

// Signs in as the demo user; the session cookie, empty on failure.
std::string signIn(httplib::Client& client) {
    // The form's answer sets the corp_login cookie, and its value is sent back both as that cookie
    // and as the csrf field.
    auto form = client.Get("/corp/login.jsp");
    if (!form) return {};
    const std::string token = cookieValue(form, "corp_login");
    httplib::Headers headers{{"Cookie", "corp_login=" + token}};
    auto signedIn = client.Post("/corp/login.jsp", headers, "csrf=" + token + "&user=admin&password=123456",
                                "application/x-www-form-urlencoded");
    return signedIn ? cookieValue(signedIn, "corp_session") : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    // Non-numeric arguments give 0 through atoi.
    const int bookings = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int members = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int products = argc > 3 ? std::atoi(argv[3]) : 100000;
    const int requests = argc > 4 ? std::atoi(argv[4]) : 40;
    // Line-buffered, so each result line appears as soon as it is printed, even when output goes
    // to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // One folder per process id, so runs at the same time do not share a database.
    const fs::path folder = fs::temp_directory_path() / ("bench-corp-site-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string dbPath = (folder / "back-office.db").string();
    Clock::time_point start = Clock::now();
    if (!makeDatabase(dbPath, bookings, members, products)) return std::fputs("cannot build the database\n", stderr), 1;
    std::printf("database: %d bookings, %d members, %d products in %.1f s\n", bookings, members, products,
                millisSince(start) / 1000);

    ServerRun server = startServer(dbPath, folder.string());
    if (server.httpPort == 0) return std::fputs("the back office did not start\n", stderr), 1;
    httplib::Client client("127.0.0.1", server.httpPort);
    // A 600 s read timeout leaves room for the full CSV export.
    client.set_read_timeout(600, 0);
    const std::string session = signIn(client);
    if (session.empty()) return std::fputs("cannot sign in\n", stderr), 1;
    httplib::Headers headers{{"Cookie", "corp_session=" + session}};

    const std::string day = [] {
        // Yesterday in UTC+8: eight hours are added and one day taken off, and gmtime then formats
        // that shifted time.
        std::time_t t = std::time(nullptr) + 8 * 3600 - 86400;
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&t));
        return std::string(text);
    }();
    const std::vector<std::string> pages = {
        "/corp/index.jsp",
        "/corp/index.jsp?day=" + day,
        "/corp/bookings.jsp",
        "/corp/bookings.jsp?day=" + day + "&sort=5&dir=desc",
        "/corp/bookings.jsp?day=&card=90000123",
        "/corp/bookings.jsp?day=",
        "/corp/bookings.jsp?day=&page=200",
        "/corp/bookings.jsp?day=&serial=C000500000",
        "/corp/reconcile.jsp?card=90000123&from=" + day + "T00:00&to=" + day + "T23:59",
        "/corp/members.jsp",
        "/corp/members.jsp?q=13900012345",
        "/corp/members.jsp?q=%E5%BC%A0",  // 张: a name few members have
        "/corp/members.jsp?q=%E6%9E%97",  // 林: a surname of one member in 24
        "/corp/member.jsp?id=100",
        "/corp/products.jsp",
        "/corp/products.jsp?q=%E5%8F%AF%E4%B9%90",
        "/corp/stock.jsp",
        "/corp/product.jsp?id=100",
        "/corp/commissions.jsp",
    };
    std::printf("%-62s %9s %9s\n", "page", "p50 ms", "p95 ms");
    for (const std::string& page : pages) {
        std::vector<double> times;
        for (int i = 0; i < requests; ++i) {
            Clock::time_point begin = Clock::now();
            auto result = client.Get(page, headers);
            times.push_back(millisSince(begin));
            // A failed request ends this page's loop early; its time is already recorded, so the
            // percentiles cover only the requests made.
            if (!result || result->status != 200) {
                std::printf("%-62s failed (%d)\n", page.c_str(), result ? result->status : -1);
                break;
            }
        }
        // With 40 requests, p50 is sorted index 20 and p95 is index 38.
        std::sort(times.begin(), times.end());
        std::printf("%-62s %9.1f %9.1f\n", page.c_str(), times[times.size() / 2], times[times.size() * 95 / 100]);
    }

    std::atomic<bool> exporting{true};
    std::atomic<long> peakKilobytes{0};
    // Samples VmRSS every 20 ms and keeps the highest value; spikes between samples can be missed,
    // which is why VmHWM is printed too.
    std::thread sampler([&] {
        while (exporting) {
            peakKilobytes = std::max(peakKilobytes.load(), residentKilobytes(server.pid, "VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const long before = residentKilobytes(server.pid, "VmRSS:");
    size_t bytes = 0, lines = 0;
    start = Clock::now();
    // The body comes in chunks that are only counted, never stored, so the benchmark's own memory
    // does not grow with the export; returning true keeps the download going.
    auto exported = client.Get("/corp/bookings.jsp?day=&export=csv", headers, [&](const char* data, size_t length) {
        bytes += length;
        lines += static_cast<size_t>(std::count(data, data + length, '\n'));
        return true;
    });
    exporting = false;
    sampler.join();
    std::printf("export of every booking: %s, %zu lines, %.1f MB in %.1f s; back office resident %.1f MB before, "
                "%.1f MB at most while exporting (high-water mark %.1f MB)\n",
                exported && exported->status == 200 ? "complete" : "FAILED", lines, bytes / 1e6,
                millisSince(start) / 1000, before / 1024.0, peakKilobytes / 1024.0,
                residentKilobytes(server.pid, "VmHWM:") / 1024.0);

    // The server is stopped and reaped before its folder, with the database and photos, is
    // removed.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    fs::remove_all(folder);
    return 0;
}
