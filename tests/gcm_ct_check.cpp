// SPDX-License-Identifier: Apache-2.0
// Constant time, checked: AES-GCM seal and open on every pair of block and
// GHASH implementations, and the C++ layer's CBC decryption with its PKCS #7
// check (the streams and the whole-message AesEcb and AesCbc), with the
// key, the IV, the additional data, the text and the tag marked undefined
// for valgrind's memcheck, which then reports every branch and every memory
// address that depends on them. The library's sources are
// built into this program with WORDCRYPT_CT_VALIDATION, so that the one
// value the code may reveal, the outcome of the tag comparison (and of the
// padding check), is declassified where it is computed. Run it under
// `valgrind --error-exitcode=N`; without valgrind it checks only that the
// round trips give the data back.
#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/cxx/aesstream.hpp"

namespace {

using namespace wordcrypt;
using Bytes = std::vector<std::uint8_t>;

// Long enough for full groups of every implementation (16 blocks of the
// widest block runs, 8 of the aggregated GHASH) and a partial block; the
// pieces split a block.
constexpr std::size_t Length = 16 * 21 + 9;
constexpr std::size_t FirstPiece = 23;

void Secret(Bytes& bytes) { VALGRIND_MAKE_MEM_UNDEFINED(bytes.data(), bytes.size()); }

void Public(Bytes& bytes) { VALGRIND_MAKE_MEM_DEFINED(bytes.data(), bytes.size()); }

Bytes Filled(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed * 13 + i * 29);
    return b;
}

// Seals and opens one message (the IV of `ivBytes` bytes), then opens it
// with a changed tag; true when the first open succeeds with the data and
// the second fails.
bool Gcm(std::size_t keyBytes, std::size_t ivBytes, unsigned seed) {
    Bytes key = Filled(keyBytes, seed), iv = Filled(ivBytes, seed + 1), aad = Filled(37, seed + 2);
    Bytes data = Filled(Length, seed + 3);
    const Bytes expected = data;
    Secret(key);
    Secret(iv);
    Secret(aad);
    Secret(data);
    AES::AESkey k = AES::ExpandKey(key);
    AES::GCMstate s;
    Bytes cipher(Length), tag(16), plain(Length);
    const std::span<const std::uint8_t> in(data);
    bool ok = AES::GCMstart(s, k, iv) && AES::GCMaad(s, aad) &&
              AES::GCMencrypt(s, in.first(FirstPiece), cipher) &&
              AES::GCMencrypt(s, in.subspan(FirstPiece), std::span(cipher).subspan(FirstPiece)) &&
              AES::GCMfinish(s, tag);
    ok = ok && AES::GCMstart(s, k, iv) && AES::GCMaad(s, aad) && AES::GCMdecrypt(s, cipher, plain) &&
         AES::GCMcheck(s, tag);
    tag[3] ^= 1;
    const bool rejected = AES::GCMstart(s, k, iv) && AES::GCMaad(s, aad) && AES::GCMdecrypt(s, cipher, plain) &&
                          !AES::GCMcheck(s, tag);
    AES::ReleaseKey(k);
    Public(plain);
    return ok && rejected && plain == expected;
}

// PKCS #7 decryption through the C++ layer, by the streams and by the
// whole-message AesEcb and AesCbc (in place): the padding check reads the
// secret last block.
bool Pkcs7(unsigned seed) {
    Bytes key = Filled(16, seed), iv = Filled(16, seed + 1), data = Filled(Length, seed + 2);
    const Bytes expected = data;
    Secret(key);
    Secret(iv);
    Secret(data);
    const AesKey k(key);
    AesEncryptor enc(AesMode::Cbc, k, iv);
    Bytes cipher = enc.update(data);
    enc.finish(cipher);
    AesDecryptor dec(AesMode::Cbc, k, iv);
    Bytes plain = dec.update(cipher);
    dec.finish(plain);
    const AesEcb ecb(k);
    const AesCbc cbc(k);
    Bytes buffer = data;
    buffer.resize(aes_padded_size(Length));
    std::size_t n = ecb.encrypt(std::span(buffer).first(Length), buffer);
    n = ecb.decrypt(std::span(buffer).first(n), buffer);
    Bytes whole = cbc.decrypt(iv, cbc.encrypt(iv, std::span(buffer).first(n)));
    Public(plain);
    Public(whole);
    return plain == expected && whole == expected;
}

}  // namespace

int main() {
    AES::Init();
    int failures = 0;
    for (const AES::Impl::Implementation* path : AES::Impl::Available()) {
        AES::Impl::Force(*path);
        for (const AES::Ghash::Implementation* ghash : AES::Ghash::Available()) {
            AES::Ghash::Force(*ghash);
            for (const std::size_t keyBytes : {16u, 24u, 32u})
                for (const std::size_t ivBytes : {12u, 7u, 40u})
                    if (!Gcm(keyBytes, ivBytes, static_cast<unsigned>(keyBytes + ivBytes))) {
                        std::printf("%s/%s: AES-%zu-GCM, %zu-byte IV failed\n", path->name, ghash->name,
                                    8 * keyBytes, ivBytes);
                        ++failures;
                    }
            std::printf("%s/%s: GCM seal and open, with secret key, IV, data and tag\n", path->name, ghash->name);
        }
        if (!Pkcs7(3)) {
            std::printf("%s: CBC and ECB with the PKCS #7 check failed\n", path->name);
            ++failures;
        }
        std::printf("%s: PKCS #7 decryption (streams, AesEcb, AesCbc), with secret key, IV and data\n",
                    path->name);
    }
    return failures == 0 ? 0 : 1;
}
