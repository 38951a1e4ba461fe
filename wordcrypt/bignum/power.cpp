// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/montgomery.hpp"
#include "wordcrypt/bignum/window_power.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::BigNum {
namespace {

using Kernels::Limb;
using Kernels::Size;

// Widths of the sliding window by exponent length: width w for exponents up
// to WindowLimits[w - 1] bits. Measured on the Xeon build machine (g++ 12
// -O2, bmi2-adx kernels, 16- and 32-limb odd moduli, random exponents, best
// of 3): the fastest width was 3 from 32 to 96 bits, 4 from 128 to 200, 5
// from 240 to 512, 6 from 672 to 1792, 7 from 2048 to 4096 and 8 from 4608
// on. Up to 24 bits the window stays 1, so that a sparse fixed exponent such
// as 65537 costs 16 squarings and one product (a random 24-bit exponent
// would gain about 10% from width 2).
constexpr Size WindowLimits[] = {24, 32, 96, 224, 640, 1920, 4352};

// The limbs of a magnitude and how many are in use (at least 1).
struct Operand {
    Limb* limbs;
    Size used;
};

// Products modulo 2^k in kl = ceil(k / 64) limbs: the full product, cut to
// its low k bits.
class PowerOfTwoRing {
public:
    static Size ScratchLimbs(Size kl) { return 2 * kl + std::max(Kernels::MulScratch(kl, kl), Kernels::SqrScratch(kl)); }
    PowerOfTwoRing(Size k, Limb* scratch)
        : kl_((k + Kernels::LimbBits - 1) / Kernels::LimbBits),
          mask_(k % Kernels::LimbBits == 0 ? ~Limb{0} : (Limb{1} << (k % Kernels::LimbBits)) - 1),
          t_(scratch),
          work_(scratch + 2 * kl_) {}

    Size Limbs() const { return kl_; }
    void Mul(Limb* r, const Limb* a, const Limb* b) {
        Kernels::Mul(t_, a, kl_, b, kl_, work_);
        cut(r);
    }
    void Sqr(Limb* r, const Limb* a) {
        Kernels::Sqr(t_, a, kl_, work_);
        cut(r);
    }

private:
    void cut(Limb* r) {
        std::memcpy(r, t_, kl_ * sizeof(Limb));
        r[kl_ - 1] &= mask_;
    }

    Size kl_;
    Limb mask_;
    Limb* t_;     // 2 kl limbs: the double-length product
    Limb* work_;  // scratch of the product kernels
};

// An even modulus m = q 2^k of n limbs: k, kl = ceil(k / 64) limbs for the
// 2^k part and qn limbs for the odd part q.
struct EvenShape {
    Size n, k, kl, qn;
    EvenShape(Size bits, Size zeros, Size limbs)
        : n(limbs), k(zeros), kl((zeros + Kernels::LimbBits - 1) / Kernels::LimbBits),
          qn((bits - zeros + Kernels::LimbBits - 1) / Kernels::LimbBits) {}

    // Scratch limbs of evenPower for exponents of up to eBits bits.
    Size scratch(Size eBits) const {
        const Size odd = Montgomery::Context::StorageLimbs(qn) + Montgomery::Context::PowerScratch(qn, eBits);
        const Size two = kl + WindowTableLimbs(kl, eBits) + PowerOfTwoRing::ScratchLimbs(kl);
        const Size products = std::max(Kernels::MulScratch(kl, kl), Kernels::MulScratch(std::max(qn, kl), std::min(qn, kl)));
        const Size combine = 4 * kl + n + kl + products;
        return 3 * n + std::max({odd, two, combine});
    }
};

// The trailing zero bits of a non-zero magnitude in words.
Size trailingZeros(const std::uint32_t* words) {
    Size j = 0;
    while (words[j] == 0) ++j;
    return 32 * j + static_cast<Size>(__builtin_ctz(words[j]));
}

// The significant bits of a non-zero magnitude in words.
Size significantBits(const std::uint32_t* words, std::uint32_t nwords) {
    std::uint32_t j = nwords;
    while (words[j - 1] == 0) --j;
    return 32 * Size{j} - static_cast<Size>(__builtin_clz(words[j - 1]));
}

// r := base^e mod m for an even m = q 2^k (q odd), e non-zero, by the
// Chinese remainder theorem: x1 = base^e mod q by Montgomery products,
// x2 = base^e mod 2^k by products cut to k bits, and
// r = x1 + q ((x2 - x1) q^-1 mod 2^k), which lies below m.
void evenPower(Limb* r, Operand base, const Limb* e, Size eUsed, const Limb* m, const EvenShape& s,
               Limb* scratch) {
    const Size n = s.n;
    const Size kl = s.kl;
    const Size qn = s.qn;
    const Size bits = BitLength(e, eUsed);
    const Limb topMask = s.k % Kernels::LimbBits == 0 ? ~Limb{0} : (Limb{1} << (s.k % Kernels::LimbBits)) - 1;
    Limb* const q = scratch;
    Limb* const x1 = q + n;
    Limb* const x2 = x1 + n;
    Limb* const work = x2 + n;

    const Size whole = s.k / Kernels::LimbBits;
    const unsigned shift = static_cast<unsigned>(s.k % Kernels::LimbBits);
    std::fill(q, q + n, Limb{0});
    if (shift == 0) {
        std::memcpy(q, m + whole, (n - whole) * sizeof(Limb));
    } else {
        Kernels::RShift(q, m + whole, n - whole, shift);
    }
    std::fill(x1, x1 + n, Limb{0});
    if (qn > 1 || q[0] != 1) {
        Montgomery::Context context(q, qn, work);
        context.Power(x1, base.limbs, base.used, e, eUsed, work + Montgomery::Context::StorageLimbs(qn));
    }

    // An even base to a power of at least k is 0 modulo 2^k.
    std::fill(x2, x2 + kl, Limb{0});
    const bool vanishes = (base.limbs[0] & 1) == 0 && (bits > Kernels::LimbBits || e[0] >= s.k);
    if (!vanishes) {
        Limb* const a = work;
        Limb* const table = a + kl;
        PowerOfTwoRing ring(s.k, table + WindowTableLimbs(kl, bits));
        std::fill(a, a + kl, Limb{0});
        std::memcpy(a, base.limbs, std::min(kl, base.used) * sizeof(Limb));
        a[kl - 1] &= topMask;
        WindowPower(ring, x2, a, e, bits, table);
    }

    // h = (x2 - x1) q^-1 mod 2^k, then r = x1 + q h.
    Limb* const qLow = work;
    Limb* const inverse = qLow + kl;
    Limb* const h = inverse + kl;
    Limb* const t = h + kl;
    Limb* const product = t + kl;
    Limb* const rest = product + n + kl;
    std::fill(qLow, qLow + kl, Limb{0});
    std::memcpy(qLow, q, std::min(kl, qn) * sizeof(Limb));
    Montgomery::InverseLimbs(inverse, qLow, kl, t);
    Kernels::SubN(t, x2, x1, kl);
    Kernels::Mul(product, t, kl, inverse, kl, rest);
    std::memcpy(h, product, kl * sizeof(Limb));
    h[kl - 1] &= topMask;
    if (qn >= kl) {
        Kernels::Mul(product, q, qn, h, kl, rest);
    } else {
        Kernels::Mul(product, h, kl, q, qn, rest);
    }
    // q h < q 2^k = m fits n limbs, and x1 < q adds no carry beyond them.
    std::copy(product, product + n, r);
    Kernels::AddN(r, r, x1, n);
}

// ModularPower starts from a copy of its base (for any modulus but one of
// magnitude 1), so heap exhaustion during the call, its result included, is
// reported as CopyBN reports it.

// A new listed number with the value of limbs[0 .. n-1] and the flag, in
// normal form (the flag is kept on a zero).
BN numberOf(const Limb* limbs, Size n, bool negative) {
    const std::uint32_t nwords = Kernels::WordsFor(limbs, n);
    BN result = NewRecordAsCopy(negative, nwords);
    Kernels::StoreLimbs(limbs, nwords, result->val);
    AddToList(result);
    return result;
}

// The one heap block of a call.
class Block {
public:
    explicit Block(Size limbs) : limbs_(std::max<Size>(limbs, 1)) {
        data_ = static_cast<Limb*>(Heap::Allocate(limbs_ * sizeof(Limb)));
        if (data_ == nullptr) CopyOutOfMemory();
    }
    ~Block() { Heap::Release(data_, limbs_ * sizeof(Limb)); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Limb* get() const { return data_; }

private:
    Size limbs_;
    Limb* data_;
};

// |base|^e exactly, e of one limb at most (a longer one overflows every
// size for a base above 1), by left-to-right squarings and products; the flag
// is `negative` also on a zero.
BN exactPower(const BNrecord& b, Limb e, bool negative) {
    const Size bn = Kernels::LimbsFor(b.nwords);
    Block input(bn);
    Kernels::LoadLimbs(b.val, b.nwords, input.get());
    const Size used = Kernels::Normalized(input.get(), bn);
    if (used == 0 || (used == 1 && input.get()[0] == 1)) return numberOf(input.get(), 1, negative);

    const Size bits = BitLength(input.get(), used);
    // At most bits x e bits; beyond the word limit the result cannot exist.
    const std::uint64_t maxWords = std::uint64_t{MaxWords};
    RTS::Check(e <= 32 * maxWords / bits, RTS::Error::InvalidIndex);
    // Sqr and Mul write up to two limbs beyond the value's own.
    const Size limit = static_cast<Size>((bits * e + Kernels::LimbBits - 1) / Kernels::LimbBits) + 2;
    Size work = Kernels::SqrScratch(limit);
    for (Size an = used; an <= limit; ++an) work = std::max(work, Kernels::MulScratch(an, used));
    Block block(2 * limit + work);
    Limb* x = block.get();
    Limb* y = x + limit;
    Limb* const scratch = y + limit;
    std::memcpy(x, input.get(), used * sizeof(Limb));
    Size xn = used;
    for (Size i = BitLength(&e, 1) - 1; i-- > 0;) {
        Kernels::Sqr(y, x, xn, scratch);
        xn = Kernels::Normalized(y, 2 * xn);
        std::swap(x, y);
        if (((e >> i) & 1) != 0) {
            Kernels::Mul(y, x, xn, input.get(), used, scratch);
            xn = Kernels::Normalized(y, xn + used);
            std::swap(x, y);
        }
    }
    return numberOf(x, xn, negative);
}

// True when every word of A is zero.
bool allZero(const BNrecord& A) {
    return std::all_of(A.val, A.val + A.nwords, [](std::uint32_t w) { return w == 0; });
}

// The exponent's magnitude when it fits a limb, else the largest limb of the
// same parity (exactPower needs only the parity then).
Limb exponentLimb(const BNrecord& e) {
    Limb low = e.val[0];
    if (e.nwords > 1) low |= Limb{e.val[1]} << 32;
    const bool fits = std::all_of(e.val + std::min<std::uint32_t>(e.nwords, 2), e.val + e.nwords,
                                  [](std::uint32_t w) { return w == 0; });
    return fits ? low : ~Limb{0} - 1 + (low & 1);
}

}  // namespace

Size WindowBits(Size exponentBits) {
    Size w = 1;
    for (const Size limit : WindowLimits) {
        if (exponentBits <= limit) return w;
        ++w;
    }
    return w;
}

// The value is the power of |base| reduced modulo |modulus|, negated for a
// negative base and an odd exponent, as Divide's remainder rule gave it after
// every product. A zero result has the flag clear, except with a zero
// modulus (no reduction at all): an odd power of a flagged zero keeps the
// flag.
BN ModularPower(BN base, BN exponent, BN modulus) {
    const BNrecord& b = Deref(base);
    const BNrecord& e = Deref(exponent);
    const BNrecord& m = Deref(modulus);
    if (Eq(modulus, 1)) return MakeBignum(0);
    if (allZero(e)) {
        const Limb one = 1;
        return numberOf(&one, 1, false);
    }
    const bool negative = b.negative && (e.val[0] & 1) != 0;
    if (allZero(m)) return exactPower(b, exponentLimb(e), negative);

    const Size bn = Kernels::LimbsFor(b.nwords);
    const Size en = Kernels::LimbsFor(e.nwords);
    const Size mn = Kernels::LimbsFor(m.nwords);
    const Size eBits = Kernels::LimbBits * en;
    const bool odd = (m.val[0] & 1) != 0;
    const Size mBits = significantBits(m.val, m.nwords);
    const Size n = (mBits + Kernels::LimbBits - 1) / Kernels::LimbBits;
    const EvenShape shape(mBits, odd ? 0 : trailingZeros(m.val), n);
    const Size pathScratch = odd ? Montgomery::Context::StorageLimbs(n) + Montgomery::Context::PowerScratch(n, eBits)
                                 : shape.scratch(eBits);
    Block block(bn + en + 2 * mn + pathScratch);
    Limb* const bl = block.get();
    Limb* const el = bl + bn;
    Limb* const ml = el + en;
    Limb* const r = ml + mn;
    Limb* const scratch = r + mn;
    Kernels::LoadLimbs(b.val, b.nwords, bl);
    Kernels::LoadLimbs(e.val, e.nwords, el);
    Kernels::LoadLimbs(m.val, m.nwords, ml);
    const Size bUsed = std::max<Size>(Kernels::Normalized(bl, bn), 1);
    const Size eUsed = Kernels::Normalized(el, en);

    if (n == 1 && ml[0] == 1) {
        // Magnitude 1 out of normal form: every remainder is zero.
        r[0] = 0;
    } else if (odd) {
        Montgomery::Context context(ml, n, scratch);
        context.Power(r, bl, bUsed, el, eUsed, scratch + Montgomery::Context::StorageLimbs(n));
    } else {
        evenPower(r, Operand{bl, bUsed}, el, eUsed, ml, shape, scratch);
    }
    const Size used = std::max<Size>(Kernels::Normalized(r, n), 1);
    return numberOf(r, used, negative && !(used == 1 && r[0] == 0));
}

}  // namespace wordcrypt::BigNum
