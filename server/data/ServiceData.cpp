// The back office's service items, item categories and item discounts: tables and demo data.
#include <cstdio>
#include <string>

#include "server/data/DataAreas.h"
#include "server/data/DemoMerchant.h"

namespace Server {

// Every statement is IF NOT EXISTS, so the script can run against an existing database without
// touching its data. item_key is unique across all merchants, while item_code is unique only
// within one merchant. Money is held in whole fen and quantities in thousandths.
const char* ServiceSchema() {
    return R"sql(
CREATE TABLE IF NOT EXISTS item_categories(
    merchant_code TEXT NOT NULL, category_key TEXT NOT NULL, name TEXT NOT NULL,
    PRIMARY KEY(merchant_code, category_key));
CREATE TABLE IF NOT EXISTS service_items(
    id INTEGER PRIMARY KEY,
    item_key TEXT NOT NULL UNIQUE,                -- itemKey on the wire
    merchant_code TEXT NOT NULL, category_key TEXT NOT NULL, item_code TEXT NOT NULL, name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT '', retail_fen INTEGER NOT NULL,
    product INTEGER,                              -- goods: the product whose stock the item takes; NULL: a service
    UNIQUE(merchant_code, item_code));
CREATE INDEX IF NOT EXISTS service_items_by_category ON service_items(merchant_code, category_key);
CREATE TABLE IF NOT EXISTS item_discounts(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL,
    card_name TEXT NOT NULL,                      -- the member card name the discount applies to
    item INTEGER NOT NULL, discount REAL NOT NULL);  -- on a scale of 10
CREATE INDEX IF NOT EXISTS item_discounts_by_merchant ON item_discounts(merchant_code);
CREATE TABLE IF NOT EXISTS item_commissions(
    item INTEGER NOT NULL, grade INTEGER NOT NULL,  -- 1 大工, 2 中工, 3 小工
    rate_permille INTEGER NOT NULL,               -- of the line amount
    PRIMARY KEY(item, grade));
CREATE TABLE IF NOT EXISTS item_stock_outs(
    serial_number TEXT PRIMARY KEY, merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL,
    member_id TEXT NOT NULL, operator_name TEXT NOT NULL, text1 TEXT NOT NULL DEFAULT '',
    extra_text TEXT NOT NULL DEFAULT '',          -- kept as sent; the cashier sends it empty
    amount_fen INTEGER NOT NULL, booked_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS item_stock_out_lines(
    serial_number TEXT NOT NULL, line_no INTEGER NOT NULL, item INTEGER NOT NULL,
    quantity_milli INTEGER NOT NULL, retail_fen INTEGER NOT NULL, discount REAL NOT NULL,
    unit_fen INTEGER NOT NULL, amount_fen INTEGER NOT NULL,
    PRIMARY KEY(serial_number, line_no));
CREATE TABLE IF NOT EXISTS item_stock_out_staff(
    serial_number TEXT NOT NULL, line_no INTEGER NOT NULL, staff_key TEXT NOT NULL,
    grade INTEGER NOT NULL, assignment INTEGER NOT NULL, commission_fen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS item_stock_out_staff_by_serial ON item_stock_out_staff(serial_number, line_no);
)sql";
}

namespace {

struct CategoryRow {
    const char* key;
    const char* name;
};

// Category keys are stored as category_key; SeedItem treats "IC05" as goods and every other key as
// a service.
constexpr CategoryRow kCategories[] = {
    {"IC01", "美发服务"}, {"IC02", "烫染服务"}, {"IC03", "美容护理"},
    {"IC04", "养生保健"}, {"IC05", "护理产品"},
};

// A service, or (category IC05) goods sold from the shop's stock: the product of the same name.
struct ItemRow {
    const char* category;
    const char* code;
    const char* name;
    const char* unit;
    // In fen: 3800 is 38.00.
    int retailFen;
};

// The position of a row in this array sets its item_key: the first row gets XM0001, the second
// XM0002. Inserting or reordering rows therefore changes the keys of the rows after it.
constexpr ItemRow kItems[] = {
    {"IC01", "1001", "男士精剪", "次", 3800},
    {"IC01", "1002", "女士精剪", "次", 6800},
    {"IC01", "1003", "洗剪吹", "次", 4800},
    {"IC01", "1004", "儿童理发", "次", 2500},
    {"IC01", "1005", "洗发造型", "次", 3000},
    {"IC01", "1006", "头皮清洁护理", "次", 12800},
    {"IC02", "2001", "时尚烫发", "次", 28800},
    {"IC02", "2002", "数码烫", "次", 38800},
    {"IC02", "2003", "离子烫", "次", 32800},
    {"IC02", "2004", "时尚染发", "次", 26800},
    {"IC02", "2005", "植物染发", "次", 35800},
    {"IC02", "2006", "挑染", "次", 19800},
    {"IC03", "3001", "面部深层清洁", "次", 16800},
    {"IC03", "3002", "补水保湿护理", "次", 19800},
    {"IC03", "3003", "眼部护理", "次", 12800},
    {"IC03", "3004", "祛痘护理", "次", 22800},
    {"IC04", "4001", "肩颈推拿", "次", 9800},
    {"IC04", "4002", "足底按摩", "次", 8800},
    {"IC04", "4003", "全身精油SPA", "次", 29800},
    {"IC04", "4004", "艾灸理疗", "次", 12800},
    {"IC05", "5001", "多效修护洗发露", "瓶", 5990},
    {"IC05", "5002", "精油润养护发素", "瓶", 5590},
    {"IC05", "5003", "沙龙修护发膜", "瓶", 39800},
    {"IC05", "5004", "摩洛哥护发精油", "瓶", 16800},
    {"IC05", "5005", "哑光塑型发蜡", "罐", 12800},
};

// Card names as the demo members' cards carry them, and their discounts on services and on goods.
struct CardDiscount {
    const char* cardName;
    // Both discounts are on the same scale of 10 as item_discounts.discount; services and goods
    // take separate values.
    double services;
    double goods;
};

constexpr CardDiscount kCardDiscounts[] = {
    {"金卡", 8.5, 9.5},
    {"银卡", 9.0, 9.8},
};

// Commission per grade, in thousandths of the line amount. Goods pay only the senior grade.
constexpr int kServiceCommission[] = {200, 120, 60};
// Indexed by grade − 1: grade 1 takes 200‰ (20%), grade 3 takes 60‰. Goods take 50‰ (5%) and only
// for grade 1.
constexpr int kGoodsCommission = 50;

// The product a goods item sells: by name among the demo merchant's products.
bool FindProduct(Database& db, const char* name, int64_t& product) {
    // If several products share a name, the lowest id wins. An IC05 item whose product is not
    // already in the demo merchant's products makes seeding fail.
    Statement find =
        db.prepare("SELECT id FROM products WHERE merchant_code = ? AND name = ? ORDER BY id LIMIT 1");
    find.bind(1, Demo::kMerchantCode).bind(2, name);
    bool found = find.step();
    if (found) product = find.columnInt(0);
    return found;
}

bool SeedItem(Database& db, const ItemRow& row, int index) {
    char key[16];
    // An index of 7 gives "XM0007".
    std::snprintf(key, sizeof key, "XM%04d", index);
    // The comparison goes through std::string because comparing two const char* values compares
    // pointers, not text.
    bool goods = std::string(row.category) == "IC05";
    int64_t product = 0;
    if (goods && !FindProduct(db, row.name, product)) return false;
    Statement insert = db.prepare(
        "INSERT INTO service_items(item_key, merchant_code, category_key, item_code, name, unit, retail_fen, "
        "product)"
        " VALUES(?,?,?,?,?,?,?,?)");
    insert.bind(1, key)
        .bind(2, Demo::kMerchantCode)
        .bind(3, row.category)
        .bind(4, row.code)
        .bind(5, row.name);
    // int64_t{} selects the 64-bit integer bind for a value held as int.
    insert.bind(6, row.unit).bind(7, int64_t{row.retailFen});
    if (goods)
        insert.bind(8, product);
    else
        insert.bindNull(8);
    if (!insert.run()) return false;
    // Read right after the insert, before any other insert can change the last rowid. The
    // commission and discount rows that follow key on this id.
    int64_t item = db.lastInsertId();

    Statement commission =
        db.prepare("INSERT INTO item_commissions(item, grade, rate_permille) VALUES(?,?,?)");
    // A service gets three commission rows (grades 1–3); goods get one (grade 1).
    for (int grade = 1; grade <= (goods ? 1 : 3); ++grade) {
        int rate = goods ? kGoodsCommission : kServiceCommission[grade - 1];
        if (!commission.bind(1, item).bind(2, int64_t{grade}).bind(3, int64_t{rate}).run()) return false;
    }
    Statement discount =
        db.prepare("INSERT INTO item_discounts(merchant_code, card_name, item, discount) VALUES(?,?,?,?)");
    // Each item gets one discount row per card name, so 25 items give 50 discount rows. Goods take
    // the card's goods value, e.g. 金卡 9.5, and services take its services value, e.g. 8.5.
    for (const CardDiscount& card : kCardDiscounts) {
        discount.bind(1, Demo::kMerchantCode).bind(2, card.cardName).bind(3, item);
        if (!discount.bind(4, goods ? card.goods : card.services).run()) return false;
    }
    return true;
}

}  // namespace

// Categories are inserted before items, and items are numbered from 1 in array order. The first
// failed insert stops seeding and returns false; rows already written stay. The options argument
// is not used.
bool SeedServiceDemo(Database& db, const SeedOptions&) {
    Statement category =
        db.prepare("INSERT INTO item_categories(merchant_code, category_key, name) VALUES(?,?,?)");
    for (const CategoryRow& row : kCategories)
        if (!category.bind(1, Demo::kMerchantCode).bind(2, row.key).bind(3, row.name).run()) return false;
    int index = 0;
    for (const ItemRow& row : kItems)
        if (!SeedItem(db, row, ++index)) return false;
    return true;
}

}  // namespace Server
