// SPDX-License-Identifier: Apache-2.0
// AES through the stream interface, against OpenSSL's EVP ciphers. One
// iteration is one whole message: open (key expansion), the input in one
// AESprocess call or in 16-byte pieces, and AESfinal. Both sides pad alike.
// With PKCS #7 padding ("full padding", the main tables) encryption reads L
// bytes and writes L + 16, and decryption reads an L-byte ciphertext (of an
// L - 16-byte message). Without padding both read and write L bytes.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "bench/common.hpp"

namespace wordcrypt::bench {
namespace {

enum class Mode { ECB, CBC };

struct Case {
    Mode mode;
    bool decrypt;
    std::uint32_t keyBits;
    std::size_t length;
    std::size_t piece;  // bytes per AESprocess call; 0 for the whole message
    bool padding;
};

constexpr std::array<std::uint8_t, 32> key = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
constexpr std::array<std::uint8_t, 16> iv = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87,
                                             0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};

std::string Name(const std::string& impl, const Case& c) {
    std::string name = "AES/" + impl + "/" + (c.mode == Mode::CBC ? "cbc" : "ecb") +
                       (c.decrypt ? "_dec" : "_enc") + (c.padding ? "/" : "_nopad/") +
                       std::to_string(c.keyBits) + "/" + std::to_string(c.length);
    if (c.piece != 0) name += "_by" + std::to_string(c.piece);
    return name;
}

EVP_CIPHER* FetchCipher(const Case& c) {
    const std::string name =
        "AES-" + std::to_string(c.keyBits) + (c.mode == Mode::CBC ? "-CBC" : "-ECB");
    return EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
}

// The case's cipher and padding applied by OpenSSL to `input` in one call,
// in the direction `decrypt`.
std::vector<std::uint8_t> OpenSSLOnce(const Case& c, bool decrypt,
                                      const std::vector<std::uint8_t>& input) {
    EVP_CIPHER* cipher = FetchCipher(c);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<std::uint8_t> output(input.size() + 32);
    int out = 0;
    int last = 0;
    EVP_CipherInit_ex2(ctx, cipher, key.data(), iv.data(), decrypt ? 0 : 1, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, c.padding ? 1 : 0);
    EVP_CipherUpdate(ctx, output.data(), &out, input.data(), static_cast<int>(input.size()));
    EVP_CipherFinal_ex(ctx, output.data() + out, &last);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    output.resize(static_cast<std::size_t>(out + last));
    return output;
}

// The input of a case: L bytes of plaintext, or an L-byte ciphertext.
std::vector<std::uint8_t> Input(const Case& c) {
    std::vector<std::uint8_t> plain(c.decrypt && c.padding ? c.length - 16 : c.length);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return c.decrypt ? OpenSSLOnce(c, false, plain) : plain;
}

void Ours(benchmark::State& state, const Case& c) {
    const std::vector<std::uint8_t> input = Input(c);
    std::vector<std::uint8_t> output(c.length + 16);
    const std::span<const std::uint8_t> in(input);
    const std::size_t piece = c.piece == 0 ? c.length : c.piece;
    std::uint32_t outpos = 0;
    for (auto _ : state) {
        outpos = 0;
        AES::AEScontext ctx = c.mode == Mode::CBC
                                  ? AES::AES_CBCopen(c.decrypt, c.padding, c.keyBits, key, iv)
                                  : AES::AESopen(c.decrypt, c.padding, c.keyBits, key);
        for (std::size_t pos = 0; pos < c.length; pos += piece)
            AES::AESprocess(ctx, static_cast<std::uint32_t>(piece), in.subspan(pos, piece), output,
                            outpos);
        AES::AESfinal(ctx, output, outpos);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.length));
    output.resize(outpos);
    if (output != OpenSSLOnce(c, c.decrypt, input))
        state.SkipWithError("output differs from OpenSSL's");
}

void OpenSSL(benchmark::State& state, const Case& c) {
    const std::vector<std::uint8_t> input = Input(c);
    std::vector<std::uint8_t> output(c.length + 32);
    const std::size_t piece = c.piece == 0 ? c.length : c.piece;
    // Fetched once, as an application that cares for speed does.
    EVP_CIPHER* cipher = FetchCipher(c);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const int enc = c.decrypt ? 0 : 1;
    for (auto _ : state) {
        int total = 0;
        int out = 0;
        EVP_CipherInit_ex2(ctx, cipher, key.data(), c.mode == Mode::CBC ? iv.data() : nullptr, enc,
                           nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, c.padding ? 1 : 0);
        for (std::size_t pos = 0; pos < c.length; pos += piece) {
            EVP_CipherUpdate(ctx, output.data() + total, &out, input.data() + pos,
                             static_cast<int>(piece));
            total += out;
        }
        EVP_CipherFinal_ex(ctx, output.data() + total, &out);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.length));
}

}  // namespace

void RegisterAES(const Plan& plan) {
    constexpr std::array<std::size_t, 4> lengths = {16, 1024, 65536, 1048576};
    std::vector<Case> cases;
    for (Mode mode : {Mode::ECB, Mode::CBC})
        for (bool decrypt : {false, true}) {
            for (std::uint32_t keyBits : {128U, 192U, 256U}) {
                for (std::size_t length : lengths)
                    cases.push_back({mode, decrypt, keyBits, length, 0, true});
                cases.push_back({mode, decrypt, keyBits, 1048576, 16, true});
            }
            // Without padding: the shortest and the longest message, one key size.
            for (std::size_t length : {std::size_t{16}, std::size_t{1048576}})
                cases.push_back({mode, decrypt, 128, length, 0, false});
        }
    for (const Case& c : cases) {
        Timed(benchmark::RegisterBenchmark(Name("ours", c).c_str(), Ours, c), plan, 0.1)
            ->Unit(benchmark::kMicrosecond);
        Timed(benchmark::RegisterBenchmark(Name("openssl", c).c_str(), OpenSSL, c), plan, 0.1)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace wordcrypt::bench
