// SPDX-License-Identifier: Apache-2.0
// The Montgomery context and the kernel paths against GMP (mpz_powm and
// plain mpz arithmetic), on every kernel path the processor has; the sign
// rules of ModularPower that GMP cannot see (flagged zeros), worked out by
// hand from Divide's remainder rule; and the heap allocations of a call.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/montgomery.hpp"
#include "wordcrypt/bignum/montgomery_ifma.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

namespace K = BigNum::Kernels;
using BigNum::Montgomery::Context;
using K::Limb;
using K::Size;
using Limbs = std::vector<Limb>;
using testing::Held;
using testing::Mpz;

constexpr Limb Ones = ~Limb{0};
constexpr Limb Top = Limb{1} << 63;

std::mt19937_64 Generator(std::uint64_t salt) {
    return testing::SaltedGenerator(20261231, salt);
}

void Load(Mpz& z, const Limb* a, Size n) { mpz_import(z.get(), n, -1, sizeof(Limb), 0, 0, a); }

// The n low limbs of a non-negative z.
Limbs LimbsOf(const Mpz& z, Size n) {
    Limbs v(n, 0);
    EXPECT_LE(mpz_sizeinbase(z.get(), 2), 64 * n) << z.text(16);
    mpz_export(v.data(), nullptr, -1, sizeof(Limb), 0, 0, z.get());
    return v;
}

std::string Hex(const Limb* a, Size n) {
    Mpz z;
    Load(z, a, n);
    return z.text(16);
}

// Odd moduli of n limbs that stress the reduction: all ones, 2^(64(n-1)) + 1,
// a top bit set over random limbs, a one-limb top over zeros, random.
Limbs OddModulus(std::mt19937_64& rng, Size n, unsigned shape) {
    Limbs m(n);
    for (Limb& x : m) x = rng();
    switch (shape % 5) {
    case 0:
        std::fill(m.begin(), m.end(), Ones);
        break;
    case 1:
        std::fill(m.begin(), m.end(), 0);
        m[0] = 1;
        m[n - 1] |= 1;
        break;
    case 2:
        m[n - 1] |= Top;
        break;
    case 3:
        std::fill(m.begin(), m.end() - 1, 0);
        m[n - 1] = 1 + rng() % 3;
        break;
    default:
        break;
    }
    m[0] |= 1;
    if (m[n - 1] == 0) m[n - 1] = 1;
    if (n == 1 && m[0] < 3) m[0] = 3;
    return m;
}

Limbs RandomLimbs(std::mt19937_64& rng, Size n) {
    Limbs v(n);
    for (Limb& x : v) x = rng() % 8 == 0 ? Ones : rng();
    return v;
}

// Runs `body` once on every kernel path this processor has, then restores
// the best one.
template <class Body>
void OnEveryPath(Body body) {
    for (unsigned i = 0; !K::Testing::AvailablePath(i).empty(); ++i) {
        const std::string_view path = K::Testing::AvailablePath(i);
        ASSERT_TRUE(K::Testing::UsePath(path));
        SCOPED_TRACE(std::string("kernel path ") + std::string(path));
        body();
    }
    ASSERT_TRUE(K::Testing::UsePath("best"));
}

// The environment names the path; a name the processor cannot run, or none,
// gives the best path.
// ctx.Mul(x, y) and ctx.Sqr(x) against x y / R and x^2 / R mod m (Rinv is
// 1 / R mod m), for x and y below m.
void ExpectProductsMatchGmp(Context& ctx, const Mpz& M, const Mpz& Rinv, const Mpz& X, const Mpz& Y, Size n) {
    const Limbs x = LimbsOf(X, n);
    const Limbs y = LimbsOf(Y, n);
    Limbs r(n);
    Mpz V;
    ctx.Mul(r.data(), x.data(), y.data());
    mpz_mul(V.get(), X.get(), Y.get());
    mpz_mul(V.get(), V.get(), Rinv.get());
    mpz_mod(V.get(), V.get(), M.get());
    ASSERT_EQ(Hex(r.data(), n), V.text(16)) << "Mul modulo " << M.text(16);
    ctx.Sqr(r.data(), x.data());
    mpz_mul(V.get(), X.get(), X.get());
    mpz_mul(V.get(), V.get(), Rinv.get());
    mpz_mod(V.get(), V.get(), M.get());
    ASSERT_EQ(Hex(r.data(), n), V.text(16)) << "Sqr modulo " << M.text(16);
}

TEST(KernelPath, EnvironmentForcesAPath) {
    const char* forced = std::getenv("WORDCRYPT_BIGNUM_KERNELS");
    const std::string_view name = forced != nullptr ? forced : "";
    std::string_view expected = K::IfmaKernels() != nullptr  ? K::IfmaKernels()->name
                                : K::X86Kernels() != nullptr ? K::X86Kernels()->name
                                                             : "portable";
    if (name == "portable" || (name == "bmi2-adx" && K::X86Kernels() != nullptr)) expected = name;
    EXPECT_EQ(std::string_view(K::CpuPathName()), expected);
    EXPECT_FALSE(K::Testing::UsePath("no such path"));
    EXPECT_EQ(K::Testing::AvailablePath(0), "portable");
}

// Only the IFMA table carries the radix-2^52 power, and it lists as the last
// path.
TEST(KernelPath, TheIfmaPathIsTheBmi2AdxPathWithTheRadix52Power) {
    ASSERT_TRUE(K::Testing::UsePath("portable"));
    EXPECT_EQ(K::Cpu().power52, nullptr);
    if (K::X86Kernels() != nullptr) {
        ASSERT_TRUE(K::Testing::UsePath("bmi2-adx"));
        EXPECT_EQ(K::Cpu().power52, nullptr);
    }
    if (K::IfmaKernels() != nullptr) {
        ASSERT_TRUE(K::Testing::UsePath("bmi2-adx-ifma"));
        EXPECT_NE(K::Cpu().power52, nullptr);
        EXPECT_EQ(K::Testing::AvailablePath(2), "bmi2-adx-ifma");
        EXPECT_EQ(K::Testing::AvailablePath(3), "");
    } else {
        EXPECT_FALSE(K::Testing::UsePath("bmi2-adx-ifma"));
    }
    ASSERT_TRUE(K::Testing::UsePath("best"));
}

TEST(Montgomery, NegInverseIsMinusTheInverseModuloTwoToThe64) {
    for (const Limb m0 : {Limb{1}, Limb{3}, Limb{0xFFFFFFFFFFFFFFC5}, Ones, Top + 1, Limb{0x9E3779B97F4A7C15}}) {
        EXPECT_EQ(m0 * BigNum::Montgomery::NegInverse(m0), Ones) << m0;  // m0 x (-m0^-1) = -1
    }
}

// One and MinusOne against R mod m; ToMont and FromMont round trips; Mul,
// Sqr and Double against GMP, for inputs in [0, m) next to both ends.
TEST(Montgomery, ProductsDoublingAndConversionsMatchGmp) {
    auto rng = Generator(1);
    OnEveryPath([&] {
        for (Size n = 1; n <= 40; ++n) {
            for (unsigned shape = 0; shape < 5; ++shape) {
                const Limbs m = OddModulus(rng, n, shape);
                Context ctx(m.data(), n);
                Mpz M, R, T, U, V;
                Load(M, m.data(), n);
                mpz_setbit(R.get(), 64 * n);
                mpz_mod(T.get(), R.get(), M.get());
                ASSERT_EQ(Hex(ctx.One(), n), T.text(16)) << "R mod m, m = " << M.text(16);
                mpz_sub(U.get(), M.get(), T.get());
                ASSERT_EQ(Hex(ctx.MinusOne(), n), U.text(16)) << "m - R mod m, m = " << M.text(16);

                // x = m - 1 - small, y random below m.
                Mpz X, Y;
                mpz_sub_ui(X.get(), M.get(), 1 + rng() % 2);
                Limbs y = RandomLimbs(rng, n);
                Load(Y, y.data(), n);
                mpz_mod(Y.get(), Y.get(), M.get());
                mpz_invert(U.get(), R.get(), M.get());
                ASSERT_NO_FATAL_FAILURE(ExpectProductsMatchGmp(ctx, M, U, X, Y, n));
                const Limbs x = LimbsOf(X, n);
                Limbs r(n);
                ctx.Double(r.data(), x.data());
                mpz_mul_2exp(V.get(), X.get(), 1);
                mpz_mod(V.get(), V.get(), M.get());
                ASSERT_EQ(Hex(r.data(), n), V.text(16)) << "Double modulo " << M.text(16);

                // Values of 1 to 3n + 1 limbs into the domain (Horner's rule
                // over n-limb chunks) and back.
                const Size an = 1 + rng() % (3 * n + 1);
                const Limbs a = RandomLimbs(rng, an);
                Mpz A;
                Load(A, a.data(), an);
                ctx.ToMont(r.data(), a.data(), an);
                mpz_mul(V.get(), A.get(), R.get());
                mpz_mod(V.get(), V.get(), M.get());
                ASSERT_EQ(Hex(r.data(), n), V.text(16)) << "ToMont of " << A.text(16) << " modulo " << M.text(16);
                ctx.FromMont(r.data(), r.data());
                mpz_mod(V.get(), A.get(), M.get());
                ASSERT_EQ(Hex(r.data(), n), V.text(16)) << "FromMont modulo " << M.text(16);
            }
        }
    });
}

// Power against mpz_powm: exponents of 0, 1, 2 and of every length next to
// a change of window width, bases shorter and longer than the modulus.
TEST(Montgomery, PowerMatchesGmp) {
    auto rng = Generator(2);
    const Size crossovers[] = {24, 32, 96, 224, 640, 1920, 4352};
    OnEveryPath([&] {
        for (int i = 0; i < 300; ++i) {
            const Size n = 1 + rng() % (i < 250 ? 20 : 48);
            const Limbs m = OddModulus(rng, n, static_cast<unsigned>(rng()));
            Size eBits = 0;
            switch (i % 4) {
            case 0:
                eBits = rng() % 3;
                break;
            case 1:
                eBits = crossovers[rng() % 7] + rng() % 3 - 1;
                break;
            default:
                eBits = 1 + rng() % (64 * n);
                break;
            }
            if (n > 20) eBits = std::min<Size>(eBits, 1000);
            const Size en = std::max<Size>(1, (eBits + 63) / 64);
            Limbs e = RandomLimbs(rng, en);
            std::fill(e.begin(), e.end(), 0);
            for (Size b = 0; b + 1 < eBits; ++b) e[b / 64] |= (rng() & 1) << (b % 64);
            if (eBits > 0) e[(eBits - 1) / 64] |= Limb{1} << ((eBits - 1) % 64);
            const Size bn = 1 + rng() % (2 * n + 1);
            const Limbs b = RandomLimbs(rng, bn);

            Context ctx(m.data(), n);
            Limbs scratch(Context::PowerScratch(n, 64 * en));
            Limbs r(n);
            ctx.Power(r.data(), b.data(), bn, e.data(), en, scratch.data());
            Mpz M, B, E, G;
            Load(M, m.data(), n);
            Load(B, b.data(), bn);
            Load(E, e.data(), en);
            mpz_powm(G.get(), B.get(), E.get(), M.get());
            ASSERT_EQ(Hex(r.data(), n), G.text(16))
                << B.text(16) << " ^ " << E.text(16) << " mod " << M.text(16);

            ctx.TwoToThe(r.data(), e.data(), en);
            ctx.FromMont(r.data(), r.data());
            mpz_set_ui(B.get(), 2);
            mpz_powm(G.get(), B.get(), E.get(), M.get());
            ASSERT_EQ(Hex(r.data(), n), G.text(16)) << "2 ^ " << E.text(16) << " mod " << M.text(16);
        }
    });
}

// The context's products, squares and powers against GMP at the moduli
// lengths where a path changes from the limb by limb reduction to the one
// by products (64 limbs on the portable path, 128 on bmi2-adx), on every
// path; short exponents keep the long moduli quick (PowersModuloLongModuli
// below goes to 256 limbs).
TEST(Montgomery, ReductionByProductsMatchesGmpAroundEachPathsSwitch) {
    auto rng = Generator(7);
    OnEveryPath([&] {
        for (const Size n : {Size{63}, Size{64}, Size{65}, Size{127}, Size{128}, Size{129}}) {
            for (unsigned shape = 0; shape < 3; ++shape) {
                const Limbs m = OddModulus(rng, n, shape);
                Context ctx(m.data(), n);
                Mpz M, R, Rinv, X, Y;
                Load(M, m.data(), n);
                mpz_setbit(R.get(), 64 * n);
                mpz_invert(Rinv.get(), R.get(), M.get());
                mpz_sub_ui(X.get(), M.get(), 1);
                Limbs y = RandomLimbs(rng, n);
                Load(Y, y.data(), n);
                mpz_mod(Y.get(), Y.get(), M.get());
                ASSERT_NO_FATAL_FAILURE(ExpectProductsMatchGmp(ctx, M, Rinv, X, Y, n));
                Limbs r(n);

                const Limbs e = RandomLimbs(rng, 2);
                const Limbs b = RandomLimbs(rng, n + 1);
                Limbs scratch(Context::PowerScratch(n, 128));
                ctx.Power(r.data(), b.data(), n + 1, e.data(), 2, scratch.data());
                Mpz B, E, G;
                Load(B, b.data(), n + 1);
                Load(E, e.data(), 2);
                mpz_powm(G.get(), B.get(), E.get(), M.get());
                ASSERT_EQ(Hex(r.data(), n), G.text(16)) << "Power modulo " << M.text(16);
            }
        }
    });
}

// A modulus of exactly `bits` bits in the given shape: all ones, the top bit
// and 1, or the top bit over random bits (odd in each case).
Limbs ModulusOfBits(std::mt19937_64& rng, Size bits, unsigned shape) {
    const Size n = (bits + 63) / 64;
    Limbs m(n, 0);
    for (Size b = 0; b < bits; ++b) {
        const bool set = shape == 0 || b == 0 || b + 1 == bits || (shape == 2 && (rng() & 1) != 0);
        if (set) m[b / 64] |= Limb{1} << (b % 64);
    }
    return m;
}

// The radix-2^52 power and TwoToThe against mpz_powm: every limb count they
// take, and the bit lengths on both sides of each digit count P, where
// R = 2^(52P) >= 4m is tightest (52P - 2 bits) or P grows by one (52P - 1
// bits; at P = 8N + 1 by a register too); bases next to both ends of [0, m)
// and exponents 1, 2 and long ones, odd and even.
TEST(MontgomeryIfma, PowerMatchesGmpAtEveryLengthAndRegisterBoundary) {
    if (K::IfmaKernels() == nullptr) GTEST_SKIP() << "no AVX-512 IFMA on this processor";
    auto rng = Generator(11);
    std::vector<Size> lengths;
    for (Size n = 2; n <= BigNum::Montgomery::Ifma::MaxLimbs; ++n) lengths.push_back(64 * n - (n % 3 == 0 ? 5 : 0));
    for (Size p = 2; 52 * p - 1 <= 64 * BigNum::Montgomery::Ifma::MaxLimbs; ++p) {
        lengths.push_back(52 * p - 2);
        lengths.push_back(52 * p - 1);
    }
    for (const Size bits : lengths) {
        for (unsigned shape = 0; shape < 3; ++shape) {
            const Limbs m = ModulusOfBits(rng, bits, shape);
            const Size n = m.size();
            Mpz M, A, E, G;
            Load(M, m.data(), n);
            // a: 0, 1, m - 1 or random below m.
            Limbs a = RandomLimbs(rng, n);
            switch (rng() % 4) {
            case 0:
                std::fill(a.begin(), a.end(), 0);
                a[0] = rng() % 2;
                break;
            case 1:
                a = m;
                a[0] -= 1;
                break;
            default:
                Load(A, a.data(), n);
                mpz_mod(A.get(), A.get(), M.get());
                a = LimbsOf(A, n);
                break;
            }
            const Size eBits = shape == 0 ? 1 + rng() % 2 : 1 + rng() % (64 * n);
            Limbs e((eBits + 63) / 64, 0);
            for (Size b = 0; b + 1 < eBits; ++b) e[b / 64] |= (rng() & 1) << (b % 64);
            e[(eBits - 1) / 64] |= Limb{1} << ((eBits - 1) % 64);
            Limbs scratch(BigNum::Montgomery::Ifma::ScratchLimbs(n, eBits));
            Limbs r(n);
            K::IfmaKernels()->power52(r.data(), a.data(), m.data(), n, e.data(), eBits, scratch.data());
            Load(A, a.data(), n);
            Load(E, e.data(), e.size());
            mpz_powm(G.get(), A.get(), E.get(), M.get());
            ASSERT_EQ(Hex(r.data(), n), G.text(16))
                << bits << " bits: " << A.text(16) << " ^ " << E.text(16) << " mod " << M.text(16);

            K::IfmaKernels()->twoToThe52(r.data(), m.data(), n, e.data(), eBits, scratch.data());
            mpz_set_ui(A.get(), 2);
            mpz_powm(G.get(), A.get(), E.get(), M.get());
            ASSERT_EQ(Hex(r.data(), n), G.text(16)) << bits << " bits: 2 ^ " << E.text(16) << " mod " << M.text(16);
        }
    }
}

// The context's power and TwoToThe on each path at the IFMA path's edges
// (MinLimbs - 1, MinLimbs, MaxLimbs, MaxLimbs + 1): bases of m, m + 1 and of
// twice m's length, exponents 0, 1, 2, all ones of m's length and one limb
// longer (which TwoToThe leaves to its doublings).
TEST(MontgomeryIfma, ContextPowerTakesAnyBaseAndExponentOnEveryPath) {
    auto rng = Generator(12);
    const Size edges[] = {BigNum::Montgomery::Ifma::MinLimbs - 1, BigNum::Montgomery::Ifma::MinLimbs,
                          BigNum::Montgomery::Ifma::MaxLimbs, BigNum::Montgomery::Ifma::MaxLimbs + 1};
    OnEveryPath([&] {
        for (const Size n : edges) {
            const Limbs m = OddModulus(rng, n, static_cast<unsigned>(rng()));
            Limbs mPlus1 = m;
            K::Add1(mPlus1.data(), mPlus1.data(), n, 1);
            const Limbs bases[] = {m, mPlus1, RandomLimbs(rng, 2 * n)};
            const Limbs exponents[] = {Limbs{0}, Limbs{1}, Limbs{2}, Limbs(n, Ones), RandomLimbs(rng, n + 1)};
            for (const Limbs& e : exponents) {
                Context ctx(m.data(), n);
                Limbs r(n);
                ctx.TwoToThe(r.data(), e.data(), e.size());
                ctx.FromMont(r.data(), r.data());
                Mpz M, B, E, G;
                Load(M, m.data(), n);
                Load(E, e.data(), e.size());
                mpz_set_ui(B.get(), 2);
                mpz_powm(G.get(), B.get(), E.get(), M.get());
                ASSERT_EQ(Hex(r.data(), n), G.text(16)) << "2 ^ " << E.text(16) << " mod " << M.text(16);
            }
            for (const Limbs& b : bases) {
                for (const Limbs& e : exponents) {
                    Context ctx(m.data(), n);
                    Limbs scratch(Context::PowerScratch(n, 64 * e.size()));
                    Limbs r(n);
                    ctx.Power(r.data(), b.data(), b.size(), e.data(), e.size(), scratch.data());
                    Mpz M, B, E, G;
                    Load(M, m.data(), n);
                    Load(B, b.data(), b.size());
                    Load(E, e.data(), e.size());
                    mpz_powm(G.get(), B.get(), E.get(), M.get());
                    ASSERT_EQ(Hex(r.data(), n), G.text(16))
                        << B.text(16) << " ^ " << E.text(16) << " mod " << M.text(16);
                }
            }
        }
    });
}

// The strong test's shape: a^d in the domain, then squarings compared with
// One() and MinusOne() by the limbs, against GMP's powers of a^d.
TEST(Montgomery, SquaringsInTheDomainMeetOneAndMinusOne) {
    // 2047 = 23 x 89 is a strong pseudoprime to base 2 (2046 = 2 x 1023 and
    // 2^1023 = 1 mod 2047); 2^61 - 1 is prime (2^(m-1) = 1, the square before
    // it -1); 341 = 11 x 31 is a base-2 pseudoprime but not a strong one.
    struct Case {
        Limb m;
        bool strong;
    };
    const Case cases[] = {{2047, true}, {(Limb{1} << 61) - 1, true}, {341, false}, {561, false}};
    OnEveryPath([&] {
        for (const Case& c : cases) {
            Context ctx(&c.m, 1);
            Limb d = c.m - 1;
            unsigned s = 0;
            while (d % 2 == 0) {
                d /= 2;
                ++s;
            }
            Limb x = 0;
            ctx.TwoToThe(&x, &d, 1);
            bool passes = x == ctx.One()[0] || x == ctx.MinusOne()[0];
            for (unsigned r = 1; r < s && !passes; ++r) {
                ctx.Sqr(&x, &x);
                passes = x == ctx.MinusOne()[0];
            }
            EXPECT_EQ(passes, c.strong) << c.m;
        }
    });
}

TEST(Montgomery, ContextOnCallerStorageAllocatesNothing) {
    auto rng = Generator(3);
    const Size n = 32;
    const Limbs m = OddModulus(rng, n, 2);
    const Limbs b = RandomLimbs(rng, n);
    const Limbs e = RandomLimbs(rng, n);
    Limbs storage(Context::StorageLimbs(n));
    Limbs scratch(Context::PowerScratch(n, 64 * n));
    Limbs r(n);
    const std::uint64_t before = Heap::AllocationCount();
    {
        Context ctx(m.data(), n, storage.data());
        ctx.Power(r.data(), b.data(), n, e.data(), n, scratch.data());
    }
    EXPECT_EQ(Heap::AllocationCount(), before);
    Mpz M, B, E, G;
    Load(M, m.data(), n);
    Load(B, b.data(), n);
    Load(E, e.data(), n);
    mpz_powm(G.get(), B.get(), E.get(), M.get());
    EXPECT_EQ(Hex(r.data(), n), G.text(16));
}

class BigNumPowerRules : public testing::UsageChecked {};

// Flag cases GMP cannot show, worked out by hand from the rules of Prod and
// Divide: a zero modulus asks for the exact power, so Prod's flag rule
// reaches the result (an odd power of a flagged zero is a flagged zero);
// with any other modulus the result is Divide's remainder, whose zero has
// the flag clear.
TEST_F(BigNumPowerRules, FlaggedZerosFollowTheFlagRulesOfProdAndDivide) {
    struct Case {
        std::vector<std::uint32_t> base;
        bool baseNeg;
        std::vector<std::uint32_t> exponent;
        std::vector<std::uint32_t> modulus;
        bool modulusNeg;
        std::vector<std::uint32_t> result;
        bool resultNeg;
    };
    const Case cases[] = {
        {{0}, true, {3}, {0}, false, {0}, true},        // (-0)^3 exactly
        {{0}, true, {1}, {0}, true, {0}, true},
        {{0}, true, {2}, {0}, false, {0}, false},       // squares clear the flag
        {{0}, true, {0}, {0}, false, {1}, false},       // exponent 0: the fresh 1
        {{0}, true, {3}, {7}, false, {0}, false},       // a remainder of zero
        {{0}, true, {3}, {2}, true, {0}, false},
        {{6}, true, {3}, {3}, false, {0}, false},       // -216 mod 3
        {{6}, true, {3}, {4}, false, {0}, false},       // -216 mod 4: even modulus
        {{6}, true, {3}, {5}, false, {1}, true},        // -216 mod 5 = -1
        {{1}, true, {1, 0, 7}, {0}, false, {1}, true},  // (-1)^odd, a 3-word exponent
        {{1}, true, {0, 0, 7}, {0}, false, {1}, false},
        {{0}, false, {1, 0, 7}, {0}, false, {0}, false},
        {{0}, true, {1, 0, 7}, {0}, false, {0}, true},
        {{3}, true, {5}, {0}, false, {243}, true},
        {{0, 1}, true, {2}, {0}, false, {0, 0, 1}, false},  // (-2^32)^2 = 2^64
    };
    for (const Case& c : cases) {
        Held base(testing::Make(c.base, c.baseNeg));
        Held exponent(testing::Make(c.exponent, false));
        Held modulus(testing::Make(c.modulus, c.modulusNeg));
        Held result(BigNum::ModularPower(base, exponent, modulus));
        // HexText shows a flagged zero as "-0".
        std::string what = testing::HexText(base);
        what.append(" ^ ").append(testing::HexText(exponent)).append(" mod ").append(testing::HexText(modulus));
        EXPECT_EQ(testing::WordsOf(result), c.result) << what;
        EXPECT_EQ(result.get()->negative, c.resultNeg) << what;
        EXPECT_EQ(liveNumbers(), 4U) << what;
    }
}

// One heap block per call beside the result's record and array, whatever
// the exponent's length and the modulus's parity.
TEST_F(BigNumPowerRules, A2048BitPowerMakesAtMostADozenHeapAllocations) {
    auto rng = Generator(4);
    std::vector<std::uint32_t> words(64);
    const auto number = [&](bool odd) {
        for (auto& w : words) w = static_cast<std::uint32_t>(rng());
        words.back() |= 0x80000000;
        words[0] = odd ? words[0] | 1 : words[0] & ~1U;
        return testing::Make(words);
    };
    Held base(number(false));
    Held exponent(number(true));
    Held fermat(testing::Make({65537}));
    for (const bool odd : {true, false}) {
        Held modulus(number(odd));
        for (BigNum::BN e : {exponent.get(), fermat.get()}) {
            const std::uint64_t before = Heap::AllocationCount();
            Held result(BigNum::ModularPower(base, e, modulus));
            EXPECT_LE(Heap::AllocationCount() - before, 12U) << (odd ? "odd" : "even") << " modulus";
        }
    }
}

// ModularPower with moduli past each path's switch to the reduction by
// products (64 and 128 limbs) against mpz_powm, on every path: odd moduli,
// and even ones whose odd part is as long (the context of the Chinese
// remainder path); bases as long as the modulus, short exponents.
TEST_F(BigNumPowerRules, PowersModuloLongModuliMatchGmpOnEveryPath) {
    auto rng = Generator(6);
    const auto words = [&](std::size_t n) {
        std::vector<std::uint32_t> w(n);
        for (auto& x : w) x = static_cast<std::uint32_t>(rng());
        return w;
    };
    const auto mpzOf = [](const std::vector<std::uint32_t>& w, Mpz& z) {
        mpz_import(z.get(), w.size(), -1, sizeof(std::uint32_t), 0, 0, w.data());
    };
    OnEveryPath([&] {
        for (const std::size_t modulusWords : {std::size_t{130}, std::size_t{258}, std::size_t{512}}) {
            for (const bool odd : {true, false}) {
                std::vector<std::uint32_t> m = words(modulusWords);
                m.back() |= 0x80000000;
                if (odd) {
                    m[0] |= 1;
                } else {
                    // 2^70 times an odd part of modulusWords - 3 words.
                    m[0] = 0;
                    m[1] = 0;
                    m[2] = (m[2] | 0x40) & ~0x3FU;
                }
                const std::vector<std::uint32_t> b = words(modulusWords);
                std::vector<std::uint32_t> e = words(5);
                e.back() |= 1;
                Held base(testing::Make(b));
                Held exponent(testing::Make(e));
                Held modulus(testing::Make(m));
                Held result(BigNum::ModularPower(base, exponent, modulus));
                Mpz B, E, M, G;
                mpzOf(b, B);
                mpzOf(e, E);
                mpzOf(m, M);
                mpz_powm(G.get(), B.get(), E.get(), M.get());
                EXPECT_EQ(testing::DecimalText(result), G.text(10))
                    << (odd ? "odd" : "even") << " modulus of " << modulusWords << " words";
            }
        }
    });
}

// The kernels keep no global state beyond the path chosen at the first use:
// threads that each raise their own numbers get GMP's results (the sanitizer
// builds check the rest).
TEST_F(BigNumPowerRules, PowersOnSeveralThreadsAtOnceMatchGmp) {
    constexpr int Threads = 8;
    auto rng = Generator(5);
    std::vector<std::vector<std::uint32_t>> operands(3 * Threads);
    for (auto& words : operands) {
        words.resize(8 + rng() % 24);
        for (auto& w : words) w = static_cast<std::uint32_t>(rng());
        words.back() |= 1;
    }
    std::vector<std::string> expected(Threads);
    for (int t = 0; t < Threads; ++t) {
        const Mpz b(operands[3 * t], false);
        const Mpz e(operands[3 * t + 1], false);
        Mpz m(operands[3 * t + 2], false);
        if (t % 2 == 1) mpz_mul_2exp(m.get(), m.get(), 5);  // even moduli too
        Mpz r;
        mpz_powm(r.get(), b.get(), e.get(), m.get());
        expected[t] = r.text(16);
        if (t % 2 == 1) {
            operands[3 * t + 2].clear();
            operands[3 * t + 2].resize(mpz_size(m.get()) * 2 + 1, 0);
            mpz_export(operands[3 * t + 2].data(), nullptr, -1, 4, 0, 0, m.get());
            while (operands[3 * t + 2].back() == 0) operands[3 * t + 2].pop_back();
        }
    }
    std::vector<std::string> results(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            BigNum::BN base = testing::Make(operands[3 * t]);
            BigNum::BN exponent = testing::Make(operands[3 * t + 1]);
            BigNum::BN modulus = testing::Make(operands[3 * t + 2]);
            for (int round = 0; round < 4; ++round) {
                BigNum::BN result = BigNum::ModularPower(base, exponent, modulus);
                results[t] = Mpz(result).text(16);
                BigNum::Discard(result);
            }
            BigNum::Discard(base);
            BigNum::Discard(exponent);
            BigNum::Discard(modulus);
        });
    }
    for (auto& worker : workers) worker.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(results[t], expected[t]) << "thread " << t;
}

}  // namespace
}  // namespace wordcrypt
