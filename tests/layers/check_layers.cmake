# Fails when a source file includes a header of a layer above its own, as drawn in the
# architecture: app/ on ui/, report/ and texts/, on store/, on kit/. Arrows point down only.
#
#   cmake -DROOT=<source tree> [-DEXPECT=<file>] -P check_layers.cmake
#
# Every violation is printed as "<file> -> <include>". With EXPECT, the script passes only when the
# violations are exactly the lines of that file (so the check itself can be tested on a fixture).

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<source tree> [-DEXPECT=<file>] -P check_layers.cmake")
endif()

# One rule per line: "folder|denied|allowed". A file under `folder` may not include a header
# whose path starts with one of `denied`, unless it also starts with one of `allowed`. Rules add up:
# a file in kit/dataset obeys both kit's rule and kit/dataset's. "<Q" is any Qt header.
set(rules
    "app|tests/ bench/ fuzz/|"
    "ui|app/ tests/ bench/ fuzz/|"
    "report|app/ ui/ tests/ bench/ fuzz/|"
    "texts|app/ ui/ report/ store/ tests/ bench/ fuzz/|"
    "store|app/ ui/ report/ texts/ kit/ tests/ bench/ fuzz/ <Q|kit/dataset/"
    "kit|app/ ui/ report/ texts/ store/ tests/ bench/ fuzz/|"
    "kit/dataset|kit/ <Q|kit/dataset/"
    "kit/text|kit/|kit/dataset/ kit/text/"
)

file(GLOB_RECURSE sources RELATIVE ${ROOT} LIST_DIRECTORIES false
    ${ROOT}/app/* ${ROOT}/ui/* ${ROOT}/report/* ${ROOT}/texts/* ${ROOT}/store/* ${ROOT}/kit/*)
list(FILTER sources INCLUDE REGEX "\\.(h|hpp|cpp|cc)$")
list(SORT sources)

set(found "")
foreach(source IN LISTS sources)
    get_filename_component(folder ${source} DIRECTORY)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*$" "\\1" token "${line}")
        string(REGEX REPLACE "^.(.*).$" "\\1" path "${token}")
        set(bad FALSE)
        if(path MATCHES "(^|/)\\.\\./")
            set(bad TRUE)  # a relative path out of the folder dodges the rules
        endif()
        if(token MATCHES "^\"" AND EXISTS ${ROOT}/${folder}/${path})
            set(path ${folder}/${path})  # a header beside the file, named without its folder
        endif()
        foreach(rule IN LISTS rules)
            string(REPLACE "|" ";" parts "${rule}")
            list(GET parts 0 scope)
            list(GET parts 1 denied)
            list(GET parts 2 allowed)
            if(NOT (folder STREQUAL scope OR folder MATCHES "^${scope}/"))
                continue()
            endif()
            string(REPLACE " " ";" denied "${denied}")
            string(REPLACE " " ";" allowed "${allowed}")
            foreach(prefix IN LISTS denied)
                if(prefix MATCHES "^<")
                    string(FIND "${token}" "${prefix}" at)
                else()
                    string(FIND "${path}" "${prefix}" at)
                endif()
                if(at EQUAL 0)
                    set(bad TRUE)
                    foreach(exception IN LISTS allowed)
                        string(FIND "${path}" "${exception}" at)
                        if(at EQUAL 0)
                            set(bad FALSE)
                        endif()
                    endforeach()
                endif()
                if(bad)
                    break()
                endif()
            endforeach()
            if(bad)
                break()
            endif()
        endforeach()
        if(bad)
            list(APPEND found "${source} -> ${token}")
        endif()
    endforeach()
endforeach()

foreach(violation IN LISTS found)
    message("${violation}")
endforeach()
if(EXPECT)
    file(STRINGS ${EXPECT} expected)
    if(NOT found STREQUAL expected)
        string(REPLACE ";" "\n  " expected_text "${expected}")
        message(FATAL_ERROR "expected exactly these violations:\n  ${expected_text}")
    endif()
elseif(found)
    list(LENGTH found count)
    message(FATAL_ERROR "${count} include(s) point up a layer or out of the program's folders")
endif()
