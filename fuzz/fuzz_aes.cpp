// SPDX-License-Identifier: Apache-2.0
// The AES stream with fuzzer-chosen key size, key, IV, mode, padding, data and
// division of the data among AESprocess calls. Checks:
//   - encryption in pieces gives the same bytes as one call;
//   - the ciphertext decrypts, in other pieces, to the data followed by the
//     padding its rule adds, and with the same rule to the data back;
//   - CBC equals ECB applied to each block XORed with the previous ciphertext;
//   - the fuzzer's bytes decrypted as a ciphertext of any length: pieces agree
//     with one call, the full-padding rule strips exactly a good padding, and
//     encrypting the plaintext again gives the ciphertext's whole blocks back;
//   - every block implementation the processor has gives, in pieces, the
//     bytes of the active one in one call, both ways;
//   - the whole-message calls (modes.hpp) on every implementation give the
//     bytes of a context without padding for the message's whole blocks.
// Every input piece is its own exactly sized array and every output array is
// exactly the room that the module's contract asks for, after a lead of
// fuzzer-chosen length; bytes outside what a call reports as written must stay
// untouched.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using wordcrypt::Fuzz::Chunker;
using wordcrypt::Fuzz::Require;
namespace AES = wordcrypt::AES;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t Block = 16;
constexpr std::uint8_t Untouched = 0xA5;

struct Setup {
    std::uint32_t variant;
    bool CBC;
    bool fullpadding;
    Bytes key;
    Bytes IV;
};

AES::AEScontext open(const Setup& setup, bool decrypt) {
    const AES::AEScontext ctx =
        setup.CBC ? AES::AES_CBCopen(decrypt, setup.fullpadding, setup.variant, setup.key, setup.IV)
                  : AES::AESopen(decrypt, setup.fullpadding, setup.variant, setup.key);
    Require(ctx != nullptr, "the open operation returned no context for a valid variant");
    return ctx;
}

// Passes `input` through a new context, in pieces from `chunker` or in one
// call when there is none, into an output array of `lead` + `room` bytes with
// output starting at index `lead`; returns the bytes produced.
Bytes run(const Setup& setup, bool decrypt, const Bytes& input, std::size_t room, Chunker* chunker,
          std::size_t lead) {
    Bytes output(lead + room, Untouched);
    auto outpos = static_cast<std::uint32_t>(lead);
    AES::AEScontext none = nullptr;
    AES::AESprocess(none, 0, {}, output, outpos);
    Require(outpos == lead, "AESprocess of no input moved outpos");

    AES::AEScontext ctx = open(setup, decrypt);
    if (chunker == nullptr) {
        AES::AESprocess(ctx, static_cast<std::uint32_t>(input.size()), input, output, outpos);
    } else {
        std::size_t done = 0;
        while (done < input.size()) {
            const std::size_t n = chunker->Next(input.size() - done);
            const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(done),
                              input.begin() + static_cast<std::ptrdiff_t>(done + n));
            const std::uint32_t before = outpos;
            AES::AESprocess(ctx, static_cast<std::uint32_t>(n), piece, output, outpos);
            Require((outpos - before) % Block == 0, "AESprocess stored a partial block");
            done += n;
        }
    }
    AES::AESfinal(ctx, output, outpos);
    Require(ctx == nullptr, "AESfinal left the handle set");
    const std::uint32_t end = outpos;
    AES::AESfinal(ctx, output, outpos);
    Require(outpos == end, "a second AESfinal moved outpos");

    Require(outpos >= lead && outpos <= output.size(), "outpos left the output array");
    Require(std::all_of(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(lead),
                        [](std::uint8_t b) { return b == Untouched; }) &&
                std::all_of(output.begin() + outpos, output.end(),
                            [](std::uint8_t b) { return b == Untouched; }),
            "a byte outside the reported output changed");
    return {output.begin() + static_cast<std::ptrdiff_t>(lead), output.begin() + outpos};
}

void requireSame(const Bytes& expected, const Bytes& actual, std::string_view what) {
    wordcrypt::Fuzz::RequireEqual(what, wordcrypt::Fuzz::Hex(expected), wordcrypt::Fuzz::Hex(actual));
}

// The data followed by the padding of the setup's rule (PKCS #7, or zeros up
// to a whole block).
Bytes padded(const Bytes& data, bool fullpadding) {
    Bytes result = data;
    const std::size_t pad = Block - data.size() % Block;
    if (fullpadding) {
        result.insert(result.end(), pad, static_cast<std::uint8_t>(pad));
    } else if (pad != Block) {
        result.insert(result.end(), pad, 0);
    }
    return result;
}

// CBC encryption of whole blocks built from ECB: one context, fed block by
// block, each block XORed with the ciphertext block stored just before it.
Bytes cbcFromECB(const Setup& setup, const Bytes& plain) {
    Setup ecb = setup;
    ecb.CBC = false;
    ecb.fullpadding = false;
    Bytes result(plain.size());
    std::uint32_t outpos = 0;
    AES::AEScontext ctx = open(ecb, false);
    for (std::size_t i = 0; i < plain.size(); i += Block) {
        Bytes block(Block);
        for (std::size_t k = 0; k < Block; ++k)
            block[k] = plain[i + k] ^ (i == 0 ? setup.IV[k] : result[i - Block + k]);
        AES::AESprocess(ctx, Block, block, result, outpos);
    }
    AES::AESfinal(ctx, result, outpos);
    Require(outpos == plain.size(), "ECB did not store every whole block at once");
    return result;
}

// The held-back last block loses a good PKCS #7 padding; a bad one keeps it.
// With bytes after the last whole block no block is the last one: each is
// delivered whole and the incomplete rest is dropped.
Bytes stripPadding(Bytes plain, std::size_t inputlength) {
    if (plain.size() < Block || inputlength % Block != 0) return plain;
    const std::uint8_t p = plain.back();
    if (p < 1 || p > Block) return plain;
    if (!std::all_of(plain.end() - p, plain.end(), [p](std::uint8_t b) { return b == p; }))
        return plain;
    plain.resize(plain.size() - p);
    return plain;
}

void checkEncryption(const Setup& setup, const Bytes& data, std::uint64_t seed, std::size_t lead) {
    const std::size_t T = data.size();
    const std::size_t room = setup.fullpadding ? Block * (T / Block + 1) : Block * ((T + Block - 1) / Block);
    const Bytes once = run(setup, false, data, room, nullptr, 0);
    Require(once.size() == room, "encryption produced a length other than its room");
    Chunker pieces(seed);
    requireSame(once, run(setup, false, data, room, &pieces, lead),
                "encryption in pieces differs from one call");
    if (setup.CBC) requireSame(cbcFromECB(setup, padded(data, setup.fullpadding)), once,
                               "CBC encryption differs from ECB with chaining");

    Setup raw = setup;
    raw.fullpadding = false;
    Chunker other(seed ^ 0x5555);
    requireSame(padded(data, setup.fullpadding), run(raw, true, once, room, &other, lead),
                "decryption without padding does not give the data and its padding");
    requireSame(setup.fullpadding ? data : padded(data, false),
                run(setup, true, once, room, &other, 0),
                "decryption with the same rule does not give the data back");
}

void checkDecryption(const Setup& setup, const Bytes& cipher, std::uint64_t seed, std::size_t lead) {
    const std::size_t room = Block * (cipher.size() / Block);
    Setup raw = setup;
    raw.fullpadding = false;
    const Bytes plain = run(raw, true, cipher, room, nullptr, 0);
    Require(plain.size() == room, "decryption without padding dropped a whole block");
    Chunker pieces(seed + 1);
    requireSame(plain, run(raw, true, cipher, room, &pieces, lead),
                "decryption in pieces differs from one call");
    Setup full = setup;
    full.fullpadding = true;
    requireSame(stripPadding(plain, cipher.size()), run(full, true, cipher, room, &pieces, lead),
                "decryption with full padding broke the padding rule");
    requireSame(Bytes(cipher.begin(), cipher.begin() + static_cast<std::ptrdiff_t>(room)),
                run(raw, false, plain, room, &pieces, 0),
                "encrypting the plaintext again does not give the ciphertext");
}

void comparePaths(const Setup& setup, const Bytes& data, std::uint64_t seed, std::size_t lead) {
    namespace Impl = AES::Impl;
    const Impl::Implementation& active = Impl::Active();
    const std::size_t T = data.size();
    const std::size_t encryptRoom =
        setup.fullpadding ? Block * (T / Block + 1) : Block * ((T + Block - 1) / Block);
    const std::size_t decryptRoom = Block * (T / Block);
    const Bytes encrypted = run(setup, false, data, encryptRoom, nullptr, 0);
    const Bytes decrypted = run(setup, true, data, decryptRoom, nullptr, 0);
    for (const Impl::Implementation* path : Impl::Available()) {
        if (path == &active) continue;
        Impl::Force(*path);
        const std::string versus = std::string(path->name) + " differs from " + active.name;
        Chunker encryptPieces(seed + 2);
        requireSame(encrypted, run(setup, false, data, encryptRoom, &encryptPieces, lead),
                    "encryption on " + versus);
        Chunker decryptPieces(seed + 3);
        requireSame(decrypted, run(setup, true, data, decryptRoom, &decryptPieces, lead),
                    "decryption on " + versus);
    }
    Impl::Force(active);
}

// The whole-message calls of modes.hpp on the message's whole blocks, from
// a key expanded on each path, apart and in place: the bytes of a context
// without padding, both ways.
void checkWhole(const Setup& setup, const Bytes& data) {
    namespace Impl = AES::Impl;
    const Impl::Implementation& active = Impl::Active();
    const Bytes blocks(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(Block * (data.size() / Block)));
    Setup raw = setup;
    raw.fullpadding = false;
    const Bytes encrypted = run(raw, false, blocks, blocks.size(), nullptr, 0);
    const Bytes decrypted = run(raw, true, blocks, blocks.size(), nullptr, 0);
    for (const Impl::Implementation* path : Impl::Available()) {
        Impl::Force(*path);
        AES::AESkey key = AES::ExpandKey(setup.key);
        Require(key != nullptr, "ExpandKey returned no key for a valid length");
        for (const bool decrypt : {false, true}) {
            Bytes apart(blocks.size() + Block, Untouched);
            Bytes inPlace = blocks;
            if (setup.CBC) {
                (decrypt ? AES::CBCdecrypt : AES::CBCencrypt)(key, setup.IV, blocks, apart);
                (decrypt ? AES::CBCdecrypt : AES::CBCencrypt)(key, setup.IV, inPlace, inPlace);
            } else {
                (decrypt ? AES::ECBdecrypt : AES::ECBencrypt)(key, blocks, apart);
                (decrypt ? AES::ECBdecrypt : AES::ECBencrypt)(key, inPlace, inPlace);
            }
            const std::string what = std::string(decrypt ? "decryption" : "encryption") + " by the whole-message call on " +
                                     path->name + " differs from the context's";
            Require(std::all_of(apart.end() - Block, apart.end(), [](std::uint8_t b) { return b == Untouched; }),
                    "a whole-message call stored past its input's length");
            apart.resize(blocks.size());
            requireSame(decrypt ? decrypted : encrypted, apart, what);
            requireSame(decrypt ? decrypted : encrypted, inPlace, what + " (in place)");
        }
        AES::ReleaseKey(key);
    }
    Impl::Force(active);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AES::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<std::uint32_t, 3> Variants = {128, 192, 256};
    FuzzedDataProvider provider(data, size);
    Setup setup;
    setup.variant = Variants[provider.ConsumeIntegralInRange<std::size_t>(0, Variants.size() - 1)];
    setup.CBC = provider.ConsumeBool();
    setup.fullpadding = provider.ConsumeBool();
    const auto seed = provider.ConsumeIntegral<std::uint64_t>();
    const auto lead = provider.ConsumeIntegralInRange<std::size_t>(0, 40);
    setup.key = provider.ConsumeBytes<std::uint8_t>(setup.variant / 8);
    setup.key.resize(setup.variant / 8);
    setup.IV = provider.ConsumeBytes<std::uint8_t>(Block);
    setup.IV.resize(Block);
    const Bytes message = provider.ConsumeRemainingBytes<std::uint8_t>();

    checkEncryption(setup, message, seed, lead);
    checkDecryption(setup, message, seed, lead);
    comparePaths(setup, message, seed, lead);
    checkWhole(setup, message);
    return 0;
}
