// SPDX-License-Identifier: Apache-2.0
// The limb kernels against GMP's mpn layer (64-bit limbs, like ours): carries
// across limbs, in-place calls, every length around the product and square
// crossovers, Algorithm D's rare branches. Scratch and results live in
// exact-size vectors, so the sanitizer build catches any write beyond them.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/kernels_div.hpp"
#include "wordcrypt/bignum/kernels_ntt.hpp"
#include "wordcrypt/bignum/kernels_ntt_avx2.hpp"
#include "wordcrypt/bignum/kernels_toom.hpp"
#include "wordcrypt/bignum/montgomery.hpp"
#include "tests/common/gmp_limbs.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

namespace K = BigNum::Kernels;
using K::Limb;
using K::Size;
using testing::Limbs;
using testing::M;
using testing::Ones;
using testing::Top;

std::mt19937_64 Generator(std::uint64_t salt) {
    return testing::SaltedGenerator(20261230, salt);
}

// n limbs drawn from patterns that stress carries: all ones, all zeros with
// a few set limbs, top bits set, or plain random limbs.
Limbs RandomLimbs(std::mt19937_64& rng, Size n) {
    Limbs v(n);
    switch (rng() % 5) {
    case 0:
        std::fill(v.begin(), v.end(), Ones);
        break;
    case 1:
        for (Limb& x : v) x = rng() % 4 == 0 ? rng() : 0;
        break;
    case 2:
        for (Limb& x : v) {
            const Limb picks[] = {0, 1, Ones, Ones - 1, Top, Top - 1, rng()};
            x = picks[rng() % 7];
        }
        break;
    default:
        for (Limb& x : v) x = rng();
        break;
    }
    return v;
}

// A number of exactly n limbs (top limb non-zero).
Limbs RandomTopped(std::mt19937_64& rng, Size n) {
    Limbs v = RandomLimbs(rng, n);
    if (v[n - 1] == 0) v[n - 1] = 1 + rng() % 7;
    return v;
}

TEST(LimbConvention, LoadsWordPairsAndZeroesTheHalfOfAnOddTop) {
    const std::uint32_t words[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
    for (std::uint32_t n = 1; n <= 5; ++n) {
        Limbs limbs(K::LimbsFor(n), Ones);
        K::LoadLimbs(words, n, limbs.data());
        for (Size i = 0; i < limbs.size(); ++i) {
            const Limb low = words[2 * i];
            const Limb high = 2 * i + 1 < n ? words[2 * i + 1] : 0;
            EXPECT_EQ(limbs[i], low | (high << 32)) << n << " words, limb " << i;
        }
        std::vector<std::uint32_t> back(n + 1, 0xABABABAB);
        K::StoreLimbs(limbs.data(), n, back.data());
        EXPECT_TRUE(std::equal(words, words + n, back.begin())) << n << " words";
        EXPECT_EQ(back[n], 0xABABABABU) << "StoreLimbs wrote past word " << n;
    }
}

TEST(LimbConvention, WordsForCountsTheValuesWords) {
    struct Case {
        Limbs limbs;
        std::uint32_t words;
    };
    const Case cases[] = {
        {{0}, 1},        {{0, 0, 0}, 1},         {{5}, 1},           {{Limb{1} << 32}, 2},
        {{Ones, 1}, 3},  {{7, Limb{1} << 32}, 4}, {{0, 0, 0, 0, 1, 0}, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(K::WordsFor(c.limbs.data(), c.limbs.size()), c.words);
    EXPECT_EQ(K::Normalized(cases[1].limbs.data(), 3), 0U);
    EXPECT_EQ(K::Normalized(cases[4].limbs.data(), 2), 2U);
}

TEST(LinearKernels, CarriesBorrowsAndShiftsMatchGmpInPlaceAndOut) {
    auto rng = Generator(1);
    for (int i = 0; i < 4000; ++i) {
        const Size n = 1 + rng() % 40;
        const Size bn = rng() % (n + 1);
        const Limbs a = RandomLimbs(rng, n);
        const Limbs b = RandomLimbs(rng, n);
        const Limb m = RandomLimbs(rng, 1)[0];
        const unsigned s = 1 + rng() % 63;
        const bool inPlace = rng() % 2 == 0;
        Limbs ours(n);
        Limbs gmp(n);
        const auto run = [&](auto&& kernel) {
            if (!inPlace) return kernel(ours.data(), a.data());
            ours = a;
            return kernel(ours.data(), ours.data());
        };
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::AddN(r, x, b.data(), n); }),
                  mpn_add_n(M(gmp), M(a), M(b), n));
        EXPECT_EQ(ours, gmp) << "AddN, n " << n;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::SubN(r, x, b.data(), n); }),
                  mpn_sub_n(M(gmp), M(a), M(b), n));
        EXPECT_EQ(ours, gmp) << "SubN, n " << n;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::Add(r, x, n, b.data(), bn); }),
                  bn == 0 ? (gmp = a, 0) : mpn_add(M(gmp), M(a), n, M(b), bn));
        EXPECT_EQ(ours, gmp) << "Add, " << n << " and " << bn;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::Sub(r, x, n, b.data(), bn); }),
                  bn == 0 ? (gmp = a, 0) : mpn_sub(M(gmp), M(a), n, M(b), bn));
        EXPECT_EQ(ours, gmp) << "Sub, " << n << " and " << bn;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::Add1(r, x, n, m); }), mpn_add_1(M(gmp), M(a), n, m));
        EXPECT_EQ(ours, gmp) << "Add1, n " << n;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::Sub1(r, x, n, m); }), mpn_sub_1(M(gmp), M(a), n, m));
        EXPECT_EQ(ours, gmp) << "Sub1, n " << n;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::LShift(r, x, n, s); }), mpn_lshift(M(gmp), M(a), n, s));
        EXPECT_EQ(ours, gmp) << "LShift, n " << n << " by " << s;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::RShift(r, x, n, s); }), mpn_rshift(M(gmp), M(a), n, s));
        EXPECT_EQ(ours, gmp) << "RShift, n " << n << " by " << s;
        EXPECT_EQ(run([&](Limb* r, const Limb* x) { return K::Mul1(r, x, n, m); }), mpn_mul_1(M(gmp), M(a), n, m));
        EXPECT_EQ(ours, gmp) << "Mul1, n " << n;

        ours = b;
        gmp = b;
        EXPECT_EQ(K::AddMul1(ours.data(), a.data(), n, m), mpn_addmul_1(M(gmp), M(a), n, m));
        EXPECT_EQ(ours, gmp) << "AddMul1, n " << n;
        EXPECT_EQ(K::SubMul1(ours.data(), a.data(), n, m), mpn_submul_1(M(gmp), M(a), n, m));
        EXPECT_EQ(ours, gmp) << "SubMul1, n " << n;

        const int expected = mpn_cmp(M(a), M(b), n);
        EXPECT_EQ(K::Cmp(a.data(), b.data(), n), (expected > 0) - (expected < 0));
        EXPECT_EQ(K::Cmp(a.data(), a.data(), n), 0);
    }
}

TEST(LinearKernels, ShiftsMoveWithinOneArray) {
    // LShift may write above its input and RShift below it (by whole limbs).
    const Limbs start = {0x8000000000000001, 0xF0F0F0F0F0F0F0F0, 0x0123456789ABCDEF, 0};
    Limbs v = start;
    EXPECT_EQ(K::LShift(v.data() + 1, v.data(), 3, 4), 0U);
    EXPECT_EQ(v, (Limbs{0x8000000000000001, 0x0000000000000010, 0x0F0F0F0F0F0F0F08, 0x123456789ABCDEFF}));
    EXPECT_EQ(K::RShift(v.data(), v.data() + 1, 3, 4), 0U);
    EXPECT_EQ(v, (Limbs{0x8000000000000001, 0xF0F0F0F0F0F0F0F0, 0x0123456789ABCDEF, 0x123456789ABCDEFF}));
}

// Our product or square of a and b (b empty: the square of a) in exact-size
// arrays, against mpn_mul / mpn_sqr.
void CheckProduct(const Limbs& a, const Limbs& b) {
    const bool square = b.empty();
    const Size an = a.size();
    const Size bn = square ? an : b.size();
    Limbs ours(an + bn);
    Limbs gmp(an + bn);
    Limbs scratch(square ? K::SqrScratch(an) : K::MulScratch(an, bn));
    if (square) {
        K::Sqr(ours.data(), a.data(), an, scratch.data());
        mpn_sqr(M(gmp), M(a), an);
    } else {
        K::Mul(ours.data(), a.data(), an, b.data(), bn, scratch.data());
        mpn_mul(M(gmp), M(a), an, M(b), bn);
    }
    ASSERT_EQ(ours, gmp) << (square ? "Sqr" : "Mul") << " of " << an << " by " << bn << " limbs";
}

TEST(Products, BasecasesMatchGmpWithFullLimbs) {
    auto rng = Generator(2);
    for (Size an = 1; an <= 17; ++an) {
        for (Size bn = 1; bn <= an; ++bn) {
            Limbs r(an + bn);
            Limbs gmp(an + bn);
            const Limbs a(an, Ones);
            const Limbs b = RandomLimbs(rng, bn);
            K::MulBasecase(r.data(), a.data(), an, b.data(), bn);
            mpn_mul(M(gmp), M(a), an, M(b), bn);
            EXPECT_EQ(r, gmp) << "MulBasecase " << an << " by " << bn;
        }
        for (const Limbs& a : {Limbs(an, Ones), RandomLimbs(rng, an)}) {
            Limbs r(2 * an);
            Limbs gmp(2 * an);
            K::SqrBasecase(r.data(), a.data(), an);
            mpn_sqr(M(gmp), M(a), an);
            EXPECT_EQ(r, gmp) << "SqrBasecase " << an;
        }
    }
}

TEST(Products, BalancedProductsAndSquaresMatchGmpAtEveryLengthTo130) {
    // Covers every length on both sides of each crossover and of the lengths
    // where Karatsuba recurses a second and third time.
    auto rng = Generator(3);
    for (Size n = 1; n <= 130; ++n) {
        for (int rep = 0; rep < 6; ++rep) {
            const Limbs a = RandomLimbs(rng, n);
            CheckProduct(a, RandomLimbs(rng, n));
            CheckProduct(a, {});
        }
        CheckProduct(Limbs(n, Ones), Limbs(n, Ones));
        CheckProduct(Limbs(n, Ones), {});
    }
}

TEST(Products, UnbalancedProductsMatchGmp) {
    auto rng = Generator(4);
    const Size T = K::MulKaratsubaThreshold;
    const Size shorter[] = {1, 2, T - 1, T, T + 1, 31, 2 * T - 2, 2 * T - 1, 2 * T, 64};
    for (const Size bn : shorter) {
        for (const Size an : {bn + 1, 2 * bn - 1, 2 * bn, 2 * bn + 1, 3 * bn + 7, Size{130}}) {
            if (an < bn) continue;
            for (int rep = 0; rep < 4; ++rep) CheckProduct(RandomLimbs(rng, an), RandomLimbs(rng, bn));
        }
    }
    for (int i = 0; i < 300; ++i) {
        const Size bn = 1 + rng() % 130;
        const Size an = bn + rng() % (131 - bn);
        CheckProduct(RandomLimbs(rng, an), RandomLimbs(rng, bn));
    }
}

TEST(Products, KaratsubaWithAZeroUpperHalf) {
    // With a zero upper half the middle term is 0 and the subtraction of
    // |a0 - a1| |b0 - b1| = a0 b0 borrows about every other time before the
    // carry of the low half of the sum arrives: the interpolation's rare
    // branch.
    auto rng = Generator(8);
    for (const Size T : {K::MulKaratsubaThreshold, K::SqrKaratsubaThreshold}) {
        for (const Size n : {T, T + 1, 2 * T - 1, 2 * T}) {
            for (int rep = 0; rep < 8; ++rep) {
                Limbs a(n, 0);
                Limbs b(n, 0);
                for (Size i = 0; i < (n + 1) / 2; ++i) {
                    a[i] = rng();
                    b[i] = rng();
                }
                CheckProduct(a, b);
                CheckProduct(a, {});
            }
        }
    }
}

// (B^n - 1) / 3 = 0x55..55 and (B^n - 1) / 5 = 0x33..33 in every limb, and
// 3 and 5 times random values: the exact divisions of the Toom interpolations.
TEST(Products, ExactDivisionsByThreeAndFiveUndoTheirProducts) {
    auto rng = Generator(9);
    for (const Size n : {Size{1}, Size{2}, Size{7}, Size{64}}) {
        Limbs q(n);
        K::Toom::DivExact3(q.data(), Limbs(n, Ones).data(), n);
        EXPECT_EQ(q, Limbs(n, 0x5555555555555555ULL)) << n << " limbs of all ones";
        K::Toom::DivExactOdd(q.data(), Limbs(n, Ones).data(), n, 5);
        EXPECT_EQ(q, Limbs(n, 0x3333333333333333ULL)) << n << " limbs of all ones by 5";
        for (int rep = 0; rep < 20; ++rep) {
            Limbs a = RandomLimbs(rng, n);
            a[n - 1] >>= 3;  // 5 a fits in n limbs
            Limbs five(n);
            mpn_mul_1(M(five), M(a), n, 5);
            K::Toom::DivExactOdd(five.data(), five.data(), n, 5);
            ASSERT_EQ(five, a) << n << " limbs by 5, in place";
        }
        for (int rep = 0; rep < 20; ++rep) {
            Limbs a = RandomLimbs(rng, n);
            a[n - 1] >>= 2;  // 3 a fits in n limbs
            Limbs triple(n);
            mpn_mul_1(M(triple), M(a), n, 3);
            K::Toom::DivExact3(triple.data(), triple.data(), n);
            ASSERT_EQ(triple, a) << n << " limbs, in place";
        }
    }
}

TEST(Products, ToomProductsAndSquaresMatchGmpAroundTheirCrossovers) {
    // The lengths on both sides of each crossover (Toom-3's and Toom-4's), of
    // every residue mod 3 and mod 4 (the top piece shorter), and where the
    // subproducts of k + 1 limbs cross it again one level down (about 3 T for
    // Toom-3, 4 T for Toom-4).
    auto rng = Generator(10);
    for (const Size T : {K::MulToom3Threshold, K::SqrToom3Threshold, K::MulToom4Threshold, K::SqrToom4Threshold}) {
        for (const Size n : {T - 1, T, T + 1, T + 2, T + 3, 3 * T - 4, 3 * T - 3, 3 * T - 2, 3 * T + 1, 4 * T - 5,
                             4 * T - 4, 4 * T + 1}) {
            for (int rep = 0; rep < 3; ++rep) {
                const Limbs a = RandomLimbs(rng, n);
                CheckProduct(a, RandomLimbs(rng, n));
                CheckProduct(a, {});
            }
            CheckProduct(Limbs(n, Ones), Limbs(n, Ones));
            CheckProduct(Limbs(n, Ones), {});
            // Only the middle piece set: a(-1) = -a1, the most negative value,
            // against a full operand and against itself.
            const Size k = (n + 2) / 3;
            Limbs middle(n, 0);
            std::fill(middle.begin() + static_cast<std::ptrdiff_t>(k),
                      middle.begin() + static_cast<std::ptrdiff_t>(2 * k), Ones);
            CheckProduct(middle, Limbs(n, Ones));
            CheckProduct(middle, middle);
            CheckProduct(middle, {});
        }
    }
}

TEST(Products, Toom4ProductsAndSquaresMatchGmpAtEveryResidueOfTheLength) {
    // Toom-4 called directly: each residue of the length mod 4 (the top piece
    // one to three limbs shorter, down to a single limb), operands whose values
    // at -1 and -2 are negative (only the odd pieces set), all ones, sparse.
    auto rng = Generator(19);
    for (const Size n : {K::Toom::MinLength4, Size{14}, Size{15}, Size{16}, Size{57}, Size{100}, Size{401},
                         Size{1002}}) {
        const Size k = (n + 3) / 4;
        Limbs odd(n, 0);
        std::fill(odd.begin() + static_cast<std::ptrdiff_t>(k), odd.begin() + static_cast<std::ptrdiff_t>(2 * k), Ones);
        std::fill(odd.begin() + static_cast<std::ptrdiff_t>(3 * k), odd.end(), Ones);
        const std::pair<Limbs, Limbs> cases[] = {{RandomLimbs(rng, n), RandomLimbs(rng, n)},
                                                 {RandomLimbs(rng, n), RandomLimbs(rng, n)},
                                                 {Limbs(n, Ones), Limbs(n, Ones)},
                                                 {odd, Limbs(n, Ones)},
                                                 {odd, odd}};
        for (const auto& [a, b] : cases) {
            Limbs ours(2 * n);
            Limbs gmp(2 * n);
            Limbs scratch(K::Toom::Mul4Scratch(n));
            K::Toom::Mul4(ours.data(), a.data(), b.data(), n, scratch.data());
            mpn_mul_n(M(gmp), M(a), M(b), n);
            ASSERT_EQ(ours, gmp) << "Toom-4 product of " << n << " limbs";
            Limbs squareScratch(K::Toom::Sqr4Scratch(n));
            K::Toom::Sqr4(ours.data(), a.data(), n, squareScratch.data());
            mpn_sqr(M(gmp), M(a), n);
            ASSERT_EQ(ours, gmp) << "Toom-4 square of " << n << " limbs";
        }
    }
}

TEST(Products, UnbalancedProductsWithToom3PiecesMatchGmp) {
    auto rng = Generator(11);
    const Size T = K::MulToom3Threshold;
    for (const Size bn : {T - 1, T, T + 1}) {
        for (const Size an : {bn + 1, 2 * bn + 5, 3 * bn}) {
            CheckProduct(RandomLimbs(rng, an), RandomLimbs(rng, bn));
            CheckProduct(Limbs(an, Ones), Limbs(bn, Ones));
        }
    }
}

// The transform's product and square against GMP's, called directly.
void CheckTransform(const Limbs& a, const Limbs& b) {
    const bool square = b.empty();
    const Size an = a.size();
    const Size bn = square ? an : b.size();
    Limbs ours(an + bn);
    Limbs gmp(an + bn);
    Limbs scratch(square ? K::Ntt::SqrScratch(an) : K::Ntt::MulScratch(an, bn));
    if (square) {
        K::Ntt::Sqr(ours.data(), a.data(), an, scratch.data());
        mpn_sqr(M(gmp), M(a), an);
    } else {
        K::Ntt::Mul(ours.data(), a.data(), an, b.data(), bn, scratch.data());
        mpn_mul(M(gmp), M(a), an, M(b), bn);
    }
    ASSERT_EQ(ours, gmp) << "transform " << (square ? "square" : "product") << " of " << an << " by " << bn;
}

TEST(Products, TransformProductsMatchGmpFromOneLimbToEveryFillOfTheLength) {
    // Coefficient counts an + bn - 1 of one, exactly a power of two or 3 x
    // 2^k and one past it, so that the transform's length is 2^k or 3 x 2^k
    // (6, 96, 1536) filled or not; all ones gives the largest coefficients,
    // n (B - 1)^2, whose reconstruction needs all three primes.
    auto rng = Generator(14);
    const std::pair<Size, Size> shapes[] = {{1, 1},    {2, 1},    {2, 2},     {3, 2},     {3, 3},     {4, 3},
                                            {33, 32},  {33, 33},  {49, 48},   {50, 40},   {64, 1},    {100, 7},
                                            {257, 256}, {600, 500}, {769, 768}, {769, 769}, {1000, 999}, {1025, 1024}};
    for (const auto& [an, bn] : shapes) {
        CheckTransform(Limbs(an, Ones), Limbs(bn, Ones));
        CheckTransform(Limbs(an, Ones), {});
        for (int rep = 0; rep < 3; ++rep) {
            CheckTransform(RandomLimbs(rng, an), RandomLimbs(rng, bn));
            CheckTransform(RandomLimbs(rng, an), {});
        }
    }
}

TEST(Products, ProductsAroundTheTransformsCrossoversMatchGmp) {
    // Both sides of the cost model's crossovers for balanced operands (7057,
    // back to Toom at 8193 where the length steps from 2^14 to 3 x 2^13, and
    // 9630), the steps of the length at 12289 (to 2^15) and 16385 (to
    // 3 x 2^14), a length past 2^16 coefficients, and unbalanced shapes on
    // either side of the least length.
    auto rng = Generator(15);
    const Size T = K::MulNttThreshold;
    for (const Size n : {Size{7056}, Size{7057}, Size{8192}, Size{8193}, Size{9629}, Size{9630}, Size{12288},
                         Size{12289}, Size{16385}, Size{32769}}) {
        CheckProduct(RandomLimbs(rng, n), RandomLimbs(rng, n));
        CheckProduct(RandomLimbs(rng, n), {});
    }
    CheckProduct(Limbs(T, Ones), Limbs(T, Ones));
    CheckProduct(Limbs(3 * T, Ones), Limbs(T, Ones));
    CheckProduct(RandomLimbs(rng, 5 * T + 3), RandomLimbs(rng, T - 1));
    CheckProduct(RandomLimbs(rng, 25600), RandomLimbs(rng, 18357));
}

TEST(Products, ProductsAroundTheVectorTransformsCrossoversMatchGmp) {
    // Both sides of the AVX2 transform's least lengths for products and
    // squares, and of the steps of its length (4n - 1 points past 4096, 6144
    // and 16384, where Toom takes the product or square back: 1025, 1100,
    // 1537, 4097), with unbalanced shapes whose Toom pieces are of those
    // lengths.
    auto rng = Generator(18);
    const Size M = K::VectorMulNttThreshold;
    const Size S = K::VectorSqrNttThreshold;
    for (const Size n : {M - 1, M, S - 1, S, Size{1024}, Size{1025}, Size{1100}, Size{1536}, Size{1537},
                         Size{4096}, Size{4097}}) {
        CheckProduct(RandomLimbs(rng, n), RandomLimbs(rng, n));
        CheckProduct(RandomLimbs(rng, n), {});
        CheckProduct(Limbs(n, Ones), {});
    }
    CheckProduct(RandomLimbs(rng, 7 * M + 5), RandomLimbs(rng, M));
    CheckProduct(Limbs(3 * M, Ones), Limbs(M - 1, Ones));
}

TEST(Products, Toom3WhoseShorterSubproductsTakeTheTransform) {
    // n = 24577: the pieces have 8193 and 8191 limbs, so the subproducts of
    // the top piece (8191 + 8191 - 1 < 2^14 coefficients) take the transform
    // while the longer ones (8194) take Toom-3; the scratch must hold the
    // larger need.
    auto rng = Generator(18);
    const Size n = 24577;
    const Limbs a = RandomLimbs(rng, n);
    const Limbs b = RandomLimbs(rng, n);
    Limbs ours(2 * n);
    Limbs gmp(2 * n);
    Limbs scratch(K::Toom::Mul3Scratch(n));
    K::Toom::Mul3(ours.data(), a.data(), b.data(), n, scratch.data());
    mpn_mul_n(M(gmp), M(a), M(b), n);
    EXPECT_EQ(ours, gmp) << "Toom-3 product";
    Limbs squareScratch(K::Toom::Sqr3Scratch(n));
    K::Toom::Sqr3(ours.data(), a.data(), n, squareScratch.data());
    mpn_sqr(M(gmp), M(a), n);
    EXPECT_EQ(ours, gmp) << "Toom-3 square";
}

TEST(Products, LongRandomProductsMatchGmp) {
    // Random shapes from below the transform's range to 2^17 coefficients;
    // none unless WORDCRYPT_TEST_CASES asks for them.
    auto rng = Generator(16);
    const std::uint64_t cases = testing::TestCases(0);
    for (std::uint64_t i = 0; i < cases; ++i) {
        const Size bn = 3000 + rng() % 60000;
        const Size an = bn + rng() % (i % 2 == 0 ? 16 : 65536 - std::min<Size>(bn, 65000));
        CheckProduct(RandomLimbs(rng, an), RandomLimbs(rng, bn));
        CheckProduct(RandomLimbs(rng, bn), {});
        if (::testing::Test::HasFailure()) return;
    }
}

// The AVX2 transform against GMP, called directly: its points are the
// operands' 32-bit halves, 2 (an + bn) - 1 coefficients in a power of two of
// at least 16 points or 3 x 2^k of at least 48, here filled exactly (an + bn
// a power of two or 3 x 2^k) and one past it; operands of all ones (the largest coefficients), of the lowest
// and the highest word only (the coefficients at both ends of the inverse's
// negated indices), and of all-ones high halves over zero low halves.
TEST(Products, VectorTransformMatchesGmpFilledAndJustPastItsLengths) {
    if (!K::Ntt::Avx2::Runs()) GTEST_SKIP() << "the AVX2 transform does not run on this path";
    auto rng = Generator(17);
    const std::pair<Size, Size> shapes[] = {{1, 1},      {4, 4},       {5, 4},     {7, 1},     {12, 12},
                                            {13, 12},    {24, 24},     {25, 24},   {32, 32},   {33, 32},
                                            {64, 3},     {512, 512},   {513, 512}, {700, 3},   {768, 768},
                                            {769, 768},  {1500, 548},  {2048, 2048}, {3072, 3072}, {4096, 1},
                                            {6000, 5000}};
    const auto ends = [](Size n) {
        Limbs x(n, 0);
        x[0] |= 1;
        x[n - 1] |= Limb{1} << 63;
        return x;
    };
    for (const auto& [an, bn] : shapes) {
        const std::pair<Limbs, Limbs> cases[] = {{RandomLimbs(rng, an), RandomLimbs(rng, bn)},
                                                 {Limbs(an, Ones), Limbs(bn, Ones)},
                                                 {ends(an), ends(bn)},
                                                 {Limbs(an, Ones << 32), RandomLimbs(rng, bn)}};
        for (const auto& [a, b] : cases) {
            Limbs ours(an + bn);
            Limbs gmp(an + bn);
            Limbs scratch(K::Ntt::Avx2::MulScratch(an, bn));
            K::Ntt::Avx2::Mul(ours.data(), a.data(), an, b.data(), bn, scratch.data());
            mpn_mul(M(gmp), M(a), an, M(b), bn);
            ASSERT_EQ(ours, gmp) << "vector transform product of " << an << " by " << bn;
            Limbs square(2 * an);
            Limbs gmpSquare(2 * an);
            Limbs squareScratch(K::Ntt::Avx2::SqrScratch(an));
            K::Ntt::Avx2::Sqr(square.data(), a.data(), an, squareScratch.data());
            mpn_sqr(M(gmpSquare), M(a), an);
            ASSERT_EQ(square, gmpSquare) << "vector transform square of " << an;
        }
    }
}

// The longest product of the AVX2 transform (2^22 points) and the first one
// past it, which the portable transform takes, of all ones, products and
// squares; only when WORDCRYPT_TEST_CASES is set (about 6 s).
TEST(Products, LongestVectorTransformAndTheFirstPastIt) {
    if (testing::TestCases(0) == 0) GTEST_SKIP() << "long run: set WORDCRYPT_TEST_CASES";
    const Size longest = K::Ntt::Avx2::LongestFit();
    for (const Size n : {longest, longest + 1}) {
        CheckTransform(Limbs(n, Ones), Limbs(longest, Ones));
        CheckTransform(Limbs(n, Ones), {});
    }
}

// Our quotient and remainder of a by d against mpn_tdiv_qr; DivRem, Mod and
// for one limb DivRem1 (also in place) and Mod1.
// The value of v modulo 2^(64n) - 1 (MulWrap may give zero as all ones).
Limbs WrappedValue(const Limbs& v, Size n) {
    mpz_t z, w;
    mpz_inits(z, w, nullptr);
    mpz_import(z, v.size(), -1, sizeof(Limb), 0, 0, v.data());
    mpz_setbit(w, 64 * n);
    mpz_sub_ui(w, w, 1);
    mpz_mod(z, z, w);
    Limbs out(n, 0);
    mpz_export(out.data(), nullptr, -1, sizeof(Limb), 0, 0, z);
    mpz_clears(z, w, nullptr);
    return out;
}

// MulLo against the low half of mpn_mul's product and MulWrap against that
// product modulo 2^(64n) - 1, at the lengths around both splits and where
// the splits recurse (odd halves fall back to the folded product). The
// fixtures of MulWrap's second modulus 2^(64h) + 1: a high half one above
// the low half makes a_lo - a_hi = -1, the value 2^(64h) with its top limb
// set; paired with itself (the product 1) and with equal halves (0).
TEST(Products, LowHalfAndWrappedProductsMatchGmpAroundTheirSplits) {
    auto rng = Generator(41);
    const auto minusOneAtHalf = [&](Size n) {
        Limbs v = RandomLimbs(rng, n);
        const Size h = n / 2;
        v[0] &= ~Limb{1};  // an even low limb: low + 1 carries nowhere
        for (Size i = 0; i < h; ++i) v[h + i] = v[i];
        K::Add1(v.data() + h, v.data() + h, h, 1);
        return v;
    };
    const auto equalHalves = [&](Size n) {
        Limbs v = RandomLimbs(rng, n);
        for (Size i = 0; i < n / 2; ++i) v[n / 2 + i] = v[i];
        return v;
    };
    for (const Size n : {Size{1}, Size{2}, Size{3}, Size{17}, Size{31}, Size{32}, Size{33}, Size{34}, Size{39}, Size{40},
                         Size{41}, Size{57}, Size{58}, Size{63}, Size{64}, Size{65}, Size{66}, Size{96}, Size{127}, Size{128},
                         Size{130}, Size{256}, Size{260}}) {
        std::vector<std::pair<Limbs, Limbs>> cases = {
            {RandomLimbs(rng, n), RandomLimbs(rng, n)},
            {Limbs(n, Ones), Limbs(n, Ones)},
            {Limbs(n, Ones), RandomLimbs(rng, n)},
            {Limbs(n, 0), RandomLimbs(rng, n)},
        };
        if (n % 2 == 0) {
            cases.push_back({minusOneAtHalf(n), RandomLimbs(rng, n)});
            cases.push_back({RandomLimbs(rng, n), minusOneAtHalf(n)});
            cases.push_back({minusOneAtHalf(n), minusOneAtHalf(n)});
            cases.push_back({minusOneAtHalf(n), equalHalves(n)});
        }
        for (const auto& [a, b] : cases) {
            Limbs full(2 * n);
            mpn_mul_n(M(full), M(a), M(b), static_cast<mp_size_t>(n));
            Limbs low(n);
            Limbs lowScratch(K::MulLoScratch(n));
            K::MulLo(low.data(), a.data(), b.data(), n, lowScratch.data());
            EXPECT_EQ(low, Limbs(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))) << "MulLo of " << n << " limbs";
            Limbs wrapped(n);
            Limbs wrapScratch(K::MulWrapScratch(n));
            K::MulWrap(wrapped.data(), a.data(), b.data(), n, wrapScratch.data());
            EXPECT_EQ(WrappedValue(wrapped, n), WrappedValue(full, n)) << "MulWrap of " << n << " limbs";
        }
    }
}

void CheckDivision(const Limbs& a, const Limbs& d) {
    const Size an = a.size();
    const Size dn = d.size();
    Limbs q(an - dn + 1);
    Limbs r(dn);
    Limbs gq(an - dn + 1);
    Limbs gr(dn);
    mpn_tdiv_qr(M(gq), M(gr), 0, M(a), an, M(d), dn);
    if (dn == 1) {
        EXPECT_EQ(K::DivRem1(q.data(), a.data(), an, d[0]), gr[0]);
        EXPECT_EQ(q, gq) << "DivRem1 of " << an << " limbs by " << d[0];
        Limbs inPlace = a;
        EXPECT_EQ(K::DivRem1(inPlace.data(), inPlace.data(), an, d[0]), gr[0]);
        EXPECT_EQ(inPlace, gq) << "DivRem1 in place";
        EXPECT_EQ(K::Mod1(a.data(), an, d[0]), gr[0]);
        return;
    }
    Limbs scratch(K::DivScratch(an, dn));
    K::DivRem(q.data(), r.data(), a.data(), an, d.data(), dn, scratch.data());
    EXPECT_EQ(q, gq) << "quotient of " << an << " by " << dn << " limbs";
    EXPECT_EQ(r, gr) << "remainder of " << an << " by " << dn << " limbs";
    Limbs remainderOnly(dn);
    K::Mod(remainderOnly.data(), a.data(), an, d.data(), dn, scratch.data());
    EXPECT_EQ(remainderOnly, gr) << "Mod of " << an << " by " << dn << " limbs";
}

// The chosen table's Montgomery reduction is the exact quotient
// (t + q m) / 2^(64n) with q = -t m^-1 mod 2^(64n), computed here by GMP's
// mpz functions; t of all ones makes every row and the final addition carry,
// m of all ones or of one top bit gives the largest and smallest q m.
TEST(Reduction, RedcIsTheExactMontgomeryQuotientAtEveryLengthTo70) {
    auto rng = Generator(40);
    mpz_t tz, mz, qz, rz, expected, got;
    for (mpz_ptr z : {tz, mz, qz, rz, expected, got}) mpz_init(z);
    for (Size n = 1; n <= 70; ++n) {
        Limbs mOnes(n, Ones);
        Limbs mTop(n, 0);
        mTop[0] = 1;
        mTop[n - 1] |= Top;
        for (const Limbs& m : {mOnes, mTop, RandomTopped(rng, n), RandomTopped(rng, n)}) {
            Limbs odd = m;
            odd[0] |= 1;
            for (const Limbs& t : {Limbs(2 * n, Ones), Limbs(2 * n, 0), RandomLimbs(rng, 2 * n), RandomLimbs(rng, 2 * n)}) {
                Limbs work = t;
                Limbs r(n);
                const Limb carry = K::Cpu().redc(r.data(), work.data(), odd.data(), n, BigNum::Montgomery::NegInverse(odd[0]));
                mpz_import(tz, 2 * n, -1, sizeof(Limb), 0, 0, t.data());
                mpz_import(mz, n, -1, sizeof(Limb), 0, 0, odd.data());
                mpz_set_ui(rz, 1);
                mpz_mul_2exp(rz, rz, 64 * n);
                ASSERT_NE(mpz_invert(qz, mz, rz), 0);
                mpz_mul(qz, qz, tz);
                mpz_neg(qz, qz);
                mpz_mod(qz, qz, rz);
                mpz_addmul(tz, qz, mz);
                ASSERT_TRUE(mpz_divisible_2exp_p(tz, 64 * n));
                mpz_tdiv_q_2exp(expected, tz, 64 * n);
                mpz_import(got, n, -1, sizeof(Limb), 0, 0, r.data());
                if (carry != 0) mpz_setbit(got, 64 * n);
                EXPECT_LE(carry, Limb{1});
                EXPECT_EQ(mpz_cmp(got, expected), 0) << K::CpuPathName() << ", " << n << " limbs";
            }
        }
    }
    for (mpz_ptr z : {tz, mz, qz, rz, expected, got}) mpz_clear(z);
}

// RedcProducts against the exact quotient (t + q m) / 2^(64n), made by GMP as
// above, for t < m 2^(64n) as it requires, at the lengths around each path's
// switch to it and its products' splits. m of all ones with t's low half all
// ones gives the largest high half of q m (2^(64n) - 2) and the largest
// folded sum (2^(64n) - 1); a zero low half gives q = 0.
TEST(Reduction, ReductionByProductsIsTheExactMontgomeryQuotient) {
    auto rng = Generator(42);
    mpz_t tz, mz, qz, rz, expected, got;
    for (mpz_ptr z : {tz, mz, qz, rz, expected, got}) mpz_init(z);
    for (const Size n : {Size{1}, Size{2}, Size{3}, Size{31}, Size{32}, Size{33}, Size{40}, Size{63}, Size{64}, Size{65},
                         Size{66}, Size{127}, Size{128}, Size{129}, Size{130}, Size{256}}) {
        Limbs mOnes(n, Ones);
        Limbs mTop(n, 0);
        mTop[0] = 1;
        mTop[n - 1] |= Top;
        for (const Limbs& m : {mOnes, mTop, RandomTopped(rng, n), RandomTopped(rng, n)}) {
            Limbs odd = m;
            odd[0] |= 1;
            Limbs lowZero = RandomLimbs(rng, 2 * n);
            std::fill(lowZero.begin(), lowZero.begin() + static_cast<std::ptrdiff_t>(n), 0);
            for (Limbs t : {Limbs(2 * n, Ones), Limbs(2 * n, 0), lowZero, RandomLimbs(rng, 2 * n), RandomLimbs(rng, 2 * n)}) {
                // Below m 2^(64n): the top limb below m's.
                t[2 * n - 1] = std::min(t[2 * n - 1], odd[n - 1] - 1);
                Limbs inverse(n);
                Limbs work(n);
                BigNum::Montgomery::InverseLimbs(inverse.data(), odd.data(), n, work.data());
                mpz_import(mz, n, -1, sizeof(Limb), 0, 0, odd.data());
                mpz_import(qz, n, -1, sizeof(Limb), 0, 0, inverse.data());
                mpz_set_ui(rz, 1);
                mpz_mul_2exp(rz, rz, 64 * n);
                mpz_mul(expected, qz, mz);
                mpz_mod(expected, expected, rz);
                ASSERT_EQ(mpz_cmp_ui(expected, 1), 0) << "InverseLimbs of " << n << " limbs";
                // -m^-1 mod 2^(64n)
                mpz_sub(qz, rz, qz);
                Limbs mInv(n, 0);
                mpz_export(mInv.data(), nullptr, -1, sizeof(Limb), 0, 0, qz);

                Limbs r(n);
                Limbs scratch(K::RedcProductsScratch(n));
                const Limb carry = K::RedcProducts(r.data(), t.data(), odd.data(), mInv.data(), n, scratch.data());
                mpz_import(tz, 2 * n, -1, sizeof(Limb), 0, 0, t.data());
                mpz_mul(qz, qz, tz);
                mpz_mod(qz, qz, rz);
                mpz_addmul(tz, qz, mz);
                ASSERT_TRUE(mpz_divisible_2exp_p(tz, 64 * n));
                mpz_tdiv_q_2exp(expected, tz, 64 * n);
                mpz_import(got, n, -1, sizeof(Limb), 0, 0, r.data());
                if (carry != 0) mpz_setbit(got, 64 * n);
                EXPECT_LE(carry, Limb{1});
                EXPECT_EQ(mpz_cmp(got, expected), 0) << n << " limbs";
            }
        }
    }
    for (mpz_ptr z : {tz, mz, qz, rz, expected, got}) mpz_clear(z);
}

TEST(Division, MatchesGmpForDivisorsOfOneTo64Limbs) {
    auto rng = Generator(5);
    for (int i = 0; i < 6000; ++i) {
        const Size dn = 1 + rng() % (i % 10 == 0 ? 64 : 12);
        const Size an = dn + rng() % (i % 3 == 0 ? 130 - dn : 8);
        Limbs d = RandomTopped(rng, dn);
        // Top limbs that are normalised already, one bit short of it, or 1.
        if (rng() % 4 == 0) d[dn - 1] = std::array<Limb, 4>{Top, Ones, Top - 1, 1}[rng() % 4];
        CheckDivision(RandomLimbs(rng, an), d);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(Division, RecursiveDivisionMatchesGmpAroundItsCrossover) {
    // Divisors on both sides of the crossover and of its doubling (where the
    // blocks recurse once more), quotients shorter than one block, of one
    // block and of a short first block and whole ones; divisors whose low
    // half is all ones make the top half's estimate too large, so that the
    // correction after the block product runs.
    auto rng = Generator(12);
    const Size T = K::DivRecursiveThreshold;
    for (const Size dn : {T - 1, T, T + 1, 2 * T - 1, 2 * T, 2 * T + 1, 4 * T + 3}) {
        for (const Size an : {dn + 1, dn + T - 1, dn + T, 2 * dn - 1, 2 * dn, 2 * dn + 1, 3 * dn + 7}) {
            for (int rep = 0; rep < 3; ++rep) CheckDivision(RandomLimbs(rng, an), RandomTopped(rng, dn));
            Limbs lowOnes = RandomTopped(rng, dn);
            std::fill(lowOnes.begin(), lowOnes.begin() + static_cast<std::ptrdiff_t>(dn / 2), Ones);
            lowOnes[dn - 1] |= Top;
            CheckDivision(Limbs(an, Ones), lowOnes);
            CheckDivision(RandomLimbs(rng, an), lowOnes);
            Limbs power(dn, 0);
            power[dn - 1] = Top;
            CheckDivision(Limbs(an, Ones), power);
            CheckDivision(Limbs(an, Ones), Limbs(dn, Ones));
            Limbs small = RandomTopped(rng, dn);
            small[dn - 1] = 1;  // normalised by a shift of 63
            CheckDivision(RandomLimbs(rng, an), small);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(Division, RecursiveDivisionOfAProductPlusTheLargestRemainder) {
    // a = q d + (d - 1): every quotient limb and the remainder are known by
    // construction, with quotient limbs of all ones as the hardest case. The
    // longest divisor's blocks take their products by the transform.
    auto rng = Generator(13);
    const Size transformed = 15001;  // blocks of 7500 limbs: products by the transform
    const std::pair<Size, std::vector<Size>> shapes[] = {
        {K::DivRecursiveThreshold, {1, K::DivRecursiveThreshold / 2, K::DivRecursiveThreshold, 51}},
        {150, {1, 75, 150, 303}},
        {333, {1, 166, 333, 669}},
        {transformed, {transformed}},
    };
    for (const auto& [dn, quotients] : shapes) {
        for (const Size qn : quotients) {
            for (const bool ones : {true, false}) {
                const Limbs d = RandomTopped(rng, dn);
                const Limbs q = ones ? Limbs(qn, Ones) : RandomTopped(rng, qn);
                const Limbs a = testing::ProductPlusLargestRemainder(q, d);
                Limbs dMinus1 = d;
                mpn_sub_1(M(dMinus1), M(dMinus1), dn, 1);
                Limbs ourQ(qn + 1);
                Limbs ourR(dn);
                Limbs scratch(K::DivScratch(qn + dn, dn));
                K::DivRem(ourQ.data(), ourR.data(), a.data(), qn + dn, d.data(), dn, scratch.data());
                Limbs expectedQ = q;
                expectedQ.push_back(0);
                EXPECT_EQ(ourQ, expectedQ) << qn << " quotient limbs by " << dn;
                EXPECT_EQ(ourR, dMinus1) << qn << " quotient limbs by " << dn;
            }
        }
    }
}

TEST(Division, OneLimbDivisorsAtTheirEdges) {
    auto rng = Generator(6);
    for (const Limb d : {Limb{1}, Limb{2}, Limb{3}, Limb{10}, Limb{1} << 32, Top - 1, Top, Top + 1, Ones}) {
        for (const Size n : {1, 2, 5}) {
            CheckDivision(Limbs(n, Ones), {d});
            CheckDivision(RandomLimbs(rng, n), {d});
        }
    }
}

// a = q (d1 B^(k+1) + d0 B^k) with the k low divisor limbs all ones: the top
// three limbs of the window divided by d1, d0 give q, but the low limbs make
// q d larger than a, so the estimate must be taken back once (the true
// quotient is q - 1). Scaled by 2^shift to exercise normalisation.
struct AddBackCase {
    Limb d1, d0;
    Size lowLimbs;
    Limb q;
    unsigned shift;
};

TEST(Division, TakesTheAddBackStepWhenTheEstimateIsOneTooLarge) {
    const AddBackCase cases[] = {
        {Top, 0, 1, 2, 0},          // a = 2^192 by 2^191 + 2^64 - 1 (TAOCP 4.3.1 exercise 21's shape)
        {Top, 0, 1, 1, 0},          // quotient 0: the estimate 1 is taken back
        {Top, 12345, 2, Ones, 0},   // the largest quotient limb
        {Ones, Ones, 1, 7, 0},      // all-ones divisor
        {Top | 1, Ones - 5, 3, 1000, 17},
        {Top, 0, 1, 2, 63},
        {Top + 99, 7, 5, Top, 32},
    };
    for (const AddBackCase& c : cases) {
        const Size dn = c.lowLimbs + 2;
        Limbs d(dn, Ones);
        d[dn - 1] = c.d1;
        d[dn - 2] = c.d0;
        Limbs top(dn, 0);
        top[dn - 1] = c.d1;
        top[dn - 2] = c.d0;
        Limbs a(dn + 1);
        a[dn] = mpn_mul_1(M(a), M(top), dn, c.q);
        // Shift both operands up, growing them by a limb where bits leave the top.
        if (c.shift != 0) {
            a.push_back(mpn_lshift(M(a), M(a), a.size(), c.shift));
            const Limb out = mpn_lshift(M(d), M(d), dn, c.shift);
            if (out != 0) d.push_back(out);
        }
        while (a.size() > d.size() && a.back() == 0) a.pop_back();
        const std::uint64_t before = K::Testing::AddBackCount();
        CheckDivision(a, d);
        EXPECT_EQ(K::Testing::AddBackCount() - before, 2U)
            << "DivRem and Mod each took the add-back step once; d1 " << c.d1 << ", q " << c.q;
    }
}

TEST(Division, QuotientLimbOfAllOnesWhenTheWindowsTopLimbsEqualTheDivisors) {
    // a's top limbs are d1, d0, then one below d's third limb: the first step
    // gives 0 (after an add-back), and the next window's top two limbs equal
    // d1, d0, where the 3/2 estimate would not fit a limb: that quotient limb
    // is B - 1.
    auto rng = Generator(7);
    for (int i = 0; i < 200; ++i) {
        const Size dn = 3 + rng() % 6;
        Limbs d = RandomLimbs(rng, dn);
        d[dn - 1] |= Top;
        if (d[dn - 3] == 0) d[dn - 3] = 1;
        Limbs a = RandomLimbs(rng, dn + 1 + rng() % 3);
        const Size an = a.size();
        a[an - 1] = d[dn - 1];
        a[an - 2] = d[dn - 2];
        a[an - 3] = d[dn - 3] - 1;
        Limbs gq(an - dn + 1);
        Limbs gr(dn);
        mpn_tdiv_qr(M(gq), M(gr), 0, M(a), an, M(d), dn);
        ASSERT_EQ(gq[an - dn - 1], Ones) << "the case is not of that shape";
        CheckDivision(a, d);
    }
}

// The 3/2 reciprocal starts from v = floor((B^2 - 1) / d1) - B and corrects
// it by d1 v + d0 mod B; its first correction has a branch of its own where
// that sum wraps to exactly d1, which needs d0 = d1 (1 - v) mod B with
// d0 > d1: about one divisor in B at random. Such top limbs (v computed here
// in 128 bits), alone and above random lower limbs.
TEST(Division, ThreeTwoReciprocalWhoseFirstSumWrapsToExactlyTheTopLimb) {
    __extension__ typedef unsigned __int128 Wide;
    auto rng = Generator(8);
    int made = 0;
    while (made < 300) {
        const Limb d1 = Top | rng();
        const auto v = static_cast<Limb>(~Wide{0} / d1);  // - B: the high limb, 1, drops
        const Limb d0 = d1 * (1 - v);
        if (d0 <= d1) continue;
        ASSERT_EQ(d1 * v + d0, d1);
        ++made;
        const Size dn = 2 + rng() % 4;
        Limbs d = RandomLimbs(rng, dn);
        d[dn - 1] = d1;
        d[dn - 2] = d0;
        CheckDivision(RandomLimbs(rng, dn + 1 + rng() % 6), d);
        // A quotient limb next to B - 1 and next to 0 on the same divisor.
        Limbs high(dn + 1, Ones);
        CheckDivision(high, d);
        Limbs low(dn + 1, 0);
        low[dn] = 1;
        CheckDivision(low, d);
        if (::testing::Test::HasFailure()) return;
    }
}

// Exact multiples q d of one-limb divisors: where the 2/1 estimate of a
// quotient limb comes out one short, the remainder before the last
// correction equals d exactly.
TEST(Division, ExactMultiplesOfOneLimbDivisors) {
    auto rng = Generator(9);
    for (int i = 0; i < 4000; ++i) {
        const Limb d = i % 4 == 0 ? rng() | 1 : Top | rng();
        const Size qn = 1 + rng() % 6;
        Limbs a(qn + 1);
        const Limbs q = RandomLimbs(rng, qn);
        a[qn] = mpn_mul_1(M(a), M(q), qn, d);
        CheckDivision(a, {d});
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace wordcrypt
