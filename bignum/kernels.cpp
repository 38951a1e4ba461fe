/*
 * Arithmetic on bare arrays of 64-bit limbs, lowest first, in storage that the caller supplies and
 * sizes. Words are loaded into limbs, worked on and stored back; carries and borrows come back as
 * return values for the caller to place. The innermost multiplication loops go through the table
 * that Cpu() selects, while Mul and Sqr split long operands by Karatsuba until the pieces fall
 * below a threshold. Their scratch must have at least the size that MulScratch or SqrScratch gives
 * for the same lengths.
 */
#include "bignum/kernels.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bignum/kernels_cpu.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

// a[0 .. n-1] == 0.
bool isZero(const Limb* a, Size n) {
    for (Size i = 0; i < n; ++i) {
        if (a[i] != 0) return false;
    }
    return true;
}

// r[0 .. l-1] := |a - b| for a of l limbs and b of h <= l limbs; true when
// b > a.
bool absDiff(Limb* r, const Limb* a, Size l, const Limb* b, Size h) {
    // Any non-zero limb of a above b's length makes a the larger, so the low h limbs are compared
    // only when those are all zero.
    const bool bLarger = isZero(a + h, l - h) && Cmp(a, b, h) < 0;
    if (bLarger) {
        SubN(r, b, a, h);
        std::fill(r + h, r + l, Limb{0});
    } else {
        Sub(r, a, l, b, h);
    }
    return bLarger;
}

// Karatsuba products on halves: a = a1 B^l + a0 with l = ceil(n / 2), and
// a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1).
Size karatsubaScratch(Size n, Size threshold) {
    Size total = 0;
    while (n >= threshold) {
        const Size l = (n + 1) / 2;
        total += 6 * l + 1;
        n = l;
    }
    return total;
}

// r[l .. 2n-1] += middle, where middle = z0 + z2 -/+ m, z0 = r[0 .. 2l-1],
// z2 = r[2l .. 2n-1] and m = ws[0 .. 2l-1]; w is 2l + 1 limbs of scratch.
void addMiddle(Limb* r, Size n, Size l, const Limb* m, bool add, Limb* w) {
    const Size h = n - l;
    // The sum is built in w because the final addition starts at r + l, inside z0, and would
    // overwrite limbs still to be read.
    w[2 * l] = Add(w, r, 2 * l, r + 2 * l, 2 * h);
    if (add) {
        w[2 * l] += AddN(w, w, m, 2 * l);
    } else {
        // This cannot go below zero: what remains is a0 b1 + a1 b0.
        w[2 * l] -= SubN(w, w, m, 2 * l);
    }
    // The middle term is below 2 B^(l+h) <= B^(l+2h), so limbs of w beyond
    // the l + 2h limbs of r above l are zero.
    const Size span = l + 2 * h;
    // The minimum matters for n = 3, where l = 2 and h = 1: w has 5 limbs but only 4 of r lie
    // above l. No carry leaves r, which now holds the whole product.
    Add(r + l, r + l, span, w, std::min(2 * l + 1, span));
}

void karatsubaMul(Limb* r, const Limb* a, const Limb* b, Size n, Limb* ws) {
    if (n < MulKaratsubaThreshold) {
        MulBasecase(r, a, n, b, n);
        return;
    }
    const Size l = (n + 1) / 2;
    const Size h = n - l;
    Limb* const t = ws;
    Limb* const u = ws + l;
    Limb* const m = ws + 2 * l;
    Limb* const w = ws + 4 * l;
    Limb* const next = ws + 6 * l + 1;
    // The product of the differences is negative when exactly one of them was swapped. In decimal,
    // 12 x 34 has z0 = 8, z2 = 3 and (2 - 1)(4 - 3) = 1, so the middle is 8 + 3 - 1 = 10 and the
    // result 300 + 100 + 8 = 408.
    const bool negative = absDiff(t, a, l, a + l, h) != absDiff(u, b, l, b + l, h);
    karatsubaMul(m, t, u, l, next);
    // Writes r while the high halves of a and b are still needed, so r must not overlap either
    // operand.
    karatsubaMul(r, a, b, l, next);
    karatsubaMul(r + 2 * l, a + l, b + l, h, next);
    addMiddle(r, n, l, m, negative, w);
}

void karatsubaSqr(Limb* r, const Limb* a, Size n, Limb* ws) {
    if (n < SqrKaratsubaThreshold) {
        SqrBasecase(r, a, n);
        return;
    }
    const Size l = (n + 1) / 2;
    const Size h = n - l;
    Limb* const t = ws;
    Limb* const m = ws + 2 * l;
    Limb* const w = ws + 4 * l;
    Limb* const next = ws + 6 * l + 1;
    // The sign does not matter, since the square of the difference is never negative and is always
    // subtracted. The l limbs after t stay idle, which keeps the layout that karatsubaScratch
    // counts.
    absDiff(t, a, l, a + l, h);
    karatsubaSqr(m, t, l, next);
    karatsubaSqr(r, a, l, next);
    karatsubaSqr(r + 2 * l, a + l, h, next);
    addMiddle(r, n, l, m, false, w);
}

}  // namespace

// ---- Limb convention ----------------------------------------------------------

void LoadLimbs(const std::uint32_t* words, std::uint32_t nwords, Limb* limbs) {
    const Size n = LimbsFor(nwords);
    if (n == 0) return;
    if constexpr (std::endian::native == std::endian::little) {
        // An odd word count fills only half of the top limb, so the other half has to be cleared
        // first.
        limbs[n - 1] = 0;
        std::memcpy(limbs, words, sizeof(std::uint32_t) * nwords);
    } else {
        for (Size i = 0; i < nwords / 2; ++i) limbs[i] = words[2 * i] | (Limb{words[2 * i + 1]} << 32);
        if (nwords % 2 != 0) limbs[n - 1] = words[nwords - 1];
    }
}

// Exactly nwords words are written and anything above them is dropped; WordsFor gives the count
// that loses nothing.
void StoreLimbs(const Limb* limbs, std::uint32_t nwords, std::uint32_t* words) {
    if constexpr (std::endian::native == std::endian::little) {
        if (nwords != 0) std::memcpy(words, limbs, sizeof(std::uint32_t) * nwords);
    } else {
        for (std::uint32_t j = 0; j < nwords; ++j) {
            words[j] = static_cast<std::uint32_t>(limbs[j / 2] >> (32 * (j % 2)));
        }
    }
}

std::uint32_t WordsFor(const Limb* limbs, Size n) {
    n = Normalized(limbs, n);
    // Zero still takes one word. Otherwise a top limb below 2^32 needs one word instead of two:
    // two limbs with 5 on top give 3.
    if (n == 0) return 1;
    return static_cast<std::uint32_t>(2 * n - ((limbs[n - 1] >> 32) == 0 ? 1 : 0));
}

Size Normalized(const Limb* a, Size n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

// ---- Linear kernels -------------------------------------------------------------

int Cmp(const Limb* a, const Limb* b, Size n) {
    for (Size i = n; i-- > 0;) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

Limb AddN(Limb* r, const Limb* a, const Limb* b, Size n) {
    Limb carry = 0;
    for (Size i = 0; i < n; ++i) {
        const Limb s = a[i] + b[i];
        const Limb t = s + carry;
        // Only one of the two additions can wrap, as a wrapped s is at most 2^64 - 2. The test
        // reads a[i] before r[i] is stored, which lets r be the same array as a.
        carry = (s < a[i] ? 1 : 0) | (t < s ? 1 : 0);
        r[i] = t;
    }
    return carry;
}

// Needs an >= bn, because the unsigned difference would wrap otherwise. With equal lengths Add1
// gets no limbs and hands the carry straight back.
Limb Add(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    const Limb carry = AddN(r, a, b, bn);
    return Add1(r + bn, a + bn, an - bn, carry);
}

Limb Add1(Limb* r, const Limb* a, Size n, Limb b) {
    Size i = 0;
    // After the first limb b is a carry of 0 or 1, and the loop ends once it dies out. The
    // remaining limbs need copying only when r is another array.
    for (; i < n && b != 0; ++i) {
        const Limb t = a[i] + b;
        b = t < b ? 1 : 0;
        r[i] = t;
    }
    if (r != a) std::copy(a + i, a + n, r + i);
    return b;
}

Limb SubN(Limb* r, const Limb* a, const Limb* b, Size n) {
    Limb borrow = 0;
    for (Size i = 0; i < n; ++i) {
        const Limb d = a[i] - b[i];
        const Limb t = d - borrow;
        // The second test catches equal limbs with a borrow coming in: d = 0 wraps to 2^64 - 1 and
        // borrows again.
        borrow = (b[i] > a[i] ? 1 : 0) | (borrow > d ? 1 : 0);
        r[i] = t;
    }
    return borrow;
}

Limb Sub(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    const Limb borrow = SubN(r, a, b, bn);
    return Sub1(r + bn, a + bn, an - bn, borrow);
}

Limb Sub1(Limb* r, const Limb* a, Size n, Limb b) {
    Size i = 0;
    for (; i < n && b != 0; ++i) {
        const Limb t = a[i] - b;
        b = b > a[i] ? 1 : 0;
        r[i] = t;
    }
    if (r != a) std::copy(a + i, a + n, r + i);
    return b;
}

// Needs n >= 1 and 0 < s < LimbBits, since a shift by the full width is undefined. Going from the
// top down permits r == a.
Limb LShift(Limb* r, const Limb* a, Size n, unsigned s) {
    const Limb out = a[n - 1] >> (LimbBits - s);
    for (Size i = n - 1; i > 0; --i) r[i] = (a[i] << s) | (a[i - 1] >> (LimbBits - s));
    r[0] = a[0] << s;
    return out;
}

// Has LShift's limits but runs upward, for the same reason. The bits shifted out are returned at
// the top of the limb: 1 shifted by 1 returns 2^63.
Limb RShift(Limb* r, const Limb* a, Size n, unsigned s) {
    const Limb out = a[0] << (LimbBits - s);
    for (Size i = 0; i + 1 < n; ++i) r[i] = (a[i] >> s) | (a[i + 1] << (LimbBits - s));
    r[n - 1] = a[n - 1] >> s;
    return out;
}

// The table is looked up at each call, so a change of path takes effect from the next call.
Limb Mul1(Limb* r, const Limb* a, Size n, Limb b) { return Cpu().mul1(r, a, n, b); }

Limb AddMul1(Limb* r, const Limb* a, Size n, Limb b) { return Cpu().addMul1(r, a, n, b); }

Limb SubMul1(Limb* r, const Limb* a, Size n, Limb b) { return Cpu().subMul1(r, a, n, b); }

// ---- Products -------------------------------------------------------------------

void MulBasecase(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    Cpu().mulBasecase(r, a, an, b, bn);
}

void SqrBasecase(Limb* r, const Limb* a, Size n) { Cpu().sqrBasecase(r, a, n); }

// An unbalanced product takes the longer operand in pieces of bn limbs: the
// first piece's product goes to r, every later one through 2 bn limbs of
// scratch, added in at its offset.
Size MulScratch(Size an, Size bn) {
    if (bn < MulKaratsubaThreshold) return 0;
    const Size balanced = karatsubaScratch(bn, MulKaratsubaThreshold);
    if (an == bn) return balanced;
    const Size rest = an % bn;
    // The leftover piece is shorter than b, so the roles swap and the longer operand stays first.
    // Pieces are multiplied in turn, hence the maximum and not the sum.
    const Size last = rest == 0 ? 0 : MulScratch(bn, rest);
    return 2 * bn + std::max(balanced, last);
}

Size SqrScratch(Size n) { return karatsubaScratch(n, SqrKaratsubaThreshold); }

// Needs an >= bn and an r of an + bn limbs apart from both operands.
void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch) {
    if (bn < MulKaratsubaThreshold) {
        MulBasecase(r, a, an, b, bn);
        return;
    }
    if (an == bn) {
        karatsubaMul(r, a, b, bn, scratch);
        return;
    }
    Limb* const piece = scratch;
    Limb* const next = scratch + 2 * bn;
    karatsubaMul(r, a, b, bn, next);
    for (Size offset = bn; offset < an; offset += bn) {
        const Size p = std::min(bn, an - offset);
        if (p == bn) {
            karatsubaMul(piece, a + offset, b, bn, next);
        } else {
            Mul(piece, b, bn, a + offset, p, next);
        }
        // r[offset .. offset+bn-1] holds the top of the products so far.
        const Limb carry = AddN(r + offset, r + offset, piece, bn);
        // These limbs of r have not been written yet, so the piece's top is copied in before the
        // carry is added to it. With an = 5 and bn = 2, the piece at offset 2 fills r[4..5] and
        // the last one fills r[6].
        std::copy(piece + bn, piece + bn + p, r + offset + bn);
        Add1(r + offset + bn, r + offset + bn, p, carry);
    }
}

void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch) { karatsubaSqr(r, a, n, scratch); }

}  // namespace wordcrypt::BigNum::Kernels
