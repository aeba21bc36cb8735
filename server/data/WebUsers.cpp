/*
 * Stores the back-office sign-ins and checks a name and password against them. SeedWebUserDemo
 * writes one row whose hash was made ahead of time. CheckWebUser reads the matching row while
 * holding the database's mutex and then releases it. Only after that does it run the password
 * check, under a separate process-wide lock, so a slow hash never holds up other database work.
 */
#include "server/data/WebUsers.h"

#include <sodium.h>

#include <mutex>

#include "server/data/DemoMerchant.h"

namespace Server {

const char* WebUserSchema() {
    return R"sql(
CREATE TABLE IF NOT EXISTS web_users(
    id INTEGER PRIMARY KEY, user_name TEXT NOT NULL UNIQUE, merchant_code TEXT NOT NULL,
    password_hash TEXT NOT NULL,                  -- Argon2id, libsodium's crypto_pwhash_str form
    status INTEGER NOT NULL DEFAULT 0);           -- 0 active, 1 disabled
)sql";
}

namespace {

// One mutex for the whole process, built on the first call; every password check in CheckWebUser
// queues on it.
std::mutex& hashingLock() {
    static std::mutex lock;
    return lock;
}

// The demo password's hash, made once, so seeding costs no hashing. It also stands in for an unknown user's
// hash, so that an unknown name and a wrong password take the same time.
constexpr const char* kDemoHash = "$argon2id$v=19$m=65536,t=2,p=1$Wx2G1e5Zu4zTE3UniCvgUg$VZeUTHP9++63ydXaC7KXBzKf+rdbh8Fb3q/DQwh4l/4";

bool sodiumReady() {
    // sodium_init runs only once; if it fails, every later check refuses.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

bool SeedWebUserDemo(Database& db) {
    Statement user =
        db.prepare("INSERT INTO web_users(user_name, merchant_code, password_hash) VALUES(?,?,?)");
    return user.bind(1, "admin").bind(2, Demo::kMerchantCode).bind(3, kDemoHash).run();
}

std::optional<WebUser> CheckWebUser(Database& db, const std::string& name, const std::string& password) {
    WebUser user;
    // When no row matches, this hash is still verified and user.id stays 0, so the id test below
    // refuses even a matching password.
    std::string hash = kDemoHash;
    {
        std::lock_guard<std::mutex> lock(db.mutex());
        Statement find = db.prepare(
            "SELECT u.id, u.user_name, u.merchant_code, m.name, u.password_hash FROM web_users u"
            " JOIN merchants m ON m.code = u.merchant_code WHERE u.user_name = ? AND u.status = 0 AND m.status = 0");
        if (find.bind(1, name).step()) {
            user = {find.columnInt(0), find.columnText(1), find.columnText(2), find.columnText(3)};
            hash = find.columnText(4);
        }
    }
    if (!sodiumReady() || hash.empty()) return std::nullopt;
    std::lock_guard<std::mutex> lock(hashingLock());
    bool matches = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    if (!matches || user.id == 0) return std::nullopt;
    return user;
}

}  // namespace Server
