// Member registration (dialog 179, "会员开卡"): three pages in a tab control (card and passwords, personal
// data and photo, contact data and address). Opening it lays the pages out for the merchant's bits, asks
// for the card names (and the sales advisers and packages when the merchant uses them) and empties the form.
// OK runs the checks in their order and sends OPEN_CARD; "开卡成功!" empties the form, which stays open for
// the next member.
//
// Opening a card is a booking on the dialog's booking guard (journal dialog "open-card"): from the send
// until its end the pages and OK are locked, across a close and a reopening too, and the answer is applied
// to the entry that sent it. One OPEN_CARD is out at a time, so a reply while one is out answers it,
// whatever its texts say (they are not read); a reply while none is out is journalled and shown, and
// applied nowhere. When no readable answer comes (it cannot be read, or the cashier stops waiting for it on
// reopening the dialog), the outcome is unknown (so too when the connection is lost meanwhile: once it is
// back): the dialog looks the card up as a card number in the member lookup window and asks the cashier,
// with whatever the lookup brought back, whether the card was opened. Nothing is sent again on its own; and
// an entry sent again cannot open a second card, since the back office refuses a card number it has.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/CAddMemDlgTab1.h"
#include "member/CAddMemDlgTab2.h"
#include "member/BookingDialog.h"
#include "member/BookingGuard.h"
#include "member/CAddMemDlgTab3.h"
#include "member/MemberDialogServices.h"
#include "protocol/ReplyDispatcher.h"

namespace Ui {
class CAddMemDlg;
}

namespace Member {

class UnknownOutcomeQuestion;

class CAddMemDlg final : public QDialog, public Protocol::ReplyHandler, public BookingDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 179;
    static constexpr uint32_t kSelector = 1;  // of every request the dialog sends
    static constexpr uint32_t kAdviserRows = 100;

    static constexpr char kCardNamesUnreadable[] = "获取卡名称包解析失败!";
    static constexpr char kAdvisersUnreadable[] = "获取业务顾问包解析失败!";
    static constexpr char kPackagesUnreadable[] = "获取套餐包解析失败!";
    static constexpr char kOpenCardUnreadable[] = "查询会员信息获取包解析失败!";
    static constexpr char kOpenCardPackFailed[] = "会员开卡协议打包出错了!";
    static constexpr char kOpenCardSendFailed[] = "会员开卡包发送失败!";
    static constexpr int kLookupOffset = 150;  // where the lookup window docks, below the dialog's top
    static constexpr char kJournalName[] = "open-card";
    static constexpr char kStep[] = "OPEN_CARD";
    // Before the result message of a reply while no OPEN_CARD is out.
    static constexpr char kUnmatchedAnswer[] = "收到一个没有对应请求的开卡回复，未做处理：";
    // "%s": the card number.
    static constexpr char kStillWaiting[] = "卡号%s的开卡还没有回复。\n继续等待回复吗？(否：查询这张卡是否已开卡)";
    static constexpr char kStillWaitingCaption[] = "开卡没有回复";
    // The unknown outcome: what the lookup of the card brought back, and the two answers.
    static constexpr char kCardFound[] = "会员查询找到了这张卡，会员：";
    static constexpr char kCardNotFound[] = "会员查询没有找到这张卡";
    static constexpr char kCardNotLookedUp[] = "这张卡未能查询";
    static constexpr char kOpenedAnswer[] = "已开卡";
    static constexpr char kNotOpenedAnswer[] = "未开卡";

    // The journal goes to the services' journal folder ("journal" in the current directory when empty).
    CAddMemDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CAddMemDlg() override;

    // The reply targets whose replies belong to this dialog.
    [[nodiscard]] static std::vector<Protocol::ReplyTarget> replyTargets();

    [[nodiscard]] CAddMemDlgTab1& cardPage() const { return *m_cardPage; }
    [[nodiscard]] CAddMemDlgTab2& personalPage() const { return *m_personalPage; }
    [[nodiscard]] CAddMemDlgTab3& contactPage() const { return *m_contactPage; }
    [[nodiscard]] QTabWidget& pages() const;

    // Replaces the camera and the upload of the photo page (tests).
    void setPhotoServices(std::function<std::unique_ptr<Platform::CaptureSource>()> openCamera,
                          decltype(PhotoServices::upload) upload = &uploadPhoto);

    // OK: the checks, then OPEN_CARD.
    void onOk();
    void onCardNamesReply(const uint8_t* body, size_t length);
    void onAdvisersReply(const uint8_t* body, size_t length);
    void onPackagesReply(const uint8_t* body, size_t length);
    void onOpenCardReply(const uint8_t* body, size_t length);
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

    // The form as OK would read it.
    [[nodiscard]] RegistrationForm readForm() const;
    // The booking of the last OPEN_CARD: under way from the send until its end.
    [[nodiscard]] const BookingGuard& guard() const { return m_guard; }
    [[nodiscard]] bool openCardUnderWay() const { return m_guard.underWay(); }

    // BookingDialog: an OPEN_CARD out when the connection is lost gets no answer; once the connection is
    // back, its unknown outcome is put to the cashier.
    void onConnectionLost() override;
    void onConnectionBack() override;

    void accept() override;
    // Closing hides the lookup window when it shows this dialog's evidence.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initialise();
    void requestLists();
    void clearForm();
    void lockEntry(bool locked);
    // The booking's outcome is unknown: look its card up; the cashier decides when the lookup answers.
    void checkOutcome();
    // The booking ended: the entry is unlocked, and emptied when the card was opened.
    void endEntry(bool opened);
    void information(const std::string& text);
    // A list reply parsed (its failure shown); nothing while an entry is locked.
    template <class Reply>
    std::optional<Reply> listReply(const uint8_t* body, size_t length, const char* unreadable);

    MemberDialogServices m_services;
    std::unique_ptr<Ui::CAddMemDlg> m_form;
    CAddMemDlgTab1* m_cardPage = nullptr;
    CAddMemDlgTab2* m_personalPage = nullptr;
    CAddMemDlgTab3* m_contactPage = nullptr;
    unsigned m_entry = 0;         // the form's entry, numbered as the form is emptied
    unsigned m_bookedEntry = 0;   // the entry of the guard's booking
    BookingGuard m_guard;
    std::unique_ptr<UnknownOutcomeQuestion> m_question;
};

}  // namespace Member
