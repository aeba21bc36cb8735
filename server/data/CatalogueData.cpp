// The back office's products, categories, suppliers, stock-ins, departments and staff: tables and demo data.
#include <cstdio>
#include <string>
#include <string_view>

#include "server/data/DataAreas.h"
#include "server/data/DemoMerchant.h"
#include "server/data/StockLedger.h"

namespace Server {

// Returns the DDL for the catalogue tables as one script. Every statement uses IF NOT EXISTS, so
// running it on a database that already has these tables leaves them and their rows as they are.
// Money is held as whole fen and stock as thousandths of a unit, so all arithmetic on these
// columns stays in integers. A product is keyed three ways: its rowid id, which product_stock,
// stock_ins and stock_out_lines refer to; a product_key unique across all merchants; and
// product_id and product_code, each unique within one merchant.
const char* CatalogueSchema() {
    return R"sql(
CREATE TABLE IF NOT EXISTS product_categories(
    merchant_code TEXT NOT NULL, category_id TEXT NOT NULL, name TEXT NOT NULL,
    parent_id TEXT NOT NULL DEFAULT '',           -- '' for a top-level category
    PRIMARY KEY(merchant_code, category_id));
CREATE INDEX IF NOT EXISTS product_categories_by_parent ON product_categories(merchant_code, parent_id);
CREATE TABLE IF NOT EXISTS products(
    id INTEGER PRIMARY KEY,
    product_key TEXT NOT NULL UNIQUE,             -- productKey: what a sale sends back in STOCK_OUT
    merchant_code TEXT NOT NULL,
    product_id TEXT NOT NULL,                     -- productId: what stock-in sends back in STOCK_IN
    product_code TEXT NOT NULL,                   -- barcode, or the short code a scale label carries
    name TEXT NOT NULL, spec TEXT NOT NULL DEFAULT '', unit TEXT NOT NULL DEFAULT '',
    category_id TEXT NOT NULL,
    purchase_fen INTEGER NOT NULL DEFAULT 0, retail_fen INTEGER NOT NULL DEFAULT 0,
    third_fen INTEGER NOT NULL DEFAULT 0, member_fen INTEGER NOT NULL DEFAULT 0,
    by_weight INTEGER NOT NULL DEFAULT 0,         -- 1: sold by weight from scale labels, prices per kg
    created_by TEXT NOT NULL DEFAULT '',
    UNIQUE(merchant_code, product_code), UNIQUE(merchant_code, product_id));
CREATE INDEX IF NOT EXISTS products_by_category ON products(merchant_code, category_id);
CREATE TABLE IF NOT EXISTS product_stock(
    product INTEGER NOT NULL, shop_code TEXT NOT NULL,
    quantity_milli INTEGER NOT NULL DEFAULT 0,    -- thousandths of the product's unit
    PRIMARY KEY(product, shop_code)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS suppliers(
    merchant_code TEXT NOT NULL, supplier_code TEXT NOT NULL, name TEXT NOT NULL,
    phone TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(merchant_code, supplier_code));
CREATE TABLE IF NOT EXISTS stock_ins(
    stock_in_number TEXT PRIMARY KEY, merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL,
    product INTEGER NOT NULL, supplier_code TEXT NOT NULL DEFAULT '',
    quantity_milli INTEGER NOT NULL, purchase_fen INTEGER NOT NULL, amount_fen INTEGER NOT NULL,
    retail_fen INTEGER NOT NULL, third_fen INTEGER NOT NULL, member_fen INTEGER NOT NULL,
    handler_name TEXT NOT NULL DEFAULT '', operator_code TEXT NOT NULL DEFAULT '',
    booked_at TEXT NOT NULL,
    cancelled_at TEXT);                           -- NULL while the delivery stands
CREATE TABLE IF NOT EXISTS stock_outs(
    id INTEGER PRIMARY KEY,
    serial_number TEXT NOT NULL,                  -- the serial of the CONSUME that booked the sale
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, member_id TEXT NOT NULL,
    operator_name TEXT NOT NULL, amount_fen INTEGER NOT NULL, booked_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS stock_outs_by_serial ON stock_outs(serial_number);
CREATE TABLE IF NOT EXISTS stock_out_lines(
    stock_out INTEGER NOT NULL, line_no INTEGER NOT NULL, serial_number TEXT NOT NULL,
    product INTEGER NOT NULL, quantity_milli INTEGER NOT NULL,
    unit_fen INTEGER NOT NULL, amount_fen INTEGER NOT NULL,
    PRIMARY KEY(stock_out, line_no));
CREATE TABLE IF NOT EXISTS departments(
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, department_id TEXT NOT NULL, name TEXT NOT NULL,
    parent_id TEXT NOT NULL DEFAULT '',           -- '' for a top-level department
    PRIMARY KEY(merchant_code, shop_code, department_id));
CREATE TABLE IF NOT EXISTS staff(
    id INTEGER PRIMARY KEY,
    staff_key TEXT NOT NULL UNIQUE,               -- adviserKey / staffKey on the wire
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, name TEXT NOT NULL,
    mobile TEXT NOT NULL DEFAULT '', post TEXT NOT NULL DEFAULT '', department_id TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS staff_by_department ON staff(merchant_code, shop_code, department_id);
)sql";
}

namespace {

// One product category for the demo merchant; parent is the id of the enclosing category, or the
// empty string for a top-level one, matching the parent_id default.
struct CategoryRow {
    const char* id;
    const char* name;
    const char* parent;
};

// Nothing checks that a parent is listed or that the category ids used by kPackaged and kWeighed
// appear here, so a new product category must be added to this table as well.
constexpr CategoryRow kCategories[] = {
    {"01", "食品", ""},         {"0101", "休闲零食", "01"}, {"0102", "粮油调味", "01"},
    {"0103", "方便速食", "01"}, {"0104", "乳品冲饮", "01"}, {"0105", "冷冻冷藏", "01"},
    {"02", "酒水饮料", ""},     {"0201", "饮料", "02"},     {"0202", "酒类", "02"},
    {"03", "生鲜称重", ""},     {"0301", "水果", "03"},     {"0302", "蔬菜", "03"},
    {"0303", "肉禽水产", "03"}, {"0304", "散装零食", "03"}, {"0305", "熟食烘焙", "03"},
    {"04", "日用百货", ""},     {"0401", "个人护理", "04"}, {"0402", "家居清洁", "04"},
    {"0403", "纸品家居", "04"}, {"0404", "文具办公", "04"}, {"05", "美发护理用品", ""},
    {"0501", "洗护用品", "05"}, {"0502", "造型用品", "05"},
};

// One packaged product line: a name, its unit and its sizes as "spec:retail fen|spec:retail fen".
struct PackagedLine {
    const char* category;
    const char* name;
    const char* unit;
    // Entries are separated by '|' with none after the last. Within an entry the first ':' ends
    // the spec, so a spec may hold spaces or '*' but no colon, and the price after it must be
    // plain digits.
    const char* sizes;
};

// Each size of each line becomes one product. A line's 1-based position in this array and a size's
// 1-based position within its line decide its article number and stock, so inserting or reordering
// lines changes the codes and stock of every later product.
constexpr PackagedLine kPackaged[] = {
    {"0101", "薯片 原味", "袋", "40g:450|75g:750|135g:1150"},
    {"0101", "薯片 黄瓜味", "袋", "40g:450|75g:750"},
    {"0101", "巧克力派", "盒", "6枚:1290|12枚:2390"},
    {"0101", "雪米饼", "袋", "84g:590|520g:2590"},
    {"0101", "夹心饼干", "盒", "97g:650|388g:2190"},
    {"0101", "每日坚果", "袋", "25g:590|750g:12900"},
    {"0101", "猪肉脯", "袋", "100g:1890|200g:3590"},
    {"0101", "香辣面筋", "袋", "65g:350|106g:550"},
    {"0101", "牛奶巧克力", "块", "43g:890|80g:1590"},
    {"0101", "酥心糖", "袋", "200g:1490|500g:3290"},
    {"0101", "鲜虾片", "袋", "40g:350|80g:590"},
    {"0101", "法式小面包", "袋", "200g:1090|400g:1990"},
    {"0102", "食用调和油", "桶", "1.8L:3290|5L:7990"},
    {"0102", "大豆油", "桶", "5L:6590"},
    {"0102", "压榨一级花生油", "桶", "900ml:3490|5L:16990"},
    {"0102", "稻花香大米", "袋", "2.5kg:3990|5kg:7590|10kg:13990"},
    {"0102", "特一小麦粉", "袋", "2.5kg:1490|5kg:2790"},
    {"0102", "金标生抽", "瓶", "500ml:890|1.28L:1690"},
    {"0102", "蚝油", "瓶", "510g:1350"},
    {"0102", "镇江香醋", "瓶", "500ml:690"},
    {"0102", "精制碘盐", "袋", "400g:250"},
    {"0102", "鸡精", "袋", "200g:1090|454g:2190"},
    {"0102", "风味豆豉油辣椒", "瓶", "280g:1050"},
    {"0102", "优级白砂糖", "袋", "454g:690|1kg:1290"},
    {"0103", "红烧牛肉面", "袋", "单袋:350|五连包:1550"},
    {"0103", "老坛酸菜牛肉面", "袋", "单袋:380|五连包:1690"},
    {"0103", "蔬菜桶面", "桶", "单桶:550"},
    {"0103", "老母鸡汤面", "袋", "五连包:1790"},
    {"0103", "火腿肠", "袋", "5支:890|10支:1690"},
    {"0103", "猪肉白菜水饺", "袋", "500g:1590|1kg:2890"},
    {"0103", "黑芝麻汤圆", "袋", "500g:1290"},
    {"0103", "午餐肉罐头", "罐", "340g:1690"},
    {"0103", "麻辣牛肉自热火锅", "盒", "405g:3590"},
    {"0104", "纯牛奶", "箱", "250ml*16:5590|250ml*24:7990"},
    {"0104", "精选纯牛奶", "箱", "250ml*12:6590"},
    {"0104", "鲜牛奶", "瓶", "950ml:1690"},
    {"0104", "希腊风味酸奶", "箱", "205g*12:6290"},
    {"0104", "儿童调制乳", "罐", "245ml:450"},
    {"0104", "原味速溶咖啡", "盒", "15条:2990|30条:5590"},
    {"0104", "精选红茶包", "盒", "25包:1690|100包:4990"},
    {"0104", "即食燕麦片", "袋", "1000g:2590"},
    {"0104", "豆奶粉", "袋", "500g:1990"},
    {"0104", "果粒酸奶饮品", "箱", "250g*12:4990"},
    {"0104", "活菌型乳酸菌饮品", "排", "100ml*5:1190"},
    {"0104", "黑芝麻糊", "袋", "600g:2190"},
    {"0104", "原味冲泡奶茶", "杯", "80g:450"},
    {"0105", "荠菜猪肉水饺", "袋", "720g:3690"},
    {"0105", "鱼豆腐", "袋", "240g:1290"},
    {"0105", "冷冻鸡翅根", "袋", "1kg:3590"},
    {"0105", "黑椒牛排", "盒", "130g*5:6990"},
    {"0105", "手工汤圆", "袋", "454g:1390"},
    {"0105", "香草冰淇淋", "支", "64g:890"},
    {"0105", "巧克力甜筒", "支", "68g:550"},
    {"0105", "可可雪糕", "支", "78g:1800"},
    {"0105", "叉烧包", "袋", "6个:2290"},
    {"0201", "饮用天然水", "瓶", "550ml:200|1.5L:450|5L:1050"},
    {"0201", "纯净水", "瓶", "555ml:200|1.555L:450"},
    {"0201", "冰爽可乐", "瓶", "330ml:300|500ml:350|2L:790"},
    {"0201", "柠檬汽水", "瓶", "500ml:350|2L:790"},
    {"0201", "罐装可乐", "罐", "330ml:300"},
    {"0201", "凉茶", "罐", "310ml:450|310ml*6:2590"},
    {"0201", "冰红茶", "瓶", "500ml:350|1L:550"},
    {"0201", "瓶装奶茶", "瓶", "500ml:450"},
    {"0201", "果粒橙汁", "瓶", "420ml:400|1.25L:890"},
    {"0201", "无糖乌龙茶", "瓶", "500ml:550"},
    {"0201", "维生素功能饮料", "罐", "250ml:600"},
    {"0201", "白桃气泡水", "瓶", "480ml:550"},
    {"0201", "青柠维生素饮料", "瓶", "600ml:500"},
    {"0201", "椰汁", "罐", "245ml:450|1L:1290"},
    {"0201", "草本凉茶", "罐", "310ml:450"},
    {"0201", "AD钙奶", "排", "220g*4:990"},
    {"0201", "混合果蔬汁", "瓶", "500ml:650"},
    {"0201", "乌龙茶", "瓶", "500ml:550"},
    {"0201", "即饮拿铁咖啡", "瓶", "268ml:650"},
    {"0201", "桔汁汽水", "瓶", "248ml:500"},
    {"0202", "经典啤酒", "罐", "500ml:590|330ml*24:8990"},
    {"0202", "清爽啤酒", "罐", "500ml:490"},
    {"0202", "拉格啤酒", "罐", "500ml:790"},
    {"0202", "冰纯啤酒", "瓶", "600ml:450"},
    {"0202", "二锅头", "瓶", "100ml:590|500ml:1990"},
    {"0202", "陈酿二锅头", "瓶", "500ml:2290"},
    {"0202", "花雕酒", "瓶", "500ml:1890"},
    {"0202", "干红葡萄酒", "瓶", "750ml:6890"},
    {"0202", "赤霞珠干红葡萄酒", "瓶", "750ml:5890"},
    {"0202", "绵柔白酒", "瓶", "480ml:14800"},
    {"0202", "清香型白酒", "瓶", "475ml:6500"},
    {"0202", "五年陈绍兴黄酒", "瓶", "500ml:2590"},
    {"0202", "微醺鸡尾酒", "罐", "330ml:790"},
    {"0401", "防蛀牙膏", "支", "140g:1290|180g:1590"},
    {"0401", "草本牙膏", "支", "180g:1490"},
    {"0401", "中草药牙膏", "支", "180g:2990"},
    {"0401", "去屑洗发水", "瓶", "200ml:3190|400ml:5490"},
    {"0401", "乳液修护洗发露", "瓶", "400ml:4990"},
    {"0401", "清凉沐浴露", "瓶", "750ml:3590"},
    {"0401", "纯白香皂", "块", "115g:450|115g*3:1190"},
    {"0401", "SOD蜜", "瓶", "100ml:1590"},
    {"0401", "电动牙刷刷头", "盒", "3支装:9900"},
    {"0401", "双重薄荷牙膏", "支", "225g:1690"},
    {"0401", "润唇膏", "支", "3.5g:2590"},
    {"0401", "男士控油洁面乳", "支", "100g:4290"},
    {"0401", "日用卫生巾", "包", "10片:1590"},
    {"0402", "深层洁净洗衣液", "瓶", "1kg:2990|3kg:6990"},
    {"0402", "洗洁精", "瓶", "1.5kg:1490"},
    {"0402", "天然皂粉", "袋", "1.8kg:3490"},
    {"0402", "透明皂", "组", "202g*2:790"},
    {"0402", "厨房重油污净", "瓶", "500g:1990"},
    {"0402", "84消毒液", "瓶", "1.2kg:990"},
    {"0402", "点断式保鲜袋", "卷", "中号100只:1290"},
    {"0402", "加厚垃圾袋", "卷", "45*50cm 30只:590"},
    {"0403", "超韧抽纸", "提", "3层100抽*6包:2390"},
    {"0403", "原木卷纸", "提", "10卷:2990"},
    {"0403", "湿巾", "包", "10片:350|80片:1290"},
    {"0403", "厨房用纸", "提", "2卷:1090"},
    {"0403", "碱性电池", "板", "5号4粒:1590|7号4粒:1590"},
    {"0403", "一次性纸杯", "包", "250ml 50只:690"},
    {"0403", "一次性手套", "盒", "100只:990"},
    {"0403", "竹筷", "把", "10双:1590"},
    {"0403", "密封保鲜盒", "个", "350ml:2590|1L:3990"},
    {"0404", "中性笔", "支", "0.5mm黑色:200|0.5mm黑色12支:1990"},
    {"0404", "铅笔", "盒", "HB 10支:990"},
    {"0404", "A4复印纸", "包", "70g 500张:2590"},
    {"0404", "软抄本", "本", "A5 60页:350|B5 80页:590"},
    {"0404", "透明胶带", "卷", "4.8cm*100m:590"},
    {"0404", "修正带", "个", "5mm*6m:490"},
    {"0404", "订书机", "个", "12号:1290"},
    {"0501", "多效修护洗发露", "瓶", "400ml:5990"},
    {"0501", "精油润养护发素", "瓶", "400ml:5590"},
    {"0501", "修护水养洗发露", "瓶", "500ml:6990"},
    {"0501", "沙龙修护发膜", "瓶", "200ml:39800"},
    {"0502", "定型啫喱水", "瓶", "250ml:3990"},
    {"0502", "强力定型发胶", "瓶", "300ml:4590"},
    {"0502", "哑光塑型发蜡", "罐", "50ml:12800"},
    {"0502", "摩洛哥护发精油", "瓶", "100ml:16800"},
};

// Products sold by weight from scale labels: short codes, priced per kilogram.
struct WeighedProduct {
    const char* category;
    const char* name;
    // Stored as the product's retail_fen; purchase and member prices are derived from it as for
    // packaged goods.
    int retailFenPerKg;
};

// A product's index in this array gives its short code (10001 plus the index) and its stock, so
// reordering entries changes both.
constexpr WeighedProduct kWeighed[] = {
    {"0301", "红富士苹果", 1190}, {"0301", "库尔勒香梨", 1390}, {"0301", "香蕉", 690},
    {"0301", "砂糖橘", 990},      {"0301", "赣南脐橙", 1190},   {"0301", "巨峰葡萄", 1590},
    {"0301", "麒麟西瓜", 390},    {"0301", "哈密瓜", 790},      {"0301", "红心火龙果", 1290},
    {"0301", "猕猴桃", 1590},     {"0301", "台农芒果", 1390},   {"0301", "草莓", 3990},
    {"0301", "琯溪蜜柚", 590},    {"0301", "菠萝", 890},        {"0301", "圣女果", 1290},
    {"0302", "大白菜", 198},      {"0302", "土豆", 398},        {"0302", "西红柿", 698},
    {"0302", "黄瓜", 598},        {"0302", "胡萝卜", 398},      {"0302", "青椒", 798},
    {"0302", "长茄子", 598},      {"0302", "西兰花", 1190},     {"0302", "生菜", 998},
    {"0302", "菠菜", 898},        {"0302", "洋葱", 398},        {"0302", "大蒜", 1390},
    {"0302", "生姜", 1590},       {"0302", "铁棍山药", 1190},   {"0302", "莲藕", 998},
    {"0302", "冬瓜", 298},        {"0303", "猪五花肉", 3590},   {"0303", "猪里脊", 3990},
    {"0303", "猪肋排", 4990},     {"0303", "牛腱子肉", 8990},   {"0303", "鸡胸肉", 2390},
    {"0303", "鸡翅中", 4590},     {"0303", "草鱼", 1990},       {"0303", "鲈鱼", 4590},
    {"0303", "基围虾", 7990},     {"0303", "土鸡蛋", 1190},     {"0304", "散装奶糖", 3990},
    {"0304", "开心果", 9590},     {"0304", "焦糖瓜子", 2990},   {"0304", "五香花生米", 2590},
    {"0304", "九制话梅", 5990},   {"0304", "花生牛轧糖", 5990}, {"0305", "五香卤牛肉", 11800},
    {"0305", "酱鸭", 5990},       {"0305", "蜜汁叉烧", 7990},   {"0305", "白切鸡", 4990},
    {"0305", "卤猪耳", 6990},     {"0305", "凉拌海带丝", 1990}, {"0305", "全麦吐司", 2590},
    {"0305", "肉松小贝", 4990},   {"0305", "蛋挞", 3990},       {"0305", "手撕面包", 2990},
};

// supplier_code together with the demo merchant is the primary key, so a repeated code makes the
// seeding fail.
struct SupplierRow {
    const char* code;
    const char* name;
    const char* phone;
};

constexpr SupplierRow kSuppliers[] = {
    {"GY001", "杭州鲜果果业有限公司", "0571-86731122"},
    {"GY002", "浙江众联食品配送中心", "0571-85092233"},
    {"GY003", "杭州临平粮油批发市场金丰商行", "0571-89163344"},
    {"GY004", "浙江恒丰冷链食品有限公司", "0571-87654455"},
    {"GY005", "宁波日化用品经销部", "0574-87125566"},
    {"GY006", "杭州之江酒水饮料有限公司", "0571-88217788"},
    {"GY007", "上海美业专业美发用品有限公司", "021-64738899"},
    {"GY008", "萧山绿色蔬菜种植合作社", "0571-82651100"},
};

struct DepartmentRow {
    const char* id;
    const char* name;
    const char* parent;
};

// The parent of each sub-department must be another id listed here; nothing checks it.
constexpr DepartmentRow kDepartments[] = {
    {"D01", "门店管理部", ""},  {"D02", "收银部", ""},      {"D03", "美发部", ""},
    {"D0301", "剪发组", "D03"}, {"D0302", "烫染组", "D03"}, {"D04", "美容养生部", ""},
    {"D05", "会员服务部", ""},  {"D06", "仓储部", ""},
};

struct StaffRow {
    const char* key;
    const char* name;
    const char* mobile;
    const char* post;
    const char* department;
};

// Each key becomes staff_key, which is unique across the whole staff table, and each department
// must be one of the ids in kDepartments.
constexpr StaffRow kStaff[] = {
    {"YG001", "陈志强", "13858012345", "店长", "D01"},
    {"YG002", "李秀英", "13957123456", "收银主管", "D02"},
    {"YG003", "王芳", "13706541234", "收银员", "D02"},
    {"YG004", "张伟", "15888123456", "首席发型师", "D0301"},
    {"YG005", "刘洋", "13588234567", "发型师", "D0301"},
    {"YG006", "赵磊", "18767112233", "发型师", "D0301"},
    {"YG007", "杨帆", "18969012345", "助理发型师", "D0301"},
    {"YG008", "吴静", "13867543210", "洗护助理", "D0301"},
    {"YG009", "孙丽", "13735678901", "烫染师", "D0302"},
    {"YG010", "周杰", "15067891234", "烫染师", "D0302"},
    {"YG011", "郑雪梅", "13989012345", "美容师", "D04"},
    {"YG012", "冯婷婷", "15158234567", "美容师", "D04"},
    {"YG013", "陈晓燕", "18857123456", "养生理疗师", "D04"},
    {"YG014", "褚建华", "13819876543", "会员顾问", "D05"},
    {"YG015", "卫丽娟", "13606667788", "会员顾问", "D05"},
    {"YG016", "蒋涛", "15906661122", "会员顾问", "D05"},
    {"YG017", "沈国平", "13777889900", "仓管员", "D06"},
    {"YG018", "韩梅", "13858765432", "理货员", "D06"},
};

// A 13-digit article number: the 12 digits given and their check digit.
std::string ArticleNumber(const std::string& twelveDigits) {
    // Weights the digits 1, 3, 1, 3 from the left and appends the digit that brings the sum to a
    // multiple of ten. For 690100370001 the weighted sum is 63, so the check digit is (10 - 3) %
    // 10 = 7, giving 6901003700017. The input must be exactly twelve ASCII digits; other
    // characters are not rejected.
    int sum = 0;
    for (size_t i = 0; i < twelveDigits.size(); ++i) sum += (twelveDigits[i] - '0') * (i % 2 ? 3 : 1);
    return twelveDigits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The format must take exactly one long long (%lld); int and int64_t arguments are widened on the
// call, and any output longer than 31 characters is cut off by snprintf.
std::string Formatted(const char* format, long long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Writes products with ids from `nextId` on; stock in the demo shop as each product's stock.
class ProductWriter {
public:
    // Starts numbering after the highest id already in products; COALESCE turns the empty table's
    // NULL into 0, so the first product gets id 1. Seeding into a table that already holds
    // products therefore continues rather than colliding.
    explicit ProductWriter(Database& db) : m_db(db) {
        Statement last = db.prepare("SELECT COALESCE(MAX(id), 0) FROM products");
        m_nextId = (last.step() ? last.columnInt(0) : 0) + 1;
    }

    // retailFen is per unit, or per kilogram when byWeight is set; stockMilli is in thousandths of
    // the unit, and 0 means no stock row is written.
    struct Product {
        std::string code, name, spec, unit, category;
        int64_t retailFen = 0;
        bool byWeight = false;
        int64_t stockMilli = 0;
    };

    // Takes the next id before inserting, so a failed insert still uses up that id. product_key
    // and product_id are built from the id, purchase price is three quarters of retail, and member
    // price is retail less a twentieth, both with integer division: retail 450 gives purchase 337
    // and member 450 - 22 = 428. third_fen keeps its default of 0.
    [[nodiscard]] bool add(const Product& p) {
        int64_t id = m_nextId++;
        Statement insert = m_db.prepare(
            "INSERT INTO products(id, product_key, merchant_code, product_id, product_code, name, spec, unit,"
            " category_id, purchase_fen, retail_fen, member_fen, by_weight, created_by)"
            " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,'system')");
        insert.bind(1, id).bind(2, Formatted("SP%08lld", id)).bind(3, Demo::kMerchantCode);
        insert.bind(4, Formatted("P%06lld", id))
            .bind(5, p.code)
            .bind(6, p.name)
            .bind(7, p.spec)
            .bind(8, p.unit);
        insert.bind(9, p.category).bind(10, p.retailFen * 3 / 4).bind(11, p.retailFen);
        insert.bind(12, p.retailFen - p.retailFen / 20).bind(13, int64_t{p.byWeight ? 1 : 0});
        if (!insert.run()) return false;
        // The stock row goes to the demo shop through AddShopStock, and only after the product row
        // exists, since it refers to the new id.
        return p.stockMilli == 0 || AddShopStock(m_db, id, Demo::kShopCode, p.stockMilli);
    }

    // The id the next add would use; SeedLargeProducts starts its own numbering here.
    int64_t nextId() const { return m_nextId; }

private:
    Database& m_db;
    int64_t m_nextId = 1;
};

// Walks each line's size list, turning every size into one product with its own article number and
// stock. line and size both count from 1, and size restarts for each line.
bool SeedPackaged(ProductWriter& writer) {
    int line = 0;
    for (const PackagedLine& packaged : kPackaged) {
        ++line;
        std::string_view sizes = packaged.sizes;
        int size = 0;
        while (!sizes.empty()) {
            std::string_view entry = sizes.substr(0, sizes.find('|'));
            // Removing one more character than the entry drops the '|' separator; the cap at
            // sizes.size() lets the last entry, which has no separator, empty the view and end the
            // loop.
            sizes.remove_prefix(std::min(sizes.size(), entry.size() + 1));
            size_t colon = entry.find(':');
            ProductWriter::Product p;
            p.spec = std::string(entry.substr(0, colon));
            p.retailFen = std::stoll(std::string(entry.substr(colon + 1)));
            p.name = packaged.name;
            p.unit = packaged.unit;
            p.category = packaged.category;
            // Maker prefix 690xxxx per product line, article digits per size.
            p.code =
                ArticleNumber("690" + Formatted("%05lld", 10000 + line * 37) + Formatted("%04lld", ++size));
            p.stockMilli = (12 + (line * 37 + size * 11) % 180) * 1000;
            if (!writer.add(p)) return false;
        }
    }
    return true;
}

// Gives each weighed product the five-digit short code a scale label carries. Prices are per
// kilogram and stock is in grams of a kilogram unit. Indices run from 0, so the first code is
// 10001.
bool SeedWeighed(ProductWriter& writer) {
    int index = 0;
    for (const WeighedProduct& weighed : kWeighed) {
        ProductWriter::Product p;
        p.code = Formatted("%05lld", 10001 + index);
        p.name = weighed.name;
        p.spec = "称重";
        p.unit = "千克";
        p.category = weighed.category;
        p.retailFen = weighed.retailFenPerKg;
        p.byWeight = true;
        // For example, index 1 gives 20000 + 7919 = 27919, that is 27.919 kg.
        p.stockMilli = 20000 + (index * 7919) % 60000;  // 20 to 80 kg, to the gram
        ++index;
        if (!writer.add(p)) return false;
    }
    return true;
}

// Generated products for benchmarks: in-store article numbers 20..., spread over the packaged categories.
bool SeedLargeProducts(Database& db, int count) {
    // Inserts `count` synthetic products with ids from the next free id. Each one borrows its
    // category, unit and name from kPackaged in rotation by n modulo the number of lines. One
    // prepared insert is rebound for every row. A count of zero or less writes nothing and reports
    // success.
    if (count <= 0) return true;
    ProductWriter ids(db);
    // ProductWriter is used here only for its starting id. It is built after the packaged and
    // weighed products exist, so these ids follow theirs.
    const int64_t firstId = ids.nextId();
    constexpr size_t kLines = sizeof kPackaged / sizeof kPackaged[0];
    Statement insert = db.prepare(
        "INSERT INTO products(id, product_key, merchant_code, product_id, product_code, name, spec, unit,"
        " category_id, purchase_fen, retail_fen, member_fen, created_by) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,'bench')");
    for (int n = 0; n < count; ++n) {
        const PackagedLine& line = kPackaged[static_cast<size_t>(n) % kLines];
        int64_t id = firstId + n;
        // Retail runs from 100 to 50099 fen; n = 1 gives 100 + 7919 = 8019.
        int64_t retail = 100 + (static_cast<int64_t>(n) * 7919) % 50000;
        insert.bind(1, id).bind(2, Formatted("SP%08lld", id)).bind(3, Demo::kMerchantCode);
        // The 12 digits are "20" followed by n padded to ten digits, then a check digit is added,
        // so the codes stay distinct for any count below ten billion. The six-digit suffix on the
        // name keeps generated names apart.
        insert.bind(4, Formatted("P%06lld", id)).bind(5, ArticleNumber(Formatted("20%010lld", n)));
        insert.bind(6, std::string(line.name) + Formatted(" %06lld", n)).bind(7, "标准装").bind(8, line.unit);
        insert.bind(9, line.category)
            .bind(10, retail * 3 / 4)
            .bind(11, retail)
            .bind(12, retail - retail / 20);
        if (!insert.run()) return false;
    }
    // Gives every product with id from firstId on a stock of 1 to 500 units in the demo shop, in
    // one statement. Since firstId lies above every earlier id, this touches only the rows just
    // inserted.
    Statement stock = db.prepare(
        "INSERT INTO product_stock(product, shop_code, quantity_milli)"
        " SELECT id, ?, (id % 500 + 1) * 1000 FROM products WHERE id >= ?");
    return stock.bind(1, Demo::kShopCode).bind(2, firstId).run();
}

// Rows are keyed by merchant and category id, so seeding a database that already has the demo
// categories fails on the first duplicate and returns false.
bool SeedCategories(Database& db) {
    Statement insert = db.prepare(
        "INSERT INTO product_categories(merchant_code, category_id, name, parent_id) VALUES(?,?,?,?)");
    for (const CategoryRow& row : kCategories)
        if (!insert.bind(1, Demo::kMerchantCode).bind(2, row.id).bind(3, row.name).bind(4, row.parent).run())
            return false;
    return true;
}

bool SeedSuppliers(Database& db) {
    Statement insert =
        db.prepare("INSERT INTO suppliers(merchant_code, supplier_code, name, phone) VALUES(?,?,?,?)");
    for (const SupplierRow& row : kSuppliers)
        if (!insert.bind(1, Demo::kMerchantCode).bind(2, row.code).bind(3, row.name).bind(4, row.phone).run())
            return false;
    return true;
}

// Writes the departments before the staff who name them. staff rows get their rowid id from the
// table, and a repeated staff_key fails the insert.
bool SeedStaff(Database& db) {
    Statement department = db.prepare(
        "INSERT INTO departments(merchant_code, shop_code, department_id, name, parent_id) "
        "VALUES(?,?,?,?,?)");
    for (const DepartmentRow& row : kDepartments) {
        department.bind(1, Demo::kMerchantCode).bind(2, Demo::kShopCode).bind(3, row.id).bind(4, row.name);
        if (!department.bind(5, row.parent).run()) return false;
    }
    Statement member = db.prepare(
        "INSERT INTO staff(staff_key, merchant_code, shop_code, name, mobile, post, department_id)"
        " VALUES(?,?,?,?,?,?,?)");
    for (const StaffRow& row : kStaff) {
        member.bind(1, row.key).bind(2, Demo::kMerchantCode).bind(3, Demo::kShopCode).bind(4, row.name);
        if (!member.bind(5, row.mobile).bind(6, row.post).bind(7, row.department).run()) return false;
    }
    return true;
}

}  // namespace

// The && chain runs the steps in order and stops at the first failure; rows written by earlier
// steps stay, as none of this runs in a transaction here. The writer is built before any product
// is added, so packaged and weighed products share one run of ids after the highest existing one.
// SeedLargeProducts then numbers on from where they ended.
bool SeedCatalogueDemo(Database& db, const SeedOptions& options) {
    ProductWriter writer(db);
    return SeedCategories(db) && SeedPackaged(writer) && SeedWeighed(writer) && SeedSuppliers(db) &&
           SeedStaff(db) && SeedLargeProducts(db, options.largeProducts);
}

}  // namespace Server
