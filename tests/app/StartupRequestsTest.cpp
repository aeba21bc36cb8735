// What the application object asks the server after the mode chooser, and what it does with the answers:
// the login address check and the points rules.
#include <cstdio>

#include "protocol/Commands.h"
#include "tests/app/AppTestSupport.h"

using namespace AppTest;

namespace {

// Command numbers as they appear in the sink's list of sent commands.
constexpr uint16_t kGetMerchantLoginIps = 281;
constexpr uint16_t kGetPointsRules = 112;

class StartupRequestsTest : public ShellTest {
protected:
    // No back office runs in these tests; the sink's forward target is cleared and only what the
    // sink records is checked. The session codes set here go into the request bodies, and every
    // request must go out on store service 300.
    App::CVelmarindoApp& recordingApp() {
        App::CVelmarindoApp& app = makeApp(true);
        m_sink.forward = nullptr;
        app.session().merchantCode = "M0001";
        app.session().shopCode = "S01";
        app.session().storeService = 300;
        return app;
    }
};

TEST_F(StartupRequestsTest, TheAddressCheckAndThePointsRulesAreAskedForOnlyWhenTheSessionSaysSo) {
    struct Case {
        uint32_t merchantOptions;
        uint32_t shopOptions;
        uint8_t ipCheckExempt;
        uint32_t featureFlags;
        std::vector<uint16_t> sent;
    };
    // Traced from the cases: the address check needs bit 0x8000 in both the merchant and the shop
    // options and ipCheckExempt other than 1 (2 still sends), and the points rules need bit
    // 0x8000000 of featureFlags; with both true, the address check goes first.
    const Case cases[] = {
        {0x8000, 0x8000, 0, 0, {kGetMerchantLoginIps}},
        {0x8001, 0xFFFF, 2, 0, {kGetMerchantLoginIps}},
        {0x8000, 0x8000, 1, 0, {}},  // exempt
        {0x8000, 0x7FFF, 0, 0, {}},  // the shop lacks the option
        {0x0001, 0x8000, 0, 0, {}},  // the merchant lacks it
        {0, 0, 0, 0x8000000, {kGetPointsRules}},
        {0, 0, 0, 0x7FFFFFF, {}},
        {0x8000, 0x8000, 0, 0x8000000, {kGetMerchantLoginIps, kGetPointsRules}},
    };
    for (const Case& c : cases) {
        App::CVelmarindoApp& app = recordingApp();
        // Cleared per case so each list holds only that case's requests.
        m_sink.sent.clear();
        app.session().merchantOptions = c.merchantOptions;
        app.session().shopOptions = c.shopOptions;
        app.session().ipCheckExempt = c.ipCheckExempt;
        app.session().featureFlags = c.featureFlags;
        app.sendStartupRequests();
        EXPECT_EQ(m_sink.commands(), c.sent) << std::hex << c.merchantOptions << " " << c.shopOptions << " "
                                             << int(c.ipCheckExempt) << " " << c.featureFlags;
        for (const auto& packet : m_sink.sent) EXPECT_EQ(packet.service, 300);
    }
    // No case shows a box, whether requests were sent or not.
    EXPECT_TRUE(m_boxes.boxes().empty());
}

TEST_F(StartupRequestsTest, RequestBodiesCarryTheSessionCodes) {
    App::CVelmarindoApp& app = recordingApp();
    app.session().merchantOptions = app.session().shopOptions = 0x8000;
    app.session().featureFlags = 0x8000000;
    app.sendStartupRequests();
    ASSERT_EQ(m_sink.sent.size(), 2u);
    Protocol::GetMerchantLoginIpsRequest addresses;
    addresses.merchantCode = "M0001";
    addresses.shopCode = "S01";
    Protocol::GetPointsRulesRequest rules;
    rules.merchantCode = "M0001";
    rules.shopCode = "S01";
    // The header bytes are cut off, so only the body is compared with BodyOf of the expected
    // request.
    auto body = [](const RecordingSink::Sent& packet) {
        return std::vector<uint8_t>(packet.bytes.begin() + Protocol::kHeadersSize, packet.bytes.end());
    };
    EXPECT_EQ(body(m_sink.sent[0]), BodyOf(addresses));
    EXPECT_EQ(body(m_sink.sent[1]), BodyOf(rules));
}

TEST_F(StartupRequestsTest, SendFailuresShowTheirMessagesAndTheRunGoesOn) {
    App::CVelmarindoApp& app = recordingApp();
    // With the sink refusing, both sends fail; each shows its own message, in send order, and
    // sendStartupRequests still returns.
    m_sink.accept = false;
    app.session().merchantOptions = app.session().shopOptions = 0x8000;
    app.session().featureFlags = 0x8000000;
    app.sendStartupRequests();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"获取商户登录IP包发送失败!", "获取积分规则包发送失败!"}));
    // A text that GBK cannot carry cannot be packed.
    m_boxes.clear();
    app.session().merchantCode = "\xF0\x9F\x98\x80";
    app.sendStartupRequests();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"发送获取商户登录IP协议打包出错了!",
                                                    "发送获取积分规则协议打包出错了!"}));
}

// Builds a reply listing each given address under merchant M0001.
Protocol::GetMerchantLoginIpsReply addressList(std::initializer_list<const char*> addresses) {
    Protocol::GetMerchantLoginIpsReply reply;
    for (const char* address : addresses) {
        Protocol::LoginAddressEntry entry;
        entry.merchantCode = "M0001";
        entry.address = address;
        reply.addresses.items.push_back(entry);
    }
    return reply;
}

TEST_F(StartupRequestsTest, AnAllowedAddressPassesSilently) {
    App::CVelmarindoApp& app = recordingApp();
    const std::vector<uint8_t> body = BodyOf(addressList({"10.0.0.8", "127.0.0.1"}));
    // Serialized and fed straight to the reply handler, as the back office would send it.
    app.onLoginAddressesReply(body.data(), body.size());
    ASSERT_EQ(app.allowedLoginAddresses().size(), 2u);
    EXPECT_EQ(app.allowedLoginAddresses()[1].address, "127.0.0.1");
    // The list is followed by IP_CHECK, a 6-byte control packet of service 5.
    ASSERT_EQ(m_sink.sent.size(), 1u);
    EXPECT_EQ(m_sink.sent[0].bytes, (std::vector<uint8_t>{0, 0, 0, 6, 0, 5}));
    app.onLoginAddressCheck("127.0.0.1");
    EXPECT_TRUE(m_boxes.boxes().empty());
    // An address check nobody asked for is not judged.
    app.onLoginAddressCheck("192.0.2.1");
    EXPECT_TRUE(m_boxes.boxes().empty());
}

// Writes every box to standard error as well, where the death test reads it.
class EchoingBoxes final : public WexoWidgets::MessageBoxService {
public:
    // Each box is echoed with its own prefix; question always answers Ok.
    void information(QWidget*, const QString& text, const QString&) override {
        std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
    }
    void warning(QWidget*, const QString& text, const QString&) override {
        std::fprintf(stderr, "warning: %s\n", text.toUtf8().constData());
    }
    WexoWidgets::MessageAnswer question(QWidget*, const QString& text, const QString&,
                                        WexoWidgets::MessageButtons) override {
        std::fprintf(stderr, "question: %s\n", text.toUtf8().constData());
        return WexoWidgets::MessageAnswer::Ok;
    }
};

TEST_F(StartupRequestsTest, AnAddressNotInTheListEndsTheProcess) {
    // Runs in the death test's child with its own boxes and sink. Exiting with 3 marks that the
    // check returned; a refused address makes the application end the process with 0 after its
    // box.
    const auto runCheck = [](std::initializer_list<const char*> allowed, const char* seen) {
        EchoingBoxes boxes;
        App::AppOptions options;
        options.messageBoxes = &boxes;
        RecordingSink sink;
        options.packetSink = &sink;
        App::CVelmarindoApp app(std::move(options));
        const std::vector<uint8_t> body = BodyOf(addressList(allowed));
        app.onLoginAddressesReply(body.data(), body.size());
        app.onLoginAddressCheck(seen);
        std::fprintf(stderr, "still running\n");
        std::exit(3);
    };
    EXPECT_EXIT(runCheck({"10.0.0.8"}, "127.0.0.1"), ::testing::ExitedWithCode(0), "box: 非法IP登录!");
    EXPECT_EXIT(runCheck({}, "127.0.0.1"), ::testing::ExitedWithCode(0), "box: 非法IP登录!");
    // Only equal texts match.
    EXPECT_EXIT(runCheck({"127.0.0.10"}, "127.0.0.1"), ::testing::ExitedWithCode(0), "box: 非法IP登录!");
    EXPECT_EXIT(runCheck({"127.0.0.1"}, "127.0.0.1"), ::testing::ExitedWithCode(3), "still running");
}

TEST_F(StartupRequestsTest, RepliesAreAppendedAndBadOnesReported) {
    App::CVelmarindoApp& app = recordingApp();
    Protocol::GetPointsRulesReply rules;
    Protocol::PointsRule rule;
    rule.ruleKind = 1;
    rule.amountPerPoint = 10.0f;
    rule.rulePoints = 1;
    rule.ruleName = "每10元积1分";
    // Two rules per reply; feeding the same reply twice gives four, so replies are appended, not
    // replacing the list.
    rules.rules.items = {rule, rule};
    const std::vector<uint8_t> body = BodyOf(rules);
    app.onPointsRulesReply(body.data(), body.size());
    app.onPointsRulesReply(body.data(), body.size());
    ASSERT_EQ(app.pointsRules().size(), 4u);
    EXPECT_EQ(app.pointsRules()[3].ruleName, "每10元积1分");

    // The first 8 bytes of a valid reply are too short to parse; neither handler clears what it
    // already holds.
    const std::vector<uint8_t> cut(body.begin(), body.begin() + 8);
    app.onPointsRulesReply(cut.data(), cut.size());
    app.onLoginAddressesReply(cut.data(), cut.size());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"获取积分规则包解析失败!", "获取商户登录IP包解析失败!"}));
    EXPECT_EQ(app.pointsRules().size(), 4u);
    EXPECT_TRUE(m_sink.sent.empty()) << "no IP_CHECK after a list that does not parse";
}

}  // namespace
