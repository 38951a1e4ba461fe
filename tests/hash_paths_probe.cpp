// SPDX-License-Identifier: Apache-2.0
// Prints the SHA-2 paths that run, "sha256 <name>" and "sha512 <name>" on a
// line each (run by cxx_hash_test with WORDCRYPT_HASH_IMPL values).
#include <cstdio>

#include "wordcrypt/cxx/paths.hpp"

int main() {
    const std::string_view sha256 = wordcrypt::sha256_implementation();
    const std::string_view sha512 = wordcrypt::sha512_implementation();
    std::printf("sha256 %.*s\nsha512 %.*s\n", static_cast<int>(sha256.size()), sha256.data(),
                static_cast<int>(sha512.size()), sha512.data());
    return 0;
}
