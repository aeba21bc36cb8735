// The line editor of the sales window (dialog 130, "修改出货信息"): changes the retail price, member price
// and quantity of one sale line. The stock quantity is shown read-only.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <memory>

#include "protocol/messages/SalesMessages.h"
#include "widgets/MessageBoxService.h"

namespace Ui {
class CModifyStorageDlg;
}

namespace Sales {

class CModifyStorageDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 130;
    static constexpr int kTitleLabel = 1030;
    static constexpr int kStockBox = 1029;
    static constexpr int kRetailBox = 1035;
    static constexpr int kMemberBox = 1036;
    static constexpr int kQuantityBox = 1028;
    static constexpr int kFontHeight = 30;

    static constexpr char kQuantityEmpty[] = "出货数量不能为空！";
    static constexpr char kMemberPriceEmpty[] = "会员价格不能为空！";
    static constexpr char kRetailPriceEmpty[] = "零售价格不能为空！";

    explicit CModifyStorageDlg(WexoWidgets::MessageBoxService& boxes, QWidget* parent = nullptr);
    ~CModifyStorageDlg() override;

    // Shows `line`: its name as the title, stock, prices and quantity "%0.2f".
    void setLine(const Protocol::ProductRecord& line);
    // The line as shown, with the edits of an accepted OK.
    [[nodiscard]] const Protocol::ProductRecord& line() const { return m_line; }

    // Checks the trimmed boxes in the order quantity, member price, retail price; the first empty one shows
    // its message and the editor stays open. Otherwise the line takes the three numbers and the editor
    // closes with Accepted.
    void onOk();
    void accept() override { onOk(); }

    [[nodiscard]] QLineEdit& box(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    WexoWidgets::MessageBoxService& m_boxes;
    std::unique_ptr<Ui::CModifyStorageDlg> m_form;
    Protocol::ProductRecord m_line;
};

}  // namespace Sales
