/*
 * Runs the application's checkout dialog over a window's sale lines and handles how its booking
 * ends. The dialog is fetched through the businessDialog hook each time it is needed. The sale id
 * decides whether a closed booking still belongs to the lines on screen. A checkout asked for
 * while a lookup is out waits until lookupAnswered queues it.
 */
#include "sales/SaleCheckout.h"

#include <QMetaObject>

#include <cstdio>

#include "member/BookingPrompts.h"
#include "member/CounterReceipts.h"
#include "sales/CPayDlg.h"
#include "sales/SaleReceipt.h"

namespace Sales {

SaleCheckout::SaleCheckout(const SalesWindowServices& services, QWidget& window, WindowSale sale)
    : m_services(services), m_window(&window), m_sale(std::move(sale)) {}

CPayDlg* SaleCheckout::dialog() const {
    // No hook, or a dialog that is not a CPayDlg, gives null: start then returns false and
    // saleHeld is false.
    QDialog* dialog = m_services.hooks.businessDialog
                          ? m_services.hooks.businessDialog(Protocol::ReplyTarget::CPayDlg)
                          : nullptr;
    return dynamic_cast<CPayDlg*>(dialog);
}

bool SaleCheckout::saleHeld() const {
    const CPayDlg* checkout = dialog();
    return checkout != nullptr && checkout->holdsSale(m_saleId);
}

bool SaleCheckout::refusedWhileHeld() {
    if (!saleHeld()) return false;
    information(m_sale.heldMessage);
    return true;
}

bool SaleCheckout::start(bool lookupOut) {
    if (dialog() == nullptr) return false;
    // With a lookup out, run is left to lookupAnswered; lookupsLost clears the flag so nothing
    // opens later.
    m_startAfterLookup = lookupOut;
    if (!lookupOut) run();
    return true;
}

void SaleCheckout::lookupAnswered() {
    if (!m_startAfterLookup || !m_window) return;
    m_startAfterLookup = false;
    // After the answer's own handling (and any message it shows) is over.
    QMetaObject::invokeMethod(m_window, [this] { run(); }, Qt::QueuedConnection);
}

void SaleCheckout::run() {
    CPayDlg* checkout = dialog();
    if (checkout == nullptr || !m_window) return;
    checkout->resetSale(m_sale.lines, m_saleId, m_window, [this, window = m_window](const PaidSale& sale) {
        // The window and its checkout are gone when a booking ends after the window closed.
        if (window) onSaleClosed(sale);
    });
    (void)checkout->exec();
}

void SaleCheckout::onSaleClosed(const PaidSale& sale) {
    // A booking for an earlier sale is ignored, because its lines are no longer the ones on
    // screen.
    if (sale.saleId != m_saleId) return;
    // Only a sale whose goods went out gets a receipt; one closed as paid without goods just has
    // its lines emptied.
    if (sale.goodsOut) {
        SaleReceiptData data;
        data.lines = sale.lines;
        data.memberSale = !sale.card.empty();
        data.memberName = sale.memberName;
        data.serialNumber = sale.reply.serialNumber;
        data.amountDue = sale.amountDue;
        data.balanceAfter = sale.reply.balanceAfter;
        data.pointsAfter = sale.reply.pointsAfter;
        data.paymentMethod = sale.paymentMethod;
        m_lastReceipt = Receipts::printPaidReceipt(
            makeSaleReceiptJob(m_services.session, m_services.hooks.cashierName, data),
            Member::counterReceiptOutput(m_services.terminalSettings, m_services.messageBoxes, m_window),
            kSaleReceiptKind, Receipts::receiptsEnabled(m_services.session));
    }
    // The emptying must call startNewSale, so a second callback for this sale fails the id check
    // above.
    m_sale.emptyLines();
    if (sale.checkoutShown) return;
    if (!sale.goodsOut) return information(kClosedAsPaid);
    // Example: serial "A1" and 12.5 give "…流水号：A1，金额：￥12.50…"; snprintf cuts longer text to fit
    // the buffer.
    char text[512];
    std::snprintf(text, sizeof text, kLateCompletion, sale.reply.serialNumber.c_str(), sale.amountDue);
    information(text);
}

void SaleCheckout::information(const char* message) {
    m_services.messageBoxes.information(m_window, QString::fromUtf8(message));
}

void ListUnresolvedBookings(const SalesWindowServices& services, QWidget& window) {
    // Queued, so the listing opens after the current event's handling; services and window must
    // outlive it. An empty journalFolder falls back to the program's journal folder.
    QMetaObject::invokeMethod(
        &window,
        [&services, &window] {
            const std::string& folder = services.hooks.journalFolder;
            (void)Member::listUnresolvedBookings(
                services.messageBoxes, &window,
                Member::BookingJournal(folder.empty() ? Member::BookingJournal::programJournalFolder()
                                                      : folder));
        },
        Qt::QueuedConnection);
}

}  // namespace Sales
