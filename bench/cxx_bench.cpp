// SPDX-License-Identifier: Apache-2.0
// The C++ interface against the module calls it wraps, on the same operands:
// Number arithmetic at 2048 bits and the one-call AES-CBC helpers and a
// stream at 1 MiB. Each module loop does what a careful caller of the module
// interface does for the same result (the output released or allocated once
// per operation, as the layer does), so the ratio cxx/module is the layer's
// own cost. Names: Layer/<module|cxx>/<case>.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "bench/common.hpp"
#include "wordcrypt/bignum/divide_keep.hpp"
#include "wordcrypt/wordcrypt.hpp"

namespace wordcrypt::bench {
namespace {

// Width of the ordinary operands. The dividend is made twice as long, so the division cases divide
// 4096 bits by 2048.
constexpr std::uint32_t Bits = 2048;
constexpr std::size_t MessageBytes = std::size_t{1} << 20;
constexpr std::size_t StreamPiece = 4096;

// The benchmark library keeps body and runs it after registration has returned, so body must own
// or share all it uses; the lambdas passed in capture by value for that reason.
void Register(const std::string& impl, const std::string& op, const Plan& plan,
              std::function<void(benchmark::State&)> body) {
    const std::string name = "Layer/" + impl + "/" + op;
    Timed(benchmark::RegisterBenchmark(name.c_str(), std::move(body)), plan, 0.2)->Unit(benchmark::kMicrosecond);
}

// Operands in both forms, from the same hex text.
struct Operands {
    // With "10" at the top of base and "11" at the top of modulus, both of equal length, base is
    // below modulus, so the power starts from a reduced base.
    Operands()
        : a(RandomHex(Bits, 11000)),
          b(RandomHex(Bits, 12000)),
          dividend(RandomHex(2 * Bits, 13000)),
          base(RandomHex(Bits, 14000, Top::Clear)),
          exponent(RandomHex(Bits, 15000)),
          modulus(OddModulus()),
          na(Number::from_string(a.hex(), 16)),
          nb(Number::from_string(b.hex(), 16)),
          ndividend(Number::from_string(dividend.hex(), 16)),
          nbase(Number::from_string(base.hex(), 16)),
          nexponent(Number::from_string(exponent.hex(), 16)),
          nmodulus(Number::from_string(modulus.hex(), 16)) {}

    // Sets the lowest bit through the last hex digit: "A" is 10, 10 | 1 is 11, which gives "B",
    // while "B" stays "B". Nothing carries into other digits, so the length and the two top bits
    // are kept.
    static std::string OddModulus() {
        std::string hex = RandomHex(Bits, 16000, Top::Set);
        hex.back() = "0123456789ABCDEF"[std::stoi(hex.substr(hex.size() - 1), nullptr, 16) | 1];
        return hex;
    }

    // Members are initialised in the order of declaration, and the Numbers on the next line are
    // parsed from the hex text of these, so the two lines must not be swapped.
    TestNumber a, b, dividend, base, exponent, modulus;
    Number na, nb, ndividend, nbase, nexponent, nmodulus;
};

// Hands op an initialised GMP integer to write to and returns its value in HexOf's form. It runs
// during registration, so no reference value is computed inside a timed loop.
std::string Reference(const std::function<void(mpz_ptr)>& op) {
    mpz_t r;
    mpz_init(r);
    op(r);
    std::string hex = HexOf(r);
    mpz_clear(r);
    return hex;
}

// A binary operation: the module call (result discarded every iteration) and
// the layer's expression.
void RegisterBinary(const Plan& plan, const std::shared_ptr<const Operands>& x, const std::string& op,
                    const std::string& want, std::function<BigNum::BN(const Operands&)> module,
                    std::function<Number(const Operands&)> layer) {
    // The captured shared_ptr keeps the operands alive after RegisterNumbers has returned.
    Register("module", op, plan, [x, want, module](benchmark::State& state) {
        BigNum::BN r = nullptr;
        for (auto _ : state) {
            // Releases the previous result before r is overwritten. In the first iteration r is
            // still null, so Discard has to accept null. The last result outlives the loop, is
            // checked, and is then discarded.
            BigNum::Discard(r);
            r = module(*x);
        }
        CheckEqual(state, HexOf(r), want);
        BigNum::Discard(r);
    });
    Register("cxx", op, plan, [x, want, layer](benchmark::State& state) {
        // Declared outside the loop so that the last result is still there for the check; the
        // handle gives it in the form that HexOf takes.
        Number r;
        for (auto _ : state) r = layer(*x);
        CheckEqual(state, HexOf(r.handle()), want);
    });
}

// The divisor a has its top bit set, so it cannot be zero, here or in the remainder.
BigNum::BN moduleQuotient(const Operands& x) { return BigNum::DivideKeepQuotient(x.dividend.ours(), x.a.ours()); }

BigNum::BN moduleRemainder(const Operands& x) { return BigNum::DivideKeepRemainder(x.dividend.ours(), x.a.ours()); }

void RegisterNumbers(const Plan& plan) {
    // One set of operands serves all ten benchmarks, five operations in two forms each. The
    // reference lambdas may capture x by reference because Reference calls them at once.
    const auto x = std::make_shared<const Operands>();
    const std::string n = std::to_string(Bits);
    RegisterBinary(
        plan, x, "sum_" + n, Reference([&](mpz_ptr r) { mpz_add(r, x->a.gmp(), x->b.gmp()); }),
        [](const Operands& o) { return BigNum::Sum(o.a.ours(), o.b.ours()); },
        [](const Operands& o) { return o.na + o.nb; });
    RegisterBinary(
        plan, x, "product_" + n, Reference([&](mpz_ptr r) { mpz_mul(r, x->a.gmp(), x->b.gmp()); }),
        [](const Operands& o) { return BigNum::Prod(o.a.ours(), o.b.ours()); },
        [](const Operands& o) { return o.na * o.nb; });
    // GMP's tdiv functions truncate towards zero; as both operands are positive, that is also the
    // floor, so the choice of rounding cannot cause a difference.
    RegisterBinary(
        plan, x, "quotient_" + std::to_string(2 * Bits) + "by" + n,
        Reference([&](mpz_ptr r) { mpz_tdiv_q(r, x->dividend.gmp(), x->a.gmp()); }), moduleQuotient,
        [](const Operands& o) { return o.ndividend / o.na; });
    RegisterBinary(
        plan, x, "remainder_" + std::to_string(2 * Bits) + "by" + n,
        Reference([&](mpz_ptr r) { mpz_tdiv_r(r, x->dividend.gmp(), x->a.gmp()); }), moduleRemainder,
        [](const Operands& o) { return o.ndividend % o.na; });
    RegisterBinary(
        plan, x, "pow_mod_" + n,
        Reference([&](mpz_ptr r) { mpz_powm(r, x->base.gmp(), x->exponent.gmp(), x->modulus.gmp()); }),
        [](const Operands& o) { return BigNum::ModularPower(o.base.ours(), o.exponent.ours(), o.modulus.ours()); },
        [](const Operands& o) { return o.nbase.pow_mod(o.nexponent, o.nmodulus); });
}

constexpr std::array<std::uint8_t, 16> key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                              0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
constexpr std::array<std::uint8_t, 16> iv = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87,
                                             0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};

// One message through the module: a fresh output vector of the room the
// interface asks for, open, process in pieces of `piece` bytes, final.
std::vector<std::uint8_t> ModuleMessage(bool decrypt, bool cbc, const std::vector<std::uint8_t>& input,
                                        std::size_t piece) {
    // Padding adds 1 to 16 bytes, so a full last block gains a whole one: 1048576 bytes need 16 *
    // (65536 + 1) = 1048592. Decryption gives no more than it reads.
    std::vector<std::uint8_t> out(decrypt ? input.size() : 16 * (input.size() / 16 + 1));
    std::uint32_t outpos = 0;
    AES::AEScontext ctx =
        cbc ? AES::AES_CBCopen(decrypt, true, 128, key, iv) : AES::AESopen(decrypt, true, 128, key);
    const std::span<const std::uint8_t> in(input);
    // The last piece may be shorter. piece must not be zero, or pos would stand still and the loop
    // would not end; RegisterAesCase turns its 0 into the input's size first.
    for (std::size_t pos = 0; pos < in.size(); pos += piece) {
        const std::size_t n = std::min(piece, in.size() - pos);
        AES::AESprocess(ctx, static_cast<std::uint32_t>(n), in.subspan(pos, n), out, outpos);
    }
    // The final call must follow the last piece, since it completes the padding. outpos then holds
    // the total length, and the resize cuts the unused room: 1048576 bytes of ciphertext shrink to
    // 1048560.
    AES::AESfinal(ctx, out, outpos);
    out.resize(outpos);
    return out;
}

// The same through an AesEncryptor or AesDecryptor fed piece by piece.
std::vector<std::uint8_t> LayerMessage(bool decrypt, bool cbc, const std::vector<std::uint8_t>& input,
                                       std::size_t piece) {
    const AesMode mode = cbc ? AesMode::Cbc : AesMode::Ecb;
    const std::span<const std::uint8_t> noIv;
    std::vector<std::uint8_t> out;
    // 48 spare bytes cover the padding, so the whole output fits into the room reserved here.
    out.reserve(input.size() + 48);
    // Takes the common base of both stream classes, so one loop serves both directions. The
    // objects are built inside the branches below, which makes their setup and destruction part of
    // each timed message.
    const auto run = [&](detail::AesStream& stream) {
        const std::span<const std::uint8_t> in(input);
        for (std::size_t pos = 0; pos < in.size(); pos += piece) stream.update(in.subspan(pos, std::min(piece, in.size() - pos)), out);
        stream.finish(out);
    };
    if (decrypt) {
        AesDecryptor d(mode, key, cbc ? std::span<const std::uint8_t>(iv) : noIv);
        run(d);
    } else {
        AesEncryptor e(mode, key, cbc ? std::span<const std::uint8_t>(iv) : noIv);
        run(e);
    }
    return out;
}

// A piece of 0 means the whole input at once. helper selects the one-call functions, which exist
// here for CBC only, so it must go together with cbc.
void RegisterAesCase(const Plan& plan, const std::string& op, bool decrypt, bool cbc, std::size_t piece,
                     bool helper) {
    // For decryption the plaintext is 16 bytes shorter, 1048560, so that padding brings the
    // ciphertext to exactly 1 MiB. Either direction thus reads the same number of bytes.
    std::vector<std::uint8_t> plain(MessageBytes - (decrypt ? 16 : 0));
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const auto input = std::make_shared<const std::vector<std::uint8_t>>(
        decrypt ? ModuleMessage(false, cbc, plain, plain.size()) : plain);
    // Made in one piece, so the runs in 4096-byte pieces also check that splitting the input does
    // not change the output.
    const auto want = std::make_shared<const std::vector<std::uint8_t>>(
        ModuleMessage(decrypt, cbc, *input, input->size()));
    const std::size_t step = piece == 0 ? input->size() : piece;
    const auto finish = [input, want](benchmark::State& state, const std::vector<std::uint8_t>& got) {
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input->size()));
        if (got != *want) state.SkipWithError("output differs from the module's one-call result");
    };
    Register("module", op, plan, [=](benchmark::State& state) {
        std::vector<std::uint8_t> out;
        for (auto _ : state) {
            out = ModuleMessage(decrypt, cbc, *input, step);
            benchmark::DoNotOptimize(out.data());
        }
        finish(state, out);
    });
    Register("cxx", op, plan, [=](benchmark::State& state) {
        std::vector<std::uint8_t> out;
        for (auto _ : state) {
            // This test is made once per message of 1 MiB, so its cost vanishes in the measured
            // time.
            if (helper) {
                out = decrypt ? aes_cbc_decrypt(key, iv, *input) : aes_cbc_encrypt(key, iv, *input);
            } else {
                out = LayerMessage(decrypt, cbc, *input, step);
            }
            benchmark::DoNotOptimize(out.data());
        }
        finish(state, out);
    });
}

// The flags are decrypt, cbc, then the piece size and helper. The last two cases feed 1 MiB in 256
// pieces of 4096 bytes.
void RegisterAesLayer(const Plan& plan) {
    RegisterAesCase(plan, "aes_cbc_encrypt_1MiB", false, true, 0, true);
    RegisterAesCase(plan, "aes_cbc_decrypt_1MiB", true, true, 0, true);
    RegisterAesCase(plan, "AesEncryptor_ecb_1MiB_by4096", false, false, StreamPiece, false);
    RegisterAesCase(plan, "AesDecryptor_cbc_1MiB_by4096", true, true, StreamPiece, false);
}

}  // namespace

// Operands, reference values and AES messages are all prepared in these calls, before any
// benchmark runs.
void RegisterLayer(const Plan& plan) {
    RegisterNumbers(plan);
    RegisterAesLayer(plan);
}

}  // namespace wordcrypt::bench
