// SPDX-License-Identifier: Apache-2.0
// The cost of one call at small and middle sizes: Sum, Diff, Prod, Divide and
// Cmp from 64 to 16384 bits, the module calls against GMP writing into an mpz
// it already has, and Number against mpz_class in the same C++ statement
// (`c = a * b;`), and the compound forms `c += b; c -= b;` (CallAddSub).
// Every result is checked against GMP's after the timed loop.
// Names: Call<op>/<ours|gmp|cxx|gmpxx>/<bits>. Run with repetitions and
// --benchmark_enable_random_interleaving=true, so that ours and the peer
// alternate on a shared machine (scripts/bench-report.py reports medians).
#include <gmpxx.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bench/common.hpp"
#include "wordcrypt/wordcrypt.hpp"

namespace wordcrypt::bench {
namespace {

constexpr std::array<std::uint32_t, 9> sizes = {64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

// `a` with its lowest bit flipped: equal to `a` down to the last word, the
// longest walk of a comparison.
std::string NearlyEqual(std::string hex) {
    const int low = std::stoi(hex.substr(hex.size() - 1), nullptr, 16) ^ 1;
    hex.back() = "0123456789ABCDEF"[low];
    return hex;
}

struct Operands {
    explicit Operands(std::uint32_t bits)
        : a(RandomHex(bits, 21000 + bits)),
          b(RandomHex(bits, 22000 + bits)),
          near(NearlyEqual(a.hex())),
          dividend(RandomHex(2 * bits, 23000 + bits)),
          na(Number::from_string(a.hex(), 16)),
          nb(Number::from_string(b.hex(), 16)),
          nnear(Number::from_string(near.hex(), 16)),
          ndividend(Number::from_string(dividend.hex(), 16)),
          ga(a.hex(), 16),
          gb(b.hex(), 16),
          gnear(near.hex(), 16),
          gdividend(dividend.hex(), 16) {}

    TestNumber a, b, near, dividend;
    Number na, nb, nnear, ndividend;
    mpz_class ga, gb, gnear, gdividend;
};

std::string HexOf(const mpz_class& x) { return bench::HexOf(x.get_mpz_t()); }
std::string HexOf(const Number& x) { return bench::HexOf(x.handle()); }

void Register(const std::string& op, const char* impl, std::uint32_t bits, const Plan& plan,
              std::function<void(benchmark::State&)> body) {
    const std::string name = "Call" + op + "/" + impl + "/" + std::to_string(bits);
    Timed(benchmark::RegisterBenchmark(name.c_str(), std::move(body)), plan, 0.1)->Unit(benchmark::kNanosecond);
}

using Shared = std::shared_ptr<const Operands>;

// A binary operation with one result in the four forms; `cxx` and `gmpxx`
// are the statements `c = a op b;` into a c that lives across the loop.
template <typename Cxx, typename Gmpxx>
void RegisterBinary(const Plan& plan, std::uint32_t bits, const Shared& x, const std::string& op,
                    BigNum::BN (*ours)(BigNum::BN, BigNum::BN), void (*gmp)(mpz_ptr, mpz_srcptr, mpz_srcptr),
                    Cxx cxx, Gmpxx gmpxx) {
    mpz_class want;
    gmp(want.get_mpz_t(), x->a.gmp(), x->b.gmp());
    const std::string hex = HexOf(want);
    Register(op, "ours", bits, plan, [x, hex, ours](benchmark::State& state) {
        BigNum::BN r = nullptr;
        AllocationMeter meter;
        for (auto _ : state) {
            BigNum::Discard(r);
            r = ours(x->a.ours(), x->b.ours());
        }
        meter.Report(state);
        CheckEqual(state, bench::HexOf(r), hex);
        BigNum::Discard(r);
    });
    Register(op, "gmp", bits, plan, [x, hex, gmp](benchmark::State& state) {
        mpz_t r;
        mpz_init(r);
        for (auto _ : state) gmp(r, x->a.gmp(), x->b.gmp());
        CheckEqual(state, bench::HexOf(r), hex);
        mpz_clear(r);
    });
    Register(op, "cxx", bits, plan, [x, hex, cxx](benchmark::State& state) {
        Number c;
        AllocationMeter meter;
        for (auto _ : state) cxx(c, *x);
        meter.Report(state);
        CheckEqual(state, HexOf(c), hex);
    });
    Register(op, "gmpxx", bits, plan, [x, hex, gmpxx](benchmark::State& state) {
        mpz_class c;
        for (auto _ : state) gmpxx(c, *x);
        CheckEqual(state, HexOf(c), hex);
    });
}

void RegisterDivide(const Plan& plan, std::uint32_t bits, const Shared& x) {
    mpz_class q, r;
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), x->dividend.gmp(), x->a.gmp());
    const std::string hex = HexOf(q) + "/" + HexOf(r);
    Register("Divide", "ours", bits, plan, [x, hex](benchmark::State& state) {
        BigNum::BN quotient = nullptr;
        BigNum::BN remainder = nullptr;
        AllocationMeter meter;
        for (auto _ : state) {
            BigNum::Discard(quotient);
            BigNum::Discard(remainder);
            BigNum::Divide(x->dividend.ours(), x->a.ours(), quotient, remainder);
        }
        meter.Report(state);
        CheckEqual(state, bench::HexOf(quotient) + "/" + bench::HexOf(remainder), hex);
        BigNum::Discard(quotient);
        BigNum::Discard(remainder);
    });
    Register("Divide", "gmp", bits, plan, [x, hex](benchmark::State& state) {
        mpz_t quotient, remainder;
        mpz_inits(quotient, remainder, nullptr);
        for (auto _ : state) mpz_tdiv_qr(quotient, remainder, x->dividend.gmp(), x->a.gmp());
        CheckEqual(state, bench::HexOf(quotient) + "/" + bench::HexOf(remainder), hex);
        mpz_clears(quotient, remainder, nullptr);
    });
    // The layer has no one-call quotient and remainder: its quotient.
    mpz_class quotientOnly;
    mpz_tdiv_q(quotientOnly.get_mpz_t(), x->dividend.gmp(), x->a.gmp());
    const std::string qhex = HexOf(quotientOnly);
    Register("Quotient", "cxx", bits, plan, [x, qhex](benchmark::State& state) {
        Number c;
        AllocationMeter meter;
        for (auto _ : state) c = x->ndividend / x->na;
        meter.Report(state);
        CheckEqual(state, HexOf(c), qhex);
    });
    Register("Quotient", "gmpxx", bits, plan, [x, qhex](benchmark::State& state) {
        mpz_class c;
        for (auto _ : state) c = x->gdividend / x->ga;
        CheckEqual(state, HexOf(c), qhex);
    });
}

void RegisterCmp(const Plan& plan, std::uint32_t bits, const Shared& x) {
    const int want = mpz_cmp(x->a.gmp(), x->near.gmp()) < 0 ? -1 : 1;
    const auto check = [want](benchmark::State& state, int got) {
        if ((got < 0 ? -1 : got > 0 ? 1 : 0) != want) state.SkipWithError("comparison differs from GMP's");
    };
    Register("Cmp", "ours", bits, plan, [x, check](benchmark::State& state) {
        std::int32_t c = 0;
        for (auto _ : state) benchmark::DoNotOptimize(c = BigNum::Cmp(x->a.ours(), x->near.ours()));
        check(state, c);
    });
    Register("Cmp", "gmp", bits, plan, [x, check](benchmark::State& state) {
        int c = 0;
        for (auto _ : state) benchmark::DoNotOptimize(c = mpz_cmp(x->a.gmp(), x->near.gmp()));
        check(state, c);
    });
    Register("Cmp", "cxx", bits, plan, [x, check](benchmark::State& state) {
        bool less = false;
        for (auto _ : state) benchmark::DoNotOptimize(less = x->na < x->nnear);
        check(state, less ? -1 : 1);
    });
    Register("Cmp", "gmpxx", bits, plan, [x, check](benchmark::State& state) {
        bool less = false;
        for (auto _ : state) benchmark::DoNotOptimize(less = x->ga < x->gnear);
        check(state, less ? -1 : 1);
    });
}

// The compound forms on a Number that lives across the loop, which write
// into its own record once it has room: `c += b; c -= b;` against the same
// statements on an mpz_class (the value returns to a's each round).
void RegisterCompound(const Plan& plan, std::uint32_t bits, const Shared& x) {
    const std::string hex = HexOf(x->ga);
    Register("AddSub", "cxx", bits, plan, [x, hex](benchmark::State& state) {
        Number c = x->na;
        AllocationMeter meter;
        for (auto _ : state) {
            c += x->nb;
            c -= x->nb;
        }
        meter.Report(state);
        CheckEqual(state, HexOf(c), hex);
    });
    Register("AddSub", "gmpxx", bits, plan, [x, hex](benchmark::State& state) {
        mpz_class c = x->ga;
        for (auto _ : state) {
            c += x->gb;
            c -= x->gb;
        }
        CheckEqual(state, HexOf(c), hex);
    });
}

}  // namespace

void RegisterCalls(const Plan& plan) {
    for (const std::uint32_t bits : sizes) {
        const auto x = std::make_shared<const Operands>(bits);
        RegisterBinary(
            plan, bits, x, "Sum", BigNum::Sum, mpz_add, [](Number& c, const Operands& o) { c = o.na + o.nb; },
            [](mpz_class& c, const Operands& o) { c = o.ga + o.gb; });
        RegisterBinary(
            plan, bits, x, "Diff", BigNum::Diff, mpz_sub, [](Number& c, const Operands& o) { c = o.na - o.nb; },
            [](mpz_class& c, const Operands& o) { c = o.ga - o.gb; });
        RegisterBinary(
            plan, bits, x, "Prod", BigNum::Prod, mpz_mul, [](Number& c, const Operands& o) { c = o.na * o.nb; },
            [](mpz_class& c, const Operands& o) { c = o.ga * o.gb; });
        RegisterDivide(plan, bits, x);
        RegisterCmp(plan, bits, x);
        RegisterCompound(plan, bits, x);
    }
}

}  // namespace wordcrypt::bench
