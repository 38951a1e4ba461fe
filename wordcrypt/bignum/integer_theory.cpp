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

// r := |x| * m + carry-free sum, magnitude only: r[0 .. xn] = x * m.
Size scaled(Limb* r, const Value& x, Limb m) {
    if (x.n == 0 || m == 0) return 0;
    r[x.n] = Kernels::Mul1(r, x.limbs, x.n, m);
    return Kernels::Normalized(r, x.n + 1);
}

// r := p + q for signed magnitudes p (pn limbs, pNeg) and q; r has room for
// max(pn, qn) + 1 limbs and may be p's array.
void signedAdd(Value& r, const Limb* p, Size pn, bool pNeg, const Limb* q, Size qn, bool qNeg) {
    if (pn < qn || (pn == qn && pn != 0 && pNeg != qNeg && Kernels::Cmp(p, q, pn) < 0)) {
        std::swap(p, q);
        std::swap(pn, qn);
        std::swap(pNeg, qNeg);
    }
    if (pn == 0) {
        r.n = 0;
        r.negative = false;
        return;
    }
    if (pNeg == qNeg) {
        r.limbs[pn] = Kernels::Add(r.limbs, p, pn, q, qn);
        r.n = Kernels::Normalized(r.limbs, pn + 1);
    } else {
        Kernels::Sub(r.limbs, p, pn, q, qn);
        r.n = Kernels::Normalized(r.limbs, pn);
    }
    r.negative = pNeg && r.n != 0;
}

// r := u x + v y for signed 64-bit u, v and signed x, y; t1 and t2 are
// scratch of max(xn, yn) + 1 limbs each. r must not be x or y.
void combine(Value& r, std::int64_t u, const Value& x, std::int64_t v, const Value& y, Limb* t1, Limb* t2) {
    const auto magnitude = [](std::int64_t c) { return c < 0 ? 0 - static_cast<Limb>(c) : static_cast<Limb>(c); };
    const Size n1 = scaled(t1, x, magnitude(u));
    const Size n2 = scaled(t2, y, magnitude(v));
    signedAdd(r, t1, n1, (u < 0) != x.negative, t2, n2, (v < 0) != y.negative);
}

// The top 64 bits of a[0 .. n-1] (n >= 2) after a left shift by s < 64.
Limb topBits(const Limb* a, Size n, unsigned s) {
    if (s == 0) return a[n - 1];
    return (a[n - 1] << s) | (a[n - 2] >> (Kernels::LimbBits - s));
}

// Lehmer's inner loop (Cohen, Algorithm 1.3.7) on 62-bit leading parts x >= y,
// with Collins' test that each quotient is the true one: the matrix
// [[A, B], [C, D]] with (a, b) -> (A a + B b, C a + D b). Every quantity stays
// below 2^63 in magnitude.
struct Matrix {
    std::int64_t A, B, C, D;
};

Matrix lehmerMatrix(std::int64_t x, std::int64_t y) {
    Matrix m{1, 0, 0, 1};
    for (;;) {
        if (y + m.C == 0 || y + m.D == 0) break;
        const std::int64_t q = (x + m.A) / (y + m.C);
        if (q != (x + m.B) / (y + m.D)) break;
        const std::int64_t a = m.A - q * m.C;
        const std::int64_t b = m.B - q * m.D;
        m.A = m.C;
        m.B = m.D;
        m.C = a;
        m.D = b;
        const std::int64_t t = x - q * y;
        x = y;
        y = t;
    }
    return m;
}

// The state of Euclid's algorithm on a >= b >= 0: the remainders a and b and,
// when tracked, cofactors sa and sb with a = sa x A0 and b = sb x A0 modulo
// B0 for the original operands A0, B0.
class Euclid {
public:
    // a and b in either order: for a < b the first step, a swap, is taken
    // here, with the cofactors (0, 1).
    Euclid(const View& a, const View& b, bool cofactors)
        : room_(std::max(a.n, b.n) + 2), tracked_(cofactors), block_(11 * room_) {
        Limb* p = block_.get();
        for (Value* v : {&a_, &b_, &sa_, &sb_, &spare_, &spare2_}) {
            *v = Value{p, 0, false};
            p += room_;
        }
        t1_ = p;
        t2_ = p + room_;
        q_ = p + 2 * room_;  // 3 room limbs: a quotient, then a product
        const bool swapped = Compare(View{a.limbs, a.n, false}, View{b.limbs, b.n, false}) < 0;
        copyInto(a_, View{swapped ? b.limbs : a.limbs, swapped ? b.n : a.n, false});
        copyInto(b_, View{swapped ? a.limbs : b.limbs, swapped ? a.n : b.n, false});
        (swapped ? sb_ : sa_).limbs[0] = 1;
        (swapped ? sb_ : sa_).n = 1;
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
            while (b_.n != 0) divisionStep();
        }
    }

    const Value& Gcd() const { return a_; }
    const Value& Cofactor() const { return sa_; }

private:
    // Reduces by a Lehmer matrix; false when it makes no progress.
    bool lehmerStep() {
        const Size n = a_.n;
        const auto s = static_cast<unsigned>(std::countl_zero(a_.limbs[n - 1]));
        const auto x = static_cast<std::int64_t>(topBits(a_.limbs, n, s) >> 2);
        const auto y = static_cast<std::int64_t>(topBits(b_.limbs, n, s) >> 2);
        const Matrix m = lehmerMatrix(x, y);
        if (m.B == 0) return false;
        combine(spare_, m.A, a_, m.B, b_, t1_, t2_);
        combine(spare2_, m.C, a_, m.D, b_, t1_, t2_);
        std::swap(a_, spare_);
        std::swap(b_, spare2_);
        if (tracked_) {
            combine(spare_, m.A, sa_, m.B, sb_, t1_, t2_);
            combine(spare2_, m.C, sa_, m.D, sb_, t1_, t2_);
            std::swap(sa_, spare_);
            std::swap(sb_, spare2_);
        }
        return true;
    }

    // (a, b) := (b, a mod b), and (sa, sb) := (sb, sa - q sb).
    void divisionStep() {
        const Size qn = a_.n - b_.n + 1;
        DivideLimbs(tracked_ ? q_ : nullptr, spare_.limbs, a_.limbs, a_.n, b_.limbs, b_.n);
        spare_.n = Kernels::Normalized(spare_.limbs, b_.n);
        spare_.negative = false;
        std::swap(a_, b_);
        std::swap(b_, spare_);
        if (!tracked_) return;
        const Size used = Kernels::Normalized(q_, qn);
        if (used == 0 || sb_.n == 0) {
            copyInto(spare_, viewOf(sa_));
        } else {
            Limb* const product = q_ + room_;
            MultiplyLimbs(product, q_, used, sb_.limbs, sb_.n);
            const Size pn = Kernels::Normalized(product, used + sb_.n);
            signedAdd(spare_, sa_.limbs, sa_.n, sa_.negative, product, pn, !sb_.negative);
        }
        std::swap(sa_, sb_);
        std::swap(sb_, spare_);
    }

    Size room_;
    bool tracked_;
    LimbScratch block_;
    Value a_, b_, sa_, sb_, spare_, spare2_;
    Limb* t1_;
    Limb* t2_;
    Limb* q_;
};

// floor(sqrt(t)) for a 64-bit t.
Limb sqrt64(Limb t) {
    auto r = static_cast<Limb>(std::sqrt(static_cast<double>(t)));
    while (r > 0 && (r > 0xFFFFFFFF || r * r > t)) --r;
    while (r < 0xFFFFFFFF && (r + 1) * (r + 1) <= t) ++r;
    return r;
}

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

// New x^e by squarings and products.
BN power(const View& x, std::uint64_t e) {
    const Small one(1, false);
    Owned result(Make(one.view()));
    for (int bit = 63 - std::countl_zero(e | 1); bit >= 0; --bit) {
        {
            const Loaded r(result.get());
            result.reset(Multiply(r.view(), r.view()));
        }
        if (((e >> bit) & 1) != 0) {
            const Loaded r(result.get());
            result.reset(Multiply(r.view(), x));
        }
    }
    return result.release();
}

}  // namespace

BN Gcd(const View& a, const View& b) {
    Euclid e(a, b, false);
    e.Run();
    return Make(viewOf(e.Gcd()));
}

bool Inverse(const View& a, const View& m, BN& inverse) {
    const View modulus{m.limbs, m.n, false};
    Owned reduced(Modulo(a, modulus));
    const Loaded r(reduced.get());
    Euclid e(r.view(), modulus, true);
    e.Run();
    const Value& g = e.Gcd();
    if (!(g.n == 1 && g.limbs[0] == 1)) return false;
    // |s| < m; a negative s gives m - |s|.
    const View s = viewOf(e.Cofactor());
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
    // s' with |a| s' = g modulo |b|, reduced into the symmetric range of
    // b' = |b| / g: 0 <= s' < b', then s' - b' when 2 s' > b'.
    Owned gcd;
    Owned cofactor;
    {
        Euclid e(absA, absB, true);
        e.Run();
        gcd.reset(Make(viewOf(e.Gcd())));
        cofactor.reset(Make(viewOf(e.Cofactor())));
    }
    const Loaded gv(gcd.get());
    Owned reducedB(Quotient(absB, gv.view()));
    const Loaded bv(reducedB.get());
    {
        const Loaded cv(cofactor.get());
        cofactor.reset(Modulo(cv.view(), bv.view()));
    }
    {
        const Loaded cv(cofactor.get());
        Owned twice(Add(cv.view(), cv.view()));
        const Loaded tv(twice.get());
        if (Compare(tv.view(), bv.view()) > 0) cofactor.reset(Subtract(cv.view(), bv.view()));
    }
    // s = sgn(a) s' and t = (g - a s) / b, exactly.
    const Loaded cv(cofactor.get());
    const View sv{cv.view().limbs, cv.view().n, cv.view().negative != a.negative && cv.view().n != 0};
    Owned as(Multiply(a, sv));
    const Loaded asv(as.get());
    Owned numerator(Subtract(gv.view(), asv.view()));
    const Loaded nv(numerator.get());
    Owned tt(Quotient(nv.view(), b));
    Owned ss(Make(sv));
    t = tt.release();
    s = ss.release();
    g = gcd.release();
}

BN Sqrt(const View& a, BN* remainder) {
    if (a.n == 0) {
        if (remainder != nullptr) *remainder = MakeFrom(nullptr, 0, false);
        return MakeFrom(nullptr, 0, false);
    }
    // A start at or above the root: sqrt of the top bits, plus one, shifted.
    const std::uint64_t bits = BitLength(a);
    const std::uint64_t half = bits > 64 ? (bits - 63) / 2 : 0;
    const Size n = a.n;
    const Size xn = n / 2 + 2;
    LimbScratch block(4 * xn + n + 2);
    Limb* x = block.get();
    Limb* y = x + xn;
    Limb* const q = y + xn;  // n - xn + 1 < n limbs
    Limb* const t = q + n + 2;
    {
        // t = a >> (2 half) fits 64 bits.
        const Limb top = [&] {
            const std::uint64_t shift = 2 * half;
            const auto k = static_cast<Size>(shift / 64);
            const auto s = static_cast<unsigned>(shift % 64);
            Limb v = a.limbs[k] >> s;
            if (s != 0 && k + 1 < n) v |= a.limbs[k + 1] << (64 - s);
            return v;
        }();
        std::fill_n(t, 2 * xn, Limb{0});
        t[0] = sqrt64(top) + 1;
        // x = t[0] << half.
        std::fill_n(x, xn, Limb{0});
        const auto k = static_cast<Size>(half / 64);
        const auto s = static_cast<unsigned>(half % 64);
        x[k] = t[0] << s;
        if (s != 0) x[k + 1] = t[0] >> (64 - s);
    }
    // Newton's iteration x := (x + a div x) div 2 descends to the root from
    // above and stops at the first step that does not descend.
    Size used = Kernels::Normalized(x, xn);
    for (;;) {
        if (n < used) break;  // x > a, only for a = 1 .. 3 with x = 2 or more
        DivideLimbs(q, t, a.limbs, n, x, used);
        const Size qn = Kernels::Normalized(q, n - used + 1);
        // y = (x + q) / 2, with x >= root >= q after the first step.
        std::fill_n(y, xn, Limb{0});
        if (qn <= used) {
            y[used] = Kernels::Add(y, x, used, q, qn);
        } else {
            y[qn] = Kernels::Add(y, q, qn, x, used);
        }
        Kernels::RShift(y, y, xn, 1);
        const Size yn = Kernels::Normalized(y, xn);
        if (yn > used || (yn == used && Kernels::Cmp(y, x, used) >= 0)) break;
        std::swap(x, y);
        used = yn;
    }
    // For a = 1 .. 3 the start 2 or more skipped the iteration: the root is 1.
    if (n < used || (n == used && Kernels::Cmp(x, a.limbs, n) > 0)) {
        x[0] = 1;
        used = 1;
    }
    if (remainder != nullptr) {
        LimbScratch square(2 * used);
        MultiplyLimbs(square.get(), x, used, x, used);
        const Size sn = Kernels::Normalized(square.get(), 2 * used);
        const View sq{square.get(), sn, false};
        *remainder = Subtract(View{a.limbs, a.n, false}, sq);
    }
    return MakeFrom(x, used, false);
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
            Owned p(power(xv.view(), n - 1));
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
        Owned p(power(rv.view(), n));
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
    BN rest = nullptr;
    Owned root(Sqrt(a, &rest));
    Owned remainder(rest);
    return IsZero(remainder.get());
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
        // Now x > y: x := x mod y keeps 0 <= x < y.
        std::swap(x, y);
        DivideLimbs(nullptr, z.limbs, x.limbs, x.n, y.limbs, y.n);
        z.n = Kernels::Normalized(z.limbs, y.n);
        std::swap(x, z);
    }
    return y.n == 1 && y.limbs[0] == 1 ? result : 0;
}

}  // namespace wordcrypt::BigNum::Integer
