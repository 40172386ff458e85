# cmake -DBUILD_DIR=... -DWORK_DIR=... -P check_install.cmake
# Installs the build into a fresh prefix, and again under DESTDIR with the prefix /usr/local,
# and compares the files each time with the list of what is to be installed.
set(expected
    bin/haromszog
    share/doc/haromszog/LICENSE
    share/doc/haromszog/README.md
    share/doc/haromszog/docs/haromszog-dialogue.png
    share/doc/haromszog/docs/haromszog-web.png
    share/man/hu/man1/haromszog.1
    share/man/man1/haromszog.1)

function(check_installed root)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    list(SORT found)
    if(NOT found STREQUAL expected)
        message(FATAL_ERROR "installed under ${root}:\n  ${found}\nexpected:\n  ${expected}")
    endif()
    # Every picture the installed README shows is installed beside it.
    file(STRINGS "${root}/share/doc/haromszog/README.md" pictures REGEX "!\\[[^]]*\\]\\(")
    foreach(line ${pictures})
        string(REGEX REPLACE ".*!\\[[^]]*\\]\\(([^)]+)\\).*" "\\1" picture "${line}")
        if(NOT EXISTS "${root}/share/doc/haromszog/${picture}")
            message(FATAL_ERROR "the installed README shows ${picture}, which is not installed")
        endif()
    endforeach()
    execute_process(COMMAND test -x "${root}/bin/haromszog" RESULT_VARIABLE not_executable)
    if(not_executable)
        message(FATAL_ERROR "${root}/bin/haromszog is not executable")
    endif()
endfunction()

function(install_into prefix)
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                    RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install --prefix ${prefix} failed: ${result}")
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
install_into("${WORK_DIR}/prefix")
check_installed("${WORK_DIR}/prefix")

set(ENV{DESTDIR} "${WORK_DIR}/destdir")
install_into(/usr/local)
check_installed("${WORK_DIR}/destdir/usr/local")
file(GLOB outside LIST_DIRECTORIES true RELATIVE "${WORK_DIR}/destdir" "${WORK_DIR}/destdir/*")
if(NOT outside STREQUAL "usr")
    message(FATAL_ERROR "DESTDIR holds more than usr: ${outside}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
