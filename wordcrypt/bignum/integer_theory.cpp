// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#include "wordcrypt/bignum/integer_internal.hpp"

namespace wordcrypt::BigNum::Integer {
namespace {

// A signed value in a buffer of its own: limbs[0 .. n-1] (n = 0 for zero).
struct Value {
    Limb* limbs;
    Size n;
    bool negative;
};

View viewOf(const Value& v) { return {v.limbs, v.n, v.negative && v.n != 0}; }

void copyInto(Value& to, const View& from) {
    if (from.n != 0) std::memcpy(to.limbs, from.limbs, from.n * sizeof(Limb));
    to.n = from.n;
    to.negative = from.negative;
}

__extension__ typedef __int128 SignedWide;
__extension__ typedef unsigned __int128 Wide;

// The top 64 bits of a[0 .. n-1] (n >= 2) after a left shift by s < 64.
Limb topBits(const Limb* a, Size n, unsigned s) {
    if (s == 0) return a[n - 1];
    return (a[n - 1] << s) | (a[n - 2] >> (Kernels::LimbBits - s));
}

using Matrix = LehmerMatrix;

// x / y for 0 <= x and 0 < y < 2^62; quotients up to 3 (two thirds of
// Euclid's, by the Gauss-Kuzmin distribution) by comparisons.
std::int64_t quotient(std::int64_t x, std::int64_t y) {
    const auto n = static_cast<std::uint64_t>(x);
    const auto d = static_cast<std::uint64_t>(y);
    if (n < 4 * d) return (n >= d ? 1 : 0) + (n >= 2 * d ? 1 : 0) + (n >= 3 * d ? 1 : 0);
    return static_cast<std::int64_t>(n / d);
}

}  // namespace

// Lehmer's inner loop (Knuth, TAOCP 4.5.2, Algorithm L). Each step takes
// the quotient of the leading parts alone and keeps it only when Jebelean's
// condition shows it is the quotient of the whole numbers too (T. Jebelean,
// "Improving the multiprecision Euclidean algorithm", DISCO 1993): with the
// leading parts cut k bits short, the whole remainder of a row (u, v) is
// (u x + v y) 2^k + e, where e lies strictly between -|the negative of u, v|
// 2^k and |the positive one| 2^k. A step from the rows r (remainder y) to r'
// (remainder y') is exact when the whole remainder of r' is at least 0 and
// below that of r: when y' is at least the magnitude of the negative entry
// of r', and y - y' at least the sum of the magnitudes of the entry that is
// negative (or zero) in r and its successor. One division per step, no
// products for the test.
LehmerMatrix LeadingMatrix(std::int64_t x, std::int64_t y) {
    // In magnitudes: the entries of consecutive rows have opposite signs, so
    // a new row's entries are |A| + q |C| and |B| + q |D|, exactly in 128 bits
    // (a quotient that fails the test may make them large).
    Limb a = 1, b = 0, c = 0, d = 1;
    unsigned steps = 0;
    while (y != 0) {
        const auto q = static_cast<Limb>(quotient(x, y));
        const std::int64_t t = x - static_cast<std::int64_t>(q) * y;
        const Wide nc = a + static_cast<Wide>(q) * c;
        const Wide nd = b + static_cast<Wide>(q) * d;
        const auto drop = static_cast<Wide>(y - t);
        const auto rest = static_cast<Wide>(t);
        // C <= 0 <= D after an even count of steps, C >= 0 >= D after an odd one.
        const bool exact = steps % 2 == 0 ? (rest >= nd && drop >= nc + c) : (rest >= nc && drop >= nd + d);
        if (!exact) break;
        a = c;
        b = d;
        c = static_cast<Limb>(nc);
        d = static_cast<Limb>(nd);
        x = y;
        y = t;
        ++steps;
    }
    const auto sign = [](Limb v, bool negative) { return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v); };
    const bool odd = steps % 2 == 1;
    return {sign(a, odd), sign(b, !odd), sign(c, !odd), sign(d, odd), steps};
}

namespace {

// r := x + y for magnitudes x (xn limbs) and y; r has room for one limb
// more than the longer and is neither.
void addMagnitudes(Value& r, const Limb* x, Size xn, const Limb* y, Size yn) {
    if (xn < yn) {
        std::swap(x, y);
        std::swap(xn, yn);
    }
    r.limbs[xn] = xn == 0 ? 0 : Kernels::Add(r.limbs, x, xn, y, yn);
    r.n = Kernels::Normalized(r.limbs, xn + 1);
    r.negative = false;
}

Limb magnitude(std::int64_t c) { return c < 0 ? 0 - static_cast<Limb>(c) : static_cast<Limb>(c); }

// (r, s) := (A a + B b, C a + D b) for a and b of n limbs, both results known
// to lie in [0, 2^(64n)): one pass with signed 128-bit carries. The entries
// alternate in sign (A, D >= 0 >= B, C after an even count of steps, the
// other way after an odd one), so each row is p x - q y with unsigned
// 64 x 64-bit products, each below 2^126.
void applyToRemainders(Limb* r, Limb* s, const Limb* a, const Limb* b, Size n, const Matrix& m) {
    const bool even = m.steps % 2 == 0;
    const Limb* const x1 = even ? a : b;
    const Limb* const y1 = even ? b : a;
    const Limb* const x2 = even ? b : a;
    const Limb* const y2 = even ? a : b;
    const Limb p1 = magnitude(even ? m.A : m.B), q1 = magnitude(even ? m.B : m.A);
    const Limb p2 = magnitude(even ? m.D : m.C), q2 = magnitude(even ? m.C : m.D);
    SignedWide cr = 0;
    SignedWide cs = 0;
    for (Size i = 0; i < n; ++i) {
        cr += static_cast<SignedWide>(static_cast<Wide>(p1) * x1[i]) - static_cast<SignedWide>(static_cast<Wide>(q1) * y1[i]);
        cs += static_cast<SignedWide>(static_cast<Wide>(p2) * x2[i]) - static_cast<SignedWide>(static_cast<Wide>(q2) * y2[i]);
        r[i] = static_cast<Limb>(cr);
        s[i] = static_cast<Limb>(cs);
        cr >>= 64;
        cs >>= 64;
    }
}

// (r, s) := (|A| x + |B| y, |C| x + |D| y) for magnitudes x and y of n limbs;
// r and s have n + 1 limbs.
void applyToCofactors(Limb* r, Limb* s, const Limb* x, const Limb* y, Size n, const Matrix& m) {
    const Limb A = magnitude(m.A), B = magnitude(m.B), C = magnitude(m.C), D = magnitude(m.D);
    Limb cr = 0;
    Limb cs = 0;
    for (Size i = 0; i < n; ++i) {
        const Wide tr = static_cast<Wide>(A) * x[i] + static_cast<Wide>(B) * y[i] + cr;
        const Wide ts = static_cast<Wide>(C) * x[i] + static_cast<Wide>(D) * y[i] + cs;
        r[i] = static_cast<Limb>(tr);
        s[i] = static_cast<Limb>(ts);
        cr = static_cast<Limb>(tr >> 64);
        cs = static_cast<Limb>(ts >> 64);
    }
    r[n] = cr;
    s[n] = cs;
}

// Euclid's algorithm on the magnitudes of two numbers, by Lehmer's steps
// while both have the same length and by divisions otherwise. The remainders
// a >= b and, when tracked, the cofactors of the first operand A0: a = sa A0
// and b = sb A0 modulo the second, B0. The cofactors of consecutive
// remainders alternate in sign (s(i+1) = s(i-1) - q s(i)), so their
// magnitudes grow by sums alone (|s(i+1)| = |s(i-1)| + q |s(i)|) and only
// the sign of sa is kept; sb has the other sign.
class Euclid {
public:
    // a and b in either order: for a < b the first step, a swap, is taken
    // here, with the cofactors (0, 1).
    Euclid(const View& a, const View& b, bool cofactors)
        : room_(std::max(a.n, b.n) + 2), tracked_(cofactors), block_(10 * room_) {
        Limb* p = block_.get();
        for (Value* v : {&a_, &b_, &sa_, &sb_, &spare_, &spare2_}) {
            *v = Value{p, 0, false};
            p += room_;
        }
        q_ = p;  // 4 room limbs: a quotient, then a product
        const bool swapped = Compare(View{a.limbs, a.n, false}, View{b.limbs, b.n, false}) < 0;
        copyInto(a_, View{swapped ? b.limbs : a.limbs, swapped ? b.n : a.n, false});
        copyInto(b_, View{swapped ? a.limbs : b.limbs, swapped ? a.n : b.n, false});
        (swapped ? sb_ : sa_).limbs[0] = 1;
        (swapped ? sb_ : sa_).n = 1;
        negativeA_ = swapped;
    }

    void Run() {
        while (b_.n > 1) {
            if (a_.n == b_.n && lehmerStep()) continue;
            divisionStep();
        }
        if (b_.n == 1) {
            if (!tracked_) {
                // One-limb tail: gcd(a, b) = gcd(b, a mod b) in machine words.
                const Limb r = Kernels::Mod1(a_.limbs, a_.n, b_.limbs[0]);
                a_.limbs[0] = std::gcd(b_.limbs[0], r);
                a_.n = 1;
                b_.n = 0;
                return;
            }
            if (a_.n > 1) divisionStep();
            if (b_.n == 1) wordTail();
        }
    }

    const Value& Gcd() const { return a_; }
    // The cofactor of the first operand, |s| <= B0 / gcd.
    View Cofactor() const { return {sa_.limbs, sa_.n, negativeA_ && sa_.n != 0}; }

private:
    // Reduces by a Lehmer matrix; false when it makes no progress.
    bool lehmerStep() {
        const Size n = a_.n;
        const auto s = static_cast<unsigned>(std::countl_zero(a_.limbs[n - 1]));
        const auto x = static_cast<std::int64_t>(topBits(a_.limbs, n, s) >> 2);
        const auto y = static_cast<std::int64_t>(topBits(b_.limbs, n, s) >> 2);
        const Matrix m = LeadingMatrix(x, y);
        if (m.B == 0) return false;
        applyToRemainders(spare_.limbs, spare2_.limbs, a_.limbs, b_.limbs, n, m);
        spare_.n = Kernels::Normalized(spare_.limbs, n);
        spare2_.n = Kernels::Normalized(spare2_.limbs, n);
        std::swap(a_, spare_);
        std::swap(b_, spare2_);
        if (tracked_) {
            // Both cofactors padded to the longer one's length.
            const Size cn = std::max(sa_.n, sb_.n);
            std::fill(sa_.limbs + sa_.n, sa_.limbs + cn, Limb{0});
            std::fill(sb_.limbs + sb_.n, sb_.limbs + cn, Limb{0});
            applyToCofactors(spare_.limbs, spare2_.limbs, sa_.limbs, sb_.limbs, cn, m);
            spare_.n = Kernels::Normalized(spare_.limbs, cn + 1);
            spare2_.n = Kernels::Normalized(spare2_.limbs, cn + 1);
            std::swap(sa_, spare_);
            std::swap(sb_, spare2_);
            if (m.steps % 2 == 1) negativeA_ = !negativeA_;
        }
        return true;
    }

    // (a, b) := (b, a mod b), and (|sa|, |sb|) := (|sb|, |sa| + q |sb|).
    void divisionStep() {
        const Size qn = a_.n - b_.n + 1;
        DivideLimbs(tracked_ ? q_ : nullptr, spare_.limbs, a_.limbs, a_.n, b_.limbs, b_.n);
        spare_.n = Kernels::Normalized(spare_.limbs, b_.n);
        std::swap(a_, b_);
        std::swap(b_, spare_);
        if (!tracked_) return;
        const Size used = Kernels::Normalized(q_, qn);
        copyInto(spare_, viewOf(sa_));
        if (used != 0 && sb_.n != 0) {
            Limb* const product = q_ + room_;
            MultiplyLimbs(product, q_, used, sb_.limbs, sb_.n);
            const Size pn = Kernels::Normalized(product, used + sb_.n);
            addMagnitudes(spare_, product, pn, sa_.limbs, sa_.n);
        }
        std::swap(sa_, sb_);
        std::swap(sb_, spare_);
        negativeA_ = !negativeA_;
    }

    // Both remainders of one limb: Euclid in machine words, gathering the
    // magnitudes of its cofactor matrix (each at most the first word), then
    // applied to the cofactors once.
    void wordTail() {
        Limb x = a_.limbs[0];
        Limb y = b_.limbs[0];
        Limb m00 = 1, m01 = 0, m10 = 0, m11 = 1;
        unsigned steps = 0;
        while (y != 0) {
            const Limb q = x / y;
            const Limb r = x - q * y;
            x = y;
            y = r;
            const Limb n10 = m00 + q * m10;
            const Limb n11 = m01 + q * m11;
            m00 = m10;
            m01 = m11;
            m10 = n10;
            m11 = n11;
            ++steps;
        }
        a_.limbs[0] = x;
        a_.n = 1;
        b_.n = 0;
        // |sa| := m00 |sa| + m01 |sb|.
        const Size cn = std::max(sa_.n, sb_.n);
        std::fill(sa_.limbs + sa_.n, sa_.limbs + cn, Limb{0});
        std::fill(sb_.limbs + sb_.n, sb_.limbs + cn, Limb{0});
        Limb carry = 0;
        for (Size i = 0; i < cn; ++i) {
            const Wide t = static_cast<Wide>(m00) * sa_.limbs[i] + static_cast<Wide>(m01) * sb_.limbs[i] + carry;
            spare_.limbs[i] = static_cast<Limb>(t);
            carry = static_cast<Limb>(t >> 64);
        }
        spare_.limbs[cn] = carry;
        spare_.n = Kernels::Normalized(spare_.limbs, cn + 1);
        std::swap(sa_, spare_);
        if (steps % 2 == 1) negativeA_ = !negativeA_;
    }

    Size room_;
    bool tracked_;
    LimbScratch block_;
    Value a_, b_, sa_, sb_, spare_, spare2_;
    bool negativeA_ = false;
    Limb* q_;
};

// Residues that squares take modulo m, as a bit mask.
template <unsigned M>
constexpr std::array<bool, M> squaresModulo() {
    std::array<bool, M> squares{};
    for (unsigned x = 0; x < M; ++x) squares[x * x % M] = true;
    return squares;
}

constexpr auto SquaresMod64 = squaresModulo<64>();
constexpr auto SquaresMod63 = squaresModulo<63>();
constexpr auto SquaresMod65 = squaresModulo<65>();
constexpr auto SquaresMod11 = squaresModulo<11>();

// The non-negative residue of a modulo a small m.
Limb residue(const View& a, Limb m) {
    if (a.n == 0) return 0;
    const Limb r = Kernels::Mod1(a.limbs, a.n, m);
    return a.negative && r != 0 ? m - r : r;
}

// floor(sqrt(t)) for a 128-bit t: the double's root (within 2^11 of it), one
// Newton step in integers, then exact by squares.
Limb sqrt128(Wide t) {
    if (t == 0) return 0;
    Limb r = static_cast<Limb>(std::min(std::sqrt(static_cast<double>(t)), 18446744073709549568.0));
    if (r == 0) r = 1;
    r = static_cast<Limb>(std::min<Wide>((static_cast<Wide>(r) + t / r) / 2, ~Limb{0}));
    while (static_cast<Wide>(r) * r > t) --r;
    while (r != ~Limb{0} && static_cast<Wide>(r + 1) * (r + 1) <= t) ++r;
    return r;
}

// Scratch limbs of sqrtRem on 2n limbs: at each level, the numerator
// (n + 1), the quotient (l + 2), the remainder being formed (n + 2) and the
// square of the quotient (2l + 2), for l = n / 2, then the top half's level.
Size sqrtRemScratch(Size n) {
    Size total = 0;
    for (; n > 1; n -= n / 2) total += (n + 1) + (n / 2 + 2) + (n + 2) + (2 * (n / 2) + 2);
    return total;
}

// sqrtRem for n = 2 in machine words (the same steps, with l = h = 1):
// s[0 .. 1] and r[0 .. 2] from a[0 .. 3], a[3] >= 2^62.
void sqrtRemTwo(Limb* s, Limb* r, const Limb* a) {
    const Wide top = (static_cast<Wide>(a[3]) << 64) | a[2];
    const Limb root = sqrt128(top);  // s', at least 2^63
    const Wide rest = top - static_cast<Wide>(root) * root;  // r', at most 2s'
    // q' = (r' 2^64 + a1) div s' = qh 2^64 + ql with qh <= 2, and its remainder.
    const Limb qh = static_cast<Limb>(rest >= root) + static_cast<Limb>(rest >= 2 * static_cast<Wide>(root));
    const Wide num = (static_cast<Wide>(static_cast<Limb>(rest - static_cast<Wide>(qh) * root)) << 64) | a[1];
    const auto ql = static_cast<Limb>(num / root);
    const auto u0 = static_cast<Limb>(num - static_cast<Wide>(ql) * root);
    // q = q' div 2 (qHigh set only for q = 2^64), u = u0 + s' when q' is odd.
    const Limb qLow = (ql >> 1) | (qh << 63);
    const Limb qHigh = qh >> 1;
    const Wide u = static_cast<Wide>(u0) + ((ql & 1) != 0 ? root : 0);
    // s = s' 2^64 + q; a carry out (s = 2^128) is taken back by the correction.
    s[0] = qLow;
    s[1] = root + qHigh;
    // t = u 2^64 + a0 - q^2, in three limbs.
    Limb t[3] = {a[0], static_cast<Limb>(u), static_cast<Limb>(u >> 64)};
    const Wide square = static_cast<Wide>(qLow) * qLow;
    const Limb q2[3] = {qHigh != 0 ? 0 : static_cast<Limb>(square), qHigh != 0 ? 0 : static_cast<Limb>(square >> 64), qHigh};
    if (Kernels::SubN(t, t, q2, 3) != 0) {
        Kernels::Sub1(s, s, 2, 1);
        Kernels::Add(t, t, 3, s, 2);
        Kernels::Add(t, t, 3, s, 2);
        Kernels::Add1(t, t, 3, 1);
    }
    std::memcpy(r, t, sizeof t);
}

// Zimmermann's Karatsuba square root (P. Zimmermann, "Karatsuba Square
// Root", INRIA RR-3805, 1999) of a[0 .. 2n-1] with a[2n-1] >= 2^62:
// s[0 .. n-1] := floor(sqrt(a)) and r[0 .. n] := a - s^2 (at most 2s, so
// r[n] <= 1). With l = n / 2, h = n - l and a = a_hi 2^(128l) + a1 2^(64l)
// + a0 (a1, a0 of l limbs): (s', r') is the root of a_hi (h limbs, top bit
// set, since a_hi >= 2^(128h-2)), q and u the quotient and remainder of
// (r' 2^(64l) + a1) by 2s', and s = s' 2^(64l) + q with the remainder
// u 2^(64l) + a0 - q^2; when that is negative, s is one too large (one
// correction is enough because 2s' >= 2^(64l)). The division by 2s' is one
// by s', whose quotient is halved with its low bit moved to the remainder.
void sqrtRem(Limb* s, Limb* r, const Limb* a, Size n, Limb* scratch) {
    if (n == 1) {
        const Wide t = (static_cast<Wide>(a[1]) << 64) | a[0];
        s[0] = sqrt128(t);
        const Wide rest = t - static_cast<Wide>(s[0]) * s[0];
        r[0] = static_cast<Limb>(rest);
        r[1] = static_cast<Limb>(rest >> 64);
        return;
    }
    if (n == 2) {
        sqrtRemTwo(s, r, a);
        return;
    }
    const Size l = n / 2;
    const Size h = n - l;
    Limb* const num = scratch;       // r' 2^(64l) + a1: n + 1 limbs
    Limb* const q = num + n + 1;     // l + 2 limbs
    Limb* const t = q + l + 2;       // the remainder, n + 2 limbs
    Limb* const square = t + n + 2;  // q^2, 2l + 2 limbs
    Limb* const top = s + l;         // s'
    std::memcpy(num, a + l, l * sizeof(Limb));
    sqrtRem(top, num + l, a + 2 * l, h, square + 2 * l + 2);
    // q' = num div s' (at most l + 2 limbs), its remainder at t[l .. n-1].
    std::fill_n(q, l + 2, Limb{0});
    const Size numLimbs = Kernels::Normalized(num, n + 1);
    if (numLimbs >= h) {
        DivideLimbs(q, t + l, num, numLimbs, top, h);
    } else {
        std::fill_n(t + l, h, Limb{0});
        if (numLimbs != 0) std::memcpy(t + l, num, numLimbs * sizeof(Limb));
    }
    std::memcpy(t, a, l * sizeof(Limb));
    t[n + 1] = 0;
    // q = q' div 2 (at most 2^(64l)), u = remainder + s' when q' is odd.
    const bool odd = (q[0] & 1) != 0;
    Kernels::RShift(q, q, l + 2, 1);
    t[n] = odd ? Kernels::AddN(t + l, t + l, top, h) : 0;
    std::memcpy(s, q, l * sizeof(Limb));
    // A carry out of s' (only for s = 2^(64n)) is taken back by the
    // correction below, which that s always needs.
    Kernels::Add1(top, top, h, q[l]);
    const Size qn = Kernels::Normalized(q, l + 1);
    Limb borrow = 0;
    if (qn != 0) {
        MultiplyLimbs(square, q, qn, q, qn);
        borrow = Kernels::Sub(t, t, n + 2, square, 2 * qn);
    }
    if (borrow != 0) {
        // s := s - 1 and the remainder += 2s + 1 (of the new s), modulo
        // 2^(64(n+2)), where the true value lies.
        Kernels::Sub1(s, s, n, 1);
        Kernels::Add(t, t, n + 2, s, n);
        Kernels::Add(t, t, n + 2, s, n);
        Kernels::Add1(t, t, n + 2, 1);
    }
    std::memcpy(r, t, (n + 1) * sizeof(Limb));
}

// The root of a[0 .. m-1] (m >= 1, a[m-1] != 0) into root (m / 2 + 1
// limbs) and, when rest is not nullptr, a - root^2 into rest (m limbs, high
// limbs zero); returns the root's limbs. The value is first shifted left by
// an even count of bits, and by one more zero limb for an odd m, to the
// normalised 2n limbs that sqrtRem takes; the root comes back shifted by
// half of it, and the remainder is then recomputed.
Size rootOf(Limb* root, Limb* rest, const Limb* a, Size m) {
    const Size n = (m + 1) / 2;
    const Size pad = m % 2;
    const auto half = static_cast<unsigned>(std::countl_zero(a[m - 1]) / 2);
    LimbScratch block(2 * n + n + (n + 1) + sqrtRemScratch(n));
    Limb* const x = block.get();
    Limb* const s = x + 2 * n;
    Limb* const r = s + n;
    x[0] = 0;
    if (half != 0) {
        Kernels::LShift(x + pad, a, m, 2 * half);
    } else {
        std::memcpy(x + pad, a, m * sizeof(Limb));
    }
    sqrtRem(s, r, x, n, r + n + 1);
    const unsigned shift = half + 32 * static_cast<unsigned>(pad);
    if (shift != 0) Kernels::RShift(s, s, n, shift);
    const Size rn = Kernels::Normalized(s, n);
    std::memcpy(root, s, rn * sizeof(Limb));
    if (rest != nullptr) {
        std::fill_n(rest, m, Limb{0});
        if (shift == 0) {
            std::memcpy(rest, r, std::min(n + 1, m) * sizeof(Limb));
        } else {
            MultiplyLimbs(x, s, rn, s, rn);
            Kernels::Sub(rest, a, m, x, Kernels::Normalized(x, 2 * rn));
        }
    }
    return rn;
}

}  // namespace

BN Gcd(const View& a, const View& b) {
    Euclid e(a, b, false);
    e.Run();
    return Make(viewOf(e.Gcd()));
}

BN Lcm(const View& a, const View& b) {
    if (a.n == 0 || b.n == 0) return MakeFrom(nullptr, 0, false);
    Euclid e(a, b, false);
    e.Run();
    const Value& g = e.Gcd();
    // (|a| / g) |b|: the quotient first keeps the product short.
    LimbScratch block((a.n - g.n + 1) + g.n + a.n + b.n + 1);
    Limb* const q = block.get();
    Limb* const rest = q + (a.n - g.n + 1);
    Limb* const product = rest + g.n;
    DivideLimbs(q, rest, a.limbs, a.n, g.limbs, g.n);
    const Size qn = Kernels::Normalized(q, a.n - g.n + 1);
    MultiplyLimbs(product, q, qn, b.limbs, b.n);
    return MakeFrom(product, qn + b.n, false);
}

bool Inverse(const View& a, const View& m, BN& inverse) {
    const View modulus{m.limbs, m.n, false};
    // a mod |m| in [0, |m|), in limbs.
    LimbScratch block(m.n);
    Limb* const r = block.get();
    std::fill_n(r, m.n, Limb{0});
    if (a.n < m.n) {
        if (a.n != 0) std::memcpy(r, a.limbs, a.n * sizeof(Limb));
    } else {
        DivideLimbs(nullptr, r, a.limbs, a.n, m.limbs, m.n);
    }
    if (a.negative && Kernels::Normalized(r, m.n) != 0) Kernels::SubN(r, m.limbs, r, m.n);
    Euclid e(View{r, Kernels::Normalized(r, m.n), false}, modulus, true);
    e.Run();
    const Value& g = e.Gcd();
    if (!(g.n == 1 && g.limbs[0] == 1)) return false;
    // |s| < m; a negative s gives m - |s|.
    const View s = e.Cofactor();
    inverse = s.negative ? Subtract(modulus, View{s.limbs, s.n, false}) : Make(s);
    return true;
}

void GcdExt(const View& a, const View& b, BN& g, BN& s, BN& t) {
    const View absA{a.limbs, a.n, false};
    const View absB{b.limbs, b.n, false};
    if (b.n == 0) {
        Owned gcd(Make(absA));
        const Small sign(a.n != 0 ? 1 : 0, a.negative);
        Owned sa(Make(sign.view()));
        t = MakeFrom(nullptr, 0, false);
        s = sa.release();
        g = gcd.release();
        return;
    }
    // s' with |a| s' = g modulo |b| and |s'| <= b' = |b| / g, from Euclid,
    // moved into the symmetric range of b': into [0, b'), then s' - b' when
    // 2 s' > b'.
    Euclid e(absA, absB, true);
    e.Run();
    const Value& gcd = e.Gcd();
    const View cofactor = e.Cofactor();
    const Size room = std::max(a.n, b.n) + 2;
    const Size wide = a.n + b.n + 2;  // |a s| and |g - a s| = |b t| <= |a b| / (2g)
    LimbScratch block(5 * room + 2 * wide);
    Limb* const reduced = block.get();       // b', b.n - g.n + 1 limbs
    Limb* const rest = reduced + room;       // remainders of the exact divisions
    Limb* const sp = rest + room;            // |s'|
    Limb* const twice = sp + room;           // 2 |s'|
    Limb* const quotient = twice + room;     // |t|
    Limb* const product = quotient + room;   // |a s|
    Limb* const numerator = product + wide;  // |g - a s|
    DivideLimbs(reduced, rest, b.limbs, b.n, gcd.limbs, gcd.n);
    const Size rn = Kernels::Normalized(reduced, b.n - gcd.n + 1);
    std::fill_n(sp, room, Limb{0});
    if (cofactor.n != 0) std::memcpy(sp, cofactor.limbs, cofactor.n * sizeof(Limb));
    bool negative = cofactor.negative;
    if (negative) {
        Kernels::Sub(sp, reduced, rn, sp, cofactor.n);  // b' - |s'|, in [0, b')
        negative = false;
    } else if (cofactor.n == rn && Kernels::Cmp(sp, reduced, rn) == 0) {
        std::fill_n(sp, rn, Limb{0});  // s' = b' only for b' = 1
    }
    Size sn = Kernels::Normalized(sp, rn);
    if (sn != 0) {
        twice[sn] = Kernels::LShift(twice, sp, sn, 1);
        const Size tn = Kernels::Normalized(twice, sn + 1);
        if (tn > rn || (tn == rn && Kernels::Cmp(twice, reduced, rn) > 0)) {
            Kernels::Sub(sp, reduced, rn, sp, sn);  // s' - b' = -(b' - s')
            sn = Kernels::Normalized(sp, rn);
            negative = true;
        }
    }
    // s = sgn(a) s', and t = (g - a s) / b exactly.
    const bool sNegative = sn != 0 && negative != a.negative;
    Size pn = 0;
    if (sn != 0 && a.n != 0) {
        MultiplyLimbs(product, a.limbs, a.n, sp, sn);
        pn = Kernels::Normalized(product, a.n + sn);
    }
    const bool productNegative = pn != 0 && a.negative != sNegative;
    // numerator = g - (a s).
    Value num{numerator, 0, false};
    if (productNegative || pn == 0) {
        addMagnitudes(num, gcd.limbs, gcd.n, product, pn);
    } else if (pn > gcd.n || (pn == gcd.n && Kernels::Cmp(product, gcd.limbs, pn) > 0)) {
        Kernels::Sub(numerator, product, pn, gcd.limbs, gcd.n);
        num = Value{numerator, Kernels::Normalized(numerator, pn), true};
    } else {
        Kernels::Sub(numerator, gcd.limbs, gcd.n, product, pn);
        num = Value{numerator, Kernels::Normalized(numerator, gcd.n), false};
    }
    Size qn = 0;
    if (num.n >= b.n) {
        DivideLimbs(quotient, rest, num.limbs, num.n, b.limbs, b.n);
        qn = Kernels::Normalized(quotient, num.n - b.n + 1);
    }
    Owned gg(MakeFrom(gcd.limbs, gcd.n, false));
    Owned ss(MakeFrom(sp, sn, sNegative));
    t = MakeFrom(quotient, qn, num.negative != b.negative);
    s = ss.release();
    g = gg.release();
}

BN Sqrt(const View& a, BN* remainder) {
    if (a.n == 0) {
        if (remainder != nullptr) *remainder = MakeFrom(nullptr, 0, false);
        return MakeFrom(nullptr, 0, false);
    }
    const Size room = a.n / 2 + 1;
    LimbScratch block(room + (remainder != nullptr ? a.n : 0));
    Limb* const x = block.get();
    Limb* const rest = remainder != nullptr ? x + room : nullptr;
    const Size used = rootOf(x, rest, a.limbs, a.n);
    Owned root(MakeFrom(x, used, false));
    if (remainder != nullptr) *remainder = MakeFrom(rest, a.n, false);
    return root.release();
}

BN Power(const View& a, std::uint64_t e) {
    const bool negative = a.negative && e % 2 == 1;
    const Limb one = 1;
    if (e == 0) return MakeFrom(&one, 1, false);
    if (a.n == 0 || (a.n == 1 && a.limbs[0] == 1)) return MakeFrom(a.limbs, a.n, negative);
    // Left to right over the exponent's bits; the result has at most
    // bits x e bits, and the products write one limb beyond their value.
    const Size limit = static_cast<Size>((BitLength(a) * e + 63) / 64) + 2;
    LimbScratch block(2 * limit);
    Limb* x = block.get();
    Limb* y = x + limit;
    std::memcpy(x, a.limbs, a.n * sizeof(Limb));
    Size xn = a.n;
    for (int bit = 62 - std::countl_zero(e); bit >= 0; --bit) {
        if (xn == 1) {
            // The square of one limb in machine words.
            const Wide square = static_cast<Wide>(x[0]) * x[0];
            y[0] = static_cast<Limb>(square);
            y[1] = static_cast<Limb>(square >> 64);
            xn = y[1] != 0 ? 2 : 1;
        } else {
            MultiplyLimbs(y, x, xn, x, xn);
            xn = Kernels::Normalized(y, 2 * xn);
        }
        std::swap(x, y);
        if (((e >> bit) & 1) != 0) {
            MultiplyLimbs(y, x, xn, a.limbs, a.n);
            xn = Kernels::Normalized(y, xn + a.n);
            std::swap(x, y);
        }
    }
    return MakeFrom(x, xn, negative);
}

BN Root(const View& a, std::uint64_t n, bool& exact) {
    const View magnitude{a.limbs, a.n, false};
    const std::uint64_t bits = BitLength(a);
    Owned root;
    if (n == 1) {
        root.reset(Make(magnitude));
    } else if (n == 2) {
        root.reset(Sqrt(magnitude, nullptr));
    } else if (a.n == 0 || n >= bits) {
        // Below 2^bits <= 2^n the root of a non-zero magnitude is 1.
        const Small one(a.n == 0 ? 0 : 1, false);
        root.reset(Make(one.view()));
    } else {
        // Newton's iteration x := ((n - 1) x + a div x^(n-1)) div n from
        // 2^ceil(bits / n), which is above the root, until it stops descending.
        const Small oneBit(1, false);
        Owned x(ShiftLeft(oneBit.view(), (bits + n - 1) / n));
        const Small nView(n, false);
        const Small nMinus1(n - 1, false);
        for (;;) {
            const Loaded xv(x.get());
            Owned p(Power(xv.view(), n - 1));
            const Loaded pv(p.get());
            Owned quotient(Quotient(magnitude, pv.view()));
            Owned scaledX(Multiply(xv.view(), nMinus1.view()));
            const Loaded qv(quotient.get());
            const Loaded sv(scaledX.get());
            Owned sum(Add(sv.view(), qv.view()));
            const Loaded sumv(sum.get());
            Owned next(Quotient(sumv.view(), nView.view()));
            const Loaded nextv(next.get());
            if (Compare(nextv.view(), xv.view()) >= 0) break;
            x.reset(next.release());
        }
        root.reset(x.release());
    }
    {
        const Loaded rv(root.get());
        Owned p(Power(rv.view(), n));
        const Loaded pv(p.get());
        exact = Compare(pv.view(), magnitude) == 0;
        if (a.negative) {
            const View negated{rv.view().limbs, rv.view().n, rv.view().n != 0};
            return Make(negated);
        }
    }
    return root.release();
}

bool IsPerfectSquare(const View& a) {
    if (a.negative) return false;
    if (a.n == 0) return true;
    if (!SquaresMod64[a.limbs[0] % 64]) return false;
    const Limb r = Kernels::Mod1(a.limbs, a.n, 63 * 65 * 11);
    if (!SquaresMod63[r % 63] || !SquaresMod65[r % 65] || !SquaresMod11[r % 11]) return false;
    // A zero remainder, in limbs (no numbers made).
    LimbScratch block(a.n / 2 + 1 + a.n);
    Limb* const root = block.get();
    Limb* const rest = root + a.n / 2 + 1;
    rootOf(root, rest, a.limbs, a.n);
    return Kernels::Normalized(rest, a.n) == 0;
}

// Kronecker's extension of the Jacobi symbol: (a/-1) = -1 for a negative a,
// (a/2) = 0 for an even a, else +1 or -1 as a = +-1 or +-3 modulo 8; the odd
// part of b by Jacobi's algorithm on remainders (reciprocity for swaps,
// (2/b) for halvings).
int Kronecker(const View& a, const View& b) {
    if (b.n == 0) return a.n == 1 && a.limbs[0] == 1 ? 1 : 0;
    int result = 1;
    if (b.negative && a.negative) result = -1;
    const std::uint64_t v = TrailingZeros(b);
    if (v > 0) {
        const Limb a8 = residue(a, 8);
        if (a8 % 2 == 0) return 0;
        if (v % 2 == 1 && (a8 == 3 || a8 == 5)) result = -result;
    }
    // x = a mod b' and y = b' = |b| / 2^v, odd.
    const Size room = std::max(a.n, b.n) + 1;
    LimbScratch block(3 * room);
    Value x{block.get(), 0, false};
    Value y{x.limbs + room, 0, false};
    Value z{y.limbs + room, 0, false};
    {
        const std::uint64_t whole = v / 64;
        const auto part = static_cast<unsigned>(v % 64);
        y.n = b.n - static_cast<Size>(whole);
        if (part == 0) {
            std::memcpy(y.limbs, b.limbs + whole, y.n * sizeof(Limb));
        } else {
            Kernels::RShift(y.limbs, b.limbs + whole, y.n, part);
        }
        y.n = Kernels::Normalized(y.limbs, y.n);
    }
    // (a / y) = (a mod y / y); for a negative a, the residue is y - (|a| mod y).
    if (a.n < y.n) {
        copyInto(x, View{a.limbs, a.n, false});
    } else {
        DivideLimbs(nullptr, x.limbs, a.limbs, a.n, y.limbs, y.n);
        x.n = Kernels::Normalized(x.limbs, y.n);
    }
    if (a.negative && x.n != 0) {
        Kernels::Sub(x.limbs, y.limbs, y.n, x.limbs, x.n);
        x.n = Kernels::Normalized(x.limbs, y.n);
    }
    while (x.n != 0) {
        const std::uint64_t twos = TrailingZeros(viewOf(x));
        if (twos != 0) {
            const auto whole = static_cast<Size>(twos / 64);
            const auto part = static_cast<unsigned>(twos % 64);
            const Size kept = x.n - whole;
            if (part == 0) {
                std::memmove(x.limbs, x.limbs + whole, kept * sizeof(Limb));
            } else {
                Kernels::RShift(x.limbs, x.limbs + whole, kept, part);
            }
            x.n = Kernels::Normalized(x.limbs, kept);
            const Limb y8 = y.limbs[0] % 8;
            if (twos % 2 == 1 && (y8 == 3 || y8 == 5)) result = -result;
        }
        // Both odd: swap with reciprocity, then reduce.
        if (x.limbs[0] % 4 == 3 && y.limbs[0] % 4 == 3) result = -result;
        // Now x > y: x := x mod y keeps 0 <= x < y. Most quotients are small:
        // with equal lengths and a top limb below 4 times y's, by subtractions.
        std::swap(x, y);
        if (x.n == y.n && x.limbs[x.n - 1] / 4 < y.limbs[y.n - 1]) {
            while (x.n == y.n && Kernels::Cmp(x.limbs, y.limbs, x.n) >= 0) {
                Kernels::SubN(x.limbs, x.limbs, y.limbs, x.n);
                x.n = Kernels::Normalized(x.limbs, x.n);
            }
            continue;
        }
        DivideLimbs(nullptr, z.limbs, x.limbs, x.n, y.limbs, y.n);
        z.n = Kernels::Normalized(z.limbs, y.n);
        std::swap(x, z);
    }
    return y.n == 1 && y.limbs[0] == 1 ? result : 0;
}

}  // namespace wordcrypt::BigNum::Integer
