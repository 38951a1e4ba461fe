// SPDX-License-Identifier: Apache-2.0
#include "bench/common.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <vector>

#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::bench {
namespace {

// Supplies repeatable operands, text conversions and result checks for the benchmarks. RandomHex
// makes hex text, TestNumber parses it into one number per library, and the HexOf overloads bring
// results back to text. They all pass through Canonical, which upper-cases and drops leading zeros
// ("00ff" becomes "FF", "000" becomes "0"), so CheckEqual can compare plain strings. The
// ModularPower functions are complete benchmark bodies built on these pieces, and SilencedStdout
// redirects standard output for as long as it lives.
std::string Canonical(std::string hex) {
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto first = hex.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : hex.substr(first);
}

}  // namespace

// A smoke plan runs one iteration and ignores minTime, since the library accepts either a fixed
// count or a minimum time. The returned pointer allows further chained settings.
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b, const Plan& plan,
                                      double minTime) {
    return plan.smoke ? b->Iterations(1) : b->MinTime(minTime);
}

benchmark::internal::Benchmark* Fixed(benchmark::internal::Benchmark* b, const Plan& plan,
                                      std::int64_t iterations) {
    return b->Iterations(plan.smoke ? 1 : iterations);
}

// The same seed gives the same text, as the standard fixes the mt19937_64 sequence. bits must be
// at least 1, and at least 2 when second is not Top::Random, because those elements are written
// directly.
std::string RandomHex(std::uint32_t bits, std::uint64_t seed, Top second) {
    std::mt19937_64 generator(seed);
    std::vector<int> bitValues(bits);
    for (auto& bit : bitValues) bit = static_cast<int>(generator() & 1U);
    bitValues[0] = 1;
    // Orders numbers of equal length: with 8 bits, a set second bit gives at least C0 and a clear
    // one at most BF.
    if (second != Top::Random) bitValues[1] = second == Top::Set ? 1 : 0;
    // Most significant bit first; the first hex digit takes bits % 4 bits
    // (4 when bits is a multiple of 4).
    std::string hex;
    std::size_t pos = 0;
    // With bits = 10 the first digit takes 2 bits and two more take 4 each, giving 3 digits.
    std::size_t group = bits % 4 == 0 ? 4 : bits % 4;
    while (pos < bitValues.size()) {
        int digit = 0;
        for (std::size_t k = 0; k < group; ++k) digit = digit * 2 + bitValues[pos++];
        hex.push_back("0123456789ABCDEF"[digit]);
        group = 4;
    }
    return hex;
}

TestNumber::TestNumber(const std::string& hex) : hex_(hex) {
    // FromHex reads the digits up to, not including, the array's last element.
    ours_ = BigNum::FromHex(std::span<const char>(hex_.c_str(), hex_.size() + 1));
    // Allocates a BIGNUM if openssl_ is null and otherwise stores into the one it points to.
    BN_hex2bn(&openssl_, hex_.c_str());
    mpz_init_set_str(gmp_, hex_.c_str(), 16);
}

TestNumber::~TestNumber() {
    BigNum::Discard(ours_);
    BN_free(openssl_);
    mpz_clear(gmp_);
}

// The buffer size rounds up to whole words: 33 bits count as 2 words, so 18 characters; 256 bits
// count as 9 words, so 74.
std::string HexOf(BigNum::BN A) {
    // ToHex needs 8 characters per word and one for a sign.
    const std::uint32_t size = 8 * (BigNum::Nbits(A) / 32 + 1) + 2;
    std::vector<char> buffer(size);
    BigNum::ToHex(A, buffer, size);
    return Canonical(std::string(buffer.data()));
}

// BN_bn2hex writes whole bytes, so a 12-bit value can start with a 0 that Canonical removes. The
// text must be freed with OPENSSL_free, after it has been copied.
std::string HexOf(const BIGNUM* A) {
    char* text = BN_bn2hex(A);
    std::string hex = Canonical(text);
    OPENSSL_free(text);
    return hex;
}

// The size is exact for base 16, plus a sign and the NUL. GMP writes lower-case digits here, which
// Canonical raises.
std::string HexOf(mpz_srcptr A) {
    std::vector<char> buffer(mpz_sizeinbase(A, 16) + 2);
    mpz_get_str(buffer.data(), 16, A);
    return Canonical(buffer.data());
}

// A mismatch marks only this benchmark as failed; the others still run.
void CheckEqual(benchmark::State& state, const std::string& got, const std::string& want) {
    if (got != want) state.SkipWithError("result differs from the reference value");
}

AllocationMeter::AllocationMeter() : start_(Heap::AllocationCount()) {}

// kAvgIterations divides the difference by the iteration count: 30 allocations over 10 iterations
// show as 3.
void AllocationMeter::Report(benchmark::State& state) const {
    state.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(Heap::AllocationCount() - start_), benchmark::Counter::kAvgIterations);
}

std::string PowerReference(const TestNumber& base, const TestNumber& exponent, const TestNumber& modulus) {
    mpz_t r;
    mpz_init(r);
    mpz_powm(r, base.gmp(), exponent.gmp(), modulus.gmp());
    std::string hex = HexOf(r);
    mpz_clear(r);
    return hex;
}

void ModularPowerOurs(benchmark::State& state, const TestNumber& base, const TestNumber& exponent,
                      const TestNumber& modulus, const std::string& want) {
    BigNum::BN r = nullptr;
    AllocationMeter meter;
    for (auto _ : state) {
        BigNum::Discard(r);
        r = BigNum::ModularPower(base.ours(), exponent.ours(), modulus.ours());
    }
    meter.Report(state);
    CheckEqual(state, HexOf(r), want);
    BigNum::Discard(r);
}

void ModularPowerOpenSsl(benchmark::State& state, const TestNumber& base, const TestNumber& exponent,
                         const TestNumber& modulus, const std::string& want) {
    BIGNUM* r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    // No Montgomery context is passed in, so the setup for the modulus is repeated and timed on
    // each iteration.
    for (auto _ : state) BN_mod_exp(r, base.openssl(), exponent.openssl(), modulus.openssl(), ctx);
    CheckEqual(state, HexOf(r), want);
    BN_CTX_free(ctx);
    BN_free(r);
}

void ModularPowerGmp(benchmark::State& state, const TestNumber& base, const TestNumber& exponent,
                     const TestNumber& modulus, const std::string& want) {
    mpz_t r;
    mpz_init(r);
    for (auto _ : state) mpz_powm(r, base.gmp(), exponent.gmp(), modulus.gmp());
    CheckEqual(state, HexOf(r), want);
    mpz_clear(r);
}

SilencedStdout::SilencedStdout() {
    // Text buffered so far must go to the real output before the descriptor changes.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    // Works on the descriptor, so output that bypasses stdio is hidden too. The extra descriptor
    // can be closed afterwards because standard output keeps /dev/null open.
    dup2(null, STDOUT_FILENO);
    close(null);
}

SilencedStdout::~SilencedStdout() {
    // Flushes while standard output still points to /dev/null; after the restore, leftover text
    // would become visible.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

}  // namespace wordcrypt::bench
