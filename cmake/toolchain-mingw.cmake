# Cross build of the Windows program with mingw-w64 on Linux; the results run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: GoogleTest needs std::mutex, which the win32 model of GCC 12 lacks.
# The program itself starts no thread; the static link keeps winpthread inside the .exe.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A self-contained .exe: the C and C++ run-times are linked in, no mingw DLL is needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# <windows.h> without its min/max macros and the rarely used parts.
set(CMAKE_CXX_FLAGS_INIT "-DWIN32_LEAN_AND_MEAN -DNOMINMAX")

# Tests and test discovery run the .exe files under wine in a private prefix of this build.
get_filename_component(_haromszog_tools "${CMAKE_CURRENT_LIST_DIR}/../tools" ABSOLUTE)
# A test program whose run wine's loader spoils at exit is run once more (tools/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${_haromszog_tools}/wine-run.sh;--again-after-loader-fault;${CMAKE_BINARY_DIR}/wineprefix")
