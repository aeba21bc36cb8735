// Stock-in (dialog 162, "商品入库"): books goods received into the shop's stock. The cashier types a product
// code; a product the back office knows is filled in and locked, and only the delivery is entered
// (quantity, purchase price, total, supplier, handler). A new product is entered as well: submitting first
// creates it (ADD_PRODUCT) and then books the delivery (STOCK_IN). Every delivery booked while the dialog is
// shown is added to its list, ticked; clicking a tick cancels that delivery (CANCEL_STOCK_IN).
//
// Bookings go through the dialog's booking guard (journal "stock-in"): one request outstanding at a time,
// ADD_PRODUCT and STOCK_IN of a new product as two bookings of one entry, a cancellation as a booking of its
// own. The delivery being booked is frozen (also across closing and showing the dialog again) until its
// answer; each answer is applied to the booking that sent it, so a delivery booked after the dialog was shown
// again joins the new list. An outcome that is unknown (the connection lost, the answer unreadable) is put to
// the cashier with the product's stock fetched afresh; nothing is sent again on its own. The main window's
// connection supervisor tells the dialog of losses and reconnects, as it tells every booking dialog.
//
// The application keeps one instance and registers it for the replies of ADD_PRODUCT, STOCK_IN,
// CANCEL_STOCK_IN, QUERY_SUPPLIERS, QUERY_PRODUCT (selector 2) and QUERY_PRODUCT_CATEGORIES (selector 1).
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/BookingDialog.h"
#include "member/BookingGuard.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/MessageBoxService.h"
#include "widgets/TreeDropDown.h"

namespace Ui {
class CStorageInDlg;
}

namespace Sales {

// Everything the dialog uses and does not own; each must outlive the dialog.
struct StorageInServices {
    const Protocol::SessionInfo& session;
    Protocol::RequestSender& sender;
    WexoWidgets::MessageBoxService& messageBoxes;
    // The folder of the booking journal; empty: "journal" in the program folder.
    std::string journalFolder = {};
};

class CStorageInDlg final : public QDialog, public Protocol::ReplyHandler, public Member::BookingDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 162;
    // Controls.
    static constexpr int kQuantityBox = 1022;
    static constexpr int kRetailBox = 1035;
    static constexpr int kNameBox = 1095;
    static constexpr int kCodeBox = 1096;
    static constexpr int kHandlerBox = 1105;
    static constexpr int kTotalBox = 1107;
    static constexpr int kMemberBox = 1110;
    static constexpr int kSpecBox = 1112;
    static constexpr int kPurchaseBox = 1113;
    static constexpr int kList = 1119;
    static constexpr int kSupplierBox = 1120;
    static constexpr int kCategoryBox = 1121;
    static constexpr int kSubmitButton = 1122;
    static constexpr int kUnitBox = 1123;
    static constexpr int kExplanation = 1124;

    static constexpr uint32_t kProductSelector = 2;
    static constexpr uint32_t kCategorySelector = 1;
    static constexpr uint32_t kSupplierSelector = 1;
    static constexpr uint32_t kAddProductSelector = 0;
    static constexpr uint32_t kStockInSelector = 2;
    static constexpr uint32_t kCancelSelector = 0;
    static constexpr int kRoom = 256;
    static constexpr int kRowHeight = 20;
    // The longest code, name, specification and unit, in GBK bytes.
    static constexpr size_t kMaxText = 50;

    static constexpr char kChooseCategory[] = "选择商品类别";
    static constexpr char kExplainStart[] = "说明：请填写入库信息";
    static constexpr char kExplainKnown[] = "说明:商品已存在，请填写入库信息，提交系统自动入库";
    static constexpr char kExplainNew[] = "说明:商品不存在，请填写入库信息和商品信息，提交系统自动入库";
    static constexpr char kExplainBooked[] = "说明:入库成功";
    static constexpr char kExplainNoProduct[] = "说明:入库失败,商品不存在";
    static constexpr char kExplainInfoError[] = "说明:入库失败,信息错误";
    static constexpr char kExplainUnknownError[] = "说明:入库失败,未知错误";
    static constexpr char kExplainCancelling[] = "说明:正在撤销入库";
    static constexpr char kExplainCancelled[] = "说明:撤销入库成功";
    static constexpr char kExplainWaiting[] = "说明:上一笔入库正在等待服务器应答，请稍候";
    static constexpr char kExplainUnknown[] = "说明:入库结果未知，重新连接后请按提交核对";
    static constexpr char kExplainResolvedBooked[] = "说明:已按已入库处理，该笔入库未列入清单";
    static constexpr char kExplainResolvedCancelled[] = "说明:已按已撤销处理";

    static constexpr char kEnterCode[] = "请输入商品编码";
    static constexpr char kBadCode[] = "非法商品编码";
    static constexpr char kEnterQuantity[] = "请输入入库数量";
    static constexpr char kEnterPurchasePrice[] = "请输入入库金额";
    static constexpr char kEnterTotal[] = "请输入入库总金额";
    static constexpr char kEnterName[] = "请输入商品名称";
    static constexpr char kBadName[] = "非法商品名称";
    static constexpr char kEnterCategory[] = "请选择商品类别";
    static constexpr char kBadSpec[] = "非法商品规格";
    static constexpr char kBadUnit[] = "非法商品单位";
    static constexpr char kEnterMemberPrice[] = "请输入会员价格";
    static constexpr char kEnterRetailPrice[] = "请输入零售价格";

    static constexpr char kProductExists[] = "商品已存在!";
    static constexpr char kInfoError[] = "信息错误!";
    static constexpr char kUnknownError[] = "未知错误!";
    static constexpr char kNoSuchStockIn[] = "单据不存在!";
    static constexpr char kNotCancellable[] = "单据不能撤销!";
    static constexpr char kCancelQuestion[] = "您确定撤销该条入库吗？";
    static constexpr char kCancelCaption[] = "确定要撤销";
    static constexpr char kUnknownDeliveryCaption[] = "入库结果未知";
    static constexpr char kUnknownCancellationCaption[] = "撤销结果未知";
    // A reply no booking waits for: the request and its result (-1: unreadable).
    static constexpr char kUnmatchedReply[] = "收到一条没有对应入库的服务器应答（%s，结果%d），未作处理，请到后台核对";
    static constexpr char kJournalFailed[] = "入库记录写入失败，请检查程序目录的磁盘空间和权限";

    // The steps of the bookings, as the journal names them.
    static constexpr char kAddProductStep[] = "ADD_PRODUCT";
    static constexpr char kStockInStep[] = "STOCK_IN";
    static constexpr char kCancelStep[] = "CANCEL_STOCK_IN";

    static constexpr char kCategoryPackFailed[] = "查询类别协议打包出错了!";
    static constexpr char kCategorySendFailed[] = "查询类别信息包发送失败!";
    static constexpr char kSupplierPackFailed[] = "查询供应商协议打包出错了!";
    static constexpr char kSupplierSendFailed[] = "查询供应商信息包发送失败!";
    static constexpr char kProductPackFailed[] = "查询商品协议打包出错了!";
    static constexpr char kProductSendFailed[] = "查询商品包发送失败!";
    static constexpr char kAddPackFailed[] = "添加商品协议打包出错了!";
    static constexpr char kAddSendFailed[] = "添加商品包发送失败!";
    static constexpr char kStockInPackFailed[] = "商品入库协议打包出错了!";
    static constexpr char kStockInSendFailed[] = "商品入库包发送失败!";
    static constexpr char kCancelPackFailed[] = "取消商品入库协议打包出错了!";
    static constexpr char kCancelSendFailed[] = "取消商品入库包发送失败!";
    static constexpr char kCategoriesUnreadable[] = "库存类别获取包解析失败!";
    static constexpr char kProductUnreadable[] = "商品获取包解析失败!";
    static constexpr char kAddUnreadable[] = "添加商品包解析失败!";
    static constexpr char kStockInUnreadable[] = "商品入库包解析失败!";
    static constexpr char kCancelUnreadable[] = "取消商品入库包解析失败!";

    explicit CStorageInDlg(StorageInServices services, QWidget* parent = nullptr);
    ~CStorageInDlg() override;

    // Focus entering the code box: the product is looked up anew, so "提交" waits for it.
    void onCodeEntering();
    // Focus leaving the code box: a trimmed code that is not empty is looked up (QUERY_PRODUCT).
    void onCodeLeft();
    // Focus entering the total box: it shows quantity × purchase price.
    void onTotalEntering();
    // "提交": the checks in their order, then STOCK_IN for a known product, ADD_PRODUCT for a new one.
    void onSubmit();
    // A click on the tick of list row `row`: the question, then CANCEL_STOCK_IN.
    void onTickClicked(int row);
    // The connection was lost: an outstanding booking's reply will never come, its outcome is unknown.
    void onConnectionLost() override;
    // The connection is back: an unknown outcome is put to the cashier now when the dialog is shown, else
    // at the next "提交".
    void onConnectionBack() override;

    void onCategoryReply(const uint8_t* body, size_t length);
    void onSupplierReply(const uint8_t* body, size_t length);
    void onProductReply(const uint8_t* body, size_t length);
    void onAddProductReply(const uint8_t* body, size_t length);
    void onStockInReply(const uint8_t* body, size_t length);
    void onCancelReply(const uint8_t* body, size_t length);

    // The last looked-up code belongs to a known product (or to one this dialog created).
    [[nodiscard]] bool productExists() const { return m_exists; }
    // The deliveries booked during this showing, in list order (productKey: the stockInNumber).
    [[nodiscard]] const std::vector<Protocol::ProductRecord>& deliveries() const { return m_deliveries; }
    // The list row being cancelled, or -1.
    [[nodiscard]] int pendingCancellation() const { return m_pendingCancel; }
    // A booking is under way (sent, or its outcome unknown): its entry is frozen.
    [[nodiscard]] bool bookingUnderWay() const { return m_guard.underWay(); }
    [[nodiscard]] const Member::BookingGuard& bookings() const { return m_guard; }

    [[nodiscard]] QLineEdit& box(int id) const;
    [[nodiscard]] QComboBox& supplierBox() const;
    [[nodiscard]] WexoWidgets::TreeDropDown& categoryBox() const;
    [[nodiscard]] QPushButton& submitButton() const;
    [[nodiscard]] WexoWidgets::CListCtrlCl& list() const;
    [[nodiscard]] QString explanation() const;

    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUpLook();
    void setUpList();
    void startShowing();
    void requestCategoriesAndSuppliers();
    // The delivery's fields checked in their order into `record`; the first failure's message, or none.
    [[nodiscard]] std::optional<const char*> readDelivery(Protocol::ProductRecord& record) const;
    [[nodiscard]] std::optional<const char*> readNewProduct(Protocol::ProductRecord& record) const;
    // Starts the booking of `delivery` (ADD_PRODUCT or STOCK_IN) and sends its request.
    void book(const Protocol::ProductRecord& delivery, const char* step);
    void deliveryBooked(Protocol::ProductRecord delivery, const std::string& stockInNumber);
    void appendDelivery(const Protocol::ProductRecord& record);
    void removeDelivery(const std::string& stockInNumber);
    void setTick(const std::string& stockInNumber, bool ticked);
    void refreshTicks();
    void clearBoxes();
    void lockProductFields(bool locked);
    void freezeEntry(bool frozen);
    void awaitNextProduct();
    void lookUp(const std::string& code, bool evidence);
    // The outcome of the outstanding booking is unknown: the guard is told, then the cashier; with `askNow`
    // the evidence is fetched at once.
    void outcomeUnknown(bool askNow);
    // The product's stock fetched afresh for a booking whose outcome is unknown, then the question.
    void askForEvidence();
    void onEvidence(const std::optional<Protocol::ProductRecord>& product);
    void showUnmatched(const char* step, int code);
    void explain(const char* text);
    void information(const char* text);

    StorageInServices m_services;
    std::unique_ptr<Ui::CStorageInDlg> m_form;

    Protocol::ProductRecord m_record;  // the current record: supplier carried over between deliveries
    std::vector<Protocol::SupplierRecord> m_suppliers;
    std::vector<Protocol::ProductRecord> m_deliveries;
    std::vector<bool> m_ticked;  // per list row
    Member::BookingGuard m_guard;
    Protocol::ProductRecord m_booked;  // the delivery of the booking last started (booked, or cancelled)
    double m_stockBefore = 0;          // the product's stock when its delivery was submitted
    double m_productStock = 0;         // the stock of the product last looked up
    std::deque<bool> m_lookups;        // the lookups still out, oldest first; true: evidence for a booking
    std::string m_lookedUpCode;        // the code of the last lookup for the boxes
    int m_pendingCancel = -1;
    bool m_exists = false;
};

}  // namespace Sales
