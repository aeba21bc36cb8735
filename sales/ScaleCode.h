// Electronic-scale labels: recognising a scanned code as a label, cutting it into product code, weight and
// amount, and what the label does to the texts of a sale line.
//
// A label is read from its first character: the flag, the product code (productCodeLength characters), then
// by layout the amount (0), the weight (1), or the weight and the amount (2); whatever follows (usually a
// check digit) is ignored and never verified. Positions count characters (UTF-8 code points), which for the
// digits and letters of a scanned code are bytes. A field that starts past the end of the code is empty, one
// that runs past the end is cut there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Settings.h"

namespace Sales {

enum class ScaleLayout { Amount = 0, Weight = 1, WeightAndAmount = 2 };

// The scale keys of pelgo.ini, as the application object keeps them.
struct ScaleCodeSettings {
    bool enabled = false;  // SYS_CHECK/BALANCE is 1
    int layout = 0;        // BALANCE_TYPE/CODE_TYPE: a ScaleLayout value; any other value decodes nothing
    std::string flag;      // BALANCE_TYPE/CODE_FLAG: the leading characters that mark a label
    int productCodeLength = 0;  // BALANCE_TYPE/CODE_STORAGE
    int weightLength = 0;       // BALANCE_TYPE/CODE_WEIGHT
    int amountLength = 0;       // BALANCE_TYPE/CODE_MONEY
    bool operator==(const ScaleCodeSettings&) const = default;

    static ScaleCodeSettings fromPelgo(const WexoCommon::PelgoSettings& pelgo);
};

// The shortest code that can be a label in `layout`: 13, or 18 for weight and amount; nullopt for a value
// that is no layout.
std::optional<int> ScaleLabelMinimumLength(int layout);

// The fields of one label. Weight (kilograms) and amount (yuan) are the field's digits read as a number and
// divided by 100; a field that is empty or holds anything but decimal digits reads as 0.
struct ScaleLabel {
    ScaleLayout layout = ScaleLayout::Amount;
    std::string productCode;       // the product-code field: the code looked up on the server
    std::optional<double> weight;  // layouts Weight and WeightAndAmount
    std::optional<double> amount;  // layouts Amount and WeightAndAmount
};

// True when the scale is enabled, `code` begins with the flag (an empty flag matches every code) and `code`
// is at least the layout's minimum length. `code` is the code box's text (digits and letters only).
[[nodiscard]] bool IsScaleLabel(const ScaleCodeSettings& settings, std::string_view code);

// The label's fields, or nullopt when `code` is no label (see IsScaleLabel).
[[nodiscard]] std::optional<ScaleLabel> DecodeScaleLabel(const ScaleCodeSettings& settings,
                                                         std::string_view code);

// The code to send in QUERY_PRODUCT: a label's product-code field, any other code whole.
[[nodiscard]] std::string ScaleLookupCode(const ScaleCodeSettings& settings, std::string_view code);

// The price and quantity texts of a sale line before they are shown and parsed back into the line.
struct SaleLineTexts {
    std::string retailPrice;  // "%0.2f"
    std::string memberPrice;  // "%0.2f"
    std::string quantity;
    bool operator==(const SaleLineTexts&) const = default;
};

// The texts of the line for a product found with `code`. `product` holds the product's retail and member
// price "%0.2f" and the typed quantity; a label replaces them by layout:
//   Amount:           both prices become the label's amount "%0.2f"; the quantity stays.
//   Weight:           the prices stay; the quantity becomes the weight.
//   WeightAndAmount:  both prices become the product's retail price; the quantity becomes the weight (the
//                     label's amount is not used).
// The weight is written with `weightDecimals` decimals ("%0.2f" at the sales window). Any other code keeps
// `product` as it is.
[[nodiscard]] SaleLineTexts ApplyScaleLabel(const ScaleCodeSettings& settings, std::string_view code,
                                            const SaleLineTexts& product, int weightDecimals = 2);

}  // namespace Sales
