// SPDX-License-Identifier: Apache-2.0
// Prod, Divide and ModularPower on fuzzer-chosen operands and signs against
// GMP, by the module's sign rules:
//   Prod: the flag is set when the operands' flags differ, also on zero;
//   Divide: quotient truncated toward zero, remainder with the dividend's sign
//     (mpz_tdiv_qr), zeros with the flag clear; by zero, Q = 0 and R a copy of
//     the dividend with its flag;
//   ModularPower: modulus of magnitude 1 gives 0, exponent 0 gives 1, a zero
//     modulus the exact power, a negative modulus acts as its magnitude, and a
//     negative base with an odd exponent gives minus the reduced power; a zero
//     result has the flag clear except for an odd exact power of a flagged
//     zero.
// The operands must be unchanged afterwards, and once the results are
// discarded the usage counters and the heap are back where they were.
// Operands are at most 64 words for Prod and Divide; ModularPower gets a base
// and a modulus of at most 40 words and an exponent of at most 8.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "fuzz/bignum_oracle.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using wordcrypt::Fuzz::ExpectedHex;
using wordcrypt::Fuzz::Mpz;
using wordcrypt::Fuzz::NormalWords;
using wordcrypt::Fuzz::ReadHex;
using wordcrypt::Fuzz::RequireEqual;
using wordcrypt::Fuzz::UsageSnapshot;
namespace BigNum = wordcrypt::BigNum;
using BigNum::BN;

constexpr std::size_t MaxWordsProdDivide = 64;
constexpr std::size_t MaxWordsPower = 40;
constexpr std::size_t MaxWordsExponent = 8;
// With a zero modulus the power is exact: the exponent is kept below 64.
constexpr std::uint32_t MaxExactExponent = 63;

// One operand: its sign flag, its words (least significant first), and the
// number of zero words written before them in its hex text.
struct Operand {
    bool negative = false;
    std::vector<std::uint32_t> words;
    std::size_t leadingZeroWords = 0;
};

// Raw words, all-ones words, a power of two, or raw words after zero digits:
// shapes that reach the carries and borrows at word edges quickly.
Operand consumeOperand(FuzzedDataProvider& provider, std::size_t maxWords) {
    Operand op;
    op.negative = provider.ConsumeBool();
    const auto shape = provider.ConsumeIntegralInRange<int>(0, 3);
    const auto count = provider.ConsumeIntegralInRange<std::size_t>(0, maxWords);
    if (shape == 1 || shape == 2) {
        const auto bits = provider.ConsumeIntegralInRange<std::uint32_t>(0, 31);
        if (count == 0) return op;
        op.words.assign(count, shape == 1 ? 0xFFFFFFFFu : 0u);
        op.words.back() = shape == 1 ? 0xFFFFFFFFu >> bits : 1u << bits;
        return op;
    }
    for (std::size_t i = 0; i < count; ++i) op.words.push_back(provider.ConsumeIntegral<std::uint32_t>());
    if (shape == 3) op.leadingZeroWords = provider.ConsumeIntegralInRange<std::size_t>(1, 3);
    return op;
}

// The operand as FromHex text: sign, eight digits per word from the top, and
// the terminating last element.
std::vector<char> hexText(const Operand& op) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::vector<char> text;
    if (op.negative) text.push_back('-');
    text.insert(text.end(), 8 * op.leadingZeroWords, '0');
    for (std::size_t i = op.words.size(); i-- > 0;)
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(Digits[(op.words[i] >> shift) & 0xF]);
    if (op.words.empty() && op.leadingZeroWords == 0) text.push_back('0');
    text.push_back('\0');
    return text;
}

void setValue(mpz_ptr z, const Operand& op) {
    mpz_import(z, op.words.size(), -1, sizeof(std::uint32_t), 0, 0, op.words.data());
    if (op.negative) mpz_neg(z, z);
}

// An operand as a BigNum number and as a GMP value; its text is what ToHex
// gives for it (a zero keeps a "-" flag).
struct Number {
    BN bn = nullptr;
    Mpz value;
    bool flag = false;
    std::string text;

    explicit Number(const Operand& op) : flag(op.negative) {
        bn = BigNum::FromHex(hexText(op));
        setValue(value.get(), op);
        text = ExpectedHex(value.get(), flag);
        RequireEqual("FromHex of an operand", text, ReadHex(bn, NormalWords(value.get())));
    }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    ~Number() { BigNum::Discard(bn); }

    void requireUnchanged(const char* what) const {
        RequireEqual(what, text, ReadHex(bn, NormalWords(value.get())));
    }
};

std::string describe(const char* op, const Number& a, const Number& b) {
    return std::string(op) + " of " + a.text + " and " + b.text;
}

// Reads the result, discards it and compares it with the expected text.
void requireResult(BN& result, const std::string& expected, std::size_t words, const std::string& what) {
    const std::string actual = ReadHex(result, words);
    BigNum::Discard(result);
    RequireEqual(what, expected, actual);
}

void checkProd(const Number& a, const Number& b) {
    Mpz product;
    mpz_mul(product.get(), a.value.get(), b.value.get());
    BN result = BigNum::Prod(a.bn, b.bn);
    requireResult(result, ExpectedHex(product.get(), a.flag != b.flag), NormalWords(product.get()),
                  describe("Prod", a, b));
}

void checkDivide(const Number& a, const Number& b) {
    Mpz q;
    Mpz r;
    std::string qText = "0";
    std::string rText = "0";
    std::size_t rWords = 1;
    if (mpz_sgn(b.value.get()) == 0) {
        rText = a.text;
        rWords = NormalWords(a.value.get());
    } else if (mpz_sgn(a.value.get()) != 0) {
        mpz_tdiv_qr(q.get(), r.get(), a.value.get(), b.value.get());
        qText = ExpectedHex(q.get());
        rText = ExpectedHex(r.get());
        rWords = NormalWords(r.get());
    }
    BN Q = nullptr;
    BN R = nullptr;
    BigNum::Divide(a.bn, b.bn, Q, R);
    const std::string what = describe("Divide", a, b);
    requireResult(Q, qText, NormalWords(q.get()), what + ", quotient");
    requireResult(R, rText, rWords, what + ", remainder");
}

void checkModularPower(const Number& base, const Number& exponent, const Number& modulus) {
    Mpz m;
    Mpz e;
    Mpz expected;
    mpz_abs(m.get(), modulus.value.get());
    mpz_abs(e.get(), exponent.value.get());
    if (mpz_cmp_ui(m.get(), 1) == 0) {
        mpz_set_ui(expected.get(), 0);
    } else if (mpz_sgn(e.get()) == 0) {
        mpz_set_ui(expected.get(), 1);
    } else {
        mpz_abs(expected.get(), base.value.get());
        if (mpz_sgn(m.get()) == 0) {
            mpz_pow_ui(expected.get(), expected.get(), mpz_get_ui(e.get()));
        } else {
            mpz_powm(expected.get(), expected.get(), e.get(), m.get());
        }
        if (mpz_sgn(base.value.get()) < 0 && mpz_odd_p(e.get())) mpz_neg(expected.get(), expected.get());
    }
    BN result = BigNum::ModularPower(base.bn, exponent.bn, modulus.bn);
    const std::size_t words = NormalWords(expected.get());
    const std::string actual = ReadHex(result, words);
    BigNum::Discard(result);
    // Only an exact odd power of a flagged zero keeps the flag.
    const bool flaggedZero = mpz_sgn(expected.get()) == 0 && mpz_sgn(m.get()) == 0 && base.flag &&
                             mpz_odd_p(e.get());
    RequireEqual("ModularPower of " + base.text + ", " + exponent.text + " and " + modulus.text,
                 flaggedZero ? "-0" : ExpectedHex(expected.get()), actual);
}

enum class Operation { Prod, Square, Divide, DivideBySelf, ModularPower, kMaxValue = ModularPower };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BigNum::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto operation = provider.ConsumeEnum<Operation>();
    const UsageSnapshot before;
    if (operation == Operation::ModularPower) {
        const Operand baseOp = consumeOperand(provider, MaxWordsPower);
        Operand exponentOp = consumeOperand(provider, MaxWordsExponent);
        const Operand modulusOp = consumeOperand(provider, MaxWordsPower);
        const Number modulus(modulusOp);
        if (mpz_sgn(modulus.value.get()) == 0) {
            const std::uint32_t low = exponentOp.words.empty() ? 0 : exponentOp.words[0];
            exponentOp.words.assign(1, low % (MaxExactExponent + 1));
        }
        const Number base(baseOp);
        const Number exponent(exponentOp);
        checkModularPower(base, exponent, modulus);
        base.requireUnchanged("ModularPower changed its base");
        exponent.requireUnchanged("ModularPower changed its exponent");
        modulus.requireUnchanged("ModularPower changed its modulus");
    } else {
        const Number a(consumeOperand(provider, MaxWordsProdDivide));
        const Number b(consumeOperand(provider, MaxWordsProdDivide));
        switch (operation) {
            case Operation::Prod: checkProd(a, b); break;
            case Operation::Square: checkProd(a, a); break;
            case Operation::Divide: checkDivide(a, b); break;
            case Operation::DivideBySelf: checkDivide(a, a); break;
            case Operation::ModularPower: break;
        }
        a.requireUnchanged("the first operand changed");
        b.requireUnchanged("the second operand changed");
    }
    before.RequireUnchanged();
    return 0;
}
