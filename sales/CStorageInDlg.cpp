/*
 * Takes goods into stock one delivery at a time. Leaving the code box looks the code up: a known
 * product's fields fill in and lock, and an unknown code opens them for a new product. "提交" checks
 * the boxes, then books AddProduct followed by StockIn, or StockIn alone, each step begun,
 * answered and closed through m_guard, which freezes the entry while a step is out. Each booked
 * delivery joins the list, ticked, under its stock-in number, and clicking its tick asks to cancel
 * it. When an answer is lost or unreadable, a fresh lookup of the product (the evidence) lets the
 * cashier settle the outcome.
 */
#include "sales/CStorageInDlg.h"

#include <QKeyEvent>
#include <QShowEvent>

#include <cmath>
#include <cstdio>
#include <utility>

#include "common/Gbk.h"
#include "common/TypedNumber.h"
#include "protocol/Packet.h"
#include "sales/SaleLines.h"
#include "sales/StockInRules.h"
#include "ui_CStorageInDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/ListLook.h"
#include "widgets/TreeLevels.h"

namespace Sales {

using Protocol::ProductRecord;
using Member::BookingState;
using WexoWidgets::ColumnAlign;

namespace {

constexpr int kFontHeight = 18;
constexpr int kListFontHeight = 14;
// The least quantity readDelivery accepts: 0 and negative quantities fall below it and are
// refused.
constexpr double kSmallestQuantity = 0.000001;

// One list column: its header, its alignment and its share of the list's width in percent, which
// setUpList hands to ColumnShares.
struct Column {
    const char* title;
    ColumnAlign align;
    double percent;
};
// Column 0 becomes the tick column; the shares add up to 99 percent.
constexpr Column kColumns[] = {
    {"序号", ColumnAlign::Left, 8},       {"商品编码", ColumnAlign::Left, 13},
    {"商品名称", ColumnAlign::Left, 13},  {"商品类别", ColumnAlign::Left, 12},
    {"商品规格", ColumnAlign::Left, 12},  {"入库数量", ColumnAlign::Right, 8.2},
    {"采购价格", ColumnAlign::Right, 8.2}, {"零售价格", ColumnAlign::Right, 8.2},
    {"会员价格", ColumnAlign::Right, 8.2}, {"总金额", ColumnAlign::Right, 8.2},
};

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Turns an AddProduct result code into the text shown; any code not listed gives the unknown-error
// text.
const char* addProductRefusalText(uint8_t result) {
    using Protocol::AddProductResult;
    switch (static_cast<AddProductResult>(result)) {
        case AddProductResult::ProductExists:
            return CStorageInDlg::kProductExists;
        case AddProductResult::InformationError:
            return CStorageInDlg::kInfoError;
        default:
            return CStorageInDlg::kUnknownError;
    }
}

// Same mapping for StockIn, but into a line for the explanation label rather than a box.
const char* stockInRefusalExplanation(uint8_t result) {
    using Protocol::StockInResult;
    switch (static_cast<StockInResult>(result)) {
        case StockInResult::NoSuchProduct:
            return CStorageInDlg::kExplainNoProduct;
        case StockInResult::InformationError:
            return CStorageInDlg::kExplainInfoError;
        default:
            return CStorageInDlg::kExplainUnknownError;
    }
}

// Same mapping for CancelStockIn results; an information error shares its text with AddProduct's.
const char* cancelRefusalText(uint8_t result) {
    using Protocol::CancelStockInResult;
    switch (static_cast<CancelStockInResult>(result)) {
        case CancelStockInResult::NoSuchStockIn:
            return CStorageInDlg::kNoSuchStockIn;
        case CancelStockInResult::NotCancellable:
            return CStorageInDlg::kNotCancellable;
        case CancelStockInResult::InformationError:
            return CStorageInDlg::kInfoError;
        default:
            return CStorageInDlg::kUnknownError;
    }
}

// The box's text without surrounding white space, as UTF-8.
std::string trimmed(const QLineEdit& box) {
    return box.text().trimmed().toStdString();
}

// What the journal keeps of a delivery: its amount.
Member::BookingFacts FactsOf(const ProductRecord& delivery) {
    Member::BookingFacts facts;
    // The amount is kept in fen, rounded to the nearest: 3.75 yuan gives 375.
    facts.amountFen = std::llround(double(delivery.stockInAmount) * 100);
    return facts;
}

std::string Formatted(const char* format, const char* text, int number) {
    // The text is formatted into a 512-byte buffer; snprintf cuts a longer result short.
    char line[512];
    std::snprintf(line, sizeof line, format, text, number);
    return line;
}

// The wire fields of a product reply over `record`, keeping its client-side fields (supplier, amount,
// handler, quantities).
void TakeProductFields(ProductRecord& record, const ProductRecord& product) {
    // Starting from the reply and writing back five client fields makes every other field, stock
    // quantity and prices included, the server's.
    ProductRecord merged = product;
    merged.saleQuantity = record.saleQuantity;
    merged.supplierCode = record.supplierCode;
    merged.supplierName = record.supplierName;
    merged.stockInAmount = record.stockInAmount;
    merged.handlerName = record.handlerName;
    record = std::move(merged);
}

}  // namespace

// The journal goes to the services' folder, or to the program's journal folder when none is given.
CStorageInDlg::CStorageInDlg(StorageInServices services, QWidget* parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_form(std::make_unique<Ui::CStorageInDlg>()),
      m_guard("stock-in", Member::BookingJournal(m_services.journalFolder.empty()
                                                     ? Member::BookingJournal::programJournalFolder()
                                                     : m_services.journalFolder)) {
    // A journal failure reaches the cashier as an information box.
    m_guard.setJournalFailed([this] { information(kJournalFailed); });
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kQuantityBox, kRetailBox, kNameBox, kCodeBox, kHandlerBox, kTotalBox,
                                       kMemberBox, kSpecBox, kPurchaseBox, kList, kSupplierBox, kCategoryBox,
                                       kSubmitButton, kUnitBox, kExplanation});
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setUpLook();
    setUpList();
    categoryBox().setTreeSize(QSize(250, 300));
    categoryBox().tree().setIconSize(QSize(16, 16));

    connect(&submitButton(), &QPushButton::clicked, this, &CStorageInDlg::onSubmit);
    // Only clicks on the tick column start a cancellation; clicks on other cells do nothing here.
    connect(&list(), &WexoWidgets::CListCtrlCl::checkCellClicked, this,
            [this](int row, int column) {
                if (column == 0) onTickClicked(row);
            });
    // Focus and the Enter key of the code box, and focus of the total box, are handled in
    // eventFilter.
    box(kCodeBox).installEventFilter(this);
    box(kTotalBox).installEventFilter(this);
}

CStorageInDlg::~CStorageInDlg() = default;

// The id must name a QLineEdit of this dialog, since the control found is dereferenced directly.
QLineEdit& CStorageInDlg::box(int id) const {
    return *WexoWidgets::findControl<QLineEdit>(*this, id);
}
QComboBox& CStorageInDlg::supplierBox() const {
    return *m_form->supplierCombo;
}
WexoWidgets::TreeDropDown& CStorageInDlg::categoryBox() const {
    return *m_form->categoryCombo;
}
QPushButton& CStorageInDlg::submitButton() const {
    return *m_form->submitButton;
}
WexoWidgets::CListCtrlCl& CStorageInDlg::list() const {
    return *m_form->stockInList;
}
QString CStorageInDlg::explanation() const {
    return m_form->explanationLabel->text();
}

void CStorageInDlg::setUpLook() {
    WexoWidgets::DialogLook look;
    look.labelFontHeight = kFontHeight;
    look.editFontHeight = kFontHeight;
    look.titleIds = {kExplanation};
    WexoWidgets::applyDialogLook(*this, look);
    submitButton().setFont(WexoWidgets::songtiFont(kFontHeight));
}

void CStorageInDlg::setUpList() {
    WexoWidgets::CListCtrlCl& deliveries = list();
    std::vector<double> percents;
    for (const Column& column : kColumns) {
        // Columns start 60 pixels wide; the ColumnShares made below sizes them by their percents.
        deliveries.InsertColumn(deliveries.columnCount(), QString::fromUtf8(column.title), column.align, 60);
        percents.push_back(column.percent);
    }
    deliveries.SetColumnType(0, WexoWidgets::kCheckBoxColumnType);
    // A click does not change a tick: m_ticked and refreshTicks decide what each tick shows, and
    // onTickClicked handles the click.
    deliveries.setToggleChecksOnClick(false);
    deliveries.SetFontSize(kListFontHeight, 0);
    deliveries.SetHeaderFont(kListFontHeight, 0);
    deliveries.SetHeaderColour(190, 215, 245, 2);
    deliveries.SetRowHeight(kRowHeight);
    deliveries.setShowGrid(true);
    deliveries.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WexoWidgets::TintAlternateRows(deliveries);
    new WexoWidgets::ColumnShares(deliveries, std::move(percents));
}

// --- Showing ---

void CStorageInDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the program asks for resets the window; a spontaneous one from the window
    // system, such as a restore from minimised, keeps entry and list as they were.
    if (!event->spontaneous()) startShowing();
}

void CStorageInDlg::startShowing() {
    // Opening again forgets the deliveries listed before and any cancellation that was awaited.
    m_pendingCancel = -1;
    m_deliveries.clear();
    m_ticked.clear();
    list().clearRows();
    list().ClearChecks();
    // A delivery still being booked stays shown, frozen, until its answer.
    if (!m_guard.underWay()) {
        m_exists = false;
        clearBoxes();
        lockProductFields(false);
        freezeEntry(false);
        explain(kExplainStart);
    }
    if (m_guard.state() == BookingState::Unknown) explain(kExplainUnknown);
    // On opening, "提交" is on only while an outcome is unknown, so the cashier can settle it;
    // otherwise it waits for a lookup's reply.
    submitButton().setEnabled(m_guard.state() == BookingState::Unknown);
    // Categories and suppliers are asked for afresh on every opening, and their replies refill
    // both boxes.
    requestCategoriesAndSuppliers();
    box(kCodeBox).setFocus();
}

void CStorageInDlg::requestCategoriesAndSuppliers() {
    Protocol::QueryProductCategoriesRequest categories;
    categories.merchantCode = m_services.session.merchantCode;
    (void)m_services.sender.send<Protocol::Command::QueryProductCategories>(
        m_services.session, kCategorySelector, categories, {kCategoryPackFailed, kCategorySendFailed});
    Protocol::QuerySuppliersRequest suppliers;
    suppliers.merchantCode = m_services.session.merchantCode;
    (void)m_services.sender.send<Protocol::Command::QuerySuppliers>(
        m_services.session, kSupplierSelector, suppliers, {kSupplierPackFailed, kSupplierSendFailed});
}

void CStorageInDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QRect shown = list().geometry();
    // The left margin is mirrored on the right and 10 pixels stay free below: a list at (10, 200)
    // in an 800×600 window becomes 780×390.
    list().setGeometry(shown.x(), shown.y(), std::max(0, width() - 2 * shown.x()),
                       std::max(0, height() - shown.y() - 10));
}

// --- Boxes ---

bool CStorageInDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &box(kCodeBox)) {
        if (event->type() == QEvent::FocusIn) onCodeEntering();
        if (event->type() == QEvent::FocusOut) onCodeLeft();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter with a code moves focus to the quantity box, so the code box loses focus and
            // the lookup starts; the key is swallowed. With an empty code, Enter goes on to the
            // dialog.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !trimmed(box(kCodeBox)).empty()) {
                box(kQuantityBox).setFocus();
                return true;
            }
        }
    } else if (watched == &box(kTotalBox) && event->type() == QEvent::FocusIn) {
        onTotalEntering();
    }
    return QDialog::eventFilter(watched, event);
}

void CStorageInDlg::onCodeEntering() {
    // A frozen entry keeps its state, since the code cannot change while a step is out.
    if (m_guard.underWay()) return;  // the entry is frozen
    m_exists = false;
    // While a code is typed the product shown no longer counts, so "提交" stays off until the lookup
    // of the new code answers.
    submitButton().setEnabled(false);
}

void CStorageInDlg::onCodeLeft() {
    if (m_guard.underWay()) return;
    const std::string code = trimmed(box(kCodeBox));
    // The trimmed code is written back so the box shows exactly the code that onProductReply
    // compares with.
    box(kCodeBox).setText(text(code));
    if (code.empty()) return;
    // m_lookedUpCode lets a reply be dropped when the box has changed since the lookup was sent.
    m_lookedUpCode = code;
    lookUp(code, false);
}

void CStorageInDlg::lookUp(const std::string& code, bool evidence) {
    Protocol::QueryProductRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    request.codeFilter = code;
    request.firstRow = 0;
    request.endRow = 1;
    // The flag is queued before sending so replies pair with lookups in send order; a failed send
    // takes its flag back off, since no reply will come for it.
    m_lookups.push_back(evidence);
    const Protocol::SendResult sent = m_services.sender.send<Protocol::Command::QueryProduct>(
        m_services.session, kProductSelector, request, {kProductPackFailed, kProductSendFailed});
    if (sent != Protocol::SendResult::Sent) m_lookups.pop_back();
}

void CStorageInDlg::onTotalEntering() {
    // A frozen entry keeps its total; otherwise entering the box proposes quantity × purchase
    // price: 3 and 2.50 give 7.50.
    if (box(kTotalBox).isReadOnly()) return;
    const double total = ParseAmount(trimmed(box(kQuantityBox))) * ParseAmount(trimmed(box(kPurchaseBox)));
    box(kTotalBox).setText(text(FormatAmount(total)));
}

void CStorageInDlg::clearBoxes() {
    for (int id : {kCodeBox, kQuantityBox, kPurchaseBox, kHandlerBox, kTotalBox, kNameBox, kSpecBox, kMemberBox,
                   kRetailBox, kUnitBox})
        box(id).clear();
}

void CStorageInDlg::lockProductFields(bool locked) {
    // Product fields are locked for a known product and open for a new one; the category tree
    // follows them.
    for (int id : {kNameBox, kSpecBox, kUnitBox, kRetailBox, kMemberBox}) box(id).setReadOnly(locked);
    categoryBox().setEnabled(!locked);
}

void CStorageInDlg::freezeEntry(bool frozen) {
    for (int id : {kCodeBox, kQuantityBox, kPurchaseBox, kHandlerBox, kTotalBox}) box(id).setReadOnly(frozen);
    supplierBox().setEnabled(!frozen);
    if (frozen) {
        lockProductFields(true);
    } else {
        lockProductFields(m_exists);
    }
    // Callers that need "提交" off after unfreezing, as awaitNextProduct does, turn it off
    // afterwards.
    submitButton().setEnabled(!frozen);
}

void CStorageInDlg::explain(const char* line) {
    m_form->explanationLabel->setText(QString::fromUtf8(line));
}

void CStorageInDlg::information(const char* message) {
    m_services.messageBoxes.information(this, QString::fromUtf8(message));
}

// --- Submitting ---

std::optional<const char*> CStorageInDlg::readDelivery(ProductRecord& record) const {
    // Checks run in box order and the first failure's message is returned; fields read before it
    // are already in the record, which onSubmit then drops.
    record.productCode = trimmed(box(kCodeBox));
    if (record.productCode.empty()) return kEnterCode;
    if (WexoCommon::GbkLength(record.productCode) > kMaxText) return kBadCode;
    // A box whose text is no finite number is refused as an empty one.
    const std::optional<double> quantity = WexoCommon::ReadTypedNumber(trimmed(box(kQuantityBox)));
    record.stockQuantity = static_cast<float>(quantity.value_or(0));
    // A quantity must be a finite number of at least 0.000001.
    if (!quantity || *quantity < kSmallestQuantity) return kEnterQuantity;
    const std::optional<double> purchase = WexoCommon::ReadTypedNumber(trimmed(box(kPurchaseBox)));
    record.purchasePrice = static_cast<float>(purchase.value_or(0));
    if (!purchase || *purchase < 0) return kEnterPurchasePrice;
    // With no supplier chosen (index -1, as after each supplier reply) the record keeps the
    // supplier it had from m_record.
    const int supplier = supplierBox().currentIndex();
    if (supplier >= 0 && supplier < static_cast<int>(m_suppliers.size())) {
        record.supplierCode = m_suppliers[static_cast<size_t>(supplier)].supplierCode;
        record.supplierName = m_suppliers[static_cast<size_t>(supplier)].supplierName;
    }
    // The handler's text is taken untrimmed and unchecked.
    record.handlerName = box(kHandlerBox).text().toStdString();
    const std::optional<double> total = WexoCommon::ReadTypedNumber(trimmed(box(kTotalBox)));
    record.stockInAmount = static_cast<float>(total.value_or(0));
    // A total of 0 is accepted; only a missing or negative total is refused.
    if (!total || *total < 0) return kEnterTotal;
    record.thirdPrice = 0;
    record.productName = trimmed(box(kNameBox));
    record.spec = trimmed(box(kSpecBox));
    record.unit = trimmed(box(kUnitBox));
    // Prices are parsed here without checks; only a new product has them checked, in
    // readNewProduct.
    record.memberPrice = static_cast<float>(ParseAmount(trimmed(box(kMemberBox))));
    record.retailPrice = static_cast<float>(ParseAmount(trimmed(box(kRetailBox))));
    return std::nullopt;
}

std::optional<const char*> CStorageInDlg::readNewProduct(ProductRecord& record) const {
    // Runs only for a new product, after readDelivery has put name, spec and unit into the record.
    if (record.productName.empty()) return kEnterName;
    if (WexoCommon::GbkLength(record.productName) > kMaxText) return kBadName;
    const QTreeWidgetItem* category = categoryBox().chosenItem();
    // The tree's root is the "choose" entry, so an item with no parent, like nothing chosen at
    // all, is no category.
    if (category == nullptr || category->parent() == nullptr) return kEnterCategory;
    record.categoryId = category->data(0, WexoWidgets::kTreeIdRole).toString().toStdString();
    record.categoryName = category->text(0).toStdString();
    if (WexoCommon::GbkLength(record.spec) > kMaxText) return kBadSpec;
    if (WexoCommon::GbkLength(record.unit) > kMaxText) return kBadUnit;
    const std::optional<double> member = WexoCommon::ReadTypedNumber(trimmed(box(kMemberBox)));
    const std::optional<double> retail = WexoCommon::ReadTypedNumber(trimmed(box(kRetailBox)));
    // Member price is checked before retail price, so when both are bad the member price message
    // is shown.
    if (!member || *member < 0) return kEnterMemberPrice;
    if (!retail || *retail < 0) return kEnterRetailPrice;
    return std::nullopt;
}

void CStorageInDlg::onSubmit() {
    // While a cancellation is awaited, "提交" does nothing.
    if (m_pendingCancel >= 0) return;
    // With an outcome unknown, "提交" fetches the evidence instead of booking.
    if (m_guard.state() == BookingState::Unknown) return askForEvidence();
    if (m_guard.underWay()) {
        explain(kExplainWaiting);
        return;
    }
    // Starting from m_record carries the looked-up product's id, category and other server fields
    // into the delivery.
    ProductRecord record = m_record;
    // The stock before this delivery is kept for judging an unknown outcome later; a new product
    // has none.
    const double stockBefore = m_exists ? m_productStock : 0.0;
    std::optional<const char*> refusal = readDelivery(record);
    if (!refusal && !m_exists) refusal = readNewProduct(record);
    if (refusal) {
        information(*refusal);
        return;
    }
    // m_record and m_stockBefore change only once every check has passed.
    m_record = record;
    m_stockBefore = stockBefore;
    // A known product books StockIn alone; a new one books AddProduct first, and onAddProductReply
    // then books its StockIn.
    book(record, m_exists ? kStockInStep : kAddProductStep);
    box(kCodeBox).setFocus();
}

void CStorageInDlg::book(const ProductRecord& delivery, const char* step) {
    // When the guard will not begin the step, nothing is sent and the entry stays as it is.
    if (!m_guard.begin(FactsOf(delivery), step)) return;
    // m_booked is what the replies and the evidence are judged against.
    m_booked = delivery;
    // Frozen before sending, so the boxes cannot change while the answer is out.
    freezeEntry(true);
    const bool addProduct = std::string(step) == kAddProductStep;
    const Protocol::SendResult sent =
        addProduct ? m_services.sender.send<Protocol::Command::AddProduct>(
                         m_services.session, kAddProductSelector,
                         AddProductRequestFor(m_services.session, delivery), {kAddPackFailed, kAddSendFailed})
                   : m_services.sender.send<Protocol::Command::StockIn>(
                         m_services.session, kStockInSelector, StockInRequestFor(m_services.session, delivery),
                         {kStockInPackFailed, kStockInSendFailed});
    if (sent == Protocol::SendResult::Sent) return;
    // A step that was never sent is ended with the guard, and the entry opens again.
    m_guard.notSent();
    freezeEntry(false);
}

// --- Replies ---

void CStorageInDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                            size_t length) {
    switch (command) {
        case Protocol::Command::QueryProductCategories:
            // Category and product replies count only with this window's selectors; the other
            // commands are taken whatever their selector.
            if (selector == kCategorySelector) onCategoryReply(body, length);
            break;
        case Protocol::Command::QuerySuppliers:
            onSupplierReply(body, length);
            break;
        case Protocol::Command::QueryProduct:
            if (selector == kProductSelector) onProductReply(body, length);
            break;
        case Protocol::Command::AddProduct:
            onAddProductReply(body, length);
            break;
        case Protocol::Command::StockIn:
            onStockInReply(body, length);
            break;
        case Protocol::Command::CancelStockIn:
            onCancelReply(body, length);
            break;
        default:
            break;
    }
}

void CStorageInDlg::onCategoryReply(const uint8_t* body, size_t length) {
    Protocol::QueryProductCategoriesReply reply;
    int room = kRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kCategoriesUnreadable);
        return;
    }
    std::vector<WexoWidgets::TreeEntry> entries;
    for (const Protocol::CategoryRecord& category : reply.categories.items)
        entries.push_back({category.categoryId, category.categoryName, category.parentId});
    // Categories hang under a root entry labelled with kChooseCategory, each placed by its parent
    // id.
    WexoWidgets::FillTreeUnderRoot(categoryBox().tree(), QString::fromUtf8(kChooseCategory), entries);
    // A known product shows its own category.
    if (!m_exists && !m_guard.underWay()) categoryBox().setShownText(QString::fromUtf8(kChooseCategory));
}

void CStorageInDlg::onSupplierReply(const uint8_t* body, size_t length) {
    Protocol::QuerySuppliersReply reply;
    int room = kRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kCategoriesUnreadable);
        return;
    }
    // m_suppliers keeps the box's order, so readDelivery picks a record by the box's index.
    m_suppliers = reply.suppliers.items;
    // Blocked so that clearing and refilling send no change signals; index -1 leaves no supplier
    // chosen until the cashier picks one.
    const QSignalBlocker quiet(&supplierBox());
    supplierBox().clear();
    for (const Protocol::SupplierRecord& supplier : m_suppliers) supplierBox().addItem(text(supplier.supplierName));
    supplierBox().setCurrentIndex(-1);
}

void CStorageInDlg::onProductReply(const uint8_t* body, size_t length) {
    // Each reply answers the oldest lookup still out.
    if (m_lookups.empty()) return;
    const bool evidence = m_lookups.front();
    // The lookup leaves the queue before parsing, so an unreadable reply still answers it.
    m_lookups.pop_front();
    Protocol::QueryProductReply reply;
    int room = 1;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kProductUnreadable);
        return;
    }
    std::optional<ProductRecord> product;
    // Only the first product counts, with its prices turned into yuan.
    if (!reply.products.items.empty()) product = WithPricesInYuan(reply.products.items.front());
    // Evidence replies go to onEvidence whatever the entry shows.
    if (evidence) return onEvidence(product);
    // A closed dialog, an entry being booked, or a code changed since: the reply answers no entry shown.
    if (!isVisible() || m_guard.underWay() || trimmed(box(kCodeBox)) != m_lookedUpCode) return;

    if (!product) {
        // An unknown code: product boxes emptied and opened, category back to the choose text, and
        // the entry treated as a new product.
        for (int id : {kNameBox, kSpecBox, kRetailBox, kMemberBox}) box(id).clear();
        lockProductFields(false);
        categoryBox().choose(nullptr);
        categoryBox().setShownText(QString::fromUtf8(kChooseCategory));
        m_exists = false;
        explain(kExplainNew);
    } else {
        TakeProductFields(m_record, *product);
        m_productStock = product->stockQuantity;
        box(kNameBox).setText(text(m_record.productName));
        box(kSpecBox).setText(text(m_record.spec));
        box(kUnitBox).setText(text(m_record.unit));
        box(kRetailBox).setText(text(FormatAmount(m_record.retailPrice)));
        box(kMemberBox).setText(text(FormatAmount(m_record.memberPrice)));
        // The tree choice is cleared and only the product's name of category is shown; the booking
        // takes its category from m_record.
        categoryBox().choose(nullptr);
        categoryBox().setShownText(text(m_record.categoryName));
        lockProductFields(true);
        m_exists = true;
        explain(kExplainKnown);
    }
    // Either way the entry now has a product, known or new, so "提交" comes on.
    submitButton().setEnabled(true);
}

void CStorageInDlg::showUnmatched(const char* step, int code) {
    // A reply the guard does not expect for this step is handed to the guard and shown with its
    // result code, -1 when it was unreadable.
    m_guard.unmatched(step, code);
    information(Formatted(kUnmatchedReply, step, code).c_str());
}

void CStorageInDlg::onAddProductReply(const uint8_t* body, size_t length) {
    Protocol::AddProductReply reply;
    int room = 1;
    const bool readable = Protocol::ParseMessage(body, length, &reply, room) == Protocol::kCodecOk;
    // Whether the guard awaits this step is checked before readability, so a stray reply never
    // touches the booking under way.
    if (!m_guard.answers(kAddProductStep)) return showUnmatched(kAddProductStep, readable ? reply.result : -1);
    if (!readable) {
        information(kAddUnreadable);
        // An unreadable answer leaves the outcome unknown, and the evidence is fetched at once.
        return outcomeUnknown(true);
    }
    if (reply.result != Protocol::kSuccessResult) {
        // A refusal closes the step with the guard and opens the entry for corrections.
        m_guard.refused(reply.result);
        freezeEntry(false);
        information(addProductRefusalText(reply.result));
        return;
    }
    // The product exists from now on; its delivery is booked next as a booking of its own, and submitted
    // again after a refusal it books the delivery alone.
    m_guard.succeeded(true, reply.productId);
    ProductRecord delivery = m_booked;
    delivery.productId = reply.productId;
    m_record.productId = reply.productId;
    // A new product starts with no stock, so the stock before its delivery is 0.
    m_stockBefore = m_productStock = 0;
    m_exists = true;
    book(delivery, kStockInStep);
}

void CStorageInDlg::onStockInReply(const uint8_t* body, size_t length) {
    Protocol::StockInReply reply;
    int room = 1;
    const bool readable = Protocol::ParseMessage(body, length, &reply, room) == Protocol::kCodecOk;
    if (!m_guard.answers(kStockInStep)) return showUnmatched(kStockInStep, readable ? reply.result : -1);
    if (!readable) {
        information(kStockInUnreadable);
        return outcomeUnknown(true);
    }
    if (reply.result != Protocol::kSuccessResult) {
        m_guard.refused(reply.result);
        freezeEntry(false);
        // A refused stock-in is told in the explanation line rather than a box; the entry opens
        // again for changes.
        explain(stockInRefusalExplanation(reply.result));
        return;
    }
    m_guard.succeeded(true, reply.stockInNumber);
    deliveryBooked(m_booked, reply.stockInNumber);
}

// The delivery is booked: its boxes empty, and it joins the list, ticked, under its stock-in number.
void CStorageInDlg::deliveryBooked(ProductRecord delivery, const std::string& stockInNumber) {
    // productKey carries the stock-in number from here on: removeDelivery and setTick find rows by
    // it, and CancelStockIn sends it.
    delivery.productKey = stockInNumber;
    clearBoxes();
    // freezeEntry(false) opens the boxes first; awaitNextProduct then marks no product and turns
    // off "提交", which freezeEntry had turned on.
    freezeEntry(false);
    awaitNextProduct();
    appendDelivery(delivery);
    m_record.productKey = stockInNumber;
    explain(kExplainBooked);
}

void CStorageInDlg::appendDelivery(const ProductRecord& record) {
    // The number shown is the row's position plus one: the third delivery shows 3. Removing a row
    // leaves the numbers of the others as they were.
    const int row = static_cast<int>(m_deliveries.size());
    list().appendRow({QString::number(row + 1), text(record.productCode), text(record.productName),
                      text(record.categoryName), text(record.spec), text(DeliveryQuantityText(record)),
                      text(FormatAmount(record.purchasePrice)), text(FormatAmount(record.retailPrice)),
                      text(FormatAmount(record.memberPrice)), text(FormatAmount(record.stockInAmount))});
    m_deliveries.push_back(record);
    // A tick means the delivery stands booked and may be cancelled.
    m_ticked.push_back(true);
    list().SetCheck(row, 0, 1);
}

void CStorageInDlg::removeDelivery(const std::string& stockInNumber) {
    // Only the first row with that stock-in number is removed.
    for (size_t row = 0; row < m_deliveries.size(); ++row) {
        if (m_deliveries[row].productKey != stockInNumber) continue;
        list().removeRow(static_cast<int>(row));
        m_deliveries.erase(m_deliveries.begin() + static_cast<std::ptrdiff_t>(row));
        m_ticked.erase(m_ticked.begin() + static_cast<std::ptrdiff_t>(row));
        refreshTicks();
        return;
    }
}

void CStorageInDlg::setTick(const std::string& stockInNumber, bool ticked) {
    for (size_t row = 0; row < m_deliveries.size(); ++row)
        if (m_deliveries[row].productKey == stockInNumber) m_ticked[row] = ticked;
    refreshTicks();
}

// The list keeps check states by row index: after a row goes, each row gets its own state again.
void CStorageInDlg::refreshTicks() {
    list().ClearChecks();
    for (size_t row = 0; row < m_ticked.size(); ++row)
        list().SetCheck(static_cast<int>(row), 0, m_ticked[row] ? 1 : 0);
    list().viewport()->update();
}

// --- Cancelling ---

void CStorageInDlg::onTickClicked(int row) {
    // Ignored while a cancellation is awaited, and for a row outside the list.
    if (m_pendingCancel >= 0 || row < 0 || row >= static_cast<int>(m_deliveries.size())) return;
    if (m_guard.state() == BookingState::Unknown) return askForEvidence();
    if (m_guard.underWay()) {
        explain(kExplainWaiting);
        return;
    }
    const WexoWidgets::MessageAnswer answer = m_services.messageBoxes.question(
        this, QString::fromUtf8(kCancelQuestion), QString::fromUtf8(kCancelCaption),
        WexoWidgets::MessageButtons::OkCancel);
    // Any answer but OK leaves the delivery as it is.
    if (answer != WexoWidgets::MessageAnswer::Ok) return;
    const ProductRecord delivery = m_deliveries[static_cast<size_t>(row)];
    if (!m_guard.begin(FactsOf(delivery), kCancelStep)) return;
    m_booked = delivery;
    // The tick goes off while the cancellation is out and comes back when it is refused or not
    // sent.
    setTick(delivery.productKey, false);
    explain(kExplainCancelling);
    // m_pendingCancel keeps "提交" and further tick clicks idle until the answer comes.
    m_pendingCancel = row;
    Protocol::CancelStockInRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    request.stockInNumber = delivery.productKey;
    const Protocol::SendResult sent = m_services.sender.send<Protocol::Command::CancelStockIn>(
        m_services.session, kCancelSelector, request, {kCancelPackFailed, kCancelSendFailed});
    if (sent == Protocol::SendResult::Sent) return;
    m_guard.notSent();
    m_pendingCancel = -1;
    setTick(delivery.productKey, true);
}

void CStorageInDlg::onCancelReply(const uint8_t* body, size_t length) {
    Protocol::CancelStockInReply reply;
    int room = 1;
    const bool readable = Protocol::ParseMessage(body, length, &reply, room) == Protocol::kCodecOk;
    if (!m_guard.answers(kCancelStep)) return showUnmatched(kCancelStep, readable ? reply.result : -1);
    if (!readable) {
        information(kCancelUnreadable);
        return outcomeUnknown(true);
    }
    m_pendingCancel = -1;
    if (reply.result == Protocol::kSuccessResult) {
        m_guard.succeeded(true);
        // Success removes the delivery's row, and refreshTicks puts each remaining tick back on
        // its row.
        removeDelivery(m_booked.productKey);
        explain(kExplainCancelled);
        return;
    }
    // Refused: the delivery stands, so its tick comes back and it can be cancelled again.
    m_guard.refused(reply.result);
    setTick(m_booked.productKey, true);
    information(cancelRefusalText(reply.result));
}

// --- Unknown outcomes ---

void CStorageInDlg::onConnectionLost() {
    // Lookups still out will get no replies, so the queue starts empty and later replies pair with
    // later lookups.
    m_lookups.clear();
    // The evidence is fetched once the connection is back, when the cashier presses "提交".
    if (m_guard.outstanding()) outcomeUnknown(false);
}

void CStorageInDlg::onConnectionBack() {
    // Once the connection is back, an unknown outcome is put to the cashier at once if the window
    // is shown.
    if (isVisible() && m_guard.state() == BookingState::Unknown) askForEvidence();
}

void CStorageInDlg::outcomeUnknown(bool askNow) {
    m_guard.unknown();
    // An awaited cancellation no longer blocks "提交" or the ticks; the guard's unknown state
    // decides from now on.
    m_pendingCancel = -1;
    explain(kExplainUnknown);
    // The entry stays frozen; "提交" (or a tick) puts the outcome to the cashier.
    submitButton().setEnabled(true);
    if (askNow) askForEvidence();
}

void CStorageInDlg::askForEvidence() {
    // An evidence lookup is sent unless the newest lookup still out is already one, so repeated
    // presses do not queue more of them.
    if (m_lookups.empty() || !m_lookups.back()) lookUp(m_booked.productCode, true);
}

void CStorageInDlg::onEvidence(const std::optional<ProductRecord>& product) {
    // Evidence that arrives after the outcome was settled changes nothing.
    if (m_guard.state() != BookingState::Unknown) return;
    const std::string step = m_guard.booking()->step;
    // When no product is found there is no stock figure, and the questions are built with that
    // absence.
    const std::optional<double> stockNow =
        product ? std::optional<double>(double(product->stockQuantity)) : std::nullopt;
    if (step == kAddProductStep) {
        // Nothing was taken into stock: whether the product was made, the lookup shows.
        m_guard.resolveUnpaid();
        freezeEntry(false);
        // A product found means AddProduct went through: the entry switches to the known product,
        // and "提交" then books its stock-in alone.
        if (product) {
            TakeProductFields(m_record, *product);
            m_productStock = product->stockQuantity;
            m_exists = true;
            lockProductFields(true);
        }
        explain(product ? kExplainKnown : kExplainNew);
        return;
    }
    const bool cancellation = step == kCancelStep;
    // The question sets the booked delivery against the stock before it and the stock found now.
    const std::string question = cancellation ? UnknownCancellationQuestion(m_booked, stockNow)
                                              : UnknownDeliveryQuestion(m_booked, m_stockBefore, stockNow);
    const WexoWidgets::MessageAnswer answer = m_services.messageBoxes.question(
        this, text(question),
        QString::fromUtf8(cancellation ? kUnknownCancellationCaption : kUnknownDeliveryCaption),
        WexoWidgets::MessageButtons::YesNo);
    // Any answer but Yes counts as not gone through.
    const bool wentThrough = answer == WexoWidgets::MessageAnswer::Yes;
    if (wentThrough) {
        m_guard.resolvePaid();
    } else {
        m_guard.resolveUnpaid();
    }
    if (cancellation) {
        if (wentThrough) removeDelivery(m_booked.productKey);
        // After a removal no row has the number, so only a cancellation that did not go through
        // gets its tick back.
        setTick(m_booked.productKey, !wentThrough);
        explain(wentThrough ? kExplainResolvedCancelled : kExplainStart);
        freezeEntry(false);
        return;
    }
    // A delivery that went through has no stock-in number here, so it cannot join the list.
    if (wentThrough) clearBoxes();
    freezeEntry(false);
    // awaitNextProduct comes after freezeEntry, so "提交" stays off until the next code's product
    // arrives.
    if (wentThrough) awaitNextProduct();
    // When the delivery did not go through, the boxes keep it with its product known, so "提交"
    // books it again.
    explain(wentThrough ? kExplainResolvedBooked : kExplainKnown);
}

// The boxes are empty for the next delivery: "提交" waits for the next code's product, so nothing can be
// booked against the product just booked.
void CStorageInDlg::awaitNextProduct() {
    m_exists = false;
    lockProductFields(false);
    submitButton().setEnabled(false);
}

}  // namespace Sales
