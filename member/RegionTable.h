// The administrative regions of the address drop-downs: a fixed table of six-digit division codes (the
// 2009 edition, which still lists 崇文区 under Beijing) with their names, compiled into the program from
// res/member/gb2260-200912.tsv. A first-level entry (code divisible by 10000) is a province with its short
// name ("北京", "内蒙古", "香港"); a second-level entry (divisible by 100) a city or a group such as "市辖区";
// any other a county.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Member {

struct RegionEntry {
    uint32_t code = 0;
    const char* name = "";
};

// Every entry in table order.
[[nodiscard]] std::span<const RegionEntry> regionTable();

// The first-level entries in table order.
[[nodiscard]] std::vector<RegionEntry> provinces();
// The second-level entries of a province: the same first two digits, divisible by 100, above its code.
[[nodiscard]] std::vector<RegionEntry> citiesOf(uint32_t provinceCode);
// The entries below a city: the same first four digits, above its code.
[[nodiscard]] std::vector<RegionEntry> countiesOf(uint32_t cityCode);

}  // namespace Member
