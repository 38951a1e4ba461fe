// SPDX-License-Identifier: Apache-2.0
// An exhausted heap inside a Number call throws std::bad_alloc and leaks
// nothing: a sequence of calls is run with the heap failing at its first,
// second, third... allocation in turn, until it completes; after every
// failure the live numbers and the heap are as before the sequence, and the
// completed run gives GMP's values. The module's own callers keep the report.
#include <gmp.h>
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/wordcrypt.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"

namespace wordcrypt {
namespace {

using testing::Mpz;

// Operands of 1, 2, 3 and about 60 words, so that the calls take the short
// paths, the general paths and heap scratch (the 4000-bit product).
const char* const BigHex =
    "C6A4A7935BD1E995F39CC0605CEDC8349E3779B97F4A7C15D2B74407B1CE6E93"
    "8CB92BA72F3D8DD7A0761D6478BD642F1B873593CC9E2D51E6546B64A5A9F9B3";

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The calls under test; returns the text of a value that depends on all of
// them.
std::string Sequence() {
    const Number small = -1234567;
    const Number two = std::uint64_t{0xFEDCBA9876543210};
    const Number three = Number::from_string("-123456789012345678901234567");
    const Number big = Number::from_string(Repeat(BigHex, 4), 16);
    Number copy = big;
    copy = three;
    Number sum = big + small;
    sum -= two;
    Number product = big * big;
    product *= three;
    const Number quotient = product / two;
    Number remainder = product % three;
    remainder += -quotient;
    const Number power = two.pow_mod(three * three, big);
    const Number all = sum + product + quotient + remainder + power + copy;
    return all.to_string(16) + " " + (small * two).to_string();
}

std::string Reference() {
    Mpz small, two, three, big, sum, product, quotient, remainder, power, exponent, all, tail;
    mpz_set_si(small.get(), -1234567);
    mpz_set_str(two.get(), "FEDCBA9876543210", 16);
    mpz_set_str(three.get(), "-123456789012345678901234567", 10);
    mpz_set_str(big.get(), Repeat(BigHex, 4).c_str(), 16);
    mpz_add(sum.get(), big.get(), small.get());
    mpz_sub(sum.get(), sum.get(), two.get());
    mpz_mul(product.get(), big.get(), big.get());
    mpz_mul(product.get(), product.get(), three.get());
    mpz_tdiv_q(quotient.get(), product.get(), two.get());
    mpz_tdiv_r(remainder.get(), product.get(), three.get());
    mpz_sub(remainder.get(), remainder.get(), quotient.get());
    mpz_mul(exponent.get(), three.get(), three.get());
    mpz_powm(power.get(), two.get(), exponent.get(), big.get());
    mpz_add(all.get(), sum.get(), product.get());
    mpz_add(all.get(), all.get(), quotient.get());
    mpz_add(all.get(), all.get(), remainder.get());
    mpz_add(all.get(), all.get(), power.get());
    mpz_add(all.get(), all.get(), three.get());
    mpz_mul(tail.get(), small.get(), two.get());
    std::string hex = all.text(16);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex + " " + tail.str();
}

// ---- The integer interface beyond the module's operations ----------------------
//
// Each group below is a sequence of calls and its reference computed by GMP:
// hexadecimal texts joined by blanks. The operands take the short paths
// (a word or two), the general paths (2,048 bits) and heap scratch (Huge:
// more limbs than an operation keeps on its stack).

std::string Join(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : " ") + text;
    return out;
}

std::string Hex(const Number& x) { return x.to_string(16); }
std::string Hex(const Mpz& x) { return x.text(-16); }

const Number& Big() {
    static const Number big = Number::from_string(Repeat(BigHex, 4), 16);
    return big;
}

void SetBig(Mpz& x) { mpz_set_str(x.get(), Repeat(BigHex, 4).c_str(), 16); }

// (Big << 34000) | Big: 36,048 bits.
void SetHuge(Mpz& x) {
    Mpz big;
    SetBig(big);
    mpz_mul_2exp(x.get(), big.get(), 34000);
    mpz_ior(x.get(), x.get(), big.get());
}

// -(Big >> 700): a negative value of 1,348 bits.
void SetNegative(Mpz& x) {
    SetBig(x);
    mpz_fdiv_q_2exp(x.get(), x.get(), 700);
    mpz_neg(x.get(), x.get());
}

std::string BitCalls() {
    const Number& big = Big();
    const Number huge = (big << 34000) | big;
    const Number negative = -(big >> 700);
    Number x = big;
    x.set_bit(5000);
    x.clear_bit(3);
    x <<= 65;
    x >>= 1;
    Number y = negative;
    y.set_bit(10);
    y.clear_bit(4000);
    return Join({Hex((huge >> 1000) & ~big), Hex((negative ^ huge) | big), Hex(negative >> 77), Hex(negative << 3000),
                 Hex(~negative), Hex(x), Hex(y)});
}

std::string BitReference() {
    Mpz big, huge, negative, t, u, r1, r2, r3, r4, r5, x, y;
    SetBig(big);
    SetHuge(huge);
    SetNegative(negative);
    mpz_fdiv_q_2exp(t.get(), huge.get(), 1000);
    mpz_com(u.get(), big.get());
    mpz_and(r1.get(), t.get(), u.get());
    mpz_xor(t.get(), negative.get(), huge.get());
    mpz_ior(r2.get(), t.get(), big.get());
    mpz_fdiv_q_2exp(r3.get(), negative.get(), 77);
    mpz_mul_2exp(r4.get(), negative.get(), 3000);
    mpz_com(r5.get(), negative.get());
    mpz_set(x.get(), big.get());
    mpz_setbit(x.get(), 5000);
    mpz_clrbit(x.get(), 3);
    mpz_mul_2exp(x.get(), x.get(), 65);
    mpz_fdiv_q_2exp(x.get(), x.get(), 1);
    mpz_set(y.get(), negative.get());
    mpz_setbit(y.get(), 10);
    mpz_clrbit(y.get(), 4000);
    return Join({Hex(r1), Hex(r2), Hex(r3), Hex(r4), Hex(r5), Hex(x), Hex(y)});
}

// Built-in integers on either side, compound forms, and ++ and -- that
// carry into a new word.
std::string IntegerCalls() {
    const Number& a = Big();
    const Number top = a >> 2000;
    Number c = a;
    c += 5;
    c -= -6;
    c *= -9;
    c /= 7;
    c %= 1000000007;
    c <<= 3;
    c >>= 1;
    c &= 0xFF00FF;
    c |= 3;
    c ^= -1;
    Number ones = (Number(1) << 2048) - 1;
    ++ones;
    Number lower = -((Number(1) << 64) - 1);
    --lower;
    const Number before = lower--;
    // Numbers without a record: the module calls get a zero made for them.
    const Number none;
    Number empty;
    static_cast<void>(empty.handle());
    static_cast<void>(Number::random(70));
    return Join({Hex(a + 5), Hex(7 - a), Hex(a * -3), Hex(a / 1000), Hex(std::int64_t{-9000000000000000000} % top),
                 Hex(a % -77), Hex(5 & a), Hex(a ^ 0xFFFF), Hex(-12345 | a), Hex((std::uint64_t{1} << 63) / top),
                 Hex(c), Hex(ones), Hex(before), Hex(lower), Hex(empty), a > 5 && 5 < a ? "1" : "0",
                 Hex(none + a), Hex(a - none), Hex(none * a), Hex(none.pow_mod(a, top))});
}

std::string IntegerReference() {
    Mpz a, top, r[10], c, t, ones, before, lower, empty;
    SetBig(a);
    mpz_fdiv_q_2exp(top.get(), a.get(), 2000);
    mpz_add_ui(r[0].get(), a.get(), 5);
    mpz_ui_sub(r[1].get(), 7, a.get());
    mpz_mul_si(r[2].get(), a.get(), -3);
    mpz_tdiv_q_ui(r[3].get(), a.get(), 1000);
    mpz_set_str(t.get(), "-9000000000000000000", 10);
    mpz_tdiv_r(r[4].get(), t.get(), top.get());
    mpz_tdiv_r_ui(r[5].get(), a.get(), 77);
    mpz_set_ui(t.get(), 5);
    mpz_and(r[6].get(), t.get(), a.get());
    mpz_set_ui(t.get(), 0xFFFF);
    mpz_xor(r[7].get(), a.get(), t.get());
    mpz_set_si(t.get(), -12345);
    mpz_ior(r[8].get(), t.get(), a.get());
    mpz_set_ui(t.get(), 1);
    mpz_mul_2exp(t.get(), t.get(), 63);
    mpz_tdiv_q(r[9].get(), t.get(), top.get());
    mpz_add_ui(c.get(), a.get(), 11);
    mpz_mul_si(c.get(), c.get(), -9);
    mpz_tdiv_q_ui(c.get(), c.get(), 7);
    mpz_tdiv_r_ui(c.get(), c.get(), 1000000007);
    mpz_mul_2exp(c.get(), c.get(), 3);
    mpz_fdiv_q_2exp(c.get(), c.get(), 1);
    mpz_set_ui(t.get(), 0xFF00FF);
    mpz_and(c.get(), c.get(), t.get());
    mpz_set_ui(t.get(), 3);
    mpz_ior(c.get(), c.get(), t.get());
    mpz_set_si(t.get(), -1);
    mpz_xor(c.get(), c.get(), t.get());
    mpz_setbit(ones.get(), 2048);
    mpz_setbit(before.get(), 64);
    mpz_neg(before.get(), before.get());
    mpz_sub_ui(lower.get(), before.get(), 1);
    std::vector<std::string> texts;
    for (const Mpz& x : r) texts.push_back(Hex(x));
    for (const Mpz* x : {&c, &ones, &before, &lower, &empty}) texts.push_back(Hex(*x));
    texts.push_back("1");
    // 0 + a, a - 0, 0 x a, 0^a mod top.
    for (const Mpz* x : {&a, &a, &empty, &empty}) texts.push_back(Hex(*x));
    return Join(texts);
}

// GMP's digits in `base` of the value of hexadecimal digits.
std::string DigitsOf(const std::string& hex, int base) {
    Mpz x;
    mpz_set_str(x.get(), hex.c_str(), 16);
    return x.text(base);
}

std::string BytesHex(const std::vector<std::uint8_t>& bytes) {
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Texts in every base and prefix (decimal of Huge's length by the
// divide-and-conquer conversions), bytes, streams, the literal, to<T>.
const std::string Top75 = std::string(BigHex).substr(0, 75);
const std::string Base36 = "Zz09aQ7rT2mK" + Repeat("x9Lp3Wq0", 16);
const std::string Decimal = Repeat("9081726354", 40);

std::string TextCalls() {
    using namespace literals;
    const Number& big = Big();
    const Number negative = -(big >> 700);
    const Number hex = Number::from_string("0X" + Repeat(BigHex, 2), 0);
    const Number binary = Number::from_string("-0b" + DigitsOf(Top75, 2), 0);
    const Number octal = Number::from_string("0" + DigitsOf(Repeat(BigHex, 2), 8), 0);
    const Number base36 = Number::from_string(Base36, 36);
    const Number decimal = Number::from_string(Decimal, 0);
    std::ostringstream out;
    out << std::hex << std::showbase << std::uppercase << negative << ' ' << std::oct << big;
    std::istringstream in("  -" + Repeat(BigHex, 3));
    Number read;
    in >> std::hex >> read;
    const Number literal = 0x1234567890ABCDEF1234567890ABCDEF1_n;
    const std::string hugeDecimal = ((big << 34000) | big).to_string();
    return Join({hugeDecimal, Hex(Number::from_string(hugeDecimal)), Hex(hex), Hex(binary), Hex(octal), Hex(base36), Hex(decimal), base36.to_string(36, false),
                 binary.to_string(2), octal.to_string(8), hex.to_string(10), BytesHex(big.to_bytes(std::endian::little, 300)),
                 BytesHex(big.to_bytes()), Hex(Number::from_bytes(big.to_bytes(std::endian::little), std::endian::little)), out.str(), Hex(read), Hex(literal),
                 std::to_string((big >> 1990).to<std::int64_t>())});
}

std::string TextReference() {
    Mpz big, negative, hex, binary, octal, base36, decimal, read, literal, top, magnitude;
    SetBig(big);
    SetNegative(negative);
    mpz_set_str(hex.get(), Repeat(BigHex, 2).c_str(), 16);
    mpz_set_str(binary.get(), Top75.c_str(), 16);
    mpz_neg(binary.get(), binary.get());
    mpz_set(octal.get(), hex.get());
    mpz_set_str(base36.get(), Base36.c_str(), 36);
    mpz_set_str(decimal.get(), Decimal.c_str(), 10);
    mpz_set_str(read.get(), ("-" + Repeat(BigHex, 3)).c_str(), 16);
    mpz_set_str(literal.get(), "1234567890ABCDEF1234567890ABCDEF1", 16);
    mpz_fdiv_q_2exp(top.get(), big.get(), 1990);
    mpz_abs(magnitude.get(), negative.get());
    std::vector<std::uint8_t> little(300, 0);
    mpz_export(little.data(), nullptr, -1, 1, 0, 0, big.get());
    std::vector<std::uint8_t> bigEndian(256, 0);
    mpz_export(bigEndian.data(), nullptr, 1, 1, 0, 0, big.get());
    const std::string streamed = "-0X" + magnitude.text(-16) + " 0" + big.text(8);
    Mpz huge;
    SetHuge(huge);
    return Join({huge.text(10), Hex(huge), Hex(hex), Hex(binary), Hex(octal), Hex(base36), Hex(decimal), base36.text(36), binary.text(2),
                 octal.text(8), hex.text(10), BytesHex(little), BytesHex(bigEndian), Hex(big), streamed,
                 Hex(read), Hex(literal), top.text(10)});
}

// gcd, lcm, Bezout coefficients, inverse, powers, roots, symbols.
std::string TheoryCalls() {
    const Number& big = Big();
    const Number huge = (big << 34000) | big;
    const Number negative = -(big >> 700);
    const Number odd = (big >> 512) | 1;
    const Number mersenne = (Number(1) << 521) - 1;
    const GcdExtResult e = gcdext(big, odd);
    const SqrtRemResult sr = sqrtrem(big);
    return Join({Hex(gcd(huge, big * 3)), Hex(lcm(big, 1000000007)), Hex(e.g), Hex(e.s), Hex(e.t),
                 Hex(inverse(big, mersenne)), Hex(pow(big >> 1900, 9)), Hex(sqrt(huge)), Hex(sr.root),
                 Hex(sr.remainder), Hex(root(-big, 5)), is_perfect_square(big * big) ? "1" : "0",
                 std::to_string(jacobi(big, mersenne)), std::to_string(kronecker(negative, big >> 1000)),
                 Hex(abs(negative))});
}

std::string TheoryReference() {
    Mpz big, huge, negative, odd, mersenne, t, g1, l1, g, s, u, inv, pw, sq, root, rem, rt, absolute;
    SetBig(big);
    SetHuge(huge);
    SetNegative(negative);
    mpz_fdiv_q_2exp(odd.get(), big.get(), 512);
    mpz_setbit(odd.get(), 0);
    mpz_ui_pow_ui(mersenne.get(), 2, 521);
    mpz_sub_ui(mersenne.get(), mersenne.get(), 1);
    mpz_mul_ui(t.get(), big.get(), 3);
    mpz_gcd(g1.get(), huge.get(), t.get());
    mpz_lcm_ui(l1.get(), big.get(), 1000000007);
    mpz_gcdext(g.get(), s.get(), u.get(), big.get(), odd.get());
    mpz_invert(inv.get(), big.get(), mersenne.get());
    mpz_fdiv_q_2exp(t.get(), big.get(), 1900);
    mpz_pow_ui(pw.get(), t.get(), 9);
    mpz_sqrt(sq.get(), huge.get());
    mpz_sqrtrem(root.get(), rem.get(), big.get());
    mpz_neg(t.get(), big.get());
    mpz_root(rt.get(), t.get(), 5);
    mpz_mul(t.get(), big.get(), big.get());
    const bool square = mpz_perfect_square_p(t.get()) != 0;
    const int j = mpz_jacobi(big.get(), mersenne.get());
    mpz_fdiv_q_2exp(t.get(), big.get(), 1000);
    const int k = mpz_kronecker(negative.get(), t.get());
    mpz_abs(absolute.get(), negative.get());
    return Join({Hex(g1), Hex(l1), Hex(g), Hex(s), Hex(u), Hex(inv), Hex(pw), Hex(sq), Hex(root), Hex(rem), Hex(rt),
                 square ? "1" : "0", std::to_string(j), std::to_string(k), Hex(absolute)});
}

// A composite without small factors whose test takes heap scratch (the
// Mersenne primes 2^521 - 1 and 2^1279 - 1 multiplied), one of the primes,
// and the next prime after 2^127.
std::string PrimeCalls() {
    const Number m521 = (Number(1) << 521) - 1;
    const Number m1279 = (Number(1) << 1279) - 1;
    const Number product = m521 * m1279;
    return Join({product.is_probable_prime(2) ? "1" : "0", m1279.is_probable_prime(2) ? "1" : "0",
                 Hex(next_prime(Number(1) << 127, 2))});
}

std::string PrimeReference() {
    Mpz m521, m1279, product, start, next;
    mpz_ui_pow_ui(m521.get(), 2, 521);
    mpz_sub_ui(m521.get(), m521.get(), 1);
    mpz_ui_pow_ui(m1279.get(), 2, 1279);
    mpz_sub_ui(m1279.get(), m1279.get(), 1);
    mpz_mul(product.get(), m521.get(), m1279.get());
    mpz_ui_pow_ui(start.get(), 2, 127);
    mpz_nextprime(next.get(), start.get());
    return Join({mpz_probab_prime_p(product.get(), 25) != 0 ? "1" : "0",
                 mpz_probab_prime_p(m1279.get(), 25) != 0 ? "1" : "0", Hex(next)});
}

// Products and squares in the range where Prod reads its operands in place
// and writes into the product's record (from 180 limbs of the shorter), one
// of them in the transform's: (2^11520 - 1)(2^12800 - 3), its square, and
// (2^64000 - 1) (2^60000 + 1).
std::string HugeProductCalls() {
    const Number a = (Number(1) << 11520) - 1;
    const Number b = (Number(1) << 12800) - 3;
    const Number c = (Number(1) << 64000) - 1;
    const Number d = (Number(1) << 60000) + 1;
    return Join({Hex(a * b), Hex(a * a), Hex(c * d)});
}

std::string HugeProductReference() {
    Mpz a, b, c, d, ab, aa, cd;
    mpz_ui_pow_ui(a.get(), 2, 11520);
    mpz_sub_ui(a.get(), a.get(), 1);
    mpz_ui_pow_ui(b.get(), 2, 12800);
    mpz_sub_ui(b.get(), b.get(), 3);
    mpz_ui_pow_ui(c.get(), 2, 64000);
    mpz_sub_ui(c.get(), c.get(), 1);
    mpz_ui_pow_ui(d.get(), 2, 60000);
    mpz_add_ui(d.get(), d.get(), 1);
    mpz_mul(ab.get(), a.get(), b.get());
    mpz_mul(aa.get(), a.get(), a.get());
    mpz_mul(cd.get(), c.get(), d.get());
    return Join({Hex(ab), Hex(aa), Hex(cd)});
}

// Runs `calls` with the heap failing at its first, second, third...
// allocation in turn until it completes: every failure must throw
// std::bad_alloc and leave the live numbers and the heap as they were, the
// completed run must give `want`, and nothing may be written on standard
// output (a number discarded twice writes the module's error line). Returns
// the failures seen.
std::uint64_t FailEveryAllocation(std::string (*calls)(), const std::string& want) {
    static_cast<void>(calls());  // starts the modules and fills the caches
    const std::uint32_t numbers = live_numbers();
    const std::uint32_t bytes = live_bytes();
    const std::uint64_t blocks = Heap::BlocksInUse();
    const std::uint64_t heapBytes = Heap::BytesInUse();
    std::uint64_t failures = 0;
    ::testing::internal::CaptureStdout();
    for (std::uint64_t successes = 0;; ++successes) {
        std::string got;
        bool thrown = false;
        Heap::Testing::FailAfter(successes);
        try {
            got = calls();
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        Heap::Testing::Reset();
        EXPECT_EQ(live_numbers(), numbers) << "after " << successes << " allocations";
        EXPECT_EQ(live_bytes(), bytes) << "after " << successes << " allocations";
        EXPECT_EQ(Heap::BlocksInUse(), blocks) << "after " << successes << " allocations";
        EXPECT_EQ(Heap::BytesInUse(), heapBytes) << "after " << successes << " allocations";
        if (!thrown) {
            EXPECT_EQ(got, want);
        }
        if (!thrown || ::testing::Test::HasFailure()) break;
        ++failures;
    }
    Console::Flush();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, 200), "");
    return failures;
}

TEST(NumberMemory, AnExhaustedHeapAtEveryAllocationThrowsAndLeaksNothing) {
    // Every allocation of the sequence failed once (the strings' own
    // allocations do not go through the module's heap).
    EXPECT_GT(FailEveryAllocation(Sequence, Reference()), 20U);
}

TEST(NumberMemory, EveryOperationOfTheIntegerInterfaceThrowsAndLeaksNothing) {
    struct Group {
        const char* name;
        std::string (*calls)();
        std::string (*reference)();
    };
    const Group groups[] = {
        {"bit operations and shifts", BitCalls, BitReference},
        {"built-in integer operands", IntegerCalls, IntegerReference},
        {"text, bytes and streams", TextCalls, TextReference},
        {"number theory", TheoryCalls, TheoryReference},
        {"primality", PrimeCalls, PrimeReference},
        {"huge products", HugeProductCalls, HugeProductReference},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.name);
        EXPECT_GT(FailEveryAllocation(group.calls, group.reference()), 0U);
    }
}

TEST(NumberMemory, AFailedCallLeavesItsOperandsAndTargetAsTheyWere) {
    Number a = Number::from_string(Repeat(BigHex, 2), 16);
    const Number b = Number::from_string(Repeat(BigHex, 3), 16);
    Number target = 42;
    Heap::Testing::FailAfter(0);
    EXPECT_THROW(target = a * b, std::bad_alloc);
    EXPECT_THROW(target = a, std::bad_alloc);
    EXPECT_THROW(a += b, std::bad_alloc);
    Heap::Testing::Reset();
    EXPECT_EQ(target, 42);
    EXPECT_EQ(a.to_string(16), Repeat(BigHex, 2));
    EXPECT_EQ(b.to_string(16), Repeat(BigHex, 3));
}

TEST(NumberMemory, AFailedCallOfTheIntegerInterfaceLeavesItsTargetAsItWas) {
    // 2^2048 - 1 and its negation: ++ and -- carry into a word that the
    // record has no room for.
    const std::string ones(512, 'F');
    Number up = Number::from_string(ones, 16);
    Number down = Number::from_string("-" + ones, 16);
    Number a = Number::from_string(Repeat(BigHex, 2), 16);
    const Number b = Number::from_string(Repeat(BigHex, 3), 16);
    Number target = 42;
    std::istringstream in("0x" + Repeat(BigHex, 2));
    Heap::Testing::FailAfter(0);
    EXPECT_THROW(++up, std::bad_alloc);
    EXPECT_THROW(down--, std::bad_alloc);
    EXPECT_THROW(a <<= 100, std::bad_alloc);
    EXPECT_THROW(a.set_bit(9000), std::bad_alloc);
    EXPECT_THROW(a += 5, std::bad_alloc);
    EXPECT_THROW(a *= -3, std::bad_alloc);
    EXPECT_THROW(a &= b, std::bad_alloc);
    EXPECT_THROW(target = gcd(a, b), std::bad_alloc);
    EXPECT_THROW(target = Number::from_string("0x" + Repeat(BigHex, 2), 0), std::bad_alloc);
    EXPECT_THROW(in >> std::hex >> target, std::bad_alloc);
    Heap::Testing::Reset();
    EXPECT_EQ(up.to_string(16), ones);
    EXPECT_EQ(down.to_string(16), "-" + ones);
    EXPECT_EQ(a.to_string(16), Repeat(BigHex, 2));
    EXPECT_EQ(target, 42);
}

// A private key read from a PEM file made by OpenSSL and checked (n = p q,
// lcm(p - 1, q - 1), the CRT values, the primality rounds): the key's
// number theory runs on Number, so an exhausted heap throws there too.
std::string FileText(const char* name) {
    std::ifstream in(std::string(WORDCRYPT_TEST_DATA) + "/rsa/keys/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RsaKeyCalls() {
    static const std::string pem = FileText("openssl2048.pk8.pem");
    const RsaPrivateKey key = RsaPrivateKey::from_pem(pem);
    key.check();
    return key.public_key().n().to_string(16);
}

TEST(NumberMemory, AnRsaKeyCheckedFromItsPartsThrowsAndLeaksNothing) {
    std::string modulus = FileText("openssl2048.modulus.txt");
    ASSERT_EQ(modulus.rfind("Modulus=", 0), 0U);
    modulus = modulus.substr(8, modulus.find_first_of("\r\n") - 8);
    EXPECT_GT(FailEveryAllocation(RsaKeyCalls, modulus), 0U);
}

TEST(NumberMemory, ModuleCallsStillStopWithTheReport) {
    // The same exhaustion outside the layer, also on a thread that has just
    // had a layer call throw.
    const auto result = testing::RunInChild([] {
        const Number a = 5;
        Heap::Testing::FailAfter(0);
        try {
            const Number b = a * a;
        } catch (const std::bad_alloc&) {
            BigNum::Prod(a.handle(), a.handle());
        }
    });
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.out, "#RTS: unhandled exception #3: invalid location\r\n");
}

}  // namespace
}  // namespace wordcrypt
