// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels_ntt_avx2.hpp"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <string_view>

#include "wordcrypt/bignum/kernels_cpu.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wordcrypt::BigNum::Kernels::Ntt::Avx2 {
namespace {

__extension__ typedef unsigned __int128 Wide;
using Word = std::uint32_t;
// The transform's values, roots and residues are words in arrays of limbs
// (the scratch, the operands, the product, where the first prime's residues
// wait): read and written as words that may alias them.
typedef std::uint32_t AliasedWord __attribute__((may_alias));

// The longest transform: 2^22 points, which every prime's group allows.
constexpr Size MaxPoints = Size{1} << 22;

// The transform's length for a product of an by bn limbs: the least power of
// two (at least 16, two vectors) or 3 x 2^k (at least 48) for its
// 2 (an + bn) - 1 coefficients.
Size lengthFor(Size an, Size bn) {
    const Size coefficients = 2 * (an + bn) - 1;
    const Size power = std::max(Size{16}, std::bit_ceil(coefficients));
    const Size three = power / 4 * 3;
    return three >= 48 && three >= coefficients ? three : power;
}

bool radix3(Size n) { return n % 3 == 0; }

// Words of the roots: for 2^k, half the length in values and as much in
// companions; for 3 m, those of m and W^j, W^2j for j < m with companions.
Size rootWords(Size n) { return radix3(n) ? n / 3 + 4 * (n / 3) : n; }

}  // namespace

bool Fits(Size an, Size bn) { return lengthFor(an, bn) <= MaxPoints; }

Size LongestFit() { return MaxPoints / 4; }

Size Points(Size an, Size bn) { return lengthFor(an, bn); }

// The roots; the values X, Y and the second prime's residues, N words each.
Size MulScratch(Size an, Size bn) {
    const Size n = lengthFor(an, bn);
    return (rootWords(n) + 3 * n + 1) / 2;
}

Size SqrScratch(Size n) {
    const Size points = lengthFor(n, n);
    return (rootWords(points) + 2 * points + 1) / 2;
}

}  // namespace wordcrypt::BigNum::Kernels::Ntt::Avx2

#if defined(__x86_64__)

namespace wordcrypt::BigNum::Kernels::Ntt::Avx2 {
namespace {

constexpr Word PowMod(Word base, std::uint64_t e, Word p) {
    std::uint64_t result = 1;
    std::uint64_t b = base;
    for (; e != 0; e >>= 1) {
        if ((e & 1) != 0) result = result * b % p;
        b = b * b % p;
    }
    return static_cast<Word>(result);
}

// The primes c 3 2^22 + 1 below 2^30 (c = 75, 73, 70) with the least
// generator of each group (checked against the prime factors of p - 1: 2, 3,
// 5; 2, 3, 73; 2, 3, 5, 7), so that a length may also be 3 x 2^k. 4p <
// 2^32, so that lazy values below 4p fit a word.
struct Prime {
    Word p;
    Word g;
};
constexpr Prime Primes[3] = {{943718401, 7}, {918552577, 5}, {880803841, 26}};

constexpr bool Generates(Prime q, std::initializer_list<Word> factors) {
    if (q.p >= (Word{1} << 30) || (q.p - 1) % (3 * MaxPoints) != 0) return false;
    for (const Word f : factors) {
        if (PowMod(q.g, (q.p - 1) / f, q.p) == 1) return false;
    }
    return true;
}
static_assert(Generates(Primes[0], {2, 3, 5}) && Generates(Primes[1], {2, 3, 73}) &&
              Generates(Primes[2], {2, 3, 5, 7}));
// Every coefficient, at most 2^21 products of two words, lies below the
// primes' product.
static_assert(Wide{Primes[0].p} * Primes[1].p * Primes[2].p / (Wide{1} << 64) > (Wide{1} << 21));

// Garner's constants: p0^-1 mod p1 and (p0 p1)^-1 mod p2.
constexpr Word InvP0ModP1 = PowMod(Primes[0].p % Primes[1].p, Primes[1].p - 2, Primes[1].p);
constexpr Word InvP01ModP2 =
    PowMod(static_cast<Word>(std::uint64_t{Primes[0].p} * Primes[1].p % Primes[2].p), Primes[2].p - 2, Primes[2].p);

// -p^-1 mod 2^32, for Montgomery products (R = 2^32).
constexpr Word negInverse(Word p) {
    Word inv = p;  // p^-1 mod 2^32 by Newton's iteration
    for (int i = 0; i < 4; ++i) inv *= 2 - p * inv;
    return 0 - inv;
}

// floor(w 2^32 / p) for w < p: the companion of w in Shoup's product.
template <Word P>
constexpr Word companion(Word w) {
    return static_cast<Word>((std::uint64_t{w} << 32) / P);
}

// u w mod p in [0, 2p) for u < 2^32, w < p and c its companion.
template <Word P>
constexpr Word mulShoup(Word u, Word w, Word c) {
    const auto q = static_cast<Word>((std::uint64_t{u} * c) >> 32);
    return u * w - q * P;
}

constexpr Word reduce2(Word x, Word p2) { return x >= p2 ? x - p2 : x; }

// x below 4p to [0, p).
template <Word P>
constexpr Word reduce1(Word x) {
    return reduce2(reduce2(x, 2 * P), P);
}

// Roots: w[len + j] the (2 len)-th root of unity to the power j for each
// stage len = 1, 2, .. n/4 and j < len, c[len + j] its companion, and w[0]
// the n-th root W with its companion in c[0]: n/2 words each. The outer
// stage (len = n/2) takes W^2i from w[n/4 + i] and W^(2i+1) as W times it.
// The powers of the quarter's root come from eight chains of products by
// its eighth power, so that they do not wait on one another.
template <Word P, Word G>
void twiddles(AliasedWord* w, AliasedWord* c, Size n) {
    const Size quarter = n / 4;
    const Word root = PowMod(G, (P - 1) / n, P);
    w[0] = root;
    c[0] = companion<P>(root);
    const auto square = static_cast<Word>(std::uint64_t{root} * root % P);
    AliasedWord* const top = w + quarter;
    top[0] = 1;
    for (Size j = 1; j < 8 && j < quarter; ++j) top[j] = static_cast<Word>(std::uint64_t{top[j - 1]} * square % P);
    const Word step = PowMod(square, 8, P);
    const Word stepCompanion = companion<P>(step);
    for (Size j = 8; j < quarter; ++j) top[j] = reduce2(mulShoup<P>(top[j - 8], step, stepCompanion), P);
    for (Size len = quarter / 2; len >= 1; len /= 2) {
        for (Size j = 0; j < len; ++j) w[len + j] = w[2 * len + 2 * j];
    }
    for (Size i = 1; i < n / 2; ++i) c[i] = companion<P>(w[i]);
}

// Eight lanes of u w mod p in [0, 2p) (Shoup's product, lane by lane).
__attribute__((target("avx2"))) inline __m256i mulShoup8(__m256i u, __m256i w, __m256i c, __m256i p) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(u, c), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(u, 32), _mm256_srli_epi64(c, 32));
    const __m256i q = _mm256_blend_epi32(even, odd, 0xAA);
    return _mm256_sub_epi32(_mm256_mullo_epi32(u, w), _mm256_mullo_epi32(q, p));
}

// x in [0, 4p) to [0, 2p), lane by lane: x - 2p wraps above x unless x >= 2p.
__attribute__((target("avx2"))) inline __m256i reduce8(__m256i x, __m256i p2) {
    return _mm256_min_epu32(x, _mm256_sub_epi32(x, p2));
}

// Eight lanes of x y / 2^32 mod p in [0, 2p) for x y < 2^32 p (Montgomery's
// product; k = -p^-1 mod 2^32): the even lanes' 64-bit sums shifted down,
// the odd lanes' high halves in place.
__attribute__((target("avx2"))) inline __m256i mulMont8(__m256i x, __m256i y, __m256i p, __m256i k) {
    const __m256i te = _mm256_mul_epu32(x, y);
    const __m256i to = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32));
    const __m256i se = _mm256_add_epi64(te, _mm256_mul_epu32(_mm256_mul_epu32(te, k), p));
    const __m256i so = _mm256_add_epi64(to, _mm256_mul_epu32(_mm256_mul_epu32(to, k), p));
    return _mm256_blend_epi32(_mm256_srli_epi64(se, 32), so, 0xAA);
}

// x[0 .. n-1] := the words of a[0 .. an-1] (limbs in memory as their words
// on x86-64) times f mod p in [0, 2p) (Shoup's product by f < p with
// companion fc), then zeros.
template <Word P>
__attribute__((target("avx2"))) void load(AliasedWord* x, const Limb* a, Size an, Size n, Word f, Word fc) {
    const auto* const words = reinterpret_cast<const AliasedWord*>(a);
    const Size count = 2 * an;
    const __m256i p = _mm256_set1_epi32(static_cast<int>(P));
    const __m256i vf = _mm256_set1_epi32(static_cast<int>(f));
    const __m256i vc = _mm256_set1_epi32(static_cast<int>(fc));
    Size i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), mulShoup8(v, vf, vc, p));
    }
    for (; i < count; ++i) x[i] = mulShoup<P>(words[i], f, fc);
    std::fill(x + count, x + n, Word{0});
}

// The outer stage's roots for eight lanes j .. j + 7 (j a multiple of 8):
// the quarter's roots from index k = n/4 + j/2 each taken twice, the odd
// lanes times W as well (the even ones times 1, a reduction).
struct Outer {
    __m256i odd, oddCompanion;  // 1, W, 1, W, ... and their companions

    __attribute__((target("avx2"))) __m256i times(__m256i v, const AliasedWord* w, const AliasedWord* c, Size k, __m256i p) const {
        const __m256i twice = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
        const __m256i root = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k))), twice);
        const __m256i comp = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k))), twice);
        return mulShoup8(mulShoup8(v, odd, oddCompanion, p), root, comp, p);
    }
};

__attribute__((target("avx2"))) inline Outer outerRoots(const AliasedWord* w, const AliasedWord* c, Word p) {
    const auto one = static_cast<int>((std::uint64_t{1} << 32) / p);
    const auto root = static_cast<int>(w[0]);
    const auto comp = static_cast<int>(c[0]);
    return {_mm256_setr_epi32(1, root, 1, root, 1, root, 1, root),
            _mm256_setr_epi32(one, comp, one, comp, one, comp, one, comp)};
}

// The three stages of len 4, 2 and 1 on sixteen values held in two vectors
// a and b: each stage gathers its lower and upper values into u and v (the
// halves of a and b for len 4, their 64-bit and 32-bit lanes alternately
// for 2 and 1) and scatters them back.
struct Within {
    __m256i root4, comp4, root2, comp2;  // the roots of len 4 (j = 0..3 twice), of len 2 (j = 0, 1 four times)
};

__attribute__((target("avx2"))) inline Within withinRoots(const AliasedWord* w, const AliasedWord* c) {
    const __m128i r4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4));
    const __m128i c4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4));
    return {_mm256_broadcastsi128_si256(r4), _mm256_broadcastsi128_si256(c4),
            _mm256_setr_epi32(static_cast<int>(w[2]), static_cast<int>(w[3]), static_cast<int>(w[2]),
                              static_cast<int>(w[3]), static_cast<int>(w[2]), static_cast<int>(w[3]),
                              static_cast<int>(w[2]), static_cast<int>(w[3])),
            _mm256_setr_epi32(static_cast<int>(c[2]), static_cast<int>(c[3]), static_cast<int>(c[2]),
                              static_cast<int>(c[3]), static_cast<int>(c[2]), static_cast<int>(c[3]),
                              static_cast<int>(c[2]), static_cast<int>(c[3]))};
}

__attribute__((target("avx2"))) inline void split4(__m256i a, __m256i b, __m256i& u, __m256i& v) {
    u = _mm256_permute2x128_si256(a, b, 0x20);
    v = _mm256_permute2x128_si256(a, b, 0x31);
}
__attribute__((target("avx2"))) inline void split2(__m256i a, __m256i b, __m256i& u, __m256i& v) {
    u = _mm256_unpacklo_epi64(a, b);
    v = _mm256_unpackhi_epi64(a, b);
}
__attribute__((target("avx2"))) inline void split1(__m256i a, __m256i b, __m256i& u, __m256i& v) {
    u = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
    v = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
}
__attribute__((target("avx2"))) inline void join1(__m256i u, __m256i v, __m256i& a, __m256i& b) {
    a = _mm256_unpacklo_epi32(u, v);
    b = _mm256_unpackhi_epi32(u, v);
}

// The forward butterflies (u, v) := (u + v, (u - v) root), and the inverse
// ones (u, v) := (u + v root, u - v root).
__attribute__((target("avx2"))) inline void forwardPair(__m256i& u, __m256i& v, __m256i root, __m256i comp,
                                                        __m256i p, __m256i p2) {
    const __m256i sum = reduce8(_mm256_add_epi32(u, v), p2);
    v = mulShoup8(_mm256_sub_epi32(_mm256_add_epi32(u, p2), v), root, comp, p);
    u = sum;
}
__attribute__((target("avx2"))) inline void inversePair(__m256i& u, __m256i& v, __m256i t, __m256i p2) {
    const __m256i lo = reduce8(u, p2);
    u = _mm256_add_epi32(lo, t);
    v = _mm256_sub_epi32(_mm256_add_epi32(lo, p2), t);
}

// Decimation in frequency, values in [0, 2p) in and out, output in bit-
// reversed order: the stages of len >= 8 a vector of eight values at a
// time, the last three within pairs of vectors.
template <Word P>
__attribute__((target("avx2"))) void forward(AliasedWord* x, Size n, const AliasedWord* w, const AliasedWord* c) {
    const __m256i p = _mm256_set1_epi32(static_cast<int>(P));
    const __m256i p2 = _mm256_set1_epi32(static_cast<int>(2 * P));
    {
        const Size half = n / 2;
        const Outer outer = outerRoots(w, c, P);
        for (Size j = 0; j < half; j += 8) {
            const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + j));
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + half + j));
            const __m256i diff = _mm256_sub_epi32(_mm256_add_epi32(u, p2), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + j), reduce8(_mm256_add_epi32(u, v), p2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + half + j), outer.times(diff, w, c, n / 4 + j / 2, p));
        }
    }
    for (Size len = n / 4; len >= 8; len /= 2) {
        for (Size s = 0; s < n; s += 2 * len) {
            AliasedWord* const lo = x + s;
            AliasedWord* const hi = lo + len;
            for (Size j = 0; j < len; j += 8) {
                const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + j));
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + j));
                const __m256i root = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + len + j));
                const __m256i comp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + len + j));
                const __m256i sum = reduce8(_mm256_add_epi32(u, v), p2);
                const __m256i diff = _mm256_sub_epi32(_mm256_add_epi32(u, p2), v);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + j), sum);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + j), mulShoup8(diff, root, comp, p));
            }
        }
    }
    const Within roots = withinRoots(w, c);
    for (Size s = 0; s < n; s += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + s));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + s + 8));
        __m256i u;
        __m256i v;
        split4(a, b, u, v);
        forwardPair(u, v, roots.root4, roots.comp4, p, p2);
        split4(u, v, a, b);  // the same permutation undoes itself
        split2(a, b, u, v);
        forwardPair(u, v, roots.root2, roots.comp2, p, p2);
        split2(u, v, a, b);
        split1(a, b, u, v);
        const __m256i sum = reduce8(_mm256_add_epi32(u, v), p2);
        v = reduce8(_mm256_sub_epi32(_mm256_add_epi32(u, p2), v), p2);
        join1(sum, v, a, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + s), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + s + 8), b);
    }
}

// Decimation in time with the same roots, on bit-reversed input: n times the
// values at the negated indices (mod n) of the inverse. Values below 4p in
// and out.
template <Word P>
__attribute__((target("avx2"))) void inverse(AliasedWord* x, Size n, const AliasedWord* w, const AliasedWord* c) {
    constexpr Word P2 = 2 * P;
    const __m256i p = _mm256_set1_epi32(static_cast<int>(P));
    const __m256i p2 = _mm256_set1_epi32(static_cast<int>(P2));
    const Within roots = withinRoots(w, c);
    for (Size s = 0; s < n; s += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + s));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + s + 8));
        __m256i u;
        __m256i v;
        split1(a, b, u, v);
        inversePair(u, v, reduce8(v, p2), p2);
        join1(u, v, a, b);
        split2(a, b, u, v);
        inversePair(u, v, mulShoup8(v, roots.root2, roots.comp2, p), p2);
        split2(u, v, a, b);
        split4(a, b, u, v);
        inversePair(u, v, mulShoup8(v, roots.root4, roots.comp4, p), p2);
        split4(u, v, a, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + s), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + s + 8), b);
    }
    for (Size len = 8; len < n / 2; len *= 2) {
        for (Size s = 0; s < n; s += 2 * len) {
            AliasedWord* const lo = x + s;
            AliasedWord* const hi = lo + len;
            for (Size j = 0; j < len; j += 8) {
                const __m256i u = reduce8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + j)), p2);
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + j));
                const __m256i root = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + len + j));
                const __m256i comp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + len + j));
                const __m256i t = mulShoup8(v, root, comp, p);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + j), _mm256_add_epi32(u, t));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + j), _mm256_sub_epi32(_mm256_add_epi32(u, p2), t));
            }
        }
    }
    const Size half = n / 2;
    const Outer outer = outerRoots(w, c, P);
    for (Size j = 0; j < half; j += 8) {
        const __m256i u = reduce8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + j)), p2);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + half + j));
        const __m256i t = outer.times(v, w, c, n / 4 + j / 2, p);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + j), _mm256_add_epi32(u, t));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + half + j), _mm256_sub_epi32(_mm256_add_epi32(u, p2), t));
    }
}

// The radix-3 roots of n = 3 m: u1[j] = W^j and u2[j] = W^2j for j < m (W a
// primitive n-th root) with companions c1, c2.
template <Word P, Word G>
void twiddles3(AliasedWord* u1, AliasedWord* c1, AliasedWord* u2, AliasedWord* c2, Size n) {
    const Size m = n / 3;
    const Word root = PowMod(G, (P - 1) / n, P);
    u1[0] = 1;
    for (Size j = 1; j < m; ++j) u1[j] = static_cast<Word>(std::uint64_t{u1[j - 1]} * root % P);
    for (Size j = 0; j < m; ++j) {
        u2[j] = static_cast<Word>(std::uint64_t{u1[j]} * u1[j] % P);
        c1[j] = companion<P>(u1[j]);
        c2[j] = companion<P>(u2[j]);
    }
}

constexpr Word generatorOf(Word p) {
    for (const Prime& q : Primes) {
        if (q.p == p) return q.g;
    }
    return 0;
}

// The cube root of unity w = W^m and w^2 with companions, as vectors.
struct Cube {
    __m256i w, wc, w2, w2c;
};

template <Word P>
__attribute__((target("avx2"))) inline Cube cubeRoots() {
    constexpr Word w = PowMod(generatorOf(P), (P - 1) / 3, P);
    constexpr Word w2 = static_cast<Word>(std::uint64_t{w} * w % P);
    return {_mm256_set1_epi32(static_cast<int>(w)), _mm256_set1_epi32(static_cast<int>(companion<P>(w))),
            _mm256_set1_epi32(static_cast<int>(w2)), _mm256_set1_epi32(static_cast<int>(companion<P>(w2)))};
}

// The three-point transform (a0 + a1 + a2, a0 + w a1 + w^2 a2, a0 + w^2 a1 +
// w a2) of values in [0, 2p): the first in [0, 2p), the others below 4p.
struct Three {
    __m256i y0, y1, y2;
};

__attribute__((target("avx2"))) inline Three dft3(__m256i a0, __m256i a1, __m256i a2, const Cube& cube, __m256i p,
                                                  __m256i p2) {
    return {reduce8(_mm256_add_epi32(reduce8(_mm256_add_epi32(a0, a1), p2), a2), p2),
            _mm256_add_epi32(reduce8(_mm256_add_epi32(a0, mulShoup8(a1, cube.w, cube.wc, p)), p2),
                             mulShoup8(a2, cube.w2, cube.w2c, p)),
            _mm256_add_epi32(reduce8(_mm256_add_epi32(a0, mulShoup8(a1, cube.w2, cube.w2c, p)), p2),
                             mulShoup8(a2, cube.w, cube.wc, p))};
}

// The radix-3 stage's roots W^j and W^2j for lanes j .. j + 7, with companions.
struct Twiddles3 {
    __m256i r1, k1, r2, k2;
};

__attribute__((target("avx2"))) inline Twiddles3 twiddles3At(const AliasedWord* u1, const AliasedWord* c1, const AliasedWord* u2,
                                                             const AliasedWord* c2, Size j) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u1 + j)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1 + j)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u2 + j)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c2 + j))};
}

// The radix-3 stage of decimation in frequency for n = 3 m, values in
// [0, 2p) in and out: with x_l the values l m + j, y_0 = x_0 + x_1 + x_2,
// y_1 = W^j (x_0 + w x_1 + w^2 x_2), y_2 = W^2j (x_0 + w^2 x_1 + w x_2), whose
// transforms of length m (root W^3) are the values 3 k + r of the whole.
template <Word P>
__attribute__((target("avx2"))) void forward3(AliasedWord* x, Size n, const AliasedWord* u1, const AliasedWord* c1, const AliasedWord* u2,
                                              const AliasedWord* c2) {
    const Size m = n / 3;
    const __m256i p = _mm256_set1_epi32(static_cast<int>(P));
    const __m256i p2 = _mm256_set1_epi32(static_cast<int>(2 * P));
    const Cube cube = cubeRoots<P>();
    for (Size j = 0; j < m; j += 8) {
        const Three y = dft3(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + j)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + m + j)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 2 * m + j)), cube, p, p2);
        const Twiddles3 t = twiddles3At(u1, c1, u2, c2, j);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + j), y.y0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + m + j), mulShoup8(y.y1, t.r1, t.k1, p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 2 * m + j), mulShoup8(y.y2, t.r2, t.k2, p));
    }
}

// The radix-3 stage of the inverse (decimation in time with the forward
// roots) on the three transforms Z_r of length m, values below 4p in and
// out: with u_r = W^(r j) Z_r[j], the values j, j + m, j + 2m are
// Z_0 + u_1 + u_2, Z_0 + w u_1 + w^2 u_2 and Z_0 + w^2 u_1 + w u_2.
template <Word P>
__attribute__((target("avx2"))) void inverse3(AliasedWord* x, Size n, const AliasedWord* u1, const AliasedWord* c1, const AliasedWord* u2,
                                              const AliasedWord* c2) {
    const Size m = n / 3;
    const __m256i p = _mm256_set1_epi32(static_cast<int>(P));
    const __m256i p2 = _mm256_set1_epi32(static_cast<int>(2 * P));
    const Cube cube = cubeRoots<P>();
    for (Size j = 0; j < m; j += 8) {
        const Twiddles3 t = twiddles3At(u1, c1, u2, c2, j);
        const Three y =
            dft3(reduce8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + j)), p2),
                 mulShoup8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + m + j)), t.r1, t.k1, p),
                 mulShoup8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 2 * m + j)), t.r2, t.k2, p), cube,
                 p, p2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + j), y.y0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + m + j), y.y1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 2 * m + j), y.y2);
    }
}

// The whole forward transform and its inverse, of a power of two or 3 x 2^k
// (roots w, c of the power of two, then u1, c1, u2, c2 of the radix-3 stage,
// m words each).
template <Word P>
void forwardAll(AliasedWord* x, Size n, const AliasedWord* w, const AliasedWord* c) {
    if (!radix3(n)) {
        forward<P>(x, n, w, c);
        return;
    }
    const Size m = n / 3;
    const AliasedWord* const u1 = w + m;
    forward3<P>(x, n, u1, u1 + m, u1 + 2 * m, u1 + 3 * m);
    for (Size r = 0; r < 3; ++r) forward<P>(x + r * m, m, w, c);
}

template <Word P>
void inverseAll(AliasedWord* x, Size n, const AliasedWord* w, const AliasedWord* c) {
    if (!radix3(n)) {
        inverse<P>(x, n, w, c);
        return;
    }
    const Size m = n / 3;
    for (Size r = 0; r < 3; ++r) inverse<P>(x + r * m, m, w, c);
    const AliasedWord* const u1 = w + m;
    inverse3<P>(x, n, u1, u1 + m, u1 + 2 * m, u1 + 3 * m);
}

// x := n times the cyclic convolution of a and b (a with itself for b ==
// nullptr) mod p at negated indices, below 4p, times 1/n: the factor (and
// the 2^32 that the Montgomery products divide out) rides on b's values, or
// on a second product for a square.
template <Word P, Word G>
__attribute__((target("avx2"))) void convolve(AliasedWord* x, AliasedWord* y, AliasedWord* w, AliasedWord* c, const Limb* a, Size an,
                                              const Limb* b, Size bn, Size n) {
    constexpr Word R1 = static_cast<Word>((std::uint64_t{1} << 32) % P);  // 2^32 mod p
    const Word inverseN = P - (P - 1) / static_cast<Word>(n);
    const auto scale = static_cast<Word>(std::uint64_t{inverseN} * R1 % P);  // 2^32 / n
    const __m256i p = _mm256_set1_epi32(static_cast<int>(P));
    const __m256i k = _mm256_set1_epi32(static_cast<int>(negInverse(P)));
    if (radix3(n)) {
        const Size m = n / 3;
        twiddles<P, G>(w, c, m);
        AliasedWord* const u1 = w + m;
        twiddles3<P, G>(u1, u1 + m, u1 + 2 * m, u1 + 3 * m, n);
    } else {
        twiddles<P, G>(w, c, n);
    }
    load<P>(x, a, an, n, 1, companion<P>(1));
    forwardAll<P>(x, n, w, c);
    if (b == nullptr) {
        const __m256i s2 = _mm256_set1_epi32(static_cast<int>(std::uint64_t{scale} * R1 % P));  // 2^64 / n
        for (Size i = 0; i < n; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
            const __m256i square = mulMont8(v, v, p, k);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), mulMont8(square, s2, p, k));
        }
    } else {
        load<P>(y, b, bn, n, scale, companion<P>(scale));
        forwardAll<P>(y, n, w, c);
        for (Size i = 0; i < n; i += 8) {
            const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), mulMont8(u, v, p, k));
        }
    }
    inverseAll<P>(x, n, w, c);
}

// The residue of coefficient i: x[-i mod n], reduced below p.
template <Word P>
Word residue(const AliasedWord* x, Size i, Size n) {
    return reduce1<P>(x[i == 0 ? 0 : n - i]);
}

void multiply(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch) {
    const Size n = lengthFor(an, bn);
    const Size cn = 2 * (an + bn) - 1;
    // The roots: for 2^k, values then companions, n/2 each; for 3 m, those
    // of m (m/2 each) and the radix-3 stage's after them.
    const Size m = radix3(n) ? n / 3 : n;
    AliasedWord* const w = reinterpret_cast<AliasedWord*>(scratch);
    AliasedWord* const c = w + m / 2;
    AliasedWord* const x = w + rootWords(n);
    AliasedWord* const x1 = x + n;
    AliasedWord* const y = b == nullptr ? nullptr : x1 + n;
    // The first prime's residues wait in r's words, the second's in x1.
    AliasedWord* const x0 = reinterpret_cast<AliasedWord*>(r);
    constexpr Word P0 = Primes[0].p;
    constexpr Word P1 = Primes[1].p;
    constexpr Word P2 = Primes[2].p;
    convolve<P0, Primes[0].g>(x, y, w, c, a, an, b, bn, n);
    for (Size i = 0; i < cn; ++i) x0[i] = residue<P0>(x, i, n);
    convolve<P1, Primes[1].g>(x1, y, w, c, a, an, b, bn, n);
    convolve<P2, Primes[2].g>(x, y, w, c, a, an, b, bn, n);
    // c_i = x0 + p0 t1 + p0 p1 t2, added at word i with the carry; word i of
    // r is written after x0[i] is read (two words a limb).
    Wide carry = 0;
    Limb low = 0;
    for (Size i = 0; i < 2 * (an + bn); ++i) {
        if (i < cn) {
            const Word r0 = x0[i];
            const Word r1 = residue<P1>(x1, i, n);
            const Word r2 = residue<P2>(x, i, n);
            const Word t1 = reduce2(mulShoup<P1>(r1 + P1 - reduce2(r0, P1), InvP0ModP1, companion<P1>(InvP0ModP1)), P1);
            const std::uint64_t c01 = r0 + std::uint64_t{P0} * t1;
            // c01 mod p2 = r0 + (p0 mod p2) t1 mod p2, below 2 p2 + 2 p2.
            const Word c012 = reduce1<P2>(reduce2(r0, P2) + mulShoup<P2>(t1, P0 % P2, companion<P2>(P0 % P2)));
            const Word t2 = reduce2(mulShoup<P2>(r2 + P2 - c012, InvP01ModP2, companion<P2>(InvP01ModP2)), P2);
            carry += c01 + Wide{std::uint64_t{P0} * P1} * t2;
        }
        const auto word = static_cast<Word>(carry);
        carry >>= 32;
        if (i % 2 == 0) {
            low = word;
        } else {
            r[i / 2] = low | (Limb{word} << 32);
        }
    }
}

}  // namespace

bool Runs() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && std::string_view(CpuPathName()) != "portable";
}

void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch) {
    multiply(r, a, an, b, bn, scratch);
}

void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch) { multiply(r, a, n, nullptr, n, scratch); }

}  // namespace wordcrypt::BigNum::Kernels::Ntt::Avx2

#else

namespace wordcrypt::BigNum::Kernels::Ntt::Avx2 {

bool Runs() { return false; }

void Mul(Limb*, const Limb*, Size, const Limb*, Size, Limb*) {}

void Sqr(Limb*, const Limb*, Size, Limb*) {}

}  // namespace wordcrypt::BigNum::Kernels::Ntt::Avx2

#endif
