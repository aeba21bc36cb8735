// Checkout of a front-desk window's sale: the application's checkout dialog run modally over the window's
// sale lines, and the sale receipt of a completed sale. A sale whose payment is booked while its goods are
// not out of stock yet is held: it must not change until checkout completes it, or checkout would take a
// second payment for the changed sale.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "protocol/messages/SalesMessages.h"
#include "receipt/ReceiptLayout.h"
#include "sales/SalesWindowServices.h"

namespace Sales {

class CPayDlg;

class SaleCheckout {
public:
    // `services` must outlive the checkout.
    explicit SaleCheckout(const SalesWindowServices& services) : m_services(services) {}

    // The application's checkout dialog, or null when the build has none.
    [[nodiscard]] CPayDlg* dialog() const;
    // The sale's payment is booked and its goods are not out yet.
    [[nodiscard]] bool saleHeld() const;
    // Runs checkout modally over `lines` (they must not change meanwhile), owned by `owner`. True when the
    // sale completed; its receipt is then printed when the session prints receipts.
    [[nodiscard]] bool run(const std::vector<Protocol::ProductRecord>& lines, QWidget* owner);
    // The receipt of the last completed sale, when one was printed.
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

private:
    const SalesWindowServices& m_services;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Sales
