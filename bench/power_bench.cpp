// SPDX-License-Identifier: Apache-2.0
// ModularPower beyond the odd-modulus table of bignum_bench.cpp: an even
// modulus against GMP and OpenSSL, and the throughput of independent 1024-bit
// powers on 1, 2, 4 and 8 threads (one base, exponent and modulus per
// thread, so that nothing is shared but the usage bookkeeping).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/common.hpp"

namespace wordcrypt::bench {
namespace {

constexpr std::uint32_t evenBits = 2048;
constexpr std::uint32_t threadBits = 1024;
constexpr std::array<int, 4> threadCounts = {1, 2, 4, 8};

// Base "10", modulus "11" at the top, as in the odd-modulus table; the
// modulus's low bit cleared.
struct EvenOperands {
    EvenOperands()
        : base(RandomHex(evenBits, 8100, Top::Clear)),
          exponent(RandomHex(evenBits, 8200)),
          modulus(EvenModulus()) {}

    static std::string EvenModulus() {
        std::string hex = RandomHex(evenBits, 8300, Top::Set);
        hex.back() = "0123456789ABCDEF"[std::stoi(hex.substr(hex.size() - 1), nullptr, 16) & ~1];
        return hex;
    }

    TestNumber base, exponent, modulus;
};

void RegisterEven(const Plan& plan) {
    const auto x = std::make_shared<const EvenOperands>();
    const std::string power = PowerReference(x->base, x->exponent, x->modulus);
    const std::string bits = std::to_string(evenBits);
    const auto timed = [&plan](const std::string& name, auto body) {
        Timed(benchmark::RegisterBenchmark(name.c_str(), body), plan, 0.2)->Unit(benchmark::kMicrosecond);
    };
    timed("ModularPowerEven/ours/" + bits, [x, power](benchmark::State& state) {
        ModularPowerOurs(state, x->base, x->exponent, x->modulus, power);
    });
    timed("ModularPowerEven/openssl/" + bits, [x, power](benchmark::State& state) {
        ModularPowerOpenSsl(state, x->base, x->exponent, x->modulus, power);
    });
    timed("ModularPowerEven/gmp/" + bits, [x, power](benchmark::State& state) {
        ModularPowerGmp(state, x->base, x->exponent, x->modulus, power);
    });
}

// Operands and the expected result of each thread, made before the run.
struct ThreadOperands {
    explicit ThreadOperands(int thread)
        : base(RandomHex(threadBits, 9000 + thread, Top::Clear)),
          exponent(RandomHex(threadBits, 9100 + thread)),
          modulus(OddModulus(thread)),
          power(PowerReference(base, exponent, modulus)) {}

    static std::string OddModulus(int thread) {
        std::string hex = RandomHex(threadBits, 9200 + thread, Top::Set);
        hex.back() = "0123456789ABCDEF"[std::stoi(hex.substr(hex.size() - 1), nullptr, 16) | 1];
        return hex;
    }

    TestNumber base, exponent, modulus;
    std::string power;
};

void RegisterThreads(const Plan& plan) {
    auto operands = std::make_shared<std::vector<std::unique_ptr<ThreadOperands>>>();
    for (int t = 0; t < threadCounts.back(); ++t) operands->push_back(std::make_unique<ThreadOperands>(t));
    auto* b = benchmark::RegisterBenchmark(
        ("ModularPowerThreads/ours/" + std::to_string(threadBits)).c_str(), [operands](benchmark::State& state) {
            const ThreadOperands& x = *(*operands)[static_cast<std::size_t>(state.thread_index())];
            BigNum::BN r = nullptr;
            for (auto _ : state) {
                BigNum::Discard(r);
                r = BigNum::ModularPower(x.base.ours(), x.exponent.ours(), x.modulus.ours());
            }
            state.SetItemsProcessed(state.iterations());
            CheckEqual(state, HexOf(r), x.power);
            BigNum::Discard(r);
        });
    Timed(b, plan, 0.5)->Unit(benchmark::kMicrosecond)->UseRealTime();
    for (const int threads : threadCounts) b->Threads(threads);
}

}  // namespace

void RegisterPower(const Plan& plan) {
    RegisterEven(plan);
    RegisterThreads(plan);
}

}  // namespace wordcrypt::bench
