/*
 * Builds an RSA key from two random primes, together with the integer arithmetic this needs.
 * Generation multiplies the primes into n, takes the lcm of their predecessors as lambda, inverts
 * the public exponent modulo lambda to get d, then derives the two remainders and the inverse that
 * CRT decryption uses. Numbers are released by hand: the helpers return new ones, and the finished
 * key hands its eight to the caller.
 */
#include "rsa/rsagenerate.hpp"

#include <utility>

#include "bignum/bignum.hpp"
#include "bignum/divide_keep.hpp"
#include "platform/console.hpp"
#include "platform/stop.hpp"
#include "primes/primes.hpp"
#include "rsa/lines.hpp"
#include "rsa/rsagenerate_internal.hpp"
#include "rsa/rsakeys.hpp"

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
    BN big = CopyBN(a);
    BN small = CopyBN(b);
    if (Cmp(big, small) < 0) std::swap(big, small);
    while (!IsZero(small)) {
        BN r = DivideKeepRemainder(big, small);
        Discard(big);
        big = small;
        small = r;
    }
    Discard(small);
    return big;
}

BN exgcd(BN a, BN m) {
    BN oldR = CopyBN(a);
    BN R = CopyBN(m);
    BN xold = MakeBignum(1);
    BN x = MakeBignum(0);
    // Each pass keeps oldR congruent to xold * a and R to x * a modulo m, so when newR reaches
    // zero, x belongs to the last nonzero remainder, the gcd. For a = 11 and m = 210 the quotients
    // are 0, 19 and 11, and x runs 0, 1, -19.
    for (;;) {
        BN Q = nullptr;
        BN newR = nullptr;
        Divide(oldR, R, Q, newR);
        BN product = Prod(Q, x);
        BN xnew = Diff(xold, product);
        Discard(product);
        Discard(Q);
        if (IsZero(newR)) {
            Discard(oldR);
            Discard(R);
            Discard(newR);
            Discard(xold);
            Discard(xnew);
            return x;
        }
        // R and x are handed on below, so only the values they replace are released.
        Discard(oldR);
        Discard(xold);
        oldR = R;
        R = newR;
        xold = x;
        x = xnew;
    }
}

BN Inverse(BN a, BN m) {
    BN x = exgcd(a, m);
    if (Sign(x) >= 0) return x;
    // One addition is enough because x lies above -m: with m = 210, -19 becomes 191.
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

RSAKeys::RSAKeyType RSA_Generate(std::uint32_t keylength) {
    // A length of 1 would leave p with zero words.
    if (keylength < 2) fail("ERROR: specified key size is too small.");
    Console::WriteText("key length is ");
    WriteCard(keylength);
    Console::WriteLn();

    WriteTextLine("Looking for first prime");
    BN p = Primes::RandomPrime(keylength / 2);
    WriteTextLine("Looking for second prime");
    // q takes the extra word of an odd length: 5 splits into 2 and 3.
    BN q = Primes::RandomPrime(keylength - keylength / 2);
    WriteTextLine("We have chosen two random primes,");
    WriteNumberLine("p = ", p);
    WriteNumberLine("q = ", q);

    BN n = Prod(p, q);
    BN pm1 = predecessor(p);
    BN qm1 = predecessor(q);
    BN lambda = lcm(pm1, qm1);
    BN e = MakeBignum(PublicExponent);

    // 65537 is prime, so the gcd is 1 unless 65537 divides p - 1 or q - 1.
    BN temp = gcd(e, lambda);
    Decr(temp);
    if (!IsZero(temp)) fail("Poorly chosen e. Try again.");
    Discard(temp);

    BN d = Inverse(e, lambda);
    Discard(lambda);
    BN dp = DivideKeepRemainder(d, pm1);
    BN dq = DivideKeepRemainder(d, qm1);
    BN qinv = Inverse(q, p);
    Discard(pm1);
    Discard(qm1);
    return RSAKeys::RSAKeyType{n, e, d, p, q, dp, dq, qinv};
}

}  // namespace wordcrypt::RSAGenerate
