#include "rsa/rsagenerate.hpp"

#include <utility>

#include "bignum/bignum.hpp"
#include "platform/console.hpp"
#include "platform/stop.hpp"
#include "primes/primes.hpp"
#include "rsa/rsagenerate_internal.hpp"
#include "rsa/rsakeys.hpp"

namespace wordcrypt::RSAGenerate {

using namespace BigNum;

namespace {

bool initialised = false;

constexpr std::int32_t PublicExponent = 65537;
constexpr int FailureStatus = 9;

[[noreturn]] void fail(const char* message) {
    Console::WriteText(message);
    Console::WriteLn();
    Stop::Halt(FailureStatus);
}

void writeLine(const char* text) {
    Console::WriteText(text);
    Console::WriteLn();
}

void writeNumberLine(const char* label, BN value) {
    Console::WriteText(label);
    WriteBignum(value);
    Console::WriteLn();
}

// A copy of a, decremented.
BN predecessor(BN a) {
    BN result = CopyBN(a);
    Decr(result);
    return result;
}

// The remainder of a divided by b; the quotient is dropped.
BN remainder(BN a, BN b) {
    BN q = nullptr;
    BN r = nullptr;
    Divide(a, b, q, r);
    Discard(q);
    return r;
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
        BN r = remainder(big, small);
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
    BN positive = Sum(x, m);
    Discard(x);
    return positive;
}

BN lcm(BN a, BN b) {
    if (Cmp(a, b) == 0) return CopyBN(a);
    BN divisor = gcd(a, b);
    BN product = Prod(a, b);
    BN q = nullptr;
    BN r = nullptr;
    Divide(product, divisor, q, r);
    Discard(divisor);
    Discard(product);
    Discard(r);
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
    BN dp = remainder(d, pm1);
    BN dq = remainder(d, qm1);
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
                writeLine("Looking for first prime");
                break;
            case Step::SeekingSecondPrime:
                writeLine("Looking for second prime");
                break;
            case Step::PrimesChosen:
                writeLine("We have chosen two random primes,");
                writeNumberLine("p = ", p);
                writeNumberLine("q = ", q);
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
