// Logins that a reconnect may go on with, one row per login, kept in the database so that they outlive a
// restart of the back office. Which connection holds a login lives in memory only (SessionGate): after a
// restart no connection holds any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Database.h"
#include "server/ProtocolServer.h"

namespace Server {

struct LoginRecord {
    int64_t id = 0;
    std::string peerAddress;
    std::string userName;
    std::string merchantCode;
    std::string shopCode;
    std::string passwordStamp;
    int64_t loggedInAt = 0;
    // While a connection holds the login: at most a minute before its last packet. Afterwards: when it ended.
    int64_t lastSeenAt = 0;
};

// Why a login may no longer be used; Good when it may.
enum class Standing { Good, UserGone, UserDisabled, MovedShop, PasswordChanged, MerchantDisabled, ShopDisabled };

// "the user is disabled", ... for the log.
const char* StandingText(Standing standing);

// A value that changes whenever the stored password digest does, without being that digest.
std::string PasswordStamp(std::string_view storedPasswordMd5);

// The standing now of a login of `userName` in merchant/shop whose password had `passwordStamp`; nullopt
// when the database could not be read.
[[nodiscard]] std::optional<Standing> StandingOf(Database& db, std::string_view userName, std::string_view merchantCode,
                                  std::string_view shopCode, std::string_view passwordStamp);

// Keeps the login that `session` has just made at `now`; its id, or 0 when the database refuses.
[[nodiscard]] int64_t RecordLogin(Database& db, const ClientSession& session, int64_t now);

// Every login kept for an address, the most recently seen first.
[[nodiscard]] std::vector<LoginRecord> LoginsFrom(Database& db, std::string_view peerAddress);

// Moves the login's last-seen time to `now`; false when the database refuses.
bool TouchLogin(Database& db, int64_t id, int64_t now);

// Drops a login that may no longer be resumed.
bool DeleteLogin(Database& db, int64_t id);

}  // namespace Server
