# 64-bit RISC-V (RV64GC);
# the programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(HAROMSZOG_CROSS_TRIPLET riscv64-linux-gnu)
set(HAROMSZOG_RUNNER qemu-riscv64 -L /usr/${HAROMSZOG_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
