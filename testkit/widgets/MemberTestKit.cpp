/*
 * Builds fixed protocol records for member window tests that run without a server: a member per
 * card number, the reply body that lists members, and demo sessions. registrationSession starts
 * from demoSession and changes only its flag and registration-field settings.
 */
#include "testkit/widgets/MemberTestKit.h"

#include <QApplication>
#include <QTest>

#include "common/Md5.h"
#include "widgets/FontAliases.h"

namespace MemberTests {

Protocol::MemberRecord member(const std::string& card, const std::string& name, uint8_t sex) {
    Protocol::MemberRecord record;
    record.merchantCode = "M0001";
    record.shopCode = "S01";
    record.cardNumber = card;
    record.memberName = name;
    record.cardName = "金卡";
    record.mobile = "13588889999";
    record.cardType = 1;
    record.sex = sex;
    record.balance = 12345;  // fen
    record.points = 60;
    record.recordFlags = 0x10;
    // memberId comes from the card: card "8001" gives "78001", so distinct cards give distinct
    // ids.
    record.memberId = "7" + card;
    return record;
}

std::vector<uint8_t> memberReplyBody(const std::vector<Protocol::MemberRecord>& members) {
    Protocol::QueryMemberReply reply;
    reply.members.items = members;
    // replyBody packs the whole packet, then strips the headers, leaving the bytes that onReply
    // receives as its body.
    return replyBody(reply);
}

Protocol::SessionInfo demoSession() {
    Protocol::SessionInfo session;
    session.merchantCode = "M0001";
    session.merchantName = "演示商户";
    session.shopCode = "S01";
    session.shopName = "一号店";
    session.contactPhone = "0571-88880000";
    session.memberService = 101;
    session.storeService = 301;
    session.memberAuthMode = 2;
    return session;
}

Protocol::SessionInfo registrationSession() {
    Protocol::SessionInfo session = demoSession();
    session.memberAuthMode = 2;
    session.featureFlags = 0x1 | 0x2 | 0x20 | 0x40 | 0x1000 | 0x80000 | 0x4000000;
    session.modeFlags = 0x8 | 0x80000;
    session.menuRights2 = 0x400;
    session.registrationFields = 0x7FF;
    session.memberFieldMask = 0x1F;
    session.memberFieldLabels = "生日+爱好+单位+地址+备注";
    return session;
}

}  // namespace MemberTests
