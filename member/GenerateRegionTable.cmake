# Turns the administrative division list (tab-separated: source, revision, six-digit code, name; one header
# line) into the C++ table of the region drop-downs. First-level entries (codes divisible by 10000) get
# their short names: "北京市" becomes "北京", "内蒙古自治区" "内蒙古", "香港特别行政区" "香港".
# Run as: cmake -DINPUT=<tsv> -DOUTPUT=<cpp> -P GenerateRegionTable.cmake
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
list(POP_FRONT lines header)
if(NOT header MATCHES "^Source\tRevision\tCode\tName$")
    message(FATAL_ERROR "${INPUT}: unexpected header line '${header}'")
endif()

set(entries "")
set(count 0)
foreach(line IN LISTS lines)
    if(line STREQUAL "")
        continue()
    endif()
    if(NOT line MATCHES "^[^\t]*\t[^\t]*\t([1-9][0-9][0-9][0-9][0-9][0-9])\t([^\t\"\\\\]+)$")
        message(FATAL_ERROR "${INPUT}: bad line '${line}'")
    endif()
    set(code "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(code MATCHES "0000$")
        string(REGEX REPLACE "(特别行政区|维吾尔自治区|壮族自治区|回族自治区|自治区|省|市)$" "" name "${name}")
    endif()
    string(APPEND entries "    {${code}, \"${name}\"},\n")
    math(EXPR count "${count} + 1")
endforeach()

get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${source} by GenerateRegionTable.cmake; do not edit.
#include \"member/RegionTable.h\"

namespace Member {

extern const RegionEntry kRegionEntries[${count}];
const RegionEntry kRegionEntries[${count}] = {
${entries}};

}  // namespace Member
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
