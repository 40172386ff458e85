# 64-bit IBM Z, big-endian; the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(HAROMSZOG_CROSS_TRIPLET s390x-linux-gnu)
set(HAROMSZOG_RUNNER qemu-s390x -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
