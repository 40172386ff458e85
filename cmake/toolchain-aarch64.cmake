# 64-bit Arm, little-endian; the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HAROMSZOG_CROSS_TRIPLET aarch64-linux-gnu)
set(HAROMSZOG_RUNNER qemu-aarch64 -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
