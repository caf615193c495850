# Cross build for 64-bit Arm (aarch64) with Debian's cross compilers
# (g++-aarch64-linux-gnu) against a sysroot of Debian's arm64 packages, as
# tools/arm64-sysroot makes it:
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake \
#         -DKS_ARM64_SYSROOT=$(tools/arm64-sysroot)
#
# KS_ARM64_SYSROOT may also come from the environment. Programs of the build
# that run during the build go through qemu-aarch64 (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(NOT KS_ARM64_SYSROOT AND DEFINED ENV{KS_ARM64_SYSROOT})
  set(KS_ARM64_SYSROOT "$ENV{KS_ARM64_SYSROOT}")
endif()
if(NOT KS_ARM64_SYSROOT OR NOT EXISTS "${KS_ARM64_SYSROOT}/usr/include")
  message(FATAL_ERROR "KS_ARM64_SYSROOT must name the arm64 sysroot (tools/arm64-sysroot prints it)")
endif()
# Try-compile projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KS_ARM64_SYSROOT)

set(CMAKE_SYSROOT "${KS_ARM64_SYSROOT}")
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The emulator finds the target's loader and libraries in the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${KS_ARM64_SYSROOT}")

set(CMAKE_FIND_ROOT_PATH "${KS_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files and puts the sysroot in front of
# the paths they give; install destinations taken from them strip it again
# (KsInstallLayout.cmake).
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR} "${KS_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${KS_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KS_ARM64_SYSROOT}")
