// SPDX-License-Identifier: Apache-2.0
// Number's integer interface against GMP: bit operations and shifts on the
// two's-complement value, operators with built-in integers, conversions
// (text in every base, bytes, built-in types, double), number theory and the
// Baillie-PSW test, on random values of both signs and of 0 to 8,000 bits
// (runs of equal bits included), with the edge tables gmpxx users meet; the
// heap cost of the integer operators, concurrent reads of one Number, and the
// stream operators. Every test leaves the live numbers and the heap as it
// found them.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/integer_internal.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/primes/bpsw_internal.hpp"
#include "wordcrypt/wordcrypt.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using testing::GmpRandom;
using testing::Mpz;
using namespace wordcrypt::literals;

// Every suite below inherits a leak check: SetUp records how many numbers and heap blocks exist,
// the test body runs, and TearDown compares. The body's locals are already destroyed when TearDown
// runs, so a difference means that something outlived the test. State that lives on after the
// first call, such as a static Number in a helper, would therefore fail the test that first
// creates it.
class NumberTest : public ::testing::Test {
protected:
    void SetUp() override {
        numbers_ = live_numbers();
        blocks_ = Heap::BlocksInUse();
    }
    void TearDown() override {
        // Both checks are EXPECT, so a count of numbers that is off does not hide the heap figure;
        // together they tell a forgotten Number from a block that leaked elsewhere.
        EXPECT_EQ(live_numbers(), numbers_) << "numbers left alive";
        EXPECT_EQ(Heap::BlocksInUse(), blocks_) << "heap blocks leaked";
    }

private:
    // Baselines rather than expected totals: what was alive before the test began is allowed to
    // stay.
    std::uint32_t numbers_ = 0;
    std::uint64_t blocks_ = 0;
};

// The empty subclasses exist for their names, since TEST_F uses the class as the suite name; a
// filter such as NumberBits.* then runs one group, with the leak check inherited.
class NumberBits : public NumberTest {};
class NumberIntegers : public NumberTest {};
class NumberConversions : public NumberTest {};
class NumberTheory : public NumberTest {};
class NumberPrimes : public NumberTest {};
class NumberCost : public NumberTest {};
class NumberThreads : public NumberTest {};
class NumberStreams : public NumberTest {};

// GMP's value as a Number, through lower-case hex text.
Number Of(mpz_srcptr x) { return Number::from_string(testing::TextOf(x, 16), 16); }
Number Of(const Mpz& x) { return Of(x.get()); }

// GMP's upper-case hex, the Number's default hex text.
std::string Hex(const Mpz& x) { return x.text(-16); }

// Random values of both signs, 0 to 8,000 bits; every fourth one from
// mpz_rrandomb (long runs of ones and zeros, which stress borrows and
// carries across limbs), sizes near limb boundaries among them.
std::vector<std::string> RandomValues(std::uint64_t salt, std::size_t count, unsigned maxBits = 8000) {
    // The salts passed to this helper (1, 3, 4, 5, 6, 7, 9) and those used beside the same first
    // argument elsewhere (2, 8, 10, 23) are all different. Keep a new one distinct, so that two
    // tests do not ask for the same sequence.
    GmpRandom random(20261230, salt);
    std::vector<std::string> values;
    // The first 15 values take their size from this table, the rest draw one. Sizes are capped at
    // maxBits, so with maxBits = 300 the five entries from 2047 on all become 300. A count below
    // 15 drops the last entries, maxBits among them.
    const unsigned edges[] = {0, 1, 63, 64, 65, 127, 128, 129, 255, 256, 2047, 2048, 2049, 4096, maxBits};
    for (std::size_t i = 0; i < count; ++i) {
        Mpz v;
        const unsigned bits = i < std::size(edges) ? std::min(edges[i], maxBits)
                                                   : static_cast<unsigned>(gmp_urandomm_ui(random.get(), maxBits + 1));
        // Index 0 asks for 0 bits and gives the value 0, so zero is in the list whenever count is
        // not 0. For mpz_urandomb the size is an upper bound, as its leading bits may come out 0.
        // Of the table's sizes 64, 129 and 2048 (indices 3, 7 and 11) get the long runs.
        if (i % 4 == 3) {
            mpz_rrandomb(v.get(), random.get(), bits);
        } else {
            mpz_urandomb(v.get(), random.get(), bits);
        }
        // A coin toss for the sign; negating 0 leaves 0, so no "-0" text arises here.
        if (gmp_urandomb_ui(random.get(), 1) != 0) mpz_neg(v.get(), v.get());
        // Text rather than Mpz objects: each test parses its own copy, may change it freely and
        // can print the same string in its trace.
        values.push_back(v.text(16));
    }
    return values;
}

std::size_t Cases(std::size_t fallback) { return static_cast<std::size_t>(testing::TestCases(fallback)); }

// ---- Bits ----------------------------------------------------------------------------

TEST_F(NumberBits, LogicOperatorsAndShiftsAgreeWithGmpOnRandomSignedValues) {
    const std::vector<std::string> values = RandomValues(1, Cases(120));
    GmpRandom random(20261230, 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& xs = values[i];
        // Multiplying by 7 pairs values of unrelated sizes. With 120 values each serves once as
        // partner, because 7 and 120 share no factor, and none meets itself, because 6i + 3 is odd
        // and cannot be a multiple of 120. Index 0 is paired with 3, index 17 with 122 mod 120 =
        // 2.
        const std::string& ys = values[(i * 7 + 3) % values.size()];
        SCOPED_TRACE(xs + " and " + ys);
        Mpz x, y, r;
        mpz_set_str(x.get(), xs.c_str(), 16);
        mpz_set_str(y.get(), ys.c_str(), 16);
        const Number a = Of(x), b = Of(y);
        mpz_and(r.get(), x.get(), y.get());
        EXPECT_EQ((a & b).to_string(16), Hex(r));
        mpz_ior(r.get(), x.get(), y.get());
        EXPECT_EQ((a | b).to_string(16), Hex(r));
        mpz_xor(r.get(), x.get(), y.get());
        EXPECT_EQ((a ^ b).to_string(16), Hex(r));
        mpz_com(r.get(), x.get());
        EXPECT_EQ((~a).to_string(16), Hex(r));
        // Whole-limb shifts (0, 64, 128) move limbs without mixing bits, while 1, 63 and 65 carry
        // bits between neighbours. The random count reaches 8999, past the longest value, so a
        // right shift can use up every bit and leave 0 or -1.
        const unsigned long shifts[] = {0, 1, 63, 64, 65, 128, gmp_urandomm_ui(random.get(), 9000)};
        for (const unsigned long k : shifts) {
            mpz_mul_2exp(r.get(), x.get(), k);
            EXPECT_EQ((a << k).to_string(16), Hex(r)) << "<< " << k;
            // The floor division is the one that matches an arithmetic shift: -5 >> 1 is -3,
            // whereas truncation would give -2.
            mpz_fdiv_q_2exp(r.get(), x.get(), k);
            EXPECT_EQ((a >> k).to_string(16), Hex(r)) << ">> " << k;
            EXPECT_EQ(a.test_bit(k), mpz_tstbit(x.get(), k) != 0) << "bit " << k;
        }
        // A negative value has infinitely many one bits, which both sides express as the largest
        // count. The OR forces the expected value to 64 one bits for a negative x even if unsigned
        // long, GMP's return type, is narrower; for x >= 0 it adds nothing.
        EXPECT_EQ(a.popcount(), static_cast<std::uint64_t>(mpz_popcount(x.get())) |
                                    (mpz_sgn(x.get()) < 0 ? std::numeric_limits<std::uint64_t>::max() : 0));
        // Zero has no lowest one bit, so the largest 64-bit value is expected in its place. For
        // any other x the position is the same for x and -x.
        EXPECT_EQ(a.trailing_zeros(), mpz_sgn(x.get()) == 0 ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(mpz_scan1(x.get(), 0)));
        // The bit position goes up to 8099, beyond the longest value. Setting such a bit lengthens
        // a positive number but changes nothing in a negative one, where it is already 1. The
        // clear then acts on the same c, so it always meets a set bit; on a negative number it can
        // lengthen the magnitude. r follows the same two steps.
        Number c = a;
        const unsigned long bit = gmp_urandomm_ui(random.get(), 8100);
        c.set_bit(bit);
        mpz_set(r.get(), x.get());
        mpz_setbit(r.get(), bit);
        EXPECT_EQ(c.to_string(16), Hex(r)) << "set_bit " << bit;
        c.clear_bit(bit);
        mpz_clrbit(r.get(), bit);
        EXPECT_EQ(c.to_string(16), Hex(r)) << "clear_bit " << bit;
    }
}

// The expected values come from the definition instead of from GMP, so a misreading shared by both
// libraries would still show. The rows centre on shifts that round toward minus infinity and on
// borrows that cross a limb.
TEST_F(NumberBits, NegativeValuesActAsInfiniteTwosComplement) {
    // Values by hand: -1 is all ones, -5 = ...11011, -2^64 = ...1 0{64}.
    struct Case {
        const char* expression;
        Number value;
        const char* expected;
    };
    // The magnitude of -2^64 is a zero limb below a limb of 1, so forming its two's complement has
    // to carry through the whole low limb.
    const Number m2_64 = -(Number(1) << 64);
    // Each result is computed while the table is built; the first column is only a label. Worked
    // bits: -5 & 7 is ...11011 & 00111 = 00011 = 3; -5 ^ -3 is ...11011 ^ ...11101 = 00110 = 6;
    // (-2^64 - 1) >> 64 lies just under -1 before rounding and so floors to -2.
    const Case cases[] = {
        {"-1 >> 1", Number(-1) >> 1, "-1"},
        {"-1 >> 10000", Number(-1) >> 10000, "-1"},
        {"-5 >> 1", Number(-5) >> 1, "-3"},
        {"-4 >> 1", Number(-4) >> 1, "-2"},
        {"-4 >> 2", Number(-4) >> 2, "-1"},
        {"-4 >> 3", Number(-4) >> 3, "-1"},
        {"5 >> 3", Number(5) >> 3, "0"},
        {"-2^64 >> 64", m2_64 >> 64, "-1"},
        {"(-2^64 - 1) >> 64", (m2_64 - 1) >> 64, "-2"},
        {"(-2^64 + 1) >> 64", (m2_64 + 1) >> 64, "-1"},
        {"-3 << 2", Number(-3) << 2, "-12"},
        {"-1 & 12", Number(-1) & 12, "12"},
        {"-5 & 7", Number(-5) & 7, "3"},
        {"-5 & -3", Number(-5) & Number(-3), "-7"},
        {"-5 | 2", Number(-5) | 2, "-5"},
        {"-5 | 4", Number(-5) | 4, "-1"},
        {"-5 ^ -3", Number(-5) ^ Number(-3), "6"},
        {"~0", ~Number(0), "-1"},
        {"~-1", ~Number(-1), "0"},
        {"-2^64 & 2^64", m2_64 & (Number(1) << 64), "18446744073709551616"},
        {"-2^64 & (2^64 - 1)", m2_64 & ((Number(1) << 64) - 1), "0"},
        {"-2^64 | (2^64 - 1)", m2_64 | ((Number(1) << 64) - 1), "-1"},
        {"-2^64 ^ -1", m2_64 ^ -1, "18446744073709551615"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.to_string(), c.expected) << c.expression;
    // A bit far beyond the stored length reads as the sign: 1 for any negative number.
    EXPECT_TRUE(Number(-1).test_bit(1000000));
    // -4 is ...11100, so bit 1 is 0 and bit 2 is 1. Testing the magnitude 100 would agree here;
    // the bit checks on -1 above and on the random negative values are what tell the two readings
    // apart.
    EXPECT_FALSE(Number(-4).test_bit(1));
    EXPECT_TRUE(Number(-4).test_bit(2));
    EXPECT_FALSE(m2_64.test_bit(63));
    EXPECT_TRUE(m2_64.test_bit(64));
    // -12 is ...10100, which ends in two zeros just as 12 = 1100 does.
    EXPECT_EQ(Number(-12).trailing_zeros(), 2U);
    Number x(-8);
    x.clear_bit(3);  // ...11000 -> ...10000
    EXPECT_EQ(x, -16);
    x.set_bit(2);  // ...10000 -> ...10100
    EXPECT_EQ(x, -12);
    // A negative count is an error of its own kind, reported as invalid_argument; it is neither
    // converted to a huge unsigned count nor taken as a shift the other way.
    EXPECT_THROW(static_cast<void>(Number(1) << -1), std::invalid_argument);
    EXPECT_THROW(static_cast<void>(Number(1) >> -1), std::invalid_argument);
    // The result would need 2^40 bits, which is 128 GiB, so the length has to be refused before
    // memory is requested.
    EXPECT_THROW(static_cast<void>(Number(1) << (std::uint64_t{1} << 40)), std::length_error);
    // Zero accepts the same count that was refused above: the limit concerns the size of the
    // result, not the count itself.
    EXPECT_EQ(Number(0) << (std::uint64_t{1} << 40), 0);
}

// ---- Built-in integers -----------------------------------------------------------------

template <class T>
void ExpectIntegerOperatorsAgree(const std::vector<std::string>& values, T small) {
    // s is GMP's copy of small, loaded according to the signedness of T: a negative value taken
    // through the unsigned branch would become a huge positive one. For 64-bit types the casts
    // rely on a long of 64 bits.
    Mpz s;
    if constexpr (std::is_signed_v<T>) {
        mpz_set_si(s.get(), static_cast<long>(small));
    } else {
        mpz_set_ui(s.get(), static_cast<unsigned long>(small));
    }
    for (const std::string& text : values) {
        Mpz x, r, q;
        mpz_set_str(x.get(), text.c_str(), 16);
        const Number a = Of(x);
        SCOPED_TRACE(text + " with " + s.str());
        mpz_add(r.get(), x.get(), s.get());
        EXPECT_EQ((a + small).to_string(16), Hex(r));
        EXPECT_EQ((small + a).to_string(16), Hex(r));
        mpz_sub(r.get(), x.get(), s.get());
        EXPECT_EQ((a - small).to_string(16), Hex(r));
        // r still holds x - s, so its negation is the expected s - x for the operator with the
        // built-in operand on the left.
        mpz_neg(r.get(), r.get());
        EXPECT_EQ((small - a).to_string(16), Hex(r));
        mpz_mul(r.get(), x.get(), s.get());
        EXPECT_EQ((a * small).to_string(16), Hex(r));
        EXPECT_EQ((small * a).to_string(16), Hex(r));
        mpz_and(r.get(), x.get(), s.get());
        EXPECT_EQ((a & small).to_string(16), Hex(r));
        EXPECT_EQ((small & a).to_string(16), Hex(r));
        mpz_ior(r.get(), x.get(), s.get());
        EXPECT_EQ((a | small).to_string(16), Hex(r));
        mpz_xor(r.get(), x.get(), s.get());
        EXPECT_EQ((small ^ a).to_string(16), Hex(r));
        // One GMP comparison of x with s serves all the relational checks. With the built-in on
        // the left the direction turns round: small < a holds exactly when order > 0.
        const int order = mpz_cmp(x.get(), s.get());
        EXPECT_EQ(a == small, order == 0);
        EXPECT_EQ(a < small, order < 0);
        EXPECT_EQ(small < a, order > 0);
        EXPECT_EQ(a >= small, order >= 0);
        if (mpz_sgn(s.get()) != 0) {
            // Truncating division is the rule of the built-in operators: -7 / 2 is -3 with
            // remainder -1, so the remainder takes the sign of the dividend. A floor division
            // would differ whenever the signs differ and the division is not exact.
            mpz_tdiv_qr(q.get(), r.get(), x.get(), s.get());
            EXPECT_EQ((a / small).to_string(16), Hex(q));
            EXPECT_EQ((a % small).to_string(16), Hex(r));
            Number c = a;
            c /= small;
            EXPECT_EQ(c.to_string(16), Hex(q));
        } else {
            // Division by zero must throw domain_error from both operators. The call with small =
            // 0 is the one that enters this branch.
            EXPECT_THROW(static_cast<void>(a / small), std::domain_error);
            EXPECT_THROW(static_cast<void>(a % small), std::domain_error);
        }
        if (mpz_sgn(x.get()) != 0) {
            // The built-in value is now the dividend. For an a of larger magnitude the quotient is
            // 0 and the remainder is small itself, sign included.
            mpz_tdiv_qr(q.get(), r.get(), s.get(), x.get());
            EXPECT_EQ((small / a).to_string(16), Hex(q));
            EXPECT_EQ((small % a).to_string(16), Hex(r));
        } else {
            EXPECT_THROW(static_cast<void>(small / a), std::domain_error);
        }
        // The compound forms run in a chain on one object, so each step starts from what the one
        // before left in place: ((x + s) * s) - s. With x = 1 and s = 7 that is 8, 56, 49. With x
        // = -7 and s = 7 the chain passes through zero, which must not keep a sign.
        Number c = a;
        c += small;
        c *= small;
        c -= small;
        mpz_add(r.get(), x.get(), s.get());
        mpz_mul(r.get(), r.get(), s.get());
        mpz_sub(r.get(), r.get(), s.get());
        EXPECT_EQ(c.to_string(16), Hex(r));
    }
}

TEST_F(NumberIntegers, OperatorsWithEveryIntegerTypeAgreeWithGmp) {
    // 300 bits, at most five limbs, keep the cost down, because the whole list is run once for
    // each built-in value below.
    std::vector<std::string> values = RandomValues(3, Cases(24), 300);
    for (const char* v : {"0", "1", "-1", "FFFFFFFFFFFFFFFF", "-FFFFFFFFFFFFFFFF", "10000000000000000", "-8000000000000000",
                          "7FFFFFFFFFFFFFFF", "-10000000000000000"}) {
        // These sit at limb and sign limits, so that adding 7 to 2^64 - 1 carries into a new limb
        // and adding -1 to 2^64 drops one. Several equal a built-in value used below (0, -1, the
        // int64 limits, the largest uint64), which makes the equality checks meet a true case as
        // well.
        values.emplace_back(v);
    }
    ExpectIntegerOperatorsAgree(values, 0);
    ExpectIntegerOperatorsAgree(values, -1);
    ExpectIntegerOperatorsAgree(values, 7);
    // The magnitude of this minimum, 2^63, does not fit in std::int64_t. An operator that negates
    // the signed value to get the magnitude would overflow, so the magnitude has to be formed in
    // unsigned arithmetic.
    ExpectIntegerOperatorsAgree(values, std::numeric_limits<std::int64_t>::min());
    ExpectIntegerOperatorsAgree(values, std::numeric_limits<std::int64_t>::max());
    ExpectIntegerOperatorsAgree(values, std::numeric_limits<std::uint64_t>::max());
    // 2^63 unsigned has the same 64 bits as the int64 minimum above, with the opposite sign; an
    // operator that loses the signedness of its operand fails one of the two calls.
    ExpectIntegerOperatorsAgree(values, std::uint64_t{1} << 63);
    ExpectIntegerOperatorsAgree(values, std::int8_t{-128});
    ExpectIntegerOperatorsAgree(values, std::uint16_t{65535});
    // A char counts as an integer here, with the value of its character code, and not as text.
    ExpectIntegerOperatorsAgree(values, 'A');
    ExpectIntegerOperatorsAgree(values, -2147483647L - 1);
}

TEST_F(NumberIntegers, IncrementsDecrementsAndUnaryForms) {
    Number a(-1);
    // The prefix forms return the new value and the postfix forms the old one, hence 0 from both
    // ++a and the a++ that follows, which leaves 1. Going from -1 to 0 and back also crosses the
    // change of sign.
    EXPECT_EQ(++a, 0);
    EXPECT_EQ(a++, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(--a, 0);
    EXPECT_EQ(a--, 0);
    EXPECT_EQ(a, -1);
    // All 64 bits are ones, so the increment carries into a second limb and the decrement borrows
    // it back.
    Number b = (Number(1) << 64) - 1;
    ++b;
    EXPECT_EQ(b.to_string(16), "10000000000000000");
    --b;
    EXPECT_EQ(b.to_string(16), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(+b, b);
    EXPECT_FALSE(static_cast<bool>(Number(0)));
    EXPECT_FALSE(static_cast<bool>(Number(-5) + 5));  // a flagged zero is 0
    EXPECT_TRUE(static_cast<bool>(Number(-5)));
    // The steps give 96, 24, 24, 280 and 281; the last line repeats them with built-in ints.
    Number c(12);
    c <<= 3;
    c >>= 2;
    c &= 0x1F;
    c |= 0x100;
    c ^= 1;
    EXPECT_EQ(c, ((((12 << 3) >> 2) & 0x1F) | 0x100) ^ 1);
    Number d = 5, e = 9;
    swap(d, e);
    EXPECT_EQ(d, 9);
    EXPECT_EQ(e, 5);
}

// ---- Conversions ---------------------------------------------------------------------

TEST_F(NumberConversions, TextInEveryBaseAgreesWithGmpBothWays) {
    const std::vector<std::string> values = RandomValues(4, Cases(60), 3000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Mpz x;
        mpz_set_str(x.get(), values[i].c_str(), 16);
        const Number a = Of(x);
        for (int base = 2; base <= 36; ++base) {
            // Bases 10, 16 and 36 run for every value, the others for one value in five. Index 0
            // also gets bases 5, 15, 20, 25, 30 and 35, index 1 gets 4, 9, 14 and so on, so any
            // five values in a row cover all bases from 2 to 36.
            if ((base + static_cast<int>(i)) % 5 != 0 && base != 10 && base != 16 && base != 36) continue;
            SCOPED_TRACE(values[i] + " base " + std::to_string(base));
            // GMP writes upper-case digits for a negative base, which corresponds to the second
            // argument of to_string being true. Reading takes either case in these bases.
            EXPECT_EQ(a.to_string(base, false), x.text(base));
            EXPECT_EQ(a.to_string(base, true), x.text(-base));
            EXPECT_EQ(Number::from_string(x.text(base), base), a);
            EXPECT_EQ(Number::from_string(x.text(-base), base), a);
        }
        // Base 0 reads C-style prefixes after the sign.
        const std::string sign = mpz_sgn(x.get()) < 0 ? "-" : "";
        Mpz m;
        mpz_abs(m.get(), x.get());
        // The prefix belongs between the sign and the digits, so the digits come from the
        // magnitude m; text made from x itself would read "0x-1f".
        EXPECT_EQ(Number::from_string(sign + "0x" + m.text(16), 0), a);
        EXPECT_EQ(Number::from_string(sign + "0B" + m.text(2), 0), a);
        EXPECT_EQ(Number::from_string(sign + "0" + m.text(8), 0), a);
        // Decimal digits without a leading zero, since base 0 would take such a zero for an octal
        // prefix.
        EXPECT_EQ(Number::from_string(m.str() == "0" ? "0" : sign + m.str(), 0), a);
    }
}

TEST_F(NumberConversions, BaseZeroPrefixesAndSignsFollowMpzSetStr) {
    struct Case {
        const char* text;
        const char* decimal;
    };
    // Values by hand.
    const Case cases[] = {
        {"0", "0"},        {"-0", "0"},      {"+0", "0"},         {"00", "0"},        {"0x0", "0"},
        {"0x1f", "31"},    {"0X1F", "31"},   {"-0x10", "-16"},    {"+0xff", "255"},   {"0b101", "5"},
        {"0B11", "3"},     {"-0b1", "-1"},   {"017", "15"},       {"-0777", "-511"},  {"10", "10"},
        {"-99", "-99"},    {"0x00000000000000000000001", "1"},    {"0b0", "0"},       {"8", "8"},
    };
    for (const Case& c : cases) {
        Mpz expected;
        // GMP does not accept a leading plus sign although from_string does, so the pointer skips
        // it. The ASSERT stops the test if GMP refuses the text, because expected would then hold
        // no meaningful value.
        ASSERT_EQ(mpz_set_str(expected.get(), c.text + (c.text[0] == '+' ? 1 : 0), 0), 0) << c.text;
        // The table is checked against GMP before Number is, so a slip in a row written by hand
        // shows up apart from a fault in from_string.
        EXPECT_EQ(expected.str(), c.decimal) << c.text;
        EXPECT_EQ(Number::from_string(c.text, 0).to_string(), c.decimal) << c.text;
    }
    // 35 * 36 + 35 = 1295 = 36^2 - 1: the highest digit in both places and in both cases.
    EXPECT_EQ(Number::from_string("zz", 36), 36 * 36 - 1);
    EXPECT_EQ(Number::from_string("ZZ", 36), 36 * 36 - 1);
    EXPECT_EQ(Number::from_string("-0", 7).to_string(), "0");
    EXPECT_EQ(Number(255).to_string(16, false), "ff");
    EXPECT_EQ(Number(-255).to_string(2), "-11111111");
    EXPECT_EQ(Number(0).to_string(36), "0");
}

TEST_F(NumberConversions, BytesAgreeWithMpzExportAndImport) {
    const std::vector<std::string> values = RandomValues(5, Cases(60));
    for (const std::string& text : values) {
        SCOPED_TRACE(text);
        Mpz x, m;
        mpz_set_str(x.get(), text.c_str(), 16);
        // Bytes carry the magnitude only, so a negative a exports the bytes of |a| and reading
        // them back gives abs(a).
        mpz_abs(m.get(), x.get());
        const Number a = Of(x);
        std::size_t count = 0;
        // Enough room for the bits rounded up to bytes, and one byte more: 9 bits give 3 bytes of
        // space and an export of 2. For zero mpz_export reports a count of 0, so the resize leaves
        // an empty vector, which is what to_bytes has to return too.
        std::vector<std::uint8_t> big((mpz_sizeinbase(m.get(), 2) + 7) / 8 + 1);
        mpz_export(big.data(), &count, 1, 1, 1, 0, m.get());
        big.resize(count);
        std::vector<std::uint8_t> little(big.rbegin(), big.rend());
        EXPECT_EQ(a.to_bytes(), big);
        EXPECT_EQ(a.to_bytes(std::endian::little), little);
        EXPECT_EQ(Number::from_bytes(big), abs(a));
        EXPECT_EQ(Number::from_bytes(little, std::endian::little), abs(a));
        // Padded on the significant side; too narrow throws.
        std::vector<std::uint8_t> padded(count + 3, 0);
        // Padding goes where the weight is highest: three zeros in front for big-endian, three at
        // the end for little-endian. On reading, those zeros must not change the value.
        std::copy(big.begin(), big.end(), padded.begin() + 3);
        EXPECT_EQ(a.to_bytes(std::endian::big, count + 3), padded);
        std::vector<std::uint8_t> padLittle(little);
        padLittle.resize(count + 3, 0);
        EXPECT_EQ(a.to_bytes(std::endian::little, count + 3), padLittle);
        EXPECT_EQ(Number::from_bytes(padded), abs(a));
        EXPECT_EQ(Number::from_bytes(padLittle, std::endian::little), abs(a));
        // The guard keeps count - 1 meaningful. For the value 0 count is 0 and the subtraction
        // would wrap to a huge width, and a count of 1 would ask for a width of 0 instead of one
        // that is too narrow.
        if (count > 1) {
            EXPECT_THROW(static_cast<void>(a.to_bytes(std::endian::big, count - 1)), std::length_error);
        }
    }
    // Every length from 1 to 24 bytes: whole limbs and each size of a top
    // limb, both orders, against mpz_import.
    std::vector<std::uint8_t> bytes;
    for (unsigned length = 1; length <= 24; ++length) {
        // One byte is added per round, so the vector always has exactly length bytes. The cast
        // keeps the low 8 bits, and the first byte is 0xCE. The formula gives no zero byte in
        // these 24 rounds, so in either order the top byte counts and the export has the full
        // length.
        bytes.push_back(static_cast<std::uint8_t>(0x9D * length + 0x31));
        for (const int order : {1, -1}) {
            Mpz want;
            mpz_import(want.get(), bytes.size(), order, 1, 1, 0, bytes.data());
            const std::endian endian = order == 1 ? std::endian::big : std::endian::little;
            const Number got = Number::from_bytes(bytes, endian);
            EXPECT_EQ(got.to_string(16), Hex(want)) << length << " bytes, order " << order;
            std::vector<std::uint8_t> exported(length + 5, 0xEE);
            std::size_t count = 0;
            mpz_export(exported.data(), &count, order, 1, 1, 0, want.get());
            exported.resize(count);
            EXPECT_EQ(got.to_bytes(endian), exported) << length << " bytes, order " << order;
        }
    }
    // No bytes at all and bytes that are all zero both read as 0. The other way round, 0 needs no
    // bytes, but a requested width is still filled with zeros.
    EXPECT_EQ(Number::from_bytes({}), 0);
    const std::uint8_t zeros[] = {0, 0, 0};
    EXPECT_EQ(Number::from_bytes(zeros), 0);
    EXPECT_TRUE(Number(0).to_bytes().empty());
    EXPECT_EQ(Number(0).to_bytes(std::endian::big, 2), (std::vector<std::uint8_t>{0, 0}));
    // 256 is the smallest value that needs two bytes, so a width of one must throw instead of
    // dropping the high byte.
    EXPECT_THROW(static_cast<void>(Number(256).to_bytes(std::endian::big, 1)), std::length_error);
}

// Checks fits and to on both sides of each limit of T. The values just outside are made with
// Number arithmetic, max + 1 and min - 1, where nothing overflows. For an unsigned T the lower one
// is -1.
template <class T>
void ExpectLimitsOf(const char* name) {
    using L = std::numeric_limits<T>;
    SCOPED_TRACE(name);
    const Number min = Number(L::min());
    const Number max = Number(L::max());
    EXPECT_TRUE(min.fits<T>());
    EXPECT_TRUE(max.fits<T>());
    EXPECT_EQ(min.to<T>(), L::min());
    EXPECT_EQ(max.to<T>(), L::max());
    EXPECT_FALSE((max + 1).fits<T>());
    EXPECT_FALSE((min - 1).fits<T>());
    EXPECT_THROW(static_cast<void>((max + 1).to<T>()), std::range_error);
    EXPECT_THROW(static_cast<void>((min - 1).to<T>()), std::range_error);
    // The cast is needed because max() - 1 is computed as int for types narrower than int.
    EXPECT_EQ((max - 1).to<T>(), static_cast<T>(L::max() - 1));
    EXPECT_EQ(Number(0).to<T>(), T{0});
    // A flagged zero is 0 for every type.
    EXPECT_TRUE((Number(-5) + 5).fits<T>());
    // Strings of GMP for the limits, so that the Number values are checked too.
    Mpz expectedMax;
    // digits counts the value bits without the sign, so the maximum is 2^digits - 1: 7 bits and
    // 127 for signed char, 8 bits and 255 for unsigned char. Only the upper limit is rebuilt this
    // way.
    mpz_set_ui(expectedMax.get(), 1);
    mpz_mul_2exp(expectedMax.get(), expectedMax.get(), static_cast<unsigned long>(L::digits));
    mpz_sub_ui(expectedMax.get(), expectedMax.get(), 1);
    EXPECT_EQ(max.to_string(), expectedMax.str());
}

TEST_F(NumberConversions, FitsAndToHoldAtTheLimitsOfEveryIntegerType) {
    // char, signed char and unsigned char are three distinct types in C++, as are long and long
    // long even where their sizes agree, so each needs its own instantiation.
    ExpectLimitsOf<signed char>("signed char");
    ExpectLimitsOf<unsigned char>("unsigned char");
    ExpectLimitsOf<char>("char");
    ExpectLimitsOf<short>("short");
    ExpectLimitsOf<unsigned short>("unsigned short");
    ExpectLimitsOf<int>("int");
    ExpectLimitsOf<unsigned>("unsigned");
    ExpectLimitsOf<long>("long");
    ExpectLimitsOf<unsigned long>("unsigned long");
    ExpectLimitsOf<long long>("long long");
    ExpectLimitsOf<unsigned long long>("unsigned long long");
    ExpectLimitsOf<char16_t>("char16_t");
    ExpectLimitsOf<char32_t>("char32_t");
    EXPECT_FALSE(Number(-1).fits<unsigned>());
    EXPECT_FALSE((Number(1) << 64).fits<std::uint64_t>());
    EXPECT_FALSE((-(Number(1) << 63) - 1).fits<std::int64_t>());
    // The low limb of -2^64 is zero. A check that looked at the low 64 bits alone would take the
    // value for 0 and accept it.
    EXPECT_FALSE((-(Number(1) << 64)).fits<std::int64_t>());
    EXPECT_EQ((-(Number(1) << 63)).to<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
}

// The double nearest to x, ties to even, found with GMP: the truncation
// mpz_get_d gives and its neighbour away from zero, compared exactly.
double NearestDouble(const Mpz& x) {
    // mpz_get_d truncates toward zero and gives infinity once the magnitude reaches 2^1024, where
    // no finite neighbour is left to compare.
    const double t = mpz_get_d(x.get());
    if (std::isinf(t)) return t;
    // The exact value lies between t and away, so the answer is one of the two. Below 2^52 in
    // magnitude, t is already exact and away differs by a fraction that mpz_set_d cuts off. Both
    // distances are then 0, and the tie rule below picks t, since a number that short has an even
    // 53-bit significand. Zero takes the same path.
    const double away = std::nextafter(t, mpz_sgn(x.get()) < 0 ? -INFINITY : INFINITY);
    Mpz lo, hi, dlo, dhi;
    mpz_set_d(lo.get(), t);
    if (std::isinf(away)) {
        // 2^1024 stands for the infinity beyond DBL_MAX.
        mpz_ui_pow_ui(hi.get(), 2, 1024);
        if (mpz_sgn(x.get()) < 0) mpz_neg(hi.get(), hi.get());
    } else {
        mpz_set_d(hi.get(), away);
    }
    // Absolute values make the comparison work for negative x as well, where hi lies below lo.
    mpz_sub(dlo.get(), x.get(), lo.get());
    mpz_sub(dhi.get(), hi.get(), x.get());
    mpz_abs(dlo.get(), dlo.get());
    mpz_abs(dhi.get(), dhi.get());
    const int c = mpz_cmp(dlo.get(), dhi.get());
    if (c < 0) return t;
    if (c > 0) return away;
    // On a tie the even significand wins. frexp scales t into [0.5, 1), and times 2^53 that is the
    // 53-bit significand as an integer. For 2^53 + 1, t is 2^53 with significand 2^52, even, so t
    // stays. For 2^53 + 3, t is 2^53 + 2 with significand 2^52 + 1, odd, so the result is 2^53 +
    // 4.
    int e = 0;
    const double mantissa = std::frexp(t, &e);
    const auto bits = static_cast<std::int64_t>(std::ldexp(std::fabs(mantissa), 53));
    return bits % 2 == 0 ? t : away;
}

TEST_F(NumberConversions, ToDoubleRoundsToNearestEvenAtEveryBoundary) {
    const auto power = [](unsigned e) { return Number(1) << e; };
    // (2^53 - 1) * 2^971 is the largest finite double. Its neighbours are 2^971 apart, so adding
    // 2^970 lands exactly halfway to 2^1024.
    const Number maxDouble = (power(53) - 1) << (1024 - 53);
    struct Case {
        const char* name;
        Number value;
        double expected;  // by hand
    };
    // Around 2^100 doubles are 2^48 apart, so 2^47 is the tie. The extra 1 in the sticky-bit row
    // sits in the lowest limb, far below the tie bit, yet must push the result up: every discarded
    // bit counts. At DBL_MAX + 2^970 the odd significand sends the tie away from zero, to
    // infinity, while one less stays finite.
    const Case cases[] = {
        {"0", Number(0), 0.0},
        {"2^53 + 1 (tie, down to even)", power(53) + 1, 9007199254740992.0},
        {"2^53 + 3 (tie, up to even)", power(53) + 3, 9007199254740996.0},
        {"2^54 + 2 (tie)", power(54) + 2, 18014398509481984.0},
        {"2^54 + 3 (above the tie)", power(54) + 3, 18014398509481988.0},
        {"2^64 - 1", power(64) - 1, 18446744073709551616.0},
        {"2^100 + 2^47 + 1 (sticky bit)", power(100) + power(47) + 1, std::ldexp(1.0, 100) + std::ldexp(1.0, 48)},
        {"2^100 + 2^47 (tie, down)", power(100) + power(47), std::ldexp(1.0, 100)},
        {"DBL_MAX", maxDouble, DBL_MAX},
        {"DBL_MAX + 2^970 - 1", maxDouble + power(970) - 1, DBL_MAX},
        {"DBL_MAX + 2^970 (tie, to infinity)", maxDouble + power(970), INFINITY},
        {"2^1024", power(1024), INFINITY},
        {"2^5000", power(5000), INFINITY},
        {"-(DBL_MAX + 2^970)", -(maxDouble + power(970)), -INFINITY},
        {"-(2^53 + 1)", -(power(53) + 1), -9007199254740992.0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.to_double(), c.expected) << c.name;
    // Up to 1100 bits, so that the random values can also pass the 1024-bit limit and turn into
    // infinities.
    for (const std::string& text : RandomValues(6, Cases(200), 1100)) {
        Mpz x;
        mpz_set_str(x.get(), text.c_str(), 16);
        EXPECT_EQ(Of(x).to_double(), NearestDouble(x)) << text;
    }
}

// ---- Number theory ---------------------------------------------------------------------

TEST_F(NumberTheory, GcdLcmGcdextAndInverseAgreeWithGmp) {
    std::vector<std::string> values = RandomValues(7, Cases(80), 4000);
    GmpRandom random(20261230, 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Mpz x, y, common;
        mpz_set_str(x.get(), values[i].c_str(), 16);
        // With 80 values no value is paired with itself, because 4i + 1 is odd and so never a
        // multiple of 80.
        mpz_set_str(y.get(), values[(i * 5 + 1) % values.size()].c_str(), 16);
        // Every third pair shares a large factor, so that the gcd is not 1.
        if (i % 3 == 0) {
            mpz_urandomb(common.get(), random.get(), 200);
            mpz_mul(x.get(), x.get(), common.get());
            mpz_mul(y.get(), y.get(), common.get());
        }
        SCOPED_TRACE(x.text(16) + " and " + y.text(16));
        const Number a = Of(x), b = Of(y);
        Mpz g, s, t, r;
        mpz_gcd(g.get(), x.get(), y.get());
        EXPECT_EQ(gcd(a, b).to_string(16), Hex(g));
        mpz_lcm(r.get(), x.get(), y.get());
        EXPECT_EQ(lcm(a, b).to_string(16), Hex(r));
        // The cofactors of s x + t y = g are not unique, so comparing e.s and e.t with GMP's asks
        // for the same choice and not just for a valid one. A change to gcdext that still meets
        // the identity can fail here.
        mpz_gcdext(g.get(), s.get(), t.get(), x.get(), y.get());
        const GcdExtResult e = gcdext(a, b);
        EXPECT_EQ(e.g.to_string(16), Hex(g));
        EXPECT_EQ(e.s.to_string(16), Hex(s));
        EXPECT_EQ(e.t.to_string(16), Hex(t));
        // The test for a zero modulus must come first, as mpz_invert is not defined for one. A
        // zero modulus and a gcd other than 1 both lead to the branch that expects domain_error.
        if (mpz_sgn(y.get()) != 0 && mpz_invert(r.get(), x.get(), y.get()) != 0) {
            EXPECT_EQ(inverse(a, b).to_string(16), Hex(r));
        } else {
            EXPECT_THROW(static_cast<void>(inverse(a, b)), std::domain_error);
        }
    }
}

// Pairs built to stress Lehmer's steps on leading parts: runs of quotient 1
// (consecutive Fibonacci numbers, whose leading parts fail the exactness test
// last), quotients far beyond one limb, leading parts that agree in many bits,
// operands of very different lengths and of one and two limbs. Each pair in
// both orders and every sign, against GMP.
TEST_F(NumberTheory, GcdGcdextAndInverseAgreeWithGmpOnLehmerStressPairs) {
    const auto fibonacci = [](unsigned long n, Mpz& f) { mpz_fib_ui(f.get(), n); };
    const auto power = [](Mpz& x, unsigned long e) { mpz_ui_pow_ui(x.get(), 2, e); };
    GmpRandom random(20261231, 8);
    std::vector<std::pair<std::string, std::string>> pairs;  // in hex
    // Pairs are stored as text, so x, y and t can be overwritten straight after each call.
    const auto add = [&pairs](const Mpz& x, const Mpz& y) { pairs.emplace_back(x.text(16), y.text(16)); };
    Mpz x, y, t, common;
    // F(n+1), F(n) end at the gcd 1 after n quotients of 1; F(n+2), F(n) has one 2 first.
    for (const unsigned long n : {60ul, 93ul, 94ul, 127ul, 185ul, 186ul, 370ul, 1000ul, 2950ul, 5900ul}) {
        // F(93) is the last Fibonacci number below 2^64 and F(186) the last below 2^128. So n = 93
        // pairs two limbs with one, n = 94 and n = 185 pair two with two, and n = 186 pairs three
        // with two.
        fibonacci(n + 1, x);
        fibonacci(n, y);
        add(x, y);
        fibonacci(n + 2, x);
        add(x, y);
        // Times a common factor, so that the gcd is large and Fibonacci-like steps stay exact.
        mpz_urandomb(common.get(), random.get(), 300);
        // x holds F(n + 2) by now, so the third pair is F(n + 2) and F(n), both times the common
        // factor.
        mpz_mul(x.get(), x.get(), common.get());
        mpz_mul(y.get(), y.get(), common.get());
        add(x, y);
    }
    for (const unsigned long bits : {64ul, 128ul, 256ul, 2048ul, 4000ul}) {
        mpz_urandomb(y.get(), random.get(), bits);
        // The top bit is forced so that y has exactly the stated length; the quotients below
        // depend on it.
        mpz_setbit(y.get(), bits - 1);
        // A huge first quotient: y 2^k + r.
        for (const unsigned long k : {1ul, 61ul, 62ul, 63ul, 64ul, 130ul, 1000ul}) {
            mpz_mul_2exp(x.get(), y.get(), k);
            // t has at most bits - 1 bits and is therefore smaller than y, so dividing y 2^k + t
            // by y gives exactly 2^k with remainder t. At k = 64 the first quotient no longer fits
            // in one limb.
            mpz_urandomb(t.get(), random.get(), bits - 1);
            mpz_add(x.get(), x.get(), t.get());
            add(x, y);
        }
        // Leading parts that agree: y + small, y - 1, y + 2^(bits - 70).
        mpz_add_ui(x.get(), y.get(), 3);
        add(x, y);
        mpz_sub_ui(x.get(), y.get(), 1);
        add(x, y);
        // The added bit lies 8 places below the 62 leading bits, so those are equal for both
        // numbers unless a carry runs up into them, and the leading parts alone cannot settle the
        // next quotient. For 64 bits the subtraction would wrap, hence the exponent 1.
        power(t, bits > 70 ? bits - 70 : 1);
        mpz_add(x.get(), y.get(), t.get());
        add(x, y);
        // Very different lengths: against one limb, two limbs and 3 limbs.
        for (const unsigned long small : {1ul, 63ul, 64ul, 65ul, 127ul, 128ul, 129ul, 190ul}) {
            mpz_urandomb(x.get(), random.get(), small);
            mpz_setbit(x.get(), small - 1);
            add(y, x);
        }
        // Two neighbouring powers of two minus one: gcd 2^gcd(e, f) - 1.
        power(x, bits);
        mpz_sub_ui(x.get(), x.get(), 1);
        // With bits = 64 the exponents are 64 and 33, whose gcd is 1, so the gcd of the two
        // numbers is 2^1 - 1 = 1. The other sizes also give exponents without a common factor.
        power(t, bits / 2 + 1);
        mpz_sub_ui(t.get(), t.get(), 1);
        add(x, t);
    }
    // One- and two-limb pairs at the limb limits.
    mpz_set_str(x.get(), "ffffffffffffffff", 16);
    mpz_set_str(y.get(), "fffffffffffffffe", 16);
    add(x, y);
    mpz_set_str(x.get(), "ffffffffffffffffffffffffffffffff", 16);
    mpz_set_str(y.get(), "fffffffffffffffffffffffffffffffd", 16);
    add(x, y);
    // x is still 2^128 - 1 = (2^64 - 1)(2^64 + 1), so this y divides it and the first division
    // ends with remainder 0.
    mpz_set_str(y.get(), "10000000000000001", 16);
    add(x, y);
    for (const auto& [p, q] : pairs) {
        // Eight runs per pair: both argument orders, and bits 0 and 1 of signs negate the first
        // and the second operand. With the smaller operand first, the algorithm has to swap and
        // hand the cofactors back in the caller's order.
        for (int order = 0; order < 2; ++order) {
            for (int signs = 0; signs < 4; ++signs) {
                Mpz u, v, g, s, r;
                mpz_set_str(u.get(), (order == 0 ? p : q).c_str(), 16);
                mpz_set_str(v.get(), (order == 0 ? q : p).c_str(), 16);
                if ((signs & 1) != 0) mpz_neg(u.get(), u.get());
                if ((signs & 2) != 0) mpz_neg(v.get(), v.get());
                SCOPED_TRACE(u.text(16) + " and " + v.text(16));
                const Number a = Of(u), b = Of(v);
                mpz_gcdext(g.get(), s.get(), r.get(), u.get(), v.get());
                EXPECT_EQ(gcd(a, b).to_string(16), Hex(g));
                const GcdExtResult e = gcdext(a, b);
                EXPECT_EQ(e.g.to_string(16), Hex(g));
                EXPECT_EQ(e.s.to_string(16), Hex(s));
                EXPECT_EQ(e.t.to_string(16), Hex(r));
                // mpz_invert writes into r, which until now held the expected cofactor t, so the
                // comparison of e.t has to stay above this line.
                if (mpz_invert(r.get(), u.get(), v.get()) != 0) {
                    EXPECT_EQ(inverse(a, b).to_string(16), Hex(r));
                } else {
                    EXPECT_THROW(static_cast<void>(inverse(a, b)), std::domain_error);
                }
            }
        }
    }
}

// The matrix from the leading parts must hold exactly Euclid's first
// quotients of the whole numbers: (A X + B Y, C X + D Y) equals GMP's
// remainders after `steps` divisions. A quotient one too small still gives
// the right gcd, so only this comparison sees it. Leading parts x >= y of 62
// bits (random, agreeing in many bits, Fibonacci-like with every quotient 1,
// with a huge first quotient) under k low bits that are random or all ones
// under x and zeros under y or the other way round, the two extremes of the
// error the test must bound.
TEST_F(NumberTheory, LeadingMatrixHoldsEuclidsQuotientsOfTheWholeNumbers) {
    // Each round builds leading parts p >= q, extends them by k low bits into the whole numbers x
    // and y, asks LeadingMatrix for a matrix from p and q alone, and then checks it against x and
    // y. What is proved is that the low bits, which the function never sees, cannot make its
    // quotients wrong.
    GmpRandom random(20261232, 8);
    Mpz x, y, t, low, r, s, u, v;
    Mpz fibonacci90, fibonacci89;
    mpz_fib_ui(fibonacci90.get(), 90);  // 2^61.3
    mpz_fib_ui(fibonacci89.get(), 89);
    unsigned long total = 0;
    for (int i = 0; i < 3000; ++i) {
        Mpz p, q;
        // Bit 61 is forced, so p has exactly 62 bits and fits in std::int64_t with room to spare.
        mpz_urandomb(p.get(), random.get(), 62);
        mpz_setbit(p.get(), 61);
        switch (i % 4) {
            case 0: mpz_urandomb(q.get(), random.get(), 62); break;
            case 1:  // y = x - small: a long run of agreeing bits
                mpz_urandomb(t.get(), random.get(), 30);
                mpz_sub(q.get(), p.get(), t.get());
                break;
            case 2:  // Fibonacci-like: x / y close to the golden ratio
                // F(90) plus at most 15 still stays below 2^62, so the leading part keeps its 62
                // bits.
                mpz_urandomb(t.get(), random.get(), 4);
                mpz_add(p.get(), fibonacci90.get(), t.get());
                mpz_set(q.get(), fibonacci89.get());
                break;
            default:  // a huge first quotient
                // q is below 2^20 and p at least 2^61, so the first quotient exceeds 2^41.
                mpz_urandomb(q.get(), random.get(), 20);
                break;
        }
        // The random q of case 0 may exceed p, and the leading parts have to satisfy p >= q. A
        // zero q is skipped, as Euclid has nothing to divide by.
        if (mpz_cmp(p.get(), q.get()) < 0) mpz_swap(p.get(), q.get());
        if (mpz_sgn(q.get()) == 0) continue;
        // Between 0 and 90 low bits in steps of 9; at k = 0 the whole numbers are the leading
        // parts themselves. The selectors use i modulo 4, 11 and 3, which share no factor, so
        // every mix of shape, length and low-bit pattern comes up once in 132 rounds.
        const auto k = static_cast<unsigned long>(i % 11) * 9;
        mpz_mul_2exp(x.get(), p.get(), k);
        mpz_mul_2exp(y.get(), q.get(), k);
        mpz_ui_pow_ui(low.get(), 2, k);
        mpz_sub_ui(low.get(), low.get(), 1);
        switch (i % 3) {
            // Ones under x and zeros under y make x / y as large as the cut allows; the next case
            // makes it as small as possible. A quotient that holds at both ends holds for anything
            // in between.
            case 0: mpz_add(x.get(), x.get(), low.get()); break;
            case 1: mpz_add(y.get(), y.get(), low.get()); break;
            default:
                mpz_urandomb(t.get(), random.get(), k);
                mpz_add(x.get(), x.get(), t.get());
                mpz_urandomb(t.get(), random.get(), k);
                mpz_add(y.get(), y.get(), t.get());
                break;
        }
        SCOPED_TRACE(x.text(16) + " and " + y.text(16));
        const BigNum::Integer::LehmerMatrix m = BigNum::Integer::LeadingMatrix(
            static_cast<std::int64_t>(mpz_get_ui(p.get())), static_cast<std::int64_t>(mpz_get_ui(q.get())));
        total += m.steps;
        for (const std::int64_t e : {m.A, m.B, m.C, m.D}) EXPECT_LT(e < 0 ? -e : e, std::int64_t{1} << 62);
        // GMP's Euclid on the whole numbers, `steps` divisions.
        mpz_set(u.get(), x.get());
        mpz_set(v.get(), y.get());
        // One division turns (u, v) into (v, u mod v) through two swaps: from (17, 5), t becomes
        // 2, the first swap gives (5, 17) and the second (5, 2). The check on v avoids a division
        // by zero should the matrix claim more steps than Euclid has.
        for (unsigned j = 0; j < m.steps && mpz_sgn(v.get()) != 0; ++j) {
            mpz_tdiv_r(t.get(), u.get(), v.get());
            mpz_swap(u.get(), v.get());
            mpz_swap(v.get(), t.get());
        }
        // Computes first * x + second * y, with t as scratch space. When steps is 0 the loop above
        // has changed nothing, so the two rows must give back x and y unchanged.
        const auto row = [&](std::int64_t first, std::int64_t second, Mpz& out) {
            mpz_mul_si(out.get(), x.get(), static_cast<long>(first));
            mpz_mul_si(t.get(), y.get(), static_cast<long>(second));
            mpz_add(out.get(), out.get(), t.get());
        };
        row(m.A, m.B, r);
        row(m.C, m.D, s);
        EXPECT_EQ(r.text(16), u.text(16)) << m.steps << " steps";
        EXPECT_EQ(s.text(16), v.text(16)) << m.steps << " steps";
    }
    // Jebelean's test certifies about half the bits: some 15 quotients per
    // 62-bit cut on average, not a handful.
    EXPECT_GT(total, 3000ul * 10);
}

TEST_F(NumberTheory, GcdextEdgeCasesFollowGmpsNormalisation) {
    // All 196 ordered pairs, with zeros, equal magnitudes, opposite signs and multiples. In such
    // cases several cofactor pairs are equally small, so the result depends on GMP's conventions.
    const std::int64_t small[] = {0, 1, -1, 2, -2, 3, 4, -4, 6, 12, -12, 35, -35, 17};
    for (const std::int64_t p : small) {
        for (const std::int64_t q : small) {
            Mpz x, y, g, s, t;
            mpz_set_si(x.get(), static_cast<long>(p));
            mpz_set_si(y.get(), static_cast<long>(q));
            mpz_gcdext(g.get(), s.get(), t.get(), x.get(), y.get());
            const GcdExtResult e = gcdext(Number(p), Number(q));
            EXPECT_EQ(e.g.to_string(), g.str()) << p << ", " << q;
            EXPECT_EQ(e.s.to_string(), s.str()) << p << ", " << q;
            EXPECT_EQ(e.t.to_string(), t.str()) << p << ", " << q;
        }
    }
    // No inverse of 2 modulo 4; 0 modulo 1; a negative modulus acts as its magnitude.
    EXPECT_THROW(static_cast<void>(inverse(2, 4)), std::domain_error);
    EXPECT_THROW(static_cast<void>(inverse(0, 7)), std::domain_error);
    EXPECT_THROW(static_cast<void>(inverse(3, 0)), std::domain_error);
    // Modulo 1 every number is 0, so 0 is the inverse. The next two show that the result lies from
    // 0 up to the magnitude of the modulus: 3 * 5 = 15 is 1 modulo 7, and so is -3 * 2 = -6.
    EXPECT_EQ(inverse(5, 1), 0);
    EXPECT_EQ(inverse(3, -7), 5);
    EXPECT_EQ(inverse(-3, 7), 2);
    EXPECT_EQ(gcd(0, 0), 0);
    EXPECT_EQ(lcm(0, 5), 0);
}

TEST_F(NumberTheory, RootsPowersSquaresAndSymbolsAgreeWithGmp) {
    const std::vector<std::string> values = RandomValues(9, Cases(80), 8000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Mpz x, m, r, rem;
        mpz_set_str(x.get(), values[i].c_str(), 16);
        mpz_abs(m.get(), x.get());
        SCOPED_TRACE(values[i]);
        const Number a = Of(x), magnitude = Of(m);
        mpz_sqrtrem(r.get(), rem.get(), m.get());
        const SqrtRemResult sr = sqrtrem(magnitude);
        EXPECT_EQ(sqrt(magnitude).to_string(16), Hex(r));
        EXPECT_EQ(sr.root.to_string(16), Hex(r));
        EXPECT_EQ(sr.remainder.to_string(16), Hex(rem));
        Mpz square;
        mpz_mul(square.get(), r.get(), r.get());
        EXPECT_TRUE(is_perfect_square(Of(square)));
        EXPECT_EQ(is_perfect_square(a), mpz_perfect_square_p(x.get()) != 0);
        // r^2 + 1 is a square only for r = 0, where it is 1, so GMP is asked instead of expecting
        // false.
        mpz_add_ui(square.get(), square.get(), 1);
        EXPECT_EQ(is_perfect_square(Of(square)), mpz_perfect_square_p(square.get()) != 0);
        for (const unsigned long n : {3UL, 5UL, 64UL, 20001UL}) {
            // An even root of a negative number is an error and is left out. The 20001st root is
            // longer in degree than any value here is in bits, so its result can only be -1, 0 or
            // 1.
            if (n % 2 == 0 && mpz_sgn(x.get()) < 0) continue;
            mpz_root(r.get(), x.get(), n);
            EXPECT_EQ(root(a, n).to_string(16), Hex(r)) << "root " << n;
        }
        const Number b = Of(x) + static_cast<int>(i);
        Mpz y;
        mpz_add_ui(y.get(), x.get(), static_cast<unsigned long>(i));
        EXPECT_EQ(kronecker(a, b), mpz_kronecker(x.get(), y.get()));
        // The Jacobi symbol needs an odd positive lower argument, so y loses its sign and gets bit
        // 0 set. The Kronecker symbol above takes x + i as it is: even, negative or zero.
        mpz_abs(y.get(), y.get());
        mpz_setbit(y.get(), 0);
        EXPECT_EQ(jacobi(a, Of(y)), mpz_jacobi(x.get(), y.get()));
        // Exponents run from 0 to 6, so this bound on x keeps the powers below 3,600 bits.
        if (mpz_sizeinbase(x.get(), 2) < 600) {
            const unsigned long e = i % 7;
            mpz_pow_ui(r.get(), x.get(), e);
            EXPECT_EQ(pow(a, e).to_string(16), Hex(r)) << "^" << e;
        }
    }
    // Square roots at the recursion's carries: all-ones values, squares of
    // all-ones roots and their neighbours, r^2 + 2r (the largest remainder).
    for (unsigned limbs = 1; limbs <= 40; ++limbs) {
        Mpz ones, r, square;
        mpz_ui_pow_ui(ones.get(), 2, 64 * limbs);
        mpz_sub_ui(ones.get(), ones.get(), 1);
        // About half the length of ones, plus 0 to 2 bits, so that the squares fall on a limb
        // boundary or just beyond it.
        mpz_ui_pow_ui(r.get(), 2, 32 * limbs + limbs % 3);
        mpz_sub_ui(r.get(), r.get(), 1);
        mpz_mul(square.get(), r.get(), r.get());
        Mpz minus, most;
        mpz_sub_ui(minus.get(), square.get(), 1);
        // r^2 + 2r is (r + 1)^2 - 1, the last value whose root is still r, and r^2 - 1 is the last
        // whose root is r - 1. With r = 3: 15 gives root 3 and remainder 6, 8 gives root 2 and
        // remainder 4. A root that is off by one after the last correction shows at these values.
        mpz_add(most.get(), square.get(), r.get());
        mpz_add(most.get(), most.get(), r.get());
        for (const Mpz* v : {&ones, &square, &minus, &most}) {
            Mpz root, rem;
            mpz_sqrtrem(root.get(), rem.get(), v->get());
            const SqrtRemResult got = sqrtrem(Of(*v));
            EXPECT_EQ(got.root.to_string(16), Hex(root)) << v->text(16);
            EXPECT_EQ(got.remainder.to_string(16), Hex(rem)) << v->text(16);
        }
    }
    // The root shifts its operand to an even length with the top limb at or
    // above 2^62: every length from 1 to 33 limbs (odd and even halvings of
    // the recursion) at every kind of shift, random and long-run values.
    GmpRandom random(20261230, 23);
    for (unsigned limbs = 1; limbs <= 33; ++limbs) {
        for (const unsigned zeros : {0U, 1U, 2U, 3U, 30U, 31U, 32U, 33U, 62U, 63U}) {
            for (const bool runs : {false, true}) {
                // zeros is the number of leading zero bits in the top limb. The random part is one
                // bit shorter and the top bit is then set, so the length is exact: 2 limbs with 33
                // zeros make 95 bits.
                const unsigned bits = 64 * limbs - zeros;
                Mpz v;
                if (runs) {
                    mpz_rrandomb(v.get(), random.get(), bits - 1);
                } else {
                    mpz_urandomb(v.get(), random.get(), bits - 1);
                }
                mpz_setbit(v.get(), bits - 1);
                Mpz root, rem;
                mpz_sqrtrem(root.get(), rem.get(), v.get());
                const SqrtRemResult got = sqrtrem(Of(v));
                EXPECT_EQ(got.root.to_string(16), Hex(root)) << v.text(16);
                EXPECT_EQ(got.remainder.to_string(16), Hex(rem)) << v.text(16);
                EXPECT_EQ(sqrt(Of(v)).to_string(16), Hex(root)) << v.text(16);
                EXPECT_EQ(is_perfect_square(Of(v)), mpz_sgn(rem.get()) == 0) << v.text(16);
            }
        }
    }
    EXPECT_THROW(static_cast<void>(sqrt(-1)), std::domain_error);
    EXPECT_THROW(static_cast<void>(root(-8, 2)), std::domain_error);
    EXPECT_THROW(static_cast<void>(root(8, 0)), std::domain_error);
    EXPECT_EQ(root(-27, 3), -3);
    EXPECT_EQ(root(-28, 3), -3);  // toward zero
    EXPECT_THROW(static_cast<void>(jacobi(3, 8)), std::domain_error);
    EXPECT_THROW(static_cast<void>(jacobi(3, -7)), std::domain_error);
    EXPECT_EQ(pow(0, 0), 1);
    // One-limb bases whose powers stay in one limb, fill it, and leave it.
    for (const char* base : {"2", "3", "-3", "FFFF", "FFFFFFFF", "100000000", "8000000000000000", "FFFFFFFFFFFFFFFF",
                             "-FFFFFFFFFFFFFFFF"}) {
        Mpz b, want;
        mpz_set_str(b.get(), base, 16);
        // These exponents take the bases across the limb's edge: 3^40 still fits in 64 bits and
        // 3^41 does not, FFFF^4 just fills them, and 2^32 squared is the first value past them.
        for (unsigned long e = 0; e <= 70; ++e) {
            mpz_pow_ui(want.get(), b.get(), e);
            EXPECT_EQ(pow(Of(b), e).to_string(16), Hex(want)) << base << "^" << e;
        }
    }
    EXPECT_EQ(pow(-2, 63), std::numeric_limits<std::int64_t>::min());
    // The exponent is odd, so the answer is -1. It has to come at once: neither the exponent's
    // size nor a length estimate taken from it may refuse a base of magnitude 1, while 3 to the
    // 2^40 below must be refused.
    EXPECT_EQ(pow(-1, std::numeric_limits<std::uint64_t>::max()), -1);
    EXPECT_THROW(static_cast<void>(pow(3, std::uint64_t{1} << 40)), std::length_error);
    EXPECT_EQ(abs(Number(-7)), 7);
    // Small arguments cover every combination of sign and parity, a lower argument of 0 included,
    // which the random values above seldom reach.
    for (int k = -20; k <= 20; ++k) {
        for (int n = -9; n <= 9; ++n) {
            Mpz x, y;
            mpz_set_si(x.get(), k);
            mpz_set_si(y.get(), n);
            EXPECT_EQ(kronecker(k, n), mpz_kronecker(x.get(), y.get())) << k << "/" << n;
        }
    }
}

// ---- Primes ------------------------------------------------------------------------------

std::vector<std::string> DataLines(const std::string& name) {
    // Returns the lines of a data file that are neither empty nor start with '#'. A file that
    // cannot be opened is reported as a failure here and gives an empty list, so loops over the
    // result simply do not run.
    std::ifstream in(std::string(WORDCRYPT_TEST_DATA) + "/number/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// The strong test to base 2 by GMP's modular power.
bool StrongBase2(const Mpz& n) {
    // Expects an odd n above 2. It writes n - 1 = d 2^s with d odd and accepts when 2^d is 1 or -1
    // modulo n, or when one of the next s - 1 squarings gives -1. For 2047 = 23 * 89, s is 1 and d
    // is 1023; 2^11 = 2048 is 1 modulo 2047 and 1023 = 11 * 93, so this composite passes.
    Mpz d, x, nm1, two;
    mpz_sub_ui(nm1.get(), n.get(), 1);
    const unsigned long s = mpz_scan1(nm1.get(), 0);
    mpz_fdiv_q_2exp(d.get(), nm1.get(), s);
    mpz_set_ui(two.get(), 2);
    mpz_powm(x.get(), two.get(), d.get(), n.get());
    if (mpz_cmp_ui(x.get(), 1) == 0 || mpz_cmp(x.get(), nm1.get()) == 0) return true;
    for (unsigned long r = 1; r < s; ++r) {
        mpz_powm_ui(x.get(), x.get(), 2, n.get());
        if (mpz_cmp(x.get(), nm1.get()) == 0) return true;
    }
    return false;
}

TEST_F(NumberPrimes, StrongPseudoprimesToBase2AreRejected) {
    const std::vector<std::string> lines = DataLines("strong-pseudoprimes-base2.txt");
    // Without this minimum, a file that is empty or cut short would let the loop pass without
    // checking much.
    ASSERT_GE(lines.size(), 20U);
    for (const std::string& line : lines) {
        const Mpz n(line);
        // The data proves itself first: each entry must really pass the strong test to base 2 and
        // be composite. GMP's answer 0 is a certain "composite", not a probable one. The
        // rejections below therefore cannot come from the base-2 part of Baillie-PSW.
        ASSERT_TRUE(StrongBase2(n)) << line << " is no strong probable prime to base 2";
        ASSERT_EQ(mpz_probab_prime_p(n.get(), 30), 0) << line << " is prime";
        const Number x = Number::from_string(line);
        EXPECT_FALSE(x.is_probable_prime(0)) << line;  // Baillie-PSW alone
        EXPECT_FALSE(x.is_probable_prime()) << line;
    }
}

TEST_F(NumberPrimes, CarmichaelNumbersAreRejected) {
    // OEIS A002997, the first Carmichael numbers.
    std::vector<std::string> numbers = {"561",   "1105",  "1729",  "2465",   "2821",   "6601",   "8911",  "10585",
                                        "15841", "29341", "41041", "46657",  "52633",  "62745",  "63973", "75361",
                                        "101101", "115921", "126217", "162401", "172081", "188461", "252601", "278545"};
    // Chernick's (6k + 1)(12k + 1)(18k + 1), a Carmichael number when all
    // three factors are prime: the first such k above 10^6 and 10^12.
    for (const char* start : {"1000000", "1000000000000"}) {
        Mpz k(start), a, b, c, n;
        // The loop leaves before k is increased, so a, b and c are the factors of the k that was
        // found. The product is about 1296 k^3: near 1.3 * 10^21 for the first start, which takes
        // two limbs, and near 1.3 * 10^39 for the second, which takes three.
        for (;; mpz_add_ui(k.get(), k.get(), 1)) {
            mpz_mul_ui(a.get(), k.get(), 6);
            mpz_add_ui(a.get(), a.get(), 1);
            mpz_mul_ui(b.get(), k.get(), 12);
            mpz_add_ui(b.get(), b.get(), 1);
            mpz_mul_ui(c.get(), k.get(), 18);
            mpz_add_ui(c.get(), c.get(), 1);
            if (mpz_probab_prime_p(a.get(), 30) && mpz_probab_prime_p(b.get(), 30) && mpz_probab_prime_p(c.get(), 30)) break;
        }
        mpz_mul(n.get(), a.get(), b.get());
        mpz_mul(n.get(), n.get(), c.get());
        numbers.push_back(n.str());
    }
    for (const std::string& text : numbers) {
        const Mpz n(text);
        ASSERT_EQ(mpz_probab_prime_p(n.get(), 30), 0) << text;
        EXPECT_FALSE(Number::from_string(text).is_probable_prime(0)) << text;
    }
}

TEST_F(NumberPrimes, TheLucasPartPassesStrongLucasPseudoprimes) {
    // OEIS A217255: strong Lucas pseudoprimes with Selfridge's parameters.
    // The Lucas test alone must pass each (it is fooled by them); the whole
    // test rejects each by its strong test to base 2.
    for (const std::uint64_t n : {5459U, 5777U, 10877U, 16109U, 18971U, 22499U, 24569U, 25199U, 40309U, 58519U,
                                  75077U, 97439U, 100127U, 113573U, 115639U, 130139U}) {
        const Mpz x(std::to_string(n));
        ASSERT_EQ(mpz_probab_prime_p(x.get(), 30), 0) << n;
        const BigNum::Integer::Small view(n, false);
        // Calls the Lucas half directly. A result of false would mean that it uses other
        // parameters or another form of the test than the one this list was made for, even if the
        // full test still gave the right answers.
        EXPECT_TRUE(Primes::Bpsw::StrongLucas(view.view())) << n;
        EXPECT_FALSE(Number(n).is_probable_prime(0)) << n;
    }
    // And it rejects composites that pass base 2, and passes primes.
    for (const std::string& line : DataLines("strong-pseudoprimes-base2.txt")) {
        const Number x = Number::from_string(line);
        // The conversion throws range_error for a value of more than 64 bits, so the data file may
        // hold only entries below 2^64.
        const BigNum::Integer::Small view(x.to<std::uint64_t>(), false);
        // Here the halves change roles: these numbers fool base 2, so the Lucas half has to catch
        // each of them. The combined test rests on the two sets not meeting.
        EXPECT_FALSE(Primes::Bpsw::StrongLucas(view.view())) << line;
    }
}

TEST_F(NumberPrimes, ProbablePrimeAndNextPrimeAgreeWithGmpOnRandomOddNumbers) {
    GmpRandom random(20261230, 10);
    const std::size_t cases = Cases(300);
    int primes = 0;
    for (std::size_t i = 0; i < cases; ++i) {
        Mpz x;
        // The first 60 cases go through the lengths 2 to 61 in order. Later ones draw up to 301
        // bits, and every tenth up to 1,501.
        const unsigned long bits = i < 60 ? i + 2 : gmp_urandomm_ui(random.get(), i % 10 == 0 ? 1500 : 300) + 2;
        mpz_urandomb(x.get(), random.get(), bits);
        mpz_setbit(x.get(), 0);
        // Every fifth one a prime or a product of two primes.
        if (i % 5 == 1) mpz_nextprime(x.get(), x.get());
        if (i % 5 == 2) {
            Mpz p, q;
            mpz_urandomb(p.get(), random.get(), bits / 2 + 2);
            mpz_nextprime(p.get(), p.get());
            // q is the next prime after p, so x is never a square and its factors are about as
            // large as they can be for its length, which makes it hard to reject by trial
            // division.
            mpz_nextprime(q.get(), p.get());
            mpz_mul(x.get(), p.get(), q.get());
        }
        const bool expected = mpz_probab_prime_p(x.get(), 30) != 0;
        primes += expected ? 1 : 0;
        const Number n = Of(x);
        EXPECT_EQ(n.is_probable_prime(), expected) << x.str();
        if (i % 4 == 0) {
            Mpz next;
            mpz_nextprime(next.get(), x.get());
            EXPECT_EQ(next_prime(n).to_string(), next.str()) << x.str();
        }
    }
    // Makes sure that the run has met enough primes; otherwise a test that called everything
    // composite could go nearly unnoticed.
    EXPECT_GT(primes, 30);
    // Below 2 nothing is prime; the next prime of anything below 2 is 2.
    for (const int n : {-7, -2, -1, 0, 1}) {
        EXPECT_FALSE(Number(n).is_probable_prime()) << n;
        EXPECT_EQ(next_prime(n), 2) << n;
    }
    // Around the table's end and the bound 1229^2 below which trial
    // division decides.
    for (const int n : {2, 3, 4, 5, 9, 1223, 1225, 1229, 1223 * 1229, 1229 * 1229, 1229 * 1229 + 6, 1229 * 1229 + 28}) {
        // 1223 and 1229 are neighbouring primes. 1223 * 1229 is composite with 1223 as its
        // smallest factor, and 1229^2 is the first composite whose smallest factor is 1229, so
        // these two values sit on either side of the bound.
        Mpz x(std::to_string(n));
        EXPECT_EQ(Number(n).is_probable_prime(), mpz_probab_prime_p(x.get(), 30) != 0) << n;
    }
    EXPECT_EQ(next_prime(2), 3);
    EXPECT_EQ(next_prime(1223), 1229);
    // The step from 2^64 - 59 to 2^64 + 13 crosses the limb boundary, so the candidate must grow
    // by a limb during the search.
    EXPECT_EQ(next_prime((Number(1) << 64) - 59), (Number(1) << 64) + 13);
}

// ---- Cost ---------------------------------------------------------------------------------

// Heap allocations of one call.
template <class F>
std::uint64_t Allocations(F f) {
    // Takes the difference of a running count, so allocations made before the call do not matter.
    // Setup belongs outside f, or it would be charged to the call.
    const std::uint64_t before = Heap::AllocationCount();
    f();
    return Heap::AllocationCount() - before;
}

TEST_F(NumberCost, IntegerOperandsAndCompoundFormsAllocateNoMoreThanTheModuleCall) {
    for (const unsigned bits : {10U, 64U, 100U, 2048U, 40000U}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        // For 10 bits this is 1024 - 12345 = -11321, so a negative operand is measured too; the
        // largest size spans 625 limbs.
        const Number a = (Number(1) << bits) - 12345;
        const Number five(5);
        // The handles are used but never discarded here, unlike the results below: a and five keep
        // owning them and have to stay alive while h and f are in use.
        const BigNum::BN h = a.handle();
        const BigNum::BN f = five.handle();
        // Sets the budget by calling the module function directly on the handles and discarding
        // the result. The operators may not exceed it, so turning the built-in 5 into an operand
        // must not cost an allocation of its own.
        const auto module = [&](BigNum::BN (*op)(BigNum::BN, BigNum::BN)) {
            return Allocations([&] {
                BigNum::BN r = op(h, f);
                BigNum::Discard(r);
            });
        };
        const std::uint64_t sum = module(BigNum::Sum);
        const std::uint64_t diff = module(BigNum::Diff);
        const std::uint64_t prod = module(BigNum::Prod);
        EXPECT_LE(Allocations([&] { static_cast<void>(a + 5); }), sum);
        EXPECT_LE(Allocations([&] { static_cast<void>(5 + a); }), sum);
        EXPECT_LE(Allocations([&] { static_cast<void>(a - 5); }), diff);
        EXPECT_LE(Allocations([&] { static_cast<void>(5 - a); }), diff);
        EXPECT_LE(Allocations([&] { static_cast<void>(a * 5); }), prod);
        EXPECT_EQ(Allocations([&] { static_cast<void>(a < 5); }), 0U);
        EXPECT_EQ(Allocations([&] { static_cast<void>(a == 5); }), 0U);
        // The copy is made outside the measured calls. c then keeps changing from one line to the
        // next, up to about 25 times a, while the budgets come from a; they limit the number of
        // allocations, not their size.
        Number c = a;
        EXPECT_LE(Allocations([&] { c += 5; }), sum);
        EXPECT_LE(Allocations([&] { c -= 5; }), diff);
        EXPECT_LE(Allocations([&] { c *= 5; }), prod);
        EXPECT_LE(Allocations([&] { c += five; }), sum);
        EXPECT_LE(Allocations([&] { c *= five; }), prod);
        const std::uint64_t quotient = Allocations([&] {
            BigNum::BN q = nullptr;
            BigNum::BN r = nullptr;
            BigNum::Divide(h, f, q, r);
            BigNum::Discard(q);
            BigNum::Discard(r);
        });
        EXPECT_LE(Allocations([&] { static_cast<void>(a / 5); }), quotient);
        EXPECT_LE(Allocations([&] { static_cast<void>(a % 5); }), quotient);
        EXPECT_LE(Allocations([&] { c /= 5; }), quotient);
        // A moved-from Number costs nothing to make or to compare.
        Number moved = std::move(c);
        EXPECT_EQ(Allocations([&] { static_cast<void>(c == 0); }), 0U);
        EXPECT_EQ(Allocations([] { const Number zero; }), 0U);
    }
}

// ---- Threads --------------------------------------------------------------------------------

TEST_F(NumberThreads, ConcurrentReadsOfOneNumberAgree) {
    const Number shared = (Number(1) << 3000) - 987654321;
    const Number odd = (Number(1) << 521) - 1;  // a Mersenne prime
    // The expected texts are made before any thread starts, so every thread compares with the
    // result of a read that had no company.
    const std::string text = shared.to_string();
    const std::string hex = shared.to_string(16);
    std::vector<std::thread> threads;
    // One slot per thread, sized before the start, so the threads write to different ints and need
    // no lock. The counts are read only after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference, which is why the joins must come before these locals go out of scope.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                int bad = 0;
                bad += shared.to_string() != text;
                bad += shared.to_string(16) != hex;
                bad += (shared + shared - shared) != shared;
                bad += (shared * 3 / shared) != 3;
                bad += (shared % odd) >= odd;
                bad += !(shared > odd);
                bad += (shared & odd) != ((shared & odd) | 0);
                // Shifting down and up again clears the low 100 bits, as does the mask ~(2^100 -
                // 1).
                bad += (shared >> 100) << 100 != (shared & ~((Number(1) << 100) - 1));
                bad += gcd(shared, odd) != gcd(odd, shared);
                // shared lies just below 2^3000, so its root lies just below 2^1500 and has 1,500
                // bits. Likewise the byte count checked below is 3000 / 8 = 375.
                bad += sqrt(shared).bit_length() != 1500;
                bad += !odd.is_probable_prime(2);
                // By Fermat's theorem 2^(p-1) is 1 modulo the prime p = 2^521 - 1.
                bad += Number(2).pow_mod(odd - 1, odd) != 1;
                bad += std::hash<Number>{}(shared) != std::hash<Number>{}(Number(shared));
                bad += shared.to_bytes().size() != 375;
                failures[static_cast<std::size_t>(t)] += bad;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

// ---- Streams, literals, hashes ---------------------------------------------------------------

TEST_F(NumberStreams, OutputHonoursBaseShowbaseUppercaseShowposAndWidth) {
    struct Case {
        std::function<void(std::ostream&)> format;
        std::int64_t value;
        const char* expected;  // as the stream writes a built-in integer
    };
    const Case cases[] = {
        {[](std::ostream&) {}, 255, "255"},
        {[](std::ostream& o) { o << std::hex; }, 255, "ff"},
        {[](std::ostream& o) { o << std::hex << std::uppercase; }, 255, "FF"},
        {[](std::ostream& o) { o << std::hex << std::showbase; }, 255, "0xff"},
        {[](std::ostream& o) { o << std::hex << std::showbase << std::uppercase; }, 255, "0XFF"},
        {[](std::ostream& o) { o << std::oct << std::showbase; }, 8, "010"},
        {[](std::ostream& o) { o << std::oct << std::showbase; }, 0, "0"},
        {[](std::ostream& o) { o << std::hex << std::showbase; }, 0, "0"},
        {[](std::ostream& o) { o << std::showpos; }, 7, "+7"},
        {[](std::ostream& o) { o << std::showpos; }, 0, "+0"},
        {[](std::ostream& o) { o << std::setw(6); }, -42, "   -42"},
        {[](std::ostream& o) { o << std::setw(6) << std::left; }, -42, "-42   "},
        {[](std::ostream& o) { o << std::setw(6) << std::internal; }, -42, "-   42"},
        {[](std::ostream& o) { o << std::setw(8) << std::setfill('0') << std::internal << std::hex << std::showbase; },
         255, "0x0000ff"},
        {[](std::ostream& o) { o << std::setw(2); }, 12345, "12345"},
    };
    // The same format is applied to two streams, one given the built-in value and one the Number.
    // Checking both against the table shows that the expectation is the standard library's
    // behaviour and not just the author's idea of it.
    for (const Case& c : cases) {
        std::ostringstream builtin, number;
        c.format(builtin);
        c.format(number);
        builtin << c.value;
        number << Number(c.value);
        EXPECT_EQ(builtin.str(), c.expected);
        EXPECT_EQ(number.str(), c.expected);
    }
    // The width applies to one value only, as for built-in integers.
    std::ostringstream out;
    // A stream's width falls back to 0 after one formatted output, so only the 1 is padded and the
    // 2 follows directly.
    out << std::setw(5) << Number(1) << Number(2);
    EXPECT_EQ(out.str(), "    12");
    std::ostringstream big;
    // A negative Number in hex is written as a sign and a magnitude. Built-in integers print their
    // two's-complement bits instead, which a number without a fixed width does not have, so the
    // table above holds no negative hex row.
    big << std::hex << -(Number(1) << 100);
    EXPECT_EQ(big.str(), "-10000000000000000000000000");
}

TEST_F(NumberStreams, InputReadsTheStreamsBaseAndFailsOnBadText) {
    struct Case {
        const char* text;
        std::function<void(std::istream&)> format;
        bool ok;
        const char* decimal;
        const char* rest;  // what the stream still holds
    };
    // With the base flags cleared the prefix chooses the base, so 0x1f, 017 and 0b11 are 31, 15
    // and 3. With hex set, a 0x prefix is optional. Reading stops at the first character that
    // cannot belong to the number and leaves it in the stream, such as the ';' after 0xFF.
    const Case cases[] = {
        {"  123 rest", [](std::istream&) {}, true, "123", " rest"},
        {"-98765432109876543210", [](std::istream&) {}, true, "-98765432109876543210", ""},
        {"+5x", [](std::istream&) {}, true, "5", "x"},
        {"ff", [](std::istream& i) { i >> std::hex; }, true, "255", ""},
        {"0xFF;", [](std::istream& i) { i >> std::hex; }, true, "255", ";"},
        {"-0x10", [](std::istream& i) { i >> std::hex; }, true, "-16", ""},
        {"777 8", [](std::istream& i) { i >> std::oct; }, true, "511", " 8"},
        {"0x1f", [](std::istream& i) { i.unsetf(std::ios_base::basefield); }, true, "31", ""},
        {"017", [](std::istream& i) { i.unsetf(std::ios_base::basefield); }, true, "15", ""},
        {"0b11", [](std::istream& i) { i.unsetf(std::ios_base::basefield); }, true, "3", ""},
        {"0", [](std::istream&) {}, true, "0", ""},
        {"x1", [](std::istream&) {}, false, "0", "x1"},
        {"-", [](std::istream&) {}, false, "0", ""},
        {"", [](std::istream&) {}, false, "0", ""},
        {" 1", [](std::istream& i) { i >> std::noskipws; }, false, "0", " 1"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        c.format(in);
        Number n(0);
        in >> n;
        EXPECT_EQ(!in.fail(), c.ok) << c.text;
        EXPECT_EQ(n.to_string(), c.decimal) << c.text;
        // Reading to the end of the text sets eofbit and a bad text sets failbit; either would
        // keep getline from extracting anything. The delimiter '\0' lets it take all that is left,
        // and only successful reads have their rest compared.
        in.clear();
        std::string rest;
        std::getline(in, rest, '\0');
        if (c.ok) {
            EXPECT_EQ(rest, c.rest) << c.text;
        }
    }
}

TEST_F(NumberStreams, LiteralsAndHashesTakeTheValue) {
    EXPECT_EQ(123_n, 123);
    EXPECT_EQ(0x7F_n, 127);
    EXPECT_EQ(0b101_n, 5);
    EXPECT_EQ(0777_n, 511);
    EXPECT_EQ(0_n, 0);
    EXPECT_EQ(1'000'000_n, 1000000);
    // This is 2^128 + 1, too large for any built-in integer literal, so the suffix has to work
    // from the digits of the literal and not from a converted value.
    EXPECT_EQ(340282366920938463463374607431768211457_n, (Number(1) << 128) + 1);
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFFFFFFFFF_n, (Number(1) << 96) - 1);
    const std::hash<Number> hash;
    // Equal values must have equal hashes however they came about, or unordered_set would keep
    // duplicates. The three checks compare a zero left by a subtraction, a default-constructed
    // Number, and one large value reached by a shift and by parsing.
    EXPECT_EQ(hash(Number(-5) + 5), hash(Number(0)));
    EXPECT_EQ(hash(Number()), hash(Number(0)));
    EXPECT_EQ(hash((Number(1) << 200) + 7), hash(Number::from_string("1606938044258990275541962092341162602522202993782792835301383")));
    std::unordered_set<Number> set;
    // Each i is multiplied and divided again, so the stored values are results of arithmetic. All
    // 100 from -50 to 49 are different, and the lookup below finds the zero among them through
    // another zero that was computed in a different way.
    for (int i = -50; i < 50; ++i) set.insert(Number(i) * 3 / 3);
    EXPECT_EQ(set.size(), 100U);
    EXPECT_EQ(set.count(Number(-5) + 5), 1U);
    // Unequal values may share a hash by the rules of std::hash; this check asks that the sign
    // takes part, so that n and -n do not collide as a matter of course.
    EXPECT_NE(hash(Number(5)), hash(Number(-5)));
}

}  // namespace
}  // namespace wordcrypt
