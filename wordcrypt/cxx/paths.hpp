// SPDX-License-Identifier: Apache-2.0
// Which implementation paths run: the processor-specific code that the AES
// and big-number modules chose at their first use (for logs and reports).
//
// Each module chooses once per process, the fastest path the processor has
// unless an environment variable forces one: WORDCRYPT_AES_IMPL ("vaes",
// "aesni", "armv8", "ct64-avx512", "ct64-avx2", "ssse3", "ct64"),
// WORDCRYPT_GHASH_IMPL ("vpclmul", "pclmul", "pmull", "portable") and
// WORDCRYPT_BIGNUM_KERNELS ("bmi2-adx-ifma", "bmi2-adx", "portable", "best").
// A value that names no path this processor can run writes one line on the
// standard error naming the variable, its value and the valid values, and
// the default runs; every path gives the same results.
#pragma once

#include <string_view>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

// The name of the AES block implementation that runs, one of those above.
std::string_view aes_implementation();

// The name of the GHASH implementation that AES-GCM runs, one of those above.
std::string_view ghash_implementation();

// The name of the big-number kernels that run: "bmi2-adx-ifma", "bmi2-adx"
// or "portable".
std::string_view bignum_kernels();

// The names of the SHA-256 and SHA-512 compression paths that run
// ("sha-ni", "armv8-sha2", "portable"; "armv8-sha512", "avx2", "portable"),
// forced by WORDCRYPT_HASH_IMPL, a comma-separated list of names (each
// family takes the first of its own; see docs/hash.md).
std::string_view sha256_implementation();
std::string_view sha512_implementation();

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
