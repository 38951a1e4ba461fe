// SPDX-License-Identifier: Apache-2.0
// AES-GCM and AES-CTR of the AES module with fuzzer-chosen key size, key, IV
// length and IV, additional data, text, tag length and divisions among
// calls. Checks:
//   - every pair of block and GHASH implementations, in pieces, seals to the
//     bytes that OpenSSL's EVP seals to in one call;
//   - the sealed message opens, in other pieces, to the text; with one
//     fuzzer-chosen bit of the ciphertext, additional data or tag flipped it
//     does not open;
//   - counter mode from a fuzzer-chosen counter block (carries included)
//     gives OpenSSL's bytes on every block implementation, in pieces.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using wordcrypt::Fuzz::Chunker;
using wordcrypt::Fuzz::Require;
using wordcrypt::Fuzz::RequireEqual;
using wordcrypt::Fuzz::Hex;
namespace AES = wordcrypt::AES;
using Bytes = std::vector<std::uint8_t>;

using EvpContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Sizes other than 16 and 24 fall through to AES-256, so callers must pass 16, 24 or 32 bytes; the
// entry point draws only from KeySizes.
const EVP_CIPHER* gcmCipher(std::size_t keyBytes) {
    return keyBytes == 16 ? EVP_aes_128_gcm() : keyBytes == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
}

const EVP_CIPHER* ctrCipher(std::size_t keyBytes) {
    return keyBytes == 16 ? EVP_aes_128_ctr() : keyBytes == 24 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
}

// Gives the reference bytes: the ciphertext followed by the first tagBytes bytes of the tag, the
// same layout that seal builds, so the two results can be compared whole.
Bytes opensslSeal(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& text, std::size_t tagBytes) {
    const EvpContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    Bytes out(text.size() + 16);
    // The cipher is set first, without key or IV, because the IV length can only be changed once
    // the cipher is known and must be in place before the IV is read. Otherwise OpenSSL would take
    // its default of 12 bytes.
    bool ok = EVP_EncryptInit_ex(ctx.get(), gcmCipher(key.size()), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data()) == 1;
    // A null output pointer tells EVP that the input is additional data. It has to go in before
    // the text.
    if (ok && !aad.empty())
        ok = EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1;
    int m = 0;
    if (ok && !text.empty())
        ok = EVP_EncryptUpdate(ctx.get(), out.data(), &m, text.data(), static_cast<int>(text.size())) == 1;
    int f = 0;
    // GCM writes no bytes here, but this call completes the tag, so the tag can be fetched only
    // afterwards.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + m, &f) == 1;
    out.resize(static_cast<std::size_t>(m + f));
    Bytes tag(16);
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
    Require(ok, "OpenSSL refused a GCM message");
    // The full 16-byte tag is fetched and then cut, since a shorter GCM tag is the leading part of
    // the full one.
    out.insert(out.end(), tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tagBytes));
    return out;
}

Bytes opensslCtr(const Bytes& key, const Bytes& counter, const Bytes& text) {
    const EvpContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes out(text.size() + 16);
    int n = 0;
    const std::uint8_t none = 0;
    // An empty vector's data() may be null, so an empty text is passed as a valid pointer with
    // length 0. Counter mode is a stream without padding: this one update yields all the bytes and
    // no final call is needed.
    const bool ok = EVP_EncryptInit_ex(ctx.get(), ctrCipher(key.size()), nullptr, key.data(), counter.data()) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), out.data(), &n, text.empty() ? &none : text.data(),
                                      static_cast<int>(text.size())) == 1;
    Require(ok, "OpenSSL refused a CTR message");
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Every piece is its own exactly sized array.
template <class Call>
void inPieces(const Bytes& input, Chunker& chunker, Call call) {
    std::size_t done = 0;
    // The body runs once even for empty input, so call then gets one empty piece at offset 0. For
    // 20 bytes divided into 7 and 13, it gets offsets 0 and 7. Next must not return more than what
    // is left, or the iterators would pass the end.
    do {
        const std::size_t n = chunker.Next(input.size() - done);
        const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(done),
                          input.begin() + static_cast<std::ptrdiff_t>(done + n));
        call(done, piece);
        done += n;
    } while (done < input.size());
}

// Start, additional data, text and finish must come in this order on one state. The chunker is
// shared by reference, so its sequence runs on from the additional data into the text and then
// into later calls.
Bytes seal(AES::AESkey key, const Bytes& iv, const Bytes& aad, const Bytes& text, std::size_t tagBytes,
           Chunker& chunker) {
    AES::GCMstate s;
    Require(AES::GCMstart(s, key, iv), "GCMstart refused a valid IV");
    inPieces(aad, chunker, [&](std::size_t, const Bytes& piece) { Require(AES::GCMaad(s, piece), "GCMaad failed"); });
    Bytes out(text.size() + tagBytes);
    inPieces(text, chunker, [&](std::size_t at, const Bytes& piece) {
        Bytes to(piece.size());
        Require(AES::GCMencrypt(s, piece, to), "GCMencrypt failed");
        std::copy(to.begin(), to.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    });
    // The span that remains after the text is exactly tagBytes long, and its length is what tells
    // GCMfinish how much of the tag to write.
    Require(AES::GCMfinish(s, std::span(out).subspan(text.size())), "GCMfinish failed");
    return out;
}

// Needs sealed to hold at least tagBytes bytes. The text is filled in before the tag is checked,
// so it means something only when the result is true. The additional data goes in as one call
// here, while seal divides it.
bool open(AES::AESkey key, const Bytes& iv, const Bytes& aad, const Bytes& sealed, std::size_t tagBytes,
          Chunker& chunker, Bytes& text) {
    AES::GCMstate s;
    Require(AES::GCMstart(s, key, iv), "GCMstart refused a valid IV");
    Require(AES::GCMaad(s, aad), "GCMaad failed");
    const Bytes ct(sealed.begin(), sealed.end() - static_cast<std::ptrdiff_t>(tagBytes));
    text.assign(ct.size(), 0);
    inPieces(ct, chunker, [&](std::size_t at, const Bytes& piece) {
        Bytes to(piece.size());
        Require(AES::GCMdecrypt(s, piece, to), "GCMdecrypt failed");
        std::copy(to.begin(), to.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
    });
    return AES::GCMcheck(s, std::span(sealed).subspan(ct.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    constexpr std::array<std::size_t, 3> KeySizes{16, 24, 32};
    constexpr std::array<std::size_t, 7> TagSizes{4, 8, 12, 13, 14, 15, 16};
    const std::size_t keyBytes = KeySizes[in.ConsumeIntegralInRange<std::size_t>(0, 2)];
    const Bytes key = in.ConsumeBytes<std::uint8_t>(keyBytes);
    // ConsumeBytes returns fewer bytes when the input runs out, so a short key or IV ends the run
    // instead of reaching the ciphers.
    if (key.size() != keyBytes) return 0;
    // GCM puts a 12-byte IV straight into its counter block and runs any other length through
    // GHASH, so both ways are exercised.
    const std::size_t ivBytes = in.ConsumeBool() ? 12 : in.ConsumeIntegralInRange<std::size_t>(1, 80);
    const Bytes iv = in.ConsumeBytes<std::uint8_t>(ivBytes);
    if (iv.size() != ivBytes) return 0;
    const std::size_t tagBytes = TagSizes[in.ConsumeIntegralInRange<std::size_t>(0, TagSizes.size() - 1)];
    const std::uint64_t seed = in.ConsumeIntegral<std::uint64_t>();
    const std::size_t flip = in.ConsumeIntegral<std::size_t>();
    const Bytes aad = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 200));
    const Bytes text = in.ConsumeRemainingBytes<std::uint8_t>();

    const Bytes expected = opensslSeal(key, iv, aad, text, tagBytes);
    Chunker chunker(seed);
    for (const AES::Impl::Implementation* path : AES::Impl::Available()) {
        // The block implementation is forced before ExpandKey, so the key is expanded anew under
        // each one.
        AES::Impl::Force(*path);
        AES::AESkey k = AES::ExpandKey(key);
        Require(k != nullptr, "ExpandKey failed");
        for (const AES::Ghash::Implementation* ghash : AES::Ghash::Available()) {
            AES::Ghash::Force(*ghash);
            const Bytes sealed = seal(k, iv, aad, text, tagBytes, chunker);
            RequireEqual("a sealed message differs from OpenSSL's", Hex(expected), Hex(sealed));
            Bytes back;
            Require(open(k, iv, aad, sealed, tagBytes, chunker, back), "a sealed message does not open");
            RequireEqual("an opened message differs from the text", Hex(text), Hex(back));
        }
        // One bit flipped in the ciphertext, the additional data or the tag.
        const std::size_t at = flip % (8 * (expected.size() + aad.size()));
        // Copies are damaged, because expected is compared again in the next round. The flipped
        // bit counts through ciphertext and tag first, then through the additional data. With 20
        // sealed bytes and 5 additional ones, bit 163 is bit 3 of byte 20, which is byte 0 of the
        // additional data. The tag is never empty, so the modulus above is never zero.
        Bytes badSealed = expected, badAad = aad;
        Bytes& target = at / 8 < expected.size() ? badSealed : badAad;
        const std::size_t byte = at / 8 < expected.size() ? at / 8 : at / 8 - expected.size();
        target[byte] ^= static_cast<std::uint8_t>(1u << (at % 8));
        Bytes ignored;
        // The inner loop has ended, so this runs with the GHASH implementation that was forced
        // last.
        Require(!open(k, iv, badAad, badSealed, tagBytes, chunker, ignored), "a damaged message opens");

        // Counter mode from the IV's first 16 bytes (padded with 0xFF so that
        // short IVs make counters that carry).
        Bytes counter(16, 0xFF);
        // An IV longer than 16 bytes is cut. A 12-byte IV leaves four 0xFF bytes at the end, so
        // the step to the second block already carries into the IV's last byte.
        std::copy_n(iv.begin(), std::min<std::size_t>(iv.size(), 16), counter.begin());
        AES::CTRstate c;
        AES::CTRstart(c, k, counter);
        Bytes stream(text.size());
        // Pieces need not end on a 16-byte boundary, so the state has to carry a partly used
        // keystream block from one call to the next.
        inPieces(text, chunker, [&](std::size_t at2, const Bytes& piece) {
            Bytes to(piece.size());
            AES::CTRprocess(c, piece, to);
            std::copy(to.begin(), to.end(), stream.begin() + static_cast<std::ptrdiff_t>(at2));
        });
        AES::CTRclear(c);
        RequireEqual("counter mode differs from OpenSSL's", Hex(opensslCtr(key, counter, text)), Hex(stream));
        AES::ReleaseKey(k);
    }
    return 0;
}
