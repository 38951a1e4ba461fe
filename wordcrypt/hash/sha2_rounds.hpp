// SPDX-License-Identifier: Apache-2.0
// The SHA-256 and SHA-512 compression functions in plain C++ (FIPS 180-4
// sections 6.2.2 and 6.4.2), one text for the two portable paths (the avx2
// path, whose rounds are assembly, keeps its variables in Working). The
// message schedule is a rolling window of 16 words, each updated just before
// its round; the rounds go 16 per pass, with every index a constant of the
// pass (so that the window's words stay at fixed places and the compiler
// computes no index) and the working variables renamed instead of moved.
// Everything is inlined into the including file's caller (always_inline,
// internal linkage), so that it is compiled for that caller's target.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "wordcrypt/hash/hash_internal.hpp"

namespace wordcrypt::Hash::Impl::Sha2Rounds {
namespace {

// ROTR^a(x) ^ ROTR^b(x) ^ SHR^s(x) for a < b, as rotations of one running
// value (a rotation instruction overwrites its operand, so this form needs
// one copy of x instead of two; the schedule is off the working variables'
// chains).
template <int A, int B, int S, class W>
[[gnu::always_inline]] inline W smallSigma(W x) {
    return std::rotr(std::rotr(x, B - A) ^ x, A) ^ (x >> S);
}

// The two functions: word, the functions of sections 4.1.2 and 4.1.3,
// rounds and the round constants. Sigma0 and Sigma1, on the working
// variables' chains from a to a and from e to e, are three rotations of x
// side by side (three operations after x); in the form of smallSigma they
// take one copy of x fewer but five operations in a row, and ran 2 % slower.
struct Sha256Family {
    using Word = std::uint32_t;
    static Word Sigma0(Word x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
    static Word Sigma1(Word x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
    static Word sigma0(Word x) { return smallSigma<7, 18, 3>(x); }
    static Word sigma1(Word x) { return smallSigma<17, 19, 10>(x); }
    static constexpr unsigned Rounds = 64;
    static constexpr const std::uint32_t* K = Internal::Sha256K.data();
    static Word load(const std::uint8_t* p) { return Internal::LoadBe32(p); }
};

struct Sha512Family {
    using Word = std::uint64_t;
    static Word Sigma0(Word x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); }
    static Word Sigma1(Word x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); }
    static Word sigma0(Word x) { return smallSigma<1, 8, 7>(x); }
    static Word sigma1(Word x) { return smallSigma<19, 61, 6>(x); }
    static constexpr unsigned Rounds = 80;
    static constexpr const std::uint64_t* K = Internal::Sha512K.data();
    static Word load(const std::uint8_t* p) { return Internal::LoadBe64(p); }
};

// The working variables a .. h (FIPS 180-4 6.2.2 step 2) and b ^ c.
template <class W>
struct Working {
    [[gnu::always_inline]] explicit Working(const W state[8])
        : a(state[0]), b(state[1]), c(state[2]), d(state[3]), e(state[4]), f(state[5]), g(state[6]),
          h(state[7]), bc(state[1] ^ state[2]) {}

    // The next chaining value (step 4), after a multiple of eight rounds.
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

// One round, c unused: T1 goes into d (which becomes e) and T1 + T2 into h
// (which becomes a); h + kw does not wait for e. `bc` holds b ^ c and is
// left holding a ^ b, which is the next round's b ^ c: Maj(a, b, c) =
// ((a ^ b) & (b ^ c)) ^ b then costs two operations, and Ch(e, f, g) =
// ((f ^ g) & e) ^ g three.
template <class F, class W = typename F::Word>
[[gnu::always_inline]] inline void round(W& a, W b, W& d, W e, W f, W g, W& h, W kw, W& bc) {
    const W t1 = h + kw + (((f ^ g) & e) ^ g) + F::Sigma1(e);
    const W ab = a ^ b;
    const W maj = (ab & bc) ^ b;
    bc = ab;
    d += t1;
    h = t1 + maj + F::Sigma0(a);
}

// Round R of a pass on the variables as renamed for it.
template <class F, unsigned R, class W = typename F::Word>
[[gnu::always_inline]] inline void renamed(Working<W>& v, W kw) {
    if constexpr (R % 8 == 0) round<F>(v.a, v.b, v.d, v.e, v.f, v.g, v.h, kw, v.bc);
    if constexpr (R % 8 == 1) round<F>(v.h, v.a, v.c, v.d, v.e, v.f, v.g, kw, v.bc);
    if constexpr (R % 8 == 2) round<F>(v.g, v.h, v.b, v.c, v.d, v.e, v.f, kw, v.bc);
    if constexpr (R % 8 == 3) round<F>(v.f, v.g, v.a, v.b, v.c, v.d, v.e, kw, v.bc);
    if constexpr (R % 8 == 4) round<F>(v.e, v.f, v.h, v.a, v.b, v.c, v.d, kw, v.bc);
    if constexpr (R % 8 == 5) round<F>(v.d, v.e, v.g, v.h, v.a, v.b, v.c, kw, v.bc);
    if constexpr (R % 8 == 6) round<F>(v.c, v.d, v.f, v.g, v.h, v.a, v.b, kw, v.bc);
    if constexpr (R % 8 == 7) round<F>(v.b, v.c, v.e, v.f, v.g, v.h, v.a, kw, v.bc);
}

// Schedule word 16 places on from w[R] (mod 16), in place.
template <class F, unsigned R, class W = typename F::Word>
[[gnu::always_inline]] inline W next(W* w) {
    w[R] += F::sigma1(w[(R + 14) % 16]) + w[(R + 9) % 16] + F::sigma0(w[(R + 1) % 16]);
    return w[R];
}

// K[R] + W[R] of a pass (none past its last round).
template <class F, bool Expand, unsigned R, class W = typename F::Word>
[[gnu::always_inline]] inline W kw(W* w, const W* k) {
    if constexpr (R < 16)
        return k[R] + (Expand ? next<F, R>(w) : w[R]);
    else
        return 0;
}

// Sixteen rounds with the round constants k[0..15], on the schedule words
// w[0..15] as they are (Expand false) or on the next sixteen, each computed
// one round ahead of its own, in the slots that the round before leaves (the
// word is then ready when its round starts: computed just before its round,
// SHA-256 ran 3 % slower).
template <class F, bool Expand, unsigned... R, class W = typename F::Word>
[[gnu::always_inline]] inline void sixteen(Working<W>& v, W* w, const W* k, std::integer_sequence<unsigned, R...>) {
    W current = kw<F, Expand, 0>(w, k);
    const auto one = [&]<unsigned S>(std::integral_constant<unsigned, S>) __attribute__((always_inline)) {
        const W coming = kw<F, Expand, S + 1>(w, k);
        renamed<F, S>(v, current);
        current = coming;
    };
    (one(std::integral_constant<unsigned, R>{}), ...);
}

// The sixteen words of a block, each at a constant index (a loop here is
// left as one, and the first sixteen rounds then read the words back from
// memory instead of taking them from the registers they were loaded into).
template <class F, unsigned... R, class W = typename F::Word>
[[gnu::always_inline]] inline void load(W* w, const std::uint8_t* in, std::integer_sequence<unsigned, R...>) {
    ((w[R] = F::load(in + sizeof(W) * R)), ...);
}

template <class F, class W = typename F::Word>
[[gnu::always_inline]] inline void Blocks(W state[8], const std::uint8_t* in, std::size_t count) {
    constexpr std::size_t BlockBytes = 16 * sizeof(W);
    constexpr auto pass = std::make_integer_sequence<unsigned, 16>{};
    for (; count > 0; --count, in += BlockBytes) {
        W w[16];
        load<F>(w, in, pass);
        Working<W> v(state);
        sixteen<F, false>(v, w, F::K, pass);
        for (unsigned t = 16; t < F::Rounds; t += 16) sixteen<F, true>(v, w, F::K + t, pass);
        v.addTo(state);
    }
}

}  // namespace
}  // namespace wordcrypt::Hash::Impl::Sha2Rounds
