# 64-bit MIPS, little-endian, n64 calling convention;
# the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(HAROMSZOG_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(HAROMSZOG_RUNNER qemu-mips64el -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
