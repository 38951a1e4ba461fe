// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/key_internal.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::AES {

using Block = std::array<std::uint8_t, Impl::BlockBytes>;

// A context's phase is Open from its open operation to its AESfinal, which
// wipes it, marks it Retired and retires its storage (Heap::Retire): for the next
// Heap::RetireDepth retirements a stale handle still points at a record
// that says it is closed. The Open value is a pattern that zeroed or reused
// storage is unlikely to hold.
enum class ContextPhase : std::uint32_t { Retired = 0, Open = 0x4F50454E };

struct ContextRecord {
    ContextPhase phase;
    bool decrypt;
    bool CBC;
    bool fullpadding;
    // Decryption with fullpadding: `state` holds a block not yet written out.
    bool blockwaiting;
    // Bytes of `inbuff` collected for the block being assembled, 0..15 between calls.
    std::uint32_t incount;
    // The block being assembled.
    Block inbuff;
    // The held-back block of a decryption with fullpadding.
    Block state;
    // CBC: the IV until the first block is complete, then the last ciphertext block.
    Block chainvalue;
    std::uint32_t Nk;
    // The block implementation chosen when the context was opened.
    const Impl::Implementation* impl;
    // The round keys in use: the context's own (OwnKeysRecord), or those of
    // an AESkey.
    const Impl::KeySchedule* keys;
    bool ownkeys;
};

// A context opened from key bytes, its round keys after the record. Both are
// standard-layout, so a pointer to the record is a pointer to the whole.
struct OwnKeysRecord {
    ContextRecord record;
    Impl::KeySchedule roundkeys;
};

namespace {

bool initialised = false;

constexpr std::uint32_t BlockBytes = Impl::BlockBytes;

bool IsVariant(std::uint32_t variant) { return variant == 128 || variant == 192 || variant == 256; }

// The end of the part of `output` that positions can reach: a 32-bit outpos
// must not wrap, so nothing is stored at or beyond index 2^32 - 1.
std::size_t Reach(std::span<std::uint8_t> output) {
    return std::min<std::size_t>(output.size(), std::numeric_limits<std::uint32_t>::max());
}

bool HoldsBack(const ContextRecord& ctx) { return ctx.decrypt && ctx.fullpadding; }

inline void Transform(ContextRecord& ctx, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    const Impl::Implementation& impl = *ctx.impl;
    const unsigned Nr = ctx.Nk + 6;
    if (ctx.decrypt) {
        if (ctx.CBC) {
            impl.decryptCBC(*ctx.keys, Nr, ctx.chainvalue.data(), in, out, blocks);
        } else {
            impl.decryptECB(*ctx.keys, Nr, in, out, blocks);
        }
    } else if (ctx.CBC) {
        impl.encryptCBC(*ctx.keys, Nr, ctx.chainvalue.data(), in, out, blocks);
    } else {
        impl.encryptECB(*ctx.keys, Nr, in, out, blocks);
    }
}

// As Transform, for a caller's input and output that are the same, apart or
// with the output behind the input (AESgeneric refuses output ahead of
// unread input): the implementations take exact in-place runs only, so an
// output behind goes through a buffer, in order, a piece at a time; each
// piece is read before it is stored, and stored behind input not yet read.
inline void TransformInto(ContextRecord& ctx, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    const auto inAt = reinterpret_cast<std::uintptr_t>(in);
    const auto outAt = reinterpret_cast<std::uintptr_t>(out);
    const std::size_t bytes = BlockBytes * blocks;
    if (in == out || inAt + bytes <= outAt || outAt + bytes <= inAt) {
        Transform(ctx, in, out, blocks);
        return;
    }
    // One run of the widest implementation.
    constexpr std::size_t PieceBlocks = 16;
    std::array<std::uint8_t, PieceBlocks * BlockBytes> piece;
    for (std::size_t done = 0; done < blocks; done += PieceBlocks) {
        const std::size_t n = std::min(PieceBlocks, blocks - done);
        std::memmove(piece.data(), in + BlockBytes * done, BlockBytes * n);
        Transform(ctx, piece.data(), piece.data(), n);
        std::memmove(out + BlockBytes * done, piece.data(), BlockBytes * n);
    }
    Heap::Wipe(piece.data(), sizeof piece);
}

// Output of one AESprocess call, whose stores have all been checked to fit.
struct Sink {
    std::uint8_t* output;
    std::uint32_t& outpos;

    std::uint8_t* next() const { return output + outpos; }
    void advance(std::size_t blocks) { outpos += static_cast<std::uint32_t>(BlockBytes * blocks); }
};

// `blocks` complete input blocks; with `last` the final one of this call is
// the latest block, which a context that holds back keeps in `state`.
inline void Complete(ContextRecord& ctx, const std::uint8_t* in, std::size_t blocks, bool last, Sink& sink) {
    if (blocks == 0) return;
    const bool hold = last && HoldsBack(ctx);
    const std::size_t direct = hold ? blocks - 1 : blocks;
    if (direct > 0) {
        TransformInto(ctx, in, sink.next(), direct);
        sink.advance(direct);
    }
    if (hold) {
        Transform(ctx, in + BlockBytes * direct, ctx.state.data(), 1);
        ctx.blockwaiting = true;
    }
}

// The engine: a held block goes out first, then the partial block is
// completed, whole blocks go straight from input to output, and the rest
// waits in `inbuff`.
inline void Run(ContextRecord& ctx, const std::uint8_t* in, std::size_t n, Sink& sink) {
    if (n == 0) return;
    if (ctx.blockwaiting) {
        std::memcpy(sink.next(), ctx.state.data(), BlockBytes);
        sink.advance(1);
        ctx.blockwaiting = false;
    }
    if (ctx.incount > 0) {
        const std::size_t amount = std::min<std::size_t>(BlockBytes - ctx.incount, n);
        std::memcpy(ctx.inbuff.data() + ctx.incount, in, amount);
        in += amount;
        n -= amount;
        ctx.incount += static_cast<std::uint32_t>(amount);
        if (ctx.incount < BlockBytes) return;
        ctx.incount = 0;
        Complete(ctx, ctx.inbuff.data(), 1, n == 0, sink);
    }
    const std::size_t blocks = n / BlockBytes;
    const std::size_t tail = n % BlockBytes;
    Complete(ctx, in, blocks, tail == 0, sink);
    if (tail > 0) std::memcpy(ctx.inbuff.data(), in + BlockBytes * blocks, tail);
    ctx.incount = static_cast<std::uint32_t>(tail);
}

// Number of blocks that `n` more input bytes make the context store.
inline std::size_t Stores(const ContextRecord& ctx, std::size_t n) {
    const std::size_t total = ctx.incount + n;
    const std::size_t completed = total / BlockBytes;
    const bool keepsLast = HoldsBack(ctx) && completed > 0 && total % BlockBytes == 0;
    return (ctx.blockwaiting ? 1 : 0) + completed - (keepsLast ? 1 : 0);
}

// The longest part of `n` (> 0) input bytes after which the context has made
// exactly `stores` (< Stores(ctx, n)) stores.
std::size_t InputForStores(const ContextRecord& ctx, std::size_t stores) {
    if (HoldsBack(ctx)) {
        const std::size_t waiting = ctx.blockwaiting ? 1 : 0;
        return stores >= waiting ? BlockBytes * (stores - waiting + 1) - ctx.incount : 0;
    }
    return stores > 0 ? BlockBytes * stores - ctx.incount : 0;
}

// True when one of `stores` blocks stored from `out` on would land on input
// that the call has not read yet. The k-th store follows the reading of all
// input up to in + 16 (k + 1) - incount, or comes before any reading for a
// held-back block, and lands at out + 16 k: behind that input exactly when
// out + incount (+ 16 with a held block) is at or before `in`.
bool OverwritesUnreadInput(const ContextRecord& ctx, const std::uint8_t* in, std::size_t n, const std::uint8_t* out,
                           std::size_t stores) {
    const auto inAt = reinterpret_cast<std::uintptr_t>(in);
    const auto outAt = reinterpret_cast<std::uintptr_t>(out);
    if (stores == 0 || outAt + BlockBytes * stores <= inAt || inAt + n <= outAt) return false;
    const std::size_t lead = ctx.incount + (ctx.blockwaiting ? BlockBytes : 0);
    return outAt + lead > inAt;
}

void AESgeneric(AEScontext ctx, std::uint32_t inputlength, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output, std::uint32_t& outpos) {
    if (inputlength == 0) return;
    RTS::Check(ctx != nullptr && ctx->phase == ContextPhase::Open, RTS::Error::InvalidLocation);
    RTS::Check(inputlength <= input.size(), RTS::Error::InvalidIndex);
    const std::size_t reach = Reach(output);
    const std::size_t room = outpos <= reach ? (reach - outpos) / BlockBytes : 0;
    const std::size_t stores = std::min(Stores(*ctx, inputlength), room);
    RTS::Check(stores == 0 || !OverwritesUnreadInput(*ctx, input.data(), inputlength, output.data() + outpos, stores),
               RTS::Error::InvalidIndex);
    Sink sink{output.data(), outpos};
    if (Stores(*ctx, inputlength) <= room) {
        Run(*ctx, input.data(), inputlength, sink);
        return;
    }
    // Everything that fits is stored, then the block that would not.
    Run(*ctx, input.data(), InputForStores(*ctx, room), sink);
    RTS::Raise(RTS::Error::InvalidIndex);
}

// Bytes of a held-back decrypted block that remain after its padding: 16 when
// the padding is bad.
std::uint32_t UnpaddedLength(const Block& block) {
    const std::uint8_t p = block[BlockBytes - 1];
    if (p < 1 || p > BlockBytes) return BlockBytes;
    for (std::uint32_t n = BlockBytes - p; n < BlockBytes; ++n)
        if (block[n] != p) return BlockBytes;
    return BlockBytes - p;
}

void FinishDecryption(const ContextRecord& ctx, std::span<std::uint8_t> output, std::uint32_t& outpos) {
    if (!ctx.blockwaiting) return;
    const std::uint32_t n = UnpaddedLength(ctx.state);
    if (n == 0) return;
    const std::size_t reach = Reach(output);
    RTS::Check(outpos <= reach && reach - outpos >= n, RTS::Error::InvalidIndex);
    std::memcpy(output.data() + outpos, ctx.state.data(), n);
    outpos += n;
}

void FinishEncryption(AEScontext ctx, std::span<std::uint8_t> output, std::uint32_t& outpos) {
    std::uint32_t padamount = BlockBytes - ctx->incount;
    std::uint8_t paddata = 0;
    if (ctx->fullpadding) {
        paddata = static_cast<std::uint8_t>(padamount);
    } else if (ctx->incount == 0) {
        padamount = 0;
    }
    if (padamount > 0) {
        std::array<std::uint8_t, BlockBytes> padbuff{};
        std::fill_n(padbuff.begin(), padamount, paddata);
        AESgeneric(ctx, padamount, padbuff, output, outpos);
    }
}

// A new ECB context reading the round keys at `keys`, or (nullptr) with
// round keys of its own, not yet made.
AEScontext Open(bool decrypt, bool fullpadding, std::uint32_t Nk, const Impl::Implementation& impl,
                const Impl::KeySchedule* keys) {
    const bool own = keys == nullptr;
    void* block = Heap::AllocateAligned(own ? sizeof(OwnKeysRecord) : sizeof(ContextRecord), alignof(OwnKeysRecord));
    if (block == nullptr) return nullptr;
    AEScontext ctx = nullptr;
    if (own) {
        OwnKeysRecord* record = ::new (block) OwnKeysRecord{};
        ctx = &record->record;
        ctx->keys = &record->roundkeys;
    } else {
        ctx = ::new (block) ContextRecord{};
        ctx->keys = keys;
    }
    ctx->ownkeys = own;
    ctx->phase = ContextPhase::Open;
    ctx->decrypt = decrypt;
    ctx->fullpadding = fullpadding;
    ctx->CBC = false;
    ctx->blockwaiting = false;
    ctx->incount = 0;
    ctx->Nk = Nk;
    ctx->impl = &impl;
    return ctx;
}

void StartChain(AEScontext ctx, std::span<const std::uint8_t> IV) {
    ctx->CBC = true;
    std::memcpy(ctx->chainvalue.data(), IV.data(), BlockBytes);
}

}  // namespace

AEScontext AESopen(bool decrypt, bool fullpadding, std::uint32_t variant, std::span<const std::uint8_t> key) {
    if (!IsVariant(variant)) return nullptr;
    RTS::Check(key.size() >= variant / 8, RTS::Error::InvalidIndex);
    AEScontext ctx = Open(decrypt, fullpadding, variant / 32, Impl::Active(), nullptr);
    if (ctx == nullptr) return nullptr;
    ctx->impl->expandKey(key, ctx->Nk, reinterpret_cast<OwnKeysRecord*>(ctx)->roundkeys);
    return ctx;
}

AEScontext AESopenKeyed(bool decrypt, bool fullpadding, AESkey key) {
    RTS::Check(key != nullptr, RTS::Error::InvalidLocation);
    return Open(decrypt, fullpadding, key->Nk, *key->impl, &key->schedule);
}

AEScontext AES_CBCopenKeyed(bool decrypt, bool fullpadding, AESkey key, std::span<const std::uint8_t> IV) {
    RTS::Check(key != nullptr, RTS::Error::InvalidLocation);
    RTS::Check(IV.size() >= BlockBytes, RTS::Error::InvalidIndex);
    AEScontext ctx = AESopenKeyed(decrypt, fullpadding, key);
    if (ctx != nullptr) StartChain(ctx, IV);
    return ctx;
}

AEScontext AES_CBCopen(bool decrypt, bool fullpadding, std::uint32_t variant,
                       std::span<const std::uint8_t> key, std::span<const std::uint8_t> IV) {
    if (!IsVariant(variant)) return nullptr;
    RTS::Check(IV.size() >= BlockBytes, RTS::Error::InvalidIndex);
    AEScontext ctx = AESopen(decrypt, fullpadding, variant, key);
    if (ctx != nullptr) StartChain(ctx, IV);
    return ctx;
}

void AESprocess(AEScontext ctx, std::uint32_t inputlength, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output, std::uint32_t& outpos) {
    AESgeneric(ctx, inputlength, input, output, outpos);
}

void AESfinal(AEScontext& ctx, std::span<std::uint8_t> output, std::uint32_t& outpos) {
    if (ctx == nullptr) return;
    RTS::Check(ctx->phase == ContextPhase::Open, RTS::Error::InvalidLocation);
    if (ctx->decrypt) {
        FinishDecryption(*ctx, output, outpos);
    } else {
        FinishEncryption(ctx, output, outpos);
    }
    // The context holds the key schedule and the last blocks of the message.
    const std::size_t bytes = ctx->ownkeys ? sizeof(OwnKeysRecord) : sizeof(ContextRecord);
    Heap::Wipe(ctx, bytes);
    ctx->phase = ContextPhase::Retired;
    Heap::Retire(ctx, bytes);
    ctx = nullptr;
}

void Init() {
    if (initialised) return;
    initialised = true;
}

}  // namespace wordcrypt::AES
