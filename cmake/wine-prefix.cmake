# Makes the wine prefix of this build at configure time, so that the first test (and its test
# discovery, which has a time limit of its own) finds it ready.
if(CMAKE_CROSSCOMPILING_EMULATOR)
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} RESULT_VARIABLE _wine_prefix_result)
    if(NOT _wine_prefix_result EQUAL 0)
        message(WARNING "The wine prefix could not be made (${_wine_prefix_result}); tests under wine will fail.")
    endif()
endif()
