# Cross build for 32-bit x86 Linux (Debian's i386: i686, no SSE assumed, so
# the x87 does every binary64 operation). What it builds runs natively on an
# x86-64 Linux kernel, no emulator needed. long double there is the x87
# format, but the x87 kernel is x86-64 only: the software extended type runs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The loader and libraries of the cross sysroot, so that the binaries run
# without the i386 libraries installed on the build machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
