# Cross build for little-endian 64-bit POWER Linux (Debian's ppc64el), run
# under qemu-user. long double there is IBM double-double, so the software
# extended type is selected by itself.
set(CMAKE_SYSTEM_PROCESSOR powerpc64le)
set(QEMU_NAME qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-qemu.cmake)
