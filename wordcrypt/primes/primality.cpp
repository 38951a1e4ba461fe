// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/montgomery.hpp"
#include "wordcrypt/primes/primes.hpp"
#include "wordcrypt/primes/primes_internal.hpp"
#include "wordcrypt/support/lowlevel.hpp"
#include "wordcrypt/support/randcard.hpp"

namespace wordcrypt::Primes {

using namespace BigNum;

namespace {

bool initialised = false;

// The generator's fixed point: seeds that are multiples of 2^31 - 1 step to
// 2^31 - 1, which steps to itself.
constexpr std::uint32_t GeneratorModulus = 2147483647;

// Atomic, as every draw is: another thread may be drawing meanwhile, and a
// seed that a draw has just moved on is working again.
void unstickGenerator() {
    const std::atomic_ref<std::uint32_t> seed(RandCard::seed);
    std::uint32_t current = seed.load(std::memory_order_relaxed);
    if (current % GeneratorModulus == 0) seed.compare_exchange_strong(current, 1, std::memory_order_relaxed);
}

// Trial division reads the candidate's words directly: its residue modulo the
// product of a run of consecutive table primes (a product below 2^32) is
// folded from the top word down with 64-bit arithmetic, and each prime of the
// run then divides that residue. A prime divides the candidate exactly when
// it divides the residue, so the answer is that of dividing by each prime in
// turn.
struct PrimeRun {
    std::uint32_t product;
    std::size_t first;  // index into SmallPrimes
    std::size_t end;
};

// The runs, greedily from entry 1 to the end mark.
template <std::size_t Count>
constexpr std::array<PrimeRun, Count> makeRuns() {
    std::array<PrimeRun, Count> runs{};
    std::size_t k = 1;
    for (PrimeRun& run : runs) {
        std::uint64_t product = 1;
        run.first = k;
        while (SmallPrimes[k] != 0 && product * SmallPrimes[k] <= 0xFFFFFFFFU) product *= SmallPrimes[k++];
        run.product = static_cast<std::uint32_t>(product);
        run.end = k;
    }
    return runs;
}

constexpr std::size_t countRuns() {
    std::size_t count = 0;
    for (std::size_t k = 1; SmallPrimes[k] != 0; ++count) {
        std::uint64_t product = 1;
        while (SmallPrimes[k] != 0 && product * SmallPrimes[k] <= 0xFFFFFFFFU) product *= SmallPrimes[k++];
    }
    return count;
}

constexpr auto PrimeRuns = makeRuns<countRuns()>();

// Every run and every prime is a template argument, so that each residue is
// taken by a constant divisor, which the compiler turns into products rather
// than division instructions (measured: 6 to 10% off a key of 16 or 32
// words).
template <std::size_t Run, std::size_t... K>
bool residueHasFactor(std::uint32_t r, std::index_sequence<K...>) {
    return ((r % SmallPrimes[PrimeRuns[Run].first + K] == 0) || ...);
}

template <std::size_t Run>
bool runHasFactor(const BNrecord& b) {
    constexpr std::uint64_t product = PrimeRuns[Run].product;
    std::uint64_t r = 0;
    for (std::uint32_t i = b.nwords; i-- > 0;) r = ((r << 32) | b.val[i]) % product;
    return residueHasFactor<Run>(static_cast<std::uint32_t>(r),
                                 std::make_index_sequence<PrimeRuns[Run].end - PrimeRuns[Run].first>{});
}

template <std::size_t... Run>
bool anyRunHasFactor(const BNrecord& b, std::index_sequence<Run...>) {
    return (runHasFactor<Run>(b) || ...);
}

bool hasTableFactor(const BNrecord& b) {
    return anyRunHasFactor(b, std::make_index_sequence<PrimeRuns.size()>{});
}

using Kernels::Limb;
using Kernels::Size;

// The number of trailing zero bits of m[0 .. n-1] - 1 for an odd m > 1.
Size trailingZerosOfPredecessor(const Limb* m) {
    // m is odd, so m - 1 differs from m only in bit 0.
    if (m[0] != 1) return static_cast<Size>(std::countr_zero(m[0] - 1));
    Size i = 1;
    while (m[i] == 0) ++i;
    return 64 * i + static_cast<Size>(std::countr_zero(m[i]));
}

// The strong test proper, for an odd B >= 3, in the Montgomery domain of B:
// B - 1 = 2^s d with d odd, and B passes when 2^d = 1 or 2^(d 2^r) = B - 1
// for some r < s, each power after the first being the square of the one
// before. 2^d is reached by squarings and doublings alone.
bool strongTestBase2(const BNrecord& b) {
    const Size limbs = Kernels::LimbsFor(b.nwords);
    LimbScratch block(3 * limbs + Montgomery::Context::StorageLimbs(limbs));
    Limb* const m = block.get();
    Limb* const d = m + limbs;
    Limb* const x = d + limbs;
    Kernels::LoadLimbs(b.val, b.nwords, m);
    const Size n = Kernels::Normalized(m, limbs);
    Montgomery::Context context(m, n, x + limbs);

    const Size s = trailingZerosOfPredecessor(m);
    const Size dn = n - s / 64;
    std::memcpy(d, m + s / 64, dn * sizeof(Limb));
    if (s < 64) d[0] -= 1;  // else the limbs with the low bit are dropped
    if (s % 64 != 0) Kernels::RShift(d, d, dn, static_cast<unsigned>(s % 64));

    context.TwoToThe(x, d, dn);
    if (Kernels::Cmp(x, context.One(), n) == 0) return true;
    for (Size r = 0; r < s; ++r) {
        if (r > 0) context.Sqr(x, x);
        if (Kernels::Cmp(x, context.MinusOne(), n) == 0) return true;
    }
    return false;
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    LowLevel::Init();
    BigNum::Init();
}

bool SimplePrimeTest(BN B) { return IsOdd(B) && !hasTableFactor(Deref(B)); }

// An even B > 2 fails without a power: 2^(B - 1) mod B is even, so not 1, and
// B - 1 is odd (s = 0).
bool FermatPseudoprime(BN B) {
    if (Sign(B) <= 0 || Eq(B, 1) || !IsOdd(B)) return false;
    return strongTestBase2(Deref(B));
}

bool ProbablePrime(BN A) { return SimplePrimeTest(A) && FermatPseudoprime(A); }

// Each attempt after the first draws its words into the record of the
// first, in Rand's order (word j from the j-th draw): the same candidates and
// draws as a fresh Rand(N) each time, without a record made and released per
// attempt. Every word is non-zero, so the record stays in normal form.
BN RandomPrime(std::uint32_t N) {
    unstickGenerator();
    BN candidate = Rand(N);
    while (!ProbablePrime(candidate)) {
        for (std::uint32_t j = 0; j < N; ++j) candidate->val[j] = RandCard::RandCardinal();
    }
    return candidate;
}

}  // namespace wordcrypt::Primes
