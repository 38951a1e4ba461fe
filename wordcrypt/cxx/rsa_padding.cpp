// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <array>
#include <cstring>

#include "wordcrypt/cxx/rsa_padding_internal.hpp"
#include "wordcrypt/platform/consttime.hpp"

namespace wordcrypt::RsaPadding {
namespace {

using Digest = std::array<std::uint8_t, Hash::MaxDigestBytes>;

// The DigestInfo prefixes of RFC 8017 9.2 note 1: the DER of
// SEQUENCE { SEQUENCE { OID, NULL }, OCTET STRING } before the hash.
constexpr std::uint8_t Sha224Prefix[] = {0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                         0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1c};
// The second byte is the length of the outer SEQUENCE: the 17 prefix bytes after it plus the hash,
// so 17 + 32 = 49 = 0x31 here. The last byte is the hash length, 0x20 = 32. A hash of another
// length after this prefix would make the DER wrong.
constexpr std::uint8_t Sha256Prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                         0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr std::uint8_t Sha384Prefix[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                         0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr std::uint8_t Sha512Prefix[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                         0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

std::size_t digestBytes(Hash::Algorithm algorithm) { return Hash::DigestBytes(algorithm); }

// H(M') for PSS: H(00 x 8 || mHash || salt).
void pssHash(Hash::Algorithm algorithm, std::span<const std::uint8_t> mHash, std::span<const std::uint8_t> salt,
             std::span<std::uint8_t> out) {
    constexpr std::uint8_t zeros[8] = {};
    Hash::Context context;
    Hash::Start(context, algorithm);
    Hash::Update(context, zeros);
    Hash::Update(context, mHash);
    Hash::Update(context, salt);
    Hash::Finish(context, out);
}

}  // namespace

// Each round hashes seed || counter and XORs the digest into the next h bytes. With h = 32 and 100
// bytes of output, counters 0 to 3 run and the last one uses only 4 bytes. An empty output needs
// no round. The seed is read again in each round, so it must not overlap the output. Because the
// mask is XORed in, a second call with the same seed removes it.
void Mgf1Xor(Hash::Algorithm algorithm, std::span<const std::uint8_t> seed, std::span<std::uint8_t> out) {
    const std::size_t h = digestBytes(algorithm);
    Digest block;
    for (std::uint32_t counter = 0; std::size_t{counter} * h < out.size(); ++counter) {
        // The counter goes into the hash as four big-endian bytes whatever the byte order of the
        // machine; both sides of the scheme must form it alike.
        const std::uint8_t c[4] = {static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
                                   static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
        Hash::Context context;
        Hash::Start(context, algorithm);
        Hash::Update(context, seed);
        Hash::Update(context, c);
        Hash::Finish(context, block);
        const std::size_t offset = std::size_t{counter} * h;
        const std::size_t n = std::min(h, out.size() - offset);
        for (std::size_t i = 0; i < n; ++i) out[offset + i] ^= block[i];
    }
    Heap::Wipe(block.data(), block.size());
}

// For k = 256 and a 32-byte hash this gives 256 - 64 - 2 = 190. The comparison comes before the
// subtraction because size_t would wrap. A result of 0 also arises at k = 2h + 2, where the empty
// message still fits.
std::size_t OaepMaxMessage(Hash::Algorithm algorithm, std::size_t k) {
    const std::size_t h = digestBytes(algorithm);
    return k >= 2 * h + 2 ? k - 2 * h - 2 : 0;
}

Bytes OaepEncode(Hashes algorithm, std::size_t k, std::span<const std::uint8_t> message,
                 std::span<const std::uint8_t> label, std::span<const std::uint8_t> seed) {
    const std::size_t h = digestBytes(algorithm.hash);
    Bytes em(k, 0);
    // Both spans are views into em, laid out as 00 || seed (h bytes) || db, so the masking below
    // works in place and em[0] keeps its zero.
    const std::span<std::uint8_t> maskedSeed(em.data() + 1, h);
    const std::span<std::uint8_t> db(em.data() + 1 + h, k - h - 1);
    Hash::Digest(algorithm.hash, label, db.first(h));
    // The zeros between the label hash and this 01 are the padding and come from the construction
    // of em. With k = 256 and h = 32, db has 223 bytes; a 100-byte message puts 01 at index 122
    // and starts at 123. At the maximum of 190 bytes, 01 falls at index 32, right after the label
    // hash; a longer message would overwrite that hash.
    db[db.size() - message.size() - 1] = 0x01;
    std::copy(message.begin(), message.end(), db.end() - static_cast<std::ptrdiff_t>(message.size()));
    std::copy(seed.begin(), seed.end(), maskedSeed.begin());
    // db is masked from the clear seed first, then the seed from the masked db. OaepDecode undoes
    // the two in the opposite order.
    Mgf1Xor(algorithm.mgf, maskedSeed, db);
    Mgf1Xor(algorithm.mgf, db, maskedSeed);
    return em;
}

std::optional<Bytes> OaepDecode(Hashes algorithm, std::span<const std::uint8_t> em,
                                std::span<const std::uint8_t> label) {
    const std::size_t h = digestBytes(algorithm.hash);
    // The unmasking is done in a copy, so the caller's em stays as it was.
    Bytes work(em.begin(), em.end());
    const std::span<std::uint8_t> seed(work.data() + 1, h);
    const std::span<std::uint8_t> db(work.data() + 1 + h, work.size() - h - 1);
    Mgf1Xor(algorithm.mgf, db, seed);
    Mgf1Xor(algorithm.mgf, seed, db);
    Digest labelHash;
    Hash::Digest(algorithm.hash, label, labelHash);

    // good: Y = 0 and lHash' = lHash; then, scanning PS || 01 || M, the first
    // non-zero byte must be 01, and `index` becomes the position after it.
    std::uint8_t good = ConstTime::IsZero(work[0]);
    good &= ConstTime::BytesEqual(db.data(), labelHash.data(), h);
    std::uint8_t seenOne = 0;
    std::uint8_t badByte = 0;
    std::size_t index = 0;
    for (std::size_t i = h; i < db.size(); ++i) {
        const std::uint8_t isZero = ConstTime::IsZero(db[i]);
        const std::uint8_t isOne = ConstTime::Equal<std::uint8_t>(db[i], 1);
        const std::uint8_t firstOne = static_cast<std::uint8_t>(isOne & ~seenOne);
        // For 00 00 01 41 after the label hash, the 01 is at i = h + 2 and index becomes h + 3,
        // the place of 41. Later 01 bytes belong to the message and leave index alone, since
        // seenOne is set by then.
        index = ConstTime::Select<std::size_t>(ConstTime::MaskFromBit<std::size_t>(firstOne & 1), i + 1, index);
        badByte |= static_cast<std::uint8_t>(~seenOne & ~isZero & ~isOne);
        seenOne |= isOne;
    }
    // Without any 01 seenOne stays 0, so padding that is all zeros fails as well.
    good &= static_cast<std::uint8_t>(seenOne & ~badByte);
    ConstTime::Declassify(&good, sizeof good);
    if (good == 0) return std::nullopt;
    ConstTime::Declassify(&index, sizeof index);
    // When the 01 is the last byte, index equals db.size() and the result is an empty message,
    // which differs from nullopt.
    return Bytes(db.begin() + static_cast<std::ptrdiff_t>(index), db.end());
}

Bytes PssEncode(Hashes algorithm, std::span<const std::uint8_t> mHash, std::span<const std::uint8_t> salt,
                std::size_t emBits) {
    const std::size_t h = digestBytes(algorithm.hash);
    // emBits need not be a multiple of 8: 2047 bits take 256 bytes, with one unused bit at the top
    // of em[0].
    const std::size_t emLen = (emBits + 7) / 8;
    Bytes em(emLen, 0);
    const std::span<std::uint8_t> db(em.data(), emLen - h - 1);
    const std::span<std::uint8_t> hash(em.data() + emLen - h - 1, h);
    pssHash(algorithm.hash, mHash, salt, hash);
    db[db.size() - salt.size() - 1] = 0x01;
    std::copy(salt.begin(), salt.end(), db.end() - static_cast<std::ptrdiff_t>(salt.size()));
    Mgf1Xor(algorithm.mgf, hash, db);
    // This must follow the masking, which can set the unused top bits. For emBits = 2047 the shift
    // is 1 and the mask 0x7f; for a multiple of 8 it is 0xff and changes nothing.
    em[0] &= static_cast<std::uint8_t>(0xff >> (8 * emLen - emBits));
    em[emLen - 1] = 0xbc;
    return em;
}

bool PssVerify(Hashes algorithm, std::span<const std::uint8_t> mHash, std::span<const std::uint8_t> em,
               std::size_t emBits, std::optional<std::size_t> saltLength) {
    const std::size_t h = digestBytes(algorithm.hash);
    const std::size_t emLen = (emBits + 7) / 8;
    // The size test comes first so that em[emLen - 1] exists, and emLen >= h + 2 leaves db at
    // least one byte for the separator.
    if (em.size() != emLen || emLen < h + 2 || em[emLen - 1] != 0xbc) return false;
    const std::uint8_t topMask = static_cast<std::uint8_t>(0xff << (8 - (8 * emLen - emBits)));
    if (8 * emLen != emBits && (em[0] & topMask) != 0) return false;
    Bytes db(em.begin(), em.begin() + static_cast<std::ptrdiff_t>(emLen - h - 1));
    const std::span<const std::uint8_t> hash = em.subspan(emLen - h - 1, h);
    Mgf1Xor(algorithm.mgf, hash, db);
    // The encoder cleared these bits after masking, so removing the mask leaves mask bits in them;
    // they have to go before the search for the 01.
    db[0] &= static_cast<std::uint8_t>(0xff >> (8 * emLen - emBits));
    std::size_t one = 0;
    while (one < db.size() && db[one] == 0) ++one;
    if (one == db.size() || db[one] != 0x01) return false;
    // The salt is whatever follows the 01. With 223 bytes in db and the 01 at index 190, it has
    // 223 - 190 - 1 = 32 bytes.
    const std::size_t sLen = db.size() - one - 1;
    if (saltLength.has_value() && *saltLength != sLen) return false;
    Digest expected;
    pssHash(algorithm.hash, mHash, std::span<const std::uint8_t>(db).subspan(one + 1), std::span(expected).first(h));
    return std::equal(hash.begin(), hash.end(), expected.begin());
}

std::optional<Bytes> Pkcs1v15Encode(Hash::Algorithm algorithm, std::span<const std::uint8_t> hash, std::size_t k) {
    std::span<const std::uint8_t> prefix;
    switch (algorithm) {
    case Hash::Algorithm::Sha224: prefix = Sha224Prefix; break;
    case Hash::Algorithm::Sha256: prefix = Sha256Prefix; break;
    case Hash::Algorithm::Sha384: prefix = Sha384Prefix; break;
    case Hash::Algorithm::Sha512: prefix = Sha512Prefix; break;
    default: return std::nullopt;
    }
    const std::size_t t = prefix.size() + hash.size();
    // The 11 bytes are 00 01, at least eight FF, and the 00 before the prefix. For SHA-256 t = 19
    // + 32 = 51, so k must be at least 62; k = 256 gives 202 bytes of FF.
    if (k < t + 11) return std::nullopt;
    Bytes em(k, 0xff);
    em[0] = 0x00;
    em[1] = 0x01;
    em[k - t - 1] = 0x00;
    std::copy(prefix.begin(), prefix.end(), em.end() - static_cast<std::ptrdiff_t>(t));
    std::copy(hash.begin(), hash.end(), em.end() - static_cast<std::ptrdiff_t>(hash.size()));
    return em;
}

}  // namespace wordcrypt::RsaPadding
