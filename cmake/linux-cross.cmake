# Cross build for Linux on another processor with Debian's cross compiler for TRIPLET, included
# by the toolchain files of the targets. The target's C library and C++ run-time lie in the
# compiler's own sysroot; the tests run through HAROMSZOG_RUNNER, which finds them there.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${HAROMSZOG_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${HAROMSZOG_CROSS_TRIPLET}-g++)
set(HAROMSZOG_CROSS_SYSROOT /usr/${HAROMSZOG_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH ${HAROMSZOG_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every test, and every program or helper that a test starts, runs through this command.
set(CMAKE_CROSSCOMPILING_EMULATOR ${HAROMSZOG_RUNNER})
