// SPDX-License-Identifier: Apache-2.0
// AES-GCM, AES-CTR and short ECB/CBC messages with the key expanded once
// (through a stream context and through the C++ layer's one-call AesEcb and
// AesCbc), against OpenSSL's EVP with the key set once. One iteration is one whole
// message: ours starts a state from the AESkey (or opens a stream context
// from it), OpenSSL re-initialises its context with the IV only. GCM
// messages carry no additional data; the tag is 16 bytes. Outputs are
// compared with OpenSSL's after the timing.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/wordcrypt.hpp"
#include "bench/common.hpp"

namespace wordcrypt::bench {
namespace {

// The *Whole operations are the C++ layer's one-call AesEcb / AesCbc on an
// AesKey, into a span (no stream context); the others the module's calls.
enum class Op { GcmSeal, GcmOpen, Ctr, EcbEnc, EcbDec, CbcEnc, CbcDec, EcbEncWhole, EcbDecWhole, CbcEncWhole, CbcDecWhole };

// length counts plaintext bytes. What a decryption reads is longer in GCM, ECB and CBC: 16 bytes
// of plaintext become 32 with the tag or the padding.
struct Case {
    Op op;
    std::uint32_t keyBits;
    std::size_t length;
};

// The 128-bit cases use the first 16 bytes, the 256-bit cases all 32.
constexpr std::array<std::uint8_t, 32> key = {
    0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae, 0xf0, 0x85, 0x7d, 0x77, 0x81,
    0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
// CTR and CBC use all 16 bytes, GCM the first 12, and ECB none.
constexpr std::array<std::uint8_t, 16> iv = {0xca, 0xfe, 0xba, 0xbe, 0xfa, 0xce, 0xdb, 0xad,
                                             0xde, 0xca, 0xf8, 0x88, 0x00, 0x00, 0x00, 0x01};
// This is also OpenSSL's default IV length for GCM, which is why the calls to it set no length.
constexpr std::size_t GcmIv = 12;
constexpr std::size_t Tag = 16;

const char* OpName(Op op) {
    switch (op) {
        case Op::GcmSeal: return "gcm_seal";
        case Op::GcmOpen: return "gcm_open";
        case Op::Ctr: return "ctr";
        case Op::EcbEnc: return "ecb_enc_keyed";
        case Op::EcbDec: return "ecb_dec_keyed";
        case Op::CbcEnc: return "cbc_enc_keyed";
        case Op::CbcDec: return "cbc_dec_keyed";
        case Op::EcbEncWhole: return "ecb_enc_whole";
        case Op::EcbDecWhole: return "ecb_dec_whole";
        case Op::CbcEncWhole: return "cbc_enc_whole";
        // Stands for CbcDecWhole, the one operation without a label of its own. An operation added
        // to Op needs its own case, or it is reported under this name.
        default: return "cbc_dec_whole";
    }
}

std::string Name(const std::string& impl, const Case& c) {
    return "AES/" + impl + "/" + OpName(c.op) + "/" + std::to_string(c.keyBits) + "/" + std::to_string(c.length);
}

// Ctr counts as encryption; both directions of CTR are the same XOR with the key stream.
bool Decrypts(Op op) {
    return op == Op::GcmOpen || op == Op::EcbDec || op == Op::CbcDec || op == Op::EcbDecWhole || op == Op::CbcDecWhole;
}

bool Ecb(Op op) { return op == Op::EcbEnc || op == Op::EcbDec || op == Op::EcbEncWhole || op == Op::EcbDecWhole; }

// Builds names such as "AES-256-GCM"; whatever is not GCM, CTR or ECB becomes CBC. The caller owns
// the result and releases it with EVP_CIPHER_free.
EVP_CIPHER* FetchCipher(const Case& c) {
    const char* mode = c.op == Op::GcmSeal || c.op == Op::GcmOpen ? "-GCM"
                       : c.op == Op::Ctr                          ? "-CTR"
                       : Ecb(c.op)                                ? "-ECB"
                                                                  : "-CBC";
    return EVP_CIPHER_fetch(nullptr, ("AES-" + std::to_string(c.keyBits) + mode).c_str(), nullptr);
}

// OpenSSL's answer for `input` in the case's mode and direction: GCM
// encryption gives ciphertext || tag, decryption takes it; ECB and CBC with
// PKCS #7 padding.
std::vector<std::uint8_t> OpenSSLOnce(const Case& c, bool decrypt, const std::vector<std::uint8_t>& input) {
    EVP_CIPHER* cipher = FetchCipher(c);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool gcm = c.op == Op::GcmSeal || c.op == Op::GcmOpen;
    // A GCM ciphertext carries its tag at the end, so 32 bytes of input hold 16 bytes of text.
    const std::size_t text = gcm && decrypt ? input.size() - Tag : input.size();
    // The 32 spare bytes hold the padding block or the tag, each at most 16 bytes.
    std::vector<std::uint8_t> output(input.size() + 32);
    int out = 0, last = 0;
    EVP_CipherInit_ex2(ctx, cipher, key.data(), iv.data(), decrypt ? 0 : 1, nullptr);
    // The expected tag must be set before the final call, which compares it. The cast is needed
    // because the control call takes a non-const pointer, though it only reads the tag here.
    if (gcm && decrypt)
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, Tag, const_cast<std::uint8_t*>(input.data() + text));
    EVP_CipherUpdate(ctx, output.data(), &out, input.data(), static_cast<int>(text));
    EVP_CipherFinal_ex(ctx, output.data() + out, &last);
    output.resize(static_cast<std::size_t>(out + last));
    // The tag exists only after the final call, so it is fetched here and put behind the
    // ciphertext.
    if (gcm && !decrypt) {
        output.resize(output.size() + Tag);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, Tag, output.data() + output.size() - Tag);
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return output;
}

// For decryption, OpenSSL encrypts the plaintext first, with the direction passed apart from the
// operation. Both implementations therefore decrypt the same bytes, and the result must be the
// plaintext again.
std::vector<std::uint8_t> Input(const Case& c) {
    std::vector<std::uint8_t> plain(c.length);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return Decrypts(c.op) ? OpenSSLOnce(c, false, plain) : plain;
}

// One message of ours into `output`; returns the bytes written.
// Our key, set once: the module's handle and the C++ layer's objects.
struct Keys {
    // The other members are initialised from key, so it must stay the first one declared. Ours
    // supplies only key; the rest follow from their initialisers.
    AesKey key;
    AES::AESkey k = key.handle("gcm_bench");
    AesEcb ecb{key};
    AesCbc cbc{key};
};

// output needs room for the tag or the padding beyond the input; Ours gives it 32 bytes more.
std::size_t OursOnce(const Case& c, const Keys& keys, std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> output) {
    const std::span<const std::uint8_t> gcmIv = std::span(iv).first(GcmIv);
    const AES::AESkey k = keys.k;
    switch (c.op) {
        case Op::GcmSeal: {
            AES::GCMstate s;
            AES::GCMstart(s, k, gcmIv);
            AES::GCMencrypt(s, in, output);
            // Finishing comes after all the text has been encrypted, since the tag depends on all
            // of it. For 16 bytes of input the tag fills bytes 16 to 31.
            AES::GCMfinish(s, output.subspan(in.size(), Tag));
            return in.size() + Tag;
        }
        case Op::GcmOpen: {
            AES::GCMstate s;
            const std::size_t text = in.size() - Tag;
            AES::GCMstart(s, k, gcmIv);
            AES::GCMdecrypt(s, in.first(text), output);
            // A tag that does not match gives length 0, so Ours compares an empty output with the
            // expected plaintext and reports an error.
            return AES::GCMcheck(s, in.subspan(text)) ? text : 0;
        }
        case Op::Ctr: {
            AES::CTRstate s;
            AES::CTRstart(s, k, iv);
            AES::CTRprocess(s, in, output);
            AES::CTRclear(s);
            return in.size();
        }
        case Op::EcbEncWhole: return keys.ecb.encrypt(in, output);
        case Op::EcbDecWhole: return keys.ecb.decrypt(in, output);
        case Op::CbcEncWhole: return keys.cbc.encrypt(iv, in, output);
        case Op::CbcDecWhole: return keys.cbc.decrypt(iv, in, output);
        // The four keyed ECB and CBC operations. Opening the stream context belongs to the timed
        // message, but the key expansion does not, since k is ready. outpos starts at 0 and ends
        // as the length written.
        default: {
            const bool decrypt = Decrypts(c.op);
            AES::AEScontext ctx = c.op == Op::CbcEnc || c.op == Op::CbcDec
                                      ? AES::AES_CBCopenKeyed(decrypt, true, k, iv)
                                      : AES::AESopenKeyed(decrypt, true, k);
            std::uint32_t outpos = 0;
            AES::AESprocess(ctx, static_cast<std::uint32_t>(in.size()), in, output, outpos);
            AES::AESfinal(ctx, output, outpos);
            return outpos;
        }
    }
}

void Ours(benchmark::State& state, const Case& c) {
    const std::vector<std::uint8_t> input = Input(c);
    std::vector<std::uint8_t> output(input.size() + 32);
    // Built before the loop, so the key expansion is not timed. 128 / 8 takes 16 bytes of the key,
    // 256 / 8 all 32.
    const Keys k{AesKey(std::span<const std::uint8_t>(key).first(c.keyBits / 8))};
    std::size_t written = 0;
    for (auto _ : state) {
        written = OursOnce(c, k, input, output);
        benchmark::DoNotOptimize(output.data());
        // Makes the compiler treat the output as read, so that it cannot drop the writes of an
        // iteration.
        benchmark::ClobberMemory();
    }
    // Counts plaintext in both directions, so opening 1024 bytes counts 1024 although 1040 are
    // read.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.length));
    // Cuts the spare room before the comparison, which covers length and content. OpenSSL's answer
    // is computed after the loop, so it is not timed.
    output.resize(written);
    if (output != OpenSSLOnce(c, Decrypts(c.op), input)) state.SkipWithError("output differs from OpenSSL's");
}

void OpenSSL(benchmark::State& state, const Case& c) {
    const std::vector<std::uint8_t> input = Input(c);
    std::vector<std::uint8_t> output(input.size() + 32);
    EVP_CIPHER* cipher = FetchCipher(c);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool decrypt = Decrypts(c.op);
    const bool gcm = c.op == Op::GcmSeal || c.op == Op::GcmOpen;
    const std::size_t text = gcm && decrypt ? input.size() - Tag : input.size();
    std::array<std::uint8_t, Tag> tag{};
    // The key is set once, as our AESkey is made once.
    EVP_CipherInit_ex2(ctx, cipher, key.data(), nullptr, decrypt ? 0 : 1, nullptr);
    const bool ecb = Ecb(c.op);
    for (auto _ : state) {
        int out = 0, last = 0;
        // The null cipher and key keep the ones already set, and -1 keeps the direction. Only the
        // IV is set again, which starts a new message without expanding the key; ECB has no IV to
        // pass.
        EVP_CipherInit_ex2(ctx, nullptr, nullptr, ecb ? nullptr : iv.data(), -1, nullptr);
        // Each message needs its expected tag again, before the final call checks it.
        if (gcm && decrypt)
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, Tag, const_cast<std::uint8_t*>(input.data() + text));
        EVP_CipherUpdate(ctx, output.data(), &out, input.data(), static_cast<int>(text));
        EVP_CipherFinal_ex(ctx, output.data() + out, &last);
        if (gcm && !decrypt) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, Tag, tag.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::DoNotOptimize(tag.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.length));
}

}  // namespace

void RegisterGCM(const Plan& plan) {
    std::vector<Case> cases;
    for (const Op op : {Op::GcmSeal, Op::GcmOpen, Op::Ctr})
        for (const std::uint32_t keyBits : {128U, 256U})
            for (const std::size_t length : {16, 1024, 16384, 1048576}) cases.push_back({op, keyBits, length});
    // These run at 16 bytes only, where the cost of a call weighs most. Padding makes that two
    // blocks.
    for (const Op op : {Op::EcbEnc, Op::EcbDec, Op::CbcEnc, Op::CbcDec, Op::EcbEncWhole, Op::EcbDecWhole,
                        Op::CbcEncWhole, Op::CbcDecWhole})
        for (const std::uint32_t keyBits : {128U, 256U}) cases.push_back({op, keyBits, 16});
    // Gives 80 benchmarks from 40 cases: 3 * 2 * 4 = 24 for GCM and CTR, 8 * 2 = 16 for ECB and
    // CBC. The library stores a copy of c with each, so cases may end with this function.
    for (const Case& c : cases) {
        Timed(benchmark::RegisterBenchmark(Name("ours", c).c_str(), Ours, c), plan, 0.1)
            ->Unit(benchmark::kMicrosecond);
        Timed(benchmark::RegisterBenchmark(Name("openssl", c).c_str(), OpenSSL, c), plan, 0.1)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace wordcrypt::bench
