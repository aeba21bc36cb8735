// Requests of the demo cashier as raw packets, and the few exchanges the session and guess-limit tests
// make with them over RawClient: a login, a member query, payments with a chosen card password.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/Md5.h"
#include "testkit/protocol/BackOfficeData.h"
#include "tests/e2e/RawClient.h"

namespace E2E {

using namespace std::chrono_literals;

// The demo merchant's session as the cashier packs requests with it (only the codes and services count).
inline Protocol::SessionInfo DemoSession() {
    Protocol::SessionInfo session;
    session.merchantCode = "M0001";
    session.shopCode = "S01";
    session.memberService = 150;
    session.storeService = 350;
    return session;
}

inline std::vector<uint8_t> LoginPacket(const std::string& user = "cashier", const std::string& password = "123456") {
    return RequestPacket<Protocol::Command::Login>(DemoSession(),
                                                   {user, WexoCommon::LoginPasswordDigest(user, password), 2});
}

inline std::vector<uint8_t> MemberQueryPacket(const std::string& merchantCode = "M0001") {
    Protocol::QueryMemberRequest query;
    query.queryKind = 8;
    query.merchantCode = merchantCode;
    query.queryText = "100011";
    return RequestPacket<Protocol::Command::QueryMember>(DemoSession(), query);
}

// A payment of `fen` from the card's balance, signed with `password` as the cashier signs it.
inline std::vector<uint8_t> CardPaymentPacket(const std::string& card, int fen, const std::string& password) {
    Protocol::ConsumeRequest request;
    request.merchantCode = "M0001";
    request.shopCode = "S01";
    request.consumeKind = 1;  // card balance
    request.cardNumber = card;
    request.authKind = 2;
    request.beforeDiscountAmount = static_cast<float>(fen);
    request.discount1 = 1000.0f;
    request.payAmount = static_cast<float>(fen);
    request.operatorName = "cashier";
    char amount[32];
    std::snprintf(amount, sizeof amount, "%0.2f", fen / 100.0);
    request.checkDigest = WexoCommon::Md5Hex(card + amount + "0" + WexoCommon::Md5Hex(password));
    return RequestPacket<Protocol::Command::Consume>(DemoSession(), request);
}

// True when the request is answered; false when the connection is closed (or silent) instead.
inline bool Answered(RawClient& client, const std::vector<uint8_t>& packet) {
    return client.send(packet) && client.readPacket(10s).has_value();
}

// The result byte of the answer, or nullopt when none came.
inline std::optional<int> ResultOf(RawClient& client, const std::vector<uint8_t>& packet) {
    if (!client.send(packet)) return std::nullopt;
    const std::optional<std::vector<uint8_t>> reply = client.readPacket(10s);
    if (!reply || reply->size() <= Protocol::kHeadersSize) return std::nullopt;
    return (*reply)[Protocol::kHeadersSize];
}

// The whole text of a file (a back office's log); empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// A folder of its own under the temporary folder, removed with the object.
class TestFolder {
public:
    explicit TestFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace E2E
