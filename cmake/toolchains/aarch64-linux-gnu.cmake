# Cross build for 64-bit ARM Linux, run under qemu-user. long double there has
# a 113-bit significand, so the software extended type is selected by itself.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-qemu.cmake)
