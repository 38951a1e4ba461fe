// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/rsa/rsagenerate.hpp"

#include <algorithm>
#include <utility>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/divide_keep.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/stop.hpp"
#include "wordcrypt/primes/primes.hpp"
#include "wordcrypt/rsa/lines.hpp"
#include "wordcrypt/rsa/rsagenerate_internal.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"

namespace wordcrypt::RSAGenerate {

using namespace BigNum;

namespace {

bool initialised = false;

constexpr std::int32_t PublicExponent = 65537;
constexpr int FailureStatus = 9;

[[noreturn]] void fail(const char* message) {
    WriteTextLine(message);
    Stop::Halt(FailureStatus);
}

// A copy of a, decremented.
BN predecessor(BN a) {
    BN result = CopyBN(a);
    Decr(result);
    return result;
}

// Euclid's algorithms run on bare limbs (bignum/kernels.hpp) in one heap
// block: no number is made until the result.
using Kernels::Limb;
using Kernels::Size;

// A natural number in a limb array: n limbs in use, the top one non-zero
// (n = 0 for zero). The array has room for the largest value of its call.
struct Natural {
    Limb* limbs;
    Size n;
};

// The magnitude of A in `room`.
Natural load(BN A, Limb* room) {
    const BNrecord& a = Deref(A);
    Kernels::LoadLimbs(a.val, a.nwords, room);
    return Natural{room, Kernels::Normalized(room, Kernels::LimbsFor(a.nwords))};
}

// Limbs that the magnitudes of A and B take.
Size limbsOf(BN A, BN B) { return Kernels::LimbsFor(Deref(A).nwords) + Kernels::LimbsFor(Deref(B).nwords); }

// A new number of x's value, negative when `negative` and x is not zero.
BN numberOf(Natural x, bool negative) { return NewFromLimbs(x.limbs, x.n, negative && x.n != 0); }

// r := a mod d and, when q is given, q := a div d, for d != 0; r and q are
// arrays apart from a, d and each other, scratch has DivScratch(a.n, d.n).
void divide(Natural a, Natural d, Natural* q, Natural& r, Limb* scratch) {
    if (a.n < d.n) {
        std::copy(a.limbs, a.limbs + a.n, r.limbs);
        r.n = a.n;
        if (q != nullptr) q->n = 0;
        return;
    }
    if (d.n == 1) {
        Limb* const quotient = q != nullptr ? q->limbs : scratch;
        r.limbs[0] = Kernels::DivRem1(quotient, a.limbs, a.n, d.limbs[0]);
        r.n = r.limbs[0] != 0 ? 1 : 0;
    } else {
        if (q != nullptr) {
            Kernels::DivRem(q->limbs, r.limbs, a.limbs, a.n, d.limbs, d.n, scratch);
        } else {
            Kernels::Mod(r.limbs, a.limbs, a.n, d.limbs, d.n, scratch);
        }
        r.n = Kernels::Normalized(r.limbs, d.n);
    }
    if (q != nullptr) q->n = Kernels::Normalized(q->limbs, a.n - d.n + 1);
}

// r := s + q x, where `product` has room for q x.
void addProduct(Natural& r, Natural s, Natural q, Natural x, Limb* product) {
    Size pn = 0;
    if (q.n != 0 && x.n != 0) {
        if (q.n >= x.n) {
            Kernels::MulBasecase(product, q.limbs, q.n, x.limbs, x.n);
        } else {
            Kernels::MulBasecase(product, x.limbs, x.n, q.limbs, q.n);
        }
        pn = Kernels::Normalized(product, q.n + x.n);
    }
    const Natural longer = pn >= s.n ? Natural{product, pn} : s;
    const Natural shorter = pn >= s.n ? s : Natural{product, pn};
    if (longer.n == 0) {
        r.n = 0;
        return;
    }
    r.limbs[longer.n] = Kernels::Add(r.limbs, longer.limbs, longer.n, shorter.limbs, shorter.n);
    r.n = Kernels::Normalized(r.limbs, longer.n + 1);
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    Primes::Init();
    BigNum::Init();
    RSAKeys::Init();
}

void WriteCard(std::uint32_t N) {
    if (N > 9) WriteCard(N / 10);
    Console::WriteChar(static_cast<char>('0' + N % 10));
}

BN gcd(BN a, BN b) {
    if (Cmp(a, b) == 0) return CopyBN(a);
    const Size room = limbsOf(a, b);
    LimbScratch block(3 * room + Kernels::DivScratch(room, room));
    Natural big = load(a, block.get());
    Natural small = load(b, big.limbs + room);
    Natural spare{small.limbs + room, 0};
    Limb* const scratch = spare.limbs + room;
    if (big.n < small.n || (big.n == small.n && Kernels::Cmp(big.limbs, small.limbs, big.n) < 0)) {
        std::swap(big, small);
    }
    while (small.n != 0) {
        divide(big, small, nullptr, spare, scratch);
        std::swap(big, small);
        std::swap(small, spare);
    }
    return numberOf(big, false);
}

// The coefficients of a alternate in sign after the first two (1 and 0),
// so xnew = xold - Q x has the magnitude |xold| + Q |x| and the sign of
// xold when x is 0, otherwise the sign opposite to x's.
BN exgcd(BN a, BN m) {
    const Size room = limbsOf(a, m) + 2;
    LimbScratch block(8 * room + Kernels::DivScratch(room, room));
    Limb* next = block.get();
    const auto take = [&next, room] {
        Limb* const limbs = next;
        next += room;
        return Natural{limbs, 0};
    };
    Natural oldR = load(a, take().limbs);
    Natural R = load(m, take().limbs);
    Natural newR = take();
    Natural Q = take();
    Natural xold = take();
    Natural x = take();
    Natural xnew = take();
    Limb* const product = take().limbs;
    Limb* const scratch = next;
    xold.limbs[0] = 1;
    xold.n = 1;
    bool xoldNegative = false;
    bool xNegative = false;
    for (;;) {
        divide(oldR, R, &Q, newR, scratch);
        if (newR.n == 0) return numberOf(x, xNegative);
        addProduct(xnew, xold, Q, x, product);
        const bool xnewNegative = x.n == 0 ? xoldNegative : !xNegative;
        std::swap(oldR, R);
        std::swap(R, newR);
        std::swap(xold, x);
        std::swap(x, xnew);
        xoldNegative = xNegative;
        xNegative = xnewNegative;
    }
}

BN Inverse(BN a, BN m) {
    BN x = exgcd(a, m);
    if (Sign(x) >= 0) return x;
    BN positive = Sum(x, m);
    Discard(x);
    return positive;
}

BN lcm(BN a, BN b) {
    if (Cmp(a, b) == 0) return CopyBN(a);
    BN divisor = gcd(a, b);
    BN product = Prod(a, b);
    BN q = DivideKeepQuotient(product, divisor);
    Discard(divisor);
    Discard(product);
    return q;
}

Generated GenerateKey(std::uint32_t keylength, const Progress& progress) {
    const auto report = [&progress](Step step, BN p, BN q) {
        if (progress) progress(step, p, q);
    };
    if (keylength < 2) return {Outcome::TooShort, {}};

    report(Step::SeekingFirstPrime, nullptr, nullptr);
    BN p = Primes::RandomPrime(keylength / 2);
    report(Step::SeekingSecondPrime, nullptr, nullptr);
    BN q = Primes::RandomPrime(keylength - keylength / 2);
    report(Step::PrimesChosen, p, q);

    BN n = Prod(p, q);
    BN pm1 = predecessor(p);
    BN qm1 = predecessor(q);
    BN lambda = lcm(pm1, qm1);
    BN e = MakeBignum(PublicExponent);

    // 65537 is prime, so the gcd is 1 unless 65537 divides p - 1 or q - 1.
    BN temp = gcd(e, lambda);
    Decr(temp);
    const bool poorlyChosen = !IsZero(temp);
    Discard(temp);
    if (poorlyChosen) {
        for (BN* made : {&n, &e, &p, &q, &pm1, &qm1, &lambda}) Discard(*made);
        return {Outcome::PoorlyChosenE, {}};
    }

    BN d = Inverse(e, lambda);
    Discard(lambda);
    BN dp = DivideKeepRemainder(d, pm1);
    BN dq = DivideKeepRemainder(d, qm1);
    BN qinv = Inverse(q, p);
    Discard(pm1);
    Discard(qm1);
    return {Outcome::Made, RSAKeys::RSAKeyType{n, e, d, p, q, dp, dq, qinv}};
}

RSAKeys::RSAKeyType RSA_Generate(std::uint32_t keylength) {
    const auto writeProgress = [keylength](Step step, BN p, BN q) {
        switch (step) {
            case Step::SeekingFirstPrime:
                Console::WriteText("key length is ");
                WriteCard(keylength);
                Console::WriteLn();
                WriteTextLine("Looking for first prime");
                break;
            case Step::SeekingSecondPrime:
                WriteTextLine("Looking for second prime");
                break;
            case Step::PrimesChosen:
                WriteTextLine("We have chosen two random primes,");
                WriteNumberLine("p = ", p);
                WriteNumberLine("q = ", q);
                break;
        }
    };
    const Generated generated = GenerateKey(keylength, writeProgress);
    switch (generated.outcome) {
        case Outcome::TooShort:
            fail("ERROR: specified key size is too small.");
        case Outcome::PoorlyChosenE:
            fail("Poorly chosen e. Try again.");
        case Outcome::Made:
            break;
    }
    return generated.key;
}

}  // namespace wordcrypt::RSAGenerate
