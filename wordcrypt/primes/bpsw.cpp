// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/primes/bpsw_internal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/montgomery.hpp"
#include "wordcrypt/primes/primes_internal.hpp"

namespace wordcrypt::Primes::Bpsw {

using BigNum::LimbScratch;
using BigNum::Integer::View;
using BigNum::Kernels::Limb;
using BigNum::Kernels::Size;
using BigNum::Montgomery::Context;

namespace {

// The largest table prime, 1223; below 1229^2 a number without a table
// factor is prime.
constexpr Limb LastTablePrime = 1223;
constexpr Limb ProvenBelow = 1229 * 1229;

bool isSmall(const View& n, Limb& value) {
    if (n.n > 1) return false;
    value = n.n == 0 ? 0 : n.limbs[0];
    return true;
}

// Products of consecutive odd table primes, each below 2^64, with the index
// range they cover: one remainder per product, then one per prime.
struct Run {
    Limb product;
    std::size_t first;
    std::size_t end;
};

std::vector<Run> makeRuns() {
    std::vector<Run> runs;
    std::size_t k = 1;
    while (SmallPrimes[k] != 0) {
        Run run{1, k, k};
        while (SmallPrimes[k] != 0 && run.product <= ~Limb{0} / SmallPrimes[k]) run.product *= SmallPrimes[k++];
        run.end = k;
        runs.push_back(run);
    }
    return runs;
}

const std::vector<Run>& runs() {
    static const std::vector<Run> table = makeRuns();
    return table;
}

// True when an odd table prime divides n (n above every table prime).
bool hasTableFactor(const View& n) {
    for (const Run& run : runs()) {
        const Limb r = BigNum::Kernels::Mod1(n.limbs, n.n, run.product);
        for (std::size_t k = run.first; k < run.end; ++k) {
            if (r % SmallPrimes[k] == 0) return true;
        }
    }
    return false;
}

// The Jacobi symbol (a/m) for machine words, m odd.
int jacobi64(Limb a, Limb m) {
    int j = 1;
    a %= m;
    while (a != 0) {
        const int twos = std::countr_zero(a);
        a >>= twos;
        if ((twos & 1) != 0 && (m % 8 == 3 || m % 8 == 5)) j = -j;
        if (a % 4 == 3 && m % 4 == 3) j = -j;
        std::swap(a, m);
        a %= m;
    }
    return m == 1 ? j : 0;
}

// (D/n) for a small odd D (either sign) and an odd n > |D|: (-1/n) for the
// sign, then reciprocity (|D|/n) = (n mod |D| / |D|) (-1)^((|D|-1)/2 (n-1)/2).
int jacobiOfSmall(std::int64_t D, const View& n) {
    const auto d = static_cast<Limb>(D < 0 ? -D : D);
    int j = jacobi64(BigNum::Kernels::Mod1(n.limbs, n.n, d), d);
    if (d % 4 == 3 && n.limbs[0] % 4 == 3) j = -j;
    if (D < 0 && n.limbs[0] % 4 == 3) j = -j;
    return j;
}

// Arithmetic modulo n on values in [0, n) (in or out of the Montgomery
// domain alike).
class Ring {
public:
    explicit Ring(Context& c) : c_(c), n_(c.Limbs()) {}
    Size Limbs() const { return n_; }
    void Add(Limb* r, const Limb* a, const Limb* b) {
        const Limb carry = BigNum::Kernels::AddN(r, a, b, n_);
        if (carry != 0 || BigNum::Kernels::Cmp(r, c_.Modulus(), n_) >= 0) BigNum::Kernels::SubN(r, r, c_.Modulus(), n_);
    }
    void Sub(Limb* r, const Limb* a, const Limb* b) {
        if (BigNum::Kernels::SubN(r, a, b, n_) != 0) BigNum::Kernels::AddN(r, r, c_.Modulus(), n_);
    }
    // r := a / 2 modulo the odd n: (a + n) / 2 for an odd a.
    void Halve(Limb* r, const Limb* a) {
        Limb carry = 0;
        if ((a[0] & 1) != 0) {
            carry = BigNum::Kernels::AddN(r, a, c_.Modulus(), n_);
        } else if (r != a) {
            std::memcpy(r, a, n_ * sizeof(Limb));
        }
        BigNum::Kernels::RShift(r, r, n_, 1);
        r[n_ - 1] |= carry << 63;
    }
    // r := the domain value of the small signed value v.
    void Small(Limb* r, std::int64_t v) {
        const Limb magnitude = static_cast<Limb>(v < 0 ? -v : v);
        c_.ToMont(r, &magnitude, 1);
        if (v < 0 && BigNum::Kernels::Normalized(r, n_) != 0) BigNum::Kernels::SubN(r, c_.Modulus(), r, n_);
    }
    bool IsZero(const Limb* a) const { return BigNum::Kernels::Normalized(a, n_) == 0; }
    // r := -a.
    void Negate(Limb* r, const Limb* a) {
        if (IsZero(a)) {
            std::fill(r, r + n_, Limb{0});
        } else {
            BigNum::Kernels::SubN(r, c_.Modulus(), a, n_);
        }
    }
    // r := m a for a small m >= 1 (a domain value times a plain integer is
    // the domain value of the product): one product pass and one remainder
    // of n + 1 limbs, in place of a Montgomery product. spare has n + 1 limbs.
    void MulSmall(Limb* r, const Limb* a, Limb m, Limb* spare) {
        if (m == 1) {
            if (r != a) std::memcpy(r, a, n_ * sizeof(Limb));
            return;
        }
        spare[n_] = BigNum::Kernels::Mul1(spare, a, n_, m);
        BigNum::Integer::DivideLimbs(nullptr, r, spare, n_ + 1, c_.Modulus(), n_);
    }

private:
    Context& c_;
    Size n_;
};

// The Montgomery context of n with its storage and scratch.
class Modulus {
public:
    Modulus(const View& n, Size extra)
        : n_(n.n),
          block_(Context::StorageLimbs(n.n) + extra),
          context_(n.limbs, n.n, block_.get()),
          extra_(block_.get() + Context::StorageLimbs(n.n)) {}
    Context& context() { return context_; }
    Limb* extra() { return extra_; }
    Size limbs() const { return n_; }

private:
    Size n_;
    LimbScratch block_;
    Context context_;
    Limb* extra_;
};

// n - 1 = 2^s d with d odd: d into `d` (n limbs), s returned; n odd > 1.
Size splitPredecessor(const View& n, Limb* d) {
    std::memcpy(d, n.limbs, n.n * sizeof(Limb));
    d[0] -= 1;  // n is odd: no borrow
    Size s = 0;
    Size i = 0;
    while (d[i] == 0) {
        s += 64;
        ++i;
    }
    s += static_cast<Size>(std::countr_zero(d[i]));
    const Size whole = s / 64;
    std::memmove(d, d + whole, (n.n - whole) * sizeof(Limb));
    std::fill(d + n.n - whole, d + n.n, Limb{0});
    if (s % 64 != 0) BigNum::Kernels::RShift(d, d, n.n, static_cast<unsigned>(s % 64));
    return s;
}

// The strong test to base a (a[0 .. n-1] in [2, n - 2], out of the domain;
// nullptr for base 2, by TwoToThe).
bool strongTest(Modulus& mod, const View& n, const Limb* d, Size dn, Size s, const Limb* a) {
    Context& c = mod.context();
    const Size k = n.n;
    Limb* const x = mod.extra();
    Limb* const scratch = x + k;
    if (a == nullptr) {
        c.TwoToThe(x, d, dn);
    } else {
        Limb* const base = scratch;
        c.ToMont(base, a, k);
        c.PowerInDomain(x, base, d, dn, base + k);
    }
    if (BigNum::Kernels::Cmp(x, c.One(), k) == 0 || BigNum::Kernels::Cmp(x, c.MinusOne(), k) == 0) return true;
    for (Size r = 1; r < s; ++r) {
        c.Sqr(x, x);
        if (BigNum::Kernels::Cmp(x, c.MinusOne(), k) == 0) return true;
        if (BigNum::Kernels::Cmp(x, c.One(), k) == 0) return false;
    }
    return false;
}

Size powerScratch(Size n) { return 2 * n + Context::PowerScratch(n, 64 * n); }

// splitmix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", 2014), seeded from n's limbs.
class Bases {
public:
    explicit Bases(const View& n) : state_(0x9E3779B97F4A7C15 ^ n.n) {
        for (Size i = 0; i < n.n; ++i) state_ = mix(state_ ^ n.limbs[i]);
    }
    Limb Next() { return mix(state_ += 0x9E3779B97F4A7C15); }

private:
    static Limb mix(Limb z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    Limb state_;
};

// The strong Lucas test in the Montgomery domain of n, with the doubling
// formulas U(2k) = U(k) V(k), V(2k) = V(k)^2 - 2 Q^k and the steps
// U(k+1) = (P U(k) + V(k)) / 2, V(k+1) = (D U(k) + P V(k)) / 2 (P = 1), over
// the bits of d for n + 1 = 2^s d; n passes when U(d) = 0 or
// V(d 2^r) = 0 for some r < s.
bool strongLucasWith(const View& n, std::int64_t D) {
    const Size k = n.n;
    const std::int64_t Q = (1 - D) / 4;
    const auto absD = static_cast<Limb>(D < 0 ? -D : D);
    const auto absQ = static_cast<Limb>(Q < 0 ? -Q : Q);
    Modulus mod(n, 7 * k + 2);
    Context& c = mod.context();
    Ring ring(c);
    Limb* const d = mod.extra();
    Limb* const u = d + k + 1;
    Limb* const v = u + k;
    Limb* const qk = v + k;
    Limb* const t = qk + k;
    Limb* const t2 = t + k;
    Limb* const spare = t2 + k;  // k + 1 limbs
    // d = (n + 1) / 2^s.
    std::memcpy(d, n.limbs, k * sizeof(Limb));
    d[k] = BigNum::Kernels::Add1(d, d, k, 1);
    Size s = 0;
    while (d[s / 64] == 0) s += 64;
    s += static_cast<Size>(std::countr_zero(d[s / 64]));
    const Size whole = s / 64;
    std::memmove(d, d + whole, (k + 1 - whole) * sizeof(Limb));
    std::fill(d + k + 1 - whole, d + k + 1, Limb{0});
    if (s % 64 != 0) BigNum::Kernels::RShift(d, d, k + 1, static_cast<unsigned>(s % 64));
    const Size dn = BigNum::Kernels::Normalized(d, k + 1);
    const Size bits = 64 * dn - static_cast<Size>(std::countl_zero(d[dn - 1]));

    std::memcpy(u, c.One(), k * sizeof(Limb));  // U(1) = 1
    std::memcpy(v, c.One(), k * sizeof(Limb));  // V(1) = P = 1
    ring.Small(qk, Q);                          // Q^1
    // Q^(2k) = (Q^k)^2; for Q = -1 (D = 5) every Q^k is 1 or -1, whose square is 1.
    const auto squareQk = [&] {
        if (absQ == 1) {
            std::memcpy(qk, c.One(), k * sizeof(Limb));
        } else {
            c.Sqr(qk, qk);
        }
    };
    for (Size i = bits - 1; i-- > 0;) {
        c.Mul(u, u, v);
        c.Sqr(v, v);
        ring.Sub(v, v, qk);
        ring.Sub(v, v, qk);
        squareQk();
        if (((d[i / 64] >> (i % 64)) & 1) != 0) {
            // t = U + V, v = D U + V, each halved; D and Q are small, so
            // their products are by plain integers.
            ring.Add(t, u, v);
            ring.MulSmall(t2, u, absD, spare);
            if (D < 0) {
                ring.Sub(v, v, t2);
            } else {
                ring.Add(v, t2, v);
            }
            ring.Halve(u, t);
            ring.Halve(v, v);
            ring.MulSmall(qk, qk, absQ, spare);
            if (Q < 0) ring.Negate(qk, qk);
        }
    }
    if (ring.IsZero(u) || ring.IsZero(v)) return true;
    for (Size r = 1; r < s; ++r) {
        c.Sqr(v, v);
        ring.Sub(v, v, qk);
        ring.Sub(v, v, qk);
        if (ring.IsZero(v)) return true;
        squareQk();
    }
    return false;
}

// Selfridge's D, the first of 5, -7, 9, -11, ... with (D/n) = -1, and the
// test with it. A square would never give -1, so after a few D the square
// is checked; (D/n) = 0 shows a factor of n, which lies above every |D|.
bool lucasPasses(const View& n) {
    for (std::int64_t D = 5, tries = 0;; D = D > 0 ? -(D + 2) : -D + 2, ++tries) {
        if (tries == 8 && BigNum::Integer::IsPerfectSquare(n)) return false;
        const int j = jacobiOfSmall(D, n);
        if (j == 0) return false;
        if (j == -1) return strongLucasWith(n, D);
    }
}

bool millerRabinRounds(const View& n, std::uint32_t rounds) {
    if (rounds == 0) return true;
    const Size k = n.n;
    Modulus mod(n, 3 * k + powerScratch(k));
    Limb* const d = mod.extra() + powerScratch(k);
    Limb* const a = d + k;
    Limb* const range = a + k;
    const Size s = splitPredecessor(n, d);
    const Size dn = BigNum::Kernels::Normalized(d, k);
    // range = n - 3; a base is 2 + (random mod (n - 3)).
    BigNum::Kernels::Sub1(range, n.limbs, k, 3);
    const Size rn = BigNum::Kernels::Normalized(range, k);
    Bases bases(n);
    LimbScratch random(k);
    for (std::uint32_t round = 0; round < rounds; ++round) {
        for (Size i = 0; i < k; ++i) random.get()[i] = bases.Next();
        std::fill(a, a + k, Limb{0});
        BigNum::Integer::DivideLimbs(nullptr, a, random.get(), k, range, rn);
        BigNum::Kernels::Add1(a, a, k, 2);
        if (!strongTest(mod, n, d, dn, s, a)) return false;
    }
    return true;
}

}  // namespace

bool StrongLucas(const View& n) { return lucasPasses(n); }

bool IsProbablePrime(const View& n, std::uint32_t rounds) {
    if (n.negative) return false;
    Limb small = 0;
    if (isSmall(n, small)) {
        if (small < 2) return false;
        if (small <= LastTablePrime) return std::find(SmallPrimes.begin(), SmallPrimes.end() - 1, small) != SmallPrimes.end() - 1;
    }
    if ((n.limbs[0] & 1) == 0 || hasTableFactor(n)) return false;
    if (isSmall(n, small) && small < ProvenBelow) return true;
    {
        const Size k = n.n;
        Modulus mod(n, k + powerScratch(k));
        Limb* const d = mod.extra() + powerScratch(k);
        const Size s = splitPredecessor(n, d);
        if (!strongTest(mod, n, d, BigNum::Kernels::Normalized(d, k), s, nullptr)) return false;
    }
    return lucasPasses(n) && millerRabinRounds(n, rounds);
}

BigNum::BN NextPrime(const View& n, std::uint32_t rounds) {
    const Limb two = 2;
    Limb small = 0;
    if (n.negative || (isSmall(n, small) && small < 2)) return BigNum::NewFromLimbs(&two, 1, false);
    // Candidates n + 1, then odd ones stepping by 2, sieved by the residues
    // modulo the odd table primes, which step along with them.
    const Size room = n.n + 1;
    LimbScratch block(room);
    Limb* const c = block.get();
    std::memcpy(c, n.limbs, n.n * sizeof(Limb));
    c[n.n] = BigNum::Kernels::Add1(c, c, n.n, 1);
    if ((c[0] & 1) == 0) BigNum::Kernels::Add1(c, c, room, 1);
    std::array<std::uint32_t, SmallPrimes.size()> residues{};
    const auto view = [&] { return View{c, BigNum::Kernels::Normalized(c, room), false}; };
    for (const Run& run : runs()) {
        const View v = view();
        const Limb r = BigNum::Kernels::Mod1(v.limbs, v.n, run.product);
        for (std::size_t k = run.first; k < run.end; ++k) residues[k] = static_cast<std::uint32_t>(r % SmallPrimes[k]);
    }
    for (;;) {
        const View v = view();
        bool sieved = false;
        for (std::size_t k = 1; SmallPrimes[k] != 0; ++k) {
            // A residue 0 is a factor, unless the candidate is that prime.
            if (residues[k] == 0 && !(v.n == 1 && v.limbs[0] == SmallPrimes[k])) {
                sieved = true;
                break;
            }
        }
        if (!sieved && IsProbablePrime(v, rounds)) return BigNum::NewFromLimbs(v.limbs, v.n, false);
        BigNum::Kernels::Add1(c, c, room, 2);
        for (std::size_t k = 1; SmallPrimes[k] != 0; ++k) {
            residues[k] += 2;
            if (residues[k] >= SmallPrimes[k]) residues[k] -= SmallPrimes[k];
        }
    }
}

}  // namespace wordcrypt::Primes::Bpsw
