/*
 * Checks how a scale label code becomes a product lookup code and a changed sale line. Each case's
 * settings give the enabled flag, the layout, the flag text and the field lengths. The table test
 * runs every case through ScaleLookupCode and ApplyScaleLabel against the same product texts, so
 * each expected line reads as a change from retail 8.00, member 7.50, quantity 2. Codes that do
 * not decode come back whole as the lookup code and leave the line untouched: the scale is off,
 * the flag differs, the length is wrong or the layout is unknown.
 */
#include "sales/ScaleCode.h"

#include <gtest/gtest.h>

using namespace Sales;

namespace {

// Flag "2", product code 5, weight 4, amount 5: the settings the labels below are written for.
ScaleCodeSettings Settings(int layout, std::string flag = "2", bool enabled = true) {
    // Field order is enabled, layout, flag, then the product, weight and amount lengths, so the
    // table's {true, 1, "2", -3, 4, 5} gives a product length of -3.
    return {enabled, layout, std::move(flag), 5, 4, 5};
}

// The product's own texts as the sales window prepares them: retail 8.00, member 7.50, typed quantity 2.
const SaleLineTexts kProduct{"8.00", "7.50", "2"};

struct LabelCase {
    const char* what;
    ScaleCodeSettings settings;
    const char* code;
    const char* lookup;  // the code sent in QUERY_PRODUCT
    SaleLineTexts line;  // the line's texts after the product reply
};

// Fields follow the flag as product, weight, amount: with flag "2", "2123450150999" splits into
// 12345, 0150 (weight 1.50) and a left-over 999. A field reaching past the code's end is cut
// short, as product "123" under the ten-character flag is. A field starting past the end reads as
// empty or 0.00.
const LabelCase kLabelCases[] = {
    {"amount label", Settings(0), "2123450123456", "12345", {"12.34", "12.34", "2"}},
    {"weight label", Settings(1), "2123450150999", "12345", {"8.00", "7.50", "1.50"}},
    {"weight and amount label", Settings(2), "212345015001234999", "12345", {"8.00", "8.00", "1.50"}},
    {"12 characters, amount layout", Settings(0), "212345012345", "212345012345", kProduct},
    {"12 characters, weight layout", Settings(1), "212345015099", "212345015099", kProduct},
    {"17 characters, weight and amount layout", Settings(2), "21234501500123499", "21234501500123499",
     kProduct},
    {"scale disabled", Settings(0, "2", false), "2123450123456", "2123450123456", kProduct},
    {"code without the flag", Settings(1), "6123450150999", "6123450150999", kProduct},
    {"flag compared whole", Settings(1, "22"), "2123450150999", "2123450150999", kProduct},
    {"layout that does not exist", Settings(3), "212345015001234999", "212345015001234999", kProduct},
    {"empty flag cuts an article number",
     Settings(0, ""),
     "6901234567892",
     "69012",
     {"345.67", "345.67", "2"}},
    {"letters in the product code", Settings(1), "2AB1230150999", "AB123", {"8.00", "7.50", "1.50"}},
    {"weight field with a letter reads 0", Settings(1), "21234501A0999", "12345", {"8.00", "7.50", "0.00"}},
    {"long flag: product code cut, weight past the end",
     Settings(1, "2222222222"),
     "2222222222123",
     "123",
     {"8.00", "7.50", "0.00"}},
    {"flag as long as the code: every field empty",
     Settings(2, "212345015001234999"),
     "212345015001234999",
     "",
     {"8.00", "8.00", "0.00"}},
    {"negative length from the file reads as empty",
     {true, 1, "2", -3, 4, 5},
     "2123450150999",
     "",
     {"8.00", "7.50", "12.34"}},
    {"amount past the end", Settings(0, "21234567"), "2123456789012", "89012", {"0.00", "0.00", "2"}},
};

}  // namespace

TEST(ScaleCodeTest, LabelsAreLookedUpByProductCodeAndChangeTheLine) {
    for (const LabelCase& c : kLabelCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScaleLookupCode(c.settings, c.code), c.lookup);
        EXPECT_EQ(ApplyScaleLabel(c.settings, c.code, kProduct), c.line);
    }
}

// Only the weight-and-amount layout fills both fields, and an amount label leaves weight unset. A
// 12-character code yields no label, which is why the 12-character table cases look up the whole
// code.
TEST(ScaleCodeTest, DecodedFieldsFollowTheLayout) {
    std::optional<ScaleLabel> weightAndAmount = DecodeScaleLabel(Settings(2), "212345015001234999");
    ASSERT_TRUE(weightAndAmount);
    EXPECT_EQ(weightAndAmount->layout, ScaleLayout::WeightAndAmount);
    EXPECT_DOUBLE_EQ(weightAndAmount->weight.value_or(-1), 1.50);
    EXPECT_DOUBLE_EQ(weightAndAmount->amount.value_or(-1), 12.34);

    std::optional<ScaleLabel> amount = DecodeScaleLabel(Settings(0), "2123450123456");
    ASSERT_TRUE(amount);
    EXPECT_FALSE(amount->weight);
    EXPECT_DOUBLE_EQ(amount->amount.value_or(-1), 12.34);

    EXPECT_FALSE(DecodeScaleLabel(Settings(0), "212345012345"));
}

// The last argument sets the quantity's decimal places: weight 0150 gives "1.5" here against the
// "1.50" of the three-argument call.
TEST(ScaleCodeTest, WeightWithOneDecimalForTheTouchCashier) {
    EXPECT_EQ(ApplyScaleLabel(Settings(1), "2123450150999", kProduct, 1).quantity, "1.5");
}

// codeType becomes the layout, codeStorage the product length, and codeWeight and codeMoney the
// weight and amount lengths.
TEST(ScaleCodeTest, SettingsComeFromPelgoIni) {
    WexoCommon::PelgoSettings pelgo;
    pelgo.balance = 1;
    pelgo.codeType = 2;
    pelgo.codeFlag = "21";
    pelgo.codeStorage = 6;
    pelgo.codeWeight = 3;
    pelgo.codeMoney = 4;
    EXPECT_EQ(ScaleCodeSettings::fromPelgo(pelgo), (ScaleCodeSettings{true, 2, "21", 6, 3, 4}));

    pelgo.balance = 2;
    EXPECT_FALSE(ScaleCodeSettings::fromPelgo(pelgo).enabled) << "only BALANCE=1 turns decoding on";
}
