# SPDX-License-Identifier: Apache-2.0
# Shared part of the Debian cross toolchains: the GNU cross compiler for
# WORDCRYPT_TRIPLE with its C and C++ libraries under /usr/<triple>; the
# target's GMP and OpenSSL packages, which scripts/install-deps.sh --cross
# unpacks under /opt/wordcrypt-cross/<triple> (installing them as multiarch
# packages would tie the host's C library to the target's version); and qemu
# user emulation to run the target's programs, so that ctest works unchanged.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${WORDCRYPT_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${WORDCRYPT_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${WORDCRYPT_TRIPLE})

# Libraries and headers only from the target's directories, never the host's.
set(WORDCRYPT_CROSS_ROOT /opt/wordcrypt-cross/${WORDCRYPT_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${WORDCRYPT_TRIPLE} ${WORDCRYPT_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${WORDCRYPT_CROSS_ROOT}/usr/lib/${WORDCRYPT_TRIPLE}/pkgconfig)
# Debian puts the target-specific headers (gmp.h, openssl/configuration.h) in
# a directory named after the triple.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${WORDCRYPT_CROSS_ROOT}/usr/include/${WORDCRYPT_TRIPLE}")

# Programs are linked statically: qemu-user 7.2 hangs in the child of a fork()
# made by a dynamically linked aarch64 program, and the tests fork.
# (tests/CMakeLists.txt looks for the static GMP library accordingly.)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(OPENSSL_USE_STATIC_LIBS TRUE)

set(CMAKE_CROSSCOMPILING_EMULATOR ${WORDCRYPT_QEMU} -L /usr/${WORDCRYPT_TRIPLE})
