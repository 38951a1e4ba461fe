// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/support/arith64.hpp"

#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::Arith64 {
namespace {

// Also the saturated result of ShortSub, ShortDiv and ORDL.
constexpr std::uint32_t MaxCard = 0xFFFFFFFFu;
constexpr std::uint32_t MaxInt = 0x7FFFFFFFu;
constexpr double TwoTo32 = 4294967296.0;
constexpr std::uint32_t DigitBase = 65536;

bool initialised = false;

// One 32-bit word and its two 16-bit halves, lo being bits 0-15.
class twopart {
public:
    constexpr explicit twopart(std::uint32_t w) : w_(w) {}
    constexpr std::uint32_t w() const { return w_; }
    constexpr std::uint16_t lo() const { return static_cast<std::uint16_t>(w_ & 0xFFFFu); }
    constexpr std::uint16_t hi() const { return static_cast<std::uint16_t>(w_ >> 16); }

private:
    std::uint32_t w_;
};

// 16 x 16 -> 32-bit product; widened first so that the multiplication is
// not done in (signed) int.
constexpr std::uint32_t mul16(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b);
}

// BZ := BZ / 2 across both words.
void halve(CARD64& BZ) {
    // The low word must come first: it takes bit 0 of the high word, which the next line shifts
    // out.
    BZ.low = (BZ.low >> 1) | (BZ.high << 31);
    BZ.high >>= 1;
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
}

// The two records declare their words in opposite orders and are filled by position, so the
// arguments must follow the target's order.
CARD64API ToAPI64(CARD64 val) { return CARD64API{val.low, val.high}; }

CARD64 FromAPI64(CARD64API val) { return CARD64{val.high, val.low}; }

bool IsZero(CARD64 val) { return val.high == 0 && val.low == 0; }

std::int32_t Compare64(CARD64 A, CARD64 B) {
    if (A.high != B.high) return A.high > B.high ? 1 : -1;
    if (A.low != B.low) return A.low > B.low ? 1 : -1;
    return 0;
}

void INC32(std::uint32_t& X, std::uint32_t Y, bool& carry) {
    X += Y;
    // A wrapped sum is smaller than either operand: 0xFFFFFFFF + 2 leaves 1, and 1 < 2.
    carry = X < Y;
}

void ADC(std::uint16_t from, std::uint16_t& to, bool& carry) {
    // At most 65535 + 65535 + 1 = 131071, so the carry out is a single bit.
    const std::uint32_t s = std::uint32_t{to} + from + (carry ? 1u : 0u);
    to = static_cast<std::uint16_t>(s & 0xFFFFu);
    carry = s >= DigitBase;
}

void Add64(CARD64& A, std::uint32_t B) {
    bool carry = false;
    INC32(A.low, B, carry);
    if (carry) {
        RTS::Check(A.high != MaxCard, RTS::Error::WholeOverflow);
        ++A.high;
    }
}

void Sub64(CARD64& A, std::uint32_t B) {
    if (B > A.low) {
        RTS::Check(A.high != 0, RTS::Error::WholeOverflow);
        // The borrow lends 2^32 to the low word, whose subtraction then wraps to the right value:
        // {1, 0} - 1 gives {0, 0xFFFFFFFF}.
        --A.high;
    }
    A.low -= B;
}

void DEC64(CARD64& A) { Sub64(A, 1); }

void LongSub64(CARD64& A, CARD64 B) {
    // Taken before A.low changes. In the check, the first comparison keeps the difference of the
    // high words from wrapping, and the second rejects equal high words with a borrow.
    const std::uint32_t borrow = B.low > A.low ? 1u : 0u;
    RTS::Check(A.high >= B.high && A.high - B.high >= borrow, RTS::Error::WholeOverflow);
    A.low -= B.low;
    A.high = A.high - B.high - borrow;
}

std::uint32_t ShortSub(CARD64 A, CARD64 B) {
    LongSub64(A, B);
    return A.high != 0 ? MaxCard : A.low;
}

CARD64 Sum64(CARD64 A, CARD64 B) {
    bool lowCarry = false;
    bool highCarry = false;
    INC32(A.low, B.low, lowCarry);
    INC32(A.high, B.high, highCarry);
    // The high word can overflow in two places: in its own sum, or when the low carry is added to
    // a high word already at its maximum.
    RTS::Check(!highCarry, RTS::Error::WholeOverflow);
    if (lowCarry) {
        RTS::Check(A.high != MaxCard, RTS::Error::WholeOverflow);
        ++A.high;
    }
    return A;
}

INT64 Diff64(CARD64 A, CARD64 B) {
    RTS::Check(A.high <= MaxInt && B.high <= MaxInt, RTS::Error::OutOfBounds);
    const std::int32_t borrow = B.low > A.low ? 1 : 0;
    // Both high words lie in [0, 2^31 - 1], so neither step leaves the
    // signed range.
    return INT64{static_cast<std::int32_t>(A.high) - static_cast<std::int32_t>(B.high) - borrow,
                 A.low - B.low};
}

CARD64 Mul32(std::uint32_t A, std::uint32_t B) {
    const twopart a(A);
    const twopart b(B);
    std::uint32_t high = mul16(a.hi(), b.hi());
    const twopart reslow(mul16(a.lo(), b.lo()));
    std::uint32_t middle = reslow.hi();
    bool carry = false;
    INC32(middle, mul16(a.hi(), b.lo()), carry);
    // The middle column has weight 2^16, so a wrap there is worth 2^48, which is 2^16 in the high
    // word.
    if (carry) high += DigitBase;
    INC32(middle, mul16(a.lo(), b.hi()), carry);
    if (carry) high += DigitBase;
    const twopart mid(middle);
    return CARD64{high + mid.hi(), (std::uint32_t{mid.lo()} << 16) | reslow.lo()};
}

CARD64 Mul64(CARD64 A, CARD64 B) {
    const twopart alo(A.low), ahi(A.high), blo(B.low), bhi(B.high);
    const std::uint16_t AA[4] = {alo.lo(), alo.hi(), ahi.lo(), ahi.hi()};
    const std::uint16_t BB[4] = {blo.lo(), blo.hi(), bhi.lo(), bhi.hi()};
    std::uint16_t ans[6] = {};
    // Only products at digit positions 0..3 are formed; they add up to less
    // than 2^96, so a carry never runs past digit 5.
    for (int j = 0; j <= 3; ++j) {
        // Products with j + k above 3 are multiples of 2^64 and cannot affect the result.
        for (int k = 0; k <= 3 - j; ++k) {
            const twopart part(mul16(BB[k], AA[j]));
            const int i = j + k;
            bool carry = false;
            ADC(part.lo(), ans[i], carry);
            ADC(part.hi(), ans[i + 1], carry);
            // Adding 0 passes a pending carry on to higher digits until one absorbs it.
            for (int n = i + 2; carry && n < 6; ++n) ADC(0, ans[n], carry);
        }
    }
    return CARD64{std::uint32_t{ans[3]} * DigitBase + ans[2],
                  std::uint32_t{ans[1]} * DigitBase + ans[0]};
}

CARD64 ShortMul64(CARD64 A, std::uint32_t B) { return Mul64(A, CARD64{0, B}); }

void LongDiv64(CARD64 A, std::uint32_t B, CARD64& quotient, std::uint32_t& remainder) {
    RTS::Check(B != 0, RTS::Error::ZeroDivisor);
    // Dividing the high word first leaves R below B * 2^32, so the rest of the quotient fits in 32
    // bits and the search can start at Z = 2^31.
    CARD64 Q{A.high / B, 0};
    // Invariant: after the step for Z = 2^k, R < B * 2^k.
    CARD64 R{A.high % B, A.low};
    std::uint32_t Z = 0x80000000u;
    // B * 2^31 over two words: bit 0 of B becomes bit 31 of the low word.
    CARD64 BZ{B >> 1, (B & 1u) << 31};
    for (;;) {
        if (Compare64(BZ, R) <= 0) {
            Add64(Q, Z);
            LongSub64(R, BZ);
        }
        // By Z = 1 at the latest R is below B, so the loop ends before Z reaches 0. For 2^32 / 10
        // it stops at Z = 2^28 with R = 1610612736; the division below adds 161061273 to
        // 268435456, giving 429496729, remainder 6.
        if (R.high == 0) break;
        Z >>= 1;
        halve(BZ);
    }
    Add64(Q, R.low / B);
    // Stored only now, from local copies, so quotient may be the variable that was passed as A.
    quotient = Q;
    remainder = R.low % B;
}

std::uint32_t ShortDiv(CARD64 A, std::uint32_t B) {
    CARD64 quotient{};
    std::uint32_t remainder = 0;
    LongDiv64(A, B, quotient, remainder);
    return quotient.high != 0 ? MaxCard : quotient.low;
}

void Div10(CARD64 number, CARD64& quotient, std::uint32_t& remainder) {
    LongDiv64(number, 10, quotient, remainder);
}

double FLOAT64(CARD64 number) {
    // Both words convert exactly and scaling by 2^32 is exact, so only the addition can round.
    return static_cast<double>(number.high) * TwoTo32 + static_cast<double>(number.low);
}

std::uint32_t ORDL(INT64 number) { return number.high == 0 ? number.low : MaxCard; }

}  // namespace wordcrypt::Arith64
