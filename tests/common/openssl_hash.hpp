// SPDX-License-Identifier: Apache-2.0
// OpenSSL's digests and HMAC as the hash tests' second implementation. Only
// for tests that link OpenSSL::Crypto.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <span>
#include <vector>

#include "wordcrypt/hash/hash.hpp"

namespace wordcrypt::testing {

// Maps the library's algorithm to OpenSSL's digest object. These objects are static to OpenSSL, so
// the caller does not free the result.
inline const EVP_MD* EvpDigest(Hash::Algorithm algorithm) {
    switch (algorithm) {
        case Hash::Algorithm::Sha1: return EVP_sha1();
        case Hash::Algorithm::Sha224: return EVP_sha224();
        case Hash::Algorithm::Sha256: return EVP_sha256();
        case Hash::Algorithm::Sha384: return EVP_sha384();
        case Hash::Algorithm::Sha512: return EVP_sha512();
        case Hash::Algorithm::Sha512_224: return EVP_sha512_224();
        case Hash::Algorithm::Sha512_256: return EVP_sha512_256();
    }
    // Reached only by a value outside the enumerators above. With no default case, compilers can
    // warn when an enumerator is added but not mapped.
    return nullptr;
}

inline std::vector<std::uint8_t> OpenSslDigest(Hash::Algorithm algorithm, std::span<const std::uint8_t> message) {
    // Sized for OpenSSL's largest digest, then cut to the length reported in `n`: 32 bytes for
    // SHA-256, 28 for SHA-512/224.
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(message.data(), message.size(), digest.data(), &n, EvpDigest(algorithm), nullptr);
    digest.resize(n);
    return digest;
}

inline std::vector<std::uint8_t> OpenSslHmac(Hash::Algorithm algorithm, std::span<const std::uint8_t> key,
                                             std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> mac(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    // An empty span may have a null data(), and OpenSSL's HMAC interface can give a null key a
    // meaning of its own. A real address with length 0 states an empty key plainly.
    static const std::uint8_t none = 0;
    HMAC(EvpDigest(algorithm), key.empty() ? &none : key.data(), static_cast<int>(key.size()),
         message.data(), message.size(), mac.data(), &n);
    mac.resize(n);
    return mac;
}

}  // namespace wordcrypt::testing
