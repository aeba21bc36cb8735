/*
 * Implements the main sales window. The cashier types a product or scale-label code, and Enter
 * sends a product query to the server. The reply adds one row to the on-screen list and one entry
 * to the parallel m_saleLines vector, then the total and the customer display are refreshed. A key
 * filter on the window's children routes function keys to the line, sale, query, stock-in and
 * settings commands. m_lookupInFlight allows one lookup at a time and keeps the code box read-only
 * until the reply or a lost connection, while m_checkout refuses changes to a sale held for
 * payment. Geometry is recomputed from the window size on every resize and show.
 */
#include "sales/CVelmarindoDlg.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QThread>

#include <algorithm>

#include "protocol/Packet.h"
#include "sales/CModifyStorageDlg.h"
#include "sales/CQueryStorage.h"
#include "sales/FrontDeskSettings.h"
#include "sales/InputFilter.h"
#include "sales/SaleLines.h"
#include "sales/SalesMemberMenu.h"
#include "sales/ScaleCode.h"
#include "ui_CVelmarindoDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Sales {

using Protocol::ProductRecord;
using Protocol::ReplyTarget;
using WexoWidgets::MessageAnswer;
using WexoWidgets::MessageButtons;

namespace {

// Rows alternate by parity: even rows take the first tint, odd rows the second.
constexpr QRgb kEvenRowTint = qRgb(255, 235, 139);
constexpr QRgb kOddRowTint = qRgb(240, 255, 240);
constexpr int kListFontHeight = 22;
constexpr int kButtonFontHeight = 16;
constexpr int kHelpFontPoints = 10;
// setUpList and applyLayout both create and size exactly this many columns.
constexpr int kColumnCount = 6;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The picture of the query button: a magnifying glass.
QIcon magnifierIcon() {
    // Drawn at 32x32 on a transparent pixmap; the constructor shows it at 28x28.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 100, 0);
    painter.setPen(QPen(ink, 3));
    painter.setBrush(QColor(220, 240, 255));
    // The lens spans 4..21 on both axes, and the handle below runs from its lower-right edge at
    // 20,20 out to 28,28.
    painter.drawEllipse(QRectF(4, 4, 17, 17));
    painter.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(20, 20), QPointF(28, 28));
    return QIcon(picture);
}

}  // namespace

// Shows the customer display's messages in boxes owned by the window, on the window's thread.
class CVelmarindoDlg::DisplayMessages final : public DisplayMessageSink {
public:
    explicit DisplayMessages(CVelmarindoDlg& window) : m_window(window) {}
    // Messages may arrive from another thread. They are shown at once only on the window's own
    // thread; otherwise they are queued onto it so the box is built there.
    void showMessage(const std::string& message) override {
        if (QThread::currentThread() == m_window.thread()) {
            m_window.information(message.c_str());
            return;
        }
        // The message is captured by value because the queued call runs after showMessage has
        // returned.
        QMetaObject::invokeMethod(
            &m_window, [window = &m_window, message] { window->information(message.c_str()); },
            Qt::QueuedConnection);
    }

private:
    CVelmarindoDlg& m_window;
};

// The customer-display object receives a pointer to m_displayMessages, so that sink has to exist
// before it.
CVelmarindoDlg::CVelmarindoDlg(SalesWindowServices services, QWidget* parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_form(std::make_unique<Ui::CVelmarindoDlg>()),
      m_displayMessages(std::make_unique<DisplayMessages>(*this)),
      m_display(std::make_unique<CCMscom>(m_displayMessages.get())) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kList, kHelpLabel, kCodeLabel, kQuantityLabel, kTotalBox, kTotalLabel, kCodeBox, kQuantityBox,
         kShopLabel, kOperatorLabel, kMemberButton, kQueryButton, kStockInButton, 1, 2});
    // Qt::Window alone turns the dialog into an ordinary top-level window.
    setWindowFlags(Qt::Window);
    setWindowTitle(QString::fromUtf8(kCaption));
    // The application's icon, when the program carries it.
    setWindowIcon(QIcon(QStringLiteral(":/app/app-icon.png")));

    const Protocol::SessionInfo& session = m_services.session;
    m_form->shopLabel->setText(text(session.shopName) + QString::fromUtf8(kShopSuffix));
    m_form->operatorLabel->setText(text(session.operatorCode));
    m_form->helpLabel->setText(QString::fromUtf8(kHelpText) + QLatin1Char(' ') +
                               text(m_services.hooks.supportPhone));
    m_form->queryButton->setIcon(magnifierIcon());
    m_form->queryButton->setIconSize(QSize(28, 28));

    setUpLook();
    setUpList();
    m_memberMenu = new SalesMemberMenu(*this, session, m_services.hooks, m_services.messageBoxes);
    FilterTyping(codeBox(), IsDigitOrLetter);
    FilterTyping(quantityBox(), IsDigitOrPoint);
    connect(m_form->queryButton, &QPushButton::clicked, this, &CVelmarindoDlg::onProductQuery);
    connect(m_form->stockInButton, &QPushButton::clicked, this, &CVelmarindoDlg::onStockIn);
    connect(m_form->memberButton, &QPushButton::clicked, this,
            [this] { m_memberMenu->dropDownAt(*m_form->memberButton); });

    // Only children that exist now and belong to this window get the filter; the line editor
    // created below is not among them.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->window() == this) control->installEventFilter(this);
    }
    // One line editor is kept for the window's life and reused for every edit.
    m_lineEditor = new CModifyStorageDlg(m_services.messageBoxes, this);

    // Terminal settings are loaded before registering for replies, so the scale rules are in place
    // for the first reply.
    loadTerminalSettings();
    m_services.dispatcher.registerHandler(ReplyTarget::CVelmarindoDlg, this);
    setWindowState(Qt::WindowMaximized);
    // A first layout from the current frame size; resize and show events redo it.
    applyLayout();
}

CVelmarindoDlg::~CVelmarindoDlg() {
    // Passing nullptr clears this window's slot, so replies are no longer routed to it once it is
    // destroyed.
    m_services.dispatcher.registerHandler(ReplyTarget::CVelmarindoDlg, nullptr);
}

WexoWidgets::CListCtrlCl& CVelmarindoDlg::list() const {
    return *m_form->saleList;
}
QLineEdit& CVelmarindoDlg::codeBox() const {
    return *m_form->codeEdit;
}
QLineEdit& CVelmarindoDlg::quantityBox() const {
    return *m_form->quantityEdit;
}
QLineEdit& CVelmarindoDlg::totalBox() const {
    return *m_form->totalEdit;
}

void CVelmarindoDlg::setUpLook() {
    using namespace WexoWidgets;
    paintClientArea(*this);
    styleAsTitle(*m_form->helpLabel);
    styleAsTitle(*m_form->shopLabel);
    for (QWidget* label :
         {m_form->codeLabel, m_form->quantityLabel, m_form->totalLabel, m_form->operatorLabel}) {
        styleAsFieldLabel(*label);
    }
    const QFont font = songtiFont(kFontHeight);
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_form->shopLabel, m_form->codeLabel, m_form->codeEdit, m_form->quantityLabel,
             m_form->quantityEdit, m_form->totalLabel, m_form->operatorLabel}) {
        control->setFont(font);
    }
    totalBox().setFont(songtiFont(kTotalFontHeight));
    totalBox().setStyleSheet(
        QStringLiteral("QLineEdit { color: rgb(255,0,0); background-color: rgb(250,250,250); }"));
    m_form->helpLabel->setFont(songtiPointFont(kHelpFontPoints));
    for (QWidget* button : {m_form->stockInButton, m_form->memberButton}) {
        button->setFont(songtiFont(kButtonFontHeight));
    }
}

// Columns are created left to right at a provisional width of 100; applyLayout sets the real
// widths later.
void CVelmarindoDlg::setUpList() {
    using WexoWidgets::ColumnAlign;
    WexoWidgets::CListCtrlCl& sales = list();
    const struct {
        const char* title;
        ColumnAlign align;
    } columns[kColumnCount] = {
        {"商品编号", ColumnAlign::Left},  {"商品名称", ColumnAlign::Left},  {"零售价格", ColumnAlign::Right},
        {"会员价格", ColumnAlign::Right}, {"出货数量", ColumnAlign::Right}, {"规格", ColumnAlign::Centre},
    };
    for (int column = 0; column < kColumnCount; ++column) {
        sales.InsertColumn(column, QString::fromUtf8(columns[column].title), columns[column].align, 100);
    }
    sales.SetFontSize(kListFontHeight, 0);
    sales.SetHeaderFont(kListFontHeight, 0);
    sales.SetHeaderColour(190, 215, 245, 2);
    sales.SetRowHeight(kRowHeight);
    sales.setShowGrid(true);
    // Only the first kTintedRows rows are tinted, cell by cell. SetCellBkColour takes the column
    // before the row.
    for (int row = 0; row < kTintedRows; ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            sales.SetCellBkColour(column, row, QColor::fromRgb(row % 2 == 0 ? kEvenRowTint : kOddRowTint));
        }
    }
}

const std::vector<SalesMemberMenuItem>& CVelmarindoDlg::memberMenuItems() {
    return SalesMemberMenu::items();
}

bool CVelmarindoDlg::memberMenuKeeps(int command, const Protocol::SessionInfo& session) {
    return SalesMemberMenu::keeps(command, session);
}

QMenu& CVelmarindoDlg::memberMenu() const {
    return m_memberMenu->menu();
}

void CVelmarindoDlg::loadTerminalSettings() {
    // On failure the cashier is told kNoWorkingFolder and the window carries on.
    if (!LoadFrontDeskSettings(m_services.terminalSettings)) information(kNoWorkingFolder);
}

// Pure geometry from the outer window size. Label cells are u = (width-50)/8 and edit cells v =
// (width-50)/6, both floored at 0. For width 1010, u = 120 and v = 160, so the bottom row ends at
// 10+120+160+40+120+160+120+160 = 890, and the operator label fills 890..1000.
SalesWindowLayout CVelmarindoDlg::layoutFor(int width, int height) {
    const int u = std::max(0, (width - 50) / 8);
    const int v = std::max(0, (width - 50) / 6);
    const int right = width;
    const int bottom = height;
    // span turns edge coordinates into a rectangle, clamping a negative width or height to 0 on
    // small windows.
    const auto span = [](int left, int top, int rightEdge, int bottomEdge) {
        return QRect(left, top, std::max(0, rightEdge - left), std::max(0, bottomEdge - top));
    };
    SalesWindowLayout layout;
    layout.shopCaption = span(10, 5, right - 10, 50);
    layout.list = span(10, 50, right - 10, bottom - 120);

    // The row of code, quantity and total controls, 50 high, sits directly under the list, whose
    // bottom edge is also 120 above the window's.
    const int rowTop = bottom - 120;
    int x = 10;
    // Places cells left to right, each w wide, and advances x for the next one.
    const auto next = [&](int w) {
        const QRect cell(x, rowTop, w, 50);
        x += w;
        return cell;
    };
    layout.codeLabel = next(u);
    layout.codeBox = next(v);
    layout.queryButton = next(40);
    layout.quantityLabel = next(u);
    layout.quantityBox = next(v);
    layout.totalLabel = next(u);
    layout.totalBox = next(v);
    layout.operatorLabel = span(x, rowTop, right - 10, rowTop + 50);

    const int helpTop = rowTop + 50;
    layout.helpLabel = span(10, helpTop, x, helpTop + 25);
    // The space right of the help label, up to 10 from the edge, is halved between the stock-in
    // and member buttons; with an odd width the member button gets the extra pixel.
    const int half = std::max(0, right - 10 - x) / 2;
    layout.stockInButton = span(x, helpTop, x + half, helpTop + 25);
    layout.memberButton = span(x + half, helpTop, right - 10, helpTop + 25);
    return layout;
}

void CVelmarindoDlg::applyLayout() {
    // The layout is computed from the outer frame size, not the client size.
    const QSize outer = frameGeometry().size();
    const SalesWindowLayout layout = layoutFor(outer.width(), outer.height());
    m_form->shopLabel->setGeometry(layout.shopCaption);
    m_form->saleList->setGeometry(layout.list);
    m_form->codeLabel->setGeometry(layout.codeLabel);
    m_form->codeEdit->setGeometry(layout.codeBox);
    m_form->queryButton->setGeometry(layout.queryButton);
    m_form->quantityLabel->setGeometry(layout.quantityLabel);
    m_form->quantityEdit->setGeometry(layout.quantityBox);
    m_form->totalLabel->setGeometry(layout.totalLabel);
    m_form->totalEdit->setGeometry(layout.totalBox);
    m_form->operatorLabel->setGeometry(layout.operatorLabel);
    m_form->helpLabel->setGeometry(layout.helpLabel);
    m_form->stockInButton->setGeometry(layout.stockInButton);
    m_form->memberButton->setGeometry(layout.memberButton);

    // Each column one sixth of the list's client width; column 4 also takes the remainder.
    WexoWidgets::CListCtrlCl& sales = list();
    // Example: a client width of 605 gives five columns of 100 and column 4 of 105.
    const int client = std::max(0, layout.list.width() - 2 * sales.frameWidth());
    for (int column = 0; column < kColumnCount; ++column) {
        sales.setColumnWidth(column, client / kColumnCount + (column == 4 ? client % kColumnCount : 0));
    }
}

void CVelmarindoDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    applyLayout();
}

void CVelmarindoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyLayout();
    // Focus and the unresolved-bookings listing happen on the first show only; later shows just
    // redo the layout.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        codeBox().setFocus();
        ListUnresolvedBookings(m_services, *this);
    }
}

void CVelmarindoDlg::information(const char* message) {
    m_services.messageBoxes.information(this, QString::fromUtf8(message));
}

void CVelmarindoDlg::notAvailable() {
    m_memberMenu->notAvailable();
}

void CVelmarindoDlg::setCodeBoxWritable(bool writable) {
    // The box is read-only while a lookup waits, so the cashier cannot start a second one.
    codeBox().setReadOnly(!writable);
}

// --- Lookup and reply ---

void CVelmarindoDlg::onCodeEntered() {
    // A second Enter while a lookup waits, or any entry while the sale is held, is dropped without
    // a message.
    if (m_lookupInFlight || m_checkout.refusedWhileHeld()) return;
    std::string code = codeBox().text().toStdString();
    std::string quantity = quantityBox().text().toStdString();
    if (code.empty()) return;
    // The texts kept for the reply are these copies: the boxes are reset before the reply comes.
    m_codeText = std::move(code);
    m_quantityText = std::move(quantity);
    // Scale settings are read afresh from the terminal settings for every entry.
    const ScaleCodeSettings scale = ScaleCodeSettings::fromPelgo(m_services.terminalSettings);
    codeBox().clear();
    // The box resets to 1 for the next item; the typed quantity travels on in m_quantityText.
    quantityBox().setText(QStringLiteral("1"));

    Protocol::QueryProductRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    // The filter sent is the code passed through ScaleLookupCode with the scale settings, and only
    // the first product of the reply is used later.
    request.codeFilter = ScaleLookupCode(scale, m_codeText);
    request.firstRow = 0;
    request.endRow = 1;

    // The box is locked and the lookup marked before sending, so a reply that arrives at once
    // finds the state already set.
    setCodeBoxWritable(false);
    m_lookupInFlight = true;
    const Protocol::SendResult sent = m_services.sender.send<Protocol::Command::QueryProduct>(
        m_services.session, kQuerySelector, request, {kQueryPackFailed, kQuerySendFailed});
    // If the request did not go out, no reply will come, so the lock is released here.
    if (sent != Protocol::SendResult::Sent) {
        m_lookupInFlight = false;
        setCodeBoxWritable(true);
    }
}

void CVelmarindoDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                             size_t length) {
    // Only a product query carrying this window's selector is handled; any other reply routed here
    // is ignored.
    if (command == Protocol::Command::QueryProduct && selector == kQuerySelector)
        onQueryProductReply(body, length);
}

void CVelmarindoDlg::onQueryProductReply(const uint8_t* body, size_t length) {
    // The lock is released before parsing, so an unreadable or empty reply still frees the code
    // box.
    m_lookupInFlight = false;
    setCodeBoxWritable(true);
    applyProductReply(body, length);
    // m_checkout learns that the lookup ended only after any line has been added.
    m_checkout.lookupAnswered();
}

void CVelmarindoDlg::applyProductReply(const uint8_t* body, size_t length) {
    Protocol::QueryProductReply reply;
    int room = 1;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        information(kReplyUnreadable);
        return;
    }
    if (reply.products.items.empty()) {
        information(kNoSuchProduct);
        return;
    }
    // A lookup sent before the sale was held never joins a sale that is being paid.
    if (m_checkout.refusedWhileHeld()) return;
    // Only the first product of the reply is used.
    const ProductRecord product = WithPricesInYuan(reply.products.items.front());
    // The row texts start from the product and the saved quantity, then pass through
    // ApplyScaleLabel with the saved code.
    const SaleLineTexts texts = ApplyScaleLabel(ScaleCodeSettings::fromPelgo(m_services.terminalSettings),
                                                m_codeText, ProductLineTexts(product, m_quantityText));
    addLine(MakeSaleLine(product, texts), texts.retailPrice, texts.memberPrice, texts.quantity);
    recomputeTotal();
}

void CVelmarindoDlg::onConnectionLost() {
    // A lost connection means no reply is coming, so m_checkout is told and the lock, if held, is
    // released.
    m_checkout.lookupsLost();
    if (!m_lookupInFlight) return;
    m_lookupInFlight = false;
    setCodeBoxWritable(true);
}

// --- Lines and total ---

void CVelmarindoDlg::addLine(const ProductRecord& line, const std::string& retail, const std::string& member,
                             const std::string& quantity) {
    // The list row and the m_saleLines entry are appended together, so list row n matches
    // m_saleLines[n]; removeLine removes both at the same index.
    list().appendRow({text(line.productCode), text(line.productName), text(retail), text(member),
                      text(quantity), text(line.spec)});
    m_saleLines.push_back(line);
}

void CVelmarindoDlg::removeLine(int index) {
    list().removeRow(index);
    m_saleLines.erase(m_saleLines.begin() + index);
}

void CVelmarindoDlg::recomputeTotal() {
    // The total is summed from m_saleLines, not from the list texts, and then sent to the customer
    // display; UpdateCustomerDisplay's result is discarded.
    const double total = SaleTotal(m_saleLines);
    m_displayText = FormatAmount(total);
    totalBox().setText(text(m_displayText));
    (void)UpdateCustomerDisplay(*m_display, CustomerDisplaySettings::fromPelgo(m_services.terminalSettings),
                                total, *m_displayMessages);
}

void CVelmarindoDlg::clearSale() {
    // Resets checkout state for a new sale, empties both line stores and shows the zero text
    // directly instead of recomputing.
    m_checkout.startNewSale();
    m_saleLines.clear();
    list().clearRows();
    totalBox().setText(QString::fromUtf8(kZeroTotal));
}

void CVelmarindoDlg::appendQueryLine(const ProductRecord& product) {
    if (m_checkout.refusedWhileHeld()) return;
    // Products picked in the query dialog are added with quantity 1 and without scale-label
    // handling.
    const SaleLineTexts texts = ProductLineTexts(product, "1");
    addLine(MakeSaleLine(product, texts), texts.retailPrice, texts.memberPrice, texts.quantity);
    list().viewport()->update();
    recomputeTotal();
}

void CVelmarindoDlg::removeProductLines(const std::string& productKey) {
    if (m_checkout.refusedWhileHeld()) return;
    // i advances only when nothing was removed, because erasing shifts the next line into position
    // i. With keys A, A, B, row 0 is removed twice and B stays.
    for (size_t i = 0; i < m_saleLines.size();) {
        if (m_saleLines[i].productKey == productKey) {
            removeLine(static_cast<int>(i));
        } else {
            ++i;
        }
    }
    list().viewport()->update();
    recomputeTotal();
}

void CVelmarindoDlg::onDeleteLine() {
    if (m_checkout.refusedWhileHeld()) return;
    const int row = list().selectedRow();
    // The selection must fall within m_saleLines as well as within the list.
    if (row < 0 || row >= static_cast<int>(m_saleLines.size())) {
        information(kSelectLine);
        return;
    }
    const MessageAnswer answer =
        m_services.messageBoxes.question(this, QString::fromUtf8(kDeleteQuestion),
                                         QString::fromUtf8(kDeleteCaption), MessageButtons::OkCancel);
    if (answer != MessageAnswer::Ok) return;
    removeLine(row);
    recomputeTotal();
}

void CVelmarindoDlg::onClearSale() {
    if (m_checkout.refusedWhileHeld()) return;
    const MessageAnswer answer = m_services.messageBoxes.question(
        this, QString::fromUtf8(kClearQuestion), QString::fromUtf8(kClearCaption), MessageButtons::OkCancel);
    if (answer != MessageAnswer::Ok) return;
    clearSale();
}

void CVelmarindoDlg::onEditLine() {
    if (m_checkout.refusedWhileHeld()) return;
    const int row = list().selectedRow();
    if (row < 0 || row >= static_cast<int>(m_saleLines.size())) {
        information(kSelectLine);
        return;
    }
    // The editor works on a copy: a product reply may add lines while it is open.
    m_lineEditor->setLine(m_saleLines[static_cast<size_t>(row)]);
    if (m_lineEditor->exec() != QDialog::Accepted) return;
    // The row is looked up again after exec instead of holding an earlier reference, because a
    // reply added while the editor was open can reallocate m_saleLines. Only the prices and
    // quantity are taken back.
    ProductRecord& line = m_saleLines[static_cast<size_t>(row)];
    const ProductRecord& edited = m_lineEditor->line();
    line.retailPrice = edited.retailPrice;
    line.memberPrice = edited.memberPrice;
    line.saleQuantity = edited.saleQuantity;
    list().setItemText(row, 2, text(FormatAmount(line.retailPrice)));
    list().setItemText(row, 3, text(FormatAmount(line.memberPrice)));
    list().setItemText(row, 4, text(FormatAmount(line.saleQuantity)));
    recomputeTotal();
}

void CVelmarindoDlg::onCheckout() {
    // m_checkout decides from the pending-lookup flag whether checkout may start; a refusal shows
    // the not-available notice.
    if (!m_checkout.start(m_lookupInFlight)) notAvailable();
}

void CVelmarindoDlg::onProductQuery() {
    // Created on first use and kept as a child of this window for later openings; its callbacks
    // add or remove lines here.
    if (m_productQuery == nullptr) {
        m_productQuery = new CQueryStorage(
            QueryStorageServices{m_services.session, m_services.sender, m_services.dispatcher,
                                 m_services.messageBoxes,
                                 [this](const ProductRecord& product) { appendQueryLine(product); },
                                 [this](const std::string& productKey) { removeProductLines(productKey); }},
            this);
    }
    m_productQuery->exec();
}

void CVelmarindoDlg::onStockIn() {
    QDialog* stockIn = nullptr;
    // Stock-in comes from the businessDialog hook; with no hook, or a hook that returns no dialog,
    // the not-available notice shows instead.
    if (m_services.hooks.businessDialog)
        stockIn = m_services.hooks.businessDialog(ReplyTarget::CStorageInDlg);
    if (stockIn == nullptr) return notAvailable();
    stockIn->exec();
}

void CVelmarindoDlg::onSettings() {
    m_memberMenu->openSettings();
}

void CVelmarindoDlg::onMemberCommand(int command) {
    m_memberMenu->run(command);
}

// --- Keys and dialog commands ---

bool CVelmarindoDlg::handleKey(int key, Qt::KeyboardModifiers modifiers, QWidget* focus, bool& passOn) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    passOn = true;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter submits only from the code box, but from any control it moves focus back
            // there.
            if (focus == &codeBox()) onCodeEntered();
            codeBox().setFocus();
            return true;
        case Qt::Key_Slash:
            if (keypad) return false;
            quantityBox().setFocus();
            return true;
        case Qt::Key_Delete:
            onDeleteLine();
            return true;
        case Qt::Key_F5:
            onClearSale();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            list().setFocus();
            return true;
        default:
            break;
    }
    // Keys from here on are consumed and never reach the control.
    passOn = false;
    switch (key) {
        case Qt::Key_F7:
            onEditLine();
            return true;
        case Qt::Key_Equal:
            if (keypad) return false;
            onCheckout();
            return true;
        case Qt::Key_Plus:
            onCheckout();
            return true;
        case Qt::Key_F12:
            onSettings();
            return true;
        case Qt::Key_F11:
            onStockIn();
            return true;
        case Qt::Key_F8:
            onProductQuery();
            return true;
        default:
            return false;
    }
}

bool CVelmarindoDlg::eventFilter(QObject* watched, QEvent* event) {
    // Non-key events, and key presses on objects that are not widgets, go to the default filter.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* control = static_cast<QWidget*>(watched);
    bool passOn = false;
    // An unhandled key returns false, so Qt delivers it to the control as usual.
    if (!handleKey(key->key(), key->modifiers(), control, passOn)) return false;
    // The control gets a key that is passed on, and the key goes no further: the window's own handling
    // has run already.
    if (passOn) static_cast<QObject*>(control)->event(event);
    event->accept();
    return true;
}

void CVelmarindoDlg::keyPressEvent(QKeyEvent* event) {
    bool passOn = false;
    // At window level there is no focused control. A passed-on or unhandled key continues to
    // QDialog::keyPressEvent.
    if (handleKey(event->key(), event->modifiers(), nullptr, passOn) && !passOn) return;
    QDialog::keyPressEvent(event);
}

void CVelmarindoDlg::accept() {
    // Overridden so Enter or a default button never closes the window; it only sends focus back to
    // the code box.
    codeBox().setFocus();
}

void CVelmarindoDlg::reject() {
    // Escape asks for confirmation, and only OK closes the window.
    const MessageAnswer answer = m_services.messageBoxes.question(
        this, QString::fromUtf8(kExitQuestion), QString::fromUtf8(kExitCaption), MessageButtons::OkCancel);
    if (answer == MessageAnswer::Ok) QDialog::reject();
}

}  // namespace Sales
