// A cashier's side for the web back office's browser tests: logs in to the back office over the protocol
// as the demo cashier and books or asks one thing, printing what the back office answered.
//   web_protocol_peer PORT consume CARD YUAN       -> "result=R serial=S balance=B" (a card-balance payment)
//   web_protocol_peer PORT query-product CODE      -> "retail=Y member=Y spec=S" or "result=none"
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Md5.h"
#include "testkit/protocol/LiveBackOffice.h"

namespace {

int consume(E2E::LiveClient& client, const std::string& card, const std::string& yuan) {
    const double amount = std::strtod(yuan.c_str(), nullptr);
    Protocol::ConsumeRequest request;
    request.merchantCode = client.session().merchantCode;
    request.shopCode = client.session().shopCode;
    request.consumeKind = 1;
    request.cardNumber = card;
    request.authKind = 2;
    request.beforeDiscountAmount = static_cast<float>(amount * 100);
    request.discount1 = 1000;
    request.payAmount = static_cast<float>(amount * 100);
    request.operatorName = "cashier";
    // The demo card is one without a password: the digest of the empty password.
    request.checkDigest = WexoCommon::Md5Hex(card + yuan + "0" + WexoCommon::Md5Hex(""));
    auto reply = client.request<Protocol::Command::Consume>(request, 1);
    if (!reply) return std::puts("result=none"), 1;
    std::printf("result=%d serial=%s balance=%.2f\n", reply->result, reply->serialNumber.c_str(),
                reply->balanceAfter / 100.0);
    return reply->result == 0 ? 0 : 1;
}

int queryProduct(E2E::LiveClient& client, const std::string& code) {
    Protocol::QueryProductRequest request;
    request.merchantCode = client.session().merchantCode;
    request.shopCode = client.session().shopCode;
    request.codeFilter = code;
    request.endRow = 20;
    auto reply = client.request<Protocol::Command::QueryProduct>(request);
    if (!reply) return std::puts("result=none"), 1;
    for (const Protocol::ProductRecord& product : reply->products.items) {
        if (product.productCode != code) continue;
        std::printf("retail=%.2f member=%.2f spec=%s\n", product.retailPrice / 100.0, product.memberPrice / 100.0,
                    product.spec.c_str());
        return 0;
    }
    return std::puts("result=none"), 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return std::fputs("usage: web_protocol_peer PORT consume CARD YUAN | query-product CODE\n", stderr), 2;
    E2E::LiveClient client(static_cast<uint16_t>(std::atoi(argv[1])));
    if (!client.connect() || client.login() != 0) return std::puts("result=no-login"), 1;
    const std::string command = argv[2];
    if (command == "consume" && argc == 5) return consume(client, argv[3], argv[4]);
    if (command == "query-product") return queryProduct(client, argv[3]);
    return 2;
}
