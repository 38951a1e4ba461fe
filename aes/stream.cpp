#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "aes/aes.hpp"
#include "aes/aes_internal.hpp"
#include "platform/heap.hpp"
#include "platform/rts.hpp"

namespace wordcrypt::AES {

struct ContextRecord {
    bool decrypt;
    bool CBC;
    bool fullpadding;
    // Decryption with fullpadding: `state` holds a block not yet written out.
    bool blockwaiting;
    // Bytes of `inbuff` collected for the block being assembled, 0..15 between calls.
    std::uint32_t incount;
    // The block being assembled. In CBC decryption it holds the chaining value
    // (the IV, then the last ciphertext block) until the next block begins.
    StateArray inbuff;
    // The last completed block; in CBC encryption also the chaining value.
    StateArray state;
    std::uint32_t Nk;
    std::array<StateArray, 15> roundkeys;
    // CBC decryption: the chaining value of the block being assembled, kept
    // here because `inbuff` is overwritten by that block's bytes, possibly
    // over several AESprocess calls.
    StateArray chainvalue;
};

namespace {

bool initialised = false;

constexpr std::uint32_t BlockBytes = 16;

bool IsVariant(std::uint32_t variant) { return variant == 128 || variant == 192 || variant == 256; }

std::uint8_t& ByteOf(StateArray& block, std::uint32_t n) { return block[n / 4].byte[n % 4]; }

std::uint8_t ByteOf(const StateArray& block, std::uint32_t n) { return block[n / 4].byte[n % 4]; }

void Pack(std::uint32_t amount, std::span<const std::uint8_t> input, std::uint32_t ipos, std::uint32_t rpos,
          StateArray& result) {
    for (std::uint32_t k = 0; k < amount; ++k) ByteOf(result, rpos + k) = input[ipos + k];
}

// Stores the first `amount` bytes of `state` at result[pos ..], after checking
// that they fit.
void Unpack(const StateArray& state, std::uint32_t amount, std::span<std::uint8_t> result,
            std::uint32_t pos) {
    RTS::Check(pos <= result.size() && result.size() - pos >= amount, RTS::Error::InvalidIndex);
    for (std::uint32_t k = 0; k < amount; ++k) result[pos + k] = ByteOf(state, k);
}

void WriteBlock(const StateArray& state, std::span<std::uint8_t> output, std::uint32_t& outpos) {
    Unpack(state, BlockBytes, output, outpos);
    outpos += BlockBytes;
}

void CompleteBlock(ContextRecord& ctx) {
    const std::uint32_t Nr = ctx.Nk + 6;
    if (ctx.decrypt) {
        InvCipher(Nr, ctx.inbuff, ctx.state, ctx.roundkeys);
        if (ctx.CBC) BlockXOR(ctx.chainvalue, ctx.state);
        ctx.blockwaiting = ctx.fullpadding;
    } else {
        if (ctx.CBC) BlockXOR(ctx.state, ctx.inbuff);
        Cipher(Nr, ctx.inbuff, ctx.state, ctx.roundkeys);
    }
    ctx.incount = 0;
}

void AESgeneric(AEScontext ctx, std::uint32_t inputlength, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output, std::uint32_t& outpos) {
    if (inputlength == 0) return;
    RTS::Check(ctx != nullptr, RTS::Error::InvalidLocation);
    RTS::Check(inputlength <= input.size(), RTS::Error::InvalidIndex);
    std::uint32_t togo = inputlength;
    std::uint32_t inpos = 0;
    while (togo > 0) {
        if (ctx->blockwaiting) {
            WriteBlock(ctx->state, output, outpos);
            ctx->blockwaiting = false;
        }
        if (ctx->decrypt && ctx->CBC && ctx->incount == 0) ctx->chainvalue = ctx->inbuff;
        const std::uint32_t amount = std::min(BlockBytes - ctx->incount, togo);
        Pack(amount, input, inpos, ctx->incount, ctx->inbuff);
        inpos += amount;
        togo -= amount;
        ctx->incount += amount;
        if (ctx->incount == BlockBytes) {
            CompleteBlock(*ctx);
            if (!ctx->blockwaiting) WriteBlock(ctx->state, output, outpos);
        }
    }
}

// Bytes of a held-back decrypted block that remain after its padding: 16 when
// the padding is bad.
std::uint32_t UnpaddedLength(const StateArray& block) {
    const std::uint8_t p = ByteOf(block, BlockBytes - 1);
    if (p < 1 || p > BlockBytes) return BlockBytes;
    for (std::uint32_t n = BlockBytes - p; n < BlockBytes; ++n)
        if (ByteOf(block, n) != p) return BlockBytes;
    return BlockBytes - p;
}

void FinishDecryption(const ContextRecord& ctx, std::span<std::uint8_t> output, std::uint32_t& outpos) {
    if (!ctx.blockwaiting) return;
    const std::uint32_t n = UnpaddedLength(ctx.state);
    if (n > 0) {
        Unpack(ctx.state, n, output, outpos);
        outpos += n;
    }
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

}  // namespace

AEScontext AESopen(bool decrypt, bool fullpadding, std::uint32_t variant, std::span<const std::uint8_t> key) {
    if (!IsVariant(variant)) return nullptr;
    RTS::Check(key.size() >= variant / 8, RTS::Error::InvalidIndex);
    void* block = Heap::Allocate(sizeof(ContextRecord));
    if (block == nullptr) return nullptr;
    AEScontext ctx = ::new (block) ContextRecord{};
    ctx->decrypt = decrypt;
    ctx->fullpadding = fullpadding;
    ctx->CBC = false;
    ctx->blockwaiting = false;
    ctx->incount = 0;
    ctx->Nk = variant / 32;
    std::array<Word, MaxScheduleWords> w{};
    KeyExpansion(ctx->Nk, key, w);
    for (std::uint32_t j = 0; j <= ctx->Nk + 6; ++j)
        for (std::uint32_t c = 0; c < Nb; ++c) ctx->roundkeys[j][c] = w[Nb * j + c];
    Heap::Wipe(w.data(), sizeof w);
    return ctx;
}

AEScontext AES_CBCopen(bool decrypt, bool fullpadding, std::uint32_t variant,
                       std::span<const std::uint8_t> key, std::span<const std::uint8_t> IV) {
    if (!IsVariant(variant)) return nullptr;
    RTS::Check(IV.size() >= BlockBytes, RTS::Error::InvalidIndex);
    AEScontext ctx = AESopen(decrypt, fullpadding, variant, key);
    if (ctx == nullptr) return nullptr;
    ctx->CBC = true;
    Pack(BlockBytes, IV, 0, 0, decrypt ? ctx->inbuff : ctx->state);
    return ctx;
}

void AESprocess(AEScontext ctx, std::uint32_t inputlength, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output, std::uint32_t& outpos) {
    AESgeneric(ctx, inputlength, input, output, outpos);
}

void AESfinal(AEScontext& ctx, std::span<std::uint8_t> output, std::uint32_t& outpos) {
    if (ctx == nullptr) return;
    if (ctx->decrypt) {
        FinishDecryption(*ctx, output, outpos);
    } else {
        FinishEncryption(ctx, output, outpos);
    }
    // The context holds the key schedule and the last blocks of the message.
    Heap::Wipe(ctx, sizeof(ContextRecord));
    Heap::Release(ctx, sizeof(ContextRecord));
    ctx = nullptr;
}

void Init() {
    if (initialised) return;
    initialised = true;
}

}  // namespace wordcrypt::AES
