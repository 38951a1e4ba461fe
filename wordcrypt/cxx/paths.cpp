// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/paths.hpp"

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"

namespace wordcrypt {

std::string_view aes_implementation() { return AES::Impl::Active().name; }

std::string_view bignum_kernels() { return BigNum::Kernels::CpuPathName(); }

}  // namespace wordcrypt
