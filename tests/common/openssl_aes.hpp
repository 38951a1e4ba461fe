// SPDX-License-Identifier: Apache-2.0
// OpenSSL's EVP ciphers as the AES tests' second implementation: ECB and CBC
// in one call, PKCS #7 padding on or off; CTR; GCM sealing. Only for tests
// that link OpenSSL::Crypto.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tests/common/aes_stream.hpp"

namespace wordcrypt::testing {

inline const EVP_CIPHER* EvpCipher(bool cbc, std::size_t keyBytes) {
    switch (keyBytes) {
        case 16:
            return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24:
            return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        default:
            return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
}

struct EvpResult {
    Bytes out;
    bool ok;  // false when the final step failed (bad padding, partial block)
};

// `input` through OpenSSL with the direction, mode and padding of `s`; the IV
// is read only for CBC. A failed final step leaves what the update produced.
inline EvpResult OpenSsl(const Setting& s, const Bytes& key, const Bytes& iv, const Bytes& input) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), EvpCipher(s.cbc, key.size()), nullptr, key.data(),
                                s.cbc ? iv.data() : nullptr, s.decrypt ? 0 : 1),
              1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(ctx.get(), s.fullpadding ? 1 : 0), 1);
    Bytes out(input.size() + 32);
    const std::uint8_t none = 0;
    int n1 = 0;
    int n2 = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n1, input.empty() ? &none : input.data(),
                               static_cast<int>(input.size())),
              1);
    const bool ok = EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) == 1;
    out.resize(static_cast<std::size_t>(n1 + (ok ? n2 : 0)));
    return {out, ok};
}

inline const EVP_CIPHER* EvpCtr(std::size_t keyBytes) {
    return keyBytes == 16 ? EVP_aes_128_ctr() : keyBytes == 24 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
}

inline const EVP_CIPHER* EvpGcm(std::size_t keyBytes) {
    return keyBytes == 16 ? EVP_aes_128_gcm() : keyBytes == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
}

using EvpContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-CTR from the 16-byte first counter block (128-bit increment).
inline Bytes OpenSslCtr(const Bytes& key, const Bytes& counter, const Bytes& input) {
    const EvpContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EvpCtr(key.size()), nullptr, key.data(), counter.data()), 1);
    Bytes out(input.size() + 16);
    const std::uint8_t none = 0;
    int n = 0;
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &n, input.empty() ? &none : input.data(),
                                static_cast<int>(input.size())),
              1);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// AES-GCM: the ciphertext followed by the first `tagBytes` bytes of the tag.
inline Bytes OpenSslGcmSeal(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& plain,
                            std::size_t tagBytes) {
    const EvpContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EvpGcm(key.size()), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data()), 1);
    int n = 0;
    if (!aad.empty()) {
        EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())), 1);
    }
    Bytes out(plain.size() + 16);
    int m = 0;
    if (!plain.empty()) {
        EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &m, plain.data(), static_cast<int>(plain.size())), 1);
    }
    int f = 0;
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + m, &f), 1);
    out.resize(static_cast<std::size_t>(m + f));
    Bytes tag(16);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()), 1);
    out.insert(out.end(), tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tagBytes));
    return out;
}

}  // namespace wordcrypt::testing
