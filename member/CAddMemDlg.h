// Member registration (dialog 179, "会员开卡"): three pages in a tab control (card and passwords, personal
// data and photo, contact data and address). Opening it lays the pages out for the merchant's bits, asks
// for the card names (and the sales advisers and packages when the merchant uses them) and empties the form.
// OK runs the checks in their order and sends OPEN_CARD; "开卡成功!" empties the form, which stays open for
// the next member.
//
// One OPEN_CARD at a time: from the send until its answer the pages and OK are locked, also across a close
// and a reopening. The answer belongs to the entry that sent it and is applied there. When the answer does
// not come (the dialog is opened again meanwhile) or cannot be read, the cashier is told that the outcome
// is unknown and the entry is unlocked as it was: sending it again cannot open a second card, since the back
// office refuses a card number it has. An answer for no entry, or naming another card, is shown and applied
// nowhere.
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
#include "member/CAddMemDlgTab3.h"
#include "member/MemberDialogServices.h"
#include "protocol/ReplyDispatcher.h"

namespace Ui {
class CAddMemDlg;
}

namespace Member {

class CAddMemDlg final : public QDialog, public Protocol::ReplyHandler {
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
    // "%s": the card number.
    static constexpr char kOutcomeUnknown[] = "卡号%s的开卡结果未知，请查询该卡确认是否已开卡";
    static constexpr char kLateAnswer[] = "卡号%s：";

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
    // Whether an OPEN_CARD is out and unanswered.
    [[nodiscard]] bool openCardOutstanding() const { return m_outstanding.has_value(); }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The OPEN_CARD that is out: the entry it was sent for (entries are numbered as the form is emptied).
    struct SentCard {
        unsigned entry = 0;
        std::string cardNumber;
    };

    void initialise();
    void requestLists();
    void clearForm();
    void lockEntry(bool locked);
    void outcomeUnknown();
    void information(const std::string& text);
    // A list reply parsed (its failure shown); nothing while an entry is locked.
    template <class Reply>
    std::optional<Reply> listReply(const uint8_t* body, size_t length, const char* unreadable);

    MemberDialogServices m_services;
    std::unique_ptr<Ui::CAddMemDlg> m_form;
    CAddMemDlgTab1* m_cardPage = nullptr;
    CAddMemDlgTab2* m_personalPage = nullptr;
    CAddMemDlgTab3* m_contactPage = nullptr;
    unsigned m_entry = 0;
    std::optional<SentCard> m_outstanding;
    std::optional<SentCard> m_givenUp;  // the last entry whose outcome the cashier was told is unknown
};

}  // namespace Member
