// SPDX-License-Identifier: Apache-2.0
// The division by a Newton reciprocal against GMP's mpn layer: the
// reciprocal against the exact one, every block shape of the division
// called directly, DivRem on both sides of its crossover, estimates too
// large, too small and exact. Scratch and results live in exact-size
// vectors, so the sanitizer build catches any write beyond them.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/common/gmp_limbs.hpp"
#include "tests/common/seed.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/kernels_div_newton.hpp"

namespace wordcrypt {
namespace {

namespace K = BigNum::Kernels;
namespace N = BigNum::Kernels::Newton;
using K::Limb;
using K::Size;
using testing::Limbs;
using testing::M;
using testing::Ones;
using testing::Top;

std::mt19937_64 Generator(std::uint64_t salt) { return testing::SaltedGenerator(20261230, salt); }

// The shapes of operand that stress a division's carries and estimates.
enum class Fill { Random, AllOnes, Sparse, TopOnly, LowHalfOnes };

Limbs Make(std::mt19937_64& rng, Size n, Fill fill) {
    Limbs v(n, 0);
    switch (fill) {
    case Fill::Random:
        for (Limb& x : v) x = rng();
        break;
    case Fill::AllOnes:
        std::fill(v.begin(), v.end(), Ones);
        break;
    case Fill::Sparse:
        for (Limb& x : v) x = rng() % 8 == 0 ? rng() : 0;
        break;
    case Fill::TopOnly:
        break;
    case Fill::LowHalfOnes:
        for (Limb& x : v) x = rng();
        std::fill(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2), Ones);
        break;
    }
    v[n - 1] |= Top;
    return v;
}

constexpr Fill AllFills[] = {Fill::Random, Fill::AllOnes, Fill::Sparse, Fill::TopOnly, Fill::LowHalfOnes};

// x - exact, for the exact reciprocal floor((B^(2n) - 1) / d) - B^n by GMP.
long ReciprocalError(const Limbs& x, const Limbs& d) {
    const Size n = d.size();
    Limbs ones(2 * n, Ones);
    Limbs q(n + 1);
    Limbs r(n);
    mpn_tdiv_qr(M(q), M(r), 0, M(ones), 2 * n, M(d), n);
    EXPECT_EQ(q[n], 1u);
    Limbs difference(n);
    const bool above = mpn_cmp(M(x), M(q), n) >= 0;
    if (above) {
        mpn_sub_n(M(difference), M(x), M(q), n);
    } else {
        mpn_sub_n(M(difference), M(q), M(x), n);
    }
    const bool far = std::any_of(difference.begin() + 1, difference.end(), [](Limb limb) { return limb != 0; });
    if (far || difference[0] > 1000) return above ? 1000 : -1000;
    return above ? static_cast<long>(difference[0]) : -static_cast<long>(difference[0]);
}

TEST(Reciprocal, NewtonStepsStayWithinAFewUnitsOfTheExactReciprocal) {
    // From the exact base to one, two and four Newton steps, with lengths
    // whose halves are odd and even; d = B^n / 2 has the reciprocal B^n - 1
    // (an estimate above it must stop there) and d = B^n - 1 has 1.
    auto rng = Generator(1);
    const Size E = N::InvertExactLimbs;
    long worst = 0;
    for (const Size n : {Size{1}, Size{2}, E, E + 1, E + 2, 2 * E - 1, 2 * E - 2, 2 * E + 3, Size{1001}, Size{2050}}) {
        for (const Fill fill : AllFills) {
            const Limbs d = Make(rng, n, fill);
            Limbs x(n);
            Limbs scratch(N::InvertScratch(n));
            N::Invert(x.data(), d.data(), n, scratch.data());
            const long error = ReciprocalError(x, d);
            EXPECT_LE(std::abs(error), 4) << n << " limbs, fill " << static_cast<int>(fill);
            if (n <= E) {
                EXPECT_EQ(error, 0) << n << " limbs: the exact reciprocal";
            }
            worst = std::max(worst, std::abs(error));
        }
    }
    std::cout << "[ largest  ] reciprocal error " << worst << " units\n";
}

// q and r of u by a normalised d against mpn_tdiv_qr, through Newton::Divide
// (the reciprocal's length chosen for the shape) or DivideBy with a
// reciprocal of `in` limbs; the top dn limbs of u are below d.
void CheckNewton(const Limbs& u, const Limbs& d, Size in = 0) {
    const Size un = u.size();
    const Size dn = d.size();
    Limbs gq(un - dn + 1);
    Limbs gr(dn);
    mpn_tdiv_qr(M(gq), M(gr), 0, M(u), un, M(d), dn);
    ASSERT_EQ(gq.back(), 0u) << "the top limbs of the dividend are not below the divisor";
    gq.pop_back();
    Limbs w = u;
    Limbs q(un - dn);
    if (in == 0) {
        Limbs scratch(N::DivideScratch(un, dn));
        N::Divide(q.data(), w.data(), un, d.data(), dn, scratch.data());
    } else {
        Limbs x(in);
        Limbs inverting(N::InvertScratch(in));
        N::Invert(x.data(), d.data() + dn - in, in, inverting.data());
        Limbs scratch(N::DivideByScratch(un, dn, in));
        N::DivideBy(q.data(), w.data(), un, d.data(), dn, x.data(), in, scratch.data());
    }
    const std::string shape = std::to_string(un) + " by " + std::to_string(dn) + " limbs, reciprocal of " +
                              std::to_string(in) + " (0: chosen)";
    EXPECT_EQ(q, gq) << "quotient of " << shape;
    w.resize(dn);
    EXPECT_EQ(w, gr) << "remainder of " << shape;
}

// a with a zero limb on top: a dividend whose top dn limbs are below any
// normalised divisor of dn limbs.
Limbs Padded(Limbs a) {
    a.push_back(0);
    return a;
}

TEST(NewtonDivision, MatchesGmpForEveryBlockShape) {
    // Quotients of one limb, just below and above a third of the divisor
    // (one block or two), of a block and a limb more, and of several blocks
    // with a short first one; reciprocals of one limb, of a short length
    // that leaves a short first block, and of the whole divisor.
    auto rng = Generator(2);
    for (const Size dn : {Size{2}, Size{3}, Size{30}, Size{131}, Size{250}}) {
        for (const Size qn : {Size{1}, dn / 3, dn / 3 + 1, dn / 2 + 1, dn - 1, dn, dn + 1, 2 * dn, 3 * dn + 7}) {
            if (qn == 0) continue;
            for (const Fill fd : AllFills) {
                const Limbs d = Make(rng, dn, fd);
                for (const Fill fa : {Fill::Random, Fill::AllOnes, Fill::Sparse}) {
                    const Limbs u = Padded(Make(rng, dn + qn - 1, fa));
                    CheckNewton(u, d);
                    for (const Size in : {Size{1}, std::min<Size>(7, dn), dn}) CheckNewton(u, d, in);
                }
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// a = q d + (d - 1) with every quotient limb B - 1: the largest quotient and
// remainder a divisor allows, known by construction.
TEST(NewtonDivision, TheLargestQuotientAndRemainderByConstruction) {
    auto rng = Generator(3);
    for (const Size dn : {Size{40}, Size{700}, Size{2500}}) {
        for (const Size qn : {dn / 2 + 1, dn, 2 * dn + 3}) {
            for (const Fill fill : AllFills) {
                const Limbs d = Make(rng, dn, fill);
                const Limbs q(qn, Ones);
                const Limbs a = testing::ProductPlusLargestRemainder(q, d);
                Limbs dMinus1 = d;
                mpn_sub_1(M(dMinus1), M(dMinus1), dn, 1);
                Limbs u = a;
                Limbs ourQ(qn);
                Limbs scratch(N::DivideScratch(qn + dn, dn));
                N::Divide(ourQ.data(), u.data(), qn + dn, d.data(), dn, scratch.data());
                EXPECT_EQ(ourQ, q) << qn << " quotient limbs by " << dn;
                u.resize(dn);
                EXPECT_EQ(u, dMinus1) << qn << " quotient limbs by " << dn;
            }
        }
    }
}

// Our quotient and remainder through DivRem and Mod, which normalise d and
// choose the method, against mpn_tdiv_qr.
void CheckDivRem(const Limbs& a, const Limbs& d) {
    const Size an = a.size();
    const Size dn = d.size();
    Limbs gq(an - dn + 1);
    Limbs gr(dn);
    mpn_tdiv_qr(M(gq), M(gr), 0, M(a), an, M(d), dn);
    Limbs q(an - dn + 1);
    Limbs r(dn);
    Limbs scratch(K::DivScratch(an, dn));
    K::DivRem(q.data(), r.data(), a.data(), an, d.data(), dn, scratch.data());
    EXPECT_EQ(q, gq) << K::CpuPathName() << ", quotient of " << an << " by " << dn << " limbs";
    EXPECT_EQ(r, gr) << K::CpuPathName() << ", remainder of " << an << " by " << dn << " limbs";
    Limbs remainderOnly(dn);
    K::Mod(remainderOnly.data(), a.data(), an, d.data(), dn, scratch.data());
    EXPECT_EQ(remainderOnly, gr) << "Mod of " << an << " by " << dn << " limbs";
}

TEST(NewtonDivision, DivRemMatchesGmpOnBothSidesOfTheCrossover) {
    // A divisor at the crossover with a quotient one limb short of its
    // length (the recursive division) and of its length; one limb below it;
    // a quotient of several blocks by a divisor with its low half all ones
    // and its top limb 1 (normalised by a shift of 63).
    auto rng = Generator(4);
    const Size T = N::DivNewtonThreshold;
    struct Shape {
        Size dn, qn;
        Fill divisor;
        bool topLimbOne;
    };
    const Shape shapes[] = {
        {T, T - 1, Fill::Random, false},
        {T, T, Fill::Random, false},
        {T - 1, T - 1, Fill::AllOnes, false},
        {T + 1, 2 * T + 5, Fill::LowHalfOnes, true},
    };
    for (const Shape& s : shapes) {
        Limbs d = Make(rng, s.dn, s.divisor);
        if (s.topLimbOne) d.back() = 1;
        const auto before = N::Testing::Counts();
        CheckDivRem(Make(rng, s.dn + s.qn - 1, Fill::Random), d);
        const auto after = N::Testing::Counts();
        const bool newton = s.dn >= T && s.qn >= s.dn;
        EXPECT_EQ(after.exact + after.tooLarge + after.tooSmall != before.exact + before.tooLarge + before.tooSmall,
                  newton)
            << s.qn << " quotient limbs by " << s.dn << " should " << (newton ? "" : "not ") << "take the reciprocal";
    }
}

TEST(NewtonDivision, ScratchForTheLongestDividendServesShorterOnes) {
    // As a Montgomery context sizes it: one scratch of DivScratch(2n + 1, n)
    // limbs (the reciprocal's, smaller than the recursive division's bound)
    // for the remainders of 2n + 1 limbs, of n + 1 limbs and of 2n - 2, whose
    // quotient of n - 1 limbs takes the recursive division with whole blocks;
    // the sanitizer build sees any write past it.
    auto rng = Generator(8);
    const Size n = N::DivNewtonThreshold;
    const Limbs d = Make(rng, n, Fill::Random);
    Limbs scratch(K::DivScratch(2 * n + 1, n));
    for (const Size an : {2 * n + 1, n + 1, 2 * n - 2}) {
        const Limbs a = Make(rng, an, Fill::Random);
        Limbs gq(an - n + 1);
        Limbs gr(n);
        mpn_tdiv_qr(M(gq), M(gr), 0, M(a), static_cast<mp_size_t>(an), M(d), static_cast<mp_size_t>(n));
        Limbs r(n);
        K::Mod(r.data(), a.data(), an, d.data(), n, scratch.data());
        EXPECT_EQ(r, gr) << an << " limbs by " << n;
    }
}

struct EstimateCase {
    const char* what;
    Fill divisor;    // below its top limb, which is B / 2
    Limb windowTop;   // the window's top limb
    Limb windowRest;  // the other limbs of its top third
    Limb windowLow;   // every limb of its low two thirds
    std::uint64_t N::Testing::Estimates::*expected;
};

TEST(NewtonDivision, CorrectsEstimatesTooLargeAndTooSmall) {
    // One block of n quotient limbs by a divisor of 2n, with the reciprocal
    // of the divisor's top n limbs. d = B^(2n)/2 + (B^(2n-1) - 1): its top
    // limbs D see only part of the low ones, so the window D B^(2n), which
    // has no low limbs, is estimated as if divided by D alone, too high;
    // d = B^(2n) / 2 has a reciprocal one short of its true value and a
    // window of all ones loses its low limbs, so that estimate is too low.
    const EstimateCase cases[] = {
        {"the divisor's low limbs all ones", Fill::AllOnes, Top, Ones, 0, &N::Testing::Estimates::tooLarge},
        {"a power of two", Fill::TopOnly, Top - 1, Ones, Ones, &N::Testing::Estimates::tooSmall},
    };
    auto rng = Generator(5);
    for (const EstimateCase& c : cases) {
        for (const Size n : {Size{4}, Size{150}, Size{1500}}) {
            Limbs d = Make(rng, 2 * n, c.divisor);
            d.back() = Top;
            Limbs u(3 * n, c.windowLow);
            std::fill(u.begin() + static_cast<std::ptrdiff_t>(2 * n), u.end(), c.windowRest);
            u.back() = c.windowTop;
            const auto before = N::Testing::Counts();
            CheckNewton(u, d, n);
            const auto after = N::Testing::Counts();
            EXPECT_EQ(after.*(c.expected) - before.*(c.expected), 1u) << c.what << ", " << n << " limbs";
            EXPECT_LE(after.steps - before.steps, 4u) << c.what << ", " << n << " limbs";
        }
    }
}

TEST(NewtonDivision, CorrectionsStayFewOverManyBlocks) {
    // The number of additions and subtractions of d shows the reciprocal's
    // error: a few per block at most, whatever the operands.
    auto rng = Generator(6);
    const auto before = N::Testing::Counts();
    for (int i = 0; i < 200; ++i) {
        const Size dn = 2 + rng() % 300;
        const Size qn = 1 + rng() % (3 * dn);
        CheckNewton(Padded(Make(rng, dn + qn - 1, AllFills[rng() % 5])), Make(rng, dn, AllFills[rng() % 5]));
        if (::testing::Test::HasFailure()) return;
    }
    const auto after = N::Testing::Counts();
    const std::uint64_t blocks = (after.tooLarge + after.tooSmall + after.exact) -
                                 (before.tooLarge + before.tooSmall + before.exact);
    EXPECT_LE(after.steps - before.steps, 4 * blocks);
    EXPECT_GT(after.exact, before.exact) << "no estimate was exact";
    EXPECT_GT(after.tooLarge, before.tooLarge);
    EXPECT_GT(after.tooSmall, before.tooSmall);
}

TEST(NewtonDivision, LongRandomDivisionsMatchGmp) {
    // Random shapes into the transform's range; none unless
    // WORDCRYPT_TEST_CASES asks for them.
    auto rng = Generator(7);
    const std::uint64_t cases = testing::TestCases(0);
    for (std::uint64_t i = 0; i < cases; ++i) {
        const Size dn = N::DivNewtonThreshold + rng() % 40000;
        const Size qn = dn + rng() % (2 * dn);
        CheckDivRem(Make(rng, dn + qn - 1, AllFills[rng() % 5]), Make(rng, dn, AllFills[rng() % 5]));
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace wordcrypt
