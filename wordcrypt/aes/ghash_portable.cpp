// SPDX-License-Identifier: Apache-2.0
// Portable GHASH: carry-less products from integer multiplies with holes
// (four interleaved bit classes per 64-bit word, so that the carries of an
// integer product never reach a bit that is kept), the way BearSSL's
// ghash_ctmul64 computes them. Such a product is exact in its low 64 bits
// only; the high half comes from the product of the bit-reversed operands.
// Groups of four blocks are aggregated as on the other paths.
// CT: no branch and no table depends on the key or the data.
#include <cstddef>
#include <cstdint>

#include "wordcrypt/aes/ghash_impl.hpp"

namespace wordcrypt::AES::Ghash {

namespace {

// The low 64 bits of the carry-less product of x and y.
inline std::uint64_t clmulLow(std::uint64_t x, std::uint64_t y) {
    constexpr std::uint64_t M0 = 0x1111111111111111;
    constexpr std::uint64_t M1 = 0x2222222222222222;
    constexpr std::uint64_t M2 = 0x4444444444444444;
    constexpr std::uint64_t M3 = 0x8888888888888888;
    const std::uint64_t x0 = x & M0, x1 = x & M1, x2 = x & M2, x3 = x & M3;
    const std::uint64_t y0 = y & M0, y1 = y & M1, y2 = y & M2, y3 = y & M3;
    const std::uint64_t z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
    const std::uint64_t z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
    const std::uint64_t z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
    const std::uint64_t z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
    return (z0 & M0) | (z1 & M1) | (z2 & M2) | (z3 & M3);
}

inline std::uint64_t reverseBits(std::uint64_t x) {
    x = ((x & 0x5555555555555555) << 1) | ((x >> 1) & 0x5555555555555555);
    x = ((x & 0x3333333333333333) << 2) | ((x >> 2) & 0x3333333333333333);
    x = ((x & 0x0F0F0F0F0F0F0F0F) << 4) | ((x >> 4) & 0x0F0F0F0F0F0F0F0F);
    x = ((x & 0x00FF00FF00FF00FF) << 8) | ((x >> 8) & 0x00FF00FF00FF00FF);
    x = ((x & 0x0000FFFF0000FFFF) << 16) | ((x >> 16) & 0x0000FFFF0000FFFF);
    return (x << 32) | (x >> 32);
}

// One factor with what every product by it needs: its halves, their sum
// (Karatsuba) and the bit-reversed forms of the three.
struct Factor {
    std::uint64_t h0, h1, h2, r0, r1, r2;

    explicit Factor(const Element& h)
        : h0(h.lo), h1(h.hi), h2(h.lo ^ h.hi), r0(reverseBits(h.lo)), r1(reverseBits(h.hi)), r2(r0 ^ r1) {}
};

// The six partial products of y by one factor (Karatsuba on the 64-bit
// halves, each half product's low 64 bits direct and its high ones from the
// reversed operands), which sum linearly over the blocks of a group.
struct Partial {
    std::uint64_t z0 = 0, z1 = 0, z2 = 0, z0h = 0, z1h = 0, z2h = 0;

    void add(const Element& y, const Factor& h) {
        const std::uint64_t y0 = y.lo, y1 = y.hi, y2 = y0 ^ y1;
        const std::uint64_t y0r = reverseBits(y0), y1r = reverseBits(y1), y2r = y0r ^ y1r;
        z0 ^= clmulLow(y0, h.h0);
        z1 ^= clmulLow(y1, h.h1);
        z2 ^= clmulLow(y2, h.h2);
        z0h ^= clmulLow(y0r, h.r0);
        z1h ^= clmulLow(y1r, h.r1);
        z2h ^= clmulLow(y2r, h.r2);
    }

    // The reduced sum.
    Element reduce() const {
        const std::uint64_t mid = z2 ^ z0 ^ z1;
        const std::uint64_t midh = reverseBits(z2h ^ z0h ^ z1h) >> 1;
        return Reduce(z0, (reverseBits(z0h) >> 1) ^ mid, z1 ^ midh, reverseBits(z1h) >> 1);
    }
};

inline Element multiply(const Element& y, const Factor& h) {
    Partial p;
    p.add(y, h);
    return p.reduce();
}

// Blocks a group aggregates: the products of its blocks by H^k .. H^1 are
// summed before one reduction and one set of reversals.
constexpr std::size_t GroupBlocks = 4;

void update(Element& y, const HashKey& key, const std::uint8_t* data, std::size_t blocks) {
    Element acc = y;
    if (blocks >= GroupBlocks) {
        const Factor h[GroupBlocks] = {Factor(key.power[3]), Factor(key.power[2]), Factor(key.power[1]),
                                       Factor(key.power[0])};
        for (; blocks >= GroupBlocks; blocks -= GroupBlocks, data += 16 * GroupBlocks) {
            Partial p;
            for (std::size_t j = 0; j < GroupBlocks; ++j) {
                Element x = Load(data + 16 * j);
                if (j == 0) {
                    x.hi ^= acc.hi;
                    x.lo ^= acc.lo;
                }
                p.add(x, h[j]);
            }
            acc = p.reduce();
        }
    }
    if (blocks > 0) {
        const Factor h(key.power[0]);
        for (std::size_t i = 0; i < blocks; ++i) {
            const Element x = Load(data + 16 * i);
            acc.hi ^= x.hi;
            acc.lo ^= x.lo;
            acc = multiply(acc, h);
        }
    }
    y = acc;
}

constexpr Implementation Portable{"portable", update};

}  // namespace

Element Multiply(const Element& a, const Element& b) { return multiply(a, Factor(b)); }

const Implementation* GetPortable() { return &Portable; }

}  // namespace wordcrypt::AES::Ghash
