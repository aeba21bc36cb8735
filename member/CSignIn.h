// Check-in and check-out (dialog 193, "签入签退") of period cards. Choosing the member (lookup requester 2)
// asks for the member's latest visit of the last 90 days (GET_CHECK_IN_DETAILS) and shows it: a visit
// waiting for its check-out shows its running duration, rewritten every second. "签入" sends CHECK_IN,
// "签退" sends CHECK_OUT for the visit shown. No password, payment or receipt.
//
// A details answer is shown only for the member it was asked for (answers come in the order the requests
// went out); leaving the card field forgets the visit shown, so "签退" never closes another member's visit.
// Check-in and check-out are bookings of the dialog's guard: both buttons wait while one is out, an answer
// after the dialog was closed or reopened completes its own booking without touching the new entry, and a
// lost or unreadable answer is put to the cashier beside the member's latest visit fetched afresh.
#pragma once

#include <QTimer>

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "member/CMemberDialog.h"
#include "protocol/messages/MemberCheckInMessages.h"

namespace Ui {
class CSignIn;
}

namespace Member {

class CSignIn final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 193;
    static constexpr int kDetailsText = 1270;
    static constexpr int kDurationText = 1267;
    static constexpr int kRemarkEdit = 1196;
    static constexpr int kCheckOutButton = 1271;
    static constexpr int kCheckInButton = 1;  // OK
    static constexpr uint32_t kSelector = 0;
    static constexpr int kLookupOffset = 50;
    static constexpr int kMoveLeft = 100;
    static constexpr int kDurationPeriodMs = 1000;
    static constexpr int kVisitFontHeight = 18;  // the visit's lines and its duration

    static constexpr char kDetailsPackFailed[] = "发送获取签入明细协议打包出错了!";
    static constexpr char kDetailsSendFailed[] = "获取签入明细包发送失败!";
    static constexpr char kDetailsUnreadable[] = "签入明细包解析失败!";
    static constexpr char kCheckInPackFailed[] = "发送签入协议打包出错了!";
    static constexpr char kCheckInSendFailed[] = "签入包发送失败!";
    static constexpr char kCheckInUnreadable[] = "签入获取包解析失败!";
    static constexpr char kCheckOutPackFailed[] = "发送签退协议打包出错了!";
    static constexpr char kCheckOutSendFailed[] = "签退包发送失败!";
    static constexpr char kCheckOutUnreadable[] = "签退获取包解析失败!";
    static constexpr char kCheckInFirst[] = "请先签入然后再签退!";
    static constexpr char kJournalName[] = "check-in";
    static constexpr char kCheckInStep[] = "CHECK_IN";
    static constexpr char kCheckOutStep[] = "CHECK_OUT";
    static constexpr char kLateAnswer[] = "上一笔%s，会员：%s";
    static constexpr char kDoneAnswer[] = "已完成";
    static constexpr char kNotDoneAnswer[] = "未完成";

    CSignIn(MemberDialogServices services, QWidget* parent = nullptr);
    ~CSignIn() override;

    // "签入" (OK) and "签退" (1271).
    void onCheckIn();
    void onCheckOut();
    void onDetailsReply(const uint8_t* body, size_t length);
    void onCheckInReply(const uint8_t* body, size_t length);
    void onCheckOutReply(const uint8_t* body, size_t length);
    // Timer 1: the duration of the waiting visit, now.
    void showDuration();
    // Empties every field, forgets the visit and the selection, stops the timer.
    void reset();

    // Requester 2: the member's latest visit is asked for. None found: the dialog resets.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onNoMember() override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void onConnectionLost() override;
    void accept() override;

    // Seconds since the epoch; the system clock unless a test sets another.
    void setClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }
    [[nodiscard]] const std::optional<Protocol::CheckInRecord>& shownVisit() const { return m_visit; }
    [[nodiscard]] bool durationRunning() const { return m_durationTimer.isActive(); }
    [[nodiscard]] std::string shownText(int id) const;

protected:
    void initialise() override;
    void onSelectedMemberChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Why a details request went out: to show the member chosen, or as the evidence of an unknown outcome.
    enum class DetailsPurpose { Show, Evidence };
    struct DetailsAsked {
        std::string card;
        DetailsPurpose purpose = DetailsPurpose::Show;
    };
    struct PendingVisit {
        bool checkIn = true;
        std::string memberName;
        int opening = 0;
    };

    bool requestDetails(const std::string& card, DetailsPurpose purpose);
    void showVisit(const std::optional<Protocol::CheckInRecord>& visit, const std::string& card);
    void clearShownVisit();
    void setShownText(int id, const std::string& text);
    void setBookingButtonsEnabled(bool enabled);
    // The answer to CHECK_IN or CHECK_OUT, once read.
    void onVisitAnswer(const char* step, bool readable, int result, const char* unreadable);
    void onUnknownOutcome() override;
    void askAboutUnknownOutcome(const std::optional<Protocol::CheckInRecord>& latest, bool fetched);
    [[nodiscard]] bool entryOnScreen() const;
    [[nodiscard]] std::time_t now() const;

    std::unique_ptr<Ui::CSignIn> m_form;
    std::function<std::time_t()> m_clock;
    QTimer m_durationTimer;
    bool m_focusCheckOutOnTick = false;
    std::deque<DetailsAsked> m_detailsAsked;  // in the order they went out
    std::optional<Protocol::CheckInRecord> m_visit;
    std::string m_visitCard;
    std::optional<PendingVisit> m_pending;
    int m_opening = 0;
};

}  // namespace Member
