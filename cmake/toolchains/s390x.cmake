# SPDX-License-Identifier: Apache-2.0
# s390x (IBM Z, big-endian) with Debian's g++-s390x-linux-gnu, run under
# qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(WORDCRYPT_TRIPLE s390x-linux-gnu)
set(WORDCRYPT_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
