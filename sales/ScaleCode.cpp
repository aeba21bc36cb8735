/*
 * Recognises electronic-scale labels and decodes them. Positions and lengths are counted in UTF-8
 * characters, using the continuation-byte helpers. DecodeScaleLabel first applies IsScaleLabel. It
 * then walks a character position past the flag and the product code, through the weight and
 * amount fields the layout has. ScaleLookupCode and ApplyScaleLabel both decode through
 * DecodeScaleLabel, so they recognise the same codes.
 */
#include "sales/ScaleCode.h"

#include <algorithm>
#include <cstdio>

namespace Sales {

namespace {

bool IsContinuationByte(char c) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t CharacterCount(std::string_view text) {
    // Only lead bytes are counted, so a two-byte character such as "é" counts as one.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// Byte offset of the character at index `characters`, or text.size() when the text is shorter.
size_t ByteOffset(std::string_view text, size_t characters) {
    size_t offset = 0;
    while (offset < text.size() && characters > 0) {
        // Steps over one lead byte, then skips its continuation bytes, so one character is
        // consumed per turn.
        ++offset;
        while (offset < text.size() && IsContinuationByte(text[offset])) ++offset;
        --characters;
    }
    return offset;
}

size_t Length(int configured) {
    // A zero or negative configured length becomes 0, so its field is empty and the position does
    // not move.
    return configured > 0 ? static_cast<size_t>(configured) : 0;
}

// `length` characters from character `start`; empty from past the end, cut at the end.
std::string_view Field(std::string_view code, size_t start, size_t length) {
    // For example, from "2123456..." with start 1 and length 6, the field is "123456". A start
    // past the end gives an empty field.
    const size_t begin = ByteOffset(code, start);
    std::string_view rest = code.substr(begin);
    return rest.substr(0, ByteOffset(rest, length));
}

double FieldValue(std::string_view digits) {
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    double value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    // The digits "01234" read as 1234 and are divided by 100, giving 12.34.
    return value / 100;
}

std::string FormatFixed(double value, int decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%0.*f", decimals, value);
    return text;
}

}  // namespace

ScaleCodeSettings ScaleCodeSettings::fromPelgo(const WexoCommon::PelgoSettings& pelgo) {
    // The scale is enabled only when BALANCE is exactly 1.
    return {pelgo.balance == 1, pelgo.codeType,   pelgo.codeFlag,
            pelgo.codeStorage,  pelgo.codeWeight, pelgo.codeMoney};
}

std::optional<int> ScaleLabelMinimumLength(int layout) {
    switch (layout) {
        case static_cast<int>(ScaleLayout::Amount):
        case static_cast<int>(ScaleLayout::Weight):
            return 13;
        case static_cast<int>(ScaleLayout::WeightAndAmount):
            return 18;
        default:
            return std::nullopt;
    }
}

bool IsScaleLabel(const ScaleCodeSettings& settings, std::string_view code) {
    const std::optional<int> minimum = ScaleLabelMinimumLength(settings.layout);
    return settings.enabled && minimum && code.starts_with(settings.flag) &&
           CharacterCount(code) >= static_cast<size_t>(*minimum);
}

std::optional<ScaleLabel> DecodeScaleLabel(const ScaleCodeSettings& settings, std::string_view code) {
    if (!IsScaleLabel(settings, code)) return std::nullopt;

    ScaleLabel label;
    label.layout = static_cast<ScaleLayout>(settings.layout);
    // For example, with flag "2", product length 6 and weight and amount lengths 5, the code
    // "212345600250012349" decodes to product "123456", weight "00250" (2.50 kg) and amount
    // "01234" (12.34). The final "9" is ignored.
    size_t position = CharacterCount(settings.flag);
    const size_t productLength = Length(settings.productCodeLength);
    label.productCode = Field(code, position, productLength);
    position += productLength;
    // In the Amount layout there is no weight field, so the amount starts right after the product
    // code.
    if (label.layout != ScaleLayout::Amount) {
        const size_t weightLength = Length(settings.weightLength);
        label.weight = FieldValue(Field(code, position, weightLength));
        position += weightLength;
    }
    if (label.layout != ScaleLayout::Weight) {
        label.amount = FieldValue(Field(code, position, Length(settings.amountLength)));
    }
    return label;
}

std::string ScaleLookupCode(const ScaleCodeSettings& settings, std::string_view code) {
    std::optional<ScaleLabel> label = DecodeScaleLabel(settings, code);
    // A code that is not a label is sent whole.
    return label ? label->productCode : std::string(code);
}

SaleLineTexts ApplyScaleLabel(const ScaleCodeSettings& settings, std::string_view code,
                              const SaleLineTexts& product, int weightDecimals) {
    const std::optional<ScaleLabel> label = DecodeScaleLabel(settings, code);
    if (!label) return product;

    SaleLineTexts line = product;
    switch (label->layout) {
        case ScaleLayout::Amount:
            // Both prices become the label's amount; the typed quantity stays.
            line.retailPrice = line.memberPrice = FormatFixed(*label->amount, 2);
            break;
        case ScaleLayout::Weight:
            line.quantity = FormatFixed(*label->weight, weightDecimals);
            break;
        case ScaleLayout::WeightAndAmount:
            // The member price is copied from the product's retail price text, so both prices are
            // retail; the label's amount is not used.
            line.memberPrice = product.retailPrice;
            line.quantity = FormatFixed(*label->weight, weightDecimals);
            break;
    }
    return line;
}

}  // namespace Sales
