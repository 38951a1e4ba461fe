// SPDX-License-Identifier: Apache-2.0
// The C++ interface of wordcrypt: values that release what they own and
// exceptions for misuse, over the module interfaces (bignum/, primes/, rsa/,
// aes/), which stay available beside it.
//
//   wordcrypt::Number                       signed big integers, with gcd, inverse,
//                                           sqrt, is_probable_prime, ... beside it
//   wordcrypt::literals::operator""_n       123_n, 0xFF_n
//   wordcrypt::live_numbers(), live_bytes() the numbers alive in the process
//   wordcrypt::RsaKey                       RSA keys, encryption, decryption
//   wordcrypt::AesEncryptor, AesDecryptor   AES streams, ECB or CBC
//   wordcrypt::aes_cbc_encrypt, aes_cbc_decrypt
#pragma once

#include "wordcrypt/cxx/aesstream.hpp"
#include "wordcrypt/cxx/number.hpp"
#include "wordcrypt/cxx/rsakey.hpp"
