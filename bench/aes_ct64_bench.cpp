// SPDX-License-Identifier: Apache-2.0
// The block implementations without the AES instructions on their own (the
// bit-sliced ones: the portable one and its twins on wider vectors that this
// processor has; and, where the processor has SSSE3, the byte shuffle one),
// next to OpenSSL's EVP ciphers without padding: 1 MiB in one call, every
// mode and key size.
// Run it with OPENSSL_ia32cap="~0x200000200000000" to compare with OpenSSL's
// own path without AES-NI (AES-NI and PCLMULQDQ masked).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wordcrypt/aes/aes_impl.hpp"

namespace {

namespace Impl = wordcrypt::AES::Impl;

// Times ECB and CBC, in both directions and at three key sizes, over one fixed input, and checks
// the result. main registers a run for each implementation its getters return and one for OpenSSL,
// so runs of the same mode and key size sit next to each other. Ours expands the key once, times
// the bulk calls, then has OpenSSLRun make the expected output outside the timed loop. OpenSSL
// times that same helper, so both sides work on equal key, IV and input.
enum class Op { EcbEncrypt, EcbDecrypt, CbcEncrypt, CbcDecrypt };

// 1048576 bytes, or 65536 blocks of 16. It must stay a multiple of 16 because padding is off, and
// must fit the int that EVP_CipherUpdate takes.
constexpr std::size_t Length = 1 << 20;

// Long enough for AES-256; the shorter key sizes use the leading 16 or 24 bytes of the same array.
constexpr std::array<std::uint8_t, 32> key = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
constexpr std::array<std::uint8_t, 16> iv = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87,
                                             0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};

bool IsCbc(Op op) { return op == Op::CbcEncrypt || op == Op::CbcDecrypt; }
bool IsDecrypt(Op op) { return op == Op::EcbDecrypt || op == Op::CbcDecrypt; }

const char* OpName(Op op) {
    switch (op) {
        case Op::EcbEncrypt: return "ecb_enc";
        case Op::EcbDecrypt: return "ecb_dec";
        case Op::CbcEncrypt: return "cbc_enc";
        case Op::CbcDecrypt: return "cbc_dec";
    }
    return "";
}

std::vector<std::uint8_t> Input() {
    std::vector<std::uint8_t> input(Length);
    // Yields 7, 138, 13 (269 mod 256) and so on. The odd multiplier makes any 256 consecutive
    // bytes distinct, after which the pattern repeats.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return input;
}

// The whole input through `cipher` in one EVP call, without padding.
void OpenSSLRun(Op op, const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher) {
    int out = 0;
    // A full init on every call puts the chaining value back to iv, so a reused context gives the
    // same output each time. ECB takes no IV, hence the null.
    EVP_CipherInit_ex2(ctx, cipher, key.data(), IsCbc(op) ? iv.data() : nullptr, IsDecrypt(op) ? 0 : 1,
                       nullptr);
    // Has to follow the init that selects the cipher and precede the update. With padding on,
    // decryption would hold back the last block until a final call, and none is made here.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, output.data(), &out, input.data(), static_cast<int>(input.size()));
}

// The caller owns the returned cipher and releases it with EVP_CIPHER_free. For CBC and 256 bits
// the name is "AES-256-CBC".
EVP_CIPHER* Fetch(Op op, unsigned keyBits) {
    const std::string name = "AES-" + std::to_string(keyBits) + (IsCbc(op) ? "-CBC" : "-ECB");
    return EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
}

void Ours(benchmark::State& state, const Impl::Implementation* path, Op op, unsigned keyBits) {
    const Impl::Implementation& impl = *path;
    const std::vector<std::uint8_t> input = Input();
    std::vector<std::uint8_t> output(Length);
    // Key length in 32-bit words: 4, 6 or 8. The round count passed below is Nk + 6, so 10, 12 or
    // 14.
    const unsigned Nk = keyBits / 32;
    Impl::KeySchedule ks{};
    impl.expandKey(key, Nk, ks);
    const std::size_t blocks = Length / Impl::BlockBytes;
    std::array<std::uint8_t, 16> chain{};
    for (auto _ : state) {
        // Reloaded on each pass, so nothing a CBC call leaves in chain reaches the next one and
        // the last output can match a single fresh OpenSSL pass.
        chain = iv;
        switch (op) {
            case Op::EcbEncrypt: impl.encryptECB(ks, Nk + 6, input.data(), output.data(), blocks); break;
            case Op::EcbDecrypt: impl.decryptECB(ks, Nk + 6, input.data(), output.data(), blocks); break;
            case Op::CbcEncrypt:
                impl.encryptCBC(ks, Nk + 6, chain.data(), input.data(), output.data(), blocks);
                break;
            case Op::CbcDecrypt:
                impl.decryptCBC(ks, Nk + 6, chain.data(), input.data(), output.data(), blocks);
                break;
        }
        // Together with the clobber this makes the compiler treat the output bytes as read, so the
        // calls can't be dropped.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Length));
    EVP_CIPHER* cipher = Fetch(op, keyBits);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<std::uint8_t> want(Length);
    OpenSSLRun(op, input, want, ctx, cipher);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    if (output != want) state.SkipWithError("output differs from OpenSSL's");
}

void OpenSSL(benchmark::State& state, Op op, unsigned keyBits) {
    const std::vector<std::uint8_t> input = Input();
    std::vector<std::uint8_t> output(Length);
    EVP_CIPHER* cipher = Fetch(op, keyBits);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        // Each iteration includes the cipher init with its key setup, which Ours does before its
        // loop; spread over 65536 blocks it weighs little.
        OpenSSLRun(op, input, output, ctx, cipher);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Length));
}

}  // namespace

int main(int argc, char** argv) {
    for (Op op : {Op::EcbEncrypt, Op::EcbDecrypt, Op::CbcEncrypt, Op::CbcDecrypt})
        for (unsigned keyBits : {128U, 192U, 256U}) {
            const std::string suffix = std::string("/") + OpName(op) + "/" + std::to_string(keyBits);
            // A getter may return null, and that path is then left out of the list of runs.
            for (const Impl::Implementation* path :
                 {Impl::GetCt64Avx512(), Impl::GetCt64Avx2(), Impl::GetSsse3(), Impl::GetCt64()})
                if (path != nullptr)
                    benchmark::RegisterBenchmark((path->name + suffix).c_str(), Ours, path, op, keyBits)
                        ->Unit(benchmark::kMicrosecond)
                        ->MinTime(0.2);
            benchmark::RegisterBenchmark(("openssl" + suffix).c_str(), OpenSSL, op, keyBits)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2);
        }
    // Takes the library's own flags out of argv; what remains is reported as unrecognized and ends
    // the program with 1 before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
