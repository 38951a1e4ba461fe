// SPDX-License-Identifier: Apache-2.0
// Streaming over the compression paths: buffering, padding (FIPS 180-4
// sections 5.1.1 and 5.1.2) and the digests' truncation (sections 6.3, 6.5
// to 6.7).
#include "wordcrypt/hash/hash.hpp"

#include <algorithm>
#include <cstring>

#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/hash/hash_internal.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::Hash {

namespace {

bool isSha512Family(Algorithm algorithm) { return BlockBytes(algorithm) == 128; }

// The caller passes whole blocks of the context's own block size. The default case takes the four
// algorithms that chain in h64.
void compress(Context& context, const std::uint8_t* in, std::size_t blocks) {
    switch (context.algorithm) {
        case Algorithm::Sha1: Impl::Sha1Blocks(context.h32, in, blocks); return;
        case Algorithm::Sha224:
        case Algorithm::Sha256: Impl::Active256().blocks(context.h32, in, blocks); return;
        default: Impl::Active512().blocks(context.h64, in, blocks); return;
    }
}

// N may be less than 8; the words beyond it keep the zeros that Start's wipe has put there.
template <std::size_t N, class Word>
void load(Word (&h)[8], const std::array<Word, N>& initial) {
    std::copy(initial.begin(), initial.end(), h);
}

}  // namespace

void Init() {
    Impl::Active256();
    Impl::Active512();
}

void Start(Context& context, Algorithm algorithm) {
    // This resets length and buffered to 0, and has to precede the store of the algorithm, which
    // it would otherwise erase.
    Wipe(context);
    context.algorithm = algorithm;
    switch (algorithm) {
        case Algorithm::Sha1: load(context.h32, Internal::Sha1Initial); break;
        case Algorithm::Sha224: load(context.h32, Internal::Sha224Initial); break;
        case Algorithm::Sha256: load(context.h32, Internal::Sha256Initial); break;
        case Algorithm::Sha384: load(context.h64, Internal::Sha384Initial); break;
        case Algorithm::Sha512: load(context.h64, Internal::Sha512Initial); break;
        case Algorithm::Sha512_224: load(context.h64, Internal::Sha512_224Initial); break;
        case Algorithm::Sha512_256: load(context.h64, Internal::Sha512_256Initial); break;
    }
}

void Update(Context& context, std::span<const std::uint8_t> data) {
    const std::size_t blockBytes = BlockBytes(context.algorithm);
    const std::uint8_t* in = data.data();
    std::size_t n = data.size();
    context.length += n;
    // A partly filled block is completed first. With SHA-256, 60 bytes waiting and 100 new ones, 4
    // complete the block, 64 are compressed straight from the input and 32 are kept.
    if (context.buffered > 0) {
        const std::size_t take = std::min(blockBytes - context.buffered, n);
        // An empty span may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (take > 0) std::memcpy(context.block + context.buffered, in, take);
        context.buffered += static_cast<std::uint32_t>(take);
        in += take;
        n -= take;
        // Without this return the last line of the function would set buffered to 0 and lose the
        // bytes collected so far.
        if (context.buffered < blockBytes) return;
        compress(context, context.block, 1);
        context.buffered = 0;
    }
    if (n >= blockBytes) {
        const std::size_t blocks = n / blockBytes;
        compress(context, in, blocks);
        in += blocks * blockBytes;
        n -= blocks * blockBytes;
    }
    if (n > 0) std::memcpy(context.block, in, n);
    // On every way out buffered is less than the block size, which is what leaves Finish room for
    // its 0x80 byte.
    context.buffered = static_cast<std::uint32_t>(n);
}

void Finish(Context& context, std::span<std::uint8_t> digest) {
    const std::size_t digestBytes = DigestBytes(context.algorithm);
    RTS::Check(digest.size() >= digestBytes, RTS::Error::InvalidIndex);
    const std::size_t blockBytes = BlockBytes(context.algorithm);
    // The length field is 64 bits for the 64-byte blocks and 128 for the
    // others; the message length in bits, big-endian, ends the last block.
    const std::size_t lengthBytes = blockBytes / 8;
    std::size_t used = context.buffered;
    context.block[used++] = 0x80;
    // For SHA-256 the length field starts at byte 56. With 55 bytes waiting, the 0x80 makes used
    // 56 and one block is enough; with 56 it makes 57, and the length moves to a second block.
    if (used > blockBytes - lengthBytes) {
        std::memset(context.block + used, 0, blockBytes - used);
        compress(context, context.block, 1);
        used = 0;
    }
    std::memset(context.block + used, 0, blockBytes - used);
    Internal::StoreBe64(context.block + blockBytes - 8, context.length << 3);
    // The shift by 3 above drops the top three bits of the byte count; they are the only part of
    // the bit length that reaches the upper 64 bits.
    if (lengthBytes == 16) Internal::StoreBe64(context.block + blockBytes - 16, context.length >> 61);
    compress(context, context.block, 1);

    // All eight words are written out before the copy because a digest can end inside a word: the
    // 28 bytes of SHA-512/224 are three and a half 64-bit words.
    std::uint8_t full[MaxDigestBytes];
    if (isSha512Family(context.algorithm)) {
        for (unsigned i = 0; i < 8; ++i) Internal::StoreBe64(full + 8 * i, context.h64[i]);
    } else {
        for (unsigned i = 0; i < 8; ++i) Internal::StoreBe32(full + 4 * i, context.h32[i]);
    }
    std::memcpy(digest.data(), full, digestBytes);
    Heap::Wipe(full, sizeof full);
    Wipe(context);
}

void Wipe(Context& context) { Heap::Wipe(&context, sizeof context); }

void Digest(Algorithm algorithm, std::span<const std::uint8_t> message, std::span<std::uint8_t> digest) {
    Context context;
    Start(context, algorithm);
    Update(context, message);
    Finish(context, digest);
}

}  // namespace wordcrypt::Hash
