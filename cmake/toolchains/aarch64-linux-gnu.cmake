# Cross build for 64-bit ARM Linux (the Debian-based phones) with Debian's cross compiler and the
# multi-arch libraries under /usr/lib/aarch64-linux-gnu (scripts/setup --arm64 installs both).
# The programs built here run on this machine through qemu-user, so the build can run its own
# tools and CTest can run the suite.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multi-arch keeps both architectures under /usr: headers are shared, libraries sit in their
# architecture's folder, which CMAKE_LIBRARY_ARCHITECTURE puts first. No sysroot to re-root into.
# The wrapper reads only the aarch64 .pc files, so no amd64 library can slip into a link line.
set(PKG_CONFIG_EXECUTABLE /usr/bin/aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for aarch64")

find_program(GW_QEMU_AARCH64 qemu-aarch64-static)
if(GW_QEMU_AARCH64)
  # The loader must be the one of the arm64 libc the program loads, /lib/ld-linux-aarch64.so.1
  # (libc6:arm64). The cross compiler's copy under /usr/aarch64-linux-gnu is an older build:
  # with it the program loads /lib/aarch64-linux-gnu/libc.so.6 all the same, and the mismatched
  # pair hangs in the first pthread_create.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${GW_QEMU_AARCH64};-L;/")
endif()
