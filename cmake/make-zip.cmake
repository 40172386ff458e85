# Packs the Windows zip from what `cmake --install` puts into a folder: the same bytes from every
# build of the same commit. The entries are the files alone, in sorted order, each with one time
# stamp (SOURCE_DATE_EPOCH when it is set, else the time of the last commit, else the first
# release's), written in UTC, whatever the build's time, time zone or umask.
# Usage: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DFOLDER=name -P make-zip.cmake
set(staging ${BUILD_DIR}/zip-staging)
file(REMOVE_RECURSE ${staging})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staging}/${FOLDER}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} 1797968700)  # 2026-12-22 19:45:00 UTC, the first release
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                        WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE commit_time
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
        if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
            set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
        endif()
    endif()
endif()
# string(TIMESTAMP) takes SOURCE_DATE_EPOCH for the current time.
string(TIMESTAMP stamp "%Y-%m-%d %H:%M:%S UTC" UTC)
# A zip keeps local times: with the zone set to UTC, the same entry times everywhere.
set(ENV{TZ} UTC)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${staging} ${staging}/*)
list(SORT files)
set(zip ${BUILD_DIR}/${FOLDER}.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip --mtime=${stamp} ${files}
                WORKING_DIRECTORY ${staging} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Packed ${zip}")
