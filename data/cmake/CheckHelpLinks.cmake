# Installs the project into a fresh folder and fails when a help document
# there refers (img src, a href) to a local file that is not installed beside it.
#   cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<empty scratch folder> -P CheckHelpLinks.cmake

if(NOT BUILD_DIR OR NOT WORK_DIR)
    message(FATAL_ERROR "BUILD_DIR and WORK_DIR are needed")
endif()
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${prefix} failed")
endif()

set(help ${prefix}/share/quellmark/help)
file(GLOB_RECURSE documents ${help}/*.html)
if(NOT documents)
    message(FATAL_ERROR "no help document is installed in ${help}")
endif()

set(broken "")
set(checked 0)
foreach(document IN LISTS documents)
    file(READ ${document} html)
    get_filename_component(folder ${document} DIRECTORY)
    # Attribute values in double or single quotes; a line break inside an
    # attribute does not hide it.
    string(REGEX MATCHALL "(src|href)[ \t\r\n]*=[ \t\r\n]*(\"[^\"]*\"|'[^']*')" references "${html}")
    foreach(reference IN LISTS references)
        string(REGEX REPLACE "^[^=]*=[ \t\r\n]*.(.*).$" "\\1" target "${reference}")
        # Another site, a mail address, a script, or a place in this document.
        if(target MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:" OR target MATCHES "^#" OR target STREQUAL "")
            continue()
        endif()
        string(REGEX REPLACE "[?#].*$" "" path "${target}")
        if(IS_ABSOLUTE "${path}")
            set(file "${path}")
        else()
            set(file "${folder}/${path}")
        endif()
        math(EXPR checked "${checked} + 1")
        if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
            file(RELATIVE_PATH shown ${prefix} ${document})
            list(APPEND broken "${shown}: ${target}")
        endif()
    endforeach()
endforeach()

if(broken)
    list(JOIN broken "\n  " lines)
    message(FATAL_ERROR "help documents refer to files that are not installed:\n  ${lines}")
endif()
message(STATUS "${checked} local references in the installed help, all installed")
