/*
 * Builds the province, city and county lists by scanning the whole compiled region table with a
 * code test, keeping table order.
 */
#include "member/RegionTable.h"

namespace Member {

// The generated table (RegionTableData.cpp).
extern const RegionEntry kRegionEntries[3520];

namespace {

// This is a linear pass over every entry on each call.
std::vector<RegionEntry> entriesWhere(auto&& wanted) {
    std::vector<RegionEntry> found;
    for (const RegionEntry& entry : regionTable())
        if (wanted(entry.code)) found.push_back(entry);
    return found;
}

}  // namespace

std::span<const RegionEntry> regionTable() {
    return kRegionEntries;
}

std::vector<RegionEntry> provinces() {
    return entriesWhere([](uint32_t code) { return code % 10000 == 0; });
}

std::vector<RegionEntry> citiesOf(uint32_t provinceCode) {
    return entriesWhere([provinceCode](uint32_t code) {
        // code > provinceCode drops the province itself: for 430000 the test keeps 430100 and
        // 430200, but not 430101.
        return code / 10000 == provinceCode / 10000 && code % 100 == 0 && code > provinceCode;
    });
}

std::vector<RegionEntry> countiesOf(uint32_t cityCode) {
    // For 430100 it keeps 430101 onward up to 430199, never the city itself.
    return entriesWhere([cityCode](uint32_t code) { return code / 100 == cityCode / 100 && code > cityCode; });
}

}  // namespace Member
