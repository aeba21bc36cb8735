#include "sales/SaleCheckout.h"

#include "sales/CPayDlg.h"
#include "sales/SaleReceipt.h"

namespace Sales {

CPayDlg* SaleCheckout::dialog() const {
    QDialog* dialog = m_services.hooks.businessDialog
                          ? m_services.hooks.businessDialog(Protocol::ReplyTarget::CPayDlg)
                          : nullptr;
    return dynamic_cast<CPayDlg*>(dialog);
}

bool SaleCheckout::saleHeld() const {
    const CPayDlg* checkout = dialog();
    return checkout != nullptr && checkout->stockOutPending();
}

bool SaleCheckout::run(const std::vector<Protocol::ProductRecord>& lines, QWidget* owner) {
    CPayDlg* checkout = dialog();
    if (checkout == nullptr) return false;
    checkout->resetSale(lines, owner);
    (void)checkout->exec();
    if (!checkout->saleCompleted()) return false;
    if (!Receipts::receiptsEnabled(m_services.session)) return true;
    SaleReceiptData data;
    data.lines = lines;
    data.memberSale = !checkout->bookedCardText().empty();
    data.memberName = checkout->memberName();
    data.serialNumber = checkout->consumeReply().serialNumber;
    data.amountDue = checkout->amountDue();
    data.balanceAfter = checkout->consumeReply().balanceAfter;
    data.pointsAfter = checkout->consumeReply().pointsAfter;
    data.paymentMethod = checkout->paymentMethod();
    m_lastReceipt = printSaleReceipt(m_services.session, m_services.hooks.cashierName, data,
                                     Receipts::ReceiptOutput::fromSettings(m_services.terminalSettings));
    return true;
}

}  // namespace Sales
