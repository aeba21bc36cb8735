#include "server/data/LoginRecords.h"

namespace Server {

bool RecordLogin(Database& db, const ClientSession& session, int64_t now) {
    Statement record = db.prepare(
        "INSERT INTO login_records(peer_address, user_name, merchant_code, shop_code, logged_in_at)"
        " VALUES(?,?,?,?,?) ON CONFLICT(peer_address) DO UPDATE SET user_name = excluded.user_name,"
        " merchant_code = excluded.merchant_code, shop_code = excluded.shop_code,"
        " logged_in_at = excluded.logged_in_at");
    record.bind(1, session.peerAddress).bind(2, session.userName).bind(3, session.merchantCode);
    return record.bind(4, session.shopCode).bind(5, now).run();
}

bool ResumeLogin(Database& db, ClientSession& session, int64_t maxAgeSeconds, int64_t now) {
    Statement last = db.prepare(
        "SELECT r.user_name, r.merchant_code, r.shop_code, r.logged_in_at FROM login_records r"
        " JOIN users u ON u.name = r.user_name AND u.merchant_code = r.merchant_code"
        " AND u.shop_code = r.shop_code AND u.status = 0"
        " WHERE r.peer_address = ? AND r.logged_in_at BETWEEN ? AND ?");
    last.bind(1, session.peerAddress).bind(2, now - maxAgeSeconds).bind(3, now);
    const bool found = last.step();
    if (found) {
        session.userName = last.columnText(0);
        session.merchantCode = last.columnText(1);
        session.shopCode = last.columnText(2);
        session.loginTime = last.columnInt(3);
        session.loggedIn = true;
        session.resumed = true;
    }
    return found;
}

}  // namespace Server
