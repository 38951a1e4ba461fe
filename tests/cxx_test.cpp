// SPDX-License-Identifier: Apache-2.0
// Tests of the C++ layer (cxx/): ownership of numbers, keys and AES contexts,
// every exception, Number's operators against GMP on signed values (flagged
// zeros included), RsaKey's retry under seeds that give 65537 | p - 1 or
// q - 1, and the AES streams against the module interface and OpenSSL.
// Every test leaves the live numbers, their bytes and the heap as it found
// them.
#include "wordcrypt/wordcrypt.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"
#include "wordcrypt/support/randcard.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/openssl_aes.hpp"
#include "tests/common/reference_primes.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Mpz;
using testing::RandomBytes;
using testing::RandomDivision;
using testing::RunInChild;

// Takes a snapshot of three counters before a test and compares it afterwards. The counters are
// not reset, so tests work with differences from the snapshot. Locals of a test body are destroyed
// before TearDown runs, so a Number, key or stream declared there needs no cleanup of its own.
class Cxx : public ::testing::Test {
protected:
    void SetUp() override {
        numbers_ = live_numbers();
        bytes_ = live_bytes();
        blocks_ = Heap::BlocksInUse();
    }
    void TearDown() override {
        EXPECT_EQ(live_numbers(), numbers_) << "numbers left alive";
        EXPECT_EQ(live_bytes(), bytes_) << "bytes left charged";
        EXPECT_EQ(Heap::BlocksInUse(), blocks_) << "heap blocks leaked";
    }
    // The difference is unsigned: if a test discarded a number it did not make, the result would
    // wrap to a value near 2^32 and fail the comparison instead of passing as a small one.
    std::uint32_t addedNumbers() const { return live_numbers() - numbers_; }
    std::uint32_t addedBytes() const { return live_bytes() - bytes_; }

private:
    std::uint32_t numbers_ = 0;
    std::uint32_t bytes_ = 0;
    std::uint64_t blocks_ = 0;
};

// The empty subclasses share the fixture's checks and only give each group its own suite name, so
// a group can be run with a test filter.
class NumberOwnership : public Cxx {};
class NumberErrors : public Cxx {};
class NumberValues : public Cxx {};
class RsaKeyTest : public Cxx {};
class AesStreams : public Cxx {};

// The module's text of a number, flag included ("-0" for a flagged zero).
std::string ModuleText(const Number& x) { return testing::DecimalText(x.handle()); }

// ---- Ownership -------------------------------------------------------------------

TEST_F(NumberOwnership, CopiesAreIndependentMovesTransferAndTheCensusFollows) {
    // A one-word number is charged 13 + 4 bytes, a two-word one 13 + 8.
    Number a(5);
    // The counts below are exact, so a new Number left alive in this test body changes the
    // expectations that follow it.
    EXPECT_EQ(addedNumbers(), 1U);
    EXPECT_EQ(addedBytes(), 17U);
    Number b = a;
    EXPECT_EQ(addedNumbers(), 2U);
    // 2^40 + 5 needs 41 bits, so b moves from one word to two. The temporary holding 2^40 dies at
    // the end of the statement and is not in the count below.
    b += Number(std::int64_t{1} << 40);
    EXPECT_EQ(a.to_string(), "5");
    EXPECT_EQ(b.to_string(), "1099511627781");
    // a keeps its 17 bytes. That b alone changed shows the copy had its own record.
    EXPECT_EQ(addedBytes(), 17U + 21U);

    Number c = std::move(b);
    // Reading b after the move is intended: a moved-from Number is defined to be empty, and the
    // count stays at two because the record changed owner.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(addedNumbers(), 2U);
    EXPECT_EQ(c.to_string(), "1099511627781");

    a = c;  // copy over a live number: its old number goes
    EXPECT_EQ(addedNumbers(), 2U);
    // a's one-word record (17) is gone and a two-word copy (21) stands in its place, beside c's
    // 21.
    EXPECT_EQ(addedBytes(), 21U + 21U);
    a = std::move(c);  // move over a live number
    EXPECT_EQ(addedNumbers(), 1U);
    EXPECT_EQ(a.to_string(), "1099511627781");

    b = a;  // into an empty Number
    EXPECT_EQ(addedNumbers(), 2U);
    // c was emptied by the move above, so this moves from a Number that is already empty. Neither
    // this nor the copy below may make a record for zero.
    Number empty = std::move(c);
    EXPECT_TRUE(empty.empty());
    Number copyOfEmpty = empty;
    EXPECT_TRUE(copyOfEmpty.empty());
    EXPECT_EQ(addedNumbers(), 2U);
}

TEST_F(NumberOwnership, SelfAssignmentKeepsTheNumber) {
    Number a(-123456789);
    // The handle is kept to compare identity, not just value: a self-assignment that copied the
    // record and discarded the old one would print the same text.
    const BigNum::BN before = a.handle();
    Number& alias = a;
    // An assignment that dropped its own record before reading the source would here read a record
    // that no longer exists.
    a = alias;
    // The same holds for a move: emptying the source after taking its record would leave a empty,
    // since source and target are one object.
    a = std::move(alias);
    EXPECT_EQ(a.handle(), before);
    EXPECT_EQ(a.to_string(), "-123456789");
    EXPECT_EQ(addedNumbers(), 1U);
}

TEST_F(NumberOwnership, ReleaseAndAdoptHandTheNumberOverExactlyOnce) {
    // Sixteen hex digits fill two 32-bit words. The low word is 1, so a swap of the words would
    // show in the text.
    Number a = Number::from_string("FFFFFFFF00000001", 16);
    BigNum::BN handle = a.release();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(addedNumbers(), 1U);  // still alive, now the caller's
    EXPECT_EQ(testing::HexText(handle), "FFFFFFFF00000001");
    // After release() no destructor will free this record, so the explicit Discard is required.
    // Without it TearDown reports a number left alive.
    BigNum::Discard(handle);
    EXPECT_EQ(addedNumbers(), 0U);

    BigNum::BN made = BigNum::MakeBignum(-42);
    {
        // From here the Number owns the record and its destructor discards it. A Discard(made)
        // after this scope would free it a second time.
        const Number adopted = Number::adopt(made);
        // Equal handles show that adopt() takes the record itself and makes no copy.
        EXPECT_EQ(adopted.handle(), made);
        EXPECT_EQ(adopted.to_string(), "-42");
        EXPECT_EQ(addedNumbers(), 1U);
    }
    EXPECT_EQ(addedNumbers(), 0U);
}

TEST_F(NumberOwnership, CensusCountsNumbersOfTheModuleInterfaceToo) {
    BigNum::BN direct = BigNum::MakeBignum(7);
    // Rand(3) makes three words, charged 13 + 12 = 25 bytes. The holder keeps the record alive to
    // the end of the test, while direct has to be discarded by hand.
    const testing::Held held(BigNum::Rand(3));
    EXPECT_EQ(addedNumbers(), 2U);
    EXPECT_EQ(addedBytes(), 17U + 25U);
    BigNum::Discard(direct);
    EXPECT_EQ(addedNumbers(), 1U);
}

// ---- Exceptions ----------------------------------------------------------------

TEST_F(NumberErrors, BadTextAndBadBasesThrowInvalidArgument) {
    struct Case {
        // A string_view carries its length, which the rows with a NUL need: as a plain C string
        // "1\0" would end at the NUL and read as the valid text "1".
        std::string_view text;
        int base;
    };
    using namespace std::string_view_literals;
    // Several rows sit just past a limit: "18" has a digit too large for base 8, "z" stands for 35
    // and base 35 ends at 34, and 37 is above the 36 digits and letters. The base 0 rows are also
    // malformed under C's prefixes: "0x" has no digits and "08" has no octal 8.
    const Case cases[] = {
        {"", 10},      {"+", 10},     {"-", 10},     {"", 16},       {"-", 16},     {"12a", 10},
        {"0x10", 16},  {" 1", 10},    {"1 ", 10},    {"1\0"sv, 10},  {"\0"sv, 10},  {"g", 16},
        {"+-1", 10},   {"--1", 16},   {"1.5", 10},   {"18", 8},      {"2", 2},      {"1", 1},
        {"1", 37},     {"1", -16},    {"z", 35},     {"", 0},        {"0x", 0},     {"-0b", 0},
        {"08", 0},     {"0b2", 0},    {"0xg", 0},    {"x1", 0},      {"+0X", 0},    {"٣", 10},
    };
    for (const Case& c : cases) {
        // The text is copied into a std::string for the message, so an embedded NUL does not cut
        // it short.
        EXPECT_THROW(static_cast<void>(Number::from_string(c.text, c.base)), std::invalid_argument)
            << "\"" << std::string(c.text) << "\" base " << c.base;
    }
    const Number n(10);
    for (const int base : {0, 1, 37, -16}) EXPECT_THROW(static_cast<void>(n.to_string(base)), std::invalid_argument);
    EXPECT_THROW(static_cast<void>(Number::random(0)), std::invalid_argument);
    EXPECT_THROW(static_cast<void>(Number::random_prime(0)), std::invalid_argument);
    EXPECT_THROW(static_cast<void>(Number::adopt(nullptr)), std::invalid_argument);
}

TEST_F(NumberErrors, ZeroDivisorsAndModuliThrowDomainErrorAndLeaveTheTargetAlone) {
    const Number a = Number::from_string("-98765432109876543210");
    // Zeros reached by four routes. The divisor check has to look at the value, since a zero may
    // carry the sign flag and then differs from the plain zero in its record.
    const Number zeros[] = {Number(0), Number::from_string("-0"), Number(-5) + Number(5), Number(0) * Number(-3)};
    for (const Number& zero : zeros) {
        EXPECT_THROW(static_cast<void>(a / zero), std::domain_error);
        EXPECT_THROW(static_cast<void>(a % zero), std::domain_error);
        // One target goes through both failing operators. It must still equal a afterwards, so the
        // check has to come before the record is changed.
        Number target = a;
        EXPECT_THROW(target /= zero, std::domain_error);
        EXPECT_THROW(target %= zero, std::domain_error);
        EXPECT_EQ(target, a);
        EXPECT_THROW(static_cast<void>(a.pow_mod(Number(3), zero)), std::domain_error);
    }
    // 2 has an inverse modulo 7 (2 * 4 = 8 = 1 mod 7), yet a negative exponent is refused and not
    // answered with 4.
    EXPECT_THROW(static_cast<void>(Number(2).pow_mod(Number(-1), Number(7))), std::domain_error);
}

TEST_F(NumberErrors, AMovedFromNumberIsAUsableZero) {
    Number live(3);
    const Number taken = std::move(live);
    EXPECT_TRUE(live.empty());
    const Number full(3);
    // The two numbers are those of taken and full.
    EXPECT_EQ(addedNumbers(), 2U);  // the moved-from Number holds no record
    struct Use {
        const char* what;
        // The result is turned into a Number whatever the operation returns, so that one loop can
        // compare all rows.
        std::function<Number()> use;
        std::int64_t expected;  // with the moved-from Number read as 0
    };
    // The lambdas capture live by reference and run later, in the loop. They only read it, which
    // is what lets the emptiness check after the loop hold. Typical rows: 3^0 mod 7 = 1, ~0 = -1
    // and gcd(0, 3) = 3.
    const std::vector<Use> uses = {
        {"to_string", [&] { return Number::from_string(live.to_string()); }, 0},
        {"bit_length", [&] { return Number(live.bit_length()); }, 0},
        {"is_odd", [&] { return Number(live.is_odd() ? 1 : 0); }, 0},
        {"sign", [&] { return Number(live.sign()); }, 0},
        {"bool", [&] { return Number(static_cast<bool>(live) ? 1 : 0); }, 0},
        {"pow_mod base", [&] { return live.pow_mod(full, full); }, 0},
        {"pow_mod exponent", [&] { return full.pow_mod(live, Number(7)); }, 1},
        {"+ left", [&] { return live + full; }, 3},
        {"+ right", [&] { return full + live; }, 3},
        {"-", [&] { return full - live; }, 3},
        {"*", [&] { return live * full; }, 0},
        {"/", [&] { return live / full; }, 0},
        {"%", [&] { return live % full; }, 0},
        {"negation", [&] { return -live; }, 0},
        {"~", [&] { return ~live; }, -1},
        {"|", [&] { return live | full; }, 3},
        {"<<", [&] { return live << 5; }, 0},
        {"+ 1", [&] { return live + 1; }, 1},
        {"7 - x", [&] { return 7 - live; }, 7},
        {"==", [&] { return Number(live == 0 ? 1 : 0); }, 1},
        {"<=>", [&] { return Number(full > live ? 1 : 0); }, 1},
        {"to_bytes", [&] { return Number(live.to_bytes().size()); }, 0},
        {"to<int>", [&] { return Number(live.to<int>()); }, 0},
        {"gcd", [&] { return gcd(live, full); }, 3},
        {"sqrt", [&] { return sqrt(live); }, 0},
        {"copy", [&] { return Number(live); }, 0},
    };
    for (const Use& u : uses) {
        // The outer macro reports a throw and the inner one a wrong value. Both carry the row's
        // name, and the loop goes on to the next row.
        EXPECT_NO_THROW(EXPECT_EQ(u.use(), Number(u.expected)) << u.what) << u.what;
    }
    // Being read as zero must not quietly give live a record; the unchanged count says the same.
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(addedNumbers(), 2U);
    // Moving out of an empty Number is allowed and gives another one that reads as zero.
    Number moved = std::move(live);
    EXPECT_EQ(moved, 0);
    ++live;  // changed in place: the Number takes a record
    EXPECT_EQ(live, Number(1));
    live = full;
    EXPECT_EQ(live, Number(3));
    // A default-constructed Number also has nothing to hand over, yet release() must return a
    // handle the caller can use and discard.
    Number released;
    BigNum::BN zero = released.release();  // a new zero record for the caller
    EXPECT_EQ(testing::DecimalText(zero), "0");
    BigNum::Discard(zero);
}

// ---- Values against GMP ------------------------------------------------------------

// A value of the table: how the Number is made, and its value for GMP.
struct Value {
    // Shown in the failure trace. It also tells the plain zero ("0") from the flagged ones, whose
    // decimal text is the same.
    std::string name;
    // A recipe and not a Number: the table outlives single tests, and a stored Number would be
    // counted as left alive by the fixture of the test that built it.
    std::function<Number()> make;
    // GMP has no negative zero, so the flagged zeros have plain "0" here.
    std::string decimal;
};

// Builds 25 rows: small values, values at word boundaries, four random ones and five flagged
// zeros. Tests that run over pairs therefore see 625 of them, each value with itself included.
std::vector<Value> MakeSignedValues() {
    std::vector<Value> values;
    // The inner lambda captures the text by copy, because it is called long after the argument has
    // gone.
    const auto text = [&values](const std::string& decimal) {
        values.push_back({decimal, [decimal] { return Number::from_string(decimal); }, decimal});
    };
    // The Number is read from hex while GMP later reads the decimal text, so the two sides do not
    // share one parse of the same string.
    const auto hexText = [&values](const Mpz& v) {
        const std::string hex = v.text(16);
        values.push_back({v.str(), [hex] { return Number::from_string(hex, 16); }, v.str()});
    };
    // Adds the row 2^exponent + offset, negated on request. For example power(32, -1, false) gives
    // 4294967295 and power(64, 1, false) gives 18446744073709551617.
    const auto power = [&](unsigned exponent, long offset, bool negative) {
        Mpz v;
        mpz_ui_pow_ui(v.get(), 2, exponent);
        // GMP's _ui functions take unsigned operands, so a negative offset has to be turned round
        // and subtracted.
        if (offset < 0) mpz_sub_ui(v.get(), v.get(), static_cast<unsigned long>(-offset));
        else mpz_add_ui(v.get(), v.get(), static_cast<unsigned long>(offset));
        if (negative) mpz_neg(v.get(), v.get());
        hexText(v);
    };
    // The last three values lie at the ends of the signed 32-bit range and one past the lower end,
    // where a conversion through int32 would go wrong.
    for (const char* small : {"0", "1", "-1", "7", "-7", "2147483647", "-2147483648", "-2147483649"}) text(small);
    // 2^32 - 1 fills one word with ones and 2^32 needs a second word. Adding 1 to 2^64 - 1 or
    // 2^2048 - 1 carries through the whole number, and subtracting 1 from 2^64 + 1 clears its
    // lowest word.
    power(32, -1, false);
    power(32, 0, false);
    power(32, 0, true);
    power(64, -1, false);
    power(64, 0, true);
    power(64, 1, false);
    power(1024, -1, true);
    power(2048, -1, false);
    gmp_randstate_t state;
    gmp_randinit_default(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(testing::TestSeed(20261230)));
    // The generator is not reseeded between the passes, so the negative values are not the
    // positives with their signs changed.
    for (const bool negative : {false, true}) {
        Mpz v;
        // The draw is uniform below 2^2048, so the top bits may be zero and the exact length is
        // not fixed.
        mpz_urandomb(v.get(), state, 2048);
        if (negative) mpz_neg(v.get(), v.get());
        hexText(v);
        mpz_urandomb(v.get(), state, 100);
        if (negative) mpz_neg(v.get(), v.get());
        text(v.str());
    }
    // The state owns memory inside GMP. The rows keep only text, so it can go before they are
    // used.
    gmp_randclear(state);
    // Zeros with the flag set, made by the module's own rules.
    values.push_back({"(-5) + 5", [] { return Number(-5) + Number(5); }, "0"});
    // Equal operands cancel in subtraction. The rows differ in the operation that makes the zero,
    // so each one's sign rule is put to the test.
    values.push_back({"(-7) - (-7)", [] { return Number(-7) - Number(-7); }, "0"});
    values.push_back({"0 * (-3)", [] { return Number(0) * Number(-3); }, "0"});
    values.push_back({"-(0)", [] { return -Number(0); }, "0"});
    values.push_back({"text -0", [] { return Number::from_string("-0", 16); }, "0"});
    return values;
}

// Small values in decimal, large ones in hex, both readings used; decimal
// output is compared once per value below.
const std::vector<Value>& SignedValues() {
    // Built once, on the first call, and then shared by the tests. It holds text and lambdas but
    // no numbers, so a test that triggers the building still ends with its census unchanged.
    static const std::vector<Value> values = MakeSignedValues();
    return values;
}

// mpz_cmp promises only the sign of its result, not its size. This brings it to -1, 0 or 1, for
// example -7 to 0 - 1 = -1.
int SignOf(int c) { return (c > 0) - (c < 0); }

// The same scale for the result of <=>, so both orders can be compared with ==.
int SignOf(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

TEST_F(NumberValues, FlaggedZerosOfTheTableCarryTheFlag) {
    // The table's zeros must be the module's flagged ones, or the operator
    // tests below would not see them.
    for (const Value& v : SignedValues()) {
        // The row whose name is "0" is the plain zero and carries no flag. The other five zeros
        // are checked.
        if (v.decimal == "0" && v.name != "0") {
            EXPECT_EQ(ModuleText(v.make()), "-0") << v.name;
        }
    }
}

TEST_F(NumberValues, OperatorsAgreeWithGmpOnEverySignedPair) {
    // A copy of the shared table; the Numbers themselves are made anew for each pair below.
    const std::vector<Value> values = SignedValues();
    for (const Value& va : values) {
        for (const Value& vb : values) {
            SCOPED_TRACE(va.name + " and " + vb.name);
            const Number a = va.make();
            const Number b = vb.make();
            const Mpz x(va.decimal), y(vb.decimal);
            Mpz r;
            mpz_add(r.get(), x.get(), y.get());
            // A negative base asks GMP for capital digits, the form to_string(16) gives. A zero
            // result must print as "0" here even when its record carries the flag, because GMP's
            // zero has no sign.
            EXPECT_EQ((a + b).to_string(16), r.text(-16));
            mpz_sub(r.get(), x.get(), y.get());
            EXPECT_EQ((a - b).to_string(16), r.text(-16));
            mpz_mul(r.get(), x.get(), y.get());
            EXPECT_EQ((a * b).to_string(16), r.text(-16));
            const int order = SignOf(mpz_cmp(x.get(), y.get()));
            // A flagged zero must compare equal to the plain one, so the comparison cannot go by
            // the sign flag alone.
            EXPECT_EQ(SignOf(a <=> b), order);
            EXPECT_EQ(a == b, order == 0);
            EXPECT_EQ(a < b, order < 0);
            // Division by zero throws and has its own test. The skip comes last so that sums,
            // products and comparisons with zero are still checked.
            if (mpz_sgn(y.get()) == 0) continue;
            Mpz q;
            // This division truncates towards zero and the remainder takes the dividend's sign:
            // 2147483647 by -7 gives -306783378 remainder 1, where rounding down would give
            // -306783379 remainder -6. The remainder overwrites the product in r.
            mpz_tdiv_qr(q.get(), r.get(), x.get(), y.get());
            EXPECT_EQ((a / b).to_string(16), q.text(-16));
            EXPECT_EQ((a % b).to_string(16), r.text(-16));
            // The compound forms start from a fresh copy of a each time, since c /= b has already
            // replaced the value.
            Number c = a;
            c /= b;
            EXPECT_EQ(c.to_string(16), q.text(-16));
            c = a;
            c %= b;
            EXPECT_EQ(c.to_string(16), r.text(-16));
        }
    }
}

TEST_F(NumberValues, InPlaceSumsAndDifferencesGiveTheOperatorsValueAndFlag) {
    // c += b and c -= b write into c's record when it has room; value and
    // flag (a zero's too, as the module's text shows it) are those of a + b
    // and a - b, for every signed pair, c += c and c -= c included, and
    // whether c's record had room or not: each pair runs once on a fresh
    // copy (just its own room) and once on a record grown beforehand.
    const std::vector<Value> values = SignedValues();
    // 2^4200 is far longer than the table's longest value of 2048 bits, so adding it forces a
    // larger record whatever a is.
    const Number wide = Number(1) << 4200;
    for (const Value& va : values) {
        for (const Value& vb : values) {
            SCOPED_TRACE(va.name + " and " + vb.name);
            const Number a = va.make();
            const Number b = vb.make();
            for (const bool grown : {false, true}) {
                Number c = a;
                // Grown: a's value again (a zero may lose its flag), in a
                // record with room for 4200 bits and more.
                const Number start = grown ? a + wide - wide : a;
                // Adding and then subtracting wide returns to a's value and leaves the larger
                // record behind.
                if (grown) {
                    c += wide;
                    c -= wide;
                    // The comparisons below take start as the left operand, so c and start must
                    // agree in flag as well as value. Otherwise a wrong starting point would look
                    // like an error in += or -=.
                    ASSERT_EQ(ModuleText(c), ModuleText(start));
                }
                // Taken before c changes, so that += and -= both begin at the same value.
                Number d = c;
                c += b;
                // Compared through the module's text, because to_string() prints a flagged zero as
                // "0" and would hide a lost flag.
                EXPECT_EQ(ModuleText(c), ModuleText(start + b)) << (grown ? "grown" : "fresh");
                d -= b;
                EXPECT_EQ(ModuleText(d), ModuleText(start - b)) << (grown ? "grown" : "fresh");
            }
            // The operand is the target itself (through a reference, which
            // clang does not take for a self-assignment).
            Number self = a;
            // Both operands are one record, so each word is read and written in the same pass.
            // Writing a word before both reads are done would corrupt the result.
            const Number& same = self;
            self += same;
            EXPECT_EQ(ModuleText(self), ModuleText(a + a));
            // same still refers to self, so it follows this reset and the subtraction again has
            // one object on both sides.
            self = a;
            self -= same;
            EXPECT_EQ(ModuleText(self), ModuleText(a - a));
        }
    }
    // A record with room is written in place: no record is made, no heap
    // block taken, and the handle stays.
    Number c = Number(1) << 4200;
    // The temporary on the right is gone at the end of the line and does not count in the
    // baselines below.
    c -= Number(1) << 4200;  // zero, in a record with 4200 bits of room
    const BigNum::BN before = c.handle();
    // 41 hex digits starting with 1, so 161 bits. A hundred times that needs under 170 bits, far
    // within the room c has.
    const Number term = Number::from_string("123456789abcdef0123456789abcdef0123456789", 16);
    // The baselines are read after term is made, so term is part of them and only the loops can
    // change the counters.
    const std::uint32_t withTerm = live_numbers();
    const std::uint64_t blocksWithTerm = Heap::BlocksInUse();
    const std::uint64_t allocationsWithTerm = Heap::AllocationCount();
    for (int i = 0; i < 100; ++i) c += term;
    for (int i = 0; i < 40; ++i) c -= term;
    EXPECT_EQ(c.handle(), before);
    EXPECT_EQ(live_numbers(), withTerm);
    EXPECT_EQ(Heap::BlocksInUse(), blocksWithTerm);
    // The allocation count also catches a block that is taken and given back inside one operation,
    // which the number of blocks in use would not show.
    EXPECT_EQ(Heap::AllocationCount(), allocationsWithTerm);
    // 100 additions less 40 subtractions leave 60. The product makes new records, so this check
    // has to follow the counter checks.
    EXPECT_EQ(c, term * 60);
}

TEST_F(NumberValues, CompoundFormsAndNegationMatchTheirValues) {
    for (const Value& v : SignedValues()) {
        SCOPED_TRACE(v.name);
        // For x = 7 the steps give -1000000000, then -18446744074709551616, then
        // 55340232224128654848: the sign changes twice and the length grows from one word to
        // three.
        const Mpz x(v.decimal);
        Mpz expected;
        Number a = v.make();
        a += Number(-1000000007);
        a -= Number::from_string("18446744073709551616");
        a *= Number(-3);
        // ((x - 1000000007) - 2^64) * -3
        mpz_sub_ui(expected.get(), x.get(), 1000000007);
        Mpz two64("18446744073709551616");
        mpz_sub(expected.get(), expected.get(), two64.get());
        mpz_mul_si(expected.get(), expected.get(), -3);
        EXPECT_EQ(a.to_string(16), expected.text(-16));
        mpz_neg(expected.get(), x.get());
        // A fresh Number is made because a no longer holds the row's value.
        EXPECT_EQ((-v.make()).to_string(16), expected.text(-16));
    }
}

TEST_F(NumberValues, TextBitLengthParityAndSignAgreeWithGmp) {
    for (const Value& v : SignedValues()) {
        SCOPED_TRACE(v.name);
        const Mpz x(v.decimal);
        const Number a = v.make();
        EXPECT_EQ(a.to_string(10), x.str());
        EXPECT_EQ(a.to_string(16), x.text(-16));
        EXPECT_EQ(Number::from_string(x.text(16), 16), a) << "lower-case hex";
        // The sign has to be put in front of the digits, and "+-7" is not a valid number, so
        // negative rows are left out.
        if (mpz_sgn(x.get()) >= 0) {
            std::string plus = x.str();
            plus.insert(plus.begin(), '+');
            EXPECT_EQ(Number::from_string(plus), a);
        }
        // GMP reports a size of 1 for zero while bit_length() gives 0, hence the special case.
        // Both measure the magnitude: -7 has 3 bits.
        EXPECT_EQ(a.bit_length(), mpz_sgn(x.get()) == 0 ? 0U : mpz_sizeinbase(x.get(), 2));
        EXPECT_EQ(a.is_odd(), mpz_odd_p(x.get()) != 0);
        EXPECT_EQ(a.sign(), mpz_sgn(x.get()));
    }
}

TEST_F(NumberValues, IntegersOfEverySizeBecomeTheirValue) {
    // The values step over the limits where one 32-bit word or a signed type ends. The magnitude
    // of the smallest int64 is 2^63, which int64 cannot hold, so a conversion that negated first
    // would overflow.
    const std::int64_t cases[] = {0,
                                  1,
                                  -1,
                                  std::numeric_limits<std::int32_t>::max(),
                                  std::numeric_limits<std::int32_t>::min(),
                                  std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
                                  std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1,
                                  std::int64_t{1} << 32,
                                  -(std::int64_t{1} << 32) + 1,
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t value : cases) {
        Mpz expected;
        // mpz_set_si takes a long, so the expected value is complete only where long has 64 bits.
        mpz_set_si(expected.get(), static_cast<long>(value));
        EXPECT_EQ(Number(value).to_string(), expected.str());
    }
    // 2147483648 and 2^63 have the top bit set and would turn negative if read through a signed
    // type of the same width.
    const std::uint64_t unsignedCases[] = {0, 2147483647, 2147483648U, 4294967295U, std::uint64_t{1} << 63,
                                           std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t value : unsignedCases) {
        Mpz expected;
        mpz_set_ui(expected.get(), static_cast<unsigned long>(value));
        EXPECT_EQ(Number(value).to_string(), expected.str());
    }
    // std::uint8_t is a character type on the usual platforms, so this checks that it is taken as
    // the number 255.
    EXPECT_EQ(Number(std::uint8_t{255}).to_string(), "255");
    EXPECT_EQ(Number(std::int16_t{-32768}).to_string(), "-32768");
    EXPECT_EQ(Number().to_string(), "0");
    EXPECT_EQ(Number(5) + 1, Number(6));
    // The built-in integer is on the left here, so the operator cannot depend on its left operand
    // being a Number.
    EXPECT_EQ(1 - Number(5), Number(-4));
}

TEST_F(NumberValues, PowModReducesByTheRemainderRuleOfPercent) {
    struct Case {
        const char* base;
        const char* exponent;
        const char* modulus;
    };
    // The table covers the edges: 0^0 mod 7 is 1, 5^0 mod 1 is 0 because everything is 0 modulo 1,
    // and (-10)^5 mod 10 is 0 without a sign. The sign of the modulus has no effect.
    const Case cases[] = {
        {"4", "13", "497"},  {"-2", "3", "5"},   {"-2", "4", "5"},   {"-2", "3", "-5"},  {"3", "0", "7"},
        {"0", "0", "7"},     {"5", "0", "1"},    {"5", "9", "-1"},   {"-10", "5", "10"}, {"12345678901234567890", "65537", "1000000007"},
        {"-0", "3", "5"},
        {"340282366920938463463374607431768211455", "115792089237316195423570985008687907853269984665640564039457584007913129639935",
         "-57896044618658097711785492504343953926634992332820282019728792003956564819949"},
        {"-987654321987654321987654321", "1234567", "170141183460469231731687303715884105727"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + "^" + c.exponent + " mod " + c.modulus);
        const Mpz b(c.base), e(c.exponent), m(c.modulus);
        Mpz absm, r;
        mpz_abs(absm.get(), m.get());
        mpz_powm(r.get(), b.get(), e.get(), absm.get());  // in [0, |m|)
        // GMP's result is never negative, while % follows the sign of the power. For (-2)^3 mod 5
        // GMP gives 2, and 2 - 5 = -3 is the remainder of -8. An even exponent makes the power
        // positive, and a zero must stay zero and not become -|m|.
        if (mpz_sgn(b.get()) < 0 && mpz_odd_p(e.get()) && mpz_sgn(r.get()) != 0) mpz_sub(r.get(), r.get(), absm.get());
        const Number result =
            Number::from_string(c.base).pow_mod(Number::from_string(c.exponent), Number::from_string(c.modulus));
        EXPECT_EQ(result.to_string(), r.str());
    }
}

TEST_F(NumberValues, RandomNumbersAndPrimesFollowTheGenerator) {
    constexpr std::uint32_t seed = 20261230;
    // Park-Miller by hand, word j the j-th draw, least significant first.
    std::uint32_t state = seed;
    Mpz expected;
    for (std::uint32_t j = 0; j < 5; ++j) {
        // The product needs 64 bits before the reduction. The first step is 20261230 * 16807 =
        // 340530492610, which leaves 1228076384 as word 0.
        state = static_cast<std::uint32_t>(std::uint64_t{state} * 16807 % 2147483647);
        Mpz word;
        mpz_set_ui(word.get(), state);
        // Word j goes to bits 32j and up. A draw is below 2^31, so the sum never carries from one
        // word into the next.
        mpz_mul_2exp(word.get(), word.get(), 32 * j);
        mpz_add(expected.get(), expected.get(), word.get());
    }
    Mpz prime;
    // The search goes on from the state left by the five draws above, just as random_prime(3)
    // follows random(5) below. Swapping those two calls would change both results.
    testing::ReferenceRandomPrime(state, 3, prime.get());

    // The generator's state is shared, so the seed is set directly before the calls under test.
    RandCard::seed = seed;
    EXPECT_EQ(Number::random(5).to_string(), expected.str());
    EXPECT_EQ(Number::random_prime(3).to_string(), prime.str());
}

// ---- RSA keys ------------------------------------------------------------------------

// The progress lines of one attempt whose primes are p and q.
std::vector<std::string> AttemptLines(std::uint32_t words, const Mpz& p, const Mpz& q) {
    // The wording and order are compared exactly, so a changed progress message has to be changed
    // here too. words is the length of the whole key, and each prime has half of it in the retry
    // test below.
    return {"key length is " + std::to_string(words), "Looking for first prime", "Looking for second prime",
            "We have chosen two random primes,", "p = " + p.str(), "q = " + q.str()};
}

// Checks key's numbers against a key computed with GMP from p and q.
void ExpectKeyOf(const RsaKey& key, const Mpz& p, const Mpz& q) {
    Mpz n, pm1, qm1, lambda, e, d;
    mpz_mul(n.get(), p.get(), q.get());
    mpz_sub_ui(pm1.get(), p.get(), 1);
    mpz_sub_ui(qm1.get(), q.get(), 1);
    // d is the inverse modulo lcm(p - 1, q - 1), not modulo their product. Both would decrypt, but
    // the numbers generally differ and the text of d is compared.
    mpz_lcm(lambda.get(), pm1.get(), qm1.get());
    mpz_set_ui(e.get(), 65537);
    // No inverse exists when 65537 divides p - 1 or q - 1, and d would then mean nothing. The
    // assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(mpz_invert(d.get(), e.get(), lambda.get()), 0);
    EXPECT_EQ(key.p().to_string(), p.str());
    EXPECT_EQ(key.q().to_string(), q.str());
    EXPECT_EQ(key.n().to_string(), n.str());
    EXPECT_EQ(key.e().to_string(), "65537");
    EXPECT_EQ(key.d().to_string(), d.str());
}

TEST_F(RsaKeyTest, GenerateRetriesWhen65537DividesPMinus1OrQMinus1) {
    RSAGenerate::Init();
    // From 48179 the first prime of a 2-word key has 65537 | p - 1, from
    // 121293 the second has 65537 | q - 1 (found with GMP over the reference
    // prime search).
    for (const std::uint32_t seed : {48179U, 121293U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::uint32_t state = seed;
        Mpz p1, q1, p2, q2;
        // The primes are drawn in the order generate() uses: two for the attempt that fails, then
        // two for the retry, with state running on between them.
        for (mpz_ptr prime : {p1.get(), q1.get(), p2.get(), q2.get()}) testing::ReferenceRandomPrime(state, 1, prime);
        // A remainder of 1 for a prime means that 65537 divides the prime less 1.
        EXPECT_TRUE(mpz_fdiv_ui(p1.get(), 65537) == 1 || mpz_fdiv_ui(q1.get(), 65537) == 1);
        // If the second pair were unusable as well, a third attempt would follow and the expected
        // lines would be wrong, so the test stops here.
        ASSERT_TRUE(mpz_fdiv_ui(p2.get(), 65537) != 1 && mpz_fdiv_ui(q2.get(), 65537) != 1);

        std::vector<std::string> expected = AttemptLines(2, p1, q1);
        expected.push_back("Poorly chosen e. Try again.");
        // A retry starts over in full, with "key length is 2" printed again: 6 + 1 + 6 = 13 lines.
        // The loop keeps the temporary vector alive, so its strings can be moved out.
        for (std::string& line : AttemptLines(2, p2, q2)) expected.push_back(std::move(line));

        RandCard::seed = seed;
        std::vector<std::string> lines;
        // Each line is copied into a string at once, so nothing depends on the view once the
        // callback has returned.
        const RsaKey key = RsaKey::generate(2, [&lines](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(lines, expected);
        ExpectKeyOf(key, p2, q2);
        // One key owns eight numbers. A higher count would mean that the rejected attempt left
        // some behind.
        EXPECT_EQ(addedNumbers(), 8U);
    }
}

TEST_F(RsaKeyTest, GenerateWritesNothingWithoutACallback) {
    // Run in a child process so that its output can be captured and compared as a whole.
    const auto run = RunInChild([] {
        RSAGenerate::Init();
        RandCard::seed = 48179;  // a retry included
        const RsaKey key = RsaKey::generate(2);
        RandCard::seed = 121293;
        const RsaKey other = RsaKey::generate(3);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

TEST_F(RsaKeyTest, AnExceptionFromTheCallbackReleasesEverythingAndPassesOn) {
    RSAGenerate::Init();
    // The stops fall before a prime exists, when both primes are held, and between the failed
    // attempt and the retry, so different sets of numbers are alive when the exception starts.
    for (const std::string& stopAt : {std::string("Looking for first prime"), std::string("q = "),
                                      std::string("Poorly chosen e. Try again.")}) {
        // Set again for each stop, since a run moves the generator on. This seed is needed because
        // the last message appears only when an attempt fails.
        RandCard::seed = 48179;
        int calls = 0;
        const auto progress = [&stopAt, &calls](std::string_view line) {
            // Matched by prefix, as the "q = " line goes on with the digits of the prime.
            ++calls;
            if (line.starts_with(stopAt)) throw std::runtime_error("stop");
        };
        EXPECT_THROW(static_cast<void>(RsaKey::generate(2, progress)), std::runtime_error) << stopAt;
        // Unlike the fixture's check at the end, this one names the stop at which numbers were
        // left.
        EXPECT_EQ(addedNumbers(), 0U) << stopAt;
    }
}

TEST_F(RsaKeyTest, EncryptAndDecryptAgreeWithGmpAndRefuseOutOfRange) {
    RSAGenerate::Init();
    RandCard::seed = 4242;
    const RsaKey key = RsaKey::generate(4);
    const Mpz n(key.n().to_string()), e(key.e().to_string()), d(key.d().to_string());
    // A copy duplicates all eight numbers of the key, which makes 16.
    RsaKey copy = key;
    EXPECT_EQ(addedNumbers(), 16U);
    EXPECT_EQ(copy.n(), key.n());

    Mpz nm1;
    mpz_sub_ui(nm1.get(), n.get(), 1);
    // 0 and 1 encrypt to themselves, and n - 1 is the largest message allowed.
    for (const std::string& m : {std::string("0"), std::string("1"), std::string("2"), nm1.str(),
                                 std::string("31415926535897932384626433832795")}) {
        SCOPED_TRACE(m);
        const Mpz mm(m);
        Mpz c;
        mpz_powm(c.get(), mm.get(), e.get(), n.get());
        const Number cipher = key.encrypt(Number::from_string(m));
        EXPECT_EQ(cipher.to_string(), c.str());
        Mpz back;
        mpz_powm(back.get(), c.get(), d.get(), n.get());
        // The copy decrypts what the original encrypted, so its own numbers are shown to be usable
        // and equal.
        EXPECT_EQ(copy.decrypt(cipher).to_string(), back.str());
        // Checks the reference as well: GMP's decryption must return the message, so the
        // comparison above cannot pass on two equal but wrong values.
        EXPECT_EQ(back.str(), m);
    }
    Mpz np1;
    mpz_add_ui(np1.get(), n.get(), 1);
    // Messages and ciphertexts must lie in [0, n). The rows are one below the range, its excluded
    // upper end n, and n + 1; encrypt and decrypt refuse them instead of reducing them.
    for (const Number& bad : {Number(-1), key.n(), Number::from_string(np1.str())}) {
        EXPECT_THROW(static_cast<void>(key.encrypt(bad)), std::domain_error) << bad.to_string();
        EXPECT_THROW(static_cast<void>(key.decrypt(bad)), std::domain_error) << bad.to_string();
    }
    for (const std::uint32_t words : {0U, 1U}) EXPECT_THROW(static_cast<void>(RsaKey::generate(words)), std::invalid_argument);

    // The count stays at 16 because a move hands over the eight numbers and makes none. copy is
    // empty from here on, which the calls below rely on.
    RsaKey moved = std::move(copy);
    EXPECT_EQ(addedNumbers(), 16U);
    EXPECT_THROW(static_cast<void>(copy.encrypt(Number(2))), std::logic_error);
    // The error names the key's operation, not the empty Number inside it.
    const std::pair<const char*, std::function<void()>> emptyUses[] = {
        {"wordcrypt::RsaKey::encrypt: used while empty (moved from)", [&] { static_cast<void>(copy.encrypt(Number(2))); }},
        {"wordcrypt::RsaKey::decrypt: used while empty (moved from)", [&] { static_cast<void>(copy.decrypt(Number(2))); }},
    };
    for (const auto& [message, use] : emptyUses) {
        try {
            use();
            // Reached only if use() returned normally. Without it a call that failed to throw
            // would pass unnoticed.
            ADD_FAILURE() << "no exception: " << message;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // The key that took the numbers over still works after the failed uses of the one it was moved
    // from.
    EXPECT_EQ(moved.decrypt(moved.encrypt(Number(2))), Number(2));
}

// ---- AES streams -----------------------------------------------------------------------

// OpenSSL's EVP result in one call; `padding` is PKCS #7 on or off.
Bytes OpenSsl(bool decrypt, AesMode mode, bool padding, const Bytes& key, const Bytes& iv, const Bytes& input) {
    const testing::EvpResult result = testing::OpenSsl({decrypt, mode == AesMode::Cbc, padding}, key, iv, input);
    // This records a failure without stopping, so the caller still compares whatever output there
    // is.
    EXPECT_TRUE(result.ok);
    return result.out;
}

// Runs input through a stream in the given pieces, alternating the two forms
// of update().
Bytes RunLayer(detail::AesStream& stream, const Bytes& input, const std::vector<std::size_t>& pieces) {
    Bytes out;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::span<const std::uint8_t> piece = std::span(input).subspan(pos, pieces[i]);
        pos += pieces[i];
        // Even pieces append to out and odd ones return a new vector. Joined in order they must
        // give one continuous output, whichever form a block came out of.
        if (i % 2 == 0) {
            stream.update(piece, out);
        } else {
            const Bytes part = stream.update(piece);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    EXPECT_EQ(pos, input.size());
    // The parity of the number of pieces picks the form of finish(), so both forms come up across
    // rounds. With no pieces at all, finish(out) runs alone.
    if (pieces.size() % 2 == 0) {
        stream.finish(out);
    } else {
        const Bytes last = stream.finish();
        out.insert(out.end(), last.begin(), last.end());
    }
    EXPECT_TRUE(stream.finished());
    return out;
}

TEST_F(AesStreams, AgreeWithTheModuleAndOpenSslOnRandomSizesAndPieces) {
    std::mt19937_64 rng(testing::TestSeed(20261230));
    for (int round = 0; round < 600; ++round) {
        // Gives 16, 24 or 32 bytes, the three AES key sizes.
        const std::size_t keyBytes = 16 + 8 * (rng() % 3);
        const AesMode mode = rng() % 2 == 0 ? AesMode::Ecb : AesMode::Cbc;
        const AesPadding padding = rng() % 2 == 0 ? AesPadding::Pkcs7 : AesPadding::ZeroFill;
        // One round in fifty may reach 4999 bytes; the others stay below 100, where partial blocks
        // and block ends weigh most.
        const std::size_t length = round % 50 == 0 ? rng() % 5000 : rng() % 100;
        const Bytes key = RandomBytes(keyBytes, rng);
        // ECB has no IV and the streams refuse one, so it is left empty there.
        const Bytes iv = mode == AesMode::Cbc ? RandomBytes(16, rng) : Bytes{};
        const Bytes message = RandomBytes(length, rng);
        SCOPED_TRACE("round " + std::to_string(round) + ", key " + std::to_string(keyBytes) + ", length " +
                     std::to_string(length) + (mode == AesMode::Cbc ? ", CBC" : ", ECB") +
                     (padding == AesPadding::Pkcs7 ? ", PKCS #7" : ", zero fill"));
        const bool pkcs7 = padding == AesPadding::Pkcs7;
        // Zero fill: OpenSSL without padding on the message completed with zeros.
        Bytes filled = message;
        // Rounds up to whole blocks: 17 bytes become 32, while 16 stay 16 and 0 stay 0, so zero
        // fill never adds a block of its own.
        if (!pkcs7) filled.resize(16 * ((length + 15) / 16), 0);

        AesEncryptor encryptor(mode, key, iv, padding);
        const Bytes cipher = RunLayer(encryptor, message, RandomDivision(length, rng));
        EXPECT_EQ(cipher, OpenSsl(false, mode, pkcs7, key, iv, pkcs7 ? message : filled));
        const testing::Setting encrypting{false, mode == AesMode::Cbc, pkcs7};
        // The module interface gets a division of its own, so equality also shows that the result
        // does not depend on where the input was cut.
        EXPECT_EQ(cipher, testing::RunStream(encrypting, key, iv, message, RandomDivision(length, rng)));

        AesDecryptor decryptor(mode, key, iv, padding);
        const Bytes plain = RunLayer(decryptor, cipher, RandomDivision(cipher.size(), rng));
        // Zero fill keeps no record of the message length, so decryption can only return the
        // message with its added zeros.
        EXPECT_EQ(plain, pkcs7 ? message : filled);
        const testing::Setting decrypting{true, mode == AesMode::Cbc, pkcs7};
        EXPECT_EQ(plain, testing::RunStream(decrypting, key, iv, cipher));
    }
}

TEST_F(AesStreams, OneCallHelpersAgreeWithOpenSsl) {
    std::mt19937_64 rng(testing::TestSeed(31415));
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16},
                                     std::size_t{17}, std::size_t{4096}, std::size_t{(1 << 20) + 5}}) {
        SCOPED_TRACE("length " + std::to_string(length));
        // The lengths reach the three key sizes through their remainder by 3: 0 gives 16 bytes, 1
        // gives 24 and 17 gives 32.
        const Bytes key = RandomBytes(16 + 8 * (length % 3), rng);
        const Bytes iv = RandomBytes(16, rng);
        const Bytes message = RandomBytes(length, rng);
        const Bytes cipher = aes_cbc_encrypt(key, iv, message);
        // PKCS #7 adds between 1 and 16 bytes, so 15 bytes become 16 but 16 become 32, and an
        // empty message gives one block.
        EXPECT_EQ(cipher.size(), 16 * (length / 16 + 1));
        EXPECT_EQ(cipher, OpenSsl(false, AesMode::Cbc, true, key, iv, message));
        EXPECT_EQ(aes_cbc_decrypt(key, iv, cipher), message);
    }
}

TEST_F(AesStreams, Pkcs7DecryptionRemovesGoodPaddingAndThrowsPaddingErrorForBadPadding) {
    // Two blocks encrypted without padding, then decrypted with PKCS #7:
    // the second block's end decides (RFC 5652 section 6.3).
    struct Case {
        const char* what;
        std::vector<std::uint8_t> tail;  // the last bytes of the second block
        std::size_t kept;                // bytes delivered; 0: padding_error
    };
    // A last byte of 0x10 claims the whole block, so the first of the sixteen bytes counts too. A
    // check that stopped one byte early would accept this block.
    std::vector<std::uint8_t> firstOfSixteenDiffers(16, 0x10);
    firstOfSixteenDiffers[0] = 0x0F;
    const Case cases[] = {
        {"last byte 0", {0x00}, 0},
        {"last byte 17", {0x11}, 0},
        {"last byte 255", {0xFF}, 0},
        {"padding bytes differ", {0x03, 0x02, 0x03}, 0},
        {"the first padding byte differs", {0x02, 0x03, 0x03}, 0},
        {"the first of sixteen padding bytes differs", firstOfSixteenDiffers, 0},
        {"one byte of padding", {0x01}, 31},
        {"three bytes of padding", {0x03, 0x03, 0x03}, 29},
        {"a whole block of padding", std::vector<std::uint8_t>(16, 0x10), 16},
    };
    const Bytes key(16, 0x2b);
    const Bytes iv(16, 0x07);
    for (const Case& c : cases) {
        for (const AesMode mode : {AesMode::Cbc, AesMode::Ecb}) {
            SCOPED_TRACE(std::string(c.what) + (mode == AesMode::Cbc ? ", CBC" : ", ECB"));
            // One arm of the conditional is a temporary, so the result is a temporary as well, and
            // the reference keeps it alive to the end of the loop body.
            const Bytes& modeIv = mode == AesMode::Cbc ? iv : Bytes{};
            // The filler 0x41 is 65, above the largest padding length of 16, so it cannot pass for
            // padding next to the tail.
            Bytes plain(32, 0x41);
            std::copy(c.tail.begin(), c.tail.end(), plain.end() - static_cast<std::ptrdiff_t>(c.tail.size()));
            // Zero fill adds nothing to 32 bytes. PKCS #7 would append a valid third block and the
            // tail under test would no longer be the end.
            AesEncryptor raw(mode, key, modeIv, AesPadding::ZeroFill);
            const Bytes cipher = RunLayer(raw, plain, {32});
            ASSERT_EQ(cipher.size(), 32U);
            AesDecryptor decryptor(mode, key, modeIv);
            // update() cannot know whether more input follows, and the last block may hold
            // padding, so 16 of the 32 bytes are delivered until finish() decides.
            Bytes out = decryptor.update(cipher);
            EXPECT_EQ(out, Bytes(plain.begin(), plain.begin() + 16)) << "the last block is held back";
            // The whole-message calls on an AesKey, into a span that is
            // zeroed when they throw.
            const AesKey expanded(key);
            const auto whole = [&](std::span<std::uint8_t> into) {
                return mode == AesMode::Cbc ? AesCbc(expanded).decrypt(iv, cipher, into)
                                            : AesEcb(expanded).decrypt(cipher, into);
            };
            // Eight bytes longer than the 32 of the message and filled with 0xEE, so that a write
            // past the end would show.
            Bytes into(40, 0xEE);
            if (c.kept == 0) {
                EXPECT_THROW(decryptor.finish(out), padding_error);
                EXPECT_EQ(out.size(), 16U) << "nothing of the last block is delivered";
                // A failed finish() still ends the stream; it cannot be retried with more data.
                EXPECT_TRUE(decryptor.finished());
                if (mode == AesMode::Cbc) {
                    EXPECT_THROW(static_cast<void>(aes_cbc_decrypt(key, iv, cipher)), padding_error);
                }
                EXPECT_THROW(static_cast<void>(whole(into)), padding_error);
                Bytes zeroed(40, 0);
                std::fill(zeroed.begin() + 32, zeroed.end(), std::uint8_t{0xEE});
                EXPECT_EQ(into, zeroed) << "the output is zeroed, nothing past it";
            } else {
                decryptor.finish(out);
                EXPECT_EQ(out, Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(c.kept)));
                EXPECT_EQ(whole(into), c.kept);
                // The returned count is 31, 29 or 16, but the span receives both blocks with the
                // padding still in them. A caller has to use the count to find the end of the
                // message.
                EXPECT_EQ(Bytes(into.begin(), into.begin() + 32), plain);
            }
        }
    }
}

// A ciphertext that is not a positive whole number of blocks throws the same
// error as bad padding, however it was cut.
TEST_F(AesStreams, Pkcs7DecryptionOfATruncatedOrEmptyInputThrowsPaddingError) {
    const Bytes key(24, 0x11);
    const Bytes iv(16, 0x22);
    const Bytes message(100, 0x33);
    const Bytes cipher = aes_cbc_encrypt(key, iv, message);
    ASSERT_EQ(cipher.size(), 112U);
    // 112 leaves nothing and the other cuts leave a partial block. Cuts of 16, 32 and so on are
    // left out, because the rest would then be whole blocks and the padding bytes would decide.
    for (const std::size_t cut : {1, 5, 15, 17, 31, 111, 112}) {
        SCOPED_TRACE("cut by " + std::to_string(cut));
        const Bytes truncated(cipher.begin(), cipher.end() - static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(static_cast<void>(aes_cbc_decrypt(key, iv, truncated)), padding_error);
        AesDecryptor pieces(AesMode::Cbc, key, iv);
        Bytes out;
        // The cut cannot be seen while data still arrives, so these calls must pass and only
        // finish() throws. With an empty input the loop does not run and finish() throws by
        // itself.
        for (std::size_t pos = 0; pos < truncated.size(); pos += 7)
            pieces.update(std::span(truncated).subspan(pos, std::min<std::size_t>(7, truncated.size() - pos)), out);
        EXPECT_THROW(pieces.finish(out), padding_error);
        EXPECT_THROW(static_cast<void>(AesCbc(AesKey(key)).decrypt(iv, truncated)), padding_error);
        // The data was encrypted with CBC, which does not matter here: the length alone is enough
        // to refuse it.
        EXPECT_THROW(static_cast<void>(AesEcb(AesKey(key)).decrypt(truncated)), padding_error);
    }
}

TEST_F(AesStreams, WrongSizesThrowInvalidArgument) {
    const Bytes iv(16, 1);
    // The sizes lie around and between the valid 16, 24 and 32, so rounding to a nearby size would
    // be noticed.
    for (const std::size_t keyBytes : {0, 8, 15, 17, 20, 23, 31, 33, 64}) {
        const Bytes key(keyBytes, 9);
        EXPECT_THROW(static_cast<void>(AesEncryptor(AesMode::Ecb, key)), std::invalid_argument) << keyBytes;
        EXPECT_THROW(static_cast<void>(AesDecryptor(AesMode::Cbc, key, iv)), std::invalid_argument) << keyBytes;
        // iv also serves as a message here. It has a valid size, so only the key can be at fault.
        EXPECT_THROW(static_cast<void>(aes_cbc_encrypt(key, iv, iv)), std::invalid_argument) << keyBytes;
    }
    const Bytes key(24, 3);
    // 0 stands for an IV left out, which CBC must refuse and not take as zeros.
    for (const std::size_t ivBytes : {0, 1, 15, 17, 32}) {
        const Bytes wrong(ivBytes, 5);
        EXPECT_THROW(static_cast<void>(AesEncryptor(AesMode::Cbc, key, wrong)), std::invalid_argument) << ivBytes;
        EXPECT_THROW(static_cast<void>(aes_cbc_decrypt(key, wrong, iv)), std::invalid_argument) << ivBytes;
    }
    EXPECT_THROW(static_cast<void>(AesDecryptor(AesMode::Ecb, key, iv)), std::invalid_argument) << "an IV with ECB";
}

// update() grows its output vector, which may move it: input anywhere inside
// it is refused before anything is stored, and the stream goes on.
TEST_F(AesStreams, DataInsideTheOutputVectorThrowsInvalidArgumentAndStoresNothing) {
    const Bytes key(16, 7);
    struct Case {
        std::size_t from, length;
    };
    // Offset and length within a vector of 48 bytes: the whole, its front, its back, the last byte
    // alone, and a range that starts and ends inside a block.
    const Case cases[] = {{0, 48}, {0, 32}, {16, 32}, {47, 1}, {20, 5}};
    for (const Case& c : cases) {
        AesEncryptor stream(AesMode::Ecb, key, {}, AesPadding::ZeroFill);
        Bytes out(48);
        // Each byte holds its own index, so a byte that was moved or overwritten shows in the
        // comparison.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
        const Bytes before = out;
        EXPECT_THROW(stream.update(std::span(out).subspan(c.from, c.length), out), std::invalid_argument)
            << c.from << "+" << c.length;
        EXPECT_EQ(out, before) << c.from << "+" << c.length;
        // before has the same content in a vector of its own, so the same stream must now accept
        // it. Its three whole blocks come out at once and are appended after the 48 bytes already
        // there.
        stream.update(before, out);
        EXPECT_EQ(Bytes(out.begin() + 48, out.end()), OpenSsl(false, AesMode::Ecb, false, key, {}, before)) << c.from << "+" << c.length;
    }
}

TEST_F(AesStreams, HeapExhaustionThrowsBadAlloc) {
    const Bytes key(32, 3);
    // The key is made first, so the next heap request, the one for the stream, is the one that
    // fails.
    Heap::Testing::FailAfter(0);
    EXPECT_THROW(static_cast<void>(AesEncryptor(AesMode::Ecb, key)), std::bad_alloc);
    // The failure setting is shared state and would break later tests. The check above is an
    // EXPECT, so this line runs even when it fails.
    Heap::Testing::Reset();
}

TEST_F(AesStreams, UseAfterFinishOrMoveThrowsLogicError) {
    const Bytes key(16, 3);
    const Bytes data(20, 4);
    AesEncryptor finished(AesMode::Ecb, key);
    static_cast<void>(finished.finish());
    AesEncryptor source(AesMode::Ecb, key);
    AesEncryptor target = std::move(source);
    // Both are seen through the common base, so a stream that was finished and one that was moved
    // from go through the same checks.
    for (detail::AesStream* stream : {static_cast<detail::AesStream*>(&finished), static_cast<detail::AesStream*>(&source)}) {
        Bytes out;
        EXPECT_THROW(stream->update(data, out), std::logic_error);
        // Even an update without data is refused, so the state has to be checked before the size.
        EXPECT_THROW(static_cast<void>(stream->update(Bytes{})), std::logic_error);
        EXPECT_THROW(stream->finish(out), std::logic_error);
        EXPECT_TRUE(out.empty());
    }
    // 20 bytes give one block and leave 4 waiting, which finish() pads with 12 to a second block.
    // The move lost nothing of the stream.
    EXPECT_EQ(target.update(data).size(), 16U);
    EXPECT_EQ(target.finish().size(), 16U);
}

TEST_F(AesStreams, AnUnfinishedStreamIsFinishedWhenDestroyedOrAssignedOver) {
    // A baseline of its own, so that the counts inside the scope can be checked and not just the
    // final one.
    const std::uint64_t blocks = Heap::BlocksInUse();
    const Bytes key(32, 8);
    const Bytes iv(16, 9);
    const Bytes data(40, 1);
    {
        AesDecryptor held(AesMode::Cbc, key, iv);  // holds a block back
        static_cast<void>(held.update(data));
        AesEncryptor other(AesMode::Ecb, key);
        static_cast<void>(other.update(data));
        // Each live stream holds one heap block, however much input it has taken.
        EXPECT_EQ(Heap::BlocksInUse(), blocks + 2);
        // The new stream exists beside the old one for a moment. The count is back at two
        // afterwards only if the assignment gives up the block of the unfinished stream.
        other = AesEncryptor(AesMode::Cbc, key, iv);
        EXPECT_EQ(Heap::BlocksInUse(), blocks + 2);
    }
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
}

}  // namespace
}  // namespace wordcrypt
