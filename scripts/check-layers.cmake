# Fails when a source file of a layer includes a header of a layer it may not use.
#
#   cmake -DROOT=<source tree> -P scripts/check-layers.cmake
#
# The layers and what each depends on come from the layer table of <ROOT>/docs/ARCHITECTURE.md (its
# "depends on" column; names that are not layer folders, such as Qt or SQLite, are ignored). A layer may
# include its own headers and those of every layer it depends on, directly or through another layer.
# A layer's folder may sit inside another folder (`testkit/protocol/`); a file or header belongs to the
# layer with the longest folder that holds it. tests/, bench/ and fuzz/ are above every layer. Prints one
# line per offending include.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check-layers.cmake")
endif()

set(table_file "${ROOT}/docs/ARCHITECTURE.md")
if(NOT EXISTS "${table_file}")
    message(FATAL_ERROR "no layer table: ${table_file} is missing")
endif()

# The rows of the table under "## Layers": | `folder/` | library | what it holds | depends on |
file(STRINGS "${table_file}" rows ENCODING UTF-8 REGEX "^\\| `[a-z_]+(/[a-z_]+)*/` \\|")
set(layers "")
foreach(row IN LISTS rows)
    string(REGEX MATCH "^\\| `([a-z_]+(/[a-z_]+)*)/`" _ "${row}")
    set(layer "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\\|([^|]*)\\|[ ]*$" _ "${row}")
    string(REPLACE "," ";" named "${CMAKE_MATCH_1}")
    set(direct_${layer} "")
    foreach(name IN LISTS named)
        string(STRIP "${name}" name)
        list(APPEND direct_${layer} "${name}")
    endforeach()
    list(APPEND layers "${layer}")
endforeach()
if(NOT layers)
    message(FATAL_ERROR "no layer rows found in ${table_file}")
endif()

# Keep only the names that are layers, then close over the dependencies.
foreach(layer IN LISTS layers)
    set(kept "")
    foreach(name IN LISTS direct_${layer})
        if(name IN_LIST layers)
            list(APPEND kept "${name}")
        endif()
    endforeach()
    set(direct_${layer} "${kept}")
endforeach()
foreach(layer IN LISTS layers)
    set(allowed_${layer} "${layer}")
    set(pending "${direct_${layer}}")
    while(pending)
        list(POP_FRONT pending next)
        if(NOT next IN_LIST allowed_${layer})
            list(APPEND allowed_${layer} "${next}")
            list(APPEND pending ${direct_${next}})
        endif()
    endwhile()
endforeach()

set(above_every_layer tests bench fuzz)

# The layer (or folder above every layer) with the longest folder that holds `path`, or "".
function(owning_layer path out_var)
    set(owner "")
    set(owner_length 0)
    foreach(folder IN LISTS layers above_every_layer)
        string(LENGTH "${folder}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${folder}/" AND length GREATER owner_length)
            set(owner "${folder}")
            set(owner_length ${length})
        endif()
    endforeach()
    set(${out_var} "${owner}" PARENT_SCOPE)
endfunction()

set(offences 0)
foreach(layer IN LISTS layers)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}"
        "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.hpp" "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.in")
    foreach(source IN LISTS sources)
        owning_layer("${source}" source_layer)
        if(NOT source_layer STREQUAL layer)
            continue()  # checked with the inner layer that holds it
        endif()
        file(STRINGS "${ROOT}/${source}" includes ENCODING UTF-8 REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "\"([a-z_]+/[^\"]*)\"" _ "${line}")
            set(header "${CMAKE_MATCH_1}")
            owning_layer("${header}" folder)
            if(folder)
                if(NOT folder IN_LIST allowed_${layer})
                    list(JOIN allowed_${layer} ", " may_use)
                    message(STATUS "${source}: includes ${header}, but ${layer}/ may use only: ${may_use}")
                    math(EXPR offences "${offences} + 1")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(offences GREATER 0)
    message(FATAL_ERROR "${offences} include(s) of a higher layer")
endif()
list(LENGTH layers layer_count)
message(STATUS "layers respected (${layer_count} layers)")
