// SPDX-License-Identifier: Apache-2.0
// The constant-time private operation (rsa/ct_private_internal.hpp) against
// GMP: Montgomery products, reductions and powers modulo odd numbers of 1 to
// 64 limbs; the blinded CRT operation against mpz_powm with d on keys whose
// primes have equal and unequal lengths; the check with e on a key with a
// wrong CRT exponent; the blinding inverse against mpz_invert. Random values
// come from GMP with a fixed, printed seed (WORDCRYPT_TEST_SEED overrides).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/common/gmp_oracle.hpp"
#include "wordcrypt/rsa/ct_private_internal.hpp"

namespace wordcrypt {
namespace {

using RSAConstTime::Limb;
using RSAConstTime::Size;
using testing::GmpRandom;
using testing::Mpz;
using LimbVector = std::vector<Limb>;

constexpr std::uint64_t DefaultSeed = 20261230;

// The limbs of v, exactly n of them (v < 2^(64 n)).
LimbVector LimbsOf(mpz_srcptr v, Size n) {
    LimbVector out(n, 0);
    size_t count = 0;
    mpz_export(out.data(), &count, -1, sizeof(Limb), 0, 0, v);
    EXPECT_LE(count, n);
    return out;
}

LimbVector LimbsOf(mpz_srcptr v) { return LimbsOf(v, (mpz_sizeinbase(v, 2) + 63) / 64); }

void SetLimbs(mpz_ptr v, const Limb* limbs, Size n) { mpz_import(v, n, -1, sizeof(Limb), 0, 0, limbs); }

// An odd m of exactly `bits` bits.
void RandomOdd(mpz_ptr m, GmpRandom& random, unsigned bits) {
    mpz_urandomb(m, random.get(), bits);
    mpz_setbit(m, bits - 1);
    mpz_setbit(m, 0);
}

TEST(RsaConstTimeModulus, ArithmeticMatchesGmpAcrossLengths) {
    GmpRandom random(DefaultSeed, 1);
    Mpz m, a, b, expected, got, rInv, r;
    // The lengths of the primes and moduli of 2048- to 4096-bit keys (16, 24,
    // 32, 48, 64 limbs) and odd lengths around them (25, 33 limbs).
    for (const unsigned bits : {2u, 64u, 65u, 127u, 128u, 500u, 1024u, 1536u, 1600u, 2048u, 2112u, 2560u, 3072u, 4096u}) {
        RandomOdd(m.get(), random, bits);
        const Size n = (bits + 63) / 64;
        const RSAConstTime::Modulus mod(LimbsOf(m.get()).data(), n);
        LimbVector scratch(mod.ScratchLimbs()), table(mod.PowerTableLimbs());
        mpz_set_ui(r.get(), 1);
        mpz_mul_2exp(r.get(), r.get(), 64 * n);
        ASSERT_NE(mpz_invert(rInv.get(), r.get(), m.get()), 0);
        for (int round = 0; round < 4; ++round) {
            // Operands at the edges (0, m - 1) and random ones.
            mpz_urandomm(a.get(), random.get(), m.get());
            mpz_urandomm(b.get(), random.get(), m.get());
            if (round == 1) mpz_sub_ui(a.get(), m.get(), 1);
            if (round == 2) mpz_set_ui(b.get(), 0);
            const LimbVector al = LimbsOf(a.get(), n), bl = LimbsOf(b.get(), n);
            LimbVector out(n);

            mod.Mul(out.data(), al.data(), bl.data(), scratch.data());
            mpz_mul(expected.get(), a.get(), b.get());
            mpz_mul(expected.get(), expected.get(), rInv.get());
            mpz_mod(expected.get(), expected.get(), m.get());
            SetLimbs(got.get(), out.data(), n);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "product, " << bits << " bits";

            mod.Sub(out.data(), al.data(), bl.data(), scratch.data());
            mpz_sub(expected.get(), a.get(), b.get());
            mpz_mod(expected.get(), expected.get(), m.get());
            SetLimbs(got.get(), out.data(), n);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "difference, " << bits << " bits";

            // x of three times m's length, into the domain: x R mod m.
            Mpz x;
            mpz_urandomb(x.get(), random.get(), 3 * 64 * n);
            const LimbVector xl = LimbsOf(x.get(), 3 * n);
            mod.ToMont(out.data(), xl.data(), 3 * n, scratch.data());
            mpz_mul(expected.get(), x.get(), r.get());
            mpz_mod(expected.get(), expected.get(), m.get());
            SetLimbs(got.get(), out.data(), n);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "into the domain, " << bits << " bits";

            // a^e for a secret-style exponent of two limbs, in the domain.
            Mpz e;
            mpz_urandomb(e.get(), random.get(), 128);
            if (round == 3) mpz_set_ui(e.get(), 0);
            const LimbVector el = LimbsOf(e.get(), 2);
            LimbVector aMont(n), powered(n);
            mod.ToMont(aMont.data(), al.data(), n, scratch.data());
            mod.Power(powered.data(), aMont.data(), el.data(), 2, table.data(), scratch.data());
            mod.FromMont(out.data(), powered.data(), scratch.data());
            mpz_powm(expected.get(), a.get(), e.get(), m.get());
            SetLimbs(got.get(), out.data(), n);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "power, " << bits << " bits";
            mod.PublicPower(powered.data(), aMont.data(), el.data(), 2, scratch.data());
            mod.FromMont(out.data(), powered.data(), scratch.data());
            SetLimbs(got.get(), out.data(), n);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "public power, " << bits << " bits";
        }
    }
}

// Products and squares where the carries run longest: moduli of all ones
// (the reduction then reaches 2^(64n) and its top carry is set), of a top
// limb 1 (the smallest m of n limbs: many subtractions of m), and of random
// limbs, with operands m - 1, m - 2, 1 and random ones. The lengths of the
// fixed-length BMI2/ADX products (8, 16, 24, 32, 48, 64 limbs) and lengths
// beside them, which take the schoolbook path; a power whose windows read
// the last table entry.
TEST(RsaConstTimeModulus, ProductsSquaresAndPowersMatchGmpAtTheExtremes) {
    GmpRandom random(DefaultSeed, 4);
    Mpz m, a, b, expected, got, rInv, r;
    for (const Size n : {Size{7}, Size{8}, Size{15}, Size{16}, Size{17}, Size{24}, Size{32}, Size{48}, Size{64}}) {
        for (int form = 0; form < 3; ++form) {
            if (form == 0) {
                mpz_set_ui(m.get(), 0);
                mpz_setbit(m.get(), 64 * n);
                mpz_sub_ui(m.get(), m.get(), 1);
            } else if (form == 1) {
                mpz_set_ui(m.get(), 0);
                mpz_setbit(m.get(), 64 * (n - 1));
                mpz_add_ui(m.get(), m.get(), 1);
            } else {
                RandomOdd(m.get(), random, static_cast<unsigned>(64 * n));
            }
            const RSAConstTime::Modulus mod(LimbsOf(m.get(), n).data(), n);
            LimbVector scratch(mod.ScratchLimbs());
            mpz_set_ui(r.get(), 0);
            mpz_setbit(r.get(), 64 * n);
            ASSERT_NE(mpz_invert(rInv.get(), r.get(), m.get()), 0);
            for (int round = 0; round < 5; ++round) {
                mpz_urandomm(a.get(), random.get(), m.get());
                mpz_urandomm(b.get(), random.get(), m.get());
                if (round == 0) mpz_sub_ui(a.get(), m.get(), 1);
                if (round <= 1) mpz_sub_ui(b.get(), m.get(), round == 0 ? 1 : 2);
                if (round == 2) mpz_set_ui(b.get(), 1);
                const LimbVector al = LimbsOf(a.get(), n), bl = LimbsOf(b.get(), n);
                const auto check = [&](const LimbVector& out, mpz_srcptr x, mpz_srcptr y, const char* what) {
                    mpz_mul(expected.get(), x, y);
                    mpz_mul(expected.get(), expected.get(), rInv.get());
                    mpz_mod(expected.get(), expected.get(), m.get());
                    SetLimbs(got.get(), out.data(), n);
                    EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0)
                        << what << ", " << n << " limbs, form " << form << ", round " << round;
                };
                LimbVector out(n);
                mod.Mul(out.data(), al.data(), bl.data(), scratch.data());
                check(out, a.get(), b.get(), "product");
                mod.Mul(out.data(), bl.data(), bl.data(), scratch.data());
                check(out, b.get(), b.get(), "square");
                // In place: the result over its operand.
                LimbVector inPlace = al;
                mod.Mul(inPlace.data(), inPlace.data(), inPlace.data(), scratch.data());
                check(inPlace, a.get(), a.get(), "square in place");
            }
            // a^(2^128 - 1): every window but the top one reads the last
            // table entry.
            Mpz e;
            mpz_set_ui(e.get(), 0);
            mpz_setbit(e.get(), 128);
            mpz_sub_ui(e.get(), e.get(), 1);
            mpz_sub_ui(a.get(), m.get(), 2);
            const LimbVector el = LimbsOf(e.get(), 2), al = LimbsOf(a.get(), n);
            LimbVector table(mod.PowerTableLimbs()), aMont(n), out(n);
            mod.ToMont(aMont.data(), al.data(), n, scratch.data());
            mod.Power(out.data(), aMont.data(), el.data(), 2, table.data(), scratch.data());
            mod.FromMont(out.data(), out.data(), scratch.data());
            mpz_powm(expected.get(), a.get(), e.get(), m.get());
            SetLimbs(got.get(), out.data(), n);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "power, " << n << " limbs, form " << form;
        }
    }
}

// The public power with plain input and output, for the public exponents
// keys use, e = 1 (no product at all) and a long random odd one; inputs 0,
// 1, m - 1 and random.
TEST(RsaConstTimeModulus, PlainPublicPowerMatchesGmp) {
    GmpRandom random(DefaultSeed, 5);
    Mpz m, x, e, expected, got;
    for (const Size n : {Size{1}, Size{8}, Size{16}, Size{17}, Size{32}, Size{48}, Size{64}}) {
        RandomOdd(m.get(), random, static_cast<unsigned>(64 * n));
        const RSAConstTime::Modulus mod(LimbsOf(m.get(), n).data(), n);
        LimbVector scratch(mod.ScratchLimbs() + n), out(n);
        for (int exponent = 0; exponent < 5; ++exponent) {
            const unsigned long small[] = {1, 3, 65537, 0x80000001};
            if (exponent < 4) {
                mpz_set_ui(e.get(), small[exponent]);
            } else {
                mpz_urandomb(e.get(), random.get(), 128);
                mpz_setbit(e.get(), 0);
            }
            const LimbVector el = LimbsOf(e.get());
            for (int input = 0; input < 4; ++input) {
                mpz_urandomm(x.get(), random.get(), m.get());
                if (input < 2) mpz_set_ui(x.get(), static_cast<unsigned long>(input));
                if (input == 2) mpz_sub_ui(x.get(), m.get(), 1);
                mod.PlainPublicPower(out.data(), LimbsOf(x.get(), n).data(), el.data(), el.size(), scratch.data());
                mpz_powm(expected.get(), x.get(), e.get(), m.get());
                SetLimbs(got.get(), out.data(), n);
                EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0)
                    << n << " limbs, exponent " << exponent << ", input " << input;
            }
        }
    }
}

TEST(RsaConstTimeInverse, MatchesGmpAndRefusesCommonFactors) {
    GmpRandom random(DefaultSeed, 2);
    Mpz m, u, expected, got;
    // Lengths at the edge of the exact 64-bit steps (64, 65, 97 bits) and
    // those of keys; small and large u, and numbers of long runs of ones and
    // zeros (mpz_rrandomb), whose approximations by top bits are the
    // coarsest.
    for (const unsigned bits : {3u, 64u, 65u, 97u, 130u, 1024u, 2048u, 3072u, 4096u}) {
        RandomOdd(m.get(), random, bits);
        const Size n = (bits + 63) / 64;
        for (int round = 0; round < 9; ++round) {
            mpz_urandomm(u.get(), random.get(), m.get());
            if (round == 6) mpz_set_ui(u.get(), 3);
            if (round >= 7) {
                mpz_rrandomb(u.get(), random.get(), bits);
                mpz_mod(u.get(), u.get(), m.get());
            }
            if (round == 8) {
                mpz_rrandomb(m.get(), random.get(), bits);
                mpz_setbit(m.get(), bits - 1);
                mpz_setbit(m.get(), 0);
                mpz_mod(u.get(), u.get(), m.get());
            }
            if (round == 0) mpz_set_ui(u.get(), 1);
            if (round == 1) mpz_sub_ui(u.get(), m.get(), 1);
            if (round == 2) mpz_set_ui(u.get(), 0);
            // A power of two: long runs of halving steps.
            if (round == 3) {
                mpz_set_ui(u.get(), 0);
                mpz_setbit(u.get(), bits - 2);
            }
            LimbVector out(n, 0);
            const bool invertible = mpz_invert(expected.get(), u.get(), m.get()) != 0;
            const bool ok = RSAConstTime::InverseOdd(out.data(), LimbsOf(u.get(), n).data(), LimbsOf(m.get(), n).data(), n);
            ASSERT_EQ(ok, invertible) << bits << " bits, round " << round;
            if (!ok) continue;
            SetLimbs(got.get(), out.data(), n);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << bits << " bits, round " << round;
        }
        // A multiple of a factor of m has no inverse.
        Mpz f, g;
        mpz_set_ui(f.get(), 3);
        mpz_mul(g.get(), m.get(), f.get());
        const Size gn = (mpz_sizeinbase(g.get(), 2) + 63) / 64;
        LimbVector out(gn);
        EXPECT_FALSE(RSAConstTime::InverseOdd(out.data(), LimbsOf(f.get(), gn).data(), LimbsOf(g.get(), gn).data(), gn));
    }
}

// A key of primes of pBits and qBits bits (e = 65537), its parts as limbs.
struct TestKey {
    Mpz n, e, d, p, q, dp, dq, qinv;
    LimbVector nl, el, pl, ql, dpl, dql, qinvl;

    TestKey(GmpRandom& random, unsigned pBits, unsigned qBits) {
        mpz_set_ui(e.get(), 65537);
        Mpz t, lambda, p1, q1, g;
        for (;;) {
            RandomOdd(p.get(), random, pBits);
            mpz_nextprime(p.get(), p.get());
            RandomOdd(q.get(), random, qBits);
            mpz_nextprime(q.get(), q.get());
            mpz_sub_ui(p1.get(), p.get(), 1);
            mpz_sub_ui(q1.get(), q.get(), 1);
            mpz_lcm(lambda.get(), p1.get(), q1.get());
            if (mpz_cmp(p.get(), q.get()) != 0 && mpz_invert(d.get(), e.get(), lambda.get()) != 0) break;
        }
        mpz_mul(n.get(), p.get(), q.get());
        mpz_mod(dp.get(), d.get(), p1.get());
        mpz_mod(dq.get(), d.get(), q1.get());
        mpz_invert(qinv.get(), q.get(), p.get());
        nl = LimbsOf(n.get());
        el = LimbsOf(e.get());
        pl = LimbsOf(p.get());
        ql = LimbsOf(q.get());
        dpl = LimbsOf(dp.get());
        dql = LimbsOf(dq.get());
        qinvl = LimbsOf(qinv.get());
    }
    RSAConstTime::KeyParts Parts() const { return {nl, el, pl, ql, dpl, dql, qinvl}; }
};

TEST(RsaConstTimeKey, PrivateOperationIsThePowerWithD) {
    GmpRandom random(DefaultSeed, 3);
    struct Case {
        unsigned pBits, qBits;
    };
    // Equal primes of 8 and 16 limbs; primes of unequal limb counts either way;
    // top limbs partly filled. (Primes of 24 and 32 limbs: the Wycheproof and
    // OpenSSL keys of cxx_rsa_wycheproof_test and cxx_rsa_openssl_test, since
    // drawing them here takes seconds under qemu.)
    for (const Case c : {Case{512, 512}, Case{1024, 1024}, Case{700, 420}, Case{300, 660}, Case{64, 70}}) {
        const TestKey key(random, c.pBits, c.qBits);
        const RSAConstTime::Key ct(key.Parts());
        const Size nn = ct.ModulusLimbs();
        ASSERT_EQ(nn, key.nl.size());
        Mpz in, expected, got;
        for (int round = 0; round < 3; ++round) {
            mpz_urandomm(in.get(), random.get(), key.n.get());
            if (round == 1) mpz_sub_ui(in.get(), key.n.get(), 1);
            std::vector<std::uint8_t> drawn(ct.RandomBytes());
            for (auto& byte : drawn) byte = static_cast<std::uint8_t>(gmp_urandomb_ui(random.get(), 8));
            LimbVector out(nn);
            ASSERT_TRUE(ct.Private(out.data(), LimbsOf(in.get(), nn).data(), drawn));
            mpz_powm(expected.get(), in.get(), key.d.get(), key.n.get());
            SetLimbs(got.get(), out.data(), nn);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << c.pBits << "/" << c.qBits << " bits";

            // In place, and the public operation gives the input back.
            LimbVector inPlace = LimbsOf(in.get(), nn);
            ASSERT_TRUE(ct.Private(inPlace.data(), inPlace.data(), drawn));
            EXPECT_EQ(inPlace, out);
            LimbVector back(nn);
            ct.Public(back.data(), out.data());
            EXPECT_EQ(back, LimbsOf(in.get(), nn));
        }
    }
}

TEST(RsaConstTimeKey, FaultyCrtExponentIsCaughtByTheCheckWithE) {
    GmpRandom random(DefaultSeed, 4);
    TestKey key(random, 512, 512);
    key.dpl[0] ^= 2;  // a computation fault in the half modulo p
    const RSAConstTime::Key ct(key.Parts());
    const Size nn = ct.ModulusLimbs();
    Mpz in;
    mpz_urandomm(in.get(), random.get(), key.n.get());
    std::vector<std::uint8_t> drawn(ct.RandomBytes(), 0x5a);
    LimbVector out(nn, 1);
    EXPECT_FALSE(ct.Private(out.data(), LimbsOf(in.get(), nn).data(), drawn));
    EXPECT_EQ(out, LimbVector(nn, 0)) << "a faulty result is never released";
}

}  // namespace
}  // namespace wordcrypt
