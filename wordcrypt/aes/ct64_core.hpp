// SPDX-License-Identifier: Apache-2.0
// The bit-sliced AES core of "ct64" and its wider twins, generic over the
// width of the sliced words: a word of L 64-bit lanes (a compiler vector)
// holds 4 L blocks, lane l the blocks 4 l to 4 l + 3. Each source that
// includes this header compiles it for its own processor target; everything
// but the shared schedule lives in an anonymous namespace, so that no
// instantiation is shared between sources compiled for different targets.
// Such a source includes the standard headers this one needs before it
// switches the target.
// CT: no table look-up, and no branch or address that depends on the key or
// the data; the S-box is a Boolean circuit, the other steps are shifts,
// rotations, lane shuffles and masks of the sliced words.
//
// Sliced layout: after loading, bit i of state byte (row r, column c) of the
// group's block b lies in bit 16 r + 4 c + b % 4 of lane b / 4 of word q[i].
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "wordcrypt/aes/aes_impl.hpp"

namespace wordcrypt::AES::Impl {

// The schedule of every bit-sliced implementation, made by ct64: round key j
// as eight 64-bit slices (SR^-j of its block, plus 0x63 in every byte for
// j >= 1, in all four slots), slice i of round j at word 8 j + i.
void Ct64ExpandKey(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks);

namespace {

using Slice = std::uint64_t;
using Slice2 [[gnu::vector_size(16)]] = std::uint64_t;
using Slice4 [[gnu::vector_size(32)]] = std::uint64_t;
using Slice8 [[gnu::vector_size(64)]] = std::uint64_t;

// The loops over the eight bit planes carry `#pragma GCC unroll`: GCC -O2
// otherwise keeps them as loops through memory (1 MiB ECB, 128-bit key:
// 313 MB/s as loops, 411 unrolled).
template <class W>
constexpr std::size_t LanesOf = sizeof(W) / sizeof(Slice);

template <class W>
constexpr std::size_t GroupBlocks = 4 * LanesOf<W>;

template <class W>
void setLane(W& word, std::size_t lane, Slice value) {
    if constexpr (LanesOf<W> == 1)
        word = value;
    else
        word[lane] = value;
}

template <class W>
Slice lane(const W& word, std::size_t index) {
    if constexpr (LanesOf<W> == 1)
        return word;
    else
        return word[index];
}

inline std::uint32_t load32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

inline void store32le(std::uint8_t* p, std::uint32_t x) {
    p[0] = static_cast<std::uint8_t>(x);
    p[1] = static_cast<std::uint8_t>(x >> 8);
    p[2] = static_cast<std::uint8_t>(x >> 16);
    p[3] = static_cast<std::uint8_t>(x >> 24);
}

// Byte r of a column (row r) to byte 2 r of a 64-bit word, and back.
inline Slice spread(std::uint32_t column) {
    Slice x = column;
    x = (x | x << 16) & 0x0000FFFF0000FFFF;
    return (x | x << 8) & 0x00FF00FF00FF00FF;
}

inline std::uint32_t gather(Slice x) {
    x &= 0x00FF00FF00FF00FF;
    x = (x | x >> 8) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(x | x >> 16);
}

// The two words of one block before the transposition: columns 0 and 2 (even)
// and columns 1 and 3 (odd), row r of the first column in byte 2 r and of the
// second in byte 2 r + 1.
inline void interleave(const std::uint32_t column[4], Slice& even, Slice& odd) {
    even = spread(column[0]) | spread(column[2]) << 8;
    odd = spread(column[1]) | spread(column[3]) << 8;
}

inline void deinterleave(Slice even, Slice odd, std::uint32_t column[4]) {
    column[0] = gather(even);
    column[2] = gather(even >> 8);
    column[1] = gather(odd);
    column[3] = gather(odd >> 8);
}

// Transposes the 8x8 bit matrices formed by byte k of q[0..7], for each k;
// its own inverse.
template <class W>
[[gnu::always_inline]] inline void swapBits(W& x, W& y, Slice low, unsigned shift) {
    const W a = x;
    const W b = y;
    x = (a & low) | ((b & low) << shift);
    y = ((a >> shift) & low) | (b & ~low);
}

template <class W>
void transpose(W q[8]) {
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 8; i += 2) swapBits(q[i], q[i + 1], 0x5555555555555555, 1);
    #pragma GCC unroll 8
    for (unsigned i : {0U, 1U, 4U, 5U}) swapBits(q[i], q[i + 2], 0x3333333333333333, 2);
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 4; ++i) swapBits(q[i], q[i + 4], 0x0F0F0F0F0F0F0F0F, 4);
}

// On a little-endian processor the even and odd words of one block (as
// interleave makes them), in lanes 0 and 1 of a vector, are the block's bytes
// 0 to 7 interleaved with its bytes 8 to 15; the perfect shuffle of 16 bytes
// undone is the same shuffle three times more.
using Bytes2 [[gnu::vector_size(16)]] = std::uint8_t;

constexpr bool VectorBlocks = std::endian::native == std::endian::little;

inline Bytes2 perfectShuffle(Bytes2 x) {
    const auto high = reinterpret_cast<Bytes2>(
        __builtin_shufflevector(reinterpret_cast<Slice2>(x), reinterpret_cast<Slice2>(x), 1, 1));
    return __builtin_shufflevector(x, high, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}

inline Slice2 interleaveBlock(const std::uint8_t* in) {
    Bytes2 x;
    std::memcpy(&x, in, sizeof x);
    return reinterpret_cast<Slice2>(perfectShuffle(x));
}

inline void deinterleaveBlock(Slice2 words, std::uint8_t* out) {
    const Bytes2 x = perfectShuffle(perfectShuffle(perfectShuffle(reinterpret_cast<Bytes2>(words))));
    std::memcpy(out, &x, sizeof x);
}

// Lane `part` of each of the words a[0..L-1] side by side in one word of L
// lanes (part 0: the even words of the blocks, part 1: the odd ones).
template <class W, unsigned part>
[[gnu::always_inline]] inline W joinLanes(const Slice2* a) {
    if constexpr (LanesOf<W> == 2) {
        return __builtin_shufflevector(a[0], a[1], part, 2 + part);
    } else if constexpr (LanesOf<W> == 4) {
        return __builtin_shufflevector(joinLanes<Slice2, part>(a), joinLanes<Slice2, part>(a + 2),
                                       0, 1, 2, 3);
    } else {
        static_assert(LanesOf<W> == 8);
        return __builtin_shufflevector(joinLanes<Slice4, part>(a), joinLanes<Slice4, part>(a + 4),
                                       0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// Lane j of `even` and of `odd`: the two words of block slot + 4 j.
template <std::size_t j, class W>
[[gnu::always_inline]] inline Slice2 splitLanes(W even, W odd) {
    return __builtin_shufflevector(even, odd, j, LanesOf<W> + j);
}

template <class W, std::size_t... J>
[[gnu::always_inline]] inline void storeFull(const W q[8], std::uint8_t* out, std::index_sequence<J...>) {
    for (unsigned slot = 0; slot < 4; ++slot)
        (deinterleaveBlock(splitLanes<J>(q[slot], q[slot + 4]), out + BlockBytes * (slot + 4 * J)), ...);
}

// A whole group of blocks to the words before the transposition, and back.
template <class W>
void loadFull(const std::uint8_t* in, W q[8]) {
    for (unsigned slot = 0; slot < 4; ++slot) {
        Slice2 a[LanesOf<W>];
        #pragma GCC unroll 8
        for (unsigned j = 0; j < LanesOf<W>; ++j) a[j] = interleaveBlock(in + BlockBytes * (slot + 4 * j));
        q[slot] = joinLanes<W, 0>(a);
        q[slot + 4] = joinLanes<W, 1>(a);
    }
}

// A short group of more than this many blocks goes through a copy padded
// with zero blocks, a shorter one block by block. ECB encryption, 128-bit
// key, per call of 2 to 7 blocks: block by block ct64 322 to 364 ns,
// ct64-avx2 282 to 330, ct64-avx512 235 to 271; through the copy about 335,
// 305 and 270 whatever the count (31 blocks on ct64-avx512: 519 ns block by
// block, 415 through the copy).
constexpr std::size_t CopiedAbove = 4;

// Loads `count` blocks (at most GroupBlocks<W>) into sliced form; missing
// blocks are zero.
template <class W>
void load(const std::uint8_t* in, std::size_t count, W q[8]) {
    if constexpr (LanesOf<W> >= 2 && VectorBlocks) {
        if (count == GroupBlocks<W>) {
            loadFull(in, q);
            transpose(q);
            return;
        }
        if (count > CopiedAbove) {
            std::uint8_t group[BlockBytes * GroupBlocks<W>] = {};
            std::memcpy(group, in, BlockBytes * count);
            loadFull(group, q);
            transpose(q);
            return;
        }
    }
    for (unsigned i = 0; i < 8; ++i) q[i] = W{};
    for (std::size_t block = 0; block < count; ++block) {
        std::uint32_t column[4];
        for (unsigned c = 0; c < 4; ++c) column[c] = load32le(in + 16 * block + 4 * c);
        Slice even;
        Slice odd;
        interleave(column, even, odd);
        setLane(q[block % 4], block / 4, even);
        setLane(q[block % 4 + 4], block / 4, odd);
    }
    transpose(q);
}

template <class W>
void store(W q[8], std::size_t count, std::uint8_t* out) {
    transpose(q);
    if constexpr (LanesOf<W> >= 2 && VectorBlocks) {
        if (count == GroupBlocks<W>) {
            storeFull(q, out, std::make_index_sequence<LanesOf<W>>{});
            return;
        }
        if (count > CopiedAbove) {
            std::uint8_t group[BlockBytes * GroupBlocks<W>];
            storeFull(q, group, std::make_index_sequence<LanesOf<W>>{});
            std::memcpy(out, group, BlockBytes * count);
            return;
        }
    }
    for (std::size_t block = 0; block < count; ++block) {
        std::uint32_t column[4];
        deinterleave(lane(q[block % 4], block / 4), lane(q[block % 4 + 4], block / 4), column);
        for (unsigned c = 0; c < 4; ++c) store32le(out + 16 * block + 4 * c, column[c]);
    }
}

// The S-box as a Boolean circuit: the 113-gate circuit of Boyar and Peralta
// ("A new combinational logic minimization technique with applications to
// cryptology", 2010), a top linear layer, the inversion in GF(2^8) by way of
// GF(2^4) (32 AND gates) and a bottom linear layer. Its x0 is the most
// significant bit.

// What the nonlinear middle reads from a top linear layer.
template <class W>
struct TopLayer {
    W x7, y1, y2, y3, y4, y5, y6, y7, y8, y9, y10, y11, y12, y13, y14, y15, y16, y17, y18, y19, y20, y21;
};

// What the bottom linear layer reads from the middle.
template <class W>
struct Products {
    W z0, z1, z2, z3, z4, z5, z6, z7, z8, z9, z10, z11, z12, z13, z14, z15, z16, z17;
};

template <class W>
[[gnu::always_inline]] inline Products<W> invertMiddle(const TopLayer<W>& top) {
    const auto& [x7, y1, y2, y3, y4, y5, y6, y7, y8, y9, y10, y11, y12, y13, y14, y15, y16, y17, y18, y19,
                 y20, y21] = top;
    const W t2 = y12 & y15, t3 = y3 & y6, t4 = t3 ^ t2, t5 = y4 & x7, t6 = t5 ^ t2;
    const W t7 = y13 & y16, t8 = y5 & y1, t9 = t8 ^ t7, t10 = y2 & y7, t11 = t10 ^ t7;
    const W t12 = y9 & y11, t13 = y14 & y17, t14 = t13 ^ t12, t15 = y8 & y10, t16 = t15 ^ t12;
    const W t17 = t4 ^ t14, t18 = t6 ^ t16, t19 = t9 ^ t14, t20 = t11 ^ t16;
    const W t21 = t17 ^ y20, t22 = t18 ^ y19, t23 = t19 ^ y21, t24 = t20 ^ y18;
    const W t25 = t21 ^ t22, t26 = t21 & t23, t27 = t24 ^ t26, t28 = t25 & t27, t29 = t28 ^ t22;
    const W t30 = t23 ^ t24, t31 = t22 ^ t26, t32 = t31 & t30, t33 = t32 ^ t24, t34 = t23 ^ t33;
    const W t35 = t27 ^ t33, t36 = t24 & t35, t37 = t36 ^ t34, t38 = t27 ^ t36, t39 = t29 & t38;
    const W t40 = t25 ^ t39, t41 = t40 ^ t37, t42 = t29 ^ t33, t43 = t29 ^ t40, t44 = t33 ^ t37;
    const W t45 = t42 ^ t41;
    return {t44 & y15, t37 & y6,  t33 & x7,  t43 & y16, t40 & y1,  t29 & y7,
            t42 & y11, t45 & y17, t41 & y10, t44 & y12, t37 & y3,  t33 & y4,
            t43 & y13, t40 & y5,  t29 & y2,  t42 & y9,  t45 & y14, t41 & y8};
}

// S(x) + 0x63 on every byte: the circuit without the complements of the
// affine constant, which the round keys carry instead (see Ct64ExpandKey).
template <class W>
[[gnu::always_inline]] inline void subBytes63(W q[8]) {
    const W x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4], x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];

    const W y14 = x3 ^ x5, y13 = x0 ^ x6, y9 = x0 ^ x3, y8 = x0 ^ x5, t0 = x1 ^ x2;
    const W y1 = t0 ^ x7, y4 = y1 ^ x3, y12 = y13 ^ y14, y2 = y1 ^ x0, y5 = y1 ^ x6;
    const W y3 = y5 ^ y8, t1 = x4 ^ y12, y15 = t1 ^ x5, y20 = t1 ^ x1, y6 = y15 ^ x7;
    const W y10 = y15 ^ t0, y11 = y20 ^ y9, y7 = x7 ^ y11, y17 = y10 ^ y11, y19 = y10 ^ y8;
    const W y16 = t0 ^ y11, y21 = y13 ^ y16, y18 = x0 ^ y16;

    const auto [z0, z1, z2, z3, z4, z5, z6, z7, z8, z9, z10, z11, z12, z13, z14, z15, z16, z17] =
        invertMiddle<W>({x7, y1, y2, y3, y4, y5, y6, y7, y8, y9, y10, y11, y12, y13, y14, y15, y16, y17,
                         y18, y19, y20, y21});

    const W t46 = z15 ^ z16, t47 = z10 ^ z11, t48 = z5 ^ z13, t49 = z9 ^ z10, t50 = z2 ^ z12;
    const W t51 = z2 ^ z5, t52 = z7 ^ z8, t53 = z0 ^ z3, t54 = z6 ^ z7, t55 = z16 ^ z17;
    const W t56 = z12 ^ t48, t57 = t50 ^ t53, t58 = z4 ^ t46, t59 = z3 ^ t54, t60 = t46 ^ t57;
    const W t61 = z14 ^ t57, t62 = t52 ^ t58, t63 = t49 ^ t58, t64 = z4 ^ t59, t65 = t61 ^ t62;
    const W t66 = z1 ^ t63, t67 = t64 ^ t65;
    const W s3 = t53 ^ t66;
    q[7] = t59 ^ t63;
    q[6] = t64 ^ s3;
    q[5] = t55 ^ t67;
    q[4] = s3;
    q[3] = t51 ^ t66;
    q[2] = t47 ^ t65;
    q[1] = t56 ^ t62;
    q[0] = t48 ^ t60;
}

// The inverse S-box from y + 0x63 on every byte (the round keys carry the
// 0x63). InvS(y) = A^-1(S(A^-1(y + 0x63))) with A the linear part of the
// S-box's affine map (FIPS-197 5.1.1): the same middle, with the linear
// layers of the circuit composed with A^-1 and then shortened by sharing
// common pairs of terms (Paar's greedy method); checked against InvSbox on
// all 256 inputs.
template <class W>
[[gnu::always_inline]] inline void invSubBytes63(W q[8]) {
    const W b0 = q[0], b1 = q[1], b2 = q[2], b3 = q[3], b4 = q[4], b5 = q[5], b6 = q[6], b7 = q[7];

    const W y5 = b4 ^ b6, u0 = b0 ^ b1, y9 = b3 ^ b4, u1 = b3 ^ b6, y4 = y5 ^ u0, u2 = b2 ^ b7, y2 = u0 ^ u1;
    const W y6 = b7 ^ y5, u3 = b5 ^ y5, y8 = b6 ^ b7, x7 = b5 ^ u2, y1 = b0 ^ y9, y3 = b4 ^ b7, y7 = b5 ^ y4;
    const W y10 = b0 ^ b7 ^ u1, y11 = y4 ^ u2, y12 = u0 ^ y8, y13 = u0 ^ y9, y14 = b3 ^ y6, y15 = b2 ^ u3;
    const W y16 = b1 ^ b5 ^ u1, y17 = b1 ^ b2 ^ y9, y18 = b5 ^ y9, y19 = b0 ^ b3, y20 = u2 ^ y2;
    const W y21 = b0 ^ u3;

    const auto [z0, z1, z2, z3, z4, z5, z6, z7, z8, z9, z10, z11, z12, z13, z14, z15, z16, z17] =
        invertMiddle<W>({x7, y1, y2, y3, y4, y5, y6, y7, y8, y9, y10, y11, y12, y13, y14, y15, y16, y17,
                         y18, y19, y20, y21});

    const W v0 = z6 ^ z15, v1 = z12 ^ v0, v2 = z13 ^ v1, v3 = z16 ^ v2, v4 = z3 ^ z8, v5 = z1 ^ z4;
    const W v6 = z2 ^ z10, v7 = z0 ^ z5, v8 = z11 ^ z17, v9 = z14 ^ v6, v10 = z8 ^ v3, v11 = v4 ^ v9;
    const W v12 = v5 ^ v11, v13 = z4 ^ z7;
    q[0] = z9 ^ z15 ^ v8;
    q[1] = z3 ^ v3 ^ v13;
    q[2] = v5 ^ v7 ^ v10;
    q[3] = v2 ^ v6 ^ v7 ^ v8 ^ v13;
    q[4] = z0 ^ z2 ^ v10;
    q[5] = z11 ^ z16 ^ v1 ^ v12;
    q[6] = z9 ^ z13 ^ z17 ^ v0 ^ v12;
    q[7] = z5 ^ v3 ^ v4;
}

// Fixslicing (Adomnicai and Peyrin, 2020): ShiftRows is not applied in the
// rounds. After round j the sliced words hold SR^-j of the FIPS-197 state
// (SR = ShiftRows, SR^4 = identity), so round j applies the MixColumns
// conjugated by SR^j and adds SR^-j of round key j; the schedule holds the
// round keys in that form, and SR^Nr is applied once at the end.

// Each 16-bit row of x turned right by k bits: column c + k / 4 to column c.
template <unsigned k, class W>
W columnsDown(W x) {
    if constexpr (LanesOf<W> == 1) {
        constexpr Slice chunk = 0xFFFF >> k;
        constexpr Slice low = chunk * 0x0001000100010001;
        return ((x >> k) & low) | ((x << (16 - k)) & ~low);
    } else {
        using Rows [[gnu::vector_size(sizeof(W))]] = std::uint16_t;
        const Rows y = reinterpret_cast<Rows>(x);
        return reinterpret_cast<W>(static_cast<Rows>(y >> k | y << (16 - k)));
    }
}

// Each 64-bit lane of x (a word of n elements, n / lanes to a lane) turned
// right by one element; element 0 holds the lowest bits of a lane only on
// little-endian processors.
template <class V, std::size_t n, std::size_t... I>
[[gnu::always_inline]] inline V permuteWithin(V x, std::index_sequence<I...>) {
    constexpr std::size_t perLane = n / (sizeof(V) / sizeof(Slice));
    constexpr bool little = std::endian::native == std::endian::little;
    return __builtin_shufflevector(
        x, x, (I / perLane * perLane + (I % perLane + (little ? 1 : perLane - 1)) % perLane)...);
}

// Each 64-bit lane turned right by k bits. SSE2 and AVX2 have no rotation of
// 64-bit lanes, but turns by 16 and 32 bits are moves of 16- and 32-bit
// elements; with AVX-512 the rotation is one instruction.
template <unsigned k, class W>
W rotate(W x) {
    if constexpr ((LanesOf<W> == 2 || LanesOf<W> == 4) && (k == 16 || k == 32)) {
        using Element = std::conditional_t<k == 16, std::uint16_t, std::uint32_t>;
        using Elements [[gnu::vector_size(sizeof(W))]] = Element;
        constexpr std::size_t n = sizeof(W) / sizeof(Element);
        return reinterpret_cast<W>(
            permuteWithin<Elements, n>(reinterpret_cast<Elements>(x), std::make_index_sequence<n>{}));
    } else {
        return x >> k | x << (64 - k);
    }
}

// Words of four lanes or more exist only on processors with a shuffle of
// bytes (AVX2, AVX-512BW), where a turn of the rows and a turn by 8 bits
// within the rows are one shuffle together (1 MiB ECB encryption, 128-bit
// key, AVX2: 816 MB/s with the two steps apart, 874 together).
template <class W>
constexpr bool ByteShuffles = LanesOf<W> >= 4 && std::endian::native == std::endian::little;

// Row r + rows of a lane to row r, its two bytes swapped (columnsDown<8> of
// the rows turned): byte i of a lane is byte i % 2 of row i / 2.
template <unsigned rows, class W, std::size_t... I>
[[gnu::always_inline]] inline W rowsUpSwapped(W x, std::index_sequence<I...>) {
    using Bytes [[gnu::vector_size(sizeof(W))]] = std::uint8_t;
    const Bytes y = reinterpret_cast<Bytes>(x);
    return reinterpret_cast<W>(
        __builtin_shufflevector(y, y, (I / 8 * 8 + (I / 2 + rows) % 4 * 2 + (1 - I % 2))...));
}

// columnsDown<k>(rotate<16>(x)) from two rotations of the lanes, the low
// 16 - k bits of each row from one and the rest from the other: for words of
// eight lanes (AVX-512), where each rotation is one instruction and the
// choice another (1 MiB ECB encryption, 128-bit key: 1240 MB/s with the
// shifts of the rows, 1266 so).
template <unsigned k, class W>
[[gnu::always_inline]] inline W rowsUpTurned(W x) {
    constexpr Slice low = (Slice{0xFFFF} >> k) * 0x0001000100010001;
    return (rotate<16 + k>(x) & low) | (rotate<k>(x) & ~low);
}

// State byte (r + 1, c + t) moved to (r, c), of the state SR^-t of the
// FIPS-197 one: the bytes of one column of the FIPS-197 state.
template <unsigned t, class W>
W rowsUp1(W x) {
    if constexpr (t == 0)
        return rotate<16>(x);
    else if constexpr (t == 2 && ByteShuffles<W>)
        return rowsUpSwapped<1>(x, std::make_index_sequence<sizeof(W)>{});
    else if constexpr (LanesOf<W> == 8)
        return rowsUpTurned<4 * t>(x);
    else
        return columnsDown<4 * t>(rotate<16>(x));
}

// State byte (r + 2, c + 2 t) moved to (r, c).
template <unsigned t, class W>
W rowsUp2(W x) {
    if constexpr (t % 2 == 0)
        return rotate<32>(x);
    else if constexpr (ByteShuffles<W>)
        return rowsUpSwapped<2>(x, std::make_index_sequence<sizeof(W)>{});
    else
        return columnsDown<8>(rotate<32>(x));
}

// FIPS-197 5.1.3: out_r = 2 a_r + 3 a_{r+1} + a_{r+2} + a_{r+3}
//                      = 2 s + a_{r+1} + (s two rows up), s = a_r + a_{r+1};
// doubling is xtime on the bit planes. `t`: the state is SR^-t of the
// FIPS-197 one.
template <unsigned t, class W>
[[gnu::always_inline]] inline void mixColumns(W q[8]) {
    W r[8];
    W s[8];
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) {
        r[i] = rowsUp1<t>(q[i]);
        s[i] = q[i] ^ r[i];
    }
    q[0] = s[7] ^ r[0] ^ rowsUp2<t>(s[0]);
    q[1] = s[0] ^ s[7] ^ r[1] ^ rowsUp2<t>(s[1]);
    q[2] = s[1] ^ r[2] ^ rowsUp2<t>(s[2]);
    q[3] = s[2] ^ s[7] ^ r[3] ^ rowsUp2<t>(s[3]);
    q[4] = s[3] ^ s[7] ^ r[4] ^ rowsUp2<t>(s[4]);
    q[5] = s[4] ^ r[5] ^ rowsUp2<t>(s[5]);
    q[6] = s[5] ^ r[6] ^ rowsUp2<t>(s[6]);
    q[7] = s[6] ^ r[7] ^ rowsUp2<t>(s[7]);
}

// The inverse matrix (0e 0b 0d 09) is (02 03 01 01) times (05 00 04 00), so
// InvMixColumns is MixColumns after a_r += 4 (a_r + a_{r+2}).
template <unsigned t, class W>
[[gnu::always_inline]] inline void invMixColumns(W q[8]) {
    W u[8];
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) u[i] = q[i] ^ rowsUp2<t>(q[i]);
    // 4 u on the bit planes: bit i of x^2 u.
    q[0] ^= u[6];
    q[1] ^= u[6] ^ u[7];
    q[2] ^= u[0] ^ u[7];
    q[3] ^= u[1] ^ u[6];
    q[4] ^= u[2] ^ u[6] ^ u[7];
    q[5] ^= u[3] ^ u[7];
    q[6] ^= u[4];
    q[7] ^= u[5];
    mixColumns<t>(q);
}

template <class W>
[[gnu::always_inline]] inline void mixColumnsOfRound(W q[8], unsigned round) {
    switch (round % 4) {
        case 0: mixColumns<0>(q); break;
        case 1: mixColumns<1>(q); break;
        case 2: mixColumns<2>(q); break;
        default: mixColumns<3>(q); break;
    }
}

template <class W>
[[gnu::always_inline]] inline void invMixColumnsOfRound(W q[8], unsigned round) {
    switch (round % 4) {
        case 0: invMixColumns<0>(q); break;
        case 1: invMixColumns<1>(q); break;
        case 2: invMixColumns<2>(q); break;
        default: invMixColumns<3>(q); break;
    }
}

// SR^t: row r of every block turned left by t r columns.
template <class W>
void shiftRows(W q[8], unsigned t) {
    constexpr Slice row1 = 0x00000000FFFF0000;
    constexpr Slice row2 = 0x0000FFFF00000000;
    constexpr Slice row3 = 0xFFFF000000000000;
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) {
        const W x = q[i];
        const W by1 = columnsDown<4>(x);
        const W by2 = columnsDown<8>(x);
        const W by3 = columnsDown<12>(x);
        switch (t % 4) {
            case 0: break;
            case 1: q[i] = (x & ~(row1 | row2 | row3)) | (by1 & row1) | (by2 & row2) | (by3 & row3); break;
            case 2: q[i] = (x & ~(row1 | row3)) | (by2 & (row1 | row3)); break;
            default: q[i] = (x & ~(row1 | row2 | row3)) | (by3 & row1) | (by2 & row2) | (by1 & row3); break;
        }
    }
}

inline Slice roundKeySlice(const KeySchedule& ks, unsigned round, unsigned bit) {
    Slice k;
    std::memcpy(&k, ks.bytes.data() + sizeof(Slice) * (8 * round + bit), sizeof k);
    return k;
}

// Two sources of the round keys for a vector slice, each slice in every
// lane: CopiedKeys broadcast once into a copy that is wiped when it goes,
// ScheduleKeys at each use; see withRoundKeys.
template <class W>
class CopiedKeys {
public:
    CopiedKeys(const KeySchedule& ks, unsigned Nr) : count_(8 * (Nr + 1)) {
        for (unsigned i = 0; i < count_; ++i) copy_[i] = W{} + roundKeySlice(ks, i / 8, i % 8);
    }

    ~CopiedKeys() {
        volatile W* words = copy_;
        for (unsigned i = 0; i < count_; ++i) words[i] = W{};
    }

    CopiedKeys(const CopiedKeys&) = delete;
    CopiedKeys& operator=(const CopiedKeys&) = delete;

    W operator()(unsigned round, unsigned bit) const { return copy_[8 * round + bit]; }

private:
    unsigned count_;
    W copy_[8 * 15];
};

template <class W>
class ScheduleKeys {
public:
    explicit ScheduleKeys(const KeySchedule& ks) : ks_(ks) {}

    W operator()(unsigned round, unsigned bit) const { return W{} + roundKeySlice(ks_, round, bit); }

private:
    const KeySchedule& ks_;
};

// Calls `run(keys)` with the round keys for a call that runs `groups` groups
// through the rounds: the copy pays from the second group on. One group a
// call (1 MiB through the stream in 16-byte pieces, 128-bit key, ECB
// encryption, two lanes): 35 MB/s with the copy, 46 without.
template <class W, class Run>
void withRoundKeys(const KeySchedule& ks, unsigned Nr, std::size_t groups, Run run) {
    if (groups <= 1) {
        run(ScheduleKeys<W>(ks));
    } else {
        const CopiedKeys<W> keys(ks, Nr);
        run(keys);
    }
}

template <class W, class Keys>
[[gnu::always_inline]] inline void addRoundKey(W q[8], const Keys& rk, unsigned round) {
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) q[i] ^= rk(round, i);
}

template <class W, class Keys>
void encryptSliced(const Keys& rk, unsigned Nr, W q[8]) {
    addRoundKey(q, rk, 0);
    for (unsigned round = 1; round < Nr; ++round) {
        subBytes63(q);
        mixColumnsOfRound(q, round);
        addRoundKey(q, rk, round);
    }
    subBytes63(q);
    addRoundKey(q, rk, Nr);
    shiftRows(q, Nr);
}

// The straightforward inverse cipher (FIPS-197 5.3) on SR^-j of the state.
template <class W, class Keys>
void decryptSliced(const Keys& rk, unsigned Nr, W q[8]) {
    shiftRows(q, 4 - Nr % 4);
    addRoundKey(q, rk, Nr);
    for (unsigned round = Nr - 1; round > 0; --round) {
        invSubBytes63(q);
        addRoundKey(q, rk, round);
        invMixColumnsOfRound(q, round);
    }
    invSubBytes63(q);
    addRoundKey(q, rk, 0);
}

template <class W>
std::size_t groupsOf(std::size_t blocks) {
    return (blocks + GroupBlocks<W> - 1) / GroupBlocks<W>;
}

template <class W>
std::size_t countAt(std::size_t blocks, std::size_t n) {
    return blocks - n < GroupBlocks<W> ? blocks - n : GroupBlocks<W>;
}

// Whether the last group of a call, of `count` blocks, runs in the narrower
// words `Tail` rather than in `W`: when it fits, so that a short call pays
// for no more lanes than it needs.
template <class W, class Tail>
bool inTail(std::size_t count) {
    return GroupBlocks<Tail> < GroupBlocks<W> && count <= GroupBlocks<Tail>;
}

template <class W, bool decrypt, class Keys>
void codeGroup(const Keys& rk, unsigned Nr, const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    W q[8];
    load(in, count, q);
    if constexpr (decrypt)
        decryptSliced(rk, Nr, q);
    else
        encryptSliced(rk, Nr, q);
    store(q, count, out);
}

// Electronic code book in groups of W, a short last group in Tail.
template <class W, class Tail, bool decrypt>
void codeBook(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
              std::size_t blocks) {
    withRoundKeys<W>(ks, Nr, groupsOf<W>(blocks), [&](const auto& rk) {
        for (std::size_t n = 0; n < blocks; n += GroupBlocks<W>) {
            const std::size_t count = countAt<W>(blocks, n);
            const std::uint8_t* src = in + BlockBytes * n;
            std::uint8_t* dst = out + BlockBytes * n;
            if (inTail<W, Tail>(count))
                codeGroup<Tail, decrypt>(ScheduleKeys<Tail>(ks), Nr, src, dst, count);
            else
                codeGroup<W, decrypt>(rk, Nr, src, dst, count);
        }
    });
}

template <class W, class Tail = W>
void encryptECB(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
    codeBook<W, Tail, false>(ks, Nr, in, out, blocks);
}

template <class W, class Tail = W>
void decryptECB(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
    codeBook<W, Tail, true>(ks, Nr, in, out, blocks);
}

// Lane l of the result is lane l - 1 of x; lane 0 is empty.
template <class W, std::size_t... I>
[[gnu::always_inline]] inline W lanesUp(W x, std::index_sequence<I...>) {
    return __builtin_shufflevector(x, W{}, (I == 0 ? LanesOf<W> : I - 1)...);
}

// Words of a group moved one slot up (block k to block k + 1): slot 0 is
// left empty and the last slot dropped.
template <class W>
[[gnu::always_inline]] inline W slotsUp(W x) {
    const W withinLane = (x & Slice{0x7777777777777777}) << 1;
    const W fromSlot3 = (x >> 3) & Slice{0x1111111111111111};
    return withinLane | lanesUp(fromSlot3, std::make_index_sequence<LanesOf<W>>{});
}

// Words holding slot `slot` of x alone, moved to slot 0.
template <class W>
W slotToFirst(W x, std::size_t slot) {
    W first{};
    setLane(first, 0, (lane(x, slot / 4) >> (slot % 4)) & 0x1111111111111111);
    return first;
}

// The first lanes of x, as many as Narrow has.
template <class Narrow, class W, std::size_t... I>
[[gnu::always_inline]] inline Narrow lowLanes(W x, std::index_sequence<I...>) {
    if constexpr (LanesOf<Narrow> == LanesOf<W>)
        return x;
    else
        return __builtin_shufflevector(x, x, I...);
}

// The plaintext of block k is D(C_k) + C_(k-1): the ciphertext group, one
// slot up, with the block before the group in slot 0 (`before`, which is
// left holding the group's last block in slot 0), added in sliced form
// before the output is stored (1 MiB, 128-bit key, two lanes: 325 MB/s when
// added to the stored bytes block by block, 331 so).
template <class W, class Keys>
void chainGroup(const Keys& rk, unsigned Nr, const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                W before[8]) {
    W cipher[8];
    W q[8];
    load(in, count, cipher);
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) q[i] = cipher[i];
    decryptSliced(rk, Nr, q);
    #pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) {
        q[i] ^= slotsUp(cipher[i]) | before[i];
        before[i] = slotToFirst(cipher[i], count - 1);
    }
    store(q, count, out);
}

// In groups of W, a short last group in Tail.
template <class W, class Tail = W>
void decryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) {
    if (blocks == 0) return;
    // The last ciphertext block is the next chaining value; `out` may be `in`.
    std::uint8_t last[BlockBytes];
    std::memcpy(last, in + BlockBytes * (blocks - 1), BlockBytes);
    withRoundKeys<W>(ks, Nr, groupsOf<W>(blocks), [&](const auto& rk) {
        W before[8];
        load(iv, 1, before);
        for (std::size_t n = 0; n < blocks; n += GroupBlocks<W>) {
            const std::size_t count = countAt<W>(blocks, n);
            const std::uint8_t* src = in + BlockBytes * n;
            std::uint8_t* dst = out + BlockBytes * n;
            if (inTail<W, Tail>(count)) {
                Tail narrow[8];
                #pragma GCC unroll 8
                for (unsigned i = 0; i < 8; ++i)
                    narrow[i] = lowLanes<Tail>(before[i], std::make_index_sequence<LanesOf<Tail>>{});
                chainGroup(ScheduleKeys<Tail>(ks), Nr, src, dst, count, narrow);
            } else {
                chainGroup(rk, Nr, src, dst, count, before);
            }
        }
    });
    std::memcpy(iv, last, BlockBytes);
}

}  // namespace
}  // namespace wordcrypt::AES::Impl
