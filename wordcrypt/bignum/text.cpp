// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/kernels_div_newton.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/rts.hpp"
#include "wordcrypt/support/randcard.hpp"

namespace wordcrypt::BigNum {
namespace {

using Kernels::Limb;
using Kernels::Size;

constexpr std::uint32_t HexPerWord = 8;
constexpr std::size_t WriteBufferSize = 2048;
constexpr std::array<char, 16> HexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// The value of every character as a hex digit, either case; NotHex for the
// others.
constexpr std::uint8_t NotHex = 0xFF;
constexpr std::array<std::uint8_t, 256> HexValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(NotHex);
    for (std::uint8_t i = 0; i < 10; ++i) values['0' + i] = i;
    for (std::uint8_t i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::uint8_t>(10 + i);
        values['A' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return values;
}();

// Decimal text goes through chunks of ChunkDigits digits, each one limb below
// ChunkBase = 10^19, the largest power of ten in a limb.
constexpr std::size_t ChunkDigits = 19;
constexpr Limb ChunkBase = 10'000'000'000'000'000'000ULL;

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first digit after an optional sign; sets `negative` for "-".
std::size_t signPrefix(std::span<const char> text, bool& negative) {
    negative = !text.empty() && text[0] == '-';
    return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
}

// The largest room(n) for n in [low, high]: the scratch of a kernel for every
// operand size that a conversion may meet, whatever shape the kernel's own
// formula has.
template <class Room>
Size largest(Size low, Size high, Room room) {
    Size most = 0;
    for (Size n = low; n <= high; ++n) most = std::max(most, room(n));
    return most;
}

// ---- Powers of ten ----------------------------------------------------------------

Size chunksOf(std::size_t digits) { return (digits + ChunkDigits - 1) / ChunkDigits; }

// How divide and conquer cuts a text of up to `chunks` chunks: level 0 holds
// pieces of `base` chunks, each level above twice as many, so the top level
// `levels` covers base x 2^levels >= chunks. A text at level k + 1 splits at
// the power 10^digits(k) into a high and a low part of level k. The base is
// the text's length halved until it is at most `largest`, so the splits stay
// balanced for any length.
class Shape {
public:
    Shape(Size chunks, Size largest) : base_(chunks) {
        while (base_ > largest) {
            ++levels_;
            base_ = (chunks + (Size{1} << levels_) - 1) >> levels_;
        }
    }
    unsigned levels() const { return levels_; }
    std::size_t digits(unsigned level) const { return ChunkDigits * limbs(level); }
    // Limbs that hold any value below 10^digits(level), as 10^19 < 2^64:
    // one per chunk.
    Size limbs(unsigned level) const { return base_ << level; }

private:
    Size base_;
    unsigned levels_ = 0;
};

// 10^d with its low zero limbs counted apart: 10^d = 5^d x 2^d has d / 64 of
// them, which no product or division needs to see.
struct Power {
    const Limb* limbs;  // limbs[0 .. size-1], the low `zeros` of them 0
    Size size;
    Size zeros;
};

// The powers 10^digits(k) of a shape's levels 0 .. levels-1 in one scratch
// block: the first by one Mul1 per chunk, each later one the square of the
// one before.
class Powers {
public:
    explicit Powers(const Shape& shape) : shape_(shape), block_(room(shape)) {
        const unsigned count = shape.levels();
        Limb* next = block_.get();
        Limb* scratch = next + room(shape) - squareRoom(shape);
        for (unsigned k = 0; k < count; ++k) {
            Limb* limbs = next;
            next += shape.limbs(k);
            const Size zeros = shape.digits(k) / Kernels::LimbBits;
            if (k == 0) {
                limbs[0] = ChunkBase;
                Size size = 1;
                for (Size i = 1; i < shape.limbs(0); ++i) {
                    const Limb carry = Kernels::Mul1(limbs, limbs, size, ChunkBase);
                    if (carry != 0) limbs[size++] = carry;
                }
                at_[0] = {limbs, size, zeros};
                continue;
            }
            const Power& root = at_[k - 1];
            std::fill_n(limbs, 2 * root.zeros, Limb{0});
            Kernels::Sqr(limbs + 2 * root.zeros, root.limbs + root.zeros, root.size - root.zeros,
                         scratch);
            at_[k] = {limbs, Kernels::Normalized(limbs, 2 * root.size), zeros};
        }
    }
    const Power& operator[](unsigned k) const { return at_[k]; }
    const Shape& shape() const { return shape_; }

private:
    // The power of level k fits in limbs(k) limbs; the last square's operand
    // has at most limbs(levels - 2).
    static Size squareRoom(const Shape& shape) {
        if (shape.levels() < 2) return 0;
        return largest(1, shape.limbs(shape.levels() - 2), [](Size n) { return Kernels::SqrScratch(n); });
    }
    static Size room(const Shape& shape) {
        Size limbs = squareRoom(shape);
        for (unsigned k = 0; k < shape.levels(); ++k) limbs += shape.limbs(k);
        return limbs;
    }

    Shape shape_;
    LimbScratch block_;
    std::array<Power, 64> at_{};
};

// ---- Decimal input -------------------------------------------------------------------

// The value of the 8 decimal digits at d, converted side by side in one
// 64-bit word: digit pairs, then quadruples, then the two halves.
Limb value8(const char* d) {
    std::uint64_t v = 0;
    std::memcpy(&v, d, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    v -= 0x3030303030303030;  // the first digit in the low byte
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
}

// The value of the n <= 19 decimal digits at d.
Limb chunkValue(const char* d, std::size_t n) {
    if (n == ChunkDigits) {
        const Limb value = value8(d) * 100'000'000 + value8(d + 8);
        return value * 1000 + static_cast<Limb>((d[16] - '0') * 100 + (d[17] - '0') * 10 + (d[18] - '0'));
    }
    Limb value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + static_cast<Limb>(d[i] - '0');
    return value;
}

// r := the value of the n >= 1 digits at d, one Mul1 and Add1 per chunk;
// returns its normalised length (0 for zero). r has room for chunksOf(n) limbs.
Size fromDecimalBasecase(const char* d, std::size_t n, Limb* r) {
    std::size_t first = n % ChunkDigits;
    if (first == 0) first = ChunkDigits;
    r[0] = chunkValue(d, first);
    Size rn = 1;
    for (std::size_t i = first; i < n; i += ChunkDigits) {
        // r x 10^19 + chunk < (r + 1) x 10^19: the two carries add up to one limb.
        Limb carry = Kernels::Mul1(r, r, rn, ChunkBase);
        carry += Kernels::Add1(r, r, rn, chunkValue(d + i, ChunkDigits));
        if (carry != 0) r[rn++] = carry;
    }
    return Kernels::Normalized(r, rn);
}

// Scratch limbs that fromDecimalSplit needs at `level` and below: the two
// parts, then the product of the high part (1 to `half` limbs) and the power.
Size fromDecimalRoom(const Powers& p, unsigned level) {
    if (level == 0) return 0;
    const Power& power = p[level - 1];
    const Size half = p.shape().limbs(level - 1);
    const Size on = power.size - power.zeros;
    const Size product = largest(1, half, [on](Size hn) {
        return Kernels::MulScratch(std::max(on, hn), std::min(on, hn));
    });
    return 2 * half + std::max(product, fromDecimalRoom(p, level - 1));
}

// r := the value of the n digits at d, n <= digits(level); returns its
// normalised length. r has room for chunksOf(n) limbs.
Size fromDecimalSplit(const char* d, std::size_t n, unsigned level, const Powers& p, Limb* r,
                      Limb* scratch) {
    const Shape& shape = p.shape();
    while (level > 0 && shape.digits(level - 1) >= n) --level;
    if (level == 0) return fromDecimalBasecase(d, n, r);
    // text = high x 10^lowDigits + low, both parts below 10^lowDigits.
    const std::size_t lowDigits = shape.digits(level - 1);
    const std::size_t highDigits = n - lowDigits;
    const Size half = shape.limbs(level - 1);
    Limb* high = scratch;
    Limb* low = scratch + half;
    Limb* rest = scratch + 2 * half;
    const Size hn = fromDecimalSplit(d, highDigits, level - 1, p, high, rest);
    const Size ln = fromDecimalSplit(d + highDigits, lowDigits, level - 1, p, low, rest);
    if (hn == 0) {
        std::copy_n(low, ln, r);
        return ln;
    }
    const Power& power = p[level - 1];
    const Limb* odd = power.limbs + power.zeros;
    const Size on = power.size - power.zeros;
    std::fill_n(r, power.zeros, Limb{0});
    if (on >= hn) {
        Kernels::Mul(r + power.zeros, odd, on, high, hn, rest);
    } else {
        Kernels::Mul(r + power.zeros, high, hn, odd, on, rest);
    }
    const Size rn = power.size + hn;
    if (ln > 0) Kernels::Add(r, r, rn, low, ln);
    return Kernels::Normalized(r, rn);
}

// ---- Decimal output ------------------------------------------------------------------

constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The 8 digits of x < 10^8 at out.
void write8(std::uint32_t x, char* out) {
    for (int i = 3; i >= 0; --i) {
        std::memcpy(out + 2 * i, &DigitPairs[2 * (x % 100)], 2);
        x /= 100;
    }
}

// The 19 digits of c < 10^19 at out, leading zeros included.
void writeChunk(Limb c, char* out) {
    constexpr Limb E8 = 100'000'000;
    constexpr Limb E16 = E8 * E8;
    const auto top = static_cast<std::uint32_t>(c / E16);
    const Limb rest = c % E16;
    out[0] = static_cast<char>('0' + top / 100);
    std::memcpy(out + 1, &DigitPairs[2 * (top % 100)], 2);
    write8(static_cast<std::uint32_t>(rest / E8), out + 3);
    write8(static_cast<std::uint32_t>(rest % E8), out + 11);
}

// Writes a[0 .. an-1] (an 0 for zero) as exactly `width` digits, a multiple
// of 19, leading zeros included, at out; a is below 10^width and is used up.
// One DivRem1 by 10^19 per chunk.
void toDecimalBasecase(Limb* a, Size an, char* out, std::size_t width) {
    char* end = out + width;
    while (an > 0) {
        const Limb chunk = Kernels::DivRem1(a, a, an, ChunkBase);
        if (a[an - 1] == 0) --an;
        end -= ChunkDigits;
        writeChunk(chunk, end);
    }
    std::fill(out, end, '0');
}

// A power of ten prepared for the divisions of a level: its odd part shifted
// to set its top bit, and the reciprocal of its top `in` limbs.
struct Prepared {
    const Limb* divisor = nullptr;  // nullptr: the level's divisions are DivRem's
    Size dn = 0;
    unsigned shift = 0;
    const Limb* reciprocal = nullptr;
    Size in = 0;
};

// The prepared powers of the levels below the top (whose one division gains
// nothing from a reciprocal made for it alone).
class Reciprocals {
public:
    explicit Reciprocals(const Powers& p) : block_(room(p)) {
        Limb* next = block_.get();
        Limb* const scratch = block_.get() + kept(p);
        for (unsigned k = 0; k + 1 < p.shape().levels(); ++k) {
            const Power& power = p[k];
            const Size dn = power.size - power.zeros;
            if (dn < ToDecimalReciprocalLimbs) continue;
            Prepared& at = at_[k];
            const Limb* odd = power.limbs + power.zeros;
            Limb* const divisor = next;
            at.shift = static_cast<unsigned>(std::countl_zero(odd[dn - 1]));
            if (at.shift == 0) {
                std::copy_n(odd, dn, divisor);
            } else {
                Kernels::LShift(divisor, odd, dn, at.shift);
            }
            at.dn = dn;
            at.in = reciprocalLimbs(p, k);
            Limb* const reciprocal = divisor + dn;
            Kernels::Newton::Invert(reciprocal, divisor + dn - at.in, at.in, scratch);
            at.divisor = divisor;
            at.reciprocal = reciprocal;
            next = reciprocal + at.in;
        }
    }
    const Prepared& operator[](unsigned k) const { return at_[k]; }

private:
    // The largest quotient of the level above power k: its dividend has at
    // most limbs(k + 1) limbs, the power's zeros off and a limb for the shift.
    static Size reciprocalLimbs(const Powers& p, unsigned k) {
        const Power& power = p[k];
        const Size dn = power.size - power.zeros;
        const Size un = p.shape().limbs(k + 1) - power.zeros + 1;
        return Kernels::Newton::ReciprocalLimbs(un - dn, dn);
    }
    static Size kept(const Powers& p) {
        Size limbs = 0;
        for (unsigned k = 0; k + 1 < p.shape().levels(); ++k) {
            const Size dn = p[k].size - p[k].zeros;
            if (dn >= ToDecimalReciprocalLimbs) limbs += dn + reciprocalLimbs(p, k);
        }
        return limbs;
    }
    static Size room(const Powers& p) {
        Size inverting = 0;
        for (unsigned k = 0; k + 1 < p.shape().levels(); ++k) {
            const Size dn = p[k].size - p[k].zeros;
            if (dn >= ToDecimalReciprocalLimbs) {
                inverting = std::max(inverting, Kernels::Newton::InvertScratch(reciprocalLimbs(p, k)));
            }
        }
        return kept(p) + inverting;
    }

    LimbScratch block_;
    std::array<Prepared, 64> at_{};
};

// Whether the divisions of `level` take their scratch of their own, sized
// for each call: those by a prepared power and by a long one, whose scratch
// would be costly to bound for every dividend length (the reciprocal's
// length depends on the quotient's).
bool ownScratch(const Powers& p, unsigned level) {
    const Power& power = p[level - 1];
    return power.size - power.zeros >= ToDecimalReciprocalLimbs;
}

// Scratch limbs that toDecimalSplit needs at `level` and below: the quotient
// and the remainder (an - size + 1 and size limbs), then the division of a
// dividend of size to limbs(level) limbs (unless it takes its own).
Size toDecimalRoom(const Powers& p, unsigned level) {
    if (level == 0) return 0;
    const Power& power = p[level - 1];
    const Size most = p.shape().limbs(level);
    const Size divisor = power.size - power.zeros;
    const Size division = divisor < 2 || ownScratch(p, level)
                              ? 0
                              : largest(power.size, most, [&power, divisor](Size an) {
                                    return Kernels::DivScratch(an - power.zeros, divisor);
                                });
    return most + 1 + std::max(division, toDecimalRoom(p, level - 1));
}

// q[0 .. an-size] := a div 10^half, r[zeros .. size-1] := the odd part of
// a mod 10^half, by the level's prepared reciprocal.
void dividePrepared(Limb* q, Limb* r, const Limb* a, Size an, const Power& power, const Prepared& prep) {
    const Size zeros = power.zeros;
    const Size un = an - zeros + 1;
    LimbScratch work(un + Kernels::Newton::DivideByScratch(un, prep.dn, prep.in));
    Limb* const u = work.get();
    if (prep.shift == 0) {
        std::copy_n(a + zeros, un - 1, u);
        u[un - 1] = 0;
    } else {
        u[un - 1] = Kernels::LShift(u, a + zeros, un - 1, prep.shift);
    }
    Kernels::Newton::DivideBy(q, u, un, prep.divisor, prep.dn, prep.reciprocal, prep.in, u + un);
    if (prep.shift == 0) {
        std::copy_n(u, prep.dn, r + zeros);
    } else {
        Kernels::RShift(r + zeros, u, prep.dn, prep.shift);
    }
}

// Writes a[0 .. an-1] < 10^digits(level) as exactly digits(level) digits at
// out; a is used up.
void toDecimalSplit(Limb* a, Size an, unsigned level, const Powers& p, const Reciprocals& prepared, char* out,
                    Limb* scratch) {
    const Shape& shape = p.shape();
    if (level == 0) {
        toDecimalBasecase(a, an, out, shape.digits(0));
        return;
    }
    const Power& power = p[level - 1];
    const std::size_t half = shape.digits(level - 1);
    if (an < power.size) {
        std::fill_n(out, half, '0');
        toDecimalSplit(a, an, level - 1, p, prepared, out + half, scratch);
        return;
    }
    // a = q x 10^half + r. The power's low zero limbs take no part in the
    // division: the low limbs of a pass straight into r.
    const Size zeros = power.zeros;
    const Size divisor = power.size - zeros;
    const Size qn = an - power.size + 1;
    Limb* q = scratch;
    Limb* r = scratch + qn;
    Limb* rest = r + power.size;
    std::copy_n(a, zeros, r);
    const Prepared& prep = prepared[level - 1];
    if (divisor == 1) {
        r[zeros] = Kernels::DivRem1(q, a + zeros, an - zeros, power.limbs[zeros]);
    } else if (prep.divisor != nullptr) {
        dividePrepared(q, r, a, an, power, prep);
    } else if (ownScratch(p, level)) {
        LimbScratch work(Kernels::DivScratch(an - zeros, divisor));
        Kernels::DivRem(q, r + zeros, a + zeros, an - zeros, power.limbs + zeros, divisor, work.get());
    } else {
        Kernels::DivRem(q, r + zeros, a + zeros, an - zeros, power.limbs + zeros, divisor, rest);
    }
    toDecimalSplit(q, Kernels::Normalized(q, qn), level - 1, p, prepared, out, rest);
    toDecimalSplit(r, Kernels::Normalized(r, power.size), level - 1, p, prepared, out + half, rest);
}

// Words of a without its high zero words (0 for zero).
std::uint32_t significantWords(const BNrecord& a) {
    std::uint32_t n = a.nwords;
    while (n > 0 && a.val[n - 1] == 0) --n;
    return n;
}
}  // namespace

// ---- Hex -----------------------------------------------------------------------------

std::uint32_t FromHexW(std::span<const char> hexdata, std::uint32_t& pos, std::uint32_t nchars) {
    RTS::Check(pos <= hexdata.size() && nchars <= hexdata.size() - pos, RTS::Error::InvalidIndex);
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < nchars; ++i) {
        const std::uint8_t digit = HexValues[static_cast<unsigned char>(hexdata[pos + i])];
        RTS::Check(digit != NotHex, RTS::Error::WholeOverflow);
        value = value << 4 | digit;
    }
    pos += nchars;
    return value;
}

BN FromHex(std::span<const char> hexdata) {
    bool negative = false;
    const std::size_t start = signPrefix(hexdata, negative);
    // The last element is the terminator, never a digit.
    RTS::Check(hexdata.size() > start + 1, RTS::Error::WholeOverflow);
    const std::size_t ndigits = hexdata.size() - 1 - start;
    const std::size_t words = (ndigits + HexPerWord - 1) / HexPerWord;
    RTS::Check(words <= MaxWords, RTS::Error::InvalidIndex);
    const auto nwords = static_cast<std::uint32_t>(words);
    const auto topDigits = static_cast<std::uint32_t>(ndigits - (words - 1) * HexPerWord);
    BN result = NewRecord(negative, nwords);
    auto pos = static_cast<std::uint32_t>(start);
    for (std::uint32_t j = nwords; j-- > 0;) {
        result->val[j] = FromHexW(hexdata, pos, j == nwords - 1 ? topDigits : HexPerWord);
    }
    AddToList(result);
    // Leading zero digits can leave zero high words.
    Prune(result);
    return result;
}

void ToHex8(std::uint32_t A, bool dropLZ, std::span<char> buffer, std::uint32_t& pos) {
    const std::uint32_t digits =
        dropLZ ? std::max<std::uint32_t>(1, (std::bit_width(A) + 3) / 4) : HexPerWord;
    RTS::Check(pos <= buffer.size() && digits <= buffer.size() - pos, RTS::Error::InvalidIndex);
    for (std::uint32_t i = digits; i-- > 0;) buffer[pos++] = HexDigits[(A >> (4 * i)) & 0xF];
}

void ToHex(BN A, std::span<char> buffer, std::uint32_t bufsize) {
    const BNrecord& a = Deref(A);
    RTS::Check(bufsize <= buffer.size(), RTS::Error::InvalidIndex);
    const std::span<char> text = buffer.first(bufsize);
    // The room needed counts 8 digits for every word, leading zeros included.
    const std::uint64_t needed = std::uint64_t{HexPerWord} * a.nwords + (a.negative ? 1 : 0);
    if (bufsize < needed) {
        std::fill(text.begin(), text.end(), '*');
        return;
    }
    std::uint32_t pos = 0;
    if (a.negative) text[pos++] = '-';
    ToHex8(a.val[a.nwords - 1], true, text, pos);
    for (std::uint32_t j = a.nwords - 1; j-- > 0;) ToHex8(a.val[j], false, text, pos);
    if (pos < bufsize) text[pos] = '\0';
}

// ---- Decimal ---------------------------------------------------------------------------

BN FromDecimal(std::span<const char> decdata) {
    bool negative = false;
    const std::size_t start = signPrefix(decdata, negative);
    std::size_t end = start;
    for (; end < decdata.size() && decdata[end] != '\0'; ++end) {
        RTS::Check(isDecimalDigit(decdata[end]), RTS::Error::WholeOverflow);
    }
    std::size_t first = start;
    while (first < end && decdata[first] == '0') ++first;
    const std::size_t n = end - first;
    if (n == 0) return NewFromLimbs(nullptr, 0, negative);

    const char* digits = decdata.data() + first;
    const Size chunks = chunksOf(n);
    LimbScratch result(chunks);
    Size rn = 0;
    if (chunks <= FromDecimalThreshold) {
        rn = fromDecimalBasecase(digits, n, result.get());
    } else {
        const Powers p(Shape(chunks, FromDecimalPiece));
        const unsigned top = p.shape().levels();
        LimbScratch work(fromDecimalRoom(p, top));
        rn = fromDecimalSplit(digits, n, top, p, result.get(), work.get());
    }
    return NewFromLimbs(result.get(), rn, negative);
}

void ToDecimal(BN A, std::span<char> buffer) {
    const BNrecord& a = Deref(A);
    if (buffer.empty()) return;
    std::size_t pos = 0;
    if (a.negative) buffer[pos++] = '-';
    const std::uint32_t words = significantWords(a);
    if (words == 0) {
        if (pos < buffer.size()) buffer[pos++] = '0';
        if (pos < buffer.size()) buffer[pos] = '\0';
        return;
    }
    // A chunk takes log2(10^19) > 63 bits off the number.
    const Size n = Kernels::LimbsFor(words);
    const Size chunks = (Kernels::LimbBits * n + 62) / 63;
    const Shape shape(chunks, ToDecimalThreshold);
    const std::size_t width = shape.digits(shape.levels());
    LimbScratch block(n + (width + sizeof(Limb) - 1) / sizeof(Limb));
    Limb* limbs = block.get();
    Kernels::LoadLimbs(a.val, words, limbs);
    char* text = reinterpret_cast<char*>(limbs + n);
    if (shape.levels() == 0) {
        toDecimalBasecase(limbs, n, text, width);
    } else {
        const Powers p(shape);
        const Reciprocals prepared(p);
        LimbScratch work(toDecimalRoom(p, shape.levels()));
        toDecimalSplit(limbs, n, shape.levels(), p, prepared, text, work.get());
    }
    const char* digits = std::find_if(text, text + width, [](char c) { return c != '0'; });
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(text + width - digits), buffer.size() - pos);
    std::copy_n(digits, count, buffer.data() + pos);
    pos += count;
    if (pos < buffer.size()) buffer[pos] = '\0';
}

void WriteBignum(BN A) {
    std::array<char, WriteBufferSize> buffer{};
    ToDecimal(A, buffer);
    Console::WriteString(buffer);
}

BN Rand(std::uint32_t N) {
    RTS::Check(N != 0, RTS::Error::WholeOverflow);
    BN result = NewRecord(false, N);
    // The first value drawn is the least significant word.
    for (std::uint32_t j = 0; j < N; ++j) result->val[j] = RandCard::RandCardinal();
    AddToList(result);
    return result;
}

}  // namespace wordcrypt::BigNum
