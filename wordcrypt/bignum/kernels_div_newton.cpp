// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels_div_newton.hpp"

#include <algorithm>

namespace wordcrypt::BigNum::Kernels::Newton {
namespace {

thread_local Testing::Estimates counts{};

bool isZero(const Limb* a, Size n) {
    return std::all_of(a, a + n, [](Limb x) { return x == 0; });
}

// a[0 .. n-1] := B^n - a, for a != 0.
void negate(Limb* a, Size n) {
    Size i = 0;
    while (a[i] == 0) ++i;
    a[i] = ~a[i] + 1;
    for (++i; i < n; ++i) a[i] = ~a[i];
}

// The length of the reciprocal that a Newton step to n limbs starts from:
// one limb more than half, so that the square of its relative error,
// below B^(-2h) times a small constant, stays under one unit of B^-n.
Size halfLength(Size n) { return n / 2 + 1; }

Size stepScratch(Size n) {
    const Size h = halfLength(n);
    return (n + h + 1) + (n + 1) + std::max(MulScratch(n, h), MulScratch(h, n - h + 1));
}

Size exactScratch(Size n) { return n == 1 ? 0 : 2 * n + (n + 1) + n + DivScratch(2 * n, n); }

// x := the exact reciprocal, the low n limbs of the quotient of B^(2n) - 1
// by d (its top limb is 1 for every normalised d).
void invertExact(Limb* x, const Limb* d, Size n, Limb* scratch) {
    if (n == 1) {
        const Limb ones[2] = {~Limb{0}, ~Limb{0}};
        Limb quotient[2];
        DivRem1(quotient, ones, 2, d[0]);
        x[0] = quotient[0];
        return;
    }
    Limb* const ones = scratch;
    Limb* const quotient = ones + 2 * n;
    Limb* const remainder = quotient + n + 1;
    std::fill_n(ones, 2 * n, ~Limb{0});
    DivRem(quotient, remainder, ones, 2 * n, d, n, remainder + n);
    std::copy_n(quotient, n, x);
}

}  // namespace

namespace Testing {
Estimates Counts() { return counts; }
}  // namespace Testing

Size InvertScratch(Size n) {
    if (n <= InvertExactLimbs) return exactScratch(n);
    return std::max(InvertScratch(halfLength(n)), stepScratch(n));
}

// With v = B^h + xh the reciprocal of the top h limbs of d, one step
// v' = v B^(n-h) + v e / B^(2h), where e = B^(n+h) - d v is below a few
// times B^n in size (of either sign), so that only its limbs from h up
// matter: dropping the others costs under two units of the result.
void Invert(Limb* x, const Limb* d, Size n, Limb* scratch) {
    if (n <= InvertExactLimbs) {
        invertExact(x, d, n, scratch);
        return;
    }
    const Size h = halfLength(n);
    const Size low = n - h;
    Limb* const xh = x + low;
    Invert(xh, d + low, h, scratch);

    Limb* const t = scratch;  // d v, n + h + 1 limbs
    Limb* const p = t + n + h + 1;  // xh |e| / B^h, n + 1 limbs
    Limb* const rest = p + n + 1;
    Mul(t, d, n, xh, h, rest);
    t[n + h] = Add(t + h, t + h, n, d, n);
    // d v >= B^(n+h) exactly when e <= 0; |e| := the low n + h limbs.
    const bool negative = t[n + h] != 0;
    if (!negative) negate(t, n + h);
    const Limb* const e = t + h;  // |e| / B^h, n - h + 1 limbs
    const Size en = n - h + 1;
    Mul(p, xh, h, e, en, rest);
    // v |e| / B^(2h) = xh |e| / B^(2h) + |e| / B^h.
    Limb* const step = p + h;
    const Limb over = AddN(step, step, e, en);

    std::fill_n(x, low, Limb{0});
    bool outside;
    if (negative) {
        outside = Sub(x, x, n, step, en) != 0 || (over != 0 && Sub1(x + en, x + en, n - en, 1) != 0);
    } else {
        outside = Add(x, x, n, step, en) != 0 || (over != 0 && Add1(x + en, x + en, n - en, 1) != 0);
    }
    // The true reciprocal lies in [0, B^n); a few units past either end
    // stop at the end.
    if (outside) std::fill_n(x, n, negative ? Limb{0} : ~Limb{0});
}

// The transform's cost grows in steps at the lengths it can take, so the
// block length is chosen by the cost of the products it leads to, by the
// model that Mul chooses its method with (MulNanos): the
// reciprocal (about 2 products of its length, measured) and per block the
// estimate and the product with d. Measured on the AMD EPYC benchmark
// machine for 52000 by 52000 limbs, against GMP in the same run: blocks of
// 26000 limbs 2.66 and 2.68, of 17334 3.02 and 2.99, of 13000 2.45 and 2.46,
// as this model ranks them; 25700 by 18346 limbs: blocks of 12850 2.38 and
// 2.21, of 5140 (Toom products, which a transform-only model took) 3.16 and
// 3.23.
Size ReciprocalLimbs(Size qn, Size dn) {
    const auto cost = [](Size an, Size bn) { return an >= bn ? MulNanos(an, bn) : MulNanos(bn, an); };
    // From the fewest blocks of at most dn limbs to a few more.
    const Size fewest = std::max<Size>(1, (qn + dn - 1) / dn);
    Size best = dn;
    double least = -1;
    for (Size blocks = fewest; blocks <= fewest + 5 && blocks <= qn; ++blocks) {
        const Size in = (qn + blocks - 1) / blocks;
        const double total = 2 * cost(in, in) + static_cast<double>(blocks) * (cost(in, in) + cost(dn, in));
        if (least < 0 || total < least) {
            best = in;
            least = total;
        }
    }
    return best;
}

Size DivideByScratch(Size un, Size dn, Size in) {
    const Size qn = un - dn;
    const Size first = qn % in == 0 ? in : qn % in;
    Size products = 0;
    for (const Size p : {first, in}) {
        products = std::max({products, MulScratch(p, p), MulScratch(dn, p)});
    }
    return (dn + in) + 2 * in + products;
}

// Each block of p quotient limbs: the estimate is the top p limbs of the
// window times v = B^p + (top p limbs of x), shifted down by p limbs. Its
// error comes from the truncated window, divisor and reciprocal, each worth
// at most a few units, so a few additions or subtractions of d make the
// block exact.
void DivideBy(Limb* q, Limb* u, Size un, const Limb* d, Size dn, const Limb* x, Size in, Limb* scratch) {
    const Size qn = un - dn;
    Limb* const product = scratch;           // dn + in limbs
    Limb* const estimate = product + dn + in;  // 2 in limbs
    Limb* const rest = estimate + 2 * in;
    Size p = qn % in == 0 ? in : qn % in;
    for (Size j = qn - p;; j -= in, p = in) {
        Limb* const w = u + j;  // w[0 .. dn+p-1], its top dn limbs below d
        Limb* const block = q + j;
        Mul(estimate, w + dn, p, x + (in - p), p, rest);
        if (AddN(block, estimate + p, w + dn, p) != 0) std::fill_n(block, p, ~Limb{0});
        Mul(product, d, dn, block, p, rest);
        if (SubN(w, w, product, dn + p) != 0) {
            // The estimate was too large: add d back until the difference wraps.
            ++counts.tooLarge;
            do {
                Sub1(block, block, p, 1);
                ++counts.steps;
            } while (Add(w, w, dn + p, d, dn) == 0);
        } else if (!isZero(w + dn, p) || Cmp(w, d, dn) >= 0) {
            ++counts.tooSmall;
            do {
                Sub(w, w, dn + p, d, dn);
                Add1(block, block, p, 1);
                ++counts.steps;
            } while (!isZero(w + dn, p) || Cmp(w, d, dn) >= 0);
        } else {
            ++counts.exact;
        }
        if (j == 0) break;
    }
}

Size DivideScratch(Size un, Size dn) {
    const Size in = ReciprocalLimbs(un - dn, dn);
    return in + std::max(InvertScratch(in), DivideByScratch(un, dn, in));
}

void Divide(Limb* q, Limb* u, Size un, const Limb* d, Size dn, Limb* scratch) {
    const Size in = ReciprocalLimbs(un - dn, dn);
    Limb* const x = scratch;
    Invert(x, d + dn - in, in, scratch + in);
    DivideBy(q, u, un, d, dn, x, in, scratch + in);
}

}  // namespace wordcrypt::BigNum::Kernels::Newton
