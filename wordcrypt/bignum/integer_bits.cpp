// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "wordcrypt/bignum/integer_internal.hpp"

namespace wordcrypt::BigNum::Integer {
namespace {

// Bit operations on signed numbers and conversions to and from bytes and digit text. Numbers are
// stored as sign and magnitude, but And, Or, Xor, Not, TestBit and ShiftRight behave as if a
// negative number were in two's complement with endless sign bits. Results are built in scratch
// limbs and handed to MakeFrom, which strips high zero limbs, so the code can reserve a spare limb
// freely. Bases and digits are taken as valid, and output buffers as large enough.
constexpr std::uint64_t Infinite = std::numeric_limits<std::uint64_t>::max();

// t[0 .. w-1] := a modulo 2^(64w) in two's complement, w > a.n.
void twosComplement(Limb* t, const View& a, Size w) {
    std::fill_n(t, w, Limb{0});
    if (a.n != 0) std::memcpy(t, a.limbs, a.n * sizeof(Limb));
    if (!a.negative) return;
    for (Size i = 0; i < w; ++i) t[i] = ~t[i];
    // Inverting and adding one negates: -1 with w = 2 starts as limbs 1, 0 and ends with all bits
    // set.
    Kernels::Add1(t, t, w, 1);
}

enum class Op { And, Or, Xor };

// Both operands in two's complement one limb wider than the longer, so that
// the top limb carries the result's sign; a negative result is negated back
// to its magnitude.
BN bitwise(const View& a, const View& b, Op op) {
    // The spare limb is pure sign, so bit 63 of the top limb settles the result's sign. And(-4, 6)
    // is ...11100 & 00110 = 4, while Or gives ...11110, negated back to magnitude 2 and returned
    // as -2.
    const Size w = std::max(a.n, b.n) + 1;
    LimbScratch scratch(2 * w);
    Limb* const x = scratch.get();
    Limb* const y = x + w;
    twosComplement(x, a, w);
    twosComplement(y, b, w);
    for (Size i = 0; i < w; ++i) {
        x[i] = op == Op::And ? x[i] & y[i] : op == Op::Or ? x[i] | y[i] : x[i] ^ y[i];
    }
    const bool negative = (x[w - 1] >> 63) != 0;
    if (negative) {
        for (Size i = 0; i < w; ++i) x[i] = ~x[i];
        Kernels::Add1(x, x, w, 1);
    }
    return MakeFrom(x, w, negative);
}

bool isPowerOfTwo(int base) { return (base & (base - 1)) == 0; }

// Does no checking: whatever is not 0-9 or a-z is treated as an upper-case letter.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The largest k with base^k < 2^64, and base^k.
struct Chunk {
    unsigned digits;
    Limb power;
};

Chunk chunkOf(int base) {
    Chunk c{0, 1};
    const auto b = static_cast<Limb>(base);
    // Dividing the maximum first keeps the product from overflowing. Base 10 stops at 19 digits
    // and 10^19. The base must be at least 2, or the loop would not end.
    while (c.power <= std::numeric_limits<Limb>::max() / b) {
        c.power *= b;
        ++c.digits;
    }
    return c;
}

}  // namespace

BN And(const View& a, const View& b) { return bitwise(a, b, Op::And); }

BN Or(const View& a, const View& b) { return bitwise(a, b, Op::Or); }

BN Xor(const View& a, const View& b) { return bitwise(a, b, Op::Xor); }

BN Not(const View& a) {
    // ~a equals -a - 1: 5 becomes -5 - 1 = -6, and -1 becomes 1 - 1 = 0. The negated view shares
    // a's limbs and differs only in the flag.
    const View negated{a.limbs, a.n, !a.negative && a.n != 0};
    const Small one(1, false);
    return Subtract(negated, one.view());
}

BN ShiftLeft(const View& a, std::uint64_t bits) {
    // Zero returns before the scratch is sized, so a huge count costs nothing.
    if (a.n == 0) return MakeFrom(nullptr, 0, false);
    const auto whole = static_cast<Size>(bits / Kernels::LimbBits);
    const auto part = static_cast<unsigned>(bits % Kernels::LimbBits);
    // One limb more than the moved limbs takes the bits pushed out of the top. A shift by 70 is
    // one whole limb and 6 bits.
    const Size rn = a.n + whole + 1;
    LimbScratch scratch(rn);
    Limb* const r = scratch.get();
    std::fill_n(r, whole, Limb{0});
    if (part == 0) {
        std::memcpy(r + whole, a.limbs, a.n * sizeof(Limb));
        r[rn - 1] = 0;
    } else {
        r[rn - 1] = Kernels::LShift(r + whole, a.limbs, a.n, part);
    }
    return MakeFrom(r, rn, a.negative);
}

// floor(a / 2^k): the magnitude shifted, plus one for a negative a that lost
// a set bit.
BN ShiftRight(const View& a, std::uint64_t bits) {
    const Small minusOne(1, true);
    // Every magnitude bit is shifted out, so the floor is -1 for a negative a and 0 otherwise. A
    // zero a, with no limbs, ends here for any count.
    if (bits >= std::uint64_t{Kernels::LimbBits} * a.n) return a.negative ? Make(minusOne.view()) : MakeFrom(nullptr, 0, false);
    const auto whole = static_cast<Size>(bits / Kernels::LimbBits);
    const auto part = static_cast<unsigned>(bits % Kernels::LimbBits);
    const Size rn = a.n - whole;
    // Rounding can carry into a new limb: magnitude limbs {1, 2^64 - 1} shifted by 64 leave 2^64 -
    // 1, and adding one gives 2^64.
    LimbScratch scratch(rn + 1);
    Limb* const r = scratch.get();
    bool lost = std::any_of(a.limbs, a.limbs + whole, [](Limb x) { return x != 0; });
    if (part == 0) {
        std::memcpy(r, a.limbs + whole, rn * sizeof(Limb));
    } else {
        // The shift must stand left of ||; after a true `lost` it would be skipped and r left
        // unset.
        lost = Kernels::RShift(r, a.limbs + whole, rn, part) != 0 || lost;
    }
    r[rn] = 0;
    // -5 shifted by 1 has magnitude 2 with a lost bit, so it becomes 3 and the result is -3, the
    // floor of -2.5.
    if (a.negative && lost) Kernels::Add1(r, r, rn + 1, 1);
    return MakeFrom(r, rn + 1, a.negative);
}

// Bit i of -m is bit i of ~(m - 1); limb k of m - 1 borrows from m[k]
// exactly when the limbs below k are all zero.
bool TestBit(const View& a, std::uint64_t bit) {
    const std::uint64_t k = bit / Kernels::LimbBits;
    // Beyond the stored limbs there are only sign bits.
    if (k >= a.n) return a.negative;
    Limb limb = a.limbs[k];
    if (a.negative) {
        // For k = 0 the range is empty and all_of is true, which is right: the lowest limb is the
        // one that 1 is taken from. For -4, limb 4 becomes ~3, whose bits 0 and 1 are clear and
        // bit 2 set.
        const bool borrow = std::all_of(a.limbs, a.limbs + k, [](Limb x) { return x == 0; });
        limb = ~(limb - (borrow ? 1 : 0));
    }
    return ((limb >> (bit % Kernels::LimbBits)) & 1) != 0;
}

std::uint64_t Popcount(const View& a) {
    // In two's complement a negative number has endless one bits; Infinite stands for that.
    if (a.negative) return Infinite;
    std::uint64_t count = 0;
    for (Size i = 0; i < a.n; ++i) count += static_cast<std::uint64_t>(std::popcount(a.limbs[i]));
    return count;
}

// The sign needs no care, since negation keeps the lowest set bit in place. Limbs {0, 8} give 64 +
// 3 = 67; zero has no set bit and gives Infinite.
std::uint64_t TrailingZeros(const View& a) {
    for (Size i = 0; i < a.n; ++i) {
        if (a.limbs[i] != 0) return std::uint64_t{Kernels::LimbBits} * i + static_cast<std::uint64_t>(std::countr_zero(a.limbs[i]));
    }
    return Infinite;
}

std::uint64_t BitLength(const View& a) {
    if (a.n == 0) return 0;
    // Relies on a non-zero top limb. The length is that of the magnitude: two limbs with a top
    // limb of 1 give 128 - 63 = 65.
    return std::uint64_t{Kernels::LimbBits} * a.n - static_cast<std::uint64_t>(std::countl_zero(a.limbs[a.n - 1]));
}

BN FromBytes(std::span<const std::uint8_t> bytes, bool bigEndian) {
    const std::size_t size = bytes.size();
    // Rounded up, so 10 bytes take two limbs: one whole load and a top limb of 2 bytes. Empty
    // input gives zero.
    const Size n = (size + 7) / 8;
    LimbScratch scratch(n);
    Limb* const r = scratch.get();
    const std::uint8_t* const p = bytes.data();
    // Whole limbs by 8-byte loads; limb i holds bytes 8i .. 8i+7 counted
    // from the least significant end.
    const Size whole = size / 8;
    for (Size i = 0; i < whole; ++i) {
        Limb limb = 0;
        std::memcpy(&limb, bigEndian ? p + size - 8 * (i + 1) : p + 8 * i, sizeof limb);
        // Bytes are swapped when the input's order differs from the processor's.
        const bool swap = bigEndian == (std::endian::native == std::endian::little);
        r[i] = swap ? __builtin_bswap64(limb) : limb;
    }
    if (whole < n) {
        // The top limb's bytes: the first ones in big-endian order, the last in little.
        Limb limb = 0;
        for (std::size_t k = 0; k < size % 8; ++k) {
            const std::size_t position = 8 * whole + k;
            limb |= Limb{p[bigEndian ? size - 1 - position : position]} << (8 * k);
        }
        r[whole] = limb;
    }
    return MakeFrom(r, n, false);
}

std::size_t ByteLength(const View& a) { return static_cast<std::size_t>((BitLength(a) + 7) / 8); }

// Writes the magnitude only; out must have at least ByteLength(a) bytes. The rest is zero padding
// at the most significant end: 0x1234 in four big-endian bytes is 00 00 12 34.
void ToBytes(const View& a, std::span<std::uint8_t> out, bool bigEndian) {
    const std::size_t used = ByteLength(a);
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    for (std::size_t position = 0; position < used; ++position) {
        const auto byte = static_cast<std::uint8_t>(a.limbs[position / 8] >> (8 * (position % 8)));
        out[bigEndian ? out.size() - 1 - position : position] = byte;
    }
}

BN FromDigits(std::string_view digits, int base, bool negative) {
    if (isPowerOfTwo(base)) {
        const auto bitsPerDigit = static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(base)));
        const Size n = (digits.size() * bitsPerDigit + Kernels::LimbBits - 1) / Kernels::LimbBits;
        LimbScratch scratch(n);
        Limb* const r = scratch.get();
        std::fill_n(r, n, Limb{0});
        std::uint64_t bit = 0;
        // Runs from the last digit, the least significant, upward. In base 8 the 22nd digit from
        // the end starts at bit 63, so one of its bits goes into this limb and two into the next.
        for (std::size_t i = digits.size(); i-- > 0; bit += bitsPerDigit) {
            const auto value = static_cast<Limb>(digitValue(digits[i]));
            const auto shift = static_cast<unsigned>(bit % Kernels::LimbBits);
            r[bit / Kernels::LimbBits] |= value << shift;
            // A digit that straddles two limbs (base 8 and 32).
            if (shift + bitsPerDigit > Kernels::LimbBits) r[bit / Kernels::LimbBits + 1] |= value >> (Kernels::LimbBits - shift);
        }
        return MakeFrom(r, n, negative);
    }
    // Chunks of k digits, each below base^k < 2^64: r := r base^k + chunk.
    const Chunk chunk = chunkOf(base);
    // Each chunk adds at most one limb. 40 decimal digits make chunks of 2, 19 and 19 digits, and
    // n is 3.
    const Size n = digits.size() / chunk.digits + 1;
    LimbScratch scratch(n);
    Limb* const r = scratch.get();
    Size rn = 0;
    // The first chunk takes what is left over, so that the others are full.
    std::size_t take = digits.size() % chunk.digits == 0 ? chunk.digits : digits.size() % chunk.digits;
    // pos moves on by the chunk just read before take is set to the full size; the other order
    // would skip digits after a short first chunk.
    for (std::size_t pos = 0; pos < digits.size(); pos += take, take = chunk.digits) {
        Limb value = 0;
        Limb power = 1;
        for (std::size_t i = 0; i < take; ++i) {
            value = value * static_cast<Limb>(base) + static_cast<Limb>(digitValue(digits[pos + i]));
            power *= static_cast<Limb>(base);
        }
        // r is still unset, so the first chunk is stored rather than multiplied in.
        if (rn == 0) {
            r[0] = value;
            rn = 1;
            continue;
        }
        // r base^take + value < 2^(64 (rn + 1)): the carries fit one limb.
        Limb carry = Kernels::Mul1(r, r, rn, power);
        carry += Kernels::Add1(r, r, rn, value);
        if (carry != 0) r[rn++] = carry;
    }
    return MakeFrom(r, rn, negative);
}

std::string ToDigits(const View& a, int base, bool uppercase) {
    const char* const alphabet = uppercase ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    // Neither branch below would produce a digit for zero.
    if (a.n == 0) return "0";
    std::string text;  // least significant digit first, reversed at the end
    if (isPowerOfTwo(base)) {
        const auto bitsPerDigit = static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(base)));
        const std::uint64_t bits = BitLength(a);
        const Limb mask = static_cast<Limb>(base - 1);
        // Stopping at the bit length means the last digit holds the top set bit, so no leading
        // zeros appear.
        for (std::uint64_t bit = 0; bit < bits; bit += bitsPerDigit) {
            const auto shift = static_cast<unsigned>(bit % Kernels::LimbBits);
            const std::uint64_t k = bit / Kernels::LimbBits;
            Limb value = a.limbs[k] >> shift;
            // The digit continues in the next limb; past the top limb its missing bits are zero.
            if (shift + bitsPerDigit > Kernels::LimbBits && k + 1 < a.n) value |= a.limbs[k + 1] << (Kernels::LimbBits - shift);
            text.push_back(alphabet[value & mask]);
        }
    } else {
        const Chunk chunk = chunkOf(base);
        LimbScratch scratch(a.n);
        Limb* const q = scratch.get();
        std::memcpy(q, a.limbs, a.n * sizeof(Limb));
        Size qn = a.n;
        while (qn != 0) {
            Limb r = Kernels::DivRem1(q, q, qn, chunk.power);
            qn = Kernels::Normalized(q, qn);
            // While a quotient remains, the chunk is written at full width with its zeros; the
            // last one stops when r runs out. 10^19 + 5 in base 10 writes 5 and eighteen zeros,
            // then 1.
            for (unsigned i = 0; i < chunk.digits && (qn != 0 || r != 0); ++i) {
                text.push_back(alphabet[r % static_cast<Limb>(base)]);
                r /= static_cast<Limb>(base);
            }
        }
    }
    // Added last so that the reversal brings it to the front.
    if (a.negative) text.push_back('-');
    std::reverse(text.begin(), text.end());
    return text;
}

}  // namespace wordcrypt::BigNum::Integer
