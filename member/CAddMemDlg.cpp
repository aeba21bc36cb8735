/*
 * Implements the member registration dialog: it builds the three pages, requests the lists they
 * choose from, and sends one OPEN_CARD as a booking on m_guard. The guard's state decides what
 * each opening does: a booking still under way is taken up again instead of the form being
 * emptied. Replies reach onReply and are routed by command. An unreadable answer, or one lost with
 * the connection, leads to checkOutcome, which borrows the shared lookup window and hands the
 * decision to UnknownOutcomeQuestion. Its callback journals paid or unpaid and ends the entry.
 * m_entry and m_bookedEntry keep an answer from emptying any entry but the one that sent it.
 */
#include "member/CAddMemDlg.h"

#include <QKeyEvent>
#include <QShowEvent>

#include "member/BookingPrompts.h"
#include "member/CQueryMemberInfo.h"
#include "member/RegistrationRules.h"
#include "member/UnknownOutcomeQuestion.h"
#include "protocol/ResultCodes.h"
#include "ui_CAddMemDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Member {
namespace {

using Protocol::Command;

constexpr int kButtonFontHeight = 20;

// Replaces the first "%s" of the pattern with the text, so the pattern must contain one, as
// kStillWaiting does; for card 123 the card number lands right after "卡号".
std::string formatted(const char* pattern, const std::string& text) {
    const std::string whole = pattern;
    const size_t at = whole.find("%s");
    return whole.substr(0, at) + text + whole.substr(at + 2);
}

}  // namespace

// m_services is declared before m_guard and m_question, so it has already been moved in when their
// initialisers read its journal folder, message boxes and lookup. An empty folder falls back to
// the program's journal folder.
CAddMemDlg::CAddMemDlg(MemberDialogServices services, QWidget* parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_form(std::make_unique<Ui::CAddMemDlg>()),
      m_guard(kJournalName, BookingJournal(m_services.journalFolder.empty() ? BookingJournal::programJournalFolder()
                                                                            : m_services.journalFolder)),
      m_question(std::make_unique<UnknownOutcomeQuestion>(m_services.messageBoxes, m_services.lookup, kNoRequester,
                                                          kLookupOffset)) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this, {1, 2});
    WexoWidgets::paintClientArea(*this);
    // The pages are created without a parent; addTab hands them to the tab control, which deletes
    // them with the dialog.
    m_cardPage = new CAddMemDlgTab1;
    m_personalPage =
        new CAddMemDlgTab2(PhotoServices{m_services.messageBoxes, m_services.uploadHost, m_services.uploadUrl});
    m_contactPage = new CAddMemDlgTab3;
    pages().addTab(m_cardPage, QStringLiteral("卡密信息"));
    pages().addTab(m_personalPage, QStringLiteral("基本信息"));
    pages().addTab(m_contactPage, QStringLiteral("补充信息"));
    // Enter and Escape inside a page do not close the dialog.
    for (QWidget* page : {static_cast<QWidget*>(m_cardPage), static_cast<QWidget*>(m_personalPage),
                          static_cast<QWidget*>(m_contactPage)})
        page->installEventFilter(this);
    for (QPushButton* button : {m_form->okButton, m_form->cancelButton})
        button->setFont(WexoWidgets::songtiFont(kButtonFontHeight));
    connect(m_form->okButton, &QPushButton::clicked, this, &CAddMemDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CAddMemDlg::reject);
    // When the guard cannot write a journal line, the cashier is shown the journal-failed text.
    m_guard.setJournalFailed([this] { information(Member::kJournalFailed); });
}

CAddMemDlg::~CAddMemDlg() {
    // The question, built on the lookup window, is destroyed first. The lookup window belongs to
    // the services: if checkOutcome made it this dialog's child, it is hidden and detached here so
    // that Qt does not delete it with the dialog.
    m_question.reset();
    CQueryMemberInfo& lookup = m_services.lookup;
    if (lookup.parentWidget() == this) {
        lookup.hide();
        lookup.setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    }
}

std::vector<Protocol::ReplyTarget> CAddMemDlg::replyTargets() {
    using Protocol::ReplyTarget;
    return {ReplyTarget::CAddMemDlg, ReplyTarget::CAddMemDlgCardTab, ReplyTarget::CAddMemDlgAdviserList,
            ReplyTarget::CAddMemDlgPackageTab};
}

QTabWidget& CAddMemDlg::pages() const {
    return *m_form->pages;
}

void CAddMemDlg::setPhotoServices(std::function<std::unique_ptr<Platform::CaptureSource>()> openCamera,
                                  decltype(PhotoServices::upload) upload) {
    m_personalPage->setPhotoTransport(std::move(openCamera), std::move(upload));
}

void CAddMemDlg::showEvent(QShowEvent* event) {
    // Only a show the program asks for starts the dialog afresh. A spontaneous show from the
    // window system, such as a restore, keeps the entry as it is.
    if (!event->spontaneous()) initialise();
    QDialog::showEvent(event);
}

void CAddMemDlg::initialise() {
    pages().setCurrentIndex(0);
    if (m_guard.underWay()) {
        // Opened again before the booking ended: the same entry, still locked.
        const std::string card = m_guard.booking()->facts.card;
        // While OPEN_CARD is still out, Yes keeps waiting and leaves the entry locked. On No the
        // outcome is marked unknown; a booking whose answer was already unreadable or lost goes
        // straight to the question.
        if (m_guard.outstanding() &&
            m_services.messageBoxes.question(this, QString::fromStdString(formatted(kStillWaiting, card)),
                                             QString::fromUtf8(kStillWaitingCaption),
                                             WexoWidgets::MessageButtons::YesNo) == WexoWidgets::MessageAnswer::Yes)
            return;
        if (m_guard.outstanding()) m_guard.unknown();
        checkOutcome();
        return;
    }
    // On a fresh opening the pages are laid out for the session, then emptied (which starts a new
    // entry number), and then the lists are requested.
    m_cardPage->layOut(m_services.session);
    m_personalPage->prepare(m_services.session);
    m_contactPage->prepare();
    clearForm();
    requestLists();
}

void CAddMemDlg::requestLists() {
    const Protocol::SessionInfo& session = m_services.session;
    Protocol::RequestSender& sender = m_services.sender;
    (void)sender.send<Command::GetCardNames>(session, kSelector, {session.merchantCode},
                                             {"发送获取卡名称协议打包出错了!", "获取卡名称包发送失败!"});
    const RegistrationLayout layout = registrationLayout(session);
    // Advisers and packages are asked for only when the merchant's layout uses them; card names
    // are always asked for.
    if (layout.advisersShown) {
        Protocol::GetSalesAdvisersRequest advisers;
        advisers.merchantCode = session.merchantCode;
        advisers.shopCode = session.shopCode;
        advisers.endRow = kAdviserRows;
        (void)sender.send<Command::GetSalesAdvisers>(session, kSelector, advisers,
                                                     {"发送获取业务顾问协议打包出错了!", "获取业务顾问包发送失败!"});
    }
    if (layout.packagesRequested) {
        Protocol::GetPackagesRequest packages;
        packages.merchantCode = session.merchantCode;
        packages.shopCode = session.shopCode;
        (void)sender.send<Command::GetPackages>(session, kSelector, packages,
                                                {"发送获取套餐协议打包出错了!", "获取套餐包发送失败!"});
    }
}

void CAddMemDlg::clearForm() {
    // Each emptying numbers a new entry, so endEntry can tell whether the form still holds the
    // entry that was booked.
    ++m_entry;
    m_cardPage->clear();
    m_personalPage->clear();
    m_contactPage->clear();
}

void CAddMemDlg::lockEntry(bool locked) {
    for (QWidget* page : {static_cast<QWidget*>(m_cardPage), static_cast<QWidget*>(m_personalPage),
                          static_cast<QWidget*>(m_contactPage)})
        page->setEnabled(!locked);
    // Cancel stays enabled, so a locked dialog can still be closed; the booking survives the close
    // in m_guard.
    m_form->okButton->setEnabled(!locked);
}

void CAddMemDlg::information(const std::string& text) {
    m_services.messageBoxes.information(this, QString::fromStdString(text));
}

RegistrationForm CAddMemDlg::readForm() const {
    RegistrationForm form;
    m_cardPage->readInto(form);
    m_personalPage->readInto(form);
    m_contactPage->readInto(form);
    return form;
}

void CAddMemDlg::accept() {
    // Enter on the dialog itself runs the OK path with its checks instead of QDialog's plain
    // accept, so accepting never closes the dialog.
    onOk();
}

void CAddMemDlg::done(int result) {
    // Hides the lookup window only while it is this dialog's own, that is while it shows this
    // dialog's evidence.
    if (m_services.lookup.parentWidget() == this) m_services.lookup.hide();
    QDialog::done(result);
}

void CAddMemDlg::onOk() {
    // A second OK while a booking is under way sends nothing.
    if (m_guard.underWay()) return;
    const RegistrationForm form = readForm();
    if (const std::optional<std::string> problem = registrationProblem(form, m_services.session)) {
        information(*problem);
        return;
    }
    // The request is built before begin, so a form that fails the checks never starts a booking.
    // When begin returns false, nothing is sent and the entry stays unlocked.
    const Protocol::OpenCardRequest request = openCardRequest(form, m_services.session, m_services.userName);
    if (!m_guard.begin(BookingFacts{form.cardNumber, form.fullName, 0}, kStep)) return;
    const Protocol::SendResult sent = m_services.sender.send<Command::OpenCard>(
        m_services.session, kSelector, request, {kOpenCardPackFailed, kOpenCardSendFailed});
    if (sent != Protocol::SendResult::Sent) {
        // Nothing went out: the guard records not-sent, and the entry stays open for another try.
        m_guard.notSent();
        return;
    }
    // Records which entry the answer will belong to, then locks the pages and OK until the booking
    // ends.
    m_bookedEntry = m_entry;
    lockEntry(true);
}

void CAddMemDlg::onOpenCardReply(const uint8_t* body, size_t length) {
    Protocol::OpenCardReply reply;
    int count = 1;
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) {
        // An unreadable reply while OPEN_CARD is out is taken as its answer, with an unknown
        // outcome. With none out, it is journalled as unmatched with code -1. The message is shown
        // before the lookup starts, so the cashier reads it first.
        const bool answersBooking = m_guard.answers(kStep);
        if (answersBooking)
            m_guard.unknown();
        else
            m_guard.unmatched(kStep, -1);
        information(kOpenCardUnreadable);
        if (answersBooking) checkOutcome();
        return;
    }
    const std::string message = openCardResultMessage(reply.result);
    // One OPEN_CARD is out at a time: a reply while it is out answers it. The reply's texts are not read.
    if (!m_guard.answers(kStep)) {
        m_guard.unmatched(kStep, reply.result);
        information(kUnmatchedAnswer + message);
        return;
    }
    // Only the success result opens the card. Any other result is journalled as refused with its
    // code, and either way the entry ends.
    if (reply.result == Protocol::kSuccessResult)
        m_guard.succeeded(true);
    else
        m_guard.refused(reply.result);
    information(message);
    endEntry(reply.result == Protocol::kSuccessResult);
}

void CAddMemDlg::checkOutcome() {
    CQueryMemberInfo& lookup = m_services.lookup;
    // The lookup window is this dialog's own while it shows the evidence (usable beside the modal dialog).
    if (lookup.parentWidget() != this) {
        lookup.hide();
        lookup.setParent(this, Qt::Tool | Qt::FramelessWindowHint);
        lookup.setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // noAnswer is the not-looked-up text, so a lookup with no readable answer reads as not looked
    // up rather than as not found.
    OutcomeWording wording{"开卡",
                           {},
                           [](const Protocol::MemberRecord* now) {
                               return now ? kCardFound + now->memberName : std::string(kCardNotFound);
                           },
                           kOpenedAnswer,
                           kNotOpenedAnswer,
                           kCardNotLookedUp};
    m_question->start(
        *m_guard.booking(), *this,
        [this](bool opened) {
            if (m_services.lookup.parentWidget() == this) m_services.lookup.hide();
            // The answer counts only while the booking is still unknown. If the booking ended
            // meanwhile, the callback only hides the lookup window.
            if (m_guard.state() != BookingState::Unknown) return;
            if (opened)
                m_guard.resolvePaid();
            else
                m_guard.resolveUnpaid();
            endEntry(opened);
        },
        std::move(wording));
}

void CAddMemDlg::onConnectionLost() {
    // The pending question hears of the loss first; then the guard is told, and an OPEN_CARD still
    // out is left to be asked about once onConnectionBack runs.
    m_question->connectionLost();
    (void)m_guard.connectionLost();
}

void CAddMemDlg::onConnectionBack() {
    // Only an unknown outcome is put to the cashier; an ended or idle booking leaves nothing to
    // do.
    if (m_guard.state() == BookingState::Unknown) checkOutcome();
}

void CAddMemDlg::endEntry(bool opened) {
    lockEntry(false);
    // The form is emptied only after the card was opened, and only if it still holds the booked
    // entry; a refusal keeps the data for correction.
    if (opened && m_bookedEntry == m_entry) clearForm();
}

template <class Reply>
std::optional<Reply> CAddMemDlg::listReply(const uint8_t* body, size_t length, const char* unreadable) {
    Reply reply;
    // The parser is given kListRoom as the count it may fill. An unreadable list is reported even
    // while the entry is locked.
    int room = CAddMemDlgTab1::kListRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(unreadable);
        return std::nullopt;
    }
    // The lists of a locked entry stay as they were sent.
    if (m_guard.underWay()) return std::nullopt;
    return reply;
}

void CAddMemDlg::onCardNamesReply(const uint8_t* body, size_t length) {
    if (const auto reply = listReply<Protocol::GetCardNamesReply>(body, length, kCardNamesUnreadable))
        m_cardPage->fillCardNames(reply->cardNames.items);
}

void CAddMemDlg::onAdvisersReply(const uint8_t* body, size_t length) {
    if (const auto reply = listReply<Protocol::GetSalesAdvisersReply>(body, length, kAdvisersUnreadable))
        m_cardPage->fillAdvisers(reply->advisers.items);
}

void CAddMemDlg::onPackagesReply(const uint8_t* body, size_t length) {
    if (const auto reply = listReply<Protocol::GetPackagesReply>(body, length, kPackagesUnreadable))
        m_cardPage->fillPackages(reply->offers.items);
}

// OPEN_CARD and card-name replies are taken whatever their selector; adviser and package replies
// are taken only with this dialog's selector.
void CAddMemDlg::onReply(Command command, uint32_t selector, const uint8_t* body, size_t length) {
    switch (command) {
        case Command::OpenCard:
            return onOpenCardReply(body, length);
        case Command::GetCardNames:
            return onCardNamesReply(body, length);
        case Command::GetSalesAdvisers:
            if (selector == kSelector) onAdvisersReply(body, length);
            return;
        case Command::GetPackages:
            if (selector == kSelector) onPackagesReply(body, length);
            return;
        default:
            return;
    }
}

bool CAddMemDlg::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed only on the three pages. Return, Enter and Escape arriving there are
    // consumed, so they neither accept nor reject the dialog. Keys on the dialog itself pass
    // through, and Enter there reaches accept().
    if (event->type() == QEvent::KeyPress && watched != this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace Member
