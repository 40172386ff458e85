# The strict-POSIX fence: the target strict_posix compiles every product file as strict POSIX
# (no GNU, BSD or Apple extension of the C library), but the files of what a system does its own
# way (errors/system_<system>.cpp), so that no Linux-only call creeps into the rest, which every
# port shares. It builds nothing that is linked; CI builds it (tools/test-all.sh).
#
# g++ and clang++ define _GNU_SOURCE for C++ on Linux by themselves: it is undefined here. The
# engine's files are left out: they include no system header at all (console/engine/no_system
# fences them more strictly), and the C++ library's <atomic>, which they use, needs glibc's
# extensions itself.
set(_fenced_sources "")
foreach(_folder errors console numtext dialogue)
    get_property(_targets DIRECTORY ${PROJECT_SOURCE_DIR}/${_folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
        get_target_property(_type ${_target} TYPE)
        if(NOT _type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR _target STREQUAL "terminal_engine")
            continue()
        endif()
        get_target_property(_sources ${_target} SOURCES)
        get_target_property(_source_dir ${_target} SOURCE_DIR)
        foreach(_source IN LISTS _sources)
            if(NOT _source MATCHES "\\.cpp$" OR _source MATCHES "_(linux|freebsd|darwin)\\.cpp$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${_source_dir} NORMALIZE
                       OUTPUT_VARIABLE _path)
            if(_path IN_LIST _fenced_sources)
                continue()
            endif()
            list(APPEND _fenced_sources ${_path})
            # A file's own definitions (the version for the usage text) come along.
            get_source_file_property(_definitions ${_path} DIRECTORY ${_source_dir}
                                     COMPILE_DEFINITIONS)
            if(_definitions)
                set_source_files_properties(${_path} PROPERTIES COMPILE_DEFINITIONS
                                            "${_definitions}")
            endif()
        endforeach()
    endforeach()
endforeach()

add_library(strict_posix OBJECT EXCLUDE_FROM_ALL ${_fenced_sources})
target_compile_definitions(strict_posix PRIVATE _POSIX_C_SOURCE=200809L _XOPEN_SOURCE=700)
# Compiled to be checked, not run: no optimisation and no debug information, to keep it cheap.
target_compile_options(strict_posix PRIVATE -U_GNU_SOURCE -O0 -g0)
target_link_libraries(strict_posix PRIVATE project_warnings)
