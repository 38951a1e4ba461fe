// SPDX-License-Identifier: Apache-2.0
// Big-number arithmetic and decimal text against OpenSSL's BN and GMP's mpz,
// all on the same operands (made from one hex text). Every result is
// checked against GMP's after the timed loop.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common.hpp"

namespace wordcrypt::bench {
namespace {

// Decimal texts of 4096 and 16384 bits (about 1233 and 4932 digits).
constexpr std::array<std::uint32_t, 2> textSizes = {4096, 16384};

// Operand sizes of the arithmetic benchmarks.
constexpr std::array<std::uint32_t, 5> arithmeticSizes = {256, 512, 1024, 2048, 4096};

// Name("Prod", "gmp", 512) gives "Prod/gmp/512", so a benchmark filter can pick by operation,
// library or size.
std::string Name(const char* op, const char* impl, std::uint32_t bits) {
    return std::string(op) + "/" + impl + "/" + std::to_string(bits);
}

// The body is stored and runs long after this call returns, so callers must capture by value
// whatever it uses. Timed applies the 0.2 second minimum, or a single iteration for a smoke plan.
void Register(const std::string& name, const Plan& plan, std::function<void(benchmark::State&)> body) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), std::move(body));
    Timed(b, plan, 0.2)->Unit(benchmark::kMicrosecond);
}

// Operands of one size; seeds differ per size and per operand.
struct Operands {
    // RandomHex sets the top bit, so each number has exactly the length asked for. A dividend of
    // 2n bits over an n-bit a therefore gives a quotient of n or n + 1 bits: 256 or 257 for a
    // 512-bit dividend. The clear second bit of base keeps it below modulus.
    explicit Operands(std::uint32_t bits)
        : a(RandomHex(bits, 1000 + bits)),
          b(RandomHex(bits, 2000 + bits)),
          dividend(RandomHex(2 * bits, 3000 + bits)),
          base(RandomHex(bits, 4000 + bits, Top::Clear)),
          exponent(RandomHex(bits, 5000 + bits)),
          modulus(OddModulus(bits)) {}

    static std::string OddModulus(std::uint32_t bits) {
        // Top bits "11", so the modulus is above the base ("10"); low bit set.
        std::string hex = RandomHex(bits, 6000 + bits, Top::Set);
        // Sets the lowest bit through the last digit only: A (10) becomes B (11), while 7 stays 7.
        // The top bits are untouched, and the odd result is what Montgomery reduction requires.
        hex.back() = "0123456789ABCDEF"[std::stoi(hex.substr(hex.size() - 1), nullptr, 16) | 1];
        return hex;
    }

    TestNumber a, b, dividend, base, exponent, modulus;
};

std::string ProdReference(const Operands& x) {
    mpz_t r;
    mpz_init(r);
    mpz_mul(r, x.a.gmp(), x.b.gmp());
    std::string hex = HexOf(r);
    mpz_clear(r);
    return hex;
}

// Joins quotient and remainder as "Q/R", so one string comparison covers both. The Divide bodies
// build their text in the same order.
std::string DivideReference(const Operands& x) {
    mpz_t q, r;
    // The variable argument list must end with a null pointer, here and in mpz_clears.
    mpz_inits(q, r, nullptr);
    mpz_tdiv_qr(q, r, x.dividend.gmp(), x.a.gmp());
    std::string hex = HexOf(q) + "/" + HexOf(r);
    mpz_clears(q, r, nullptr);
    return hex;
}

// Works out the GMP reference values once, at registration and outside any timed loop. Each body
// holds its own copy of the expected text and a share of the operands, which live until the last
// body is destroyed.
void RegisterArithmetic(const Plan& plan, std::uint32_t bits) {
    // The registered benchmarks share the operands and only read them.
    const auto x = std::make_shared<const Operands>(bits);
    const std::string prod = ProdReference(*x);
    const std::string quotRem = DivideReference(*x);
    const std::string power = PowerReference(x->base, x->exponent, x->modulus);

    Register(Name("Prod", "ours", bits), plan, [x, prod](benchmark::State& state) {
        BigNum::BN r = nullptr;
        // Created after the setup and read right after the loop, so the hex conversion in the
        // check does not count towards the allocations.
        AllocationMeter meter;
        for (auto _ : state) {
            // Prod returns a new number each time, so the previous one is released first. The time
            // measured thus covers making and discarding a result, and the last one is kept for
            // the check.
            BigNum::Discard(r);
            r = BigNum::Prod(x->a.ours(), x->b.ours());
        }
        meter.Report(state);
        CheckEqual(state, HexOf(r), prod);
        BigNum::Discard(r);
    });
    Register(Name("Prod", "openssl", bits), plan, [x, prod](benchmark::State& state) {
        BIGNUM* r = BN_new();
        BN_CTX* ctx = BN_CTX_new();
        // The product goes into the same r on every pass, so its storage is reused once it has
        // grown; ctx supplies the temporaries.
        for (auto _ : state) BN_mul(r, x->a.openssl(), x->b.openssl(), ctx);
        CheckEqual(state, HexOf(r), prod);
        BN_CTX_free(ctx);
        BN_free(r);
    });
    Register(Name("Prod", "gmp", bits), plan, [x, prod](benchmark::State& state) {
        mpz_t r;
        mpz_init(r);
        for (auto _ : state) mpz_mul(r, x->a.gmp(), x->b.gmp());
        CheckEqual(state, HexOf(r), prod);
        mpz_clear(r);
    });

    // Divide: the 2n-bit dividend by the n-bit a.
    Register(Name("Divide", "ours", bits), plan,
             [x, quotRem](benchmark::State& state) {
                 BigNum::BN q = nullptr;
                 BigNum::BN r = nullptr;
                 AllocationMeter meter;
                 for (auto _ : state) {
                     // Divide hands back its results through q and r, so the numbers from the
                     // previous pass are released before their handles are overwritten.
                     BigNum::Discard(q);
                     BigNum::Discard(r);
                     BigNum::Divide(x->dividend.ours(), x->a.ours(), q, r);
                 }
                 meter.Report(state);
                 CheckEqual(state, HexOf(q) + "/" + HexOf(r), quotRem);
                 BigNum::Discard(q);
                 BigNum::Discard(r);
             });
    Register(Name("Divide", "openssl", bits), plan, [x, quotRem](benchmark::State& state) {
        BIGNUM* q = BN_new();
        BIGNUM* r = BN_new();
        BN_CTX* ctx = BN_CTX_new();
        // The argument order is quotient, remainder, dividend, divisor.
        for (auto _ : state) BN_div(q, r, x->dividend.openssl(), x->a.openssl(), ctx);
        CheckEqual(state, HexOf(q) + "/" + HexOf(r), quotRem);
        BN_CTX_free(ctx);
        BN_free(r);
        BN_free(q);
    });
    Register(Name("Divide", "gmp", bits), plan, [x, quotRem](benchmark::State& state) {
        mpz_t q, r;
        mpz_inits(q, r, nullptr);
        for (auto _ : state) mpz_tdiv_qr(q, r, x->dividend.gmp(), x->a.gmp());
        CheckEqual(state, HexOf(q) + "/" + HexOf(r), quotRem);
        mpz_clears(q, r, nullptr);
    });

    // ModularPowerOurs receives references into the operands; the captured x keeps them alive
    // while it runs. The OpenSSL and GMP variants below depend on the same thing.
    Register(Name("ModularPower", "ours", bits), plan, [x, power](benchmark::State& state) {
        ModularPowerOurs(state, x->base, x->exponent, x->modulus, power);
    });
    Register(Name("ModularPower", "openssl", bits), plan, [x, power](benchmark::State& state) {
        ModularPowerOpenSsl(state, x->base, x->exponent, x->modulus, power);
    });
    Register(Name("ModularPower", "gmp", bits), plan, [x, power](benchmark::State& state) {
        ModularPowerGmp(state, x->base, x->exponent, x->modulus, power);
    });
}

// mpz_sizeinbase may be one too high for base 10, and the 2 extra characters are for a sign and
// the NUL. The returned string stops at the NUL, so spare room does not show.
std::string DecimalOf(mpz_srcptr A) {
    std::vector<char> buffer(mpz_sizeinbase(A, 10) + 2);
    mpz_get_str(buffer.data(), 10, A);
    return buffer.data();
}

// GMP's decimal text serves twice: as the expected output of ToDecimal and as the input of
// FromDecimal, whose result is compared with the original hex. That hex can be compared directly
// because RandomHex writes upper-case digits with a nonzero first one, the same form HexOf
// returns.
void RegisterText(const Plan& plan, std::uint32_t bits) {
    const auto x = std::make_shared<const TestNumber>(RandomHex(bits, 7000 + bits));
    const std::string decimal = DecimalOf(x->gmp());

    Register(Name("ToDecimal", "ours", bits), plan, [x, decimal](benchmark::State& state) {
        // Room for the digits and the NUL that ends the text when CheckEqual reads it as a C
        // string.
        std::vector<char> buffer(decimal.size() + 1);
        AllocationMeter meter;
        for (auto _ : state) {
            BigNum::ToDecimal(x->ours(), buffer);
            benchmark::DoNotOptimize(buffer.data());
        }
        meter.Report(state);
        CheckEqual(state, buffer.data(), decimal);
    });
    Register(Name("ToDecimal", "openssl", bits), plan,
             [x, decimal](benchmark::State& state) {
                 std::string text;
                 for (auto _ : state) {
                     char* result = BN_bn2dec(x->openssl());
                     // BN_bn2dec allocates a new string on each call. The copy keeps the last text
                     // for the check after the original is freed, and both the copy and the free
                     // are part of the time.
                     text = result;
                     OPENSSL_free(result);
                 }
                 CheckEqual(state, text, decimal);
             });
    Register(Name("ToDecimal", "gmp", bits), plan, [x, decimal](benchmark::State& state) {
        // mpz_get_str asks for two characters beyond the digits, for a possible sign and the NUL.
        std::vector<char> buffer(decimal.size() + 2);
        for (auto _ : state) {
            mpz_get_str(buffer.data(), 10, x->gmp());
            benchmark::DoNotOptimize(buffer.data());
        }
        CheckEqual(state, buffer.data(), decimal);
    });

    Register(Name("FromDecimal", "ours", bits), plan, [x, decimal](benchmark::State& state) {
        BigNum::BN r = nullptr;
        // The whole string; the digits end at its NUL.
        const std::span<const char> text(decimal.c_str(), decimal.size() + 1);
        AllocationMeter meter;
        for (auto _ : state) {
            // As with Prod, each pass releases the number parsed before it, and the last one
            // survives for the check.
            BigNum::Discard(r);
            r = BigNum::FromDecimal(text);
        }
        meter.Report(state);
        CheckEqual(state, HexOf(r), x->hex());
        BigNum::Discard(r);
    });
    Register(Name("FromDecimal", "openssl", bits), plan,
             [x, decimal](benchmark::State& state) {
                 BIGNUM* r = BN_new();
                 // Takes the address of the pointer: since r is already allocated, the value is
                 // stored in that BIGNUM and no new one is made.
                 for (auto _ : state) BN_dec2bn(&r, decimal.c_str());
                 CheckEqual(state, HexOf(r), x->hex());
                 BN_free(r);
             });
    Register(Name("FromDecimal", "gmp", bits), plan, [x, decimal](benchmark::State& state) {
        mpz_t r;
        mpz_init(r);
        for (auto _ : state) mpz_set_str(r, decimal.c_str(), 10);
        CheckEqual(state, HexOf(r), x->hex());
        mpz_clear(r);
    });
}

}  // namespace

// Registers 9 runs (three operations, three libraries) for each of the 5 arithmetic sizes and 6
// for each of the 2 text sizes, 57 in all. The timed loops run later, but operands and reference
// values are computed during this call.
void RegisterBigNum(const Plan& plan) {
    for (const std::uint32_t bits : arithmeticSizes) RegisterArithmetic(plan, bits);
    for (const std::uint32_t bits : textSizes) RegisterText(plan, bits);
}

}  // namespace wordcrypt::bench
