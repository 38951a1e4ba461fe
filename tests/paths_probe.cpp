// SPDX-License-Identifier: Apache-2.0
// Prints the paths that run, one per line: "aes <name>", "bignum <name>",
// "ghash <name>" (run by paths_test with the variables that force them).
#include <cstdio>
#include <string_view>

#include "wordcrypt/cxx/paths.hpp"

namespace {

void line(const char* family, std::string_view name) {
    std::printf("%s %.*s\n", family, static_cast<int>(name.size()), name.data());
}

}  // namespace

int main() {
    line("aes", wordcrypt::aes_implementation());
    line("bignum", wordcrypt::bignum_kernels());
    line("ghash", wordcrypt::ghash_implementation());
    return 0;
}
