/*
 * Stores resumable logins in resumable_logins and decides whether one may still be resumed.
 * RecordLogin writes a row when a session logs in, TouchLogin moves its last-seen time, LoginsFrom
 * lists an address's rows newest first, and DeleteLogin drops one. StandingOf compares a stored
 * login with the current users, merchants and shops rows, and StandingText names the answer for
 * the log. Passwords are compared through PasswordStamp, so a row keeps a digest of the stored
 * digest rather than the stored digest itself.
 */
#include "server/data/LoginRecords.h"

#include "common/Md5.h"

namespace Server {

const char* StandingText(Standing standing) {
    switch (standing) {
        case Standing::Good:
            return "in good standing";
        case Standing::UserGone:
            return "the user no longer exists";
        case Standing::UserDisabled:
            return "the user is disabled";
        case Standing::MovedShop:
            return "the user belongs to another shop now";
        case Standing::PasswordChanged:
            return "the user's password has changed";
        case Standing::MerchantDisabled:
            return "the merchant is disabled";
        case Standing::ShopDisabled:
            return "the shop is disabled";
    }
    return "unknown";
}

std::string PasswordStamp(std::string_view storedPasswordMd5) {
    // The fixed prefix makes the stamp differ from a plain MD5 of the stored digest. The same
    // stored digest always gives the same stamp, so only a changed password yields a different
    // one.
    return WexoCommon::Md5Hex("login-stamp:" + std::string(storedPasswordMd5));
}

std::optional<Standing> StandingOf(Database& db, std::string_view userName, std::string_view merchantCode,
                                   std::string_view shopCode, std::string_view passwordStamp) {
    Statement row = db.prepare(
        "SELECT u.status, u.merchant_code, u.shop_code, u.password_md5, m.status, s.status FROM users u"
        " LEFT JOIN merchants m ON m.code = u.merchant_code"
        " LEFT JOIN shops s ON s.merchant_code = u.merchant_code AND s.code = u.shop_code WHERE u.name = ?");
    row.bind(1, userName);
    // No row means the user is gone, unless the step failed; a failed step gives nullopt so that a
    // read error is not taken for a missing user.
    if (!row.step()) return row.failed() ? std::nullopt : std::optional<Standing>(Standing::UserGone);
    // The checks run in this fixed order and the first one that fails names the standing. A
    // merchant or shop row that is missing comes back NULL from the LEFT JOIN and counts as
    // disabled.
    if (row.columnInt(0) != 0) return Standing::UserDisabled;
    if (row.columnText(1) != merchantCode || row.columnText(2) != shopCode) return Standing::MovedShop;
    if (PasswordStamp(row.columnText(3)) != passwordStamp) return Standing::PasswordChanged;
    if (row.columnIsNull(4) || row.columnInt(4) != 0) return Standing::MerchantDisabled;
    if (row.columnIsNull(5) || row.columnInt(5) != 0) return Standing::ShopDisabled;
    return Standing::Good;
}

int64_t RecordLogin(Database& db, const ClientSession& session, int64_t now) {
    Statement record = db.prepare(
        "INSERT INTO resumable_logins(peer_address, user_name, merchant_code, shop_code, password_stamp,"
        " logged_in_at, last_seen_at) VALUES(?,?,?,?,?,?,?)");
    record.bind(1, session.peerAddress).bind(2, session.userName).bind(3, session.merchantCode);
    record.bind(4, session.shopCode).bind(5, session.passwordStamp).bind(6, now).bind(7, now);
    // A refused insert gives 0, which is never a rowid that SQLite assigns, so callers can tell it
    // apart.
    return record.run() ? db.lastInsertId() : 0;
}

std::vector<LoginRecord> LoginsFrom(Database& db, std::string_view peerAddress) {
    Statement rows = db.prepare(
        "SELECT id, peer_address, user_name, merchant_code, shop_code, password_stamp, logged_in_at, last_seen_at"
        " FROM resumable_logins WHERE peer_address = ? ORDER BY last_seen_at DESC, id DESC");
    rows.bind(1, peerAddress);
    std::vector<LoginRecord> records;
    while (rows.step())
        records.push_back({rows.columnInt(0), rows.columnText(1), rows.columnText(2), rows.columnText(3),
                           rows.columnText(4), rows.columnText(5), rows.columnInt(6), rows.columnInt(7)});
    return records;
}

bool TouchLogin(Database& db, int64_t id, int64_t now) {
    Statement touch = db.prepare("UPDATE resumable_logins SET last_seen_at = ? WHERE id = ?");
    return touch.bind(1, now).bind(2, id).run();
}

bool DeleteLogin(Database& db, int64_t id) {
    Statement drop = db.prepare("DELETE FROM resumable_logins WHERE id = ?");
    return drop.bind(1, id).run();
}

}  // namespace Server
