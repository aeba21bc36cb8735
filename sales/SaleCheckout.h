// Checkout of a front-desk main window's sale, the same for the sales window and the inventory touch
// cashier. The window owns its lines; the checkout gives the sale on screen an id (a new one whenever the
// window empties its lines), runs the application's checkout dialog over the lines, and tells whether the
// sale is held: from the CONSUME until the booking is completed or abandoned the window must not change it.
// A product lookup still out when checkout is asked for is answered first. A sale that closes paid, while
// the checkout is open or after Cancel, has its receipt printed as it was booked and the window's lines
// emptied; the cashier is told when the checkout was not open.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/messages/SalesMessages.h"
#include "receipt/ReceiptLayout.h"
#include "sales/SalesWindowServices.h"

namespace Sales {

class CPayDlg;
struct PaidSale;

class SaleCheckout {
public:
    static constexpr char kLateCompletion[] = "结账已完成，流水号：%s，金额：￥%0.2f，已打印小票。";
    static constexpr char kClosedAsPaid[] =
        "这笔销售已按已扣款结束，商品未出库，请将“已付款未出库”单交后台处理。";

    // What the window lends the checkout: its lines, the way it empties them (which must call
    // startNewSale()), and the message that says why a held sale cannot change. `services`, `window` and
    // `lines` must outlive the checkout.
    struct WindowSale {
        const std::vector<Protocol::ProductRecord>& lines;
        std::function<void()> emptyLines;
        const char* heldMessage;
    };
    SaleCheckout(const SalesWindowServices& services, QWidget& window, WindowSale sale);

    // The application's checkout dialog, or null when the build has none.
    [[nodiscard]] CPayDlg* dialog() const;
    // The id of the sale on screen.
    [[nodiscard]] uint64_t saleId() const { return m_saleId; }
    // The window emptied its lines: what it shows next is another sale.
    void startNewSale() { ++m_saleId; }
    // The sale on screen is being paid: it must not change.
    [[nodiscard]] bool saleHeld() const;
    // Says why a held sale cannot change; true when it is held.
    bool refusedWhileHeld();

    // "+" or "结账": runs checkout modally over the lines; with `lookupOut`, once that lookup has been
    // answered. False when the build has no checkout.
    [[nodiscard]] bool start(bool lookupOut);
    // The window's last lookup still out was answered (joining the sale or not): a checkout waiting for it
    // opens.
    void lookupAnswered();
    // The lookups' answers will never come (the connection was lost): nothing waits for them.
    void lookupsLost() { m_startAfterLookup = false; }

    // The checkout's booking of a sale ended paid: the receipt as booked (with the receipt option, when the
    // goods went out) and the lines emptied, when it is the sale on screen.
    void onSaleClosed(const PaidSale& sale);
    // The receipt of the last completed sale, when one was printed.
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

private:
    void run();
    void information(const char* message);

    const SalesWindowServices& m_services;
    QPointer<QWidget> m_window;
    WindowSale m_sale;
    uint64_t m_saleId = 1;
    bool m_startAfterLookup = false;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

// Once a front-desk main window is up: the journal's bookings that a crash or a restart left unresolved,
// listed to the cashier.
void ListUnresolvedBookings(const SalesWindowServices& services, QWidget& window);

}  // namespace Sales
