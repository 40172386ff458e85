# 32-bit Arm with the hardware floating-point calling convention (ARMv7);
# the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(HAROMSZOG_CROSS_TRIPLET arm-linux-gnueabihf)
set(HAROMSZOG_RUNNER qemu-arm -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
