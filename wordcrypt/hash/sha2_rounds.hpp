// SPDX-License-Identifier: Apache-2.0
// The SHA-256 and SHA-512 compression functions in plain C++ (FIPS 180-4
// sections 6.2.2 and 6.4.2), as a header so that the portable paths and the
// processor-specific paths share one text. The message schedule is a
// rolling window of 16 words, each updated just before its round; the rounds
// go 16 per pass
// with constant indices and the working variables renamed instead of moved.
// Everything is inlined into the including file's caller (always_inline,
// internal linkage), so that it is compiled for that caller's target, and the
// linker never takes one path's copy for another's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "wordcrypt/hash/hash_internal.hpp"

namespace wordcrypt::Hash::Impl::Sha2Rounds {
namespace {

// The two functions' constants: word, rotation counts (sections 4.1.2 and
// 4.1.3), rounds and the round constants.
struct Sha256Family {
    using Word = std::uint32_t;
    static constexpr int S0[3] = {2, 13, 22}, S1[3] = {6, 11, 25};
    static constexpr int s0[3] = {7, 18, 3}, s1[3] = {17, 19, 10};
    static constexpr unsigned Rounds = 64;
    static constexpr const std::uint32_t* K = Internal::Sha256K.data();
    static Word load(const std::uint8_t* p) { return Internal::LoadBe32(p); }
};

struct Sha512Family {
    using Word = std::uint64_t;
    static constexpr int S0[3] = {28, 34, 39}, S1[3] = {14, 18, 41};
    static constexpr int s0[3] = {1, 8, 7}, s1[3] = {19, 61, 6};
    static constexpr unsigned Rounds = 80;
    static constexpr const std::uint64_t* K = Internal::Sha512K.data();
    static Word load(const std::uint8_t* p) { return Internal::LoadBe64(p); }
};

template <class F>
[[gnu::always_inline]] inline typename F::Word bigSigma(typename F::Word x, const int (&r)[3]) {
    return std::rotr(x, r[0]) ^ std::rotr(x, r[1]) ^ std::rotr(x, r[2]);
}

template <class F>
[[gnu::always_inline]] inline typename F::Word smallSigma(typename F::Word x, const int (&r)[3]) {
    return std::rotr(x, r[0]) ^ std::rotr(x, r[1]) ^ (x >> r[2]);
}

// One round: T1 goes into d (which becomes e) and T1 + T2 into h (which
// becomes a); the caller renames the variables for the next round. `bc`
// holds b ^ c and is left holding a ^ b, which is the next round's b ^ c:
// Maj(a, b, c) = ((a ^ b) & (b ^ c)) ^ b then costs two operations, and
// Ch(e, f, g) = ((f ^ g) & e) ^ g three; h + kw does not wait for e.
template <class F, class W = typename F::Word>
[[gnu::always_inline]] inline void round(W a, W b, W c, W& d, W e, W f, W g, W& h, W kw, W& bc) {
    static_cast<void>(c);
    const W t1 = (h + kw) + bigSigma<F>(e, F::S1) + (((f ^ g) & e) ^ g);
    const W ab = a ^ b;
    const W t2 = bigSigma<F>(a, F::S0) + ((ab & bc) ^ b);
    bc = ab;
    d += t1;
    h = t1 + t2;
}

// The working variables a .. h (FIPS 180-4 6.2.2 step 2) and b ^ c.
template <class W>
struct Working {
    [[gnu::always_inline]] explicit Working(const W state[8])
        : a(state[0]), b(state[1]), c(state[2]), d(state[3]), e(state[4]), f(state[5]), g(state[6]),
          h(state[7]), bc(state[1] ^ state[2]) {}

    // The next chaining value (step 4).
    [[gnu::always_inline]] void addTo(W state[8]) const {
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }

    W a, b, c, d, e, f, g, h, bc;
};

// Eight rounds from kw(0) .. kw(7) (the round constant and schedule word of
// each), the variables back in their places at the end.
template <class F, class KW, class W = typename F::Word>
[[gnu::always_inline]] inline void eight(Working<W>& v, KW kw) {
    round<F>(v.a, v.b, v.c, v.d, v.e, v.f, v.g, v.h, kw(0), v.bc);
    round<F>(v.h, v.a, v.b, v.c, v.d, v.e, v.f, v.g, kw(1), v.bc);
    round<F>(v.g, v.h, v.a, v.b, v.c, v.d, v.e, v.f, kw(2), v.bc);
    round<F>(v.f, v.g, v.h, v.a, v.b, v.c, v.d, v.e, kw(3), v.bc);
    round<F>(v.e, v.f, v.g, v.h, v.a, v.b, v.c, v.d, kw(4), v.bc);
    round<F>(v.d, v.e, v.f, v.g, v.h, v.a, v.b, v.c, kw(5), v.bc);
    round<F>(v.c, v.d, v.e, v.f, v.g, v.h, v.a, v.b, kw(6), v.bc);
    round<F>(v.b, v.c, v.d, v.e, v.f, v.g, v.h, v.a, kw(7), v.bc);
}

// Schedule word 16 places on from w[i] (mod 16), in place.
template <class F, class W = typename F::Word>
[[gnu::always_inline]] inline W next(W* w, unsigned i) {
    w[i] += smallSigma<F>(w[(i + 14) % 16], F::s1) + w[(i + 9) % 16] + smallSigma<F>(w[(i + 1) % 16], F::s0);
    return w[i];
}

// Sixteen rounds with the round constants k[0..15], on the schedule words
// w[0..15] as they are (Expand false) or on the next sixteen, each computed
// just before its round so that it fills the slots the round's chain leaves.
template <class F, bool Expand, class W = typename F::Word>
[[gnu::always_inline]] inline void sixteen(Working<W>& v, W* w, const W* k) {
    for (unsigned i = 0; i < 16; i += 8)
        eight<F>(v, [&](unsigned r) { return k[i + r] + (Expand ? next<F>(w, i + r) : w[i + r]); });
}

template <class F, class W = typename F::Word>
[[gnu::always_inline]] inline void Blocks(W state[8], const std::uint8_t* in, std::size_t count) {
    constexpr std::size_t BlockBytes = 16 * sizeof(W);
    for (; count > 0; --count, in += BlockBytes) {
        W w[16];
        for (unsigned i = 0; i < 16; ++i) w[i] = F::load(in + sizeof(W) * i);
        Working<W> v(state);
        sixteen<F, false>(v, w, F::K);
        for (unsigned t = 16; t < F::Rounds; t += 16) sixteen<F, true>(v, w, F::K + t);
        v.addTo(state);
    }
}

}  // namespace
}  // namespace wordcrypt::Hash::Impl::Sha2Rounds
