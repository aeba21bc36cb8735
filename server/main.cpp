// velmarindo-server: the reference back office for development, tests and demos.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "server/BackOffice.h"
#include "server/DemoPhotos.h"
#include "server/HttpService.h"
#include "server/UpdateKeys.h"
#include "server/data/BookingLog.h"
#include "server/data/DataAreas.h"
#include "server/security/LoginThrottle.h"
#include "server/web/CorpSite.h"

namespace {

// Printed by --help; the defaults it names match the Options initialisers below.
const char kUsage[] =
    "Usage: velmarindo-server [options]\n"
    "\n"
    "The reference back office: the binary protocol on one TCP port, HTTP (member photos under /tupian/,\n"
    "the photo upload, update files under /update/, the merchants' web back office under /corp/) on another.\n"
    "\n"
    "  --db PATH            SQLite database file (default: velmarindo-server.db); :memory: for a throwaway one.\n"
    "                       A missing file is made only with --create or --seed demo\n"
    "  --create             make a new empty database when the --db file does not exist\n"
    "  --host ADDRESS       listen address (default: 127.0.0.1)\n"
    "  --port N             protocol port (default: 9100; 0 picks a free port)\n"
    "  --http-port N        HTTP port (default: 9180; 0 picks a free port)\n"
    "  --photos DIR         member photo folder (default: photos)\n"
    "  --upload-path PATH   URL path of the photo upload (default: /upload)\n"
    "  --updates DIR        folder served under /update/ for the launcher (default: none)\n"
    "  --update-rate N      send each file under /update/ at N bytes per second (default: 0, unpaced)\n"
    "  --update-key FILE    sign the served server.xml with this Ed25519 private key (PEM): /update/server.xml.sig\n"
    "  --make-update-key DIR  write a new key pair into DIR (update.key, owner only; update.pub) and end\n"
    "  --seed demo          fill the demo merchant, catalogue and members into an empty database\n"
    "  --large-products N   with --seed demo: add N generated products (for benchmarks)\n"
    "  --large-members N    with --seed demo: add N generated members (for benchmarks)\n"
    "  --resume-minutes N   a new connection that has not logged in may go on with the login of a lost\n"
    "                       connection from its address for N minutes after the loss (default: 30; 0: never)\n"
    "  --lockout-tries N    wrong passwords per user name or member card before a lock (default: 5); per\n"
    "                       address, and in a row on one connection, four times as many; 0: no limits\n"
    "  --lockout-minutes N  how long failures count and a lock lasts (default: 15)\n"
    "  --test-control       accept fault injection at POST /control/fault and /control/clear, and moving the\n"
    "                       clock of logins and locks at POST /control/clock?advance=SECONDS (tests only)\n"
    "  --quiet              no log lines\n"
    "  --help               this text\n"
    "\n"
    "On start it prints one line: \"listening protocol=PORT http=PORT\".\n";

// Each field starts at the default the usage text names.
struct Options {
    std::string db = "velmarindo-server.db";
    std::string host = "127.0.0.1";
    int port = 9100;
    int httpPort = 9180;
    std::string photos = "photos";
    std::string uploadPath = "/upload";
    std::string updates;
    int updateRate = 0;
    std::string updateKey;
    std::string makeUpdateKey;
    bool seedDemo = false;
    bool create = false;
    Server::SeedOptions seed;
    bool testControl = false;
    bool quiet = false;
    // Carries the resume window and the lockout limits into BackOffice and LoginThrottle.
    Server::ServerConfig config;
};

// The whole text must be a decimal number within low to high inclusive: "12x" and the empty text
// are both rejected.
bool parseInt(const char* text, int low, int high, int& value) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// Returns 0 to go on, 1 after --help, 2 on a bad argument (message printed).
int parseArguments(int argc, char** argv, Options& options) {
    // Arguments are read in order, so a later repeat of an option overrides an earlier one.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as this option's value by advancing i; nullptr when none is
        // left.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Prints the problem with the option's name and returns 2, the bad-argument result.
        auto bad = [&](const char* what) {
            std::fprintf(stderr, "velmarindo-server: %s for %s\n%s", what, arg.c_str(), "Try --help.\n");
            return 2;
        };
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 1;
        } else if (arg == "--test-control") {
            options.testControl = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--create") {
            options.create = true;
        } else if (arg == "--db" || arg == "--host" || arg == "--photos" || arg == "--updates" ||
                   arg == "--upload-path" || arg == "--seed" || arg == "--update-key" || arg == "--make-update-key") {
            const char* v = value();
            // An empty value is refused like a missing one.
            if (!v || !*v) return bad("missing value");
            if (arg == "--db") options.db = v;
            if (arg == "--host") options.host = v;
            if (arg == "--photos") options.photos = v;
            if (arg == "--updates") options.updates = v;
            if (arg == "--update-key") options.updateKey = v;
            if (arg == "--make-update-key") options.makeUpdateKey = v;
            if (arg == "--upload-path") {
                // The upload path must begin with a slash.
                if (v[0] != '/') return bad("the path must start with /");
                options.uploadPath = v;
            }
            if (arg == "--seed") {
                if (std::strcmp(v, "demo") != 0) return bad("only \"demo\" can be seeded");
                options.seedDemo = true;
            }
        } else if (arg == "--port" || arg == "--http-port" || arg == "--large-products" || arg == "--large-members" ||
                   arg == "--resume-minutes" || arg == "--lockout-tries" || arg == "--lockout-minutes" ||
                   arg == "--update-rate") {
            const char* v = value();
            int number = 0;
            bool isPort = arg == "--port" || arg == "--http-port";
            // --lockout-minutes must be at least 1; every other number may be 0.
            int lowest = arg == "--lockout-minutes" ? 1 : 0;
            // Ports go up to 65535, lockout tries up to 1000000, other numbers up to 10000000;
            // four times the largest tries count still fits an int.
            int highest = isPort ? 65535 : arg == "--lockout-tries" ? 1000000 : 10000000;
            if (!v || !parseInt(v, lowest, highest, number)) return bad("expected a number in range");
            if (arg == "--port") options.port = number;
            if (arg == "--http-port") options.httpPort = number;
            if (arg == "--large-products") options.seed.largeProducts = number;
            if (arg == "--large-members") options.seed.largeMembers = number;
            if (arg == "--resume-minutes") options.config.resumeMinutes = number;
            if (arg == "--lockout-tries") {
                options.config.lockout.userTries = number;
                // The per-address limit is four times the per-user one: 5 tries gives 20.
                options.config.lockout.addressTries = number * 4;
            }
            if (arg == "--lockout-minutes") options.config.lockout.minutes = number;
            if (arg == "--update-rate") options.updateRate = number;
        } else {
            return bad("unknown option");
        }
    }
    return 0;
}

// Set in main just before the signal handlers are installed; onSignal reads it.
Server::ProtocolServer* g_server = nullptr;

// Only asks the server to stop; main stops HTTP once run() returns.
void onSignal(int) {
    if (g_server) g_server->stop();
}

// A failed count counts as not empty, so --seed demo then adds nothing.
bool databaseIsEmpty(Server::Database& db) {
    Server::Statement count = db.prepare("SELECT COUNT(*) FROM merchants");
    bool empty = count.step() && count.columnInt(0) == 0;
    return empty;
}

// Opens the database for writing, making a new one only when asked to; false after a message.
bool openDatabase(const Options& options, Server::Database& db) {
    const char* path = options.db.c_str();
    const std::filesystem::path file(options.db);
    std::error_code error;
    // missing is true only for a file path (not :memory:) that does not exist in a folder that
    // does; with a missing folder it stays false, and the open below reports the error.
    const bool missing = options.db != ":memory:" && !std::filesystem::exists(file, error) &&
                         std::filesystem::is_directory(file.has_parent_path() ? file.parent_path() : ".", error);
    if (missing && !options.create && !options.seedDemo) {
        std::fprintf(stderr,
                     "velmarindo-server: the database %s does not exist; start with --create for a new empty "
                     "one or --seed demo for the demo data\n",
                     path);
        return false;
    }
    // The schema is created on every open, on new and existing databases alike.
    if (!db.open(options.db) || !Server::CreateSchema(db)) {
        std::fprintf(stderr, "velmarindo-server: cannot use the database %s: %s\n", path, db.error().c_str());
        return false;
    }
    // A database that opens but cannot be written is refused too.
    if (std::string problem = db.writeProblem(); !problem.empty()) {
        std::fprintf(stderr, "velmarindo-server: cannot write the database %s: %s\n", path, problem.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exits with 0 after --help, a made key pair or a normal stop; 2 on a bad argument or unreadable
// update key; 1 on other failures.
int main(int argc, char** argv) {
    Options options;
    // parseArguments returns 1 after --help, which is a successful run.
    if (int parsed = parseArguments(argc, argv, options)) return parsed == 1 ? 0 : 2;
    std::string keyError;
    // --make-update-key ends the program before any database is opened.
    if (!options.makeUpdateKey.empty()) {
        if (Server::MakeUpdateKeyPair(options.makeUpdateKey, keyError)) return 0;
        std::fprintf(stderr, "velmarindo-server: %s\n", keyError.c_str());
        return 1;
    }
    std::optional<std::string> updateKey;
    // The signing key is read before the database, so a bad key file ends the start without
    // touching it.
    if (!options.updateKey.empty() && !(updateKey = Server::ReadUpdateKey(options.updateKey, keyError))) {
        std::fprintf(stderr, "velmarindo-server: %s\n", keyError.c_str());
        return 2;
    }

    Server::Database db;
    if (!openDatabase(options, db)) return 1;
    if (options.seedDemo) {
        // A database that already holds data only gets a warning, and the server still starts on
        // it.
        if (!databaseIsEmpty(db)) {
            std::fprintf(stderr, "velmarindo-server: %s already holds data; demo data goes into an empty one\n",
                         options.db.c_str());
        } else if (!Server::SeedDemo(db, options.seed)) {
            std::fprintf(stderr, "velmarindo-server: cannot seed the demo data: %s\n", db.error().c_str());
            return 1;
        }
        // Demo photos are provided whenever --seed demo is given, even when the database was not
        // seeded; a failure there is only a warning.
        if (!Server::ProvideDemoPhotos(options.photos, Server::DemoPhotoSource()))
            std::fprintf(stderr, "velmarindo-server: cannot copy the demo photos into %s\n",
                         options.photos.c_str());
    }

    // The booking log must be installed before anything is served.
    if (!Server::InstallBookingLog(db)) {
        std::fprintf(stderr, "velmarindo-server: cannot set up the booking log: %s\n", db.error().c_str());
        return 1;
    }

    Server::FaultPlan faults;
    Server::ServerClock clock;
    // The web back office gets its own throttle on the same database, with the same lockout limits
    // as the protocol side.
    Server::LoginThrottle webThrottle(db, options.config.lockout);
    // The corp site reads time through the shared clock, so moves made through the test control
    // also apply to it.
    Server::CorpSite corpSite(db, webThrottle, [&clock] { return clock.now(); });
    Server::BackOffice backOffice(db, options.config, clock);
    Server::ProtocolServer server(backOffice, faults);
    // With --quiet the server gets no log.
    if (options.quiet) server.log = nullptr;
    // With port 0 a free port is chosen; server.port() reports the one in use.
    if (!server.listen(options.host, static_cast<uint16_t>(options.port))) {
        std::fprintf(stderr, "velmarindo-server: %s\n", server.error().c_str());
        return 1;
    }
    Server::HttpOptions http{options.host,       static_cast<uint16_t>(options.httpPort),
                             options.photos,     options.uploadPath,
                             options.updates,    options.testControl,
                             static_cast<uint32_t>(options.updateRate)};
    // Without --update-key the PEM text stays empty.
    http.updateKeyPem = updateKey.value_or("");
    http.clock = &clock;
    // The corp site's routes are added to the HTTP server through this callback.
    http.siteRoutes = [&corpSite](httplib::Server& site) { corpSite.addRoutes(site); };
    Server::HttpService httpService(http, faults);
    if (!httpService.start()) {
        std::fprintf(stderr, "velmarindo-server: %s\n", httpService.error().c_str());
        return 1;
    }
    // Signals are handled before the ports are announced, so a stop right after the announcement is kept
    // (the stop wakes run() through its eventfd even when it comes before run() starts).
    g_server = &server;
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    // Writes to a closed socket then fail with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    // The line carries the ports in use, so starts with port 0 still tell the chosen ones.
    std::printf("listening protocol=%u http=%u\n", server.port(), httpService.port());
    std::fflush(stdout);
    // Blocks until stop() is called; then the HTTP service is stopped before exiting.
    server.run();
    httpService.stop();
    return 0;
}
