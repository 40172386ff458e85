# The libFuzzer targets (HAROMSZOG_FUZZ, clang only): each is a test labelled `fuzz` that runs
# for a bounded time, and the code it reaches into carries the fuzzer's coverage.
if(HAROMSZOG_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HAROMSZOG_FUZZ needs clang's libFuzzer; this compiler is ${CMAKE_CXX_COMPILER_ID}")
endif()

# The libraries a fuzz target reaches into, compiled with the fuzzer's coverage.
function(fuzz_coverage)
    if(HAROMSZOG_FUZZ AND NOT WIN32)
        foreach(library ${ARGN})
            target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
        endforeach()
    endif()
endfunction()

# add_fuzz_target(NAME SOURCE file LIBRARIES library... ARGUMENTS argument...)
# The ARGUMENTS are libFuzzer's for the test's run, its time limit among them.
function(add_fuzz_target name)
    if(NOT HAROMSZOG_FUZZ OR WIN32)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "SOURCE" "LIBRARIES;ARGUMENTS")
    add_executable(${name} ${FUZZ_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES} project_warnings)
    add_test(NAME ${name} COMMAND ${name} ${FUZZ_ARGUMENTS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
