// SPDX-License-Identifier: Apache-2.0
// Tests of RSAKeys, RSAGenerate and RSA: the key record and its release, the
// private number-theoretic helpers, key generation under fixed seeds with its
// console lines and its two stops, and encryption with CRT decryption. Every
// relation is checked with GMP; the primes expected from a seed come from an
// independent prime search (tests/common/reference_primes.hpp: Park-Miller
// draws, trial division, the strong test to the base 2 through GMP). Random
// operands come from a fixed seed that is printed; WORDCRYPT_TEST_SEED
// overrides it.

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"
#include "wordcrypt/rsa/rsagenerate_internal.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"
#include "wordcrypt/support/randcard.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/reference_primes.hpp"
#include "tests/common/seed.hpp"

namespace {

using namespace wordcrypt;
using BigNum::BN;
using RSAKeys::RSAKeyType;
using wordcrypt::testing::DecimalText;
using wordcrypt::testing::FromDecimalText;
using wordcrypt::testing::FromMpz;
using wordcrypt::testing::GmpRandom;
using wordcrypt::testing::LiveNumbers;
using wordcrypt::testing::Mpz;
using wordcrypt::testing::ReferenceRandomPrime;
using wordcrypt::testing::RtsLine;
using wordcrypt::testing::RunInChild;

constexpr std::uint64_t DefaultSeed = 65537;


// ---- References ------------------------------------------------------------------

// The console lines that key generation writes before deriving the key.
// `after` receives the generator's state after both prime searches.
std::string ProgressLines(std::uint32_t keylength, std::uint32_t seed, std::uint32_t* after = nullptr) {
    std::uint32_t state = seed;
    Mpz p, q;
    ReferenceRandomPrime(state, keylength / 2, p.get());
    ReferenceRandomPrime(state, keylength - keylength / 2, q.get());
    if (after != nullptr) *after = state;
    return "key length is " + std::to_string(keylength) +
           "\r\n"
           "Looking for first prime\r\n"
           "Looking for second prime\r\n"
           "We have chosen two random primes,\r\n"
           "p = " +
           p.str() + "\r\nq = " + q.str() + "\r\n";
}

// A consistent key made with GMP from two primes, p the first.
struct GmpKey {
    Mpz n, e, d, p, q, dp, dq, qinv;

    GmpKey(const std::string& first, const std::string& second, unsigned long exponent) {
        mpz_set_str(p.get(), first.c_str(), 10);
        mpz_set_str(q.get(), second.c_str(), 10);
        mpz_mul(n.get(), p.get(), q.get());
        mpz_set_ui(e.get(), exponent);
        Mpz pm1, qm1, lambda;
        mpz_sub_ui(pm1.get(), p.get(), 1);
        mpz_sub_ui(qm1.get(), q.get(), 1);
        mpz_lcm(lambda.get(), pm1.get(), qm1.get());
        EXPECT_NE(mpz_invert(d.get(), e.get(), lambda.get()), 0);
        mpz_mod(dp.get(), d.get(), pm1.get());
        mpz_mod(dq.get(), d.get(), qm1.get());
        EXPECT_NE(mpz_invert(qinv.get(), q.get(), p.get()), 0);
    }

    RSAKeyType ToKey() const {
        return RSAKeyType{FromMpz(n.get()), FromMpz(e.get()),  FromMpz(d.get()),  FromMpz(p.get()),
                          FromMpz(q.get()), FromMpz(dp.get()), FromMpz(dq.get()), FromMpz(qinv.get())};
    }
};

class RsaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RSAGenerate::Init();
        RSA::Init();
    }
};

// ---- The key record ----------------------------------------------------------------

TEST_F(RsaTest, DiscardKeyReleasesAllEightNumbers) {
    const GmpKey gmp("61", "53", 17);
    const std::uint32_t before = LiveNumbers();
    const RSAKeyType key = gmp.ToKey();
    EXPECT_EQ(LiveNumbers(), before + 8);
    RSAKeys::DiscardKey(key);
    EXPECT_EQ(LiveNumbers(), before);
    EXPECT_EQ(BigNum::ReadUsage().bytecount, 0U);
}

TEST_F(RsaTest, DiscardKeySkipsNilFields) {
    const std::uint32_t before = LiveNumbers();
    RSAKeys::DiscardKey(RSAKeyType{});
    RSAKeyType partial{};
    partial.q = BigNum::MakeBignum(5);
    partial.qinv = BigNum::MakeBignum(7);
    RSAKeys::DiscardKey(partial);
    EXPECT_EQ(LiveNumbers(), before);
}

// ---- Private helpers -------------------------------------------------------------

TEST_F(RsaTest, WriteCardWritesPlainDecimal) {
    const std::map<std::uint32_t, std::string> cases{
        {0, "0"}, {7, "7"}, {10, "10"}, {16, "16"}, {4294967295U, "4294967295"}};
    for (const auto& [value, text] : cases) {
        const auto run = RunInChild([value = value] { RSAGenerate::WriteCard(value); });
        EXPECT_EQ(run.out, text);
        EXPECT_EQ(run.status, 0);
    }
}

// Calls a two-argument helper on decimal texts, checking that it leaves only
// its result live.
template <typename Helper>
std::string Apply(Helper helper, const std::string& a, const std::string& b) {
    BN x = FromDecimalText(a);
    BN y = FromDecimalText(b);
    const std::uint32_t before = LiveNumbers();
    BN r = helper(x, y);
    EXPECT_EQ(LiveNumbers(), before + 1) << a << ", " << b;
    const std::string text = DecimalText(r);
    EXPECT_EQ(DecimalText(x), a);
    EXPECT_EQ(DecimalText(y), b);
    BigNum::Discard(r);
    BigNum::Discard(x);
    BigNum::Discard(y);
    return text;
}

TEST_F(RsaTest, HelpersMatchHandComputedCases) {
    using namespace RSAGenerate;
    EXPECT_EQ(Apply(Inverse, "3", "7"), "5");
    EXPECT_EQ(Apply(exgcd, "3", "7"), "-2");
    EXPECT_EQ(Apply(Inverse, "65537", "10"), "3");
    EXPECT_EQ(Apply(exgcd, "65537", "10"), "3");
    EXPECT_EQ(Apply(exgcd, "12345", "1"), "0");
    EXPECT_EQ(Apply(exgcd, "10", "5"), "0");
    EXPECT_EQ(Apply(gcd, "6", "4"), "2");
    EXPECT_EQ(Apply(gcd, "4", "6"), "2");
    EXPECT_EQ(Apply(gcd, "9", "9"), "9");
    EXPECT_EQ(Apply(gcd, "17", "5"), "1");
    EXPECT_EQ(Apply(lcm, "4", "6"), "12");
    EXPECT_EQ(Apply(lcm, "9", "9"), "9");
    EXPECT_EQ(Apply(lcm, "1", "13"), "13");
}

// The coefficient x of the textbook extended Euclidean algorithm, in GMP:
// (oldR, R) := (a, m), (xold, x) := (1, 0); while oldR mod R is not zero,
// (oldR, R) := (R, oldR mod R) and (xold, x) := (x, xold - (oldR div R) x).
std::string TextbookExgcd(const Mpz& a, const Mpz& m) {
    Mpz oldR, R, xold, x, q, r, t;
    mpz_set(oldR.get(), a.get());
    mpz_set(R.get(), m.get());
    mpz_set_ui(xold.get(), 1);
    mpz_set_ui(x.get(), 0);
    for (;;) {
        mpz_tdiv_qr(q.get(), r.get(), oldR.get(), R.get());
        if (mpz_sgn(r.get()) == 0) return x.str();
        mpz_mul(t.get(), q.get(), x.get());
        mpz_sub(t.get(), xold.get(), t.get());
        mpz_swap(oldR.get(), R.get());
        mpz_swap(R.get(), r.get());
        mpz_swap(xold.get(), x.get());
        mpz_swap(x.get(), t.get());
    }
}

// Pairs that take the Euclidean algorithm its longest (consecutive Fibonacci
// numbers), first arguments larger than the second by many words, multiples
// and the smallest values, around word and limb sizes.
TEST_F(RsaTest, ExtendedEuclidMatchesTheTextbookCoefficientOnShapedPairs) {
    std::vector<std::pair<std::string, std::string>> pairs{
        {"1", "1"}, {"1", "2"}, {"2", "1"}, {"7", "3"}, {"3", "7"}, {"65537", "1"}, {"12", "18"}};
    for (const unsigned long k : {40UL, 47UL, 93UL, 94UL, 200UL, 500UL}) {
        Mpz f1, f2;
        mpz_fib2_ui(f2.get(), f1.get(), k);  // F(k), F(k - 1)
        pairs.emplace_back(f2.str(), f1.str());
        pairs.emplace_back(f1.str(), f2.str());
    }
    for (const unsigned long bits : {31UL, 32UL, 63UL, 64UL, 65UL, 128UL, 511UL}) {
        Mpz big, small, multiple;
        mpz_ui_pow_ui(big.get(), 2, bits);
        mpz_sub_ui(big.get(), big.get(), 1);
        mpz_set_ui(small.get(), 65537);
        mpz_mul_ui(multiple.get(), small.get(), 12345);
        pairs.emplace_back(big.str(), small.str());
        pairs.emplace_back(small.str(), big.str());
        pairs.emplace_back(multiple.str(), small.str());
        mpz_mul_2exp(multiple.get(), big.get(), 700);
        mpz_add_ui(multiple.get(), multiple.get(), 3);
        pairs.emplace_back(multiple.str(), big.str());
    }
    for (const auto& [a, m] : pairs) {
        const Mpz ma(a), mm(m);
        EXPECT_EQ(Apply(RSAGenerate::exgcd, a, m), TextbookExgcd(ma, mm)) << a << ", " << m;
        Mpz g;
        mpz_gcd(g.get(), ma.get(), mm.get());
        EXPECT_EQ(Apply(RSAGenerate::gcd, a, m), g.str()) << a << ", " << m;
        Mpz inverse;
        if (mpz_invert(inverse.get(), ma.get(), mm.get()) != 0 && mpz_cmp_ui(mm.get(), 1) > 0) {
            EXPECT_EQ(Apply(RSAGenerate::Inverse, a, m), inverse.str()) << a << ", " << m;
        }
    }
}

TEST_F(RsaTest, HelpersAgreeWithGmpOnMultiWordNumbers) {
    GmpRandom random(DefaultSeed, 0);
    for (int i = 0; i < 60; ++i) {
        Mpz a, m, common;
        mpz_urandomb(a.get(), random.get(), 1 + static_cast<mp_bitcnt_t>(i * 5));
        mpz_urandomb(m.get(), random.get(), 1 + static_cast<mp_bitcnt_t>(300 - i * 4));
        mpz_urandomb(common.get(), random.get(), static_cast<mp_bitcnt_t>(i % 40));
        mpz_add_ui(common.get(), common.get(), 1);
        mpz_add_ui(a.get(), a.get(), 1);
        mpz_add_ui(m.get(), m.get(), 1);
        if (i % 2 == 0) {  // give half of the pairs a large common factor
            mpz_mul(a.get(), a.get(), common.get());
            mpz_mul(m.get(), m.get(), common.get());
        }
        Mpz g, l;
        mpz_gcd(g.get(), a.get(), m.get());
        mpz_lcm(l.get(), a.get(), m.get());
        EXPECT_EQ(Apply(RSAGenerate::gcd, a.str(), m.str()), g.str());
        EXPECT_EQ(Apply(RSAGenerate::lcm, a.str(), m.str()), l.str());

        // a x = gcd (mod m) with -m < x < m.
        Mpz x(Apply(RSAGenerate::exgcd, a.str(), m.str()));
        Mpz ax, gm;
        mpz_mul(ax.get(), a.get(), x.get());
        mpz_mod(ax.get(), ax.get(), m.get());
        mpz_mod(gm.get(), g.get(), m.get());
        EXPECT_EQ(mpz_cmp(ax.get(), gm.get()), 0) << a.str() << ", " << m.str();
        EXPECT_LT(mpz_cmpabs(x.get(), m.get()), 0);
        EXPECT_EQ(x.str(), TextbookExgcd(a, m)) << a.str() << ", " << m.str();

        Mpz inverse;
        if (mpz_invert(inverse.get(), a.get(), m.get()) != 0 && mpz_cmp_ui(m.get(), 1) > 0) {
            EXPECT_EQ(Apply(RSAGenerate::Inverse, a.str(), m.str()), inverse.str());
        }
    }
}

// ---- Key generation --------------------------------------------------------------

// Runs key generation from `seed` in a child that writes, after the
// progress lines, "key", the generator's state, the eight fields, two round
// trips (n - 1 and a random message below n) and the growth of the usage
// count after generation and after DiscardKey.
struct Generated {
    std::string progress;
    std::map<std::string, std::string> fields;
    int status;
};

Generated Generate(std::uint32_t keylength, std::uint32_t seed) {
    const auto run = RunInChild([keylength, seed] {
        RandCard::seed = seed;
        const std::uint32_t before = LiveNumbers();
        const RSAKeyType key = RSAGenerate::RSA_Generate(keylength);
        const std::uint32_t after = LiveNumbers();
        auto put = [](const char* name, BN value) {
            Console::WriteText(name);
            Console::WriteChar(' ');
            BigNum::WriteBignum(value);
            Console::WriteLn();
        };
        Console::WriteText("key");
        Console::WriteLn();
        Console::WriteText("seed " + std::to_string(RandCard::seed));
        Console::WriteLn();
        put("n", key.n);
        put("e", key.public_);
        put("d", key.private_);
        put("p", key.p);
        put("q", key.q);
        put("dp", key.dp);
        put("dq", key.dq);
        put("qinv", key.qinv);
        BN top = BigNum::CopyBN(key.n);
        BigNum::Decr(top);
        BN random = BigNum::Rand(keylength);
        BN quotient = nullptr;
        BN message = nullptr;
        BigNum::Divide(random, key.n, quotient, message);
        BigNum::Discard(quotient);
        BigNum::Discard(random);
        for (BN m : {top, message}) {
            BN c = RSA::Encrypt(m, key);
            BN back = RSA::Decrypt(c, key);
            put("m", m);
            put("c", c);
            put("back", back);
            BigNum::Discard(back);
            BigNum::Discard(c);
        }
        BigNum::Discard(message);
        BigNum::Discard(top);
        RSAKeys::DiscardKey(key);
        Console::WriteText("usage " + std::to_string(after - before) + " " +
                           std::to_string(LiveNumbers() - before));
        Console::WriteLn();
    });
    Generated g{"", {}, run.status};
    const std::size_t mark = run.out.find("key\r\n");
    g.progress = run.out.substr(0, mark);
    if (mark == std::string::npos) return g;
    std::istringstream rest(run.out.substr(mark + 5));
    std::string line;
    while (std::getline(rest, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
        line.pop_back();
        const std::size_t space = line.find(' ');
        // Later round-trip lines get the keys m2, c2, back2.
        std::string name = line.substr(0, space);
        while (g.fields.count(name) != 0) name += "2";
        g.fields[name] = line.substr(space + 1);
    }
    return g;
}

void CheckKey(std::uint32_t keylength, std::uint32_t seed) {
    SCOPED_TRACE("keylength " + std::to_string(keylength) + ", seed " + std::to_string(seed));
    const Generated g = Generate(keylength, seed);
    ASSERT_EQ(g.status, 0);
    std::uint32_t after = 0;
    EXPECT_EQ(g.progress, ProgressLines(keylength, seed, &after));
    EXPECT_EQ(g.fields.at("seed"), std::to_string(after)) << "the generator's state after the searches";

    const Mpz n(g.fields.at("n")), e(g.fields.at("e")), d(g.fields.at("d")), p(g.fields.at("p")),
        q(g.fields.at("q")), dp(g.fields.at("dp")), dq(g.fields.at("dq")),
        qinv(g.fields.at("qinv"));
    EXPECT_GT(mpz_probab_prime_p(p.get(), 30), 0);
    EXPECT_GT(mpz_probab_prime_p(q.get(), 30), 0);
    EXPECT_LT(mpz_sizeinbase(p.get(), 2), 32 * (keylength / 2));
    EXPECT_LT(mpz_sizeinbase(q.get(), 2), 32 * (keylength - keylength / 2));

    Mpz product, pm1, qm1, lambda, t;
    mpz_mul(product.get(), p.get(), q.get());
    EXPECT_EQ(mpz_cmp(n.get(), product.get()), 0) << "n = p q";
    EXPECT_EQ(mpz_cmp_ui(e.get(), 65537), 0);
    mpz_sub_ui(pm1.get(), p.get(), 1);
    mpz_sub_ui(qm1.get(), q.get(), 1);
    mpz_lcm(lambda.get(), pm1.get(), qm1.get());
    mpz_mul(t.get(), d.get(), e.get());
    mpz_mod(t.get(), t.get(), lambda.get());
    EXPECT_EQ(mpz_cmp_ui(t.get(), 1), 0) << "d e mod lcm(p - 1, q - 1) = 1";
    EXPECT_GE(mpz_sgn(d.get()), 0);
    EXPECT_LT(mpz_cmp(d.get(), lambda.get()), 0);
    mpz_mod(t.get(), d.get(), pm1.get());
    EXPECT_EQ(mpz_cmp(dp.get(), t.get()), 0) << "dp = d mod (p - 1)";
    mpz_mod(t.get(), d.get(), qm1.get());
    EXPECT_EQ(mpz_cmp(dq.get(), t.get()), 0) << "dq = d mod (q - 1)";
    mpz_mul(t.get(), qinv.get(), q.get());
    mpz_mod(t.get(), t.get(), p.get());
    EXPECT_EQ(mpz_cmp_ui(t.get(), 1), 0) << "qinv q mod p = 1";
    EXPECT_GE(mpz_sgn(qinv.get()), 0);
    EXPECT_LT(mpz_cmp(qinv.get(), p.get()), 0);

    for (const char* suffix : {"", "2"}) {
        const Mpz m(g.fields.at(std::string("m") + suffix));
        const Mpz c(g.fields.at(std::string("c") + suffix));
        Mpz expected;
        mpz_powm(expected.get(), m.get(), e.get(), n.get());
        EXPECT_EQ(mpz_cmp(c.get(), expected.get()), 0) << "c = m^e mod n";
        EXPECT_EQ(g.fields.at(std::string("back") + suffix), m.str());
    }
    EXPECT_EQ(g.fields.at("usage"), "8 0");
}

TEST_F(RsaTest, GeneratedKeysOfTwoToFiveWordsSatisfyEveryRelation) {
    const std::uint32_t seeds[] = {1, 4242, 987654321, 2147483646U};
    for (std::uint32_t keylength = 2; keylength <= 5; ++keylength) {
        for (std::uint32_t seed : seeds) CheckKey(keylength, seed);
    }
}

TEST_F(RsaTest, GeneratedKeysOfSixteenToSixtyFourWordsSatisfyEveryRelation) {
    for (const std::uint32_t keylength : {16U, 32U, 64U}) {
        for (const std::uint32_t seed : {20240501U, 77U, 1999999999U}) CheckKey(keylength, seed);
    }
}

TEST_F(RsaTest, KeyLengthBelowTwoStopsBeforeWritingAnythingElse) {
    for (std::uint32_t keylength : {0U, 1U}) {
        const auto run = RunInChild([keylength] {
            static_cast<void>(RSAGenerate::RSA_Generate(keylength));
            Console::WriteText("not reached");
        });
        EXPECT_EQ(run.out, "ERROR: specified key size is too small.\r\n");
        EXPECT_EQ(run.status, 9);
    }
}

TEST_F(RsaTest, PublicExponentDividingPMinus1OrQMinus1StopsAfterTheProgressLines) {
    // Seeds found by a search with GMP over the same reference prime search:
    // from 48179 the first prime p of a 2-word key has 65537 | p - 1, from
    // 121293 the second prime q has 65537 | q - 1.
    struct Case {
        std::uint32_t seed;
        bool first;
    };
    for (const Case c : {Case{48179, true}, Case{121293, false}}) {
        std::uint32_t state = c.seed;
        Mpz p, q;
        ReferenceRandomPrime(state, 1, p.get());
        ReferenceRandomPrime(state, 1, q.get());
        EXPECT_EQ(mpz_fdiv_ui(c.first ? p.get() : q.get(), 65537), 1U);

        const auto run = RunInChild([seed = c.seed] {
            RandCard::seed = seed;
            static_cast<void>(RSAGenerate::RSA_Generate(2));
            Console::WriteText("not reached");
        });
        EXPECT_EQ(run.out, ProgressLines(2, c.seed) + "Poorly chosen e. Try again.\r\n");
        EXPECT_EQ(run.status, 9);
    }
}

// ---- Key generation that reports instead of stopping ------------------------------

// What GenerateKey passed to its progress callback, one entry per call.
struct ProgressCall {
    RSAGenerate::Step step;
    std::string p;  // decimal text, empty for nullptr
    std::string q;
};

RSAGenerate::Progress Recorder(std::vector<ProgressCall>& calls) {
    return [&calls](RSAGenerate::Step step, BN p, BN q) {
        calls.push_back({step, p == nullptr ? "" : DecimalText(p), q == nullptr ? "" : DecimalText(q)});
    };
}

bool AllNil(const RSAKeyType& key) {
    for (BN field : {key.n, key.public_, key.private_, key.p, key.q, key.dp, key.dq, key.qinv})
        if (field != nullptr) return false;
    return true;
}

TEST_F(RsaTest, GenerateKeyReportsAPoorlyChosenEReleasesItsNumbersAndTheNextAttemptSucceeds) {
    using RSAGenerate::Outcome;
    using RSAGenerate::Step;
    // The seeds of the stop test above: 65537 | p - 1 from 48179, 65537 | q - 1
    // from 121293.
    for (const std::uint32_t seed : {48179U, 121293U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::uint32_t state = seed;
        Mpz p1, q1, p2, q2;
        for (mpz_ptr prime : {p1.get(), q1.get(), p2.get(), q2.get()}) ReferenceRandomPrime(state, 1, prime);
        ASSERT_NE(mpz_fdiv_ui(p2.get(), 65537), 1U);
        ASSERT_NE(mpz_fdiv_ui(q2.get(), 65537), 1U);

        const BigNum::BNUsageCounts usage = BigNum::BNUsage();
        const std::uint64_t blocks = Heap::BlocksInUse();
        RandCard::seed = seed;
        std::vector<ProgressCall> calls;
        const RSAGenerate::Generated failed = RSAGenerate::GenerateKey(2, Recorder(calls));
        EXPECT_EQ(failed.outcome, Outcome::PoorlyChosenE);
        EXPECT_TRUE(AllNil(failed.key));
        EXPECT_EQ(BigNum::BNUsage().numbers, usage.numbers);
        EXPECT_EQ(BigNum::BNUsage().bytes, usage.bytes);
        EXPECT_EQ(Heap::BlocksInUse(), blocks);
        ASSERT_EQ(calls.size(), 3U);
        EXPECT_EQ(calls[0].step, Step::SeekingFirstPrime);
        EXPECT_EQ(calls[0].p + calls[0].q, "");
        EXPECT_EQ(calls[1].step, Step::SeekingSecondPrime);
        EXPECT_EQ(calls[1].p + calls[1].q, "");
        EXPECT_EQ(calls[2].step, Step::PrimesChosen);
        EXPECT_EQ(calls[2].p, p1.str());
        EXPECT_EQ(calls[2].q, q1.str());

        const RSAGenerate::Generated made = RSAGenerate::GenerateKey(2, {});
        ASSERT_EQ(made.outcome, Outcome::Made);
        EXPECT_EQ(BigNum::BNUsage().numbers, usage.numbers + 8);
        EXPECT_EQ(DecimalText(made.key.p), p2.str());
        EXPECT_EQ(DecimalText(made.key.q), q2.str());
        const GmpKey expected(p2.str(), q2.str(), 65537);
        EXPECT_EQ(DecimalText(made.key.n), expected.n.str());
        EXPECT_EQ(DecimalText(made.key.public_), "65537");
        EXPECT_EQ(DecimalText(made.key.private_), expected.d.str());
        EXPECT_EQ(DecimalText(made.key.dp), expected.dp.str());
        EXPECT_EQ(DecimalText(made.key.dq), expected.dq.str());
        EXPECT_EQ(DecimalText(made.key.qinv), expected.qinv.str());
        RSAKeys::DiscardKey(made.key);
        EXPECT_EQ(BigNum::BNUsage().numbers, usage.numbers);
        EXPECT_EQ(Heap::BlocksInUse(), blocks);
    }
}

// Keys made on eight threads at once draw their primes from disjoint parts
// of the one random sequence: among 160 keys of 8 words no prime occurs
// twice (a shared prime would let one gcd factor both keys).
TEST_F(RsaTest, KeysGeneratedOnEightThreadsAtOnceShareNoPrime) {
    constexpr int Threads = 8;
    constexpr int KeysPerThread = 20;
    RandCard::seed = 1;
    std::vector<std::vector<RSAKeyType>> made(Threads);
    {
        std::vector<std::jthread> workers;
        for (auto& keys : made)
            workers.emplace_back([&keys] {
                while (keys.size() < KeysPerThread) {
                    const RSAGenerate::Generated g = RSAGenerate::GenerateKey(8, {});
                    if (g.outcome == RSAGenerate::Outcome::Made) keys.push_back(g.key);
                }
            });
    }
    std::map<std::string, int> seen;
    for (const auto& keys : made) {
        for (const RSAKeyType& key : keys) {
            ++seen[DecimalText(key.p)];
            ++seen[DecimalText(key.q)];
            RSAKeys::DiscardKey(key);
        }
    }
    for (const auto& [prime, count] : seen) EXPECT_EQ(count, 1) << prime;
    EXPECT_EQ(seen.size(), 2U * Threads * KeysPerThread);
}

TEST_F(RsaTest, GenerateKeyBelowTwoWordsDrawsNothingAndMakesNothing) {
    for (const std::uint32_t keylength : {0U, 1U}) {
        RandCard::seed = 777;
        const std::uint32_t before = LiveNumbers();
        std::vector<ProgressCall> calls;
        const RSAGenerate::Generated g = RSAGenerate::GenerateKey(keylength, Recorder(calls));
        EXPECT_EQ(g.outcome, RSAGenerate::Outcome::TooShort);
        EXPECT_TRUE(AllNil(g.key));
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(LiveNumbers(), before);
        EXPECT_EQ(RandCard::seed, 777U);
    }
}

TEST_F(RsaTest, GenerateKeyWritesNothingAndNeverStops) {
    const auto run = RunInChild([] {
        for (const std::uint32_t keylength : {1U, 2U, 2U}) {
            RandCard::seed = 48179;
            const RSAGenerate::Generated g = RSAGenerate::GenerateKey(keylength, {});
            RSAKeys::DiscardKey(g.key);
        }
        RandCard::seed = 121293;
        std::vector<ProgressCall> calls;
        RSAKeys::DiscardKey(RSAGenerate::GenerateKey(2, Recorder(calls)).key);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

// ---- Encryption and decryption ------------------------------------------------------

// Encrypts and decrypts m with key, checking both against GMP's modular
// powers (to e, and to d modulo n); returns the decrypted text.
std::string RoundTrip(const GmpKey& gmp, const RSAKeyType& key, const Mpz& m) {
    BN message = FromMpz(m.get());
    const std::uint32_t before = LiveNumbers();
    BN c = RSA::Encrypt(message, key);
    EXPECT_EQ(LiveNumbers(), before + 1);
    Mpz expected;
    mpz_powm(expected.get(), m.get(), gmp.e.get(), gmp.n.get());
    EXPECT_EQ(DecimalText(c), expected.str()) << "m = " << m.str();
    BN back = RSA::Decrypt(c, key);
    EXPECT_EQ(LiveNumbers(), before + 2);
    Mpz plain;
    mpz_powm(plain.get(), expected.get(), gmp.d.get(), gmp.n.get());
    const std::string text = DecimalText(back);
    EXPECT_EQ(text, plain.str()) << "CRT against c^d mod n, m = " << m.str();
    BigNum::Discard(back);
    BigNum::Discard(c);
    BigNum::Discard(message);
    return text;
}

TEST_F(RsaTest, DecryptInvertsEncryptOnEdgeAndRandomMessages) {
    // Known primes next to 2^31, 2^64 and 2^256 (2^256 - 189 and 2^255 - 19
    // among them), of like sizes within a key so that random messages fall
    // on both sides of m mod p < m mod q.
    struct KeyCase {
        std::string p, q;
    };
    const KeyCase keys[] = {
        {"2147483659", "2147483693"},  // p < q
        {"18446744073709551629", "18446744073709551557"},
        {"115792089237316195423570985008687907853269984665640564039457584007913129640233",
         "57896044618658097711785492504343953926634992332820282019728792003956564820063"},
    };
    GmpRandom random(DefaultSeed, 2024);
    for (const KeyCase& k : keys) {
        Mpz p(k.p), q(k.q);
        ASSERT_GT(mpz_probab_prime_p(p.get(), 30), 0) << k.p;
        ASSERT_GT(mpz_probab_prime_p(q.get(), 30), 0) << k.q;
        const GmpKey gmp(k.p, k.q, 65537);
        const RSAKeyType key = gmp.ToKey();

        std::vector<std::string> messages{"0", "1"};
        Mpz top;
        mpz_sub_ui(top.get(), gmp.n.get(), 1);
        messages.push_back(top.str());
        bool below = false;  // seen m mod p < m mod q
        bool above = false;  // seen m mod p >= m mod q
        for (int i = 0; i < 12 || !below || !above; ++i) {
            Mpz m;
            mpz_urandomm(m.get(), random.get(), gmp.n.get());
            Mpz a, b;
            mpz_mod(a.get(), m.get(), p.get());
            mpz_mod(b.get(), m.get(), q.get());
            (mpz_cmp(a.get(), b.get()) < 0 ? below : above) = true;
            messages.push_back(m.str());
        }
        for (const std::string& text : messages) {
            const Mpz m(text);
            EXPECT_EQ(RoundTrip(gmp, key, m), text) << "p = " << k.p;
        }

        // A message at or above n comes back reduced modulo n.
        Mpz large, reduced;
        mpz_mul_ui(large.get(), gmp.n.get(), 3);
        mpz_add_ui(large.get(), large.get(), 12345);
        mpz_mod(reduced.get(), large.get(), gmp.n.get());
        EXPECT_EQ(RoundTrip(gmp, key, large), reduced.str());
        EXPECT_EQ(RoundTrip(gmp, key, gmp.n), "0");
        RSAKeys::DiscardKey(key);
    }
}

// The primes of 2048-bit keys (16 limbs each) take the processor's fastest
// path for the two half-size powers; these keys sit at its edges: primes
// just above 2^960 (the shortest of 16 limbs) and just below 2^1024 (digits
// of all ones), either one the larger, and messages that are 0 modulo one
// prime; operands that path does not take (an even p, a negative c) give the
// same formula's result.
TEST_F(RsaTest, DecryptOfKeysWithPrimesOfSixteenLimbsMatchesGmp) {
    const auto primeNear = [](unsigned bits, bool below) {
        Mpz x;
        mpz_ui_pow_ui(x.get(), 2, bits);
        if (below) {
            mpz_sub_ui(x.get(), x.get(), 1);
            while (mpz_probab_prime_p(x.get(), 30) == 0) mpz_sub_ui(x.get(), x.get(), 2);
        } else {
            mpz_nextprime(x.get(), x.get());
        }
        return x.str();
    };
    const std::string low = primeNear(960, false);
    const std::string high = primeNear(1024, true);
    Mpz lowNext(low);
    mpz_nextprime(lowNext.get(), lowNext.get());
    Mpz highPrev(high);
    mpz_sub_ui(highPrev.get(), highPrev.get(), 2);
    while (mpz_probab_prime_p(highPrev.get(), 30) == 0) mpz_sub_ui(highPrev.get(), highPrev.get(), 2);
    const std::pair<std::string, std::string> keys[] = {
        {high, low}, {low, high}, {high, highPrev.str()}, {low, lowNext.str()}};
    GmpRandom random(DefaultSeed, 1024);
    for (const auto& [p, q] : keys) {
        const GmpKey gmp(p, q, 65537);
        const RSAKeyType key = gmp.ToKey();
        std::vector<std::string> messages{"0", "1", "2", p, q};
        Mpz top;
        mpz_sub_ui(top.get(), gmp.n.get(), 1);
        messages.push_back(top.str());
        for (int i = 0; i < 4; ++i) {
            Mpz m;
            mpz_urandomm(m.get(), random.get(), gmp.n.get());
            messages.push_back(m.str());
        }
        for (const std::string& text : messages) {
            const Mpz m(text);
            EXPECT_EQ(RoundTrip(gmp, key, m), text) << "p = " << p << ", q = " << q;
        }
        RSAKeys::DiscardKey(key);
    }

    // An inconsistent key whose p is even leaves that path: the result is
    // still m2 + q ((qinv (m1 - m2)) mod p) with m1 = c^dp mod p.
    Mpz even(high);
    mpz_add_ui(even.get(), even.get(), 1);
    const GmpKey gmp(low, high, 65537);
    RSAKeyType key = gmp.ToKey();
    BigNum::Discard(key.p);
    key.p = FromMpz(even.get());
    Mpz c, m1, m2, h, expected;
    mpz_urandomm(c.get(), random.get(), gmp.n.get());
    mpz_powm(m1.get(), c.get(), gmp.dp.get(), even.get());
    mpz_powm(m2.get(), c.get(), gmp.dq.get(), gmp.q.get());
    mpz_sub(h.get(), m1.get(), m2.get());
    mpz_mul(h.get(), h.get(), gmp.qinv.get());
    mpz_mod(h.get(), h.get(), even.get());
    mpz_mul(h.get(), h.get(), gmp.q.get());
    mpz_add(expected.get(), m2.get(), h.get());
    BN cipher = FromMpz(c.get());
    BN plain = RSA::Decrypt(cipher, key);
    EXPECT_EQ(DecimalText(plain), expected.str());
    BigNum::Discard(plain);
    BigNum::Discard(cipher);
    RSAKeys::DiscardKey(key);

    // A negative c (outside the contract) leaves that path too: the powers
    // follow Divide's remainder rule, m1 = -(|c|^dp mod p) for the odd dp.
    const GmpKey consistent(low, high, 65537);
    key = consistent.ToKey();
    Mpz negative;
    mpz_urandomm(negative.get(), random.get(), consistent.n.get());
    mpz_neg(negative.get(), negative.get());
    ASSERT_NE(mpz_odd_p(consistent.dp.get()), 0);
    ASSERT_NE(mpz_odd_p(consistent.dq.get()), 0);
    mpz_abs(c.get(), negative.get());
    mpz_powm(m1.get(), c.get(), consistent.dp.get(), consistent.p.get());
    mpz_neg(m1.get(), m1.get());
    mpz_powm(m2.get(), c.get(), consistent.dq.get(), consistent.q.get());
    mpz_neg(m2.get(), m2.get());
    mpz_sub(h.get(), m1.get(), m2.get());
    mpz_mul(h.get(), h.get(), consistent.qinv.get());
    mpz_mod(h.get(), h.get(), consistent.p.get());
    mpz_mul(h.get(), h.get(), consistent.q.get());
    mpz_add(expected.get(), m2.get(), h.get());
    cipher = FromMpz(negative.get());
    plain = RSA::Decrypt(cipher, key);
    EXPECT_EQ(DecimalText(plain), expected.str()) << "c = " << negative.str();
    BigNum::Discard(plain);
    BigNum::Discard(cipher);
    RSAKeys::DiscardKey(key);
}

// Encryption and decryption begin with the copies that ModularPower makes,
// so an exhausted heap stops them with CopyBN's message, also where the
// 16-limb primes of a 2048-bit key take the processor's own path for the two
// half-size powers.
TEST_F(RsaTest, EncryptAndDecryptOnAnExhaustedHeapReportAsCopyBN) {
    const auto primeAbove = [](unsigned bits, unsigned long offset) {
        Mpz x;
        mpz_ui_pow_ui(x.get(), 2, bits);
        mpz_add_ui(x.get(), x.get(), offset);
        mpz_nextprime(x.get(), x.get());
        return x.str();
    };
    const std::pair<std::string, std::string> primes[] = {{"61", "53"},
                                                          {primeAbove(1023, 0), primeAbove(1022, 12345)}};
    for (const auto& [p, q] : primes) {
        const GmpKey gmp(p, q, 65537);
        for (const bool decrypt : {false, true}) {
            const auto run = RunInChild([&gmp, decrypt] {
                const RSAKeyType key = gmp.ToKey();
                BN message = FromDecimalText("2");
                Heap::Testing::FailAfter(0);
                if (decrypt) {
                    RSA::Decrypt(message, key);
                } else {
                    RSA::Encrypt(message, key);
                }
                Console::WriteString("not stopped");
            });
            EXPECT_EQ(run.status, 9) << "p = " << p << (decrypt ? ", Decrypt" : ", Encrypt");
            EXPECT_EQ(run.out, "\r\nOUT OF MEMORY\r\n" + RtsLine(3, "invalid location"))
                << "p = " << p << (decrypt ? ", Decrypt" : ", Encrypt");
        }
    }
}

TEST_F(RsaTest, DecryptCorrectsANegativeDifferenceOnTheToyKey) {
    // p = 61, q = 53, e = 17: d = 413 modulo lcm(60, 52) = 780, dp = 53,
    // dq = 49, qinv = 38. For m = 65, m mod 61 = 4 < m mod 53 = 12; for
    // m = 60, 60 > 7.
    const GmpKey gmp("61", "53", 17);
    EXPECT_EQ(gmp.d.str(), "413");
    EXPECT_EQ(gmp.qinv.str(), "38");
    const RSAKeyType key = gmp.ToKey();
    for (int m = 0; m < 3233; ++m) {
        const Mpz message(std::to_string(m));
        EXPECT_EQ(RoundTrip(gmp, key, message), std::to_string(m));
    }
    RSAKeys::DiscardKey(key);
}

}  // namespace
