// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/montgomery.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/montgomery_ifma.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::BigNum::Montgomery {
namespace {

bool takesIfma(Size n) { return n >= Ifma::MinLimbs && n <= Ifma::MaxLimbs; }

// Whether a context of n limbs has room to reduce by products (on any path),
// and whether it does on the chosen one.
bool roomForProducts(Size n) { return n >= Kernels::RedcProductsMinLimbs; }
bool reducesByProducts(Size n) { return roomForProducts(n) && n >= Kernels::Cpu().redcProductsFrom; }

// Limbs of the radix-2^52 power's scratch in a context's storage: enough for
// TwoToThe's exponents of up to n limbs.
Size ifmaStorage(Size n) { return takesIfma(n) ? Ifma::ScratchLimbs(n, Kernels::LimbBits * n) : 0; }

void copy(Limb* r, const Limb* a, Size n) {
    if (r != a) std::memcpy(r, a, n * sizeof(Limb));
}

// r := r - m when r (with its carry limb `carry`) is at least m.
void subtractIfAbove(Limb* r, Limb carry, const Limb* m, Size n) {
    if (carry != 0 || Kernels::Cmp(r, m, n) >= 0) Kernels::SubN(r, r, m, n);
}

__extension__ typedef unsigned __int128 Wide;

// x y + a + b, which fits 128 bits: the low limb, and the high one in `high`.
inline Limb mulAdd(Limb x, Limb y, Limb a, Limb b, Limb& high) {
    const Wide w = static_cast<Wide>(x) * y + a + b;
    high = static_cast<Limb>(w >> Kernels::LimbBits);
    return static_cast<Limb>(w);
}

// The Montgomery product for a short modulus of N limbs by interleaved rows
// (CIOS: Koc, Acar and Kaliski, "Analyzing and comparing Montgomery
// multiplication algorithms", 1996), unrolled so that the accumulator t
// (below 2m plus one row) lives in registers; the last subtraction chooses
// without a branch. r may be a or b.
template <Size N>
void mulShort(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb inv) {
    Limb t[N + 2] = {};
#pragma GCC unroll 8
    for (Size i = 0; i < N; ++i) {
        Limb c = 0;
        const Limb bi = b[i];
#pragma GCC unroll 8
        for (Size j = 0; j < N; ++j) t[j] = mulAdd(a[j], bi, t[j], c, c);
        const Wide top = static_cast<Wide>(t[N]) + c;
        t[N] = static_cast<Limb>(top);
        t[N + 1] = static_cast<Limb>(top >> Kernels::LimbBits);
        const Limb q = t[0] * inv;
        mulAdd(q, m[0], t[0], 0, c);
#pragma GCC unroll 8
        for (Size j = 1; j < N; ++j) t[j - 1] = mulAdd(q, m[j], t[j], c, c);
        const Wide last = static_cast<Wide>(t[N]) + c;
        t[N - 1] = static_cast<Limb>(last);
        t[N] = t[N + 1] + static_cast<Limb>(last >> Kernels::LimbBits);
    }
    Limb d[N];
    Limb borrow = 0;
#pragma GCC unroll 8
    for (Size j = 0; j < N; ++j) {
        const Wide w = static_cast<Wide>(t[j]) - m[j] - borrow;
        d[j] = static_cast<Limb>(w);
        borrow = static_cast<Limb>(w >> Kernels::LimbBits) & 1;
    }
    const bool below = t[N] == 0 && borrow != 0;
    std::memcpy(r, below ? t : d, N * sizeof(Limb));
}

using ShortMul = void (*)(Limb*, const Limb*, const Limb*, const Limb*, Limb);

// The products of moduli up to 6 limbs use mulShort: measured on the Xeon
// build machine (g++ 12 -O2), a Montgomery product took, unrolled against a
// product and a separate reduction on the bmi2-adx kernels, 6.7 against 17.5
// ns for 1 limb, 13.5 / 28.0 for 2, 36.8 / 42.3 for 4, 71.1 / 78.7 for 6 and
// 145 / 103 for 8 (the portable kernels are slower still).
constexpr ShortMul ShortMuls[] = {nullptr,      mulShort<1>, mulShort<2>, mulShort<3>,
                                  mulShort<4>, mulShort<5>, mulShort<6>};

}  // namespace

Limb NegInverse(Limb m0) {
    // Newton's iteration x := x (2 - m0 x) doubles the correct low bits; m0 is
    // its own inverse modulo 8.
    Limb x = m0;
    for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
    return 0 - x;
}

void InverseLimbs(Limb* r, const Limb* q, Size n, Limb* t) {
    // Limb i of r clears limb i of t = 1 - q r.
    const Limb inv0 = 0 - NegInverse(q[0]);
    std::fill(t, t + n, Limb{0});
    t[0] = 1;
    for (Size i = 0; i < n; ++i) {
        r[i] = t[i] * inv0;
        Kernels::SubMul1(t + i, q, n - i, r[i]);
    }
}

Size Context::StorageLimbs(Size n) {
    const Size products = roomForProducts(n) ? Kernels::RedcProductsScratch(n) : 0;
    const Size work = std::max({Kernels::MulScratch(n, n), Kernels::SqrScratch(n), Kernels::DivScratch(2 * n + 1, n), products});
    return 7 * n + 1 + work + ifmaStorage(n) + (roomForProducts(n) ? n : 0);
}

Context::Context(const Limb* m, Size n, Limb* storage)
    : n_(n), inv_(NegInverse(m[0])), short_(n < std::size(ShortMuls) ? ShortMuls[n] : nullptr), owned_(nullptr) {
    if (storage == nullptr) {
        owned_ = static_cast<Limb*>(Heap::Allocate(StorageLimbs(n) * sizeof(Limb)));
        if (owned_ == nullptr) BigNum::OutOfMemory();
        storage = owned_;
    }
    m_ = storage;
    r2_ = m_ + n;
    one_ = r2_ + n;
    minusOne_ = one_ + n;
    x_ = minusOne_ + n;
    t_ = x_ + n;
    ifma_ = t_ + 2 * n + 1;
    mInv_ = reducesByProducts(n) ? ifma_ + ifmaStorage(n) : nullptr;
    work_ = ifma_ + ifmaStorage(n) + (roomForProducts(n) ? n : 0);
    copy(m_, m, n);
    if (mInv_ != nullptr) {
        // -m^-1 = ~(m^-1) + 1 modulo R.
        InverseLimbs(mInv_, m_, n, t_);
        for (Size i = 0; i < n; ++i) mInv_[i] = ~mInv_[i];
        Kernels::Add1(mInv_, mInv_, n, 1);
    }

    // R^2 mod m and R mod m by Algorithm D's remainder (one short pass each).
    std::fill(t_, t_ + 2 * n + 1, Limb{0});
    t_[2 * n] = 1;
    remainder(r2_, t_, 2 * n + 1);
    std::fill(t_, t_ + n + 1, Limb{0});
    t_[n] = 1;
    remainder(one_, t_, n + 1);
    Kernels::SubN(minusOne_, m_, one_, n);
}

Context::~Context() {
    if (owned_ != nullptr) Heap::Release(owned_, StorageLimbs(n_) * sizeof(Limb));
}

void Context::remainder(Limb* r, const Limb* a, Size an) {
    if (n_ == 1) {
        r[0] = Kernels::Mod1(a, an, m_[0]);
    } else {
        Kernels::Mod(r, a, an, m_, n_, work_);
    }
}

void Context::reduce(Limb* r, Limb* t) {
    // The products' scratch is free again once t is made.
    const Limb carry = mInv_ != nullptr ? Kernels::RedcProducts(r, t, m_, mInv_, n_, work_)
                                        : Kernels::Cpu().redc(r, t, m_, n_, inv_);
    subtractIfAbove(r, carry, m_, n_);
}

void Context::Mul(Limb* r, const Limb* a, const Limb* b) {
    if (short_ != nullptr) {
        short_(r, a, b, m_, inv_);
        return;
    }
    if (a == b) {
        Kernels::Sqr(t_, a, n_, work_);
    } else {
        Kernels::Mul(t_, a, n_, b, n_, work_);
    }
    reduce(r, t_);
}

void Context::Sqr(Limb* r, const Limb* a) {
    if (short_ != nullptr) {
        short_(r, a, a, m_, inv_);
        return;
    }
    Kernels::Sqr(t_, a, n_, work_);
    reduce(r, t_);
}

void Context::Double(Limb* r, const Limb* a) {
    const Limb carry = Kernels::AddN(r, a, a, n_);
    subtractIfAbove(r, carry, m_, n_);
}

void Context::ToMont(Limb* r, const Limb* a, Size an) {
    // A value of at most n limbs is below R and r2_ below m, so their product
    // over R is below 2m and one subtraction reduces it. A longer value is
    // taken n limbs at a time from the top, Horner's rule in the domain:
    // acc := acc R + chunk R.
    const Size chunks = (an + n_ - 1) / n_;
    const auto chunkR = [&](Limb* out, Size c) {
        const Size lo = c * n_;
        const Size len = std::min(n_, an - lo);
        std::memcpy(x_, a + lo, len * sizeof(Limb));
        std::fill(x_ + len, x_ + n_, Limb{0});
        Mul(out, x_, r2_);
    };
    chunkR(r, chunks - 1);
    for (Size c = chunks - 1; c-- > 0;) {
        Mul(r, r, r2_);
        // x_ is free again once chunkR's product is taken; the chunk's
        // value goes to x_ and is added to r.
        chunkR(x_, c);
        const Limb carry = Kernels::AddN(r, r, x_, n_);
        subtractIfAbove(r, carry, m_, n_);
    }
}

void Context::FromMont(Limb* r, const Limb* a) {
    std::memcpy(t_, a, n_ * sizeof(Limb));
    std::fill(t_ + n_, t_ + 2 * n_, Limb{0});
    reduce(r, t_);
}

Size Context::PowerScratch(Size n, Size eBits) {
    const Size limbs = WindowTableLimbs(n, eBits) + n;
    return takesIfma(n) ? std::max(limbs, n + Ifma::ScratchLimbs(n, eBits)) : limbs;
}

void Context::PowerInDomain(Limb* r, const Limb* a, const Limb* e, Size en, Limb* scratch) {
    const Size bits = BitLength(e, en);
    if (bits == 0) {
        copy(r, one_, n_);
        return;
    }
    WindowPower(*this, r, a, e, bits, scratch);
}

void Context::Power(Limb* r, const Limb* base, Size bn, const Limb* e, Size en, Limb* scratch) {
    Limb* const a = scratch;
    ToMont(a, base, bn);
    const auto power52 = Kernels::Cpu().power52;
    const Size bits = BitLength(e, en);
    if (power52 != nullptr && takesIfma(n_) && bits > 0) {
        // The radix-2^52 power takes base mod m, which the domain's round trip gives.
        FromMont(a, a);
        power52(r, a, m_, n_, e, bits, scratch + n_);
        return;
    }
    PowerInDomain(r, a, e, en, scratch + n_);
    FromMont(r, r);
}

void Context::TwoToThe(Limb* r, const Limb* e, Size en) {
    const Size bits = BitLength(e, en);
    const auto twoToThe52 = Kernels::Cpu().twoToThe52;
    if (twoToThe52 != nullptr && takesIfma(n_) && bits > 0 && bits <= Kernels::LimbBits * n_) {
        // In radix 2^52, then into this domain.
        twoToThe52(r, m_, n_, e, bits, ifma_);
        ToMont(r, r, n_);
        return;
    }
    copy(r, one_, n_);
    if (bits == 0) return;
    Double(r, r);
    for (Size i = bits - 1; i-- > 0;) {
        Sqr(r, r);
        if (((e[i / 64] >> (i % 64)) & 1) != 0) Double(r, r);
    }
}

}  // namespace wordcrypt::BigNum::Montgomery
