# 32-bit x86 with the x87 unit. An x86-64 machine runs these programs natively: the sysroot's
# own dynamic loader starts them with the sysroot's libraries. (qemu's x87 is not exact: it
# loses the denormal flag and stores a value even when the overflow fault is unmasked.)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(HAROMSZOG_CROSS_TRIPLET i686-linux-gnu)
set(HAROMSZOG_RUNNER /usr/${HAROMSZOG_CROSS_TRIPLET}/lib/ld-linux.so.2
    --library-path /usr/${HAROMSZOG_CROSS_TRIPLET}/lib)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
