/*
 * Implements the line editor. setLine keeps a copy of a product record and fills four boxes.
 * showEvent puts the cursor in the retail box. OK, including Enter through accept, checks the
 * three editable boxes and writes their parsed values into the kept copy, which line() returns.
 * The stock box is shown but never read back, and the record's other fields pass through
 * unchanged.
 */
#include "sales/CModifyStorageDlg.h"

#include "sales/InputFilter.h"
#include "sales/SaleLines.h"
#include "ui_CModifyStorageDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Sales {

CModifyStorageDlg::CModifyStorageDlg(WexoWidgets::MessageBoxService& boxes, QWidget* parent)
    : QDialog(parent), m_boxes(boxes), m_form(std::make_unique<Ui::CModifyStorageDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kTitleLabel, kStockBox, kRetailBox, kMemberBox, kQuantityBox, 1, 2});
    // Removes the title-bar help button that Qt dialogs show by default.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    WexoWidgets::DialogLook look;
    look.labelFontHeight = kFontHeight;
    look.editFontHeight = kFontHeight;
    look.titleIds = {kTitleLabel};
    WexoWidgets::applyDialogLook(*this, look);
    m_form->okButton->setFont(WexoWidgets::songtiFont(24));
    m_form->cancelButton->setFont(WexoWidgets::songtiFont(24));

    // Only the three editable boxes are filtered to digits and "."; the stock box is left as it
    // is.
    for (int id : {kRetailBox, kMemberBox, kQuantityBox}) FilterTyping(box(id), IsDigitOrPoint);
    // The size is fixed after the look and fonts are applied, so the form cannot be resized.
    setFixedSize(size());
}

CModifyStorageDlg::~CModifyStorageDlg() = default;

// Any id other than the first three, unknown ids included, yields the quantity box.
QLineEdit& CModifyStorageDlg::box(int id) const {
    switch (id) {
        case kStockBox:
            return *m_form->stockEdit;
        case kRetailBox:
            return *m_form->retailEdit;
        case kMemberBox:
            return *m_form->memberEdit;
        default:
            return *m_form->quantityEdit;
    }
}

void CModifyStorageDlg::setLine(const Protocol::ProductRecord& line) {
    m_line = line;
    m_form->titleLabel->setText(QString::fromStdString(line.productName));
    box(kStockBox).setText(QString::fromStdString(FormatAmount(line.stockQuantity)));
    box(kRetailBox).setText(QString::fromStdString(FormatAmount(line.retailPrice)));
    box(kMemberBox).setText(QString::fromStdString(FormatAmount(line.memberPrice)));
    box(kQuantityBox).setText(QString::fromStdString(FormatAmount(line.saleQuantity)));
}

void CModifyStorageDlg::onOk() {
    // Text is trimmed first, so a box holding only spaces counts as empty.
    const QString quantity = box(kQuantityBox).text().trimmed();
    const QString member = box(kMemberBox).text().trimmed();
    const QString retail = box(kRetailBox).text().trimmed();
    const struct {
        const QString& text;
        const char* emptyMessage;
    } checks[] = {{quantity, kQuantityEmpty}, {member, kMemberPriceEmpty}, {retail, kRetailPriceEmpty}};
    for (const auto& check : checks) {
        if (!check.text.isEmpty()) continue;
        m_boxes.information(this, QString::fromUtf8(check.emptyMessage));
        return;
    }
    // ParseAmount gives a double that is narrowed to the record's float fields.
    m_line.saleQuantity = static_cast<float>(ParseAmount(quantity.toStdString()));
    m_line.memberPrice = static_cast<float>(ParseAmount(member.toStdString()));
    m_line.retailPrice = static_cast<float>(ParseAmount(retail.toStdString()));
    // The base accept is called directly, because the override of accept routes back to onOk and
    // would recurse.
    QDialog::accept();
}

void CModifyStorageDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Selecting all lets the first keystroke replace the shown price.
    box(kRetailBox).setFocus();
    box(kRetailBox).selectAll();
}

}  // namespace Sales
