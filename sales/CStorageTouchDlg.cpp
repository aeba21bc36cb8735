/*
 * Runs the touch cashier window: it lays out a sale list, a total box, a code box and two tile
 * grids, sends category and product queries through the services' sender, and turns the replies
 * into tiles or sale lines. Each product query's purpose is queued in m_productQueries in send
 * order, and each QueryProduct reply takes the oldest entry. That entry decides whether the reply
 * refills the product grid or adds a scanned line. Sale lines live in m_saleLines with list row i
 * showing line i, and each change updates the total box. m_checkout shares m_saleLines and is
 * asked before each change whether a held sale refuses it.
 */
#include "sales/CStorageTouchDlg.h"

#include <QKeyEvent>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>

#include "protocol/Packet.h"
#include "sales/FrontDeskSettings.h"
#include "sales/InputFilter.h"
#include "sales/SaleLines.h"
#include "sales/SalesMemberMenu.h"
#include "ui_CStorageTouchDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/SplitterDrag.h"
#include "widgets/TileGrid.h"
#include "widgets/TouchPanes.h"

namespace Sales {

using Protocol::ProductRecord;
using Protocol::ReplyTarget;
using WexoWidgets::ColumnAlign;
using WexoWidgets::MessageAnswer;

namespace {

constexpr int kSaleFontHeight = 22;
constexpr int kSaleRowHeight = 40;
constexpr int kTotalFontHeight = 40;
// Percent shares of the sale list's four columns in insertion order (name, retail, member,
// quantity). Each set sums to 100, and the dragged set replaces the current one on every
// column-splitter drag.
const std::vector<double> kOpeningSaleColumns = {40, 20, 20, 20};
const std::vector<double> kDraggedSaleColumns = {40, 23, 23, 14};

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

// The form is loaded first because every accessor below dereferences m_form. The lists are set up
// before their click signals are connected.
CStorageTouchDlg::CStorageTouchDlg(SalesWindowServices services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_form(std::make_unique<Ui::CStorageTouchDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kSaleList, kTotalBox, kShopLabel, kOperatorLabel, kCheckoutTile, kCodeLabel, kCodeBox, kCategoryGrid,
         kProductGrid, kGridSplitter, kColumnSplitter, kStockInTile, kMemberTile});
    // Qt::Window gives the dialog a normal top-level frame, which the maximised state set below
    // relies on.
    setWindowFlags(Qt::Window);
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/app/app-icon.png")));

    const Protocol::SessionInfo& session = m_services.session;
    m_form->shopLabel->setText(text(session.shopName) + QString::fromUtf8(kShopSuffix));
    m_form->operatorLabel->setText(text(session.operatorCode));
    setUpLook();
    setUpLists();
    m_memberMenu = new SalesMemberMenu(*this, session, m_services.hooks, m_services.messageBoxes);

    connect(m_form->checkoutButton, &QPushButton::clicked, this, &CStorageTouchDlg::onCheckout);
    connect(m_form->stockInButton, &QPushButton::clicked, this, &CStorageTouchDlg::onStockIn);
    connect(m_form->memberButton, &QPushButton::clicked, this, &CStorageTouchDlg::onMemberTile);
    connect(&categoryGrid(), &QTableWidget::cellClicked, this, &CStorageTouchDlg::onCategoryTouched);
    connect(&productGrid(), &QTableWidget::cellClicked, this, &CStorageTouchDlg::onProductTouched);
    // The column is dropped: a touch anywhere on a row addresses the whole sale line.
    connect(&saleList(), &QTableWidget::cellClicked, this, [this](int row, int) { onSaleLineTouched(row); });
    // Each SplitterDrag reports a pixel delta. The slot moves the pane sizes and lays the window
    // out again.
    new WexoWidgets::SplitterDrag(*m_form->columnSplitter, Qt::Horizontal,
                                  [this](int dx) { moveColumnSplitter(dx); });
    new WexoWidgets::SplitterDrag(*m_form->gridSplitter, Qt::Vertical, [this](int dy) { moveGridSplitter(dy); });
    // Only widgets whose top-level window is this dialog get the filter, so widgets that are their
    // own windows keep their own key handling.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->window() == this) control->installEventFilter(this);
    }

    // A failed settings load only shows a message. The window is still built, and later scale-code
    // parsing reads whatever terminalSettings holds.
    if (!LoadFrontDeskSettings(m_services.terminalSettings)) information(kNoWorkingFolder);
    // Replies addressed to this target reach onReply from now on. The destructor clears the
    // registration so the dispatcher no longer points at a destroyed window.
    m_services.dispatcher.registerHandler(ReplyTarget::CStorageTouchDlg, this);
    setWindowState(Qt::WindowMaximized);
    // This lays out for the size known at construction; showEvent and resizeEvent lay out again
    // once the real size is known.
    applyLayout();
}

CStorageTouchDlg::~CStorageTouchDlg() {
    // Registering nullptr for the same target drops this window from the dispatcher before its
    // members are destroyed.
    m_services.dispatcher.registerHandler(ReplyTarget::CStorageTouchDlg, nullptr);
}

WexoWidgets::CListCtrlCl& CStorageTouchDlg::saleList() const {
    return *m_form->saleList;
}
WexoWidgets::CListCtrlCl& CStorageTouchDlg::categoryGrid() const {
    return *m_form->categoryGrid;
}
WexoWidgets::CListCtrlCl& CStorageTouchDlg::productGrid() const {
    return *m_form->productGrid;
}
QLineEdit& CStorageTouchDlg::codeBox() const {
    return *m_form->codeEdit;
}
QLineEdit& CStorageTouchDlg::totalBox() const {
    return *m_form->totalEdit;
}
QPushButton& CStorageTouchDlg::checkoutTile() const {
    return *m_form->checkoutButton;
}
QMenu& CStorageTouchDlg::memberMenu() const {
    return m_memberMenu->menu();
}
const std::vector<double>& CStorageTouchDlg::saleColumnPercents() const {
    return m_saleColumns->percents();
}

void CStorageTouchDlg::setUpLook() {
    using namespace WexoWidgets;
    paintClientArea(*this);
    styleAsTitle(*m_form->shopLabel);
    styleAsFieldLabel(*m_form->codeLabel);
    styleAsFieldLabel(*m_form->operatorLabel);
    const QFont tileFont = songtiFont(kTileFontHeight);
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_form->shopLabel, m_form->codeLabel, m_form->codeEdit, m_form->operatorLabel,
             m_form->checkoutButton, m_form->stockInButton, m_form->memberButton}) {
        control->setFont(tileFont);
    }
    totalBox().setFont(songtiFont(kTotalFontHeight));
    totalBox().setStyleSheet(
        QStringLiteral("QLineEdit { color: rgb(255,0,0); background-color: rgb(250,250,250); }"));
    totalBox().setText(QString::fromUtf8(kZeroTotal));
    codeBox().setMaxLength(kMaxCodeLength);
}

void CStorageTouchDlg::setUpLists() {
    WexoWidgets::CListCtrlCl& sale = saleList();
    const struct {
        const char* title;
        ColumnAlign align;
    } columns[] = {{"商品名称", ColumnAlign::Left},
                   {"零售价", ColumnAlign::Right},
                   {"会员价", ColumnAlign::Right},
                   {"数量", ColumnAlign::Right}};
    for (const auto& column : columns)
        sale.InsertColumn(sale.columnCount(), QString::fromUtf8(column.title), column.align, 100);
    sale.SetFontSize(kSaleFontHeight, 0);
    sale.SetHeaderFont(kSaleFontHeight, 0);
    sale.SetHeaderColour(190, 215, 245, 2);
    sale.SetRowHeight(kSaleRowHeight);
    sale.setShowGrid(true);
    sale.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sale.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    WexoWidgets::TintAlternateRows(sale);
    m_saleColumns = new WexoWidgets::ColumnShares(sale, kOpeningSaleColumns);

    WexoWidgets::TileGridLook look;
    look.heading = QString::fromUtf8("商品类别");
    look.rowHeight = kCategoryRowHeight;
    look.fontHeight = kTileFontHeight;
    look.headerFontHeight = kSaleFontHeight;
    WexoWidgets::SetUpTileGrid(categoryGrid(), look);
    look.heading = QString::fromUtf8("商品名称");
    look.rowHeight = kProductRowHeight;
    WexoWidgets::SetUpTileGrid(productGrid(), look);
}

// --- Opening and layout ---

int CStorageTouchDlg::columnsFor(int clientWidth) {
    return WexoWidgets::TileColumnsFor(clientWidth, kTileWidth);
}

// Spontaneous show events, sent by the window system, are skipped. Each show from the application
// lays out, refits the tile columns and asks again for categories and for the first products of
// all categories.
void CStorageTouchDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    applyLayout();
    // Both grids get as many columns as 200-pixel tiles fit the category grid when the window opens.
    m_columns = WexoWidgets::FitTileColumns(categoryGrid(), productGrid(), kTileWidth);
    // m_opened keeps the focus move and the listing of unresolved bookings to the first show only.
    if (!m_opened) {
        m_opened = true;
        codeBox().setFocus();
        ListUnresolvedBookings(m_services, *this);
    }
    requestCategories();
    // A default ProductQuery has addsLine false, so its reply refills the product grid.
    queryProducts(kAny, kAny, ProductQuery{});
}

TouchWindowLayout CStorageTouchDlg::layoutFor(int width, int height, int leftWidth, int categoryHeight) {
    using WexoWidgets::Span;
    TouchWindowLayout layout;
    // For example, height 800 gives bottom 790. The checkout tile takes 690 to 790, the code row
    // 635 to 685, the total 570 to 630 and the sale list 55 to 565, leaving 5-pixel gaps between
    // them.
    const int right = width - 10, bottom = height - 10, top = 55;
    layout.shopCaption = Span(10, 5, right, 50);
    const int leftRight = 10 + leftWidth;
    layout.checkout = Span(10, bottom - 100, leftRight, bottom);
    // The code label takes a third of the left column. With leftWidth 400 it ends at 143 and the
    // code box starts at 144.
    layout.codeLabel = Span(10, bottom - 155, 10 + leftWidth / 3, bottom - 105);
    layout.codeBox = Span(layout.codeLabel.right() + 1, bottom - 155, leftRight, bottom - 105);
    layout.total = Span(10, bottom - 220, leftRight, bottom - 160);
    layout.saleList = Span(10, top, leftRight, bottom - 225);
    layout.grids = WexoWidgets::LayOutTouchGrids(width, height, leftWidth, categoryHeight);
    const QRect tiles = layout.grids.tileRow;
    // The tile row is split in three. The member tile runs to right rather than to left plus three
    // thirds, so the pixels lost to integer division go to it.
    const int third = tiles.width() / 3;
    layout.operatorLabel = Span(tiles.left(), tiles.top(), tiles.left() + third, bottom);
    layout.stockIn = Span(tiles.left() + third, tiles.top(), tiles.left() + 2 * third, bottom);
    layout.member = Span(tiles.left() + 2 * third, tiles.top(), right, bottom);
    return layout;
}

void CStorageTouchDlg::applyLayout() {
    // Default proposals are the left column at 2/5 of the width and the category grid at a third
    // of the height less 150; a 1000×800 client gives 400 and 216. The sizes used are read back
    // from m_panes.
    m_panes.fit(width(), height(), width() * 2 / 5, (height() - 150) / 3);
    const TouchWindowLayout layout =
        layoutFor(width(), height(), m_panes.leftWidth(), m_panes.categoryHeight());
    m_form->shopLabel->setGeometry(layout.shopCaption);
    saleList().setGeometry(layout.saleList);
    totalBox().setGeometry(layout.total);
    m_form->codeLabel->setGeometry(layout.codeLabel);
    codeBox().setGeometry(layout.codeBox);
    checkoutTile().setGeometry(layout.checkout);
    m_form->columnSplitter->setGeometry(layout.grids.columnSplitter);
    categoryGrid().setGeometry(layout.grids.categoryGrid);
    m_form->gridSplitter->setGeometry(layout.grids.gridSplitter);
    productGrid().setGeometry(layout.grids.itemGrid);
    m_form->operatorLabel->setGeometry(layout.operatorLabel);
    m_form->stockInButton->setGeometry(layout.stockIn);
    m_form->memberButton->setGeometry(layout.member);
}

void CStorageTouchDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    applyLayout();
}

void CStorageTouchDlg::moveColumnSplitter(int dx) {
    m_panes.dragColumn(dx);
    applyLayout();
    // After any column drag the sale list switches to the dragged percentages, even if the left
    // column ends at its old width.
    m_saleColumns->setPercents(kDraggedSaleColumns);
}

void CStorageTouchDlg::moveGridSplitter(int dy) {
    m_panes.dragGrids(dy);
    applyLayout();
}

bool CStorageTouchDlg::eventFilter(QObject* watched, QEvent* event) {
    // Return and Enter in any filtered widget are consumed here and never reach QDialog's
    // default-button handling. Only the code box's Enter starts a lookup, and focus always returns
    // to the code box for the next scan.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == &codeBox()) onCodeEntered();
            codeBox().setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Grids ---

void CStorageTouchDlg::requestCategories() {
    // The send result is ignored; the sender is given the two messages for a pack or send failure.
    Protocol::QueryProductCategoriesRequest request;
    request.merchantCode = m_services.session.merchantCode;
    (void)m_services.sender.send<Protocol::Command::QueryProductCategories>(
        m_services.session, kCategorySelector, request, {kCategoryPackFailed, kCategorySendFailed});
}

void CStorageTouchDlg::queryProducts(const std::string& category, const std::string& code,
                                     ProductQuery purpose) {
    Protocol::QueryProductRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    request.categoryFilter = category;
    request.codeFilter = code;
    // Rows 0 to 100 are asked for, but applyProductReply parses with room for kProductRoom
    // records.
    request.firstRow = 0;
    request.endRow = 100;
    // The purpose is queued before sending and popped on failure, so the queue holds one entry per
    // query that went out, in send order.
    m_productQueries.push_back(std::move(purpose));
    const Protocol::SendResult sent = m_services.sender.send<Protocol::Command::QueryProduct>(
        m_services.session, kProductSelector, request, {kQueryPackFailed, kQuerySendFailed});
    // No reply comes for a query that did not go out.
    if (sent != Protocol::SendResult::Sent) m_productQueries.pop_back();
}

void CStorageTouchDlg::onCategoryTouched(int row, int column) {
    const int index = WexoWidgets::TileIndex(categoryGrid(), row, column);
    // Cells past the last category, such as blanks in the final row, are highlighted as empty and
    // send nothing.
    const bool holdsCategory = index >= 0 && index < static_cast<int>(m_categories.size());
    WexoWidgets::HighlightTile(categoryGrid(), row, column, holdsCategory);
    if (!holdsCategory) return;
    queryProducts(m_categories[static_cast<size_t>(index)].categoryId, kAny, ProductQuery{});
}

void CStorageTouchDlg::onProductTouched(int row, int column) {
    const int index = WexoWidgets::TileIndex(productGrid(), row, column);
    const bool holdsProduct = index >= 0 && index < static_cast<int>(m_products.size());
    WexoWidgets::HighlightTile(productGrid(), row, column, holdsProduct);
    if (!holdsProduct) return;
    // The tile is still highlighted when a held sale refuses the change; only the line is
    // withheld.
    if (m_checkout.refusedWhileHeld()) return;
    const ProductRecord& product = m_products[static_cast<size_t>(index)];
    // A touched tile always adds quantity text "1.0". A scanned code starts from "1" and may be
    // replaced by a scale label's quantity.
    mergeIntoSale(product, ProductLineTexts(product, "1.0"));
    recomputeTotal();
}

// --- Code box ---

void CStorageTouchDlg::onCodeEntered() {
    // The text is cut to kMaxCodeLength before trimming. The box is cleared in every case, so an
    // empty or refused code is simply dropped.
    const std::string codeText = codeBox().text().left(kMaxCodeLength).trimmed().toStdString();
    codeBox().clear();
    if (codeText.empty() || m_checkout.refusedWhileHeld()) return;
    const ScaleCodeSettings scale = ScaleCodeSettings::fromPelgo(m_services.terminalSettings);
    // ScaleLookupCode gives the code sent to the server. The full text is kept in the query so the
    // label's amount can be applied when the reply comes.
    queryProducts(kAny, ScaleLookupCode(scale, codeText), ProductQuery{true, codeText});
}

// --- Replies ---

void CStorageTouchDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                               size_t length) {
    // A reply is handled only when its command and selector both match. Any other pair is ignored.
    if (command == Protocol::Command::QueryProduct && selector == kProductSelector) {
        onProductReply(body, length);
    } else if (command == Protocol::Command::QueryProductCategories && selector == kCategorySelector) {
        onCategoryReply(body, length);
    }
}

void CStorageTouchDlg::onCategoryReply(const uint8_t* body, size_t length) {
    Protocol::QueryProductCategoriesReply reply;
    // room is the parse capacity passed by value; an overflowing or malformed body fails the parse
    // and shows a message.
    int room = kCategoryRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kCategoriesUnreadable);
        return;
    }
    // A synthetic "all" entry with id kAny is put first, so tile 0 queries every category and tile
    // i stays category i.
    Protocol::CategoryRecord all;
    all.categoryId = kAny;
    all.categoryName = kAllCategories;
    m_categories = {all};
    m_categories.insert(m_categories.end(), reply.categories.items.begin(), reply.categories.items.end());
    QStringList tiles;
    for (const Protocol::CategoryRecord& category : m_categories) tiles << text(category.categoryName);
    WexoWidgets::FillTiles(categoryGrid(), tiles, kCategoryTileColour);
}

void CStorageTouchDlg::onProductReply(const uint8_t* body, size_t length) {
    // Each reply answers the oldest query still out; one that answers none is not this window's.
    if (m_productQueries.empty()) return;
    const ProductQuery query = m_productQueries.front();
    m_productQueries.pop_front();
    applyProductReply(query, body, length);
    // The checkout is told only when no other scanned lookup remains. With two scans out, the
    // first reply leaves one queued and checkout keeps waiting.
    if (query.addsLine && !codeLookupOut()) m_checkout.lookupAnswered();
}

bool CStorageTouchDlg::codeLookupOut() const {
    return std::any_of(m_productQueries.begin(), m_productQueries.end(),
                       [](const ProductQuery& query) { return query.addsLine; });
}

void CStorageTouchDlg::applyProductReply(const ProductQuery& query, const uint8_t* body, size_t length) {
    Protocol::QueryProductReply reply;
    int room = kProductRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kProductsUnreadable);
        return;
    }
    // A browse reply replaces the whole product grid; an empty reply leaves it empty.
    if (!query.addsLine) {
        m_products.clear();
        for (const ProductRecord& product : reply.products.items) m_products.push_back(WithPricesInYuan(product));
        fillProductGrid();
        return;
    }
    if (reply.products.items.empty()) {
        information(kNoSuchProduct);
        return;
    }
    // A lookup sent before the sale was held never joins a sale that is being paid.
    if (m_checkout.refusedWhileHeld()) return;
    // Only the first returned product is used for a scanned code.
    const ProductRecord product = WithPricesInYuan(reply.products.items.front());
    // A weight keeps all its decimals: the line is charged and booked out for what the label says.
    const SaleLineTexts texts = ApplyScaleLabel(ScaleCodeSettings::fromPelgo(m_services.terminalSettings),
                                                query.codeText, ProductLineTexts(product, "1"));
    mergeIntoSale(product, texts);
    recomputeTotal();
    codeBox().setFocus();
}

void CStorageTouchDlg::fillProductGrid() {
    QStringList tiles;
    for (const ProductRecord& product : m_products) {
        // snprintf cuts a tile text longer than the buffer instead of overrunning it.
        char tile[512];
        std::snprintf(tile, sizeof tile, kProductTileFormat, product.productName.c_str(),
                      product.productCode.c_str(), double(product.retailPrice), double(product.memberPrice));
        tiles << QString::fromUtf8(tile);
    }
    WexoWidgets::FillTiles(productGrid(), tiles, kProductTileColour);
}

void CStorageTouchDlg::onConnectionLost() {
    // With the queue empty, any late product reply is ignored by onProductReply.
    m_productQueries.clear();
    m_checkout.lookupsLost();
}

// --- Sale lines ---

void CStorageTouchDlg::mergeIntoSale(const ProductRecord& product, const SaleLineTexts& texts) {
    const ProductRecord line = MakeSaleLine(product, texts);
    // A line of the same product at other prices (a scale label's amount) stays a line of its own.
    const auto same = std::find_if(m_saleLines.begin(), m_saleLines.end(), [&](const ProductRecord& existing) {
        // Prices are compared exactly as doubles, so a scale label's computed price only merges
        // with a line carrying the same value.
        return existing.productKey == line.productKey && existing.retailPrice == line.retailPrice &&
               existing.memberPrice == line.memberPrice;
    });
    if (same != m_saleLines.end()) {
        same->saleQuantity += line.saleQuantity;
        // The iterator's offset is the list row because row i shows line i; column 3 holds the
        // quantity.
        const int row = static_cast<int>(same - m_saleLines.begin());
        saleList().setItemText(row, 3, text(MergedQuantityText(same->saleQuantity)));
        return;
    }
    // The row is appended and the line pushed together, which keeps list rows and m_saleLines
    // aligned.
    saleList().appendRow({text(line.productName), text(texts.retailPrice), text(texts.memberPrice),
                          text(texts.quantity)});
    m_saleLines.push_back(line);
    saleList().scrollToBottom();
}

void CStorageTouchDlg::onSaleLineTouched(int row) {
    // Rows outside the lines, and any touch while the sale is held, change nothing.
    if (row < 0 || row >= static_cast<int>(m_saleLines.size()) || m_checkout.refusedWhileHeld()) return;
    saleList().removeRow(row);
    m_saleLines.erase(m_saleLines.begin() + row);
    recomputeTotal();
}

void CStorageTouchDlg::recomputeTotal() {
    totalBox().setText(text(FormatAmount(SaleTotal(m_saleLines))));
}

void CStorageTouchDlg::clearSale() {
    // The checkout starts its new sale before the lines it shares are emptied.
    m_checkout.startNewSale();
    m_saleLines.clear();
    saleList().clearRows();
    totalBox().setText(QString::fromUtf8(kZeroTotal));
}

// --- Tiles and dialog commands ---

void CStorageTouchDlg::onCheckout() {
    // start receives whether a scanned lookup is still out, so checkout can wait for it. A refused
    // start shows the not-available notice.
    if (!m_checkout.start(codeLookupOut())) m_memberMenu->notAvailable();
}

void CStorageTouchDlg::onStockIn() {
    // The hook is optional; a missing hook or a null dialog shows the not-available notice
    // instead. The dialog runs modally.
    QDialog* stockIn =
        m_services.hooks.businessDialog ? m_services.hooks.businessDialog(ReplyTarget::CStorageInDlg) : nullptr;
    if (stockIn == nullptr) return m_memberMenu->notAvailable();
    stockIn->exec();
}

void CStorageTouchDlg::onMemberTile() {
    m_memberMenu->dropDownAt(*m_form->memberButton);
}

void CStorageTouchDlg::information(const char* message) {
    m_services.messageBoxes.information(this, QString::fromUtf8(message));
}

void CStorageTouchDlg::accept() {
    // Enter or OK never closes the window; it only moves focus to the checkout tile.
    checkoutTile().setFocus();
}

void CStorageTouchDlg::reject() {
    const MessageAnswer answer =
        m_services.messageBoxes.question(this, QString::fromUtf8(kExitQuestion), QString::fromUtf8(kExitCaption),
                                         WexoWidgets::MessageButtons::OkCancel);
    // Any answer other than Ok keeps the window and the sale as they are.
    if (answer != MessageAnswer::Ok) return;
    // A sale being paid stays for its booking to close it; any other sale ends with the window.
    if (!saleHeld()) clearSale();
    QDialog::reject();
}

}  // namespace Sales
