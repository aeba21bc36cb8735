# The layer check on a small tree: green as it stands (direct and indirect dependencies are allowed, and
# a layer in a folder inside another), red with a planted upward include, with an include from tests/ and
# with an include across a layer in a folder inside another, naming the file and the header.
#
#   cmake -DCHECK=<check-layers.cmake> -DFIXTURE=<tests/data/layers> -DWORK=<scratch folder> -P ...

cmake_minimum_required(VERSION 3.25)

function(run_check expected_result out_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expected_result STREQUAL "pass" AND NOT result EQUAL 0)
        message(FATAL_ERROR "the check failed on a clean tree:\n${output}")
    endif()
    if(expected_result STREQUAL "fail" AND result EQUAL 0)
        message(FATAL_ERROR "the check passed a tree with an upward include:\n${output}")
    endif()
    set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

function(expect_mentions output text)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the check's output does not name \"${text}\":\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(COPY ${FIXTURE}/ DESTINATION ${WORK})
run_check(pass output)

# A header-only include from the foundation up to the top layer.
file(APPEND ${WORK}/base/Base.h "#include \"top/Top.h\"\n")
run_check(fail output)
expect_mentions("${output}" "base/Base.h: includes top/Top.h")
expect_mentions("${output}" "1 include(s) of a higher layer")

# An include one layer up, and one from the tests, reported beside it.
file(WRITE ${WORK}/middle/Uses.cpp "#include \"top/Top.h\"\n#  include \"tests/Helper.h\"\n")
run_check(fail output)
expect_mentions("${output}" "middle/Uses.cpp: includes top/Top.h")
expect_mentions("${output}" "middle/Uses.cpp: includes tests/Helper.h")
expect_mentions("${output}" "3 include(s) of a higher layer")

# A layer in a folder inside another: it may not include the layer above its own, nor be included from
# another layer.
file(APPEND ${WORK}/kit/base/Kit.h "#include \"middle/Middle.h\"\n")
file(APPEND ${WORK}/top/Top.cpp "#include \"kit/base/Kit.h\"\n")
run_check(fail output)
expect_mentions("${output}" "kit/base/Kit.h: includes middle/Middle.h, but kit/base/ may use only: kit/base, base")
expect_mentions("${output}" "top/Top.cpp: includes kit/base/Kit.h")
expect_mentions("${output}" "5 include(s) of a higher layer")

file(REMOVE_RECURSE ${WORK})
message(STATUS "the layer check passes the clean tree and names every upward include")
