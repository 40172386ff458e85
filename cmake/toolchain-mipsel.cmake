# 32-bit MIPS, little-endian, o32 calling convention;
# the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(HAROMSZOG_CROSS_TRIPLET mipsel-linux-gnu)
set(HAROMSZOG_RUNNER qemu-mipsel -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
