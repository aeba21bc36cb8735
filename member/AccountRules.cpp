#include "member/AccountRules.h"

#include <cstdio>
#include <cstdlib>

#include "common/Md5.h"
#include "member/ConsumeRules.h"
#include "protocol/Packet.h"

namespace Member {
namespace {

std::string yuanText(double yuan) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", yuan);
    return text;
}

}  // namespace

int typedInteger(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

double typedNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

Protocol::RechargeRequest buildRechargeRequest(const Protocol::SessionInfo& session,
                                               const RechargeInputs& inputs) {
    Protocol::RechargeRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.payKind = inputs.paymentKind == kCashPayment ? 1 : 2;
    request.cardNumber = inputs.card;
    request.authKind = authKind(session);
    request.rechargeAmount = float(inputs.recharge * 100);
    request.bonusAmount = float(inputs.bonus * 100);
    request.value1 = 0;
    request.operatorName = inputs.operatorName;
    request.byte1 = 2;
    request.checkDigest = WexoCommon::Md5Hex(inputs.card + yuanText(inputs.recharge) +
                                             yuanText(inputs.bonus) + WexoCommon::Md5Hex(inputs.password));
    request.flag1 = flag1(session);
    return request;
}

const char* rechargeResultMessage(int result) {
    switch (result) {
        case 0:
            return "充值成功!";
        case 1:
            return "会员卡号不存在!";
        case 2:
            return "信息不正确!";
        case 3:
            return "会员已经冻结!";
        case 4:
            return "该卡不是储值卡不能储值!";
        case 5:
            return "会员已经过期，不能充值!";
        case 6:
            return "密码不正确!";
        default:
            return "未知错误!";
    }
}

bool rechargeRefusesTheCard(int result) {
    return result == 1 || result == 3 || result == 4 || result == 5;
}

Protocol::GivePointsRequest buildGivePointsRequest(const Protocol::SessionInfo& session,
                                                   const std::string& card, int points,
                                                   const std::string& operatorName,
                                                   const std::string& password) {
    Protocol::GivePointsRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.cardNumber = card;
    request.authKind = authKind(session);
    request.pointsGiven = static_cast<uint32_t>(points);
    request.operatorName = operatorName;
    request.checkDigest = WexoCommon::Md5Hex(card + std::to_string(points) + WexoCommon::Md5Hex(password));
    request.flag1 = flag1(session);
    request.byte1 = 2;
    return request;
}

const char* givePointsResultMessage(int result) {
    switch (result) {
        case 0:
            return "赠送成功!";
        case 1:
            return "密码不正确!";
        case 2:
            return "会员不存在!";
        case 3:
            return "信息错误!";
        case 4:
            return "会员已经冻结!";
        default:
            return "未知错误!";
    }
}

std::optional<Protocol::GivePointsReply> takeGivePointsReply(const uint8_t* body, size_t length) {
    Protocol::GivePointsReply reply;
    int count = 1;
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) return std::nullopt;
    return reply;
}

Protocol::ConsumeRequest buildRedeemRequest(const Protocol::SessionInfo& session, const std::string& card,
                                            int points, const std::string& operatorName,
                                            const std::string& password) {
    ConsumeInputs inputs;
    inputs.consumeKind = kRedeemConsumeKind;
    inputs.card = card;
    inputs.beforeDiscount = 0;
    inputs.discount = 10;
    inputs.payAmount = 0;
    inputs.points.points = static_cast<uint32_t>(points);
    inputs.operatorName = operatorName;
    inputs.password = password;
    return buildConsumeRequest(session, inputs);
}

const char* redeemResultMessage(int result) {
    return result == 0 ? "兑换成功!" : consumeResultMessage(result);
}

}  // namespace Member
