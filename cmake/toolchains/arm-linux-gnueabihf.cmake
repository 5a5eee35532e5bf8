# Cross build for 32-bit ARM Linux, hard-float ABI (Debian's armhf), run under
# qemu-user. long double there is binary64, so the software extended type is
# selected by itself.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-qemu.cmake)
