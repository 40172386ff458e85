# The native x86-64 program that the browser tests compare the page with, brought up to date
# at every build of the page: the default preset's build when it is configured (so CI, which
# builds it first, compiles nothing twice), otherwise a program-only build of its own beside
# the page's (no GoogleTest needed). LINK then names the program the tests run.
#
#   cmake -DSOURCE_DIR=... -DDEFAULT_BUILD=... -DOWN_BUILD=... -DLINK=... -P native_program.cmake
foreach(variable SOURCE_DIR DEFAULT_BUILD OWN_BUILD LINK)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "native_program.cmake needs -D${variable}=...")
    endif()
endforeach()

if(EXISTS ${DEFAULT_BUILD}/CMakeCache.txt)
    set(build ${DEFAULT_BUILD})
else()
    set(build ${OWN_BUILD})
    if(NOT EXISTS ${OWN_BUILD}/CMakeCache.txt)
        message(STATUS "No default build to compare the page with: the native program is built "
                       "in ${OWN_BUILD}")
        # The environment of the page's build (its emscripten) is not the native compiler's.
        unset(ENV{CMAKE_TOOLCHAIN_FILE})
        unset(ENV{CXX})
        execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${OWN_BUILD} -G Ninja
                                -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++
                                -DHAROMSZOG_TESTS=OFF
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target haromszog
                COMMAND_ERROR_IS_FATAL ANY)
file(CREATE_LINK ${build}/haromszog ${LINK} SYMBOLIC)
