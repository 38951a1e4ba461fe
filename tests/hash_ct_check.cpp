// SPDX-License-Identifier: Apache-2.0
// Constant time, checked: HMAC over every hash function, on every
// compression path, with the key and the message marked undefined for
// valgrind's memcheck, which then reports every branch and every memory
// address that depends on them; HKDF and HMAC_DRBG likewise with their
// secret inputs. Keys below, at and above the block size; messages that end
// inside a block and at its end. Run it under `valgrind --error-exitcode=N`;
// without valgrind the marks do nothing and it checks only that the secret
// and the public runs agree. Valgrind's CPUID hides the SHA extensions, so
// under memcheck the paths it runs are those without them.
#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/hash/hash_impl.hpp"

namespace {

using namespace wordcrypt;
using Bytes = std::vector<std::uint8_t>;

void Secret(Bytes& bytes) { VALGRIND_MAKE_MEM_UNDEFINED(bytes.data(), bytes.size()); }

void Public(Bytes& bytes) { VALGRIND_MAKE_MEM_DEFINED(bytes.data(), bytes.size()); }

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 7 + i * 13);
    return bytes;
}

// The MAC with the key and message secret, then declassified.
Bytes SecretHmac(Hash::Algorithm algorithm, Bytes key, Bytes message) {
    Secret(key);
    Secret(message);
    Bytes mac(Hash::DigestBytes(algorithm));
    Hash::Hmac(algorithm, key, message, mac);
    Public(mac);
    return mac;
}

bool CheckHmac(Hash::Algorithm algorithm) {
    const std::size_t block = Hash::BlockBytes(algorithm);
    bool ok = true;
    for (const std::size_t keyLength : {std::size_t{16}, block, block + 9})
        for (const std::size_t messageLength : {std::size_t{0}, std::size_t{3}, block - 9, 2 * block + 5}) {
            const Bytes key = Pattern(keyLength, static_cast<std::uint8_t>(keyLength));
            const Bytes message = Pattern(messageLength, static_cast<std::uint8_t>(messageLength + 1));
            Bytes expected(Hash::DigestBytes(algorithm));
            Hash::Hmac(algorithm, key, message, expected);
            ok = ok && SecretHmac(algorithm, key, message) == expected;
        }
    return ok;
}

// HKDF with secret input keying material, and HMAC_DRBG with secret entropy.
bool CheckHkdfAndDrbg() {
    Bytes ikm = Pattern(40, 3);
    const Bytes salt = Pattern(13, 4);
    const Bytes info = Pattern(10, 5);
    Bytes plain(100), secret(100);
    Bytes prk(32);
    Hash::HkdfExtract(Hash::Algorithm::Sha256, salt, ikm, prk);
    Hash::HkdfExpand(Hash::Algorithm::Sha256, prk, info, plain);
    Secret(ikm);
    Hash::HkdfExtract(Hash::Algorithm::Sha256, salt, ikm, prk);
    Hash::HkdfExpand(Hash::Algorithm::Sha256, prk, info, secret);
    Public(secret);

    Bytes entropy = Pattern(32, 6);
    Bytes drawn(200), drawnSecret(200);
    Hash::DrbgState state;
    Hash::DrbgStart(state, Hash::Algorithm::Sha256, entropy, {}, {});
    Hash::DrbgGenerate(state, drawn, {});
    Secret(entropy);
    Hash::DrbgStart(state, Hash::Algorithm::Sha256, entropy, {}, {});
    Hash::DrbgGenerate(state, drawnSecret, {});
    Public(drawnSecret);
    Hash::DrbgWipe(state);
    return plain == secret && drawn == drawnSecret;
}

}  // namespace

int main() {
    int failures = 0;
    const auto p256 = Hash::Impl::Available256();
    const auto p512 = Hash::Impl::Available512();
    const std::size_t sets = p256.size() > p512.size() ? p256.size() : p512.size();
    for (std::size_t i = 0; i < sets; ++i) {
        const auto& a = *p256[i < p256.size() ? i : p256.size() - 1];
        const auto& b = *p512[i < p512.size() ? i : p512.size() - 1];
        Hash::Impl::Force(a);
        Hash::Impl::Force(b);
        for (const Hash::Algorithm algorithm :
             {Hash::Algorithm::Sha1, Hash::Algorithm::Sha224, Hash::Algorithm::Sha256, Hash::Algorithm::Sha384,
              Hash::Algorithm::Sha512, Hash::Algorithm::Sha512_224, Hash::Algorithm::Sha512_256})
            if (!CheckHmac(algorithm)) {
                std::printf("%s / %s: HMAC %d differs with secret inputs\n", a.name, b.name,
                            static_cast<int>(algorithm));
                ++failures;
            }
        if (!CheckHkdfAndDrbg()) {
            std::printf("%s / %s: HKDF or HMAC_DRBG differs with secret inputs\n", a.name, b.name);
            ++failures;
        }
        std::printf("%s / %s: HMAC of every function, HKDF, HMAC_DRBG with secret keys and data\n", a.name,
                    b.name);
    }
    return failures == 0 ? 0 : 1;
}
