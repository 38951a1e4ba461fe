// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels_ntt.hpp"

#include "wordcrypt/bignum/kernels_ntt_avx2.hpp"

#include <algorithm>
#include <bit>

namespace wordcrypt::BigNum::Kernels::Ntt {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Limb High(Wide x) { return static_cast<Limb>(x >> LimbBits); }

constexpr Limb PowMod(Limb base, Limb e, Limb p) {
    Limb result = 1;
    for (; e != 0; e >>= 1) {
        if ((e & 1) != 0) result = static_cast<Limb>(static_cast<Wide>(result) * base % p);
        base = static_cast<Limb>(static_cast<Wide>(base) * base % p);
    }
    return result;
}

// A prime p = c 3 2^40 + 1 < 2^62 with a generator of its multiplicative
// group, and the constants of Montgomery products modulo p (R = 2^64).
struct Prime {
    constexpr Prime(Limb prime, Limb gen) : p(prime), g(gen) {
        inv = p;  // p^-1 mod 2^64 by Newton's iteration, 3 correct bits first
        for (int i = 0; i < 5; ++i) inv *= 2 - p * inv;
        r1 = (0 - p) % p;
        r2 = static_cast<Limb>(static_cast<Wide>(r1) * r1 % p);
        v = static_cast<Limb>((Wide{1} << 125) / p);
    }
    // a b / R mod p in [0, p), for a b < p R (a < 2^64 and b < p suffice).
    constexpr Limb MulMont(Limb a, Limb b) const {
        const Wide x = static_cast<Wide>(a) * b;
        const Limb m = static_cast<Limb>(x) * inv;
        const Limb mp = High(static_cast<Wide>(m) * p);
        const Limb t = High(x) - mp;
        return High(x) < mp ? t + p : t;
    }
    // x in Montgomery form (x R mod p) for x < 2^64.
    constexpr Limb ToMont(Limb x) const { return MulMont(x % p, r2); }
    // floor(w 2^64 / p) for w < p, the companion of w in Shoup's product:
    // the estimate from floor(2^125 / p) is at most 2 short.
    constexpr Limb Companion(Limb w) const {
        Limb q = static_cast<Limb>((static_cast<Wide>(w) * v) >> 61);
        Limb rest = 0 - q * p;  // w 2^64 - q p, below 4p
        while (rest >= p) {
            rest -= p;
            ++q;
        }
        return q;
    }

    Limb p;
    Limb g;
    Limb inv = 0;  // p^-1 mod 2^64
    Limb r1 = 0;   // R mod p: 1 in Montgomery form
    Limb r2 = 0;   // R^2 mod p
    Limb v = 0;    // floor(2^125 / p), below 2^64 as p > 2^61
};

// The three largest primes c 3 2^40 + 1 below 2^62 and the least generator
// of each (checked against every prime factor of p - 1: 2, 3, 5, 17, 257; 2,
// 3, 5, 863; 2, 3, 13, 41, 43, 61). With 3 dividing p - 1 a transform may
// also have a length of 3 x 2^k.
constexpr Prime Primes[3] = {{0x3FFFC00000000001, 11}, {0x3FFF840000000001, 19}, {0x3FFF810000000001, 5}};

static_assert(Primes[0].p > Primes[1].p && Primes[1].p > Primes[2].p);

// Each g^((p-1)/N) is a primitive N-th root of unity for every N dividing
// 3 x 2^40: g is neither a square nor a cube modulo p.
constexpr bool RootsHold(const Prime& q) {
    return q.p < (Limb{1} << 62) && q.p > (Limb{1} << 61) && (q.p - 1) % (Limb{3} << 40) == 0 && q.p * q.inv == 1 &&
           PowMod(q.g, (q.p - 1) / 2, q.p) != 1 && PowMod(q.g, (q.p - 1) / 3, q.p) != 1;
}
static_assert(RootsHold(Primes[0]) && RootsHold(Primes[1]) && RootsHold(Primes[2]));

// The companions against the exact quotient, at both ends and in between.
constexpr bool CompanionsHold(const Prime& q) {
    for (const Limb w : {Limb{1}, Limb{2}, q.p / 3, q.p / 2, q.g, q.p - 2, q.p - 1}) {
        if (q.Companion(w) != static_cast<Limb>((static_cast<Wide>(w) << LimbBits) / q.p)) return false;
    }
    return true;
}
static_assert(CompanionsHold(Primes[0]) && CompanionsHold(Primes[1]) && CompanionsHold(Primes[2]));

// Garner's constants: p0^-1 mod p1, p0 mod p2 and (p0 p1)^-1 mod p2, each in
// Montgomery form, and p0 p1.
constexpr Limb InvP0ModP1 = Primes[1].ToMont(PowMod(Primes[0].p % Primes[1].p, Primes[1].p - 2, Primes[1].p));
constexpr Limb P0ModP2 = Primes[2].ToMont(Primes[0].p % Primes[2].p);
constexpr Limb InvP01ModP2 = Primes[2].ToMont(
    PowMod(static_cast<Limb>(static_cast<Wide>(Primes[0].p % Primes[2].p) * (Primes[1].p % Primes[2].p) % Primes[2].p),
           Primes[2].p - 2, Primes[2].p));
constexpr Wide P01 = static_cast<Wide>(Primes[0].p) * Primes[1].p;

// The shortest transform length for that many coefficients: a power of two
// (at least 2), or 3 x 2^k (at least 6); at most 3 x 2^40, far beyond MaxWords.
Size lengthFor(Size coefficients) {
    const Size power = std::max(Size{2}, std::bit_ceil(coefficients));
    const Size three = power / 4 * 3;
    return power >= 8 && three >= coefficients ? three : power;
}

bool radix3(Size n) { return n % 3 == 0; }

// The primitive cube root of unity g^((p-1)/3) in Montgomery form.
Limb cubeRoot(const Prime& q) { return q.ToMont(PowMod(q.g, (q.p - 1) / 3, q.p)); }

// The roots of a radix-2 transform of length n (a power of two), in n limbs
// of pairs (root, its companion): pair len + j holds the (2 len)-th root of
// unity to the power j for each stage len = 1, 2, 4, .. n/4 and j < len, each
// stage's roots every other one of the stage above; pair 0 holds the n-th
// root W. The outer stage (len = n/2) takes W^2i from pair n/4 + i and W^(2i+1)
// as W times it, so that the table is as long as the transform.
void twiddles2(Limb* w, Size n, const Prime& q) {
    const Limb root = PowMod(q.g, (q.p - 1) / n, q.p);
    w[0] = root;
    w[1] = q.Companion(root);
    const Size quarter = n / 4;
    if (quarter == 0) return;
    const Limb square = q.MulMont(q.ToMont(root), q.ToMont(root));  // W^2 R
    Limb power = q.r1;                                               // W^2j R
    for (Size j = 0; j < quarter; ++j) {
        const Limb value = q.MulMont(power, 1);
        w[2 * (quarter + j)] = value;
        w[2 * (quarter + j) + 1] = q.Companion(value);
        power = q.MulMont(power, square);
    }
    for (Size len = quarter / 2; len >= 1; len /= 2) {
        for (Size j = 0; j < len; ++j) {
            w[2 * (len + j)] = w[4 * (len + j)];
            w[2 * (len + j) + 1] = w[4 * (len + j) + 1];
        }
    }
}

// The roots of a transform of length n, in n limbs: for n = 3 m, those of m,
// then W^j for j < 2 m (W a primitive n-th root) in Montgomery form.
void twiddles(Limb* w, Size n, const Prime& q) {
    if (!radix3(n)) {
        twiddles2(w, n, q);
        return;
    }
    const Size m = n / 3;
    twiddles2(w, m, q);
    Limb* const up = w + m;
    const Limb root = q.ToMont(PowMod(q.g, (q.p - 1) / n, q.p));
    up[0] = q.r1;
    for (Size j = 1; j < 2 * m; ++j) up[j] = q.MulMont(up[j - 1], root);
}

// x[0 .. n-1] := a[0 .. an-1] times f R^-1 mod p (a itself for f = R mod p),
// then zeros.
void load(Limb* x, const Limb* a, Size an, Size n, Limb f, const Prime& q) {
    for (Size i = 0; i < an; ++i) x[i] = q.MulMont(a[i], f);
    std::fill(x + an, x + n, Limb{0});
}

// Transforms of up to this many values run stage by stage; longer ones take
// their outer stage over the whole array and then each half on its own, so
// that the inner stages work within the cache.
constexpr Size IterativeLength = 1024;

// u w mod p in [0, 2p) for any u and w < p with c its companion (V. Shoup's
// precomputed quotient; Harvey, section 2): two low products and one high,
// the first independent of the others. The stages pass p by value, so that
// it stays in a register while they store.
constexpr Limb mulShoup(Limb u, Limb w, Limb c, Limb p) { return u * w - High(static_cast<Wide>(u) * c) * p; }

// x in [0, 4p) reduced to [0, 2p).
constexpr Limb reduce2(Limb x, Limb p2) { return x >= p2 ? x - p2 : x; }

// One stage of decimation in frequency: the pairs len apart in each block of
// 2 len values, by the roots of stage len (pairs len + j); values in [0, 2p)
// in and out. The first root is 1.
void forwardStage(Limb* x, Size n, Size len, const Limb* w, const Prime& q) {
    const Limb p = q.p;
    const Limb p2 = 2 * p;
    const Limb* const root = w + 2 * len;
    for (Size s = 0; s < n; s += 2 * len) {
        Limb* const lo = x + s;
        Limb* const hi = lo + len;
        {
            const Limb u = lo[0];
            const Limb v = hi[0];
            lo[0] = reduce2(u + v, p2);
            hi[0] = reduce2(u - v + p2, p2);
        }
        for (Size j = 1; j < len; ++j) {
            const Limb u = lo[j];
            const Limb v = hi[j];
            lo[j] = reduce2(u + v, p2);
            hi[j] = mulShoup(u - v + p2, root[2 * j], root[2 * j + 1], p);
        }
    }
}

// The outer stage of a transform of length n (len = n/2): root W^2i from
// stage n/4, W^(2i+1) as one more product by W.
void forwardOuter(Limb* x, Size n, const Limb* w, const Prime& q) {
    const Limb p = q.p;
    const Limb p2 = 2 * p;
    const Size half = n / 2;
    if (half == 1) {
        forwardStage(x, n, 1, w, q);
        return;
    }
    const Limb* const root = w + 2 * (n / 4);
    const Limb outer = w[0];
    const Limb outerCompanion = w[1];
    Limb* const lo = x;
    Limb* const hi = x + half;
    for (Size j = 0; j < half; j += 2) {
        const Limb r = root[j];
        const Limb c = root[j + 1];
        const Limb u0 = lo[j];
        const Limb v0 = hi[j];
        const Limb u1 = lo[j + 1];
        const Limb v1 = hi[j + 1];
        lo[j] = reduce2(u0 + v0, p2);
        lo[j + 1] = reduce2(u1 + v1, p2);
        hi[j] = mulShoup(u0 - v0 + p2, r, c, p);
        hi[j + 1] = mulShoup(mulShoup(u1 - v1 + p2, outer, outerCompanion, p), r, c, p);
    }
}

// Decimation in frequency on a part of length n < the whole's, values in
// [0, 2p) in and out; the output in bit-reversed order.
void forwardPart(Limb* x, Size n, const Limb* w, const Prime& q) {
    if (n <= IterativeLength) {
        for (Size len = n / 2; len >= 1; len /= 2) forwardStage(x, n, len, w, q);
        return;
    }
    forwardStage(x, n, n / 2, w, q);
    forwardPart(x, n / 2, w, q);
    forwardPart(x + n / 2, n / 2, w, q);
}

// Decimation in frequency for a power of two n with its roots w.
void forward2(Limb* x, Size n, const Limb* w, const Prime& q) {
    forwardOuter(x, n, w, q);
    if (n > 2) {
        forwardPart(x, n / 2, w, q);
        forwardPart(x + n / 2, n / 2, w, q);
    }
}

// The forward transform, values below p in, below 2p out. For n = 3 m, a
// stage of radix 3 first: with x_l the values l m + j (l = 0, 1, 2) and w the
// cube root W^m, y_r[j] = W^(j r) (x_0 + w^r x_1 + w^2r x_2), whose
// transforms of length m (root W^3) are the values 3 k + r of the whole.
void forward(Limb* x, Size n, const Limb* w, const Prime& q) {
    if (!radix3(n)) {
        forward2(x, n, w, q);
        return;
    }
    const Size m = n / 3;
    const Limb* const up = w + m;
    const Limb p2 = 2 * q.p;
    const Limb omega = cubeRoot(q);
    const Limb omega2 = q.MulMont(omega, omega);
    for (Size j = 0; j < m; ++j) {
        const Limb a0 = x[j];
        const Limb a1 = x[j + m];
        const Limb a2 = x[j + 2 * m];
        const Limb sum = a0 + a1 + a2;
        x[j] = sum >= p2 ? sum - p2 : sum;
        x[j + m] = q.MulMont(a0 + q.MulMont(a1, omega) + q.MulMont(a2, omega2), up[j]);
        x[j + 2 * m] = q.MulMont(a0 + q.MulMont(a1, omega2) + q.MulMont(a2, omega), up[2 * j]);
    }
    for (Size r = 0; r < 3; ++r) forward2(x + r * m, m, w, q);
}

// One stage of decimation in time, values below 4p in and out; the inverse
// roots come from the forward ones: w^-j = -w^(len - j).
void inverseStage(Limb* x, Size n, Size len, const Limb* w, const Prime& q) {
    const Limb p = q.p;
    const Limb p2 = 2 * p;
    const Limb* const root = w + 2 * len;
    for (Size s = 0; s < n; s += 2 * len) {
        Limb* const lo = x + s;
        Limb* const hi = lo + len;
        {
            const Limb u = reduce2(lo[0], p2);
            const Limb t = reduce2(hi[0], p2);
            lo[0] = u + t;
            hi[0] = u - t + p2;
        }
        for (Size j = 1; j < len; ++j) {
            const Limb u = reduce2(lo[j], p2);
            const Limb t = mulShoup(hi[j], root[2 * (len - j)], root[2 * (len - j) + 1], p);
            lo[j] = u - t + p2;
            hi[j] = u + t;
        }
    }
}

// The outer stage of the inverse of length n: the root W^(half - j) is
// W^2i (pair n/4 + i) for half - j = 2i and W times it for 2i + 1.
void inverseOuter(Limb* x, Size n, const Limb* w, const Prime& q) {
    const Limb p = q.p;
    const Limb p2 = 2 * p;
    const Size half = n / 2;
    if (half == 1) {
        inverseStage(x, n, 1, w, q);
        return;
    }
    const Limb* const root = w + 2 * (n / 4);
    const Limb outer = w[0];
    const Limb outerCompanion = w[1];
    Limb* const lo = x;
    Limb* const hi = x + half;
    {
        const Limb u = reduce2(lo[0], p2);
        const Limb t = reduce2(hi[0], p2);
        lo[0] = u + t;
        hi[0] = u - t + p2;
    }
    for (Size i = 0; i < half / 2; ++i) {
        const Limb r = root[2 * i];
        const Limb c = root[2 * i + 1];
        const Size odd = half - 2 * i - 1;  // half - j = 2i + 1
        {
            const Limb u = reduce2(lo[odd], p2);
            const Limb t = mulShoup(mulShoup(hi[odd], outer, outerCompanion, p), r, c, p);
            lo[odd] = u - t + p2;
            hi[odd] = u + t;
        }
        if (i != 0) {
            const Size even = half - 2 * i;  // half - j = 2i
            const Limb u = reduce2(lo[even], p2);
            const Limb t = mulShoup(hi[even], r, c, p);
            lo[even] = u - t + p2;
            hi[even] = u + t;
        }
    }
}

// Decimation in time on bit-reversed input for a part of length n < the
// whole's, values below 4p in and out.
void inversePart(Limb* x, Size n, const Limb* w, const Prime& q) {
    if (n <= IterativeLength) {
        for (Size len = 1; len < n; len *= 2) inverseStage(x, n, len, w, q);
        return;
    }
    inversePart(x, n / 2, w, q);
    inversePart(x + n / 2, n / 2, w, q);
    inverseStage(x, n, n / 2, w, q);
}

void inverse2(Limb* x, Size n, const Limb* w, const Prime& q) {
    if (n > 2) {
        inversePart(x, n / 2, w, q);
        inversePart(x + n / 2, n / 2, w, q);
    }
    inverseOuter(x, n, w, q);
}

// The inverse of forward (without the factor 1/n), values below 4p in, below
// 3p out: for n = 3 m, with z_r = W^(-j r) y_r[j], the value l m + j is
// z_0 + w^-l z_1 + w^-2l z_2. As W^(3m) = 1 and W^m = w, W^-j = w W^(2m - j)
// and W^-2j = w W^(2m - 2j) for j >= 1: with u_r = W^(2m - j r) y_r, z_r =
// w u_r, and the three values are z_0 + w (u_1 + u_2), z_0 + u_1 + w^2 u_2 and
// z_0 + w^2 u_1 + u_2.
void inverse(Limb* x, Size n, const Limb* w, const Prime& q) {
    if (!radix3(n)) {
        inverse2(x, n, w, q);
        return;
    }
    const Size m = n / 3;
    for (Size r = 0; r < 3; ++r) inverse2(x + r * m, m, w, q);
    const Limb* const up = w + m;
    const Limb omega = cubeRoot(q);
    const Limb omega2 = q.MulMont(omega, omega);
    {
        const Limb z0 = q.MulMont(x[0], q.r1);
        const Limb z1 = q.MulMont(x[m], q.r1);
        const Limb z2 = q.MulMont(x[2 * m], q.r1);
        x[0] = z0 + z1 + z2;
        x[m] = z0 + q.MulMont(z1, omega2) + q.MulMont(z2, omega);
        x[2 * m] = z0 + q.MulMont(z1, omega) + q.MulMont(z2, omega2);
    }
    for (Size j = 1; j < m; ++j) {
        const Limb z0 = q.MulMont(x[j], q.r1);
        const Limb u1 = q.MulMont(x[j + m], up[2 * m - j]);
        const Limb u2 = q.MulMont(x[j + 2 * m], up[2 * m - 2 * j]);
        x[j] = z0 + q.MulMont(u1 + u2, omega);
        x[j + m] = z0 + u1 + q.MulMont(u2, omega2);
        x[j + 2 * m] = z0 + q.MulMont(u1, omega2) + u2;
    }
}

// x := the cyclic convolution of a and b (or of a with itself when b is
// nullptr) modulo p, below 4p; y is scratch for b's transform. The factor
// 1/n of the inverse transform rides on b's values as they are loaded (on
// the pointwise products for a square), with the R that the Montgomery
// products divide out.
void convolve(Limb* x, Limb* y, Limb* w, const Limb* a, Size an, const Limb* b, Size bn, Size n,
              const Prime& q) {
    const Limb inverseN = q.p - (q.p - 1) / n;
    const Limb scale = q.MulMont(q.MulMont(inverseN, q.r2), q.r2);  // R^2 / n
    twiddles(w, n, q);
    load(x, a, an, n, q.r1, q);
    forward(x, n, w, q);
    if (b == nullptr) {
        for (Size i = 0; i < n; ++i) x[i] = q.MulMont(q.MulMont(x[i], x[i]), scale);
    } else {
        load(y, b, bn, n, scale, q);
        forward(y, n, w, q);
        for (Size i = 0; i < n; ++i) x[i] = q.MulMont(x[i], y[i]);
    }
    inverse(x, n, w, q);
}

// x in [0, 4p) reduced to [0, p).
constexpr Limb reduce1(Limb x, Limb p) {
    const Limb y = x >= 2 * p ? x - 2 * p : x;
    return y >= p ? y - p : y;
}

// r[0 .. rn-1] := the sum of c_i B^i over the coefficients c_i < p0 p1 p2
// given by their residues x0[i] < p0 and x1[i], x2[i] below 4 p1 and 4 p2 for
// i < cn (Garner's method). x0 may be r itself: each x0[i] is read before
// r[i] is written.
void reconstruct(Limb* r, Size rn, const Limb* x0, const Limb* x1, const Limb* x2, Size cn) {
    const Prime& q1 = Primes[1];
    const Prime& q2 = Primes[2];
    Limb c0 = 0;
    Limb c1 = 0;
    Limb c2 = 0;  // the carry into r[i] and above, c0 + c1 B + c2 B^2
    for (Size i = 0; i < rn; ++i) {
        Limb y0 = 0;
        Limb y1 = 0;
        Limb y2 = 0;
        if (i < cn) {
            // c = x0 + p0 t1 + p0 p1 t2 with t1 < p1 and t2 < p2.
            const Limb a = x0[i];
            const Limb a1 = a >= q1.p ? a - q1.p : a;
            const Limb t1 = q1.MulMont(reduce1(x1[i], q1.p) - a1 + q1.p, InvP0ModP1);
            const Wide low = static_cast<Wide>(Primes[0].p) * t1 + a;
            const Limb a2 = a >= q2.p ? a - q2.p : a;
            Limb low2 = q2.MulMont(t1, P0ModP2) + a2;
            low2 = low2 >= q2.p ? low2 - q2.p : low2;
            const Limb t2 = q2.MulMont(reduce1(x2[i], q2.p) - low2 + q2.p, InvP01ModP2);
            const Wide top0 = static_cast<Wide>(static_cast<Limb>(P01)) * t2;
            const Wide top1 = static_cast<Wide>(High(P01)) * t2 + High(top0);
            // low + B (top1) + lo(top0)
            const Wide s0 = static_cast<Wide>(static_cast<Limb>(low)) + static_cast<Limb>(top0);
            const Wide s1 = static_cast<Wide>(High(low)) + static_cast<Limb>(top1) + High(s0);
            y0 = static_cast<Limb>(s0);
            y1 = static_cast<Limb>(s1);
            y2 = High(top1) + High(s1);
        }
        const Wide s0 = static_cast<Wide>(y0) + c0;
        const Wide s1 = static_cast<Wide>(y1) + c1 + High(s0);
        const Wide s2 = static_cast<Wide>(y2) + c2 + High(s1);
        r[i] = static_cast<Limb>(s0);
        c0 = static_cast<Limb>(s1);
        c1 = static_cast<Limb>(s2);
        c2 = High(s2);
    }
}

// The scratch: the roots, the residues of the convolution being made, b's
// transform (not for a square) and the residues of the second prime; those
// of the first wait in r, which has room for every coefficient.
void multiply(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch) {
    const Size cn = an + bn - 1;
    const Size n = lengthFor(cn);
    Limb* const w = scratch;
    Limb* const x = w + n;
    Limb* const x1 = x + n;
    Limb* const y = b == nullptr ? nullptr : x1 + n;
    convolve(x, y, w, a, an, b, bn, n, Primes[0]);
    for (Size i = 0; i < cn; ++i) r[i] = reduce1(x[i], Primes[0].p);
    convolve(x1, y, w, a, an, b, bn, n, Primes[1]);
    convolve(x, y, w, a, an, b, bn, n, Primes[2]);
    reconstruct(r, an + bn, r, x1, x, cn);
}

// The vector transform where it runs and the product fits it.
bool takesVector(Size an, Size bn) { return Avx2::Runs() && Avx2::Fits(an, bn); }

}  // namespace

Size Length(Size coefficients) { return lengthFor(coefficients); }

bool Vector(Size an, Size bn) { return takesVector(an, bn); }

Size Points(Size an, Size bn) { return takesVector(an, bn) ? Avx2::Points(an, bn) : lengthFor(an + bn - 1); }

Size MulScratch(Size an, Size bn) { return takesVector(an, bn) ? Avx2::MulScratch(an, bn) : 4 * lengthFor(an + bn - 1); }

Size SqrScratch(Size n) { return takesVector(n, n) ? Avx2::SqrScratch(n) : 3 * lengthFor(2 * n - 1); }

Size MulScratchUpTo(Size m) {
    const Size vector = Avx2::Runs() ? Avx2::MulScratch(std::min(m, Avx2::LongestFit()), std::min(m, Avx2::LongestFit())) : 0;
    return std::max(MulScratch(m, m), vector);
}

Size SqrScratchUpTo(Size m) {
    const Size vector = Avx2::Runs() ? Avx2::SqrScratch(std::min(m, Avx2::LongestFit())) : 0;
    return std::max(SqrScratch(m), vector);
}

void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch) {
    if (takesVector(an, bn)) {
        Avx2::Mul(r, a, an, b, bn, scratch);
    } else {
        multiply(r, a, an, b, bn, scratch);
    }
}

void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch) {
    if (takesVector(n, n)) {
        Avx2::Sqr(r, a, n, scratch);
    } else {
        multiply(r, a, n, nullptr, n, scratch);
    }
}

}  // namespace wordcrypt::BigNum::Kernels::Ntt
