// SPDX-License-Identifier: Apache-2.0
// Constant time, checked: every block implementation encrypts and decrypts
// (ECB and CBC, keys of 128, 192 and 256 bits, runs long and short) with the
// key, the IV and the data marked undefined for valgrind's memcheck, which
// then reports every branch and every memory address that depends on them.
// Run it under `valgrind --error-exitcode=N`; without valgrind the marks do
// nothing and it checks only that the round trips give the data back.
// Decryption with full padding is left out: it reads the last byte to decide
// how many bytes to deliver, by its contract.
#include <valgrind/memcheck.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"

namespace {

using namespace wordcrypt;
using Bytes = std::vector<std::uint8_t>;

// Sixteen blocks fill the widest interleaving (and the widest bit-sliced
// group that runs under valgrind); runs of 1 and 22 blocks and a partial one
// reach every kind of run (for the bit-sliced paths also a short group of
// more than four blocks, which goes through a copy), and the pieces split a
// block.
constexpr std::size_t Length = 16 * 23 + 7;
constexpr std::size_t FirstPiece = 21;

void Secret(Bytes& bytes) { VALGRIND_MAKE_MEM_UNDEFINED(bytes.data(), bytes.size()); }

void Public(Bytes& bytes) { VALGRIND_MAKE_MEM_DEFINED(bytes.data(), bytes.size()); }

AES::AEScontext Open(bool decrypt, bool fullpadding, bool cbc, std::uint32_t variant, const Bytes& key,
                     const Bytes& iv) {
    return cbc ? AES::AES_CBCopen(decrypt, fullpadding, variant, key, iv)
               : AES::AESopen(decrypt, fullpadding, variant, key);
}

Bytes Run(AES::AEScontext ctx, const Bytes& input, std::size_t room) {
    Bytes output(room);
    std::uint32_t outpos = 0;
    const std::span<const std::uint8_t> in(input);
    AES::AESprocess(ctx, FirstPiece, in.first(FirstPiece), output, outpos);
    AES::AESprocess(ctx, static_cast<std::uint32_t>(input.size() - FirstPiece), in.subspan(FirstPiece),
                    output, outpos);
    AES::AESfinal(ctx, output, outpos);
    output.resize(outpos);
    return output;
}

// Encryption with full padding, then decryption without padding, which
// gives the data and the padding bytes back.
bool RoundTrip(bool cbc, std::uint32_t variant, std::uint8_t seed) {
    Bytes key(variant / 8);
    Bytes iv(16);
    Bytes data(Length);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 7 + i * 13);
    for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<std::uint8_t>(seed + i * 29);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(seed * 3 + i * 31);
    Bytes expected = data;
    expected.resize(16 * (Length / 16 + 1), static_cast<std::uint8_t>(16 - Length % 16));

    Secret(key);
    Secret(iv);
    Secret(data);
    const Bytes cipher = Run(Open(false, true, cbc, variant, key, iv), data, expected.size());
    Bytes plain = Run(Open(true, false, cbc, variant, key, iv), cipher, expected.size());
    Public(plain);
    return plain == expected;
}

}  // namespace

int main() {
    AES::Init();
    int failures = 0;
    for (const AES::Impl::Implementation* path : AES::Impl::Available()) {
        AES::Impl::Force(*path);
        for (const bool cbc : {false, true})
            for (const std::uint32_t variant : {128u, 192u, 256u})
                if (!RoundTrip(cbc, variant, static_cast<std::uint8_t>(variant + cbc))) {
                    std::printf("%s: AES-%u-%s round trip failed\n", path->name, variant,
                                cbc ? "CBC" : "ECB");
                    ++failures;
                }
        std::printf("%s: ECB and CBC, 128/192/256-bit keys, with secret key, IV and data\n", path->name);
    }
    return failures == 0 ? 0 : 1;
}
