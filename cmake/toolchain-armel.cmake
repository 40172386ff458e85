# 32-bit Arm with the soft-float calling convention, for older boards (ARMv5TE);
# the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(HAROMSZOG_CROSS_TRIPLET arm-linux-gnueabi)
set(HAROMSZOG_RUNNER qemu-arm -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
