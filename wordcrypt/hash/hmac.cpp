// SPDX-License-Identifier: Apache-2.0
// HMAC (FIPS 198-1 section 4) and HKDF (RFC 5869 section 2).
#include <algorithm>
#include <cstring>

#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::Hash {

// Builds HMAC from two running hashes and HKDF from HMAC. HmacStart feeds one masked key block to
// each hash, HmacUpdate adds data to the inner one only, and HmacFinish passes the inner digest
// through the outer one. Finishing consumes both hashes, so each MAC needs a freshly started
// context or a copy of one.
void HmacStart(HmacContext& context, Algorithm algorithm, std::span<const std::uint8_t> key) {
    const std::size_t blockBytes = BlockBytes(algorithm);
    // K0: the key, or its digest when it is longer than a block, then zeros.
    std::uint8_t pad[MaxBlockBytes] = {};
    if (key.size() > blockBytes) {
        Digest(algorithm, key, pad);
    } else if (!key.empty()) {
        std::memcpy(pad, key.data(), key.size());
    }
    for (std::size_t i = 0; i < blockBytes; ++i) pad[i] ^= 0x36;
    Start(context.inner, algorithm);
    Update(context.inner, std::span(pad, blockBytes));
    // Removes the inner mask and applies the outer one in a single step: a zero key byte goes from
    // 0x36 to 0x5c.
    for (std::size_t i = 0; i < blockBytes; ++i) pad[i] ^= 0x36 ^ 0x5c;
    Start(context.outer, algorithm);
    Update(context.outer, std::span(pad, blockBytes));
    Heap::Wipe(pad, sizeof pad);
}

void HmacUpdate(HmacContext& context, std::span<const std::uint8_t> data) { Update(context.inner, data); }

void HmacFinish(HmacContext& context, std::span<std::uint8_t> mac) {
    const std::size_t digestBytes = DigestBytes(context.inner.algorithm);
    RTS::Check(mac.size() >= digestBytes, RTS::Error::InvalidIndex);
    std::uint8_t inner[MaxDigestBytes];
    Finish(context.inner, inner);
    Update(context.outer, std::span(inner, digestBytes));
    Finish(context.outer, mac);
    Heap::Wipe(inner, sizeof inner);
}

void Hmac(Algorithm algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
          std::span<std::uint8_t> mac) {
    HmacContext context;
    HmacStart(context, algorithm, key);
    HmacUpdate(context, message);
    HmacFinish(context, mac);
}

void HkdfExtract(Algorithm algorithm, std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                 std::span<std::uint8_t> prk) {
    // An empty salt and HashLen zero bytes give the same K0.
    Hmac(algorithm, salt, ikm, prk);
}

bool HkdfExpand(Algorithm algorithm, std::span<const std::uint8_t> prk, std::span<const std::uint8_t> info,
                std::span<std::uint8_t> okm) {
    const std::size_t digestBytes = DigestBytes(algorithm);
    // The block counter is one byte and starts at 1, so 255 blocks is the limit: 8160 bytes for a
    // 32-byte digest.
    if (okm.size() > 255 * digestBytes) return false;
    HmacContext keyed;
    HmacStart(keyed, algorithm, prk);
    // T(i) = HMAC(PRK, T(i-1) || info || i), T(0) empty.
    std::uint8_t t[MaxDigestBytes];
    std::size_t done = 0;
    for (std::uint8_t i = 1; done < okm.size(); ++i) {
        // Copying the keyed state avoids hashing the key again for each block.
        HmacContext step = keyed;
        // On the first pass `t` is still uninitialized and must not be read.
        if (i > 1) HmacUpdate(step, std::span(t, digestBytes));
        HmacUpdate(step, info);
        HmacUpdate(step, std::span(&i, 1));
        HmacFinish(step, t);
        // The last block may be cut: 42 bytes from a 32-byte digest take 32, then 10.
        const std::size_t take = std::min(digestBytes, okm.size() - done);
        std::memcpy(okm.data() + done, t, take);
        done += take;
    }
    Heap::Wipe(&keyed, sizeof keyed);
    Heap::Wipe(t, sizeof t);
    return true;
}

}  // namespace wordcrypt::Hash
