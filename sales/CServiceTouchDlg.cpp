/*
 * Runs a touch-screen service counter: a bill panel on the left (member field, bill list, total,
 * code entry, checkout tile) and, on the right, a category tile grid above an item tile grid,
 * placed by m_panes and layoutFor. On first show it asks for categories, all items and the
 * discount pages. Replies come through onReply and are matched in order to the FIFO queues
 * m_itemQueries and m_memberQueries, which gain an entry only when a send succeeds. Touched tiles
 * and entered codes add lines to m_bill, which is repriced when the member or the discounts
 * change. Checkout hands the bill to the CItemCsumDlg payment dialog; while that dialog holds the
 * bill's id, touches, codes and member lookups are refused or dropped, and onBillClosed prints the
 * receipt and clears the bill.
 */
#include "sales/CServiceTouchDlg.h"

#include <QKeyEvent>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>

#include "member/ConsumeRules.h"
#include "member/CQueryMemberInfo.h"
#include "member/CounterReceipts.h"
#include "member/CStaffQueryDlg.h"
#include "member/MemberLookupRules.h"
#include "protocol/Packet.h"
#include "sales/CItemCsumDlg.h"
#include "sales/FrontDeskSettings.h"
#include "sales/InputFilter.h"
#include "sales/SaleCheckout.h"
#include "sales/SaleLines.h"
#include "sales/SaleReceipt.h"
#include "sales/SalesMemberMenu.h"
#include "sales/ScaleCode.h"
#include "ui_CServiceTouchDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/SplitterDrag.h"
#include "widgets/TileGrid.h"
#include "widgets/TouchPanes.h"

namespace Sales {

using Protocol::ReplyTarget;
using WexoWidgets::ColumnAlign;
using WexoWidgets::MessageAnswer;

namespace {

constexpr int kSmallFontHeight = 20;
constexpr int kLargeFontHeight = 30;
constexpr int kEditFontHeight = 40;
constexpr int kTotalFontHeight = 50;
constexpr int kBillFontHeight = 15;
constexpr int kBillHeaderFontHeight = 18;
constexpr int kItemTileFontHeight = 18;
constexpr int kInfoHeight = 30;
// The two alternating bill row tints, also used as the tile grids' selection text and background.
constexpr QRgb kOddBillRow = qRgb(240, 255, 240);
constexpr QRgb kEvenBillRow = qRgb(255, 237, 139);
constexpr QRgb kCurrentTile = qRgb(0, 100, 0);
constexpr char kReceiptKind[] = "service";
// Width shares handed to ColumnShares, one per bill column set up in setUpLists: three columns, or
// five when staff columns are shown.
const std::vector<double> kPlainBillColumns = {50, 25, 25};
const std::vector<double> kStaffBillColumns = {25, 15, 11, 35, 13};

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

// Amounts are kept in fen; 1250 fen is passed to FormatAmount as 12.5.
QString yuanOf(long long fen) {
    return text(FormatAmount(double(fen) / 100.0));
}

}  // namespace

CServiceTouchDlg::CServiceTouchDlg(SalesWindowServices services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_form(std::make_unique<Ui::CServiceTouchDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kBillList, kTotalBox, kTitle, kCashierLabel, kMemberEdit, kMemberLabel, kMemberInfo, kCheckoutTile,
         kCodeLabel, kCodeEdit, kCategoryGrid, kGridSplitter, kColumnSplitter, kMemberTile, kItemGrid});
    // Replaces the dialog flags with plain window flags, so the window can be maximised below.
    setWindowFlags(Qt::Window);
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/app/app-icon.png")));

    const Protocol::SessionInfo& session = m_services.session;
    m_form->titleLabel->setText(text(session.shopName) + QString::fromUtf8(kTitleSuffix));
    m_form->cashierLabel->setText(text(session.operatorCode));
    memberInfo().hide();
    setUpLook();
    setUpLists();
    m_memberMenu = new SalesMemberMenu(*this, session, m_services.hooks, m_services.messageBoxes);
    // The code box takes only digits and letters.
    FilterTyping(codeEdit(), IsDigitOrLetter);

    connect(m_form->checkoutButton, &QPushButton::clicked, this, &CServiceTouchDlg::onCheckout);
    connect(m_form->memberButton, &QPushButton::clicked, this, &CServiceTouchDlg::onMemberTile);
    connect(&categoryGrid(), &QTableWidget::cellClicked, this, &CServiceTouchDlg::onCategoryTouched);
    connect(&itemGrid(), &QTableWidget::cellClicked, this, &CServiceTouchDlg::onItemTouched);
    connect(&billList(), &QTableWidget::cellClicked, this, &CServiceTouchDlg::onBillTouched);
    // textEdited fires only on the cashier's own edits, so deleting the whole text drops the
    // member at once, while setText in setMember triggers nothing here.
    connect(&memberEdit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (typed.isEmpty()) onMemberLeft();
    });
    new WexoWidgets::SplitterDrag(*m_form->columnSplitter, Qt::Horizontal,
                                  [this](int dx) { moveColumnSplitter(dx); });
    new WexoWidgets::SplitterDrag(*m_form->gridSplitter, Qt::Vertical, [this](int dy) { moveGridSplitter(dy); });
    // Every control of this window, but not of child windows, is watched, so eventFilter sees
    // Enter anywhere and the member box losing focus.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->window() == this) control->installEventFilter(this);
    }

    // Missing front desk settings only produce a message; the window still opens.
    if (!LoadFrontDeskSettings(m_services.terminalSettings)) information(kNoWorkingFolder);
    // Registered before any request goes out; the destructor clears the registration.
    m_services.dispatcher.registerHandler(ReplyTarget::CServiceTouchDlg, this);
    // A member picked in the member lookup dialog comes to takeOverMember; the destructor clears
    // this callback so the lookup cannot call into a destroyed window.
    if (auto* lookup = dynamic_cast<Member::CQueryMemberInfo*>(businessDialog(ReplyTarget::CQueryMemberInfo)))
        lookup->setTouchHandOver(
            [this](const std::string& queryText, const Protocol::MemberRecord& chosen) {
                takeOverMember(queryText, chosen);
            });
    setWindowState(Qt::WindowMaximized);
    applyLayout();
}

CServiceTouchDlg::~CServiceTouchDlg() {
    m_services.dispatcher.registerHandler(ReplyTarget::CServiceTouchDlg, nullptr);
    if (auto* lookup = dynamic_cast<Member::CQueryMemberInfo*>(businessDialog(ReplyTarget::CQueryMemberInfo)))
        lookup->setTouchHandOver({});
}

WexoWidgets::CListCtrlCl& CServiceTouchDlg::billList() const {
    return *m_form->billList;
}
WexoWidgets::CListCtrlCl& CServiceTouchDlg::categoryGrid() const {
    return *m_form->categoryGrid;
}
WexoWidgets::CListCtrlCl& CServiceTouchDlg::itemGrid() const {
    return *m_form->itemGrid;
}
QLineEdit& CServiceTouchDlg::memberEdit() const {
    return *m_form->memberEdit;
}
QLineEdit& CServiceTouchDlg::codeEdit() const {
    return *m_form->codeEdit;
}
QLineEdit& CServiceTouchDlg::totalBox() const {
    return *m_form->totalEdit;
}
QLabel& CServiceTouchDlg::memberInfo() const {
    return *m_form->memberInfoLabel;
}
QPushButton& CServiceTouchDlg::checkoutTile() const {
    return *m_form->checkoutButton;
}
QMenu& CServiceTouchDlg::memberMenu() const {
    return m_memberMenu->menu();
}
const std::vector<double>& CServiceTouchDlg::billColumnPercents() const {
    return m_billColumns->percents();
}

// Read from the session on each call, so setUpLists and showBill agree only while the session's
// mode flags stay the same.
bool CServiceTouchDlg::staffColumnsShown() const {
    return m_services.session.modeFlags & kStaffColumnsFlag;
}

// Null when no hook is set, so every business dialog lookup must handle null.
QDialog* CServiceTouchDlg::businessDialog(ReplyTarget target) const {
    return m_services.hooks.businessDialog ? m_services.hooks.businessDialog(target) : nullptr;
}

void CServiceTouchDlg::information(const char* message) {
    m_services.messageBoxes.information(this, QString::fromUtf8(message));
}

// --- Look and layout ---

void CServiceTouchDlg::setUpLook() {
    using namespace WexoWidgets;
    paintClientArea(*this);
    styleAsTitle(*m_form->titleLabel);
    for (QWidget* label : {m_form->memberLabel, m_form->codeLabel, m_form->cashierLabel, m_form->memberInfoLabel})
        styleAsFieldLabel(*label);
    const QFont small = songtiFont(kSmallFontHeight);
    m_form->memberLabel->setFont(small);
    m_form->memberInfoLabel->setFont(small);
    const QFont large = songtiFont(kLargeFontHeight);
    for (QWidget* control : std::initializer_list<QWidget*>{m_form->checkoutButton, m_form->codeLabel,
                                                            m_form->cashierLabel, m_form->memberButton,
                                                            m_form->titleLabel})
        control->setFont(large);
    memberEdit().setFont(songtiFont(kEditFontHeight));
    codeEdit().setFont(songtiFont(kEditFontHeight));
    totalBox().setFont(songtiFont(kTotalFontHeight));
    totalBox().setStyleSheet(
        QStringLiteral("QLineEdit { color: rgb(255,0,0); background-color: rgb(250,250,250); }"));
    // The total box starts with the fixed zero text, not a formatted amount.
    totalBox().setText(QString::fromUtf8(kZeroTotal));
}

void CServiceTouchDlg::setUpLists() {
    WexoWidgets::CListCtrlCl& bill = billList();
    struct Column {
        const char* title;
        ColumnAlign align;
    };
    std::vector<Column> columns = {{"商品名称", ColumnAlign::Left}, {"单价", ColumnAlign::Right},
                                   {"数量", ColumnAlign::Right}};
    if (staffColumnsShown()) {
        columns.push_back({"服务人员", ColumnAlign::Right});
        columns.push_back({"操作", ColumnAlign::Centre});
    }
    for (const Column& column : columns)
        bill.InsertColumn(bill.columnCount(), QString::fromUtf8(column.title), column.align, 100);
    bill.SetHeaderHeight(2.0);
    bill.SetHeaderFont(kBillHeaderFontHeight, 0);
    bill.SetHeaderTextColour(Qt::white);
    bill.SetHeaderColour(255, 127, 0, 0);
    bill.SetRowHeight(kBillRowHeight);
    bill.SetFontSize(kBillFontHeight, 0);
    bill.SetHighlightSelection(false);
    if (staffColumnsShown()) bill.SetColumnTextColour(kChooseStaffColumn, QColor(255, 0, 0));
    // Only the first kTintedRows rows are tinted: odd rows take kOddBillRow, even rows, row 0
    // included, kEvenBillRow.
    for (int row = 0; row < WexoWidgets::kTintedRows; ++row)
        for (int column = 0; column < bill.columnCount(); ++column)
            bill.SetCellBkColour(column, row, QColor::fromRgb(row % 2 == 1 ? kOddBillRow : kEvenBillRow));
    bill.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bill.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_billColumns =
        new WexoWidgets::ColumnShares(bill, staffColumnsShown() ? kStaffBillColumns : kPlainBillColumns);

    // One look serves both grids; only heading, row height and font change between them.
    WexoWidgets::TileGridLook look;
    look.selectionText = QColor::fromRgb(kOddBillRow);
    look.selectionBackground = QColor::fromRgb(kEvenBillRow);
    look.currentText = Qt::white;
    look.currentBackground = QColor::fromRgb(kCurrentTile);
    look.heading = QString::fromUtf8("商品类别");
    look.rowHeight = kCategoryRowHeight;
    look.fontHeight = kSmallFontHeight;
    WexoWidgets::SetUpTileGrid(categoryGrid(), look);
    look.heading = QString::fromUtf8("商品名称");
    look.rowHeight = kItemRowHeight;
    look.fontHeight = kItemTileFontHeight;
    WexoWidgets::SetUpTileGrid(itemGrid(), look);
}

int CServiceTouchDlg::columnsFor(int clientWidth) {
    return WexoWidgets::TileColumnsFor(clientWidth, kTileWidth);
}

// Spontaneous shows, such as the window system restoring the window, change nothing; a show from
// code lays out and refits the columns each time, while the requests below go out only on the
// first show.
void CServiceTouchDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    applyLayout();
    // Both grids get as many columns as 200-pixel tiles fit the category grid when the window opens.
    m_columns = WexoWidgets::FitTileColumns(categoryGrid(), itemGrid(), kTileWidth);
    if (m_opened) return;
    m_opened = true;
    codeEdit().setFocus();
    requestCategories();
    // An empty ItemQuery means the reply fills the item grid instead of adding a line.
    queryItems(kAny, kAny, ItemQuery{});
    requestDiscounts();
    ListUnresolvedBookings(m_services, *this);
}

// Everything hangs from the bottom edge up: with height 800, bottom is 790, checkout spans 690 to
// 790, the code row 635 to 685, the total 565 to 630, and the bill list ends at 560.
ServiceCounterLayout CServiceTouchDlg::layoutFor(int width, int height, int leftWidth, int categoryHeight,
                                                 bool memberInfoShown) {
    using WexoWidgets::Span;
    ServiceCounterLayout layout;
    const int right = width - 10, bottom = height - 10, top = 55;
    layout.title = Span(10, 5, right, 50);
    const int leftRight = 10 + leftWidth;
    // The label takes a third of the bill panel: leftWidth 400 gives x 10 to 143, and the edit
    // starts at 144.
    layout.memberLabel = Span(10, top, 10 + leftWidth / 3, top + 50);
    layout.memberEdit = Span(layout.memberLabel.right() + 1, top, leftRight, top + 50);
    layout.memberInfo = Span(10, top + 55, leftRight, top + 55 + kInfoHeight);
    // With member info shown the bill list starts at 55 + 55 + 30 + 6 = 146, otherwise at 110.
    const int billTop = memberInfoShown ? layout.memberInfo.bottom() + 6 : top + 55;
    layout.checkout = Span(10, bottom - 100, leftRight, bottom);
    layout.codeLabel = Span(10, bottom - 155, 10 + leftWidth / 3, bottom - 105);
    layout.codeEdit = Span(layout.codeLabel.right() + 1, bottom - 155, leftRight, bottom - 105);
    layout.total = Span(10, bottom - 225, leftRight, bottom - 160);
    layout.billList = Span(10, billTop, leftRight, bottom - 230);
    layout.grids = WexoWidgets::LayOutTouchGrids(width, height, leftWidth, categoryHeight);
    const QRect tiles = layout.grids.tileRow;
    // The tile row is split in half: cashier label on the left, member button on the right,
    // running to the window's right margin.
    const int half = tiles.width() / 2;
    layout.cashierLabel = Span(tiles.left(), tiles.top(), tiles.left() + half, bottom);
    layout.memberButton = Span(tiles.left() + half, tiles.top(), right, bottom);
    return layout;
}

void CServiceTouchDlg::applyLayout() {
    // The bill panel takes a third of the width, the category grid a quarter of the right side's height;
    // the splitters leave at least 50 pixels on each side.
    m_panes.fit(width(), height(), width() / 3, (height() - 120) / 4);
    // Member info visibility moves the bill list's top, so setMember and removeMember re-run this
    // after showing or hiding it.
    const ServiceCounterLayout layout =
        layoutFor(width(), height(), m_panes.leftWidth(), m_panes.categoryHeight(), !memberInfo().isHidden());
    m_form->titleLabel->setGeometry(layout.title);
    m_form->memberLabel->setGeometry(layout.memberLabel);
    memberEdit().setGeometry(layout.memberEdit);
    memberInfo().setGeometry(layout.memberInfo);
    billList().setGeometry(layout.billList);
    totalBox().setGeometry(layout.total);
    m_form->codeLabel->setGeometry(layout.codeLabel);
    codeEdit().setGeometry(layout.codeEdit);
    checkoutTile().setGeometry(layout.checkout);
    m_form->columnSplitter->setGeometry(layout.grids.columnSplitter);
    categoryGrid().setGeometry(layout.grids.categoryGrid);
    m_form->gridSplitter->setGeometry(layout.grids.gridSplitter);
    itemGrid().setGeometry(layout.grids.itemGrid);
    m_form->cashierLabel->setGeometry(layout.cashierLabel);
    m_form->memberButton->setGeometry(layout.memberButton);
}

void CServiceTouchDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    applyLayout();
}

void CServiceTouchDlg::moveColumnSplitter(int dx) {
    m_panes.dragColumn(dx);
    applyLayout();
}

void CServiceTouchDlg::moveGridSplitter(int dy) {
    m_panes.dragGrids(dy);
    applyLayout();
}

bool CServiceTouchDlg::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the member box triggers a lookup, except when focus went because the window was
    // deactivated or a popup such as the member menu opened.
    if (event->type() == QEvent::FocusOut && watched == &memberEdit()) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) onMemberLeft();
    }
    // Enter is consumed in every watched control; only in the code box does it look a code up, and
    // focus always returns to the code box.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == &codeEdit()) onCodeEntered();
            codeEdit().setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Requests and replies ---

void CServiceTouchDlg::requestCategories() {
    // The send result is ignored; each category reply simply replaces the tiles.
    Protocol::QueryItemCategoriesRequest request;
    request.merchantCode = m_services.session.merchantCode;
    (void)m_services.sender.send<Protocol::Command::QueryItemCategories>(
        m_services.session, kCategorySelector, request, {kCategoryPackFailed, kCategorySendFailed});
}

void CServiceTouchDlg::queryItems(const std::string& category, const std::string& code, ItemQuery purpose) {
    Protocol::QueryConsumeItemsRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    request.categoryKey = category;
    request.codeFilter = code;
    const Protocol::SendResult sent = m_services.sender.send<Protocol::Command::QueryConsumeItems>(
        m_services.session, kSelector, request, {kItemsPackFailed, kItemsSendFailed});
    // Queued only when sent, so the queue holds one purpose for each reply still expected, in
    // sending order.
    if (sent == Protocol::SendResult::Sent) m_itemQueries.push_back(std::move(purpose));
}

void CServiceTouchDlg::requestDiscounts() {
    Protocol::QueryItemDiscountRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    // Asks for the rows after those already held: with 0 held, rows 0 to kDiscountPage; the next
    // request starts at however many have arrived.
    request.firstRow = uint32_t(m_discounts.size());
    request.lastRow = request.firstRow + kDiscountPage;
    (void)m_services.sender.send<Protocol::Command::QueryItemDiscount>(
        m_services.session, kSelector, request, {kDiscountPackFailed, kDiscountSendFailed});
}

void CServiceTouchDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                               size_t length) {
    switch (command) {
        case Protocol::Command::QueryItemCategories:
            return onCategoryReply(body, length);
        case Protocol::Command::QueryConsumeItems:
            return onItemsReply(body, length);
        case Protocol::Command::QueryItemDiscount:
            return onDiscountReply(body, length);
        case Protocol::Command::QueryMember:
            // Member replies under another selector are ignored here.
            if (selector == kMemberSelector) onMemberReply(body, length);
            return;
        default:
            return;
    }
}

void CServiceTouchDlg::onCategoryReply(const uint8_t* body, size_t length) {
    Protocol::QueryItemCategoriesReply reply;
    // The reply's category count is capped at kCategoryRoom.
    int room = kCategoryRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kCategoriesUnreadable);
        return;
    }
    // Tile 0 is an "all" entry keyed kAny, so touching it queries every category; the server's
    // categories follow from tile 1.
    Protocol::ItemCategory all;
    all.categoryKey = kAny;
    all.categoryName = kAllCategories;
    m_categories = {all};
    m_categories.insert(m_categories.end(), reply.categories.items.begin(), reply.categories.items.end());
    QStringList tiles;
    for (const Protocol::ItemCategory& category : m_categories) tiles << text(category.categoryName);
    WexoWidgets::FillTiles(categoryGrid(), tiles, kCategoryTileColour);
}

void CServiceTouchDlg::onItemsReply(const uint8_t* body, size_t length) {
    // The purpose is taken off before parsing, so a reply that cannot be read still consumes its
    // entry and later replies stay in step; with no entry the reply only fills the grid.
    const ItemQuery query = m_itemQueries.empty() ? ItemQuery{} : m_itemQueries.front();
    if (!m_itemQueries.empty()) m_itemQueries.pop_front();
    Protocol::QueryConsumeItemsReply reply;
    int room = kItemRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kItemsUnreadable);
        return;
    }
    std::vector<Protocol::ServiceItem> items = std::move(reply.items.items);
    // Prices arrive in fen: 1250 becomes 12.5 yuan.
    for (Protocol::ServiceItem& item : items) item.retailPrice /= 100.0f;
    // A plain query replaces the item grid and never touches the bill.
    if (!query.addsLine) {
        m_items = std::move(items);
        fillItemGrid();
        return;
    }
    if (items.empty()) {
        information(kNoSuchItem);
        return;
    }
    // A code sent before the bill was held never joins a bill that is being paid.
    if (refusedWhileHeld()) return;
    // Only the first match is added.
    const Protocol::ServiceItem& found = items.front();
    const ScaleCodeSettings scale = ScaleCodeSettings::fromPelgo(m_services.terminalSettings);
    // The label is decoded from the code as typed, while the query used the lookup code derived
    // from it.
    const std::optional<ScaleLabel> label = DecodeScaleLabel(scale, query.codeText);
    // Not a scale label: one unit at the bill's own price.
    if (!label) return addToBill(found, 1);
    switch (label->layout) {
        case ScaleLayout::Amount:
            // Quantity 1 at the label's amount as a fixed price; a label without an amount fixes
            // the price at 0.
            return addToBill(found, 1, toFen(label->amount.value_or(0)));
        case ScaleLayout::Weight:
            // The weight becomes the quantity and the bill prices it as usual.
            return addToBill(found, label->weight.value_or(0));
        case ScaleLayout::WeightAndAmount:
            // The label's amount does not enter the line; the item's retail price does, for everyone.
            return addToBill(found, label->weight.value_or(0), toFen(found.retailPrice));
    }
}

void CServiceTouchDlg::onDiscountReply(const uint8_t* body, size_t length) {
    Protocol::QueryItemDiscountReply reply;
    // At most kDiscountPage discounts are read from one reply.
    int room = kDiscountPage;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kDiscountsUnreadable);
        return;
    }
    const std::vector<Protocol::ItemDiscount>& page = reply.discounts.items;
    m_discounts.insert(m_discounts.end(), page.begin(), page.end());
    // Discounts that arrive after a member was chosen reprice the bill, but never a bill being
    // paid.
    if (m_member && !billHeld()) repriceBill();
    // Asks for the next page until the total count is held; an empty page ends the paging even if
    // the count is short.
    if (!page.empty() && m_discounts.size() < reply.discounts.header.totalCount) requestDiscounts();
}

void CServiceTouchDlg::onMemberLeft() {
    // The member of a bill being paid stays as it is.
    if (billHeld()) return;
    const std::string typed = memberEdit().text().trimmed().toStdString();
    // An empty field drops the member, if any, and sends nothing.
    if (typed.empty()) {
        if (m_member) removeMember();
        return;
    }
    // The member on screen was found with this text already.
    if (m_member && (typed == m_member->cardNumber || typed == m_memberText)) return;
    const Protocol::QueryMemberRequest request = Member::makeQueryMemberRequest(m_services.session, typed);
    const Protocol::SendResult sent = m_services.sender.send<Protocol::Command::QueryMember>(
        m_services.session, kMemberSelector, request, {kMemberPackFailed, kMemberSendFailed});
    // Queued only when sent, so m_memberQueries matches the replies still expected.
    if (sent == Protocol::SendResult::Sent) m_memberQueries.push_back(typed);
}

void CServiceTouchDlg::onMemberReply(const uint8_t* body, size_t length) {
    // Taken off before parsing so an unreadable reply still consumes its entry.
    const std::string asked = m_memberQueries.empty() ? std::string() : m_memberQueries.front();
    if (!m_memberQueries.empty()) m_memberQueries.pop_front();
    Protocol::QueryMemberReply reply;
    int room = Member::CQueryMemberInfo::kMaxRows;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kMemberUnreadable);
        return;
    }
    // Only the answer to the last text looked up counts, and never for a bill being paid.
    if (!m_memberQueries.empty() || billHeld()) return;
    // No match: the field is cleared and any member dropped, so the bill goes back to plain
    // prices.
    if (reply.members.items.empty()) {
        information(kNoMember);
        memberEdit().clear();
        removeMember();
        return;
    }
    // The first match wins; the field then shows its card number, not the text typed.
    const Protocol::MemberRecord found = Member::withAmountsInYuan(reply.members.items.front());
    setMember(found, found.cardNumber);
}

void CServiceTouchDlg::takeOverMember(const std::string& queryText, const Protocol::MemberRecord& chosen) {
    // The choice is dropped for a bill being paid.
    if (billHeld()) return;
    setMember(chosen, queryText);
}

void CServiceTouchDlg::setMember(const Protocol::MemberRecord& found, const std::string& fieldText) {
    m_member = found;
    m_memberText = fieldText;
    // snprintf cuts the text at 511 bytes rather than overrunning the buffer.
    char info[512];
    std::snprintf(info, sizeof info, kMemberInfoFormat, found.memberName.c_str(), double(found.balance),
                  int(found.points));
    memberInfo().setText(QString::fromUtf8(info));
    memberInfo().show();
    memberEdit().setText(text(fieldText));
    // Laid out before repricing because showing the info label moves the bill list.
    applyLayout();
    repriceBill();
}

void CServiceTouchDlg::removeMember() {
    m_member.reset();
    m_memberText.clear();
    memberInfo().hide();
    applyLayout();
    repriceBill();
}

void CServiceTouchDlg::repriceBill() {
    const Protocol::MemberRecord* current = m_member ? &*m_member : nullptr;
    // Each line's discount is looked up by item key for the current member, or with null when
    // there is none.
    m_bill.reprice(
        [&](const std::string& itemKey) { return memberItemDiscount(m_discounts, current, itemKey); });
    showBill();
}

// --- Grids and the bill ---

void CServiceTouchDlg::fillItemGrid() {
    QStringList tiles;
    for (const Protocol::ServiceItem& item : m_items) {
        char tile[512];
        std::snprintf(tile, sizeof tile, kItemTileFormat, item.itemName.c_str(), item.itemCode.c_str(),
                      double(item.retailPrice));
        tiles << QString::fromUtf8(tile);
    }
    WexoWidgets::FillTiles(itemGrid(), tiles, kItemTileColour);
}

void CServiceTouchDlg::onCategoryTouched(int row, int column) {
    // TileIndex turns a cell into a tile number; cells past the last tile are not highlighted and
    // query nothing.
    const int index = WexoWidgets::TileIndex(categoryGrid(), row, column);
    const bool holdsCategory = index >= 0 && index < int(m_categories.size());
    WexoWidgets::HighlightTile(categoryGrid(), row, column, holdsCategory);
    if (holdsCategory) queryItems(m_categories[size_t(index)].categoryKey, kAny, ItemQuery{});
}

void CServiceTouchDlg::onItemTouched(int row, int column) {
    const int index = WexoWidgets::TileIndex(itemGrid(), row, column);
    const bool holdsItem = index >= 0 && index < int(m_items.size());
    WexoWidgets::HighlightTile(itemGrid(), row, column, holdsItem);
    // A touch on an empty cell does nothing; a touch while the bill is held shows the held
    // message.
    if (!holdsItem || refusedWhileHeld()) return;
    addToBill(m_items[size_t(index)], 1);
}

void CServiceTouchDlg::addToBill(const Protocol::ServiceItem& item, double quantity,
                                 std::optional<long long> fixedPriceFen) {
    const Protocol::MemberRecord* current = m_member ? &*m_member : nullptr;
    (void)m_bill.add(item, quantity, memberItemDiscount(m_discounts, current, item.itemKey), fixedPriceFen);
    showBill();
}

void CServiceTouchDlg::onBillTouched(int row, int column) {
    // Rows beyond the bill's lines do nothing; touching a line outside the staff column removes
    // it.
    if (row < 0 || row >= int(m_bill.lines().size()) || refusedWhileHeld()) return;
    if (staffColumnsShown() && column == kChooseStaffColumn) {
        auto* staffList = dynamic_cast<Member::CStaffQueryDlg*>(businessDialog(ReplyTarget::CStaffQueryDlg));
        if (staffList == nullptr) return m_memberMenu->notAvailable();
        // m_staffBill carries the bill id only while openFor runs, so staffMayChange lets the
        // staff dialog change staff only then and only on this bill.
        m_staffBill = m_bill.id();
        (void)staffList->openFor(*this, row);
        m_staffBill = 0;
        return;
    }
    (void)m_bill.remove(row);
    showBill();
}

void CServiceTouchDlg::showBill() {
    WexoWidgets::CListCtrlCl& list = billList();
    const std::vector<ServiceBillLine>& lines = m_bill.lines();
    // The row count follows the bill, so rows of removed lines disappear.
    list.setRowCount(int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const ServiceBillLine& line = lines[i];
        const int row = int(i);
        list.setItemText(row, kNameColumn, text(line.item.itemName));
        list.setItemText(row, kPriceColumn, yuanOf(line.unitFen));
        list.setItemText(row, kQuantityColumn, oneDecimal(line.quantity));
        if (staffColumnsShown()) {
            list.setItemText(row, kStaffColumn, text(staffCellText(line.staff)));
            list.setItemText(row, kChooseStaffColumn, QString::fromUtf8(kChooseStaff));
        }
        // A line is as tall as its staff count needs: three staff give three times kBillRowHeight,
        // none one row.
        list.SetRowHeightOf(row, kBillRowHeight * std::max<int>(1, int(line.staff.size())));
    }
    list.viewport()->update();
    totalBox().setText(yuanOf(m_bill.totalFen()));
}

void CServiceTouchDlg::clearBill() {
    m_bill.clear();
    showBill();
    // Replaces the formatted zero showBill wrote with the fixed zero text the window starts with.
    totalBox().setText(QString::fromUtf8(kZeroTotal));
    memberEdit().clear();
    // Drops the member and reprices the now empty bill.
    removeMember();
}

bool CServiceTouchDlg::staffMayChange(int line) const {
    // Staff changes need the bill id set in onBillTouched, a bill not held, and a line that
    // exists.
    return m_staffBill == m_bill.id() && !billHeld() && line >= 0 && line < int(m_bill.lines().size());
}

void CServiceTouchDlg::addStaff(int line, const std::string& staffId, const std::string& name, int level,
                                int requested) {
    if (!staffMayChange(line)) return;
    (void)m_bill.addStaff(line, {staffId, name, uint8_t(level), assignmentOf(requested)});
    showBill();
}

void CServiceTouchDlg::removeStaff(int line, const std::string& staffId, int level) {
    if (!staffMayChange(line)) return;
    (void)m_bill.removeStaff(line, staffId, level);
    showBill();
}

void CServiceTouchDlg::setStaffRequested(int line, const std::string& staffId, int requested) {
    if (!staffMayChange(line)) return;
    (void)m_bill.setStaffAssignment(line, staffId, assignmentOf(requested));
    showBill();
}

// --- Code entry, checkout, menu ---

void CServiceTouchDlg::onCodeEntered() {
    const std::string code = codeEdit().text().toStdString();
    if (code.empty() || refusedWhileHeld()) return;
    // Cleared before the reply so the next code can be typed; the text as typed travels in the
    // ItemQuery for the scale decode.
    codeEdit().clear();
    const ScaleCodeSettings scale = ScaleCodeSettings::fromPelgo(m_services.terminalSettings);
    // Every category is searched, by the lookup code the scale settings derive from what was
    // typed.
    queryItems(kAny, ScaleLookupCode(scale, code), ItemQuery{true, code});
}

CItemCsumDlg* CServiceTouchDlg::paymentDialog() const {
    return dynamic_cast<CItemCsumDlg*>(businessDialog(ReplyTarget::CItemCsumDlg));
}

bool CServiceTouchDlg::billHeld() const {
    const CItemCsumDlg* payment = paymentDialog();
    // False when there is no payment dialog.
    return payment && payment->holdsBill(m_bill.id());
}

bool CServiceTouchDlg::refusedWhileHeld() {
    if (!billHeld()) return false;
    information(kBillHeld);
    return true;
}

void CServiceTouchDlg::onCheckout() {
    CItemCsumDlg* payment = paymentDialog();
    if (payment == nullptr) return m_memberMenu->notAvailable();
    const std::string card = memberEdit().text().trimmed().toStdString();
    // A member field with text pays from the card balance, an empty one in cash; the payment
    // dialog calls onBillClosed when the bill closes.
    payment->resetBill(m_bill.lines(), m_bill.id(), card,
                       card.empty() ? Member::kCashPayment : Member::kCardBalancePayment, this,
                       [this](const PaidBill& bill) { onBillClosed(bill); });
    (void)payment->exec();
}

void CServiceTouchDlg::onBillClosed(const PaidBill& bill) {
    // A close for any other bill id, such as an earlier bill, is ignored.
    if (bill.billId != m_bill.id()) return;
    // A receipt is printed only when items went out.
    if (bill.itemsOut) printReceiptOf(bill);
    clearBill();
    // When the payment dialog was shown, the cashier has already seen the outcome there.
    if (bill.dialogShown) return;
    if (!bill.itemsOut) return information(kClosedAsPaid);
    char message[512];
    // The message gives the serial and the amount due in yuan: 2550 fen shows as 25.5.
    std::snprintf(message, sizeof message, kLateCompletion, bill.reply.serialNumber.c_str(),
                  double(bill.dueFen) / 100.0);
    information(message);
}

void CServiceTouchDlg::printReceiptOf(const PaidBill& bill) {
    ItemisedReceipt receipt;
    for (const ServiceBillLine& line : bill.lines)
        receipt.items.push_back({line.item.itemName, line.quantity, double(line.unitFen) / 100.0,
                                 double(line.amountFen()) / 100.0});
    receipt.memberName = bill.memberName;
    receipt.serialNumber = bill.reply.serialNumber;
    receipt.amountDue = double(bill.dueFen) / 100.0;
    receipt.balanceAfter = bill.reply.balanceAfter;
    receipt.pointsAfter = bill.reply.pointsAfter;
    receipt.paymentMethod = bill.paymentMethod;
    // The result is kept in m_lastReceipt.
    m_lastReceipt = Receipts::printPaidReceipt(
        makeItemisedReceiptJob(m_services.session, m_services.hooks.cashierName, std::move(receipt)),
        Member::counterReceiptOutput(m_services.terminalSettings, m_services.messageBoxes, this), kReceiptKind,
        Receipts::receiptsEnabled(m_services.session));
}

void CServiceTouchDlg::onMemberTile() {
    m_memberMenu->dropDownAt(*m_form->memberButton);
}

void CServiceTouchDlg::onConnectionLost() {
    // Replies to requests sent before the loss are no longer expected, so the queues start over
    // empty.
    m_itemQueries.clear();
    m_memberQueries.clear();
}

// Enter or a default button never closes the window; it only returns focus to the code box.
void CServiceTouchDlg::accept() {
    codeEdit().setFocus();
}

void CServiceTouchDlg::reject() {
    const MessageAnswer answer =
        m_services.messageBoxes.question(this, QString::fromUtf8(kExitQuestion),
                                         QString::fromUtf8(kExitCaption), WexoWidgets::MessageButtons::OkCancel);
    // Any answer but Ok keeps the window open.
    if (answer != MessageAnswer::Ok) return;
    // A bill being paid stays for its booking to close it; any other bill ends with the window.
    if (!billHeld()) clearBill();
    // Closes only after the bill was cleared or left for its payment.
    QDialog::reject();
}

}  // namespace Sales
