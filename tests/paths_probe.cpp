// SPDX-License-Identifier: Apache-2.0
// Prints the paths that run, one per line: "aes <name>", "bignum <name>"
// (run by paths_test with the variables that force them).
#include <cstdio>

#include "wordcrypt/cxx/paths.hpp"

int main() {
    const std::string_view aes = wordcrypt::aes_implementation();
    const std::string_view bignum = wordcrypt::bignum_kernels();
    std::printf("aes %.*s\nbignum %.*s\n", static_cast<int>(aes.size()), aes.data(), static_cast<int>(bignum.size()),
                bignum.data());
    return 0;
}
