// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/paths.hpp"

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/hash/hash_impl.hpp"

namespace wordcrypt {

// Asks the AES, GHASH, big-number and hash modules for the name of the path they report as active
// and passes it on unchanged; nothing is chosen, cached or computed here.
std::string_view aes_implementation() { return AES::Impl::Active().name; }

std::string_view ghash_implementation() { return AES::Ghash::Active().name; }

std::string_view bignum_kernels() { return BigNum::Kernels::CpuPathName(); }

std::string_view sha256_implementation() { return Hash::Impl::Active256().name; }

std::string_view sha512_implementation() { return Hash::Impl::Active512().name; }

}  // namespace wordcrypt
