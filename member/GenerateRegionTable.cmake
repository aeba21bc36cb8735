# Turns the administrative division list (tab-separated: source, revision, six-digit code, name; one header
# line) into the C++ table of the region drop-downs. First-level entries (codes divisible by 10000) get
# their short names: a province or municipality drops its "省" or "市" ("北京市" becomes "北京"); the
# autonomous regions and special administrative regions take theirs from the table below ("内蒙古自治区"
# becomes "内蒙古", "香港特别行政区" "香港"). A first-level name that neither shortens stops the build.
# Run as: cmake -DINPUT=<tsv> -DOUTPUT=<cpp> -P GenerateRegionTable.cmake

set(short_names
    "内蒙古自治区=内蒙古" "广西壮族自治区=广西" "西藏自治区=西藏" "宁夏回族自治区=宁夏" "新疆维吾尔自治区=新疆"
    "香港特别行政区=香港" "澳门特别行政区=澳门")

# The short name of the first-level entry `full`, into `out`.
function(short_province_name full out)
    foreach(pair IN LISTS short_names)
        string(FIND "${pair}" "=" split)
        string(SUBSTRING "${pair}" 0 ${split} long)
        if(long STREQUAL full)
            math(EXPR start "${split} + 1")
            string(SUBSTRING "${pair}" ${start} -1 short)
            set(${out} "${short}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    if(full MATCHES "^(.+)(省|市)$")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
    endif()
    message(FATAL_ERROR "${INPUT}: no short name for the province '${full}'")
endfunction()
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
        short_province_name("${name}" name)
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
