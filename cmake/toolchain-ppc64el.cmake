# 64-bit POWER, little-endian (POWER8 and later);
# the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(HAROMSZOG_CROSS_TRIPLET powerpc64le-linux-gnu)
set(HAROMSZOG_RUNNER qemu-ppc64le -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
