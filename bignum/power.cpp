#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bignum/bignum.hpp"
#include "bignum/bignum_internal.hpp"
#include "bignum/kernels.hpp"
#include "bignum/montgomery.hpp"
#include "bignum/window_power.hpp"
#include "platform/heap.hpp"
#include "platform/rts.hpp"

namespace wordcrypt::BigNum {
namespace {

using Kernels::Limb;
using Kernels::Size;

// Window widths by exponent length: width w + 1 pays when its table of 2^w
// odd powers costs fewer products than it saves, about bits / (w + 1) -
// bits / (w + 2) > 2^(w-1). The first limit keeps exponents up to 24 bits
// (65537 among them) at square-and-multiply.
constexpr Size WindowLimits[] = {24, 80, 240, 672, 1792, 4608};

// The limbs of a number's magnitude, and how many are in use (0 for zero).
struct Operand {
    Limb* limbs;
    Size used;
};

// Products modulo an even m (or any m) of n limbs: a schoolbook or Karatsuba
// product, then Algorithm D's remainder.
class DivisionRing {
public:
    // For products and for reducing values of up to `longest` limbs.
    static Size ScratchLimbs(Size n, Size longest) {
        return 2 * n + std::max({Kernels::MulScratch(n, n), Kernels::SqrScratch(n),
                                 Kernels::DivScratch(std::max(longest, 2 * n), n)});
    }
    DivisionRing(const Limb* m, Size n, Limb* scratch) : m_(m), n_(n), t_(scratch), work_(scratch + 2 * n) {}

    Size Limbs() const { return n_; }
    void Mul(Limb* r, const Limb* a, const Limb* b) {
        Kernels::Mul(t_, a, n_, b, n_, work_);
        reduce(r, t_, 2 * n_);
    }
    void Sqr(Limb* r, const Limb* a) {
        Kernels::Sqr(t_, a, n_, work_);
        reduce(r, t_, 2 * n_);
    }
    // r := a[0 .. an-1] mod m, for an >= n.
    void reduce(Limb* r, const Limb* a, Size an) {
        if (n_ == 1) {
            r[0] = Kernels::Mod1(a, an, m_[0]);
        } else {
            Kernels::Mod(r, a, an, m_, n_, work_);
        }
    }

private:
    const Limb* m_;
    Size n_;
    Limb* t_;     // 2n limbs: the double-length product
    Limb* work_;  // scratch of the product and division kernels
};

// Scratch limbs that the even-modulus path needs beside its operands, for a
// base of up to bn limbs.
Size evenScratch(Size n, Size bn, Size eBits) {
    return n + WindowTableLimbs(n, eBits) + DivisionRing::ScratchLimbs(n, bn);
}

// r := base^e mod m for an even m of n limbs, e non-zero of `bits` bits.
void evenPower(Limb* r, Operand base, const Limb* e, Size bits, const Limb* m, Size n, Limb* scratch) {
    Limb* const a = scratch;
    Limb* const table = a + n;
    DivisionRing ring(m, n, table + WindowTableLimbs(n, bits));
    if (base.used >= n) {
        ring.reduce(a, base.limbs, base.used);
    } else {
        std::fill(a, a + n, Limb{0});
        std::memcpy(a, base.limbs, base.used * sizeof(Limb));
    }
    WindowPower(ring, r, a, e, bits, table);
}

// A new listed number with the value of limbs[0 .. n-1] and the flag, in
// normal form (the flag is kept on a zero).
BN numberOf(const Limb* limbs, Size n, bool negative) {
    const std::uint32_t nwords = Kernels::WordsFor(limbs, n);
    BN result = NewRecord(negative, nwords);
    Kernels::StoreLimbs(limbs, nwords, result->val);
    AddToList(result);
    return result;
}

// The one heap block of a call; stops with the report #3 when the heap is
// exhausted.
class Block {
public:
    explicit Block(Size limbs) : limbs_(std::max<Size>(limbs, 1)) {
        data_ = static_cast<Limb*>(Heap::Allocate(limbs_ * sizeof(Limb)));
        RTS::Check(data_ != nullptr, RTS::Error::InvalidLocation);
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
    if (allZero(e)) return MakeBignum(1);
    const bool negative = b.negative && (e.val[0] & 1) != 0;
    if (allZero(m)) return exactPower(b, exponentLimb(e), negative);

    const Size bn = Kernels::LimbsFor(b.nwords);
    const Size en = Kernels::LimbsFor(e.nwords);
    const Size mn = Kernels::LimbsFor(m.nwords);
    const Size eBits = Kernels::LimbBits * en;
    const Size oddScratch = Montgomery::Context::StorageLimbs(mn) + Montgomery::Context::PowerScratch(mn, eBits);
    Block block(bn + en + 2 * mn + std::max(oddScratch, evenScratch(mn, bn, eBits)));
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
    const Size n = Kernels::Normalized(ml, mn);

    if (n == 1 && ml[0] == 1) {
        // Magnitude 1 out of normal form: every remainder is zero.
        r[0] = 0;
    } else if ((ml[0] & 1) != 0) {
        Montgomery::Context context(ml, n, scratch);
        context.Power(r, bl, bUsed, el, eUsed, scratch + Montgomery::Context::StorageLimbs(n));
    } else {
        evenPower(r, Operand{bl, bUsed}, el, BitLength(el, eUsed), ml, n, scratch);
    }
    const Size used = std::max<Size>(Kernels::Normalized(r, n), 1);
    return numberOf(r, used, negative && !(used == 1 && r[0] == 0));
}

}  // namespace wordcrypt::BigNum
