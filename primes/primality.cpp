#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "bignum/bignum.hpp"
#include "bignum/bignum_internal.hpp"
#include "bignum/divide_keep.hpp"
#include "primes/primes.hpp"
#include "primes/primes_internal.hpp"
#include "support/lowlevel.hpp"
#include "support/randcard.hpp"

namespace wordcrypt::Primes {

using namespace BigNum;

namespace {

bool initialised = false;

// The generator's fixed point: seeds that are multiples of 2^31 - 1 step to
// 2^31 - 1, which steps to itself.
constexpr std::uint32_t GeneratorModulus = 2147483647;

void unstickGenerator() {
    if (RandCard::seed % GeneratorModulus == 0) RandCard::seed = 1;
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

// The magnitude of b modulo m, for 0 < m < 2^32.
std::uint32_t residue(const BNrecord& b, std::uint32_t m) {
    std::uint64_t r = 0;
    for (std::uint32_t i = b.nwords; i-- > 0;) r = ((r << 32) | b.val[i]) % m;
    return static_cast<std::uint32_t>(r);
}

bool hasTableFactor(const BNrecord& b) {
    for (const PrimeRun& run : PrimeRuns) {
        const std::uint32_t r = residue(b, run.product);
        for (std::size_t k = run.first; k < run.end; ++k) {
            if (r % SmallPrimes[k] == 0) return true;
        }
    }
    return false;
}

// The number of trailing zero bits of B - 1, for B > 1 in normal form.
std::uint32_t trailingZerosOfPredecessor(const BNrecord& b) {
    if ((b.val[0] & 1) == 0) return 0;  // B - 1 is odd
    // B is odd, so B - 1 differs from B only in bit 0.
    if (b.val[0] != 1) return static_cast<std::uint32_t>(std::countr_zero(b.val[0] - 1));
    std::uint32_t i = 1;
    while (b.val[i] == 0) ++i;
    return 32 * i + static_cast<std::uint32_t>(std::countr_zero(b.val[i]));
}

// value := value^2 mod modulus.
void squareModulo(BN& value, BN modulus) {
    BN square = Prod(value, value);
    Discard(value);
    value = DivideKeepRemainder(square, modulus);
    Discard(square);
}

// The strong test proper, for B > 1, with B - 1 in bm1: B - 1 = 2^s d with d
// odd; B passes when 2^d = 1 or 2^(d 2^r) = B - 1 for some r < s (mod B),
// each power after the first being the square of the one before.
bool strongTestBase2(BN B, BN bm1) {
    const std::uint32_t s = trailingZerosOfPredecessor(Deref(B));
    BN d = CopyBN(bm1);
    for (std::uint32_t i = 0; i < s; ++i) Halve(d);
    BN base = MakeBignum(2);
    BN power = ModularPower(base, d, B);
    Discard(base);
    Discard(d);
    bool probable = Eq(power, 1);
    for (std::uint32_t r = 0; r < s && !probable; ++r) {
        if (r > 0) squareModulo(power, B);
        probable = Cmp(power, bm1) == 0;
    }
    Discard(power);
    return probable;
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    LowLevel::Init();
    BigNum::Init();
}

bool SimplePrimeTest(BN B) { return IsOdd(B) && !hasTableFactor(Deref(B)); }

bool FermatPseudoprime(BN B) {
    if (Sign(B) <= 0 || Eq(B, 1)) return false;
    BN bm1 = CopyBN(B);
    Decr(bm1);
    const bool probable = strongTestBase2(B, bm1);
    Discard(bm1);
    return probable;
}

bool ProbablePrime(BN A) { return SimplePrimeTest(A) && FermatPseudoprime(A); }

BN RandomPrime(std::uint32_t N) {
    unstickGenerator();
    for (;;) {
        BN candidate = Rand(N);
        if (ProbablePrime(candidate)) return candidate;
        Discard(candidate);
    }
}

}  // namespace wordcrypt::Primes
