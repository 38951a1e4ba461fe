// SPDX-License-Identifier: Apache-2.0
// The cost of the usage bookkeeping: Discard with many numbers alive, and
// independent big-number work on several threads at once, as throughput.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "bench/common.hpp"

namespace wordcrypt::bench {
namespace {

// Discard of the oldest of `live` numbers (the one a linear search from the
// newest would reach last), timed in batches of 100; each batch is made
// again, untimed, so that the count stays within 100 of `live`. The time is
// per batch; the counter "ns_per_discard" is per Discard.
void DiscardOldest(benchmark::State& state) {
    constexpr std::size_t batch = 100;
    const auto live = static_cast<std::size_t>(state.range(0));
    std::deque<BigNum::BN> numbers;
    for (std::size_t i = 0; i < live; ++i) numbers.push_back(BigNum::MakeBignum(static_cast<std::int32_t>(i)));
    double spentTotal = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t k = 0; k < batch; ++k) {
            BigNum::BN oldest = numbers.front();
            numbers.pop_front();
            BigNum::Discard(oldest);
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        spentTotal += spent.count();
        for (std::size_t k = 0; k < batch; ++k) numbers.push_back(BigNum::MakeBignum(static_cast<std::int32_t>(k)));
    }
    state.counters["ns_per_discard"] =
        benchmark::Counter(spentTotal * 1e9 / batch, benchmark::Counter::kAvgIterations);
    for (BigNum::BN& n : numbers) BigNum::Discard(n);
}

// One thread's own copies of the operands, made from the same texts.
class Own {
public:
    explicit Own(const TestNumber& x) : n_(BigNum::CopyBN(x.ours())) {}
    ~Own() { BigNum::Discard(n_); }
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;
    operator BigNum::BN() const { return n_; }

private:
    BigNum::BN n_;
};

struct MixOperands {
    MixOperands() : a(RandomHex(256, 8001)), b(RandomHex(256, 8002)), divisor(RandomHex(256, 8003)) {}
    TestNumber a, b, divisor;
};

struct PowerOperands {
    PowerOperands()
        : base(RandomHex(1024, 8011, Top::Clear)),
          exponent(RandomHex(1024, 8012)),
          modulus(RandomHex(1024, 8013, Top::Set)) {}
    TestNumber base, exponent, modulus;
};

// 256-bit Prod, then Divide of the 512-bit product by a 256-bit number.
void Mix(benchmark::State& state, const MixOperands& x) {
    const Own a(x.a), b(x.b), divisor(x.divisor);
    for (auto _ : state) {
        BigNum::BN product = BigNum::Prod(a, b);
        BigNum::BN q = nullptr;
        BigNum::BN r = nullptr;
        BigNum::Divide(product, divisor, q, r);
        BigNum::Discard(product);
        BigNum::Discard(q);
        BigNum::Discard(r);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same mix with GMP: how far this machine, at this moment, lets
// independent work on that many threads scale at all.
void MixGmp(benchmark::State& state, const MixOperands& x) {
    mpz_t a, b, divisor, product, q, r;
    mpz_inits(a, b, divisor, product, q, r, nullptr);
    mpz_set(a, x.a.gmp());
    mpz_set(b, x.b.gmp());
    mpz_set(divisor, x.divisor.gmp());
    for (auto _ : state) {
        mpz_mul(product, a, b);
        mpz_tdiv_qr(q, r, product, divisor);
        benchmark::DoNotOptimize(r);
    }
    mpz_clears(a, b, divisor, product, q, r, nullptr);
    state.SetItemsProcessed(state.iterations());
}

void Power(benchmark::State& state, const PowerOperands& x) {
    const Own base(x.base), exponent(x.exponent), modulus(x.modulus);
    for (auto _ : state) {
        BigNum::BN r = BigNum::ModularPower(base, exponent, modulus);
        BigNum::Discard(r);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

void RegisterUsage(const Plan& plan) {
    auto* discard = benchmark::RegisterBenchmark("Discard/ours/live", DiscardOldest);
    discard->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
    Timed(discard, plan, 0.2);

    // The operands are made before any thread starts and only read.
    const auto mix = std::make_shared<const MixOperands>();
    const auto power = std::make_shared<const PowerOperands>();
    for (const int threads : {1, 2, 4, 8}) {
        const std::string suffix = "/t" + std::to_string(threads);
        auto* m = benchmark::RegisterBenchmark(("ThreadScaling/mix256" + suffix).c_str(),
                                               [mix](benchmark::State& s) { Mix(s, *mix); });
        Timed(m->Threads(threads)->UseRealTime()->Unit(benchmark::kMicrosecond), plan, 0.5);
        auto* g = benchmark::RegisterBenchmark(("ThreadScaling/mix256_gmp" + suffix).c_str(),
                                               [mix](benchmark::State& s) { MixGmp(s, *mix); });
        Timed(g->Threads(threads)->UseRealTime()->Unit(benchmark::kMicrosecond), plan, 0.5);
        auto* p = benchmark::RegisterBenchmark(("ThreadScaling/powm1024" + suffix).c_str(),
                                               [power](benchmark::State& s) { Power(s, *power); });
        Timed(p->Threads(threads)->UseRealTime()->Unit(benchmark::kMillisecond), plan, 0.5);
    }
}

}  // namespace wordcrypt::bench
