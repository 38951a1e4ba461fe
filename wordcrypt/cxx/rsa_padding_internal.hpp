// SPDX-License-Identifier: Apache-2.0
// The encodings of RSA's schemes (RFC 8017): EME-OAEP (7.1), EMSA-PSS (9.1)
// and EMSA-PKCS1-v1_5 (9.2), with MGF1 (B.2.1), on byte strings. Internal to
// the C++ layer's key classes (cxx/rsa.hpp) and their tests.
//
// CT: OaepDecode reads every byte of the encoded message and takes no branch
// and forms no address from them or from the label hash comparison; only its
// verdict and, when that is good, the message length are released
// (Declassify). OaepEncode, PssEncode and Pkcs1v15Encode have no branch or
// address that depends on the message, the seed or the salt. PssVerify works
// on public values (a signature and its message) and is not constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/platform/wiping.hpp"

namespace wordcrypt::RsaPadding {

using Bytes = Heap::WipedVector<std::uint8_t>;

// out ^= MGF1(seed) over all of `out`.
void Mgf1Xor(Hash::Algorithm algorithm, std::span<const std::uint8_t> seed, std::span<std::uint8_t> out);

// The longest message OAEP takes in k bytes: k - 2 hLen - 2 (negative as 0
// means none fits; callers compare with k >= 2 hLen + 2 first).
std::size_t OaepMaxMessage(Hash::Algorithm algorithm, std::size_t k);

// The hashes of a scheme: `hash` for the label or message, `mgf` for MGF1.
struct Hashes {
    Hash::Algorithm hash;
    Hash::Algorithm mgf;
};

// EM (k bytes) for `message` (at most OaepMaxMessage bytes) with `seed`
// (hLen bytes, random).
Bytes OaepEncode(Hashes algorithm, std::size_t k, std::span<const std::uint8_t> message,
                 std::span<const std::uint8_t> label, std::span<const std::uint8_t> seed);

// The message of EM (k bytes, k >= 2 hLen + 2), or nothing when EM is not a
// valid encoding under `label`, whatever is wrong with it.
std::optional<Bytes> OaepDecode(Hashes algorithm, std::span<const std::uint8_t> em,
                                std::span<const std::uint8_t> label);

// EM of ceil(emBits / 8) bytes for the message hash mHash and `salt`;
// emBits >= 8 hLen + 8 sLen + 9 (the caller checks).
Bytes PssEncode(Hashes algorithm, std::span<const std::uint8_t> mHash, std::span<const std::uint8_t> salt,
                std::size_t emBits);

// True when EM (ceil(emBits / 8) bytes) is a PSS encoding of mHash with a salt
// of saltLength bytes, or of any length when saltLength is empty.
bool PssVerify(Hashes algorithm, std::span<const std::uint8_t> mHash, std::span<const std::uint8_t> em,
               std::size_t emBits, std::optional<std::size_t> saltLength);

// EM (k bytes) = 00 01 FF .. FF 00 DigestInfo(hash) for SHA-224, SHA-256,
// SHA-384 or SHA-512 (RFC 8017 9.2 note 1); nothing when k is too short (below
// DigestInfo + 11 bytes) or the hash is another.
std::optional<Bytes> Pkcs1v15Encode(Hash::Algorithm algorithm, std::span<const std::uint8_t> hash, std::size_t k);

}  // namespace wordcrypt::RsaPadding
