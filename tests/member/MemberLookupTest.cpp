// The member lookup: its rules as tables, then the real lookup window on the offscreen platform with reply
// bodies as the server sends them, and the photos from the reference back office.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "member/CMemCsumDlg.h"
#include "member/CQueryMemberInfo.h"
#include "member/MemberLookupRules.h"
#include "testkit/widgets/MemberTestKit.h"

using namespace Member;
using MemberTests::utf8;
using Protocol::MemberRecord;
using ::testing::ElementsAre;

namespace {

// --- Rules ---

TEST(MemberLookupRules, MobileNumbers) {
    // Each row pairs a text with whether isMobileNumber must accept it: eleven digits starting 13,
    // 14, 15, 17 or 18 pass, while ten or twelve digits, the prefixes 16, 12 and 19, and the empty
    // text fail.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"13812345678", true},
        {"14012345678", true},
        {"15012345678", true},
        {"17012345678", true},
        {"18012345678", true},
        {"1381234567", false},
        {"138123456789", false},
        {"16812345678", false},
        {"12012345678", false},
        {"19012345678", false},
        {"", false},
    };
    // The text is streamed after the check so a failure names the case that broke.
    for (const auto& [text, mobile] : cases) EXPECT_EQ(isMobileNumber(text), mobile) << text;
}

// makeQueryMemberRequest picks the query kind from the auth mode and the text together, and fills
// the rest of the request the same way every time.
TEST(MemberLookupRules, RequestKindAndScope) {
    Protocol::SessionInfo session = MemberTests::demoSession();
    // A scope list is set here but must not be used until kQueryScopeFlag is set further down:
    // until then the scope stays "*".
    session.memberQueryScope = "S01,S02";
    struct Case {
        int authMode;
        const char* text;
        int kind;
    };
    // Traced from the table: the mobile text gives kind 6 in modes 2 and 1; the card text gives 0
    // in modes 1 and 3 but 8 in mode 2; in mode 0 a ten-digit text, which isMobileNumber rejects,
    // gives 8.
    for (const Case& c : std::vector<Case>{{2, "13588889999", 6},
                                           {1, "13588889999", 6},
                                           {1, "100001", 0},
                                           {3, "100001", 0},
                                           {2, "100001", 8},
                                           {0, "1358888999", 8}}) {
        session.memberAuthMode = uint8_t(c.authMode);
        const Protocol::QueryMemberRequest request = makeQueryMemberRequest(session, c.text);
        EXPECT_EQ(request.queryKind, c.kind) << c.text << " mode " << c.authMode;
        EXPECT_EQ(request.queryText, c.text);
        // These four fields and the row window of 0 and 5 do not depend on mode or text.
        EXPECT_EQ(request.scope, "*");
        EXPECT_EQ(request.merchantCode, "M0001");
        EXPECT_EQ(request.firstRow, 0u);
        EXPECT_EQ(request.rowCount, 5u);
    }
    // Assigning the whole flag word clears every other feature bit; with only kQueryScopeFlag the
    // session's own scope list goes into the request.
    session.featureFlags = kQueryScopeFlag;
    EXPECT_EQ(makeQueryMemberRequest(session, "100001").scope, "S01,S02");
}

// memberInfoText builds one "label:value" line per shown field, in a fixed order, and counts the
// lines for the row height.
TEST(MemberLookupRules, InfoTextLinesInOrder) {
    Protocol::SessionInfo session = MemberTests::demoSession();
    MemberRecord member = withAmountsInYuan(MemberTests::member("100001", "张伟"));
    // Without these two record flags the level and validity lines are left out.
    member.recordFlags = kCardHasLevel | kCardHasValidity;
    member.cardLevel = "白金";
    member.discount = 8.5f;
    member.validFrom = 20240101;
    // validTo earlier than validFrom is still printed as given, "20240101-19990101", with no check
    // of order.
    member.validTo = 19990101;
    member.remark = "老顾客";
    member.status = 1;
    member.cardType = 9;
    // Both bits are needed for the discount line; the last check drops 0x10 and the line goes.
    session.featureFlags = kDiscountEntryFlag | 0x10;
    const MemberInfoText info = memberInfoText(member, session);
    EXPECT_EQ(
        info.text,
        "卡号:100001\n姓名:张伟\n卡名称:金卡\n手机号:13588889999\n卡类型:未知会员类型\n会员状态:冻结状态\n"
        "卡级别:白金\n折扣:8.5\n账户余额:123.45\n积分个数:60\n有效日期:20240101-19990101\n备注:老顾客\n");
    // Twelve lines: card, name, card name, mobile, type, status, level, discount, balance, points,
    // validity and remark.
    EXPECT_EQ(info.lineCount, 12);

    // Without typed discounts, or without members carrying them, no discount line.
    session.featureFlags = kDiscountEntryFlag;
    EXPECT_EQ(memberInfoText(member, session).text.find("折扣"), std::string::npos);
}

// memberFieldLabels is split at '+', and the labels go in order to the fields that memberFieldMask
// enables, not by field number.
TEST(MemberLookupRules, ExtensionFieldsTakeLabelsInOrderAndLongRemarksAddLines) {
    Protocol::SessionInfo session = MemberTests::demoSession();
    session.memberFieldLabels = "生日+车牌";
    // 0x5 enables fields 1 and 3 (bits 0 and 2), so field 3 takes the second label and field 2 is
    // never shown.
    session.memberFieldMask = 0x5;
    MemberRecord member = MemberTests::member("100001", "张伟");
    member.extField1 = "0308";
    member.extField2 = "never shown";
    member.extField3 = "浙A12345";
    const MemberInfoText plain = memberInfoText(member, session);
    EXPECT_NE(plain.text.find("生日:0308\n车牌:浙A12345\n备注:\n"), std::string::npos) << plain.text;
    EXPECT_EQ(plain.text.find("never shown"), std::string::npos);
    // Eleven lines: the six first lines, balance, points, the two extension fields and the remark,
    // with no level, discount or validity line.
    EXPECT_EQ(plain.lineCount, 11);

    // Long remarks add lines by their GBK byte count: 170 ASCII bytes and 85 two-byte characters
    // both give two extra lines, while 159 bytes give one.
    member.remark = std::string(170, 'r');
    EXPECT_EQ(memberInfoText(member, session).lineCount, 13);
    member.remark.clear();
    for (int i = 0; i < 85; ++i) member.remark += "备";  // 170 GBK bytes
    EXPECT_EQ(memberInfoText(member, session).lineCount, 13);
    member.remark = std::string(159, 'r');
    EXPECT_EQ(memberInfoText(member, session).lineCount, 12);

    // More enabled fields than labels: the field shows with an empty label.
    session.memberFieldLabels = "生日";
    session.memberFieldMask = 0x3;
    member.extField2 = "x2";
    EXPECT_NE(memberInfoText(member, session).text.find("生日:0308\n:x2\n"), std::string::npos);
}

// consumptionDiscount returns no value when no discount applies, else the session default or the
// member's own rate, depending on the flags.
TEST(MemberLookupRules, DiscountForMemberConsumption) {
    Protocol::SessionInfo session = MemberTests::demoSession();
    session.defaultDiscount = 9.5f;
    MemberRecord member = MemberTests::member("100001", "张伟");
    member.discount = 8.0f;
    struct Case {
        uint32_t featureFlags;
        uint32_t modeFlags;
        std::optional<double> discount;
    };
    // Traced: no flags gives none; kDiscountEntryFlag alone gives the session default 9.5; adding
    // 0x10, using 0x400000 alone, or adding kMemberDiscountModeFlag gives the member's 8.0.
    for (const Case& c : std::vector<Case>{{0, 0, std::nullopt},
                                           {kDiscountEntryFlag, 0, 9.5},
                                           {kDiscountEntryFlag | 0x10, 0, 8.0},
                                           {0x400000, 0, 8.0},
                                           {kDiscountEntryFlag, kMemberDiscountModeFlag, 8.0}}) {
        session.featureFlags = c.featureFlags;
        session.modeFlags = c.modeFlags;
        EXPECT_EQ(consumptionDiscount(session, member), c.discount) << c.featureFlags << "/" << c.modeFlags;
    }
}

TEST(MemberLookupRules, PhotoNames) {
    // photoCacheName keeps only the last path component; a name ending in '/', or whose last part
    // is "." or "..", yields nothing, and "../../etc/passwd" comes down to "passwd", so the cache
    // name never carries a folder.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cache = {
        {"m0001.jpg", "m0001.jpg"},     {"2024/05/m0001.jpg", "m0001.jpg"},
        {"photos/", std::nullopt},      {"..", std::nullopt},
        {"a/..", std::nullopt},         {".", std::nullopt},
        {"../../etc/passwd", "passwd"}, {"", std::nullopt},
    };
    for (const auto& [name, expected] : cache) EXPECT_EQ(photoCacheName(name), expected) << name;
    // An empty photo name and the "mydefault" name both count as the default photo; a plain member
    // photo does not.
    EXPECT_TRUE(usesDefaultPhoto(""));
    EXPECT_TRUE(usesDefaultPhoto("img/mydefault_1.jpg"));
    EXPECT_FALSE(usesDefaultPhoto("m0001.jpg"));
    EXPECT_EQ(photoUrl("127.0.0.1:8080", "m0001.jpg"), "http://127.0.0.1:8080/tupian/m0001.jpg");
}

// --- The window ---

class RecordingRequester final : public MemberRequester {
public:
    // Records every hand-over so the tests can check which members were chosen and how often no
    // member was found.
    void onMemberChosen(const MemberRecord& member) override { chosen.push_back(member); }
    void onNoMember() override { ++noMember; }
    std::vector<MemberRecord> chosen;
    int noMember = 0;
};

// Each test gets the real lookup window in a temporary folder, attached to a shown host dialog,
// with photo downloads replaced by a recording fetcher.
class LookupWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        // The cashier mode is read through the lambda on each call, so a test can change
        // m_cashierMode after the window is built.
        m_window = std::make_unique<CQueryMemberInfo>(
            LookupWindowServices{m_session, m_sender, m_boxes, [] { return std::string("127.0.0.1:1"); },
                                 [this] { return m_cashierMode; }});
        // The fetcher records every URL; only when m_fetchSucceeds is set does it write a file,
        // and that file holds text rather than an image.
        m_window->setPhotoFetcher([this](const std::string& url, const std::string& path) {
            m_fetched.push_back(url);
            return m_fetchSucceeds && (std::ofstream(path) << "not a picture").good();
        });
        // The host gets a fixed size and place and is shown before Attach, so docked positions can
        // be compared with its rectangle.
        m_host.resize(500, 400);
        m_host.move(100, 100);
        m_host.show();
        ASSERT_TRUE(m_window->Attach(&m_host));
    }
    // The window goes first, while the temporary folder is still the current directory.
    void TearDown() override {
        m_window.reset();
        QDir::setCurrent(m_previousFolder);
    }

    void lookUp(const std::string& text) {
        // 150 is the offset below the host's top that the docked window keeps, checked through
        // offset() and windowRect().
        m_window->startLookup(kMemberConsumeRequester, &m_requester, text, m_host, 150);
    }
    void reply(const std::vector<MemberRecord>& members) {
        const std::vector<uint8_t> body = MemberTests::memberReplyBody(members);
        m_window->onQueryMemberReply(body.data(), body.size());
    }
    // Clicks go to the viewport at the cell's centre, so they take the same path as a real mouse
    // click.
    void click(int row, int column) {
        WexoWidgets::CListCtrlCl& list = m_window->list();
        const QRect cell = list.visualItemRect(list.item(row, column));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Card numbers count up from 100011: three members are 100011, 100012 and 100013.
    std::vector<MemberRecord> members(int count) const {
        std::vector<MemberRecord> list;
        for (int i = 0; i < count; ++i)
            list.push_back(MemberTests::member(std::to_string(100011 + i), "会员"));
        return list;
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session = MemberTests::demoSession();
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    WexoWidgets::CMagnetDialog m_host;
    RecordingRequester m_requester;
    int m_cashierMode = 1;
    bool m_fetchSucceeds = false;
    std::vector<std::string> m_fetched;
    std::unique_ptr<CQueryMemberInfo> m_window;
};

TEST_F(LookupWindowTest, StartSendsTheQueryAndDocksAgainstTheDialog) {
    lookUp("13588889999");
    // The query travels with code 1 and selector 0; the mobile text gives kind 6, as in the rules
    // table.
    const auto sent = MemberTests::sentRequests<Protocol::QueryMemberRequest>(m_sink, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].inner.selector, 0u);
    EXPECT_EQ(sent[0].body.queryKind, 6);
    EXPECT_EQ(sent[0].body.queryText, "13588889999");
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->lookupRequester(), kMemberConsumeRequester);
    EXPECT_TRUE(m_window->isSnapped());
    EXPECT_EQ(m_window->side(), WexoWidgets::MagnetSide::Right);
    EXPECT_EQ(m_window->offset(), 150);
    // Docked on the right: the window's left edge is the host's right edge.
    EXPECT_EQ(m_window->windowRect().left, m_host.windowRect().right);

    // It follows the dialog.
    m_host.move(m_host.pos() + QPoint(40, 0));
    EXPECT_EQ(m_window->windowRect().left, m_host.windowRect().right);
    EXPECT_EQ(m_window->windowRect().top, m_host.windowRect().top + 150);

    // An empty text sends nothing.
    lookUp("");
    EXPECT_EQ(m_sink.packets.size(), 1u);
}

// Of eight records only five are kept; with more than one, nothing is chosen and the requester is
// not told.
TEST_F(LookupWindowTest, EightMembersShowFiveRowsAndNoneIsChosen) {
    lookUp("13588889999");
    reply(members(8));
    EXPECT_EQ(m_window->records().size(), 5u);
    ASSERT_EQ(m_window->list().rowCount(), 5);
    // The check column shows the 1-based row number, so row 4 shows "5" and holds the fifth
    // member, 100015.
    EXPECT_EQ(m_window->list().itemText(4, CQueryMemberInfo::kCheckColumn), "5");
    EXPECT_TRUE(
        m_window->list().itemText(4, CQueryMemberInfo::kInfoColumn).startsWith(utf8("卡号:100015\n")));
    EXPECT_EQ(m_window->selectedRecord(), nullptr);
    EXPECT_TRUE(m_requester.chosen.empty());
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    // Nine lines in every row: 14 pixels each.
    for (int row = 0; row < 5; ++row) EXPECT_EQ(m_window->list().rowHeight(row), 9 * 14) << row;
}

// A lone result is chosen and handed to the requester at once; only in cashier mode 3 does the
// touch hand-over also get the typed text and card.
TEST_F(LookupWindowTest, ASingleResultIsChosenAtOnce) {
    for (const int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        m_cashierMode = mode;
        // The list and the hand-over callback are renewed each round, so each mode is judged only
        // by its own lookup.
        m_requester.chosen.clear();
        std::vector<std::pair<std::string, std::string>> handedOver;
        m_window->setTouchHandOver([&](const std::string& text, const MemberRecord& member) {
            handedOver.emplace_back(text, member.cardNumber);
        });
        lookUp("100001");
        reply({MemberTests::member("100001", "张伟")});
        ASSERT_NE(m_window->selectedRecord(), nullptr);
        // selectedMember is the chosen row's index, 0 here.
        EXPECT_EQ(m_window->selectedMember(), 0);
        EXPECT_EQ(m_window->selectedRecord()->cardNumber, "100001");
        EXPECT_FLOAT_EQ(m_window->selectedRecord()->balance, 123.45f);
        ASSERT_EQ(m_requester.chosen.size(), 1u);
        EXPECT_EQ(m_requester.chosen[0].memberName, "张伟");
        // Choosing also ticks the check box of that row.
        EXPECT_EQ(m_window->list().GetCheck(0, CQueryMemberInfo::kCheckColumn), 1);
        if (mode == 3)
            EXPECT_THAT(handedOver, ElementsAre(std::pair<std::string, std::string>{"100001", "100001"}));
        else
            EXPECT_TRUE(handedOver.empty());
    }
}

// Only the check and photo columns choose a member: a click in the info column leaves the choice
// empty.
TEST_F(LookupWindowTest, ClicksInTheCheckAndPhotoColumnsChoose) {
    lookUp("13588889999");
    reply(members(3));
    click(1, CQueryMemberInfo::kInfoColumn);
    EXPECT_EQ(m_window->selectedRecord(), nullptr);

    click(2, CQueryMemberInfo::kCheckColumn);
    ASSERT_NE(m_window->selectedRecord(), nullptr);
    EXPECT_EQ(m_window->selectedRecord()->cardNumber, "100013");
    click(1, CQueryMemberInfo::kPhotoColumn);
    EXPECT_EQ(m_window->selectedRecord()->cardNumber, "100012");
    // Only one row is ticked at a time: choosing row 1 unticks row 2, and each choice reaches the
    // requester.
    EXPECT_EQ(m_window->list().GetCheck(1, 0), 1);
    EXPECT_EQ(m_window->list().GetCheck(2, 0), 0);
    ASSERT_EQ(m_requester.chosen.size(), 2u);
    EXPECT_EQ(m_requester.chosen[1].cardNumber, "100012");

    // Enter forgets the choice and the records; the rows stay on screen and clicks choose nothing.
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    EXPECT_EQ(m_window->selectedRecord(), nullptr);
    EXPECT_TRUE(m_window->records().empty());
    EXPECT_EQ(m_window->list().rowCount(), 3);
    EXPECT_TRUE(m_window->isVisible());
    click(0, CQueryMemberInfo::kCheckColumn);
    EXPECT_EQ(m_window->selectedRecord(), nullptr);
    EXPECT_EQ(m_requester.chosen.size(), 2u);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
}

// A body cut short keeps the earlier records and rows and shows the parse-failure box; an empty
// reply shows the no-member box and calls onNoMember once.
TEST_F(LookupWindowTest, NoMemberAndUnreadableReplies) {
    lookUp("13588889999");
    reply(members(2));
    const uint8_t truncated[] = {0, 2, 0, 0};
    m_window->onQueryMemberReply(truncated, sizeof truncated);
    EXPECT_EQ(m_window->records().size(), 2u);
    EXPECT_EQ(m_window->list().rowCount(), 2);

    reply({});
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("查询会员信息获取包解析失败!"), utf8("会员不存在!")));
    EXPECT_EQ(m_requester.noMember, 1);
}

// Column 2 holds the photo: rows 0 to 3 get a silhouette without a download, while row 4's failed
// download leaves no picture and an empty cell text.
TEST_F(LookupWindowTest, MembersWithoutAUsablePhotoNameGetTheSilhouetteWithoutADownload) {
    std::vector<MemberRecord> list = members(5);
    list[0].photoName = "";
    list[1].photoName = "upload/default_head.jpg";
    // sex 0 with a default photo name selects the female silhouette; row 0's empty name gives the
    // male one.
    list[1].sex = 0;
    list[2].photoName = "..";
    list[3].photoName = "photos/";
    list[4].photoName = "gone.jpg";  // the download fails: no picture
    lookUp("13588889999");
    reply(list);
    // Lets queued photo work run before the cells are checked.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    const WexoWidgets::ListCellRules& cells = m_window->list().cellRules();
    ASSERT_NE(cells.picture(0, 2), nullptr);
    EXPECT_EQ(*cells.picture(0, 2), m_window->maleSilhouette());
    ASSERT_NE(cells.picture(1, 2), nullptr);
    EXPECT_EQ(*cells.picture(1, 2), m_window->femaleSilhouette());
    EXPECT_NE(m_window->maleSilhouette(), m_window->femaleSilhouette());
    EXPECT_EQ(*cells.picture(2, 2), m_window->maleSilhouette());
    EXPECT_EQ(*cells.picture(3, 2), m_window->maleSilhouette());
    EXPECT_EQ(cells.picture(4, 2), nullptr);
    // "image" is the cell text of a row that has a picture.
    EXPECT_EQ(m_window->list().itemText(0, 2), "image");
    EXPECT_EQ(m_window->list().itemText(4, 2), "");
    // Only the usable name led to a download, and the failed fetch left no file in temp/.
    EXPECT_THAT(m_fetched, ElementsAre("http://127.0.0.1:1/tupian/gone.jpg"));
    EXPECT_FALSE(QFile::exists(m_folder.filePath("temp/gone.jpg")));
}

TEST_F(LookupWindowTest, ACacheFolderThatCannotBeMadeShowsTheRowsWithoutPhotos) {
    // A file named "temp" blocks the photo cache folder: one box is shown and the row appears
    // without a picture.
    ASSERT_TRUE(
        std::ofstream(m_folder.filePath("temp").toStdString()).good());  // a file where the folder goes
    lookUp("100001");
    reply({MemberTests::member("100001", "张伟")});
    QCoreApplication::processEvents();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("创建目录失败")));
    EXPECT_EQ(m_window->list().rowCount(), 1);
    EXPECT_EQ(m_window->list().cellRules().picture(0, 2), nullptr);
}

// Showing a member dialog makes the window a top-level child of it with that dialog as host;
// destroying the dialog detaches it, and the QPointer shows it was not deleted, so a second dialog
// can borrow it.
TEST_F(LookupWindowTest, AMemberDialogBorrowsTheWindowAndNeverDeletesIt) {
    std::string userName = "cashier";
    std::vector<Protocol::PointsRule> rules;
    WexoCommon::PelgoSettings terminal;
    QPointer<CQueryMemberInfo> lookup(m_window.get());
    for (int round = 0; round < 2; ++round) {
        auto dialog = std::make_unique<CMemCsumDlg>(
            MemberDialogServices{m_session, m_sender, m_boxes, *m_window, userName, rules, terminal});
        dialog->show();
        EXPECT_EQ(m_window->parentWidget(), dialog.get());
        EXPECT_TRUE(m_window->isWindow());
        EXPECT_EQ(m_window->host(), dialog.get());
        dialog.reset();
        ASSERT_FALSE(lookup.isNull());
        EXPECT_EQ(m_window->parentWidget(), nullptr);
        EXPECT_EQ(m_window->host(), nullptr);
    }
}

// --- Photos from the reference back office ---

TEST_F(LookupWindowTest, APhotoIsDownloadedOnceAndThenServedFromTheCache) {
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    // The back office serves photos from this folder, so the downloaded file can be compared with
    // the served one.
    E2E::LiveWindowSession live(m_boxes, {"--photos", photos.path().toStdString()});
    ASSERT_TRUE(live.loggedIn());
    // The seeded demo data brought the demo members' photos.
    EXPECT_TRUE(QFile::exists(photos.filePath("m0001.jpg")));

    m_window.reset();
    int requests = 0;
    CQueryMemberInfo window(LookupWindowServices{live.session, *live.sender, m_boxes,
                                                 [&] { return live.uploadHost; }, [] { return 1; }});
    // Counts each real HTTP download: the second round must come from the cache.
    window.setPhotoFetcher([&](const std::string& url, const std::string& path) {
        ++requests;
        return CQueryMemberInfo::fetchPhotoOverHttp(url, path);
    });
    // Replies of the member query reach this window; the handler is cleared at the end, before the
    // window is destroyed.
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, &window);
    ASSERT_TRUE(window.Attach(&m_host));

    // Round 1 downloads m0001.jpg into temp/; round 2 finds it there, so requests stays at 1.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        window.startLookup(kMemberConsumeRequester, &m_requester, "13805710001", m_host, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.list().itemText(0, 2) == "image"; }, 10000));
        ASSERT_EQ(window.records().size(), 1u);
        EXPECT_EQ(window.records()[0].memberName, "张伟");
        const QImage* picture = window.list().cellRules().picture(0, 2);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(*picture, QImage(photos.filePath("m0001.jpg")));
        EXPECT_EQ(requests, 1);
    }
    QFile cached(m_folder.filePath("temp/m0001.jpg"));
    QFile served(photos.filePath("m0001.jpg"));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly) && served.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), served.readAll());

    // The demo mobile shared by six members: five rows.
    window.startLookup(kMemberConsumeRequester, &m_requester, "13588889999", m_host, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.list().rowCount() == 5; }, 10000));
    EXPECT_EQ(window.selectedRecord(), nullptr);
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
    // Any unexpected boxes are joined into the failure message.
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join("|").toStdString();
}

}  // namespace
