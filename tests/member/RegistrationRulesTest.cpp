// The rules of member registration as tables: the order of OK's checks, the identity-number, e-mail and
// discount rules, what the merchant's bits show and require, the OPEN_CARD request, and the region table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/Md5.h"
#include "member/RegionTable.h"
#include "member/RegistrationRules.h"
#include "testkit/widgets/MemberTestKit.h"

using namespace Member;
using ::testing::ElementsAre;

namespace {

// A form that passes every check of MemberTests::registrationSession().
RegistrationForm completeForm() {
    RegistrationForm form;
    form.cardNumber = "200001";
    form.cardName = "金卡";
    form.mobile = "13800001111";
    form.icSerial = "A1B2C3D4";
    form.queryPassword = "q";
    form.swipePassword = "123456";
    form.cardKindRadio = 1;
    form.referrerPhone = "13900002222";
    form.adviserCount = 2;
    form.adviserKey = "S001";
    form.packageKey = "P1";
    form.discountText = "9.5";
    // Five extension fields, in the order the layout numbers them; registrationSession requires
    // the first two, as the 生日* and 爱好* messages of the order test show.
    form.extensionFields = {"五月", "游泳", "某公司", "西湖区", "无"};
    form.fullName = "陈静";
    // An 18-character identity number whose check character matches; the identity test below
    // checks it digit by digit.
    form.identityNumber = "330102199003074511";
    form.gender = 1;
    form.email = "chen@example.cn";
    return form;
}

TEST(RegistrationRules, ChecksRunInTheirOrderAndTheFirstFailingOneIsShown) {
    const Protocol::SessionInfo session = MemberTests::registrationSession();
    // Every field wrong at once; each step mends the field whose check failed, so the next message is the
    // next check's.
    RegistrationForm form;
    // The card number is mended first to 31 characters. That passes the empty check but fails
    // 会员卡号超出范围 later, which shows that the range check runs after the identity and e-mail checks.
    form.cardNumber = "";
    form.cardName.reset();
    form.mobile = "";
    form.icSerial = "";
    form.cardKindRadio = -1;
    // A referrer phone that is present must be well formed; the step that mends it clears it, and
    // that passes, so the referrer is optional.
    form.referrerPhone = "1390000";
    form.adviserCount = 0;
    form.identityNumber = "";
    // The mending step gives the e-mail a valid form that is 51 characters long, so the format
    // check passes and the separate length check fails later in the order.
    form.email = "no-at-sign.cn";
    // Each of these is one over its limit: phone 21 > 20, address 129 > 128, QQ 21 > 20 and
    // remarks 513 > 512. The steps cut each back to exactly its limit, so the limits themselves
    // pass.
    form.homePhone = std::string(21, '1');
    form.addressDetail = std::string(129, 'a');
    form.qq = std::string(21, '9');
    form.remarks = std::string(513, 'r');
    form.discountText = "10.5";
    // The list order is the check order. Some fields are mended twice so that a second check on
    // the same field is reached: the mobile goes from empty to 10 digits (wrong form) to 11, and
    // the IC serial passes its first check at 7 characters but needs 10 at the second.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"卡号不能为空", [&] { form.cardNumber = std::string(31, '1'); }},
        {"卡名称不能为空，请管理员后台配置", [&] { form.cardName = "金卡"; }},
        {"请填写手机号", [&] { form.mobile = "1380000111"; }},
        {"请填写正确的手机号", [&] { form.mobile = "13800001111"; }},
        {"请刷IC卡读出IC卡序列号", [&] { form.icSerial = "1234567"; }},
        {"请选择卡类型", [&] { form.cardKindRadio = 0; }},
        {"请填写正确的推荐人手机号", [&] { form.referrerPhone = ""; }},
        {"请管理员配置业务顾问", [&] { form.adviserCount = 1; }},
        {"请选择业务顾问", [&] { form.adviserKey = "S001"; }},
        {"请填写身份证号", [&] { form.identityNumber = "330102199003074512"; }},
        {"请填写正确的身份证号", [&] { form.identityNumber = "330102199003074511"; }},
        {"请填写正确的邮箱", [&] { form.email = std::string(40, 'e') + "@example.cn"; }},
        {"会员卡号超出范围", [&] { form.cardNumber = "200001"; }},
        {"请刷IC卡读出IC卡序列号", [&] { form.icSerial = "1234567890"; }},
        {"请填写查询密码", [&] { form.queryPassword = "q"; }},
        {"请填写刷卡密码", [&] { form.swipePassword = "12345"; }},
        {"刷卡密码必须是6位数字", [&] { form.swipePassword = "123456"; }},
        {"电话号码超出范围", [&] { form.homePhone = std::string(20, '1'); }},
        {"地址超出范围", [&] { form.addressDetail = "西湖区文三路"; }},
        {"Email超出范围", [&] { form.email = "chen@example.cn"; }},
        {"QQ超出范围", [&] { form.qq = std::string(20, '9'); }},
        {"请填写真实姓名", [&] { form.fullName = "陈陈陈陈陈陈陈陈陈陈陈"; }},  // 22 GBK bytes
        {"真实姓名超出范围", [&] { form.fullName = "陈陈陈陈陈陈陈陈陈陈"; }},  // 20 GBK bytes
        {"备注超出范围", [&] { form.remarks = std::string(512, 'r'); }},
        {"请填写生日*", [&] { form.extensionFields[0] = std::string(129, 'x'); }},
        {"生日*超出范围", [&] { form.extensionFields[0] = "五月"; }},
        {"请填写爱好*", [&] { form.extensionFields = {"五月", "游泳", "某公司", "西湖区", "无"}; }},
        {"会员折扣输入错误", [&] { form.discountText = "10"; }},
    };
    // Each round first expects the current message and then mends that field, so a check that ran
    // too early or too late shows up as a mismatch at its step.
    for (const auto& [message, mend] : steps) {
        EXPECT_EQ(registrationProblem(form, session), std::optional<std::string>(message));
        mend();
    }
    // After all 28 mends no check is left to fail.
    EXPECT_EQ(registrationProblem(form, session), std::nullopt);
}

TEST(RegistrationRules, DiscountMustLieBetweenZeroAndTen) {
    const Protocol::SessionInfo session = MemberTests::registrationSession();
    // Only 0 < discount ≤ 10 is accepted: 0 and 10.5 are refused, 10 and 0.1 pass, and empty,
    // non-numeric and negative texts are refused.
    for (const auto& [text, accepted] : std::vector<std::pair<const char*, bool>>{
             {"0", false}, {"10.5", false}, {"10", true}, {"0.1", true}, {"", false}, {"abc", false}, {"-1", false}}) {
        RegistrationForm form = completeForm();
        form.discountText = text;
        EXPECT_EQ(registrationProblem(form, session).has_value(), !accepted) << text;
    }
    // Without the discount bit the field is not checked and 10 goes out.
    Protocol::SessionInfo noDiscount = session;
    // modeFlags of 0x8 alone leaves out the discount bit that registrationSession sets.
    noDiscount.modeFlags = 0x8;
    RegistrationForm form = completeForm();
    form.discountText = "abc";
    EXPECT_EQ(registrationProblem(form, noDiscount), std::nullopt);
    EXPECT_FLOAT_EQ(openCardRequest(form, noDiscount, "cashier").discount, 10.0f);
    form.discountText = "8.5";
    // With the bit set, the typed 8.5 goes out as it is.
    EXPECT_FLOAT_EQ(openCardRequest(form, session, "cashier").discount, 8.5f);
}

TEST(RegistrationRules, IdentityNumbers) {
    // Only 18 characters pass: 17 digits and a check character. The check character is a digit or
    // X, and a lower-case x is accepted as X.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"11010519491231002X", true},   // weighted remainder 2: check character X
        {"11010519491231002x", true},   // a lower-case x counts as X
        {"110105194912310021", false},  // not its check character
        {"330102199003074511", true},
        {"330102199003074512", false},
        {"33010219900307451", false},     // 17 characters
        {"3301021990030745111", false},   // 19
        {"33010219900307A511", false},    // a letter among the first 17
        {"", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isIdentityNumber(text), valid) << text;

    // Details come only from a valid number. The gender is the parity of the 17th digit (odd gives
    // 1), and the birth date is read from the embedded yyyymmdd, 19900307 here.
    const std::optional<IdentityDetails> man = identityDetails("330102199003074511");
    ASSERT_TRUE(man);
    EXPECT_EQ(man->gender, 1);  // 17th digit 1, odd
    EXPECT_EQ(man->year, 1990);
    EXPECT_EQ(man->month, 3);
    EXPECT_EQ(man->day, 7);
    // The 17th character of …1231002X is 2, which is even, so the gender is 0.
    const std::optional<IdentityDetails> woman = identityDetails("11010519491231002X");
    ASSERT_TRUE(woman);
    EXPECT_EQ(woman->gender, 0);
    EXPECT_EQ(woman->year * 10000 + woman->month * 100 + woman->day, 19491231);
    // A wrong check character gives nullopt instead of details.
    EXPECT_FALSE(identityDetails("110105194912310021"));
}

TEST(RegistrationRules, EmailAddresses) {
    // An address needs an @, then a non-empty part, a dot and a non-empty part; nothing is needed
    // before the @ ("@b.c" passes), and a dot before the @ does not count ("a.b@c" fails).
    const std::vector<std::pair<const char*, bool>> cases = {
        {"a@b.c", true},       {"chen.jing@mail.example.cn", true}, {"a@.c", false},  {"a@b.", false},
        {"a.b@c", false},      {"ab.c", false},                    {"@b.c", true},   {"a@b", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isEmailAddress(text), valid) << text;
}

TEST(RegistrationRules, CardKindsAndTheFeatureMask) {
    Protocol::SessionInfo session = MemberTests::demoSession();
    struct Case {
        uint32_t featureFlags;
        int chosenRadio;
        bool radiosShown;
        int kindSent;
    } cases[] = {
        {0x2, -1, false, 2},         // only 积分卡: no radios, kind 2
        {0x40, -1, false, 4},        // only 期间卡
        {0x1 | 0x20, 2, true, 3},    // two kinds: the chosen radio's index + 1
        {0x1 | 0x2 | 0x20 | 0x40, 0, true, 1},
        {0x1 | 0x2, -1, true, 0},    // none chosen (refused before sending)
    };
    // With one card kind enabled the radios are hidden and that kind is sent whatever the radio
    // holds. With two or more, the kind is the chosen radio's index + 1 (radio 2 gives 3); −1
    // gives 0, which registrationProblem refuses.
    for (const Case& c : cases) {
        session.featureFlags = c.featureFlags;
        EXPECT_EQ(registrationLayout(session).cardKindsShown, c.radiosShown) << c.featureFlags;
        EXPECT_EQ(cardKindSent(session, c.chosenRadio), c.kindSent) << c.featureFlags;
    }
    session.featureFlags = 0;
    session.modeFlags = 0;
    // The mask always holds 16. The five feature flags add 1, 2, 4, 8 and 32 for 63. Feature flag
    // 0x10 adds 4 and mode flag 0x80000 adds 64, giving 84.
    EXPECT_EQ(cardFeatureMask(session), 16u);
    session.featureFlags = 0x4 | 0x8 | 0x10 | 0x40000 | 0x100000;
    EXPECT_EQ(cardFeatureMask(session), 16u + 1 + 2 + 4 + 8 + 32);
    session.featureFlags = 0x10;
    session.modeFlags = 0x80000;
    EXPECT_EQ(cardFeatureMask(session), 16u + 4 + 64);
}

TEST(RegistrationRules, RowsRequiredFieldsAndExtensionCaptions) {
    Protocol::SessionInfo session = MemberTests::demoSession();
    // memberAuthMode 1 hides the IC serial. The field mask 0x5 shows extension fields 1 and 3, and
    // the labels are split at +.
    session.memberAuthMode = 1;
    session.memberFieldMask = 0x5;
    session.memberFieldLabels = "生日+单位";
    session.registrationFields = 0x2 | 0x20 | 0x100;  // swipe password, adviser, extension field 3
    RegistrationLayout layout = registrationLayout(session);
    EXPECT_FALSE(layout.icSerialShown);
    EXPECT_FALSE(layout.swipePasswordShown);
    // Hidden fields are never required: their checks would block every registration.
    EXPECT_FALSE(layout.swipePasswordRequired);
    EXPECT_FALSE(layout.adviserRequired);
    EXPECT_THAT(layout.extensionShown, ElementsAre(true, false, true, false, false));
    // The captions go to the shown fields in turn; a required one carries its star.
    EXPECT_THAT(layout.extensionLabels, ElementsAre("生日", "", "单位*", "", ""));
    RegistrationForm form = completeForm();
    form.swipePassword = "";
    form.adviserCount = 0;
    form.extensionFields = {"", "", "", "", ""};
    // Hidden fields are skipped, so the first failure is the empty required extension field 3,
    // named by its starred caption.
    EXPECT_EQ(registrationProblem(form, session), std::optional<std::string>("请填写单位*"));

    session.featureFlags = 0x1000 | 0x80000 | 0x4 ;
    session.modeFlags = 0x8;
    session.memberFieldMask = 0x1F;
    // With all five extension fields shown and only two captions, fields 3 to 5 take the fallback
    // 扩展字段N; field 3 keeps its star because it is still required.
    layout = registrationLayout(session);
    EXPECT_TRUE(layout.swipePasswordRequired);
    EXPECT_TRUE(layout.adviserRequired);
    EXPECT_TRUE(layout.validityShown);
    EXPECT_TRUE(layout.referrerShown);
    EXPECT_FALSE(layout.packagesShown);
    // Captions run out: the field's own name stands in.
    EXPECT_THAT(layout.extensionLabels, ElementsAre("生日", "单位", "扩展字段3*", "扩展字段4", "扩展字段5"));
}

TEST(RegistrationRules, OpenCardRequestCarriesTheFormAndTheSession) {
    Protocol::SessionInfo session = MemberTests::registrationSession();
    session.openCardText = "开卡说明";
    session.openCardFlag = 3;
    RegistrationForm form = completeForm();
    form.validFrom = 20261213;
    form.validTo = 20271212;
    form.birthYear = 1990;
    form.birthMonth = 3;
    form.birthDay = 7;
    form.province = "浙江";
    form.city = "杭州市";
    form.county = "西湖区";
    form.photoName = "1765600000000_0.jpg";
    form.remarks = "老客户介绍";
    const Protocol::OpenCardRequest request = openCardRequest(form, session, "cashier");
    EXPECT_EQ(request.merchantCode, "M0001");
    EXPECT_EQ(request.shopCode, "S01");
    EXPECT_EQ(request.cardNumber, "200001");
    EXPECT_EQ(request.cardName, "金卡");
    EXPECT_EQ(request.icCardSerial, "A1B2C3D4");
    EXPECT_EQ(request.openCardText, "开卡说明");
    // 16 + 64 comes from registrationSession's flags through cardFeatureMask, just as in the mask
    // test.
    EXPECT_EQ(request.cardFeatureMask, 16u + 64);
    EXPECT_EQ(request.memberAuthMode, 2);
    EXPECT_EQ(request.cardKind, 2);
    EXPECT_EQ(request.queryPasswordDigest, WexoCommon::Md5Hex("q"));
    EXPECT_EQ(request.swipePasswordDigest, WexoCommon::Md5Hex("123456"));
    EXPECT_EQ(request.gender, 1);
    // The birth date goes out as three separate fields; combined, they give 19900307.
    EXPECT_EQ(request.birthYear * 10000 + request.birthMonth * 100 + request.birthDay, 19900307u);
    EXPECT_EQ(request.province + request.city + request.county, "浙江杭州市西湖区");
    EXPECT_EQ(request.validFrom, 20261213u);
    EXPECT_EQ(request.validTo, 20271212u);
    EXPECT_EQ(request.openCardFlag, 3);
    EXPECT_EQ(request.adviserKey, "S001");
    EXPECT_EQ(request.photoName, "1765600000000_0.jpg");
    EXPECT_EQ(request.operatorName, "cashier");
    EXPECT_EQ(request.packageKey, "P1");
    EXPECT_EQ(request.extensionField3, "某公司");
    EXPECT_EQ(request.referrerPhone, "13900002222");
    EXPECT_EQ(request.byte3, 4);
    EXPECT_FLOAT_EQ(request.discount, 9.5f);

    // No gender, empty passwords, an IC serial without IC cards, a package the cashier cannot see.
    session.memberAuthMode = 1;
    session.menuRights2 = 0;
    form.gender = -1;
    form.queryPassword = form.swipePassword = "";
    const Protocol::OpenCardRequest bare = openCardRequest(form, session, "cashier");
    // No gender chosen (−1) goes out as 0xFF.
    EXPECT_EQ(bare.gender, 0xFF);
    // An empty query password is still sent as a digest, not as an empty field.
    EXPECT_EQ(bare.queryPasswordDigest, "d47674ac2c7e54972b55dccb0338e717");
    // With memberAuthMode 1 the typed IC serial is dropped, and with menuRights2 at 0 so is the
    // package key.
    EXPECT_EQ(bare.icCardSerial, "");
    EXPECT_EQ(bare.packageKey, "");
}

TEST(RegistrationRules, ResultMessages) {
    // Only results 0 to 2 have their own messages; any other result is 未知错误!.
    EXPECT_STREQ(openCardResultMessage(0), "开卡成功!");
    EXPECT_STREQ(openCardResultMessage(1), "会员卡号已经存在!");
    EXPECT_STREQ(openCardResultMessage(2), "信息错误!");
    EXPECT_STREQ(openCardResultMessage(3), "未知错误!");
}

// --- The region table ---

std::vector<std::string> names(const std::vector<RegionEntry>& entries) {
    // Keeps the table's order, so the ElementsAre checks below also check the order.
    std::vector<std::string> out;
    for (const RegionEntry& entry : entries) out.push_back(entry.name);
    return out;
}

TEST(RegionTable, TheEditionWithShortProvinceNames) {
    // The table has 3520 entries, and the provinces carry short names, so drop-downs and OPEN_CARD
    // both get 北京 rather than 北京市.
    EXPECT_EQ(regionTable().size(), 3520u);
    EXPECT_THAT(names(provinces()),
                ElementsAre("北京", "天津", "河北", "山西", "内蒙古", "辽宁", "吉林", "黑龙江", "上海", "江苏", "浙江",
                            "安徽", "福建", "江西", "山东", "河南", "湖北", "湖南", "广东", "广西", "海南", "重庆",
                            "四川", "贵州", "云南", "西藏", "陕西", "甘肃", "青海", "宁夏", "新疆", "台湾", "香港",
                            "澳门"));
    // Codes ascend, as the drop-downs list them.
    for (size_t i = 1; i < regionTable().size(); ++i) EXPECT_LT(regionTable()[i - 1].code, regionTable()[i].code);
}

// The short province names come from a rule ("省" and "市" go) and a table (the autonomous regions and the
// special administrative regions); a first-level name that neither covers stops the build instead of
// reaching the drop-down and OPEN_CARD in full.
TEST(RegionTable, TheGeneratorShortensProvincesByRuleOrTableAndRefusesTheRest) {
    struct Case {
        const char* full;
        const char* shortName;  // null: the build stops
    };
    // The folder name carries the process id, so two test processes running at once do not
    // overwrite each other's input.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wexo-region-generator-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Writes a one-row table with code 990000 and the given name, then runs the CMake generator in
    // script mode. A nonzero exit gives nullopt; otherwise the generated source is returned.
    const auto generate = [&](const char* name) -> std::optional<std::string> {
        const std::filesystem::path input = folder / "regions.tsv";
        const std::filesystem::path output = folder / "regions.cpp";
        // Removing the old output first means a case can never read the file left by the case
        // before it.
        std::filesystem::remove(output);
        std::ofstream(input) << "Source\tRevision\tCode\tName\nstats\t200912\t990000\t" << name << "\n";
        // Each path is wrapped in single quotes for the shell, and the generator's error output is
        // discarded, so only the exit status matters.
        const std::string command = std::string("'") + WEXO_CMAKE_COMMAND + "' -DINPUT='" + input.string() +
                                    "' -DOUTPUT='" + output.string() + "' -P '" WEXO_REGION_GENERATOR "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return std::nullopt;
        std::ifstream generated(output);
        return std::string(std::istreambuf_iterator<char>(generated), {});
    };
    // The rule drops 省 and 市 (黑龙江省 becomes 黑龙江, 北京市 becomes 北京); the autonomous and special
    // regions come from the table; an unknown 特区 or 自治区 name stops the build.
    for (const Case& c : {Case{"北京市", "北京"}, Case{"黑龙江省", "黑龙江"}, Case{"内蒙古自治区", "内蒙古"},
                          Case{"广西壮族自治区", "广西"}, Case{"新疆维吾尔自治区", "新疆"}, Case{"台湾省", "台湾"},
                          Case{"香港特别行政区", "香港"}, Case{"澳门特别行政区", "澳门"},
                          Case{"某某特区", nullptr}, Case{"某某自治区", nullptr}}) {
        SCOPED_TRACE(c.full);
        const std::optional<std::string> generated = generate(c.full);
        if (c.shortName == nullptr) {
            EXPECT_FALSE(generated.has_value());
            continue;
        }
        ASSERT_TRUE(generated.has_value());
        // The generated source holds the entry as {990000, "short name"}.
        EXPECT_THAT(*generated, ::testing::HasSubstr(std::string("{990000, \"") + c.shortName + "\"}"));
    }
    std::filesystem::remove_all(folder);
}

TEST(RegionTable, CitiesAndCountiesOfAProvince) {
    // Beijing's second level is 市辖区 and 县, and counties are listed under their own parent only:
    // 密云县 sits under 110200, not 110100.
    EXPECT_THAT(names(citiesOf(110000)), ElementsAre("市辖区", "县"));
    const std::vector<std::string> beijing = names(countiesOf(110100));
    EXPECT_EQ(beijing.front(), "东城区");
    EXPECT_THAT(beijing, ::testing::Contains("崇文区"));
    EXPECT_THAT(beijing, ::testing::Not(::testing::Contains("密云县")));  // under 县 (110200)
    EXPECT_THAT(names(countiesOf(110200)), ElementsAre("密云县", "延庆县"));
    EXPECT_EQ(citiesOf(330000).front().code, 330100u);
    EXPECT_EQ(citiesOf(330000).size(), 11u);
    // Taiwan (710000) has no cities in the table, so its city list is empty rather than an error.
    EXPECT_TRUE(citiesOf(710000).empty());
    EXPECT_THAT(names(countiesOf(419000)), ElementsAre("济源市"));
}

}  // namespace
