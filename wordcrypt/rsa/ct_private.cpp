// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstring>

#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/montgomery.hpp"
#include "wordcrypt/platform/consttime.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/rsa/ct_private_internal.hpp"

namespace wordcrypt::RSAConstTime {
namespace Kernels = BigNum::Kernels;
namespace {

// r := mask ? a : r, limb by limb.
void selectInto(Limb* r, Limb mask, const Limb* a, Size n) {
    for (Size i = 0; i < n; ++i) r[i] = ConstTime::Select(mask, a[i], r[i]);
}

// r := r - m when r + carry 2^(64n) >= m, for r + carry 2^(64n) < 2m: the
// difference is always formed and chosen by a mask. d is n limbs of scratch.
void reduceOnce(Limb* r, Limb carry, const Limb* m, Size n, Limb* d) {
    const Limb borrow = Kernels::SubN(d, r, m, n);
    selectInto(r, ConstTime::MaskFromBit<Limb>((carry | (borrow ^ 1)) & 1), d, n);
}

// out := table entry `index` of `entries` entries of n limbs, by reading
// every entry under a mask. Four limbs of out at a time gather in registers,
// each entry's mask read once for them; the masks, which show the index, are
// wiped at the end.
void scan(Limb* __restrict out, const Limb* __restrict table, Size entries, Size n, Limb index) {
    constexpr Size MaxEntries = Size{1} << PowerWindowBits;
    Limb masks[MaxEntries];
    for (Size i = 0; i < entries; ++i) {
        masks[i] = ConstTime::Equal<Limb>(index, i);
        // Left visible, clang turns the mask back into the comparison and
        // reads only the chosen entry, behind a branch (memcheck shows it).
        __asm__("" : "+r"(masks[i]));
    }
    Size k = 0;
    for (; k + 4 <= n; k += 4) {
        Limb a0 = 0;
        Limb a1 = 0;
        Limb a2 = 0;
        Limb a3 = 0;
        for (Size i = 0; i < entries; ++i) {
            const Limb* __restrict entry = table + i * n + k;
            a0 |= entry[0] & masks[i];
            a1 |= entry[1] & masks[i];
            a2 |= entry[2] & masks[i];
            a3 |= entry[3] & masks[i];
        }
        out[k] = a0;
        out[k + 1] = a1;
        out[k + 2] = a2;
        out[k + 3] = a3;
    }
    for (; k < n; ++k) {
        Limb a = 0;
        for (Size i = 0; i < entries; ++i) a |= table[i * n + k] & masks[i];
        out[k] = a;
    }
    Heap::Wipe(masks, sizeof masks);
}

}  // namespace

void BytesFromLimbs(std::span<std::uint8_t> out, const Limb* limbs, Size n) {
    const Size k = out.size();
    for (Size i = 0; i < k; ++i) out[k - 1 - i] = i < 8 * n ? static_cast<std::uint8_t>(limbs[i / 8] >> (8 * (i % 8))) : 0;
}

void LimbsFromBytes(Limb* r, Size n, std::span<const std::uint8_t> bytes) {
    std::fill(r, r + n, Limb{0});
    for (Size i = 0; i < bytes.size(); ++i) {
        const Size bit = 8 * (bytes.size() - 1 - i);
        r[bit / 64] |= Limb{bytes[i]} << (bit % 64);
    }
}

Modulus::Modulus(const Limb* m, Size n)
    : n_(n), inv_(BigNum::Montgomery::NegInverse(m[0])), fixed_(X86::FixedMontFor(n)),
      scan_(X86::ScanAvx2()),
      m_(m, m + n), r2_(n), one_(n) {
    // R mod m and R^2 mod m by doublings from 1: 128 n modular doublings of
    // n limbs, each with a masked subtraction.
    RSAConstTime::Limbs scratch(ScratchLimbs());
    std::fill(one_.begin(), one_.end(), Limb{0});
    one_[0] = 1;
    for (Size i = 0; i < 64 * n; ++i) Add(one_.data(), one_.data(), one_.data(), scratch.data());
    r2_ = one_;
    for (Size i = 0; i < 64 * n; ++i) Add(r2_.data(), r2_.data(), r2_.data(), scratch.data());
}

void Modulus::Mul(Limb* r, const Limb* a, const Limb* b, Limb* scratch) const {
    Limb* const t = scratch;  // 2n limbs, then n + 1 for the difference
    if (fixed_ != nullptr) {
        if (a == b) {
            fixed_->sqr(r, a, m_.data(), inv_, t);
        } else {
            fixed_->mul(r, a, b, m_.data(), inv_, t);
        }
        return;
    }
    if (a == b) {
        Kernels::SqrBasecase(t, a, n_);
    } else {
        Kernels::MulBasecase(t, a, n_, b, n_);
    }
    // a b < m^2 < m R, so the reduction is below 2m.
    const Limb carry = Kernels::Cpu().redc(r, t, m_.data(), n_, inv_);
    reduceOnce(r, carry, m_.data(), n_, t);
}

void Modulus::Add(Limb* r, const Limb* a, const Limb* b, Limb* scratch) const {
    const Limb carry = Kernels::AddN(r, a, b, n_);
    reduceOnce(r, carry, m_.data(), n_, scratch);
}

void Modulus::Sub(Limb* r, const Limb* a, const Limb* b, Limb* scratch) const {
    const Limb borrow = Kernels::SubN(r, a, b, n_);
    const Limb mask = ConstTime::MaskFromBit<Limb>(borrow);
    for (Size i = 0; i < n_; ++i) scratch[i] = m_[i] & mask;
    Kernels::AddN(r, r, scratch, n_);
}

void Modulus::ToMont(Limb* r, const Limb* x, Size xn, Limb* scratch) const {
    // Horner's rule in the domain over chunks of n limbs from the top:
    // acc := acc R + chunk R, each chunk R being Mul(chunk, R^2).
    Limb* const chunk = scratch + 2 * n_ + 1;
    Limb* const work = scratch;
    const Size chunks = (xn + n_ - 1) / n_;
    const auto load = [&](Size c) {
        const Size low = c * n_;
        const Size len = std::min(n_, xn - low);
        std::memcpy(chunk, x + low, len * sizeof(Limb));
        std::fill(chunk + len, chunk + n_, Limb{0});
        Mul(chunk, chunk, r2_.data(), work);
    };
    load(chunks - 1);
    std::memcpy(r, chunk, n_ * sizeof(Limb));
    for (Size c = chunks - 1; c-- > 0;) {
        Mul(r, r, r2_.data(), work);
        load(c);
        Add(r, r, chunk, work);
    }
}

void Modulus::FromMont(Limb* r, const Limb* a, Limb* scratch) const {
    Limb* const t = scratch;
    std::memcpy(t, a, n_ * sizeof(Limb));
    std::fill(t + n_, t + 2 * n_, Limb{0});
    const Limb carry = Kernels::Cpu().redc(r, t, m_.data(), n_, inv_);
    reduceOnce(r, carry, m_.data(), n_, t);
}

Size Modulus::PowerTableLimbs() const { return ((Size{1} << PowerWindowBits) + 1) * n_; }

void Modulus::Power(Limb* r, const Limb* a, const Limb* e, Size en, Limb* table, Limb* scratch) const {
    constexpr Size entries = Size{1} << PowerWindowBits;
    Limb* const chosen = table + entries * n_;
    // table[i] = a^i.
    std::memcpy(table, one_.data(), n_ * sizeof(Limb));
    std::memcpy(table + n_, a, n_ * sizeof(Limb));
    for (Size i = 2; i < entries; ++i) Mul(table + i * n_, table + (i - 1) * n_, a, scratch);

    const Size bits = 64 * en;
    const Size windows = (bits + PowerWindowBits - 1) / PowerWindowBits;
    for (Size w = windows; w-- > 0;) {
        // The window's value from its bits; the positions are public.
        Limb value = 0;
        for (Size j = PowerWindowBits; j-- > 0;) {
            const Size bit = w * PowerWindowBits + j;
            const Limb b = bit < bits ? (e[bit / 64] >> (bit % 64)) & 1 : 0;
            value = (value << 1) | b;
        }
        if (scan_ != nullptr) {
            scan_(chosen, table, entries, n_, value);
        } else {
            scan(chosen, table, entries, n_, value);
        }
        if (w + 1 == windows) {
            std::memcpy(r, chosen, n_ * sizeof(Limb));
            continue;
        }
        for (unsigned s = 0; s < PowerWindowBits; ++s) Mul(r, r, r, scratch);
        Mul(r, r, chosen, scratch);
    }
}

void Modulus::PublicPower(Limb* r, const Limb* a, const Limb* e, Size en, Limb* scratch) const {
    std::memcpy(r, one_.data(), n_ * sizeof(Limb));
    bool started = false;
    for (Size bit = 64 * en; bit-- > 0;) {
        if (started) Mul(r, r, r, scratch);
        if (((e[bit / 64] >> (bit % 64)) & 1) != 0) {
            if (started) {
                Mul(r, r, a, scratch);
            } else {
                std::memcpy(r, a, n_ * sizeof(Limb));
                started = true;
            }
        }
    }
}

void Modulus::PlainPublicPower(Limb* r, const Limb* x, const Limb* e, Size en, Limb* scratch) const {
    const auto bitOf = [e](Size bit) { return (e[bit / 64] >> (bit % 64)) & 1; };
    Size top = 64 * en - 1;
    while (top > 0 && bitOf(top) == 0) --top;
    if (top == 0) {
        std::memcpy(r, x, n_ * sizeof(Limb));
        return;
    }
    // r runs through x^k R for the leading bits k of e; its last square,
    // multiplied by the plain x (bit 0 of e), is x^e without R.
    Limb* const a = scratch + ScratchLimbs();
    ToMont(a, x, n_, scratch);
    std::memcpy(r, a, n_ * sizeof(Limb));
    for (Size bit = top; bit-- > 1;) {
        Mul(r, r, r, scratch);
        if (bitOf(bit) != 0) Mul(r, r, a, scratch);
    }
    Mul(r, r, r, scratch);
    Mul(r, r, x, scratch);
}

Key::Key(const KeyParts& parts)
    : n_(parts.n.data(), parts.n.size()),
      p_(parts.p.data(), parts.p.size()),
      q_(parts.q.data(), parts.q.size()),
      e_(parts.e.begin(), parts.e.end()),
      dp_(parts.p.size()),
      dq_(parts.q.size()),
      qinv_(parts.p.size()),
      qValue_(parts.q.begin(), parts.q.end()) {
    const auto widen = [](Limbs& to, std::span<const Limb> from) {
        std::fill(to.begin(), to.end(), Limb{0});
        std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    };
    widen(dp_, parts.dp);
    widen(dq_, parts.dq);
    widen(qinv_, parts.qinv);
}

void Key::Public(Limb* out, const Limb* in) const {
    const Size nn = n_.Length();
    Limbs space(2 * nn + n_.ScratchLimbs());
    Limb* const y = space.data();
    Limb* const scratch = y + nn;
    n_.PlainPublicPower(y, in, e_.data(), e_.size(), scratch);
    std::memcpy(out, y, nn * sizeof(Limb));
}

bool Key::Private(Limb* out, const Limb* in, std::span<const std::uint8_t> random) const {
    const Size nn = n_.Length();
    const Size pn = p_.Length();
    const Size qn = q_.Length();
    const Size big = std::max(nn, pn + qn);
    const Size scratchLimbs = std::max({n_.ScratchLimbs() + nn, p_.ScratchLimbs(), q_.ScratchLimbs()});
    const Size tableLimbs = std::max(p_.PowerTableLimbs(), q_.PowerTableLimbs());
    Limbs space(8 * nn + 2 * big + 2 * pn + qn + scratchLimbs + tableLimbs);
    Limb* const input = space.data();
    Limb* const rho = input + nn;    // r R: the blinding value r in the domain of n
    Limb* const sigma = rho + nn;    // s R
    Limb* const blind = sigma + nn;  // r^e R, then r^-1 (plain)
    Limb* const x = blind + nn;
    Limb* const u = x + nn;
    Limb* const check = u + nn;
    Limb* const drawn = check + nn;  // nn limbs
    Limb* const product = drawn + nn;  // big limbs
    Limb* const m2 = product + big;    // big limbs
    Limb* const m1 = m2 + big;         // pn limbs, in the domain of p
    Limb* const h = m1 + pn;           // pn limbs
    Limb* const m2q = h + pn;          // qn limbs
    Limb* const scratch = m2q + qn;
    Limb* const table = scratch + scratchLimbs;
    std::copy(in, in + nn, input);

    LimbsFromBytes(drawn, nn, random.first(8 * nn));
    n_.ToMont(rho, drawn, nn, scratch);
    LimbsFromBytes(drawn, nn, random.subspan(8 * nn, 8 * nn));
    n_.ToMont(sigma, drawn, nn, scratch);

    // The blinded input x = in r^e, plain.
    n_.PublicPower(blind, rho, e_.data(), e_.size(), scratch);
    n_.ToMont(x, input, nn, scratch);
    n_.Mul(x, x, blind, scratch);
    n_.FromMont(x, x, scratch);

    // r^-1 = s (r s)^-1: u = r s is uniform and independent of r, so its
    // inversion may take variable time.
    n_.Mul(u, rho, sigma, scratch);
    n_.FromMont(u, u, scratch);
    ConstTime::Declassify(u, nn * sizeof(Limb));
    if (!InverseOdd(blind, u, n_.Value(), nn)) {
        std::fill(out, out + nn, Limb{0});
        return false;
    }
    n_.Mul(blind, blind, sigma, scratch);  // (r s)^-1 s R / R

    // m1 = x^dp mod p (in p's domain), m2 = x^dq mod q (plain).
    p_.ToMont(m1, x, nn, scratch);
    p_.Power(m1, m1, dp_.data(), pn, table, scratch);
    q_.ToMont(m2q, x, nn, scratch);
    q_.Power(m2q, m2q, dq_.data(), qn, table, scratch);
    q_.FromMont(m2q, m2q, scratch);

    // Garner: h = (m1 - m2) qinv mod p, then x^d = m2 + h q < n.
    p_.ToMont(h, m2q, qn, scratch);
    p_.Sub(h, m1, h, scratch);
    p_.Mul(h, h, qinv_.data(), scratch);  // (m1 - m2) R qinv / R, plain
    std::fill(product, product + big, Limb{0});
    if (pn >= qn) {
        Kernels::MulBasecase(product, h, pn, qValue_.data(), qn);
    } else {
        Kernels::MulBasecase(product, qValue_.data(), qn, h, pn);
    }
    std::fill(m2, m2 + big, Limb{0});
    std::copy(m2q, m2q + qn, m2);
    Kernels::AddN(product, product, m2, big);

    // Unblinded: x^d r^-1 = in^d r r^-1.
    n_.ToMont(x, product, big, scratch);
    n_.Mul(out, x, blind, scratch);

    // The check with e: out^e must give the input back.
    n_.PlainPublicPower(check, out, e_.data(), e_.size(), scratch);
    Limb difference = 0;
    for (Size i = 0; i < nn; ++i) difference |= check[i] ^ input[i];
    Limb good = ConstTime::IsZero(difference);
    ConstTime::Declassify(&good, sizeof good);
    if (good == 0) {
        std::fill(out, out + nn, Limb{0});
        return false;
    }
    return true;
}

namespace {

// The inverse below works on signed numbers of n + 1 limbs in two's
// complement; these helpers are for public values only (they branch on
// signs and lengths).
constexpr unsigned InverseSteps = 31;

bool negative(const Limb* x, Size n) { return (x[n - 1] >> 63) != 0; }

void negate(Limb* x, Size n) {
    for (Size i = 0; i < n; ++i) x[i] = ~x[i];
    Kernels::Add1(x, x, n, 1);
}

// r[0 .. n] := x f + y g for x, y of n limbs and |f|, |g| <= 2^31.
void combine(Limb* r, const Limb* x, std::int64_t f, const Limb* y, std::int64_t g, Size n, Limb* t) {
    const auto magnitude = [](std::int64_t c) { return static_cast<Limb>(c < 0 ? -c : c); };
    r[n] = Kernels::Mul1(r, x, n, magnitude(f));
    if (f < 0) negate(r, n + 1);
    t[n] = Kernels::Mul1(t, y, n, magnitude(g));
    if (g < 0) negate(t, n + 1);
    Kernels::AddN(r, r, t, n + 1);
}

// x[0 .. n] := x / 2^InverseSteps, rounding down (x is a multiple of it).
void halveSteps(Limb* x, Size n) {
    const bool below = negative(x, n + 1);
    Kernels::RShift(x, x, n + 1, InverseSteps);
    if (below) x[n] |= ~(~Limb{0} >> InverseSteps);
}

// The InverseSteps + 33 bits of x that the inner steps look at: its low
// InverseSteps bits under the 33 bits below bit `length`.
Limb approximate(const Limb* x, Size length) {
    if (length <= 64) return x[0];
    const Size shift = length - 33;
    Limb top = x[shift / 64] >> (shift % 64);
    if (shift % 64 > 31) top |= x[shift / 64 + 1] << (64 - shift % 64);
    top &= (Limb{1} << 33) - 1;
    return (top << InverseSteps) | (x[0] & ((Limb{1} << InverseSteps) - 1));
}

Size bitLength(const Limb* x, Size n) {
    const Size used = Kernels::Normalized(x, n);
    return used == 0 ? 0 : 64 * used - static_cast<Size>(__builtin_clzll(x[used - 1]));
}

}  // namespace

bool InverseOdd(Limb* r, const Limb* u, const Limb* m, Size n) {
    // The binary extended Euclidean algorithm with its steps batched
    // (T. Pornin, "Optimized Binary GCD for Modular Inversion", IACR ePrint
    // 2020/972, algorithm 2): InverseSteps steps at a time run on 64-bit
    // approximations of a and b (their top and low bits), collecting their
    // effect as a matrix of small factors, which then updates a and b and
    // their coefficients u, v (a = u x, b = v x mod m) in one pass each,
    // the coefficients divided by 2^InverseSteps modulo m (Montgomery's
    // way). a ends at 0 and b at gcd(x, m).
    const Size w = n + 1;
    Limbs space(8 * w);
    Limb* const a = space.data();
    Limb* const b = a + w;
    Limb* const cu = b + w;
    Limb* const cv = cu + w;
    Limb* const na = cv + w;
    Limb* const nb = na + w;
    Limb* const nu = nb + w;
    Limb* const t = nu + w;
    std::copy(u, u + n, a);
    std::copy(m, m + n, b);
    cu[0] = 1;
    const Limb mInverse = BigNum::Montgomery::NegInverse(m[0]);  // -m^-1 mod 2^64
    // x := x / 2^InverseSteps mod m for x of w limbs (signed, |x| < 2^33 m),
    // then into [0, m).
    const auto reduce = [&](Limb* x) {
        const Limb k = (x[0] * mInverse) & ((Limb{1} << InverseSteps) - 1);
        t[n] = Kernels::Mul1(t, m, n, k);
        Kernels::AddN(x, x, t, w);
        halveSteps(x, n);
        std::copy(m, m + n, t);
        t[n] = 0;
        while (negative(x, w)) Kernels::AddN(x, x, t, w);
        while (x[n] != 0 || Kernels::Cmp(x, m, n) >= 0) Kernels::SubN(x, x, t, w);
    };
    // Each round shortens a and b together by about InverseSteps / 2 bits
    // at least; the bound only guards against a fault.
    const Size rounds = 2 * 64 * n / InverseSteps + 8;
    for (Size round = 0;; ++round) {
        const Size length = std::max(bitLength(a, n), bitLength(b, n));
        if (Kernels::Normalized(a, n) == 0) break;
        if (round == rounds) return false;
        Limb xa = approximate(a, length);
        Limb xb = approximate(b, length);
        std::int64_t f0 = 1, g0 = 0, f1 = 0, g1 = 1;
        for (unsigned step = 0; step < InverseSteps; ++step) {
            if ((xa & 1) != 0) {
                if (xa < xb) {
                    std::swap(xa, xb);
                    std::swap(f0, f1);
                    std::swap(g0, g1);
                }
                xa -= xb;
                f0 -= f1;
                g0 -= g1;
            }
            xa >>= 1;
            f1 *= 2;
            g1 *= 2;
        }
        // a and b only shrink: their products run over the limbs they use.
        const Size used = (length + 63) / 64;
        combine(na, a, f0, b, g0, used, t);
        halveSteps(na, used);
        if (negative(na, used + 1)) {
            negate(na, used + 1);
            f0 = -f0;
            g0 = -g0;
        }
        combine(nb, a, f1, b, g1, used, t);
        halveSteps(nb, used);
        if (negative(nb, used + 1)) {
            negate(nb, used + 1);
            f1 = -f1;
            g1 = -g1;
        }
        const Size kept = std::min(used + 1, n);
        std::copy(na, na + kept, a);
        std::copy(nb, nb + kept, b);
        combine(nu, cu, f0, cv, g0, n, t);
        reduce(nu);
        combine(na, cu, f1, cv, g1, n, t);
        reduce(na);
        std::copy(nu, nu + n, cu);
        std::copy(na, na + n, cv);
    }
    // b = gcd(x, m) = v x mod m.
    if (Kernels::Normalized(b, n) != 1 || b[0] != 1) return false;
    std::copy(cv, cv + n, r);
    return true;
}

}  // namespace wordcrypt::RSAConstTime
