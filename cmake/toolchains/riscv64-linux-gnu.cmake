# Cross build for 64-bit RISC-V Linux, run under qemu-user. long double there
# is IEEE binary128, so the software extended type is selected by itself.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-qemu.cmake)
