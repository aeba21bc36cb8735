// Typed numbers: what the cashier types is a finite number or nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/TypedNumber.h"

namespace {

TEST(TypedNumberTest, ReadsTheNumberAtTheStartAndRefusesWhatIsNoFiniteNumber) {
    const struct {
        std::string text;
        std::optional<double> number;
    } cases[] = {
        {"12.5", 12.5},     {" \t3", 3},        {"+2", 2},          {"-1.5", -1.5},
        {".5", 0.5},        {"3.", 3},          {"1.2.3", 1.2},     {"12.5kg", 12.5},
        {"1e2", 100},       {"0", 0},           {"1e12", 1e12},     {"-1e12", -1e12},
        {"", std::nullopt}, {"abc", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt},
        {"nan", std::nullopt}, {"NaN", std::nullopt}, {"-nan", std::nullopt}, {"inf", std::nullopt},
        {"-inf", std::nullopt}, {"Infinity", std::nullopt}, {"1e999", std::nullopt},
        {"1.1e12", std::nullopt}, {std::string(400, '9'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WexoCommon::ReadTypedNumber(c.text), c.number) << '"' << c.text << '"';
}

}  // namespace
