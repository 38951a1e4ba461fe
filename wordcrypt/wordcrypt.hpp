// SPDX-License-Identifier: Apache-2.0
// The C++ interface of wordcrypt: values that release what they own and
// exceptions for misuse, over the module interfaces (bignum/, primes/, rsa/,
// aes/, hash/), which stay available beside it.
//
//   wordcrypt::Number                       signed big integers, with gcd, inverse,
//                                           sqrt, is_probable_prime, ... beside it
//   wordcrypt::literals::operator""_n       123_n, 0xFF_n
//   wordcrypt::live_numbers(), live_bytes() the numbers alive in the process
//   wordcrypt::RsaKey                       RSA keys, encryption, decryption
//   wordcrypt::AesEncryptor, AesDecryptor   AES streams, ECB or CBC
//   wordcrypt::aes_cbc_encrypt, aes_cbc_decrypt
//   wordcrypt::AesKey                       an AES key expanded once
//   wordcrypt::AesGcm, AesCtr               AES-GCM (authenticated), AES-CTR
//   wordcrypt::Sha256 (and the other SHA-2 functions, Sha1), sha256(),
//   Hmac<H>, hmac<H>(), hkdf<H>()          hashing, MACs and key derivation
//   wordcrypt::RandomSource, SystemRandom, HmacDrbg   random sources
//   wordcrypt::version()                    the library's version (version.hpp)
//   wordcrypt::aes_implementation(), bignum_kernels()  the paths that run
//   wordcrypt::RsaPrivateKey, RsaPublicKey  RSA for real secrets: OAEP, PSS,
//                                           PKCS #1 v1.5 signatures, key files
//   wordcrypt::secure_bytes, secure_vector  buffers wiped when released
#pragma once

#include "wordcrypt/cxx/aesgcm.hpp"
#include "wordcrypt/cxx/aeskey.hpp"
#include "wordcrypt/cxx/aesstream.hpp"
#include "wordcrypt/cxx/hash.hpp"
#include "wordcrypt/cxx/number.hpp"
#include "wordcrypt/cxx/paths.hpp"
#include "wordcrypt/cxx/random.hpp"
#include "wordcrypt/cxx/rsa.hpp"
#include "wordcrypt/cxx/rsakey.hpp"
#include "wordcrypt/cxx/secure.hpp"
#include "wordcrypt/version.hpp"
