// SPDX-License-Identifier: Apache-2.0
// Huge numbers, sized in decimal digits: products, squares, division of 2n
// by n digits and decimal text, ours next to GMP's mpz on the same operands
// (read from one hex text), every result checked against GMP's after the
// timed loop. 10^7 digits only with WORDCRYPT_BENCH_HUGE=1 (each call takes
// seconds there). Also ModularPower with moduli of 8192 and 16384 bits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common.hpp"

namespace wordcrypt::bench {
namespace {

// Bits of a number of `digits` decimal digits.
std::uint32_t BitsOf(std::uint64_t digits) {
    // Rounds up: 10^4 digits give 33219.28, so 33220 bits, and a number of that length can have
    // 10001 digits. 10^7 digits give 33219281 bits, and twice that, for the dividend, still fits
    // 32 bits.
    return static_cast<std::uint32_t>(std::ceil(static_cast<double>(digits) * std::log2(10.0)));
}

std::string Name(const char* op, const char* impl, std::uint64_t digits) {
    return std::string("Huge") + op + "/" + impl + "/" + std::to_string(digits) + "digits";
}

// A call of 10^6 digits takes about a second at the most: few iterations.
std::int64_t IterationsFor(std::uint64_t digits) {
    if (digits <= 10'000) return 200;
    if (digits <= 100'000) return 10;
    return 1;
}

void Register(const std::string& name, const Plan& plan, std::uint64_t digits,
              std::function<void(benchmark::State&)> body) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), std::move(body));
    Fixed(b, plan, IterationsFor(digits))->Unit(benchmark::kMillisecond);
}

std::string DecimalOf(mpz_srcptr A) {
    // mpz_sizeinbase in base 10 is exact or one too large; the two extra places are for a sign and
    // the terminating zero. The result is copied up to that zero, so a size one too large does no
    // harm.
    std::vector<char> buffer(mpz_sizeinbase(A, 10) + 2);
    mpz_get_str(buffer.data(), 10, A);
    return buffer.data();
}

// The second arguments of RandomHex differ for the three numbers: 18000, 19000 and 20000 for 10^4
// digits. The dividend then has 66440 bits against the 33220 of the divisor a, which gives a
// quotient of about n digits.
struct Operands {
    explicit Operands(std::uint64_t digits)
        : a(RandomHex(BitsOf(digits), 8000 + digits)),
          b(RandomHex(BitsOf(digits), 9000 + digits)),
          dividend(RandomHex(2 * BitsOf(digits), 10000 + digits)) {}
    TestNumber a, b, dividend;
};

// Reference results from GMP, computed once per size.
struct References {
    explicit References(const Operands& x) {
        // r serves all the results in turn, so its text must be taken before the next call
        // overwrites it.
        mpz_t r, q;
        mpz_inits(r, q, nullptr);
        mpz_mul(r, x.a.gmp(), x.b.gmp());
        prod = HexOf(r);
        mpz_mul(r, x.a.gmp(), x.a.gmp());
        square = HexOf(r);
        mpz_tdiv_qr(q, r, x.dividend.gmp(), x.a.gmp());
        // Quotient and remainder go into one text, so that one comparison checks both;
        // RegisterDivision must join them in the same order with the same separator.
        quotRem = HexOf(q) + "/" + HexOf(r);
        mpz_clears(r, q, nullptr);
        decimal = DecimalOf(x.a.gmp());
    }
    std::string prod, square, quotRem, decimal;
};

// The lambdas run after this function has returned, so they hold x and want by shared_ptr, which
// keeps the operands and references alive until then.
void RegisterProducts(const Plan& plan, std::uint64_t digits, const std::shared_ptr<const Operands>& x,
                      const std::shared_ptr<const References>& want) {
    for (const bool square : {false, true}) {
        const char* op = square ? "Square" : "Prod";
        Register(Name(op, "ours", digits), plan, digits, [x, want, square](benchmark::State& state) {
            BigNum::BN r = nullptr;
            // A square passes the same number as both factors, which GMP recognises and computes
            // by squaring.
            const BigNum::BN other = square ? x->a.ours() : x->b.ours();
            for (auto _ : state) {
                // Prod returns a new number that the caller must discard. r holds the previous
                // product, or nullptr on the first pass: of 10 products the loop discards nine,
                // and the tenth stays for the check. The release is part of the timed work.
                BigNum::Discard(r);
                r = BigNum::Prod(x->a.ours(), other);
            }
            CheckEqual(state, HexOf(r), square ? want->square : want->prod);
            BigNum::Discard(r);
        });
        Register(Name(op, "gmp", digits), plan, digits, [x, want, square](benchmark::State& state) {
            mpz_t r;
            mpz_init(r);
            mpz_srcptr other = square ? x->a.gmp() : x->b.gmp();
            // r keeps its storage between iterations, so GMP has to grow it at most in the first
            // one.
            for (auto _ : state) mpz_mul(r, x->a.gmp(), other);
            CheckEqual(state, HexOf(r), square ? want->square : want->prod);
            mpz_clear(r);
        });
    }
}

void RegisterDivision(const Plan& plan, std::uint64_t digits, const std::shared_ptr<const Operands>& x,
                      const std::shared_ptr<const References>& want) {
    Register(Name("Divide", "ours", digits), plan, digits, [x, want](benchmark::State& state) {
        BigNum::BN q = nullptr;
        BigNum::BN r = nullptr;
        for (auto _ : state) {
            // Divide stores new numbers in q and r, so the pair from the previous iteration has to
            // go first or it would leak.
            BigNum::Discard(q);
            BigNum::Discard(r);
            BigNum::Divide(x->dividend.ours(), x->a.ours(), q, r);
        }
        CheckEqual(state, HexOf(q) + "/" + HexOf(r), want->quotRem);
        BigNum::Discard(q);
        BigNum::Discard(r);
    });
    Register(Name("Divide", "gmp", digits), plan, digits, [x, want](benchmark::State& state) {
        mpz_t q, r;
        mpz_inits(q, r, nullptr);
        for (auto _ : state) mpz_tdiv_qr(q, r, x->dividend.gmp(), x->a.gmp());
        CheckEqual(state, HexOf(q) + "/" + HexOf(r), want->quotRem);
        mpz_clears(q, r, nullptr);
    });
}

void RegisterText(const Plan& plan, std::uint64_t digits, const std::shared_ptr<const Operands>& x,
                  const std::shared_ptr<const References>& want) {
    Register(Name("ToDecimal", "ours", digits), plan, digits, [x, want](benchmark::State& state) {
        std::vector<char> buffer(want->decimal.size() + 1);
        for (auto _ : state) {
            BigNum::ToDecimal(x->a.ours(), buffer);
            benchmark::DoNotOptimize(buffer.data());
        }
        CheckEqual(state, buffer.data(), want->decimal);
    });
    Register(Name("ToDecimal", "gmp", digits), plan, digits, [x, want](benchmark::State& state) {
        std::vector<char> buffer(want->decimal.size() + 2);
        for (auto _ : state) {
            mpz_get_str(buffer.data(), 10, x->a.gmp());
            benchmark::DoNotOptimize(buffer.data());
        }
        CheckEqual(state, buffer.data(), want->decimal);
    });
    Register(Name("FromDecimal", "ours", digits), plan, digits, [x, want](benchmark::State& state) {
        BigNum::BN r = nullptr;
        // The span includes the terminating zero after the digits. It points into the string owned
        // by want, which the lambda keeps alive.
        const std::span<const char> text(want->decimal.c_str(), want->decimal.size() + 1);
        for (auto _ : state) {
            BigNum::Discard(r);
            r = BigNum::FromDecimal(text);
        }
        // A round trip: GMP wrote this text from a, so reading it has to give a back.
        CheckEqual(state, HexOf(r), x->a.hex());
        BigNum::Discard(r);
    });
    Register(Name("FromDecimal", "gmp", digits), plan, digits, [x, want](benchmark::State& state) {
        mpz_t r;
        mpz_init(r);
        for (auto _ : state) mpz_set_str(r, want->decimal.c_str(), 10);
        CheckEqual(state, HexOf(r), x->a.hex());
        mpz_clear(r);
    });
}

// base^exponent mod modulus with all three of `bits` bits, the modulus odd
// and above the base.
void RegisterPower(const Plan& plan, std::uint32_t bits) {
    std::string modulus = RandomHex(bits, 11000 + bits, Top::Set);
    // Makes the modulus odd by replacing only its last hex digit d with 2d + 1 mod 16: 0 becomes
    // 1, 7 becomes F, A becomes 5. The length and the top bit stay as they were.
    modulus.back() = "13579BDF13579BDF"[std::stoi(modulus.substr(modulus.size() - 1), nullptr, 16)];
    const auto base = std::make_shared<const TestNumber>(RandomHex(bits, 12000 + bits, Top::Clear));
    const auto exponent = std::make_shared<const TestNumber>(RandomHex(bits, 13000 + bits));
    const auto m = std::make_shared<const TestNumber>(modulus);
    const std::string want = PowerReference(*base, *exponent, *m);
    const std::string size = std::to_string(bits);
    auto* ours = benchmark::RegisterBenchmark(("HugeModularPower/ours/" + size).c_str(),
                                              [base, exponent, m, want](benchmark::State& state) {
                                                  ModularPowerOurs(state, *base, *exponent, *m, want);
                                              });
    Fixed(ours, plan, bits <= 8192 ? 10 : 3)->Unit(benchmark::kMillisecond);
    auto* gmp = benchmark::RegisterBenchmark(("HugeModularPower/gmp/" + size).c_str(),
                                             [base, exponent, m, want](benchmark::State& state) {
                                                 ModularPowerGmp(state, *base, *exponent, *m, want);
                                             });
    Fixed(gmp, plan, bits <= 8192 ? 10 : 3)->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterHuge(const Plan& plan) {
    for (const std::uint32_t bits : {8192U, 16384U}) RegisterPower(plan, bits);
    std::vector<std::uint64_t> sizes = {10'000, 100'000, 1'000'000};
    const char* all = std::getenv("WORDCRYPT_BENCH_HUGE");
    // Only the exact text 1 adds the largest size; an unset variable or another value leaves three
    // sizes.
    if (all != nullptr && std::string(all) == "1") sizes.push_back(10'000'000);
    for (const std::uint64_t digits : sizes) {
        const auto x = std::make_shared<const Operands>(digits);
        // GMP's results are computed while registering, before the command line is parsed, so each
        // size costs this time even when a filter leaves its benchmarks out.
        const auto want = std::make_shared<const References>(*x);
        RegisterProducts(plan, digits, x, want);
        RegisterDivision(plan, digits, x, want);
        RegisterText(plan, digits, x, want);
    }
}

}  // namespace wordcrypt::bench
