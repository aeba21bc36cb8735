// Stock-in driven through its real widgets on the offscreen platform: the lookup that locks a known product,
// the checks in their order, ADD_PRODUCT then STOCK_IN, the ticked list and its cancellations, one booking
// outstanding at a time with each answer kept to its own delivery, and deliveries booked against the
// reference back office with the stock read back over a second connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/BookingJournal.h"
#include "sales/CStorageInDlg.h"
#include "testkit/protocol/ReplyPackets.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

using namespace Sales;
using MemberTests::utf8;
using Protocol::Command;
using Protocol::ProductRecord;
using TestSupport::ReplyPacket;
using WexoWidgets::MessageAnswer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test builds one CStorageInDlg whose requests go to a PacketRecorder, whose replies are
// hand-built packets routed by a ReplyDispatcher, and whose message boxes go to a
// MessageBoxRecorder that both records and scripts answers; its booking journal is written into a
// temporary folder. A test types into the boxes, calls the dialog's handlers directly, answers
// with ReplyPacket or a cut packet, and then checks the recorded requests, boxes, list and
// journal. The live fixture swaps the recorder for a logged-in session against the reference
// server and reads stock back through a separate client. The four codes below pick request kinds
// out of the recorder.
constexpr uint16_t kQueryProductCode = Protocol::CommandTraits<Command::QueryProduct>::code;
constexpr uint16_t kAddProductCode = Protocol::CommandTraits<Command::AddProduct>::code;
constexpr uint16_t kStockInCode = Protocol::CommandTraits<Command::StockIn>::code;
constexpr uint16_t kCancelCode = Protocol::CommandTraits<Command::CancelStockIn>::code;

using D = CStorageInDlg;

// A product the back office knows, prices in fen as on the wire.
ProductRecord KnownProduct() {
    ProductRecord product;
    product.productKey = "SP00000007";
    product.productId = "P000007";
    product.productCode = "6901234567892";
    product.productName = "薯片 原味";
    product.spec = "40g";
    product.unit = "袋";
    product.categoryId = "0101";
    product.categoryName = "休闲零食";
    // 300 is 3.00 yuan; after a lookup the dialog shows 450 as 4.50 and 400 as 4.00.
    product.purchasePrice = 300;
    product.retailPrice = 450;
    product.memberPrice = 400;
    // Stock before any delivery; the unknown-outcome questions show it as 提交前库存：12.00.
    product.stockQuantity = 12;
    return product;
}

// The parent id places the record in the dialog's tree; open() gives 0101 the parent 01, so 休闲零食
// appears under 食品.
Protocol::CategoryRecord Category(const char* id, const char* name, const char* parent) {
    Protocol::CategoryRecord category;
    category.categoryId = id;
    category.categoryName = name;
    category.parentId = parent;
    return category;
}

// The dialog lists suppliers by name in reply order and sends the chosen one's code, so index 1
// sends GY002.
Protocol::SupplierRecord Supplier(const char* code, const char* name) {
    Protocol::SupplierRecord supplier;
    supplier.supplierCode = code;
    supplier.supplierName = name;
    return supplier;
}

// Repeated("商", 25) gives the 25-character name that the checks count as 50 GBK bytes, the longest
// accepted.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Searches nested items too and returns the first exact match, or nullptr when nothing matches;
// callers that dereference the result rely on the item being there.
QTreeWidgetItem* FindItem(QTreeWidget& tree, const QString& text) {
    const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// The typed delivery and, for a new product, the product.
struct Entry {
    // The defaults form a new product that passes every check: 10 at 2.5 gives the total 25.00,
    // which STOCK_IN later sends as 250 and 2500 in fen.
    std::string code = "6909990000011";
    std::string quantity = "10";
    std::string purchase = "2.5";
    std::string total = "25.00";
    std::string handler = "沈国平";
    std::string name = "新品薯片";
    std::string category = "休闲零食";  // the tree item chosen; empty: none
    std::string spec = "60g";
    std::string unit = "袋";
    // Member and retail prices in yuan; ADD_PRODUCT sends them as 3.5f and 4.0f.
    std::string member = "3.5";
    std::string retail = "4";
};

// SetUp gives each test a fresh dialog, and open() can replace it partway through. The recorder,
// codec and reporter are declared before m_sender, which is built from them. m_dialog is declared
// last, so it is destroyed first.
class StockInTest : public ::testing::Test {
protected:
    // One QApplication serves the whole suite and must exist before any widget is created.
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        m_session = MemberTests::demoSession();
        // Every request is checked to carry this as operatorCode.
        m_session.operatorCode = "cashier";
        open();
    }

    // A new dialog, shown, with its categories and suppliers answered.
    CStorageInDlg& open() {
        m_dialog.reset();  // a dialog unregisters its replies when it goes
        // The journal folder stays the same across reopenings within a test, so the journal keeps
        // the steps of every dialog.
        m_dialog = std::make_unique<CStorageInDlg>(
            StorageInServices{m_session, m_sender, m_boxes, m_journalFolder.path().toStdString()});
        // From here on, replies addressed to the dialog's target are routed to this dialog.
        m_dispatcher.registerHandler(Protocol::ReplyTarget::CStorageInDlg, m_dialog.get());
        // Showing sends the category and supplier queries that the two replies below answer.
        m_dialog->show();
        Protocol::QueryProductCategoriesReply categories;
        // Two levels: 食品 with 休闲零食 under it, which the dialog places beneath its own root item.
        categories.categories.items = {Category("01", "食品", ""), Category("0101", "休闲零食", "01")};
        deliver(ReplyPacket<Command::QueryProductCategories>(categories, 1));
        Protocol::QuerySuppliersReply suppliers;
        suppliers.suppliers.items = {Supplier("GY001", "鲜丰果业"), Supplier("GY002", "联华配送")};
        deliver(ReplyPacket<Command::QuerySuppliers>(suppliers, 1));
        return *m_dialog;
    }

    // Hands raw bytes to the dispatcher, which decodes them and routes them to the registered
    // handler.
    void deliver(const std::vector<uint8_t>& packet) { m_dispatcher.dispatch(packet.data(), packet.size()); }
    // Box text passes in and out as UTF-8 std::string.
    void set(int id, const std::string& text) { m_dialog->box(id).setText(QString::fromStdString(text)); }
    std::string get(int id) const { return m_dialog->box(id).text().toStdString(); }

    // The code typed and the box left; the back office answers with `product` (none: unknown code).
    void lookUp(const std::string& code, std::optional<ProductRecord> product) {
        set(D::kCodeBox, code);
        // Leaving the code box is what sends QUERY_PRODUCT. The reply must follow it, because the
        // dialog takes an answer only for the code it asked about.
        m_dialog->onCodeLeft();
        Protocol::QueryProductReply reply;
        if (product) reply.products.items = {*product};
        // No items and a totalCount of 0 answer an unknown code.
        reply.products.header.totalCount = product ? 1 : 0;
        deliver(ReplyPacket<Command::QueryProduct>(reply, 2));
    }
    void fill(const Entry& entry, bool newProduct) {
        set(D::kCodeBox, entry.code);
        set(D::kQuantityBox, entry.quantity);
        set(D::kPurchaseBox, entry.purchase);
        set(D::kTotalBox, entry.total);
        set(D::kHandlerBox, entry.handler);
        // A known product's fields are filled and locked by its lookup, so only the delivery
        // fields are typed.
        if (!newProduct) return;
        set(D::kNameBox, entry.name);
        set(D::kSpecBox, entry.spec);
        set(D::kUnitBox, entry.unit);
        set(D::kMemberBox, entry.member);
        set(D::kRetailBox, entry.retail);
        // An empty category passes nullptr, leaving no category chosen. A name not found in the
        // tree also ends up as nullptr through FindItem.
        QTreeWidget& tree = m_dialog->categoryBox().tree();
        m_dialog->categoryBox().choose(entry.category.empty() ? nullptr
                                                              : FindItem(tree, utf8(entry.category.c_str())));
    }
    // A new product entered and submitted.
    void submitNew(const Entry& entry = {}) {
        // With no product found, the dialog expects the product fields and sends ADD_PRODUCT first
        // when submitted.
        lookUp(entry.code, std::nullopt);
        fill(entry, true);
        m_dialog->onSubmit();
    }
    // Result 0 accepts, and the reply's productId is what the following STOCK_IN sends. Results 1,
    // 2 and others are refused, each with its own message.
    void answerAdd(uint8_t result, const std::string& productId = "P000999") {
        Protocol::AddProductReply reply;
        reply.result = result;
        reply.productId = productId;
        deliver(ReplyPacket<Command::AddProduct>(reply, 0));
    }
    // The returned stock-in number becomes the delivery's productKey in deliveries().
    void answerStockIn(uint8_t result, const std::string& number = "RK0001") {
        Protocol::StockInReply reply;
        reply.result = result;
        reply.stockInNumber = number;
        deliver(ReplyPacket<Command::StockIn>(reply, 2));
    }
    void answerCancel(uint8_t result) {
        Protocol::CancelStockInReply reply;
        reply.result = result;
        deliver(ReplyPacket<Command::CancelStockIn>(reply, 0));
    }
    // A known product's delivery of `quantity`, booked as `number`.
    void bookKnown(const std::string& number, const std::string& quantity = "10") {
        // The product is looked up afresh on every call, because a booking clears the product and
        // keeps submit disabled until the next lookup answers.
        lookUp(KnownProduct().productCode, KnownProduct());
        Entry entry;
        entry.code = KnownProduct().productCode;
        entry.quantity = quantity;
        fill(entry, false);
        m_dialog->onSubmit();
        // Answered at once with result 0, so the delivery is listed and the next booking may
        // start.
        answerStockIn(0, number);
    }

    template <class Body>
    std::vector<Body> sent(uint16_t code) const {
        std::vector<Body> bodies;
        for (const auto& request : MemberTests::sentRequests<Body>(m_sink, code)) bodies.push_back(request.body);
        return bodies;
    }
    // The ten columns of row r as shown; column 0 is the tick box.
    QStringList row(int r) const {
        QStringList texts;
        for (int column = 0; column < 10; ++column) texts << m_dialog->list().itemText(r, column);
        return texts;
    }

    // The journal's lines as "STEP result", in order.
    QStringList journal() const {
        // Reads the journal file afresh on each call, so it sees the lines written by every dialog
        // of the test.
        QStringList lines;
        for (const Member::JournalEntry& entry :
             Member::BookingJournal(m_journalFolder.path().toStdString()).readAll())
            lines << QString::fromStdString(entry.step + " " + entry.result);
        return lines;
    }

    // Declared first and destroyed last, so the folder outlives every dialog that writes its
    // journal there.
    QTemporaryDir m_journalFolder;
    Protocol::SessionInfo m_session;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    // Send failures are reported as message boxes into m_boxes.
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    // Built from the three members above, which must be declared before it.
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Protocol::ReplyDispatcher m_dispatcher;
    std::unique_ptr<CStorageInDlg> m_dialog;
};

TEST_F(StockInTest, OpeningAsksForCategoriesAndSuppliersAndWaitsForAProduct) {
    CStorageInDlg& dialog = *m_dialog;
    EXPECT_EQ(dialog.windowTitle(), utf8("商品入库"));
    // missingControls lists any of these control ids that the dialog lacks.
    EXPECT_THAT(WexoWidgets::missingControls(dialog, {1022, 1035, 1095, 1096, 1105, 1107, 1110, 1112, 1113,
                                                      1119, 1120, 1121, 1122, 1123, 1124}),
                IsEmpty());
    // The category query is picked out by request code 102 and the supplier query by 99.
    const auto categories = sent<Protocol::QueryProductCategoriesRequest>(102);
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].merchantCode, "M0001");
    const auto suppliers = MemberTests::sentRequests<Protocol::QuerySuppliersRequest>(m_sink, 99);
    ASSERT_EQ(suppliers.size(), 1u);
    // Rows 0 to 100 of all suppliers are asked for, with selector 1, the same selector open()
    // gives both replies.
    EXPECT_EQ(suppliers[0].inner.selector, 1u);
    EXPECT_EQ(suppliers[0].body.star, "*");
    EXPECT_EQ(suppliers[0].body.firstRow, 0u);
    EXPECT_EQ(suppliers[0].body.endRow, 100u);

    // Submit stays disabled until a lookup has answered.
    EXPECT_FALSE(dialog.submitButton().isEnabled());
    EXPECT_EQ(dialog.explanation(), utf8("说明：请填写入库信息"));
    EXPECT_EQ(dialog.supplierBox().count(), 2);
    EXPECT_EQ(dialog.supplierBox().itemText(1), utf8("联华配送"));
    // -1 means no supplier is chosen until the cashier picks one.
    EXPECT_EQ(dialog.supplierBox().currentIndex(), -1);
    QTreeWidget& tree = dialog.categoryBox().tree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    // The dialog puts the categories under its own expanded root item, so 食品 is its child and 休闲零食
    // its grandchild.
    EXPECT_EQ(tree.topLevelItem(0)->text(0), utf8("选择商品类别"));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_EQ(FindItem(tree, utf8("休闲零食"))->parent()->text(0), utf8("食品"));
    EXPECT_EQ(dialog.list().columnCount(), 10);
    EXPECT_EQ(dialog.list().cellRules().cellKind(0), WexoWidgets::CellKind::CheckBox);

    // Unreadable lists say so.
    deliver(TestSupport::CutReplyPacket<Command::QuerySuppliers>({}, 1, 1));
    deliver(TestSupport::CutReplyPacket<Command::QueryProductCategories>({}, 1, 1));
    EXPECT_EQ(m_boxes.texts(), QStringList({utf8("库存类别获取包解析失败!"), utf8("库存类别获取包解析失败!")}));
}

TEST_F(StockInTest, AKnownProductIsLockedAndBookedWithStockInOnlyInFen) {
    CStorageInDlg& dialog = *m_dialog;
    // Drops the requests sent on opening, so only the lookup and the booking are counted.
    m_sink.packets.clear();
    // The spaces around the code are trimmed before the filter is sent, as codeFilter shows.
    lookUp(" 6901234567892 ", KnownProduct());
    const auto lookups = MemberTests::sentRequests<Protocol::QueryProductRequest>(m_sink, kQueryProductCode);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].inner.selector, 2u);
    EXPECT_EQ(lookups[0].body.codeFilter, "6901234567892");
    // Category and name are wildcards, and at most one row is asked for.
    EXPECT_EQ(lookups[0].body.categoryFilter, "*");
    EXPECT_EQ(lookups[0].body.nameFilter, "*");
    EXPECT_EQ(lookups[0].body.endRow, 1u);

    EXPECT_TRUE(dialog.productExists());
    EXPECT_EQ(get(D::kNameBox), "薯片 原味");
    EXPECT_EQ(get(D::kRetailBox), "4.50");
    EXPECT_EQ(get(D::kMemberBox), "4.00");
    EXPECT_EQ(dialog.categoryBox().shownText(), utf8("休闲零食"));
    // A found product's fields are locked, so the booking sends them as the back office holds
    // them.
    for (int id : {D::kNameBox, D::kSpecBox, D::kUnitBox, D::kRetailBox, D::kMemberBox})
        EXPECT_TRUE(dialog.box(id).isReadOnly()) << id;
    EXPECT_FALSE(dialog.categoryBox().isEnabled());
    EXPECT_EQ(dialog.explanation(), utf8("说明:商品已存在，请填写入库信息，提交系统自动入库"));
    EXPECT_TRUE(dialog.submitButton().isEnabled());

    set(D::kQuantityBox, "12");
    set(D::kPurchaseBox, "3.05");
    // The total is quantity times purchase price: 12 × 3.05 = 36.60.
    dialog.onTotalEntering();
    EXPECT_EQ(get(D::kTotalBox), "36.60");
    // Index 1 is the second supplier, sent as GY002.
    dialog.supplierBox().setCurrentIndex(1);
    set(D::kHandlerBox, "沈国平");
    dialog.onSubmit();
    // A known product goes straight to STOCK_IN, with no ADD_PRODUCT.
    EXPECT_THAT(sent<Protocol::AddProductRequest>(kAddProductCode), IsEmpty());
    const auto stockIns = MemberTests::sentRequests<Protocol::StockInRequest>(m_sink, kStockInCode);
    ASSERT_EQ(stockIns.size(), 1u);
    EXPECT_EQ(stockIns[0].inner.selector, 2u);
    Protocol::StockInRequest expected;
    expected.merchantCode = "M0001";
    expected.shopCode = "S01";
    expected.productId = "P000007";
    expected.supplierCode = "GY002";
    expected.productCode = "6901234567892";
    expected.spec = "40g";
    // Amounts typed in yuan are sent in fen: 3.05 becomes 305 and 36.60 becomes 3660. The retail
    // and member prices are the looked-up 450 and 400.
    expected.purchasePrice = 305;
    expected.quantity = 12;
    expected.stockInAmount = 3660;
    expected.retailPrice = 450;
    expected.memberPrice = 400;
    expected.handlerName = "沈国平";
    expected.operatorCode = "cashier";
    EXPECT_EQ(stockIns[0].body, expected);

    // The delivery being booked cannot change until its answer.
    EXPECT_TRUE(dialog.box(D::kQuantityBox).isReadOnly());
    // Submit is disabled too while the answer is outstanding.
    EXPECT_FALSE(dialog.submitButton().isEnabled());
    // Success clears every box, unfreezes them and lists the delivery under the returned number.
    answerStockIn(0, "RK20240001");
    for (int id : {D::kCodeBox, D::kQuantityBox, D::kPurchaseBox, D::kHandlerBox, D::kTotalBox, D::kNameBox,
                   D::kSpecBox, D::kMemberBox, D::kRetailBox, D::kUnitBox})
        EXPECT_EQ(get(id), "") << id;
    EXPECT_FALSE(dialog.box(D::kQuantityBox).isReadOnly());
    EXPECT_EQ(dialog.explanation(), utf8("说明:入库成功"));
    ASSERT_EQ(dialog.list().rowCount(), 1);
    // The quantity is shown with two decimals and the unit attached, so 12 and 袋 give 12.00袋;
    // prices are shown in yuan again.
    EXPECT_EQ(row(0), QStringList({"1", "6901234567892", utf8("薯片 原味"), utf8("休闲零食"), "40g",
                                   utf8("12.00袋"), "3.05", "4.50", "4.00", "36.60"}));
    // A listed delivery starts ticked; unticking it is what asks for its cancellation.
    EXPECT_EQ(dialog.list().GetCheck(0, 0), 1);
    ASSERT_EQ(dialog.deliveries().size(), 1u);
    EXPECT_EQ(dialog.deliveries()[0].productKey, "RK20240001");
    EXPECT_EQ(dialog.list().rowHeight(0), 20);
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(StockInTest, ANewProductIsCreatedInYuanThenBookedWithTheReturnedId) {
    CStorageInDlg& dialog = *m_dialog;
    lookUp("6901234567892", KnownProduct());  // a known product first: its boxes are emptied again
    m_sink.packets.clear();
    lookUp("6909990000011", std::nullopt);
    EXPECT_FALSE(dialog.productExists());
    EXPECT_EQ(get(D::kNameBox), "");
    EXPECT_EQ(get(D::kRetailBox), "");
    EXPECT_FALSE(dialog.box(D::kNameBox).isReadOnly());
    EXPECT_FALSE(dialog.box(D::kUnitBox).isReadOnly());
    EXPECT_TRUE(dialog.categoryBox().isEnabled());
    // The category box shows its root text, which means no category is chosen.
    EXPECT_EQ(dialog.categoryBox().shownText(), utf8("选择商品类别"));
    EXPECT_EQ(dialog.explanation(), utf8("说明:商品不存在，请填写入库信息和商品信息，提交系统自动入库"));

    Entry entry;
    fill(entry, true);
    dialog.onSubmit();
    // No STOCK_IN is sent until the product exists.
    EXPECT_THAT(sent<Protocol::StockInRequest>(kStockInCode), IsEmpty());
    const auto adds = sent<Protocol::AddProductRequest>(kAddProductCode);
    ASSERT_EQ(adds.size(), 1u);
    Protocol::AddProductRequest expected;
    expected.merchantCode = "M0001";
    expected.shopCode = "S01";
    expected.productName = "新品薯片";
    expected.unit = "袋";
    // The chosen tree item sends its id, 0101 for 休闲零食.
    expected.categoryId = "0101";
    expected.productCode = "6909990000011";
    expected.spec = "60g";
    // ADD_PRODUCT carries prices as floats in yuan, unlike STOCK_IN.
    expected.purchasePrice = 2.5f;
    expected.retailPrice = 4.0f;
    expected.memberPrice = 3.5f;
    expected.operatorCode = "cashier";
    EXPECT_EQ(adds[0], expected);

    // The automatically sent STOCK_IN uses the product id from this reply.
    answerAdd(0, "P000999");
    const auto stockIns = sent<Protocol::StockInRequest>(kStockInCode);
    ASSERT_EQ(stockIns.size(), 1u);
    EXPECT_EQ(stockIns[0].productId, "P000999");
    // STOCK_IN converts the same amounts to fen: 4 becomes 400, 2.5 becomes 250 and the total
    // 25.00 becomes 2500.
    EXPECT_FLOAT_EQ(stockIns[0].retailPrice, 400);
    EXPECT_FLOAT_EQ(stockIns[0].purchasePrice, 250);
    EXPECT_FLOAT_EQ(stockIns[0].stockInAmount, 2500);
    answerStockIn(0, "RK0009");
    // The row shows the name of the category chosen for the new product.
    EXPECT_EQ(row(0)[3], utf8("休闲零食"));
    EXPECT_EQ(row(0)[5], utf8("10.00袋"));
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

// One field changed from a valid new product's entry, and the message it gets ("" when it is booked).
struct CheckCase {
    const char* name;
    // Applied to a default Entry before it is typed in.
    std::function<void(Entry&)> change;
    const char* message;
};

TEST_F(StockInTest, SubmitChecksTheFieldsInOrderAndSendsNothingOnARefusal) {
    // Lengths are capped at 50: a code, spec or unit of 51 characters is refused. A name is
    // measured in GBK bytes, so 25 Chinese characters pass and one extra Latin letter fails. A
    // purchase price of 0 passes, but a quantity of 0 does not.
    const CheckCase cases[] = {
        {"valid", [](Entry&) {}, ""},
        {"no code", [](Entry& e) { e.code = ""; }, "请输入商品编码"},
        {"code of 50", [](Entry& e) { e.code = std::string(50, '7'); }, ""},
        {"code of 51", [](Entry& e) { e.code = std::string(51, '7'); }, "非法商品编码"},
        {"no quantity", [](Entry& e) { e.quantity = ""; }, "请输入入库数量"},
        {"quantity 0", [](Entry& e) { e.quantity = "0"; }, "请输入入库数量"},
        {"no purchase price", [](Entry& e) { e.purchase = ""; }, "请输入入库金额"},
        {"negative purchase price", [](Entry& e) { e.purchase = "-1"; }, "请输入入库金额"},
        {"purchase price 0", [](Entry& e) { e.purchase = "0"; }, ""},
        {"no total", [](Entry& e) { e.total = ""; }, "请输入入库总金额"},
        {"negative total", [](Entry& e) { e.total = "-0.5"; }, "请输入入库总金额"},
        {"the first fault in order",
         [](Entry& e) {
             // Three faults at once; the quantity is checked before the total and the name, so
             // only its message shows. 1e39 in an earlier case is beyond any finite float.
             e.total = "";
             e.quantity = "0";
             e.name = "";
         },
         "请输入入库数量"},
        {"no name", [](Entry& e) { e.name = ""; }, "请输入商品名称"},
        {"name of 25 Chinese characters (50 GBK bytes)", [](Entry& e) { e.name = Repeated("商", 25); }, ""},
        {"name of 51 GBK bytes", [](Entry& e) { e.name = "n" + Repeated("商", 25); }, "非法商品名称"},
        {"no category", [](Entry& e) { e.category = ""; }, "请选择商品类别"},
        {"the root as category", [](Entry& e) { e.category = "选择商品类别"; }, "请选择商品类别"},
        {"spec of 51", [](Entry& e) { e.spec = std::string(51, 's'); }, "非法商品规格"},
        {"unit of 51", [](Entry& e) { e.unit = std::string(51, 'u'); }, "非法商品单位"},
        {"no member price", [](Entry& e) { e.member = ""; }, "请输入会员价格"},
        {"negative retail price", [](Entry& e) { e.retail = "-4"; }, "请输入零售价格"},
        {"no retail price", [](Entry& e) { e.retail = ""; }, "请输入零售价格"},
        // A box whose text is no finite number is refused as an empty one.
        {"quantity nan", [](Entry& e) { e.quantity = "nan"; }, "请输入入库数量"},
        {"quantity inf", [](Entry& e) { e.quantity = "inf"; }, "请输入入库数量"},
        {"purchase price nan", [](Entry& e) { e.purchase = "nan"; }, "请输入入库金额"},
        {"purchase price infinity", [](Entry& e) { e.purchase = "infinity"; }, "请输入入库金额"},
        {"purchase price not a number", [](Entry& e) { e.purchase = "abc"; }, "请输入入库金额"},
        {"total nan", [](Entry& e) { e.total = "NaN"; }, "请输入入库总金额"},
        {"total beyond any amount", [](Entry& e) { e.total = "1e39"; }, "请输入入库总金额"},
        {"member price nan", [](Entry& e) { e.member = "nan"; }, "请输入会员价格"},
        {"retail price inf", [](Entry& e) { e.retail = "inf"; }, "请输入零售价格"},
    };
    // Each case opens a fresh dialog and clears whatever the previous case recorded.
    for (const CheckCase& check : cases) {
        SCOPED_TRACE(check.name);
        open();
        m_sink.packets.clear();
        m_boxes.clear();
        Entry entry;
        check.change(entry);
        lookUp(entry.code, std::nullopt);
        fill(entry, true);
        m_dialog->onSubmit();
        // An empty message means the entry passes every check, so exactly one ADD_PRODUCT is
        // expected.
        const bool booked = std::string(check.message).empty();
        EXPECT_EQ(sent<Protocol::AddProductRequest>(kAddProductCode).size(), booked ? 1u : 0u);
        // A refusal shows exactly one box, with its message.
        EXPECT_EQ(m_boxes.texts(), booked ? QStringList() : QStringList({utf8(check.message)}));
    }
}

TEST_F(StockInTest, WithoutAChosenSupplierThePreviousDeliverysSupplierIsSent) {
    bookKnown("RK0");  // no supplier chosen since the start: none
    m_dialog->supplierBox().setCurrentIndex(1);
    bookKnown("RK1");
    m_dialog->hide();
    m_dialog->show();  // a new showing fills the suppliers again, none chosen
    Protocol::QuerySuppliersReply suppliers;
    suppliers.suppliers.items = {Supplier("GY001", "鲜丰果业"), Supplier("GY002", "联华配送")};
    deliver(ReplyPacket<Command::QuerySuppliers>(suppliers, 1));
    // The box shows no supplier chosen, yet the next STOCK_IN still sends the last code that was
    // sent.
    EXPECT_EQ(m_dialog->supplierBox().currentIndex(), -1);
    bookKnown("RK2");
    const auto stockIns = sent<Protocol::StockInRequest>(kStockInCode);
    ASSERT_EQ(stockIns.size(), 3u);
    // The first delivery had no supplier, so it sends an empty code; the third repeats GY002 from
    // the second.
    EXPECT_EQ(stockIns[0].supplierCode, "");
    EXPECT_EQ(stockIns[1].supplierCode, "GY002");
    EXPECT_EQ(stockIns[2].supplierCode, "GY002");
}

TEST_F(StockInTest, ATickCancelsItsDeliveryAfterTheQuestion) {
    CStorageInDlg& dialog = *m_dialog;
    // Three deliveries in rows 0 to 2, with quantities 1, 2 and 3 so the rows can be told apart
    // after one goes.
    bookKnown("RK1", "1");
    bookKnown("RK2", "2");
    bookKnown("RK3", "3");
    m_sink.packets.clear();

    // The scripted Cancel answers the question, so nothing is sent and the tick stays on.
    m_boxes.scriptAnswers({MessageAnswer::Cancel});
    dialog.onTickClicked(1);
    EXPECT_EQ(m_boxes.boxes().back().caption, utf8("确定要撤销"));
    EXPECT_EQ(m_boxes.lastText(), utf8("您确定撤销该条入库吗？"));
    EXPECT_THAT(m_sink.packets, IsEmpty());
    EXPECT_EQ(dialog.list().GetCheck(1, 0), 1);

    // With no scripted answer left, the cancellation goes ahead, and the tick stays off while it
    // is pending.
    dialog.onTickClicked(1);
    EXPECT_EQ(dialog.list().GetCheck(1, 0), 0);
    EXPECT_EQ(dialog.pendingCancellation(), 1);
    EXPECT_EQ(dialog.explanation(), utf8("说明:正在撤销入库"));
    dialog.onTickClicked(2);  // one cancellation at a time
    // Only one CANCEL_STOCK_IN is recorded; neither the second tick nor submit adds another.
    dialog.onSubmit();
    const auto cancels = MemberTests::sentRequests<Protocol::CancelStockInRequest>(m_sink, kCancelCode);
    ASSERT_EQ(cancels.size(), 1u);
    // Row 1 holds the second booking, RK2.
    EXPECT_EQ(cancels[0].body.stockInNumber, "RK2");
    EXPECT_EQ(cancels[0].body.shopCode, "S01");

    answerCancel(0);
    EXPECT_EQ(dialog.pendingCancellation(), -1);
    EXPECT_EQ(dialog.explanation(), utf8("说明:撤销入库成功"));
    // Success removes the row: RK3 moves up to row 1 and keeps its tick.
    ASSERT_EQ(dialog.list().rowCount(), 2);
    EXPECT_EQ(dialog.list().itemText(1, 5), utf8("3.00袋"));
    EXPECT_EQ(dialog.list().GetCheck(0, 0), 1);
    EXPECT_EQ(dialog.list().GetCheck(1, 0), 1);
    EXPECT_EQ(dialog.deliveries()[1].productKey, "RK3");

    // A refused cancellation says why and gives the tick back, so it can be tried again.
    const struct {
        uint8_t result;
        const char* message;
    } refusals[] = {{1, "单据不存在!"}, {2, "单据不能撤销!"}, {3, "信息错误!"}, {9, "未知错误!"}};
    // Each pass unticks row 1 again, which a refusal has re-ticked; 9 stands for any result
    // without a message of its own.
    for (const auto& refusal : refusals) {
        dialog.onTickClicked(1);
        answerCancel(refusal.result);
        EXPECT_EQ(m_boxes.lastText(), utf8(refusal.message));
        EXPECT_EQ(dialog.pendingCancellation(), -1);
        EXPECT_EQ(dialog.list().GetCheck(1, 0), 1);
    }
    EXPECT_EQ(dialog.list().rowCount(), 2);
}

TEST_F(StockInTest, RefusalsExplainAndKeepTheDeliveryAsTyped) {
    CStorageInDlg& dialog = *m_dialog;
    const struct {
        uint8_t result;
        const char* explanation;
    } stockInRefusals[] = {{1, "说明:入库失败,商品不存在"}, {2, "说明:入库失败,信息错误"}, {7, "说明:入库失败,未知错误"}};
    lookUp(KnownProduct().productCode, KnownProduct());
    Entry entry;
    entry.code = KnownProduct().productCode;
    // Typed once; every refusal leaves the delivery in place, so each pass resubmits it unchanged.
    fill(entry, false);
    for (const auto& refusal : stockInRefusals) {
        dialog.onSubmit();
        answerStockIn(refusal.result);
        EXPECT_EQ(dialog.explanation(), utf8(refusal.explanation));
        EXPECT_EQ(get(D::kQuantityBox), "10");
        EXPECT_FALSE(dialog.box(D::kQuantityBox).isReadOnly());
        EXPECT_EQ(dialog.list().rowCount(), 0);
    }
    const struct {
        uint8_t result;
        const char* message;
    } addRefusals[] = {{1, "商品已存在!"}, {2, "信息错误!"}, {5, "未知错误!"}};
    for (const auto& refusal : addRefusals) {
        // Each pass re-enters the default new product, and a refusal keeps the typed name.
        submitNew();
        answerAdd(refusal.result);
        EXPECT_EQ(m_boxes.lastText(), utf8(refusal.message));
        EXPECT_EQ(get(D::kNameBox), "新品薯片");
    }
    EXPECT_EQ(sent<Protocol::StockInRequest>(kStockInCode).size(), 3u) << "a refused ADD_PRODUCT books nothing";
}

TEST_F(StockInTest, AfterACreatedProductsStockInIsRefusedSubmittingAgainOnlyBooksTheDelivery) {
    submitNew();
    answerAdd(0, "P000999");
    // Result 2 refuses the booking, but the product was created, so the dialog now treats it as
    // existing and locks its fields.
    answerStockIn(2);
    EXPECT_TRUE(m_dialog->productExists());
    EXPECT_TRUE(m_dialog->box(D::kNameBox).isReadOnly());
    // Resubmitting skips ADD_PRODUCT and books with the id from the earlier reply.
    m_dialog->onSubmit();
    EXPECT_EQ(sent<Protocol::AddProductRequest>(kAddProductCode).size(), 1u);
    const auto stockIns = sent<Protocol::StockInRequest>(kStockInCode);
    ASSERT_EQ(stockIns.size(), 2u);
    EXPECT_EQ(stockIns[1].productId, "P000999");
}

// After a booking the code box still has the focus, so no focus change clears the product: the booking
// itself does, and "提交" waits for the next code's product however its lookup fails.
TEST_F(StockInTest, AfterABookingSubmitWaitsForTheNextCodesProduct) {
    // Three ways for the next code's lookup to give no usable answer; submit must stay disabled
    // after each one.
    const struct {
        const char* name;
        std::function<void()> lookupFails;
    } cases[] = {
        {"never answered", [] {}},
        {"unreadable", [this] { deliver(TestSupport::CutReplyPacket<Command::QueryProduct>({}, 2, 2)); }},
        {"connection lost", [this] { m_dialog->onConnectionLost(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        m_sink.packets.clear();
        // The booking itself clears the product, disables submit and unlocks the fields.
        bookKnown("RK0001");
        ASSERT_EQ(m_dialog->deliveries().size(), 1u);
        EXPECT_FALSE(m_dialog->productExists());
        EXPECT_FALSE(m_dialog->submitButton().isEnabled());
        EXPECT_FALSE(m_dialog->box(D::kNameBox).isReadOnly());

        Entry next;
        next.code = "6909990000028";
        set(D::kCodeBox, next.code);
        m_dialog->onCodeLeft();
        // The failure comes after the lookup for this code was sent, while the dialog waits for
        // its answer.
        c.lookupFails();
        fill(next, false);
        // Clicked through Qt, so a disabled button emits no click and nothing is sent.
        QTest::mouseClick(&m_dialog->submitButton(), Qt::LeftButton);
        EXPECT_EQ(sent<Protocol::StockInRequest>(kStockInCode).size(), 1u) << "nothing booked for the new code";

        // A fresh lookup for the same code, now answered, is what enables submit again.
        lookUp(next.code, KnownProduct());
        EXPECT_TRUE(m_dialog->submitButton().isEnabled()) << "the next product's answer enables it";
    }
}

TEST_F(StockInTest, OneBookingAtATimeAndEachAnswerStaysWithItsDelivery) {
    CStorageInDlg& dialog = *m_dialog;
    // ADD_PRODUCT is outstanding and its answer has not come yet.
    submitNew();
    ASSERT_TRUE(dialog.bookingUnderWay());
    // Nothing else starts, and a stale lookup answer changes nothing of the frozen delivery.
    dialog.onSubmit();
    EXPECT_EQ(dialog.explanation(), utf8("说明:上一笔入库正在等待服务器应答，请稍候"));
    Protocol::QueryProductReply other;
    other.products.items = {KnownProduct()};
    deliver(ReplyPacket<Command::QueryProduct>(other, 2));
    EXPECT_EQ(get(D::kNameBox), "新品薯片");
    // The refused second submit sent no further ADD_PRODUCT.
    EXPECT_EQ(sent<Protocol::AddProductRequest>(kAddProductCode).size(), 1u);

    // Closed and shown again while the product is being created: the delivery stays shown, frozen, and
    // its answers complete it into the new list.
    dialog.hide();
    dialog.show();
    EXPECT_EQ(get(D::kNameBox), "新品薯片");
    // The code box stays frozen after showing again, because the booking is still outstanding.
    EXPECT_TRUE(dialog.box(D::kCodeBox).isReadOnly());
    // ADD_PRODUCT's answer sends STOCK_IN, and the answer to that lists the delivery.
    answerAdd(0, "P000999");
    answerStockIn(0, "RK0042");
    ASSERT_EQ(dialog.deliveries().size(), 1u);
    EXPECT_EQ(dialog.deliveries()[0].productCode, "6909990000011");
    EXPECT_EQ(dialog.deliveries()[0].productId, "P000999");
    EXPECT_FALSE(dialog.bookingUnderWay());

    // Each request writes a sent line and each answer a completed line, in the order they
    // happened.
    EXPECT_EQ(journal(), QStringList({"ADD_PRODUCT sent", "ADD_PRODUCT completed", "STOCK_IN sent",
                                      "STOCK_IN completed"}));

    // An answer that no outstanding booking waits for is shown, journalled and applied to nothing.
    answerStockIn(0, "RK0043");
    // Result 4, answering a cancellation nobody asked for.
    answerCancel(4);
    EXPECT_EQ(dialog.deliveries().size(), 1u);
    EXPECT_EQ(sent<Protocol::StockInRequest>(kStockInCode).size(), 1u);
    EXPECT_EQ(m_boxes.texts(),
              QStringList({utf8("收到一条没有对应入库的服务器应答（STOCK_IN，结果0），未作处理，请到后台核对"),
                           utf8("收到一条没有对应入库的服务器应答（CANCEL_STOCK_IN，结果4），未作处理，请到后台核对")}));
    // The first four lines are the ones checked above; mid(4) keeps only the two unmatched ones.
    EXPECT_EQ(journal().mid(4), QStringList({"STOCK_IN unmatched", "CANCEL_STOCK_IN unmatched"}));
    m_boxes.clear();

    // A cancellation answered after the dialog was shown again finds its row gone and removes nothing;
    // until then no delivery starts.
    dialog.onTickClicked(0);
    dialog.hide();
    // Showing again starts a new list and forgets which row was being cancelled, though the
    // cancellation's answer has still to come.
    dialog.show();
    EXPECT_EQ(dialog.pendingCancellation(), -1);
    m_boxes.clear();
    // bookKnown submits, but no STOCK_IN goes out while the cancellation is unanswered, so its
    // answer arrives unmatched.
    bookKnown("RK0044");
    EXPECT_EQ(sent<Protocol::StockInRequest>(kStockInCode).size(), 1u);
    // The late success is reported, but there is no row left to remove.
    answerCancel(0);
    EXPECT_EQ(dialog.explanation(), utf8("说明:撤销入库成功"));
    // Now the booking goes through, and the list holds only this delivery.
    bookKnown("RK0045");
    ASSERT_EQ(dialog.deliveries().size(), 1u);
    EXPECT_EQ(dialog.deliveries()[0].productKey, "RK0045");
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("收到一条没有对应入库的服务器应答（STOCK_IN，结果0），未作处理，请到后台核对")))
        << "the answer to RK0044, which was never sent";
}

TEST_F(StockInTest, AnUnknownOutcomeIsPutToTheCashierWithTheStockFetchedAfresh) {
    CStorageInDlg& dialog = *m_dialog;
    // Known product with 12 in stock; a delivery of 6.
    const auto submitSix = [&] {
        lookUp(KnownProduct().productCode, KnownProduct());
        Entry entry;
        entry.code = KnownProduct().productCode;
        entry.quantity = "6";
        entry.total = "18.00";
        fill(entry, false);
        dialog.onSubmit();
    };
    // Checks that the dialog asked about the known product, then answers with the stock it should
    // see now.
    const auto answerEvidence = [&](float stockNow) {
        const auto lookups =
            MemberTests::sentRequests<Protocol::QueryProductRequest>(m_sink, kQueryProductCode);
        // An ASSERT inside the lambda ends only the lambda, not the test.
        ASSERT_FALSE(lookups.empty());
        EXPECT_EQ(lookups.back().body.codeFilter, KnownProduct().productCode);
        ProductRecord now = KnownProduct();
        now.stockQuantity = stockNow;
        Protocol::QueryProductReply reply;
        reply.products.items = {now};
        deliver(ReplyPacket<Command::QueryProduct>(reply, 2));
    };

    // The connection is lost with STOCK_IN out: the delivery stays frozen and nothing is sent again.
    submitSix();
    // The requests sent so far; the loss must add none.
    size_t sentBefore = m_sink.packets.size();
    dialog.onConnectionLost();
    EXPECT_EQ(dialog.bookings().state(), Member::BookingState::Unknown);
    EXPECT_EQ(m_sink.packets.size(), sentBefore);
    EXPECT_EQ(dialog.explanation(), utf8("说明:入库结果未知，重新连接后请按提交核对"));
    EXPECT_TRUE(dialog.box(D::kQuantityBox).isReadOnly());
    // Submit stays enabled, because in this state it fetches the stock and asks instead of booking
    // again.
    EXPECT_TRUE(dialog.submitButton().isEnabled());
    // Back online, "提交" fetches the stock and asks; "no" leaves the delivery as typed, to be submitted again.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    dialog.onSubmit();
    // 12 is the stock before submitting, so the delivery did not go in, and the scripted answer is
    // no.
    answerEvidence(12);
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].caption, utf8("入库结果未知"));
    EXPECT_EQ(m_boxes.boxes()[0].buttons, WexoWidgets::MessageButtons::YesNo);
    // The question names the product, the quantity with its unit, the total and both stock
    // figures.
    for (const char* part : {"6901234567892", "薯片 原味", "6.00袋", "18.00", "提交前库存：12.00",
                             "当前库存：12.00", "这笔入库是否已经入库？"})
        EXPECT_TRUE(m_boxes.lastText().contains(utf8(part))) << part;
    // No ends the booking and unfreezes the boxes with the delivery as typed, without sending it
    // again.
    EXPECT_FALSE(dialog.bookingUnderWay());
    EXPECT_EQ(get(D::kQuantityBox), "6");
    EXPECT_FALSE(dialog.box(D::kQuantityBox).isReadOnly());
    EXPECT_EQ(sent<Protocol::StockInRequest>(kStockInCode).size(), 1u);

    // An unreadable answer: the stock is fetched at once; "yes" ends it as booked, without a list row.
    dialog.onSubmit();
    m_boxes.clear();
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    // The cut answer leaves the outcome unknown, and the stock is fetched without waiting for
    // submit.
    deliver(TestSupport::CutReplyPacket<Command::StockIn>({}, 2, 1));
    EXPECT_EQ(m_boxes.texts().front(), utf8("商品入库包解析失败!"));
    // 18 is 12 plus the 6 delivered, so the delivery went in; the scripted yes settles it.
    answerEvidence(18);
    EXPECT_TRUE(m_boxes.lastText().contains(utf8("当前库存：18.00")));
    EXPECT_FALSE(dialog.bookingUnderWay());
    EXPECT_EQ(get(D::kQuantityBox), "");
    // Settled as booked, yet no list row is added.
    EXPECT_THAT(dialog.deliveries(), IsEmpty());
    EXPECT_EQ(dialog.explanation(), utf8("说明:已按已入库处理，该笔入库未列入清单"));
    EXPECT_EQ(sent<Protocol::StockInRequest>(kStockInCode).size(), 2u);
    // The settlement lines carry an empty step, so each starts with a space: unpaid after the no,
    // paid after the yes.
    EXPECT_EQ(journal(), QStringList({"STOCK_IN sent", "STOCK_IN unknown", " unpaid", "STOCK_IN sent",
                                      "STOCK_IN unknown", " paid"}));
}

TEST_F(StockInTest, AnUnknownCancellationIsPutToTheCashierToo) {
    CStorageInDlg& dialog = *m_dialog;
    bookKnown("RK1", "4");
    // No script, so the cancellation goes ahead.
    dialog.onTickClicked(0);
    // Clears the cancellation question, so the two boxes counted are the parse failure and the
    // settlement question.
    m_boxes.clear();
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    // A cut CANCEL_STOCK_IN answer leaves the outcome unknown and sends a lookup for the stock.
    deliver(TestSupport::CutReplyPacket<Command::CancelStockIn>({}, 0, 1));
    ProductRecord now = KnownProduct();
    now.stockQuantity = 8;
    Protocol::QueryProductReply reply;
    reply.products.items = {now};
    deliver(ReplyPacket<Command::QueryProduct>(reply, 2));
    ASSERT_EQ(m_boxes.texts().size(), 2);
    EXPECT_EQ(m_boxes.boxes()[1].caption, utf8("撤销结果未知"));
    EXPECT_TRUE(m_boxes.lastText().contains(utf8("入库单号：RK1")));
    EXPECT_TRUE(m_boxes.lastText().contains(utf8("当前库存：8.00")));
    // Yes settles it as cancelled, and the row goes.
    EXPECT_THAT(dialog.deliveries(), IsEmpty());
    EXPECT_EQ(dialog.explanation(), utf8("说明:已按已撤销处理"));
}

TEST_F(StockInTest, AnUnknownProductCreationIsSettledByLookingTheProductUp) {
    CStorageInDlg& dialog = *m_dialog;
    submitNew();
    // The product's creation is now unknown, and the dialog looks the code up instead of asking.
    deliver(TestSupport::CutReplyPacket<Command::AddProduct>({}, 0, 1));
    EXPECT_EQ(m_boxes.lastText(), utf8("添加商品包解析失败!"));
    ProductRecord created = KnownProduct();
    created.productCode = "6909990000011";
    created.productId = "P000999";
    created.productName = "新品薯片";
    created.stockQuantity = 0;
    Protocol::QueryProductReply reply;
    reply.products.items = {created};
    // The lookup finds the product, which settles creation without a question; no stock went in.
    deliver(ReplyPacket<Command::QueryProduct>(reply, 2));
    EXPECT_FALSE(dialog.bookingUnderWay()) << "nothing went into stock";
    EXPECT_TRUE(dialog.productExists());
    EXPECT_EQ(m_boxes.texts().size(), 1) << "no question: the lookup shows the product";
    // Submitting now books the delivery against the found id, with no second ADD_PRODUCT.
    dialog.onSubmit();
    const auto stockIns = sent<Protocol::StockInRequest>(kStockInCode);
    ASSERT_EQ(stockIns.size(), 1u);
    EXPECT_EQ(stockIns[0].productId, "P000999");
    EXPECT_EQ(sent<Protocol::AddProductRequest>(kAddProductCode).size(), 1u);
}

TEST_F(StockInTest, ALookupAnswersOnlyTheCodeItWasSentFor) {
    CStorageInDlg& dialog = *m_dialog;
    set(D::kCodeBox, KnownProduct().productCode);
    dialog.onCodeLeft();
    set(D::kCodeBox, "6909990000011");  // changed before the answer came
    Protocol::QueryProductReply reply;
    reply.products.items = {KnownProduct()};
    // The answer carries the first code's product, which the box no longer holds, so it is
    // ignored.
    deliver(ReplyPacket<Command::QueryProduct>(reply, 2));
    EXPECT_FALSE(dialog.productExists());
    EXPECT_EQ(get(D::kNameBox), "");
    EXPECT_FALSE(dialog.submitButton().isEnabled());

    // A lookup for the new code is sent; its cut answer shows the parse failure.
    dialog.onCodeLeft();
    deliver(TestSupport::CutReplyPacket<Command::QueryProduct>(reply, 2, 3));
    EXPECT_EQ(m_boxes.lastText(), utf8("商品获取包解析失败!"));
}

// --- Against the reference back office ---

class LiveStockInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        // A session logged in to the reference server, whose message boxes go to m_boxes.
        m_live = std::make_unique<E2E::LiveWindowSession>(m_boxes);
        ASSERT_TRUE(m_live->loggedIn());
        // A second client on the same server port, logged in on its own, reads stock independently
        // of the dialog's connection.
        ASSERT_TRUE(m_observer.emplace(m_live->server.port()).connect());
        ASSERT_EQ(m_observer->login(), 0);
        m_dialog = std::make_unique<CStorageInDlg>(StorageInServices{m_live->session, *m_live->sender, m_boxes,
                                                                     m_journalFolder.path().toStdString()});
        // Replies arriving on the session's connection go to this dialog.
        m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CStorageInDlg, m_dialog.get());
        m_live->setMessageOwner(m_dialog.get());
        m_dialog->resize(1000, 560);
        m_dialog->show();
        // Showing sends the category and supplier queries; this waits up to 10 s for both lists to
        // arrive.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return m_dialog->supplierBox().count() > 0 &&
                       FindItem(m_dialog->categoryBox().tree(), utf8("休闲零食")) != nullptr;
            },
            10000));
    }
    void TearDown() override {
        // The handler is unregistered before the dialog is destroyed, so no reply can reach it
        // afterwards; the session goes last.
        if (m_live) m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CStorageInDlg, nullptr);
        m_dialog.reset();
        m_live.reset();
    }

    // One row for this code, asked for over the observer connection; no reply or no item gives
    // nullopt.
    std::optional<ProductRecord> product(const std::string& code) {
        Protocol::QueryProductRequest request;
        request.merchantCode = m_live->session.merchantCode;
        request.shopCode = m_live->session.shopCode;
        request.codeFilter = code;
        request.endRow = 1;
        auto reply = m_observer->request<Command::QueryProduct>(request);
        if (!reply || reply->products.items.empty()) return std::nullopt;
        return reply->products.items.front();
    }
    double stock(const std::string& code) {
        const std::optional<ProductRecord> found = product(code);
        // -1 marks a product not found, which the tests assert against.
        return found ? double(found->stockQuantity) : -1;
    }
    void set(int id, const std::string& text) { m_dialog->box(id).setText(QString::fromStdString(text)); }
    // True once the lookup has enabled submit and the product's found state matches known; false
    // after 10 s.
    bool lookUp(const std::string& code, bool known) {
        set(D::kCodeBox, code);
        m_dialog->onCodeLeft();
        return QTest::qWaitFor(
            [&] { return m_dialog->submitButton().isEnabled() && m_dialog->productExists() == known; }, 10000);
    }
    bool waitForBooking() {
        // True once no booking is outstanding, whatever its result.
        return QTest::qWaitFor([&] { return !m_dialog->bookings().outstanding(); }, 10000);
    }

    // Declared first, so it outlives the dialog that writes its journal there.
    QTemporaryDir m_journalFolder;
    WexoWidgets::MessageBoxRecorder m_boxes;
    std::unique_ptr<E2E::LiveWindowSession> m_live;
    std::optional<E2E::LiveClient> m_observer;
    std::unique_ptr<CStorageInDlg> m_dialog;
};

TEST_F(LiveStockInTest, KnownAndNewProductsAreBookedAndACancellationTakesTheStockBack) {
    const std::string known = "10001";  // a weighed demo product
    // Read over the observer; -1 here would mean the server lacks this product.
    const double before = stock(known);
    ASSERT_GE(before, 0);
    ASSERT_TRUE(lookUp(known, true));
    set(D::kQuantityBox, "5.5");
    set(D::kPurchaseBox, "0");
    m_dialog->onTotalEntering();
    m_dialog->supplierBox().setCurrentIndex(0);
    m_dialog->onSubmit();
    ASSERT_TRUE(waitForBooking());
    EXPECT_EQ(m_dialog->explanation(), utf8("说明:入库成功"));
    // The fractional quantity 5.5 is added as typed.
    EXPECT_NEAR(stock(known), before + 5.5, 1e-3);

    // A code of 51 characters is refused before anything is sent; one of 50 is the longest the back office
    // takes.
    ASSERT_TRUE(lookUp(std::string(51, '9'), false));
    m_dialog->onSubmit();
    EXPECT_EQ(m_boxes.lastText(), utf8("非法商品编码"));
    EXPECT_FALSE(m_dialog->bookingUnderWay());
    m_boxes.clear();
    const std::string fresh = std::string(40, '6') + "9099900001";  // 50 characters, unknown to the demo
    ASSERT_TRUE(lookUp(fresh, false));
    set(D::kQuantityBox, "24");
    set(D::kPurchaseBox, "2.5");
    set(D::kTotalBox, "60");
    set(D::kNameBox, "新品苏打饼干");
    set(D::kUnitBox, "盒");
    set(D::kSpecBox, "400g");
    set(D::kMemberBox, "4.2");
    set(D::kRetailBox, "4.5");
    m_dialog->categoryBox().choose(FindItem(m_dialog->categoryBox().tree(), utf8("休闲零食")));
    m_dialog->onSubmit();
    ASSERT_TRUE(waitForBooking());
    ASSERT_EQ(m_dialog->deliveries().size(), 2u);
    const std::optional<ProductRecord> created = product(fresh);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->productName, "新品苏打饼干");
    EXPECT_EQ(created->categoryId, "0101");
    // Stored in fen: 4.5 becomes 450 and 4.2 becomes 420.
    EXPECT_FLOAT_EQ(created->retailPrice, 450);
    EXPECT_FLOAT_EQ(created->memberPrice, 420);
    EXPECT_NEAR(created->stockQuantity, 24, 1e-3);

    // Lets pending paints finish before the dialog is grabbed.
    QApplication::processEvents();
    const QImage image = m_dialog->grab().toImage();
    // The folder comes from a build definition and is created if it does not exist.
    const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + QStringLiteral("/stock-in.png")));
    // The pixel 3 from the right edge and 5 from the top must show the client area colour.
    EXPECT_EQ(QColor(image.pixel(m_dialog->width() - 3, 5)), QColor(WexoWidgets::kClientAreaColour));

    // Cancelling the known product's delivery takes its 5.5 out again.
    m_dialog->onTickClicked(0);
    // The cancellation's answer resets pendingCancellation to -1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->pendingCancellation() == -1; }, 10000));
    EXPECT_EQ(m_dialog->explanation(), utf8("说明:撤销入库成功"));
    EXPECT_EQ(m_dialog->deliveries().size(), 1u);
    EXPECT_EQ(m_dialog->deliveries()[0].productCode, fresh);
    EXPECT_NEAR(stock(known), before, 1e-3);
    // The only box shown was the cancellation question, which went ahead with no scripted answer.
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("您确定撤销该条入库吗？")));
}

TEST_F(LiveStockInTest, ADeliveryPartlySoldCannotBeCancelledAndKeepsItsTick) {
    const std::string known = "10002";
    const double before = stock(known);
    ASSERT_TRUE(lookUp(known, true));
    set(D::kQuantityBox, "3");
    set(D::kPurchaseBox, "1");
    set(D::kTotalBox, "3");
    m_dialog->onSubmit();
    ASSERT_TRUE(waitForBooking());
    ASSERT_EQ(m_dialog->deliveries().size(), 1u);
    // Meanwhile the front desk sells all but 2 of the stock.
    const std::optional<ProductRecord> sold = product(known);
    ASSERT_TRUE(sold);
    Protocol::StockOutRequest sale;
    sale.merchantCode = m_live->session.merchantCode;
    sale.shopCode = m_live->session.shopCode;
    sale.memberId = "000000";
    sale.serialNumber = "XS-TEST-1";
    // Sells before + 1 of the before + 3 now in stock, leaving 2; the last field is that quantity
    // at the retail price.
    sale.lines.items = {{sold->productKey, float(before + 1), 1.0f, sold->retailPrice,
                         float(before + 1) * sold->retailPrice}};
    const auto out = m_observer->request<Command::StockOut>(sale);
    // The sale must be accepted for the refusal below to follow.
    ASSERT_TRUE(out && out->result == 0);

    // The delivery's 3 can no longer all come out, so the server refuses with result 2's message.
    m_dialog->onTickClicked(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->pendingCancellation() == -1; }, 10000));
    EXPECT_EQ(m_boxes.lastText(), utf8("单据不能撤销!"));
    // A refused cancellation re-ticks the row and keeps the delivery.
    EXPECT_EQ(m_dialog->list().GetCheck(0, 0), 1);
    EXPECT_EQ(m_dialog->deliveries().size(), 1u);
    EXPECT_NEAR(stock(known), 2, 1e-3);
}

// Hands the dialog the connection's loss, as the main window's supervisor does.
class LossToDialog final : public Protocol::ConnectionEvents {
public:
    explicit LossToDialog(CStorageInDlg& dialog) : m_dialog(dialog) {}
    // Only connection loss is forwarded; address checks do nothing here.
    void onLoginAddressCheck(const std::string&) override {}
    void onConnectionLost() override { m_dialog.onConnectionLost(); }

private:
    // Held by reference, so this object must not outlive the dialog.
    CStorageInDlg& m_dialog;
};

TEST_F(LiveStockInTest, AnAnswerLostWithTheConnectionLeavesTheDeliveryFrozenAndIsNotSentAgain) {
    const std::string known = "10003";
    const double before = stock(known);
    ASSERT_TRUE(lookUp(known, true));
    set(D::kQuantityBox, "2");
    set(D::kPurchaseBox, "1");
    set(D::kTotalBox, "2");
    // A stack object; the dispatcher is detached from it below, before it goes out of scope.
    LossToDialog loss(*m_dialog);
    m_live->dispatcher.setEvents(&loss);
    ASSERT_TRUE(m_live->server.injectFault("STOCK_IN", "drop"));  // booked, then the answer is cut off
    m_dialog->onSubmit();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_dialog->bookings().state() == Member::BookingState::Unknown; }, 10000));
    // Detached before loss goes out of scope, so no later event reaches it.
    m_live->dispatcher.setEvents(nullptr);
    EXPECT_EQ(m_dialog->explanation(), utf8("说明:入库结果未知，重新连接后请按提交核对"));
    EXPECT_TRUE(m_dialog->box(D::kQuantityBox).isReadOnly());
    EXPECT_EQ(m_dialog->box(D::kQuantityBox).text(), "2");
    EXPECT_NEAR(stock(known), before + 2, 1e-3) << "booked once, and not again";
    // The loss shows no box; the explanation and the frozen boxes tell the cashier instead.
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(LiveStockInTest, AnUnreadableAnswerIsSettledByTheCashierOnTheStockFetchedAfresh) {
    const std::string known = "10004";
    const double before = stock(known);
    ASSERT_TRUE(lookUp(known, true));
    set(D::kQuantityBox, "2.5");
    set(D::kPurchaseBox, "1");
    set(D::kTotalBox, "2.5");
    ASSERT_TRUE(m_live->server.injectFault("STOCK_IN", "truncate=0"));  // booked; the answer unreadable
    // Yes answers the settlement question.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    m_dialog->onSubmit();
    // Two boxes: the parse failure, then the question with both stock figures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.texts().size() == 2; }, 10000));
    EXPECT_EQ(m_boxes.texts()[0], utf8("商品入库包解析失败!"));
    char stocks[128];
    // Builds the two stock lines as the dialog shows them, with two decimals each: before, and
    // before plus 2.5.
    std::snprintf(stocks, sizeof stocks, "提交前库存：%0.2f\n当前库存：%0.2f", before, before + 2.5);
    // On failure the whole question text is printed.
    EXPECT_TRUE(m_boxes.lastText().contains(utf8(stocks))) << m_boxes.lastText().toStdString();
    EXPECT_FALSE(m_dialog->bookingUnderWay());
    EXPECT_NEAR(stock(known), before + 2.5, 1e-3);
}

}  // namespace
