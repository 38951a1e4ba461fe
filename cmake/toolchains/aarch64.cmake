# SPDX-License-Identifier: Apache-2.0
# aarch64 (ARMv8-A, little-endian) with Debian's g++-aarch64-linux-gnu, run
# under qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(WORDCRYPT_TRIPLE aarch64-linux-gnu)
set(WORDCRYPT_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
