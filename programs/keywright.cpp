// SPDX-License-Identifier: Apache-2.0
// keywright: round-trips a small message through a fixed toy RSA key, then
// generates a 16-word key, prints it and round-trips a random 15-word message
// through it. Takes no arguments and reads no input.

#include <cstdint>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/rsa/lines.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"

namespace {

using namespace wordcrypt;
using BigNum::BN;
using RSAGenerate::WriteNumberLine;
using RSAGenerate::WriteTextLine;

// The toy key: p = 71 and q = 43, e = 11, and d = 191, the inverse of 11
// modulo lcm(70, 42) = 210; dp = 191 mod 70, dq = 191 mod 42, and
// qinv = 38 since 38 x 43 = 1634 = 23 x 71 + 1.
constexpr std::int32_t ToyN = 3053;
constexpr std::int32_t ToyPublic = 11;
constexpr std::int32_t ToyPrivate = 191;
constexpr std::int32_t ToyP = 71;
constexpr std::int32_t ToyQ = 43;
constexpr std::int32_t ToyDp = 51;
constexpr std::int32_t ToyDq = 23;
constexpr std::int32_t ToyQinv = 38;

// 79 mod 71 = 8 is below 79 mod 43 = 36, so decryption meets m1 < m2.
constexpr std::int32_t ToyMessage = 79;

constexpr std::uint32_t KeyWords = 16;
constexpr std::uint32_t MessageWords = 15;

void writeKeyLine(const char* label, BN n, const char* exponentLabel, BN exponent) {
    Console::WriteText(label);
    BigNum::WriteBignum(n);
    Console::WriteText(exponentLabel);
    BigNum::WriteBignum(exponent);
    Console::WriteChar(')');
    Console::WriteLn();
}

void SimpleTest() {
    WriteTextLine("Simple test");
    RSAKeys::RSAKeyType key{};
    key.n = BigNum::MakeBignum(ToyN);
    key.public_ = BigNum::MakeBignum(ToyPublic);
    key.private_ = BigNum::MakeBignum(ToyPrivate);
    key.p = BigNum::MakeBignum(ToyP);
    key.q = BigNum::MakeBignum(ToyQ);
    key.dp = BigNum::MakeBignum(ToyDp);
    key.dq = BigNum::MakeBignum(ToyDq);
    key.qinv = BigNum::MakeBignum(ToyQinv);
    writeKeyLine("The public key is (n = ", key.n, ", e = ", key.public_);
    writeKeyLine("The private key is (n = ", key.n, ", d = ", key.private_);

    BN message = BigNum::MakeBignum(ToyMessage);
    WriteNumberLine("message = ", message);
    BN ciphertext = RSA::Encrypt(message, key);
    WriteNumberLine("ciphertext = ", ciphertext);
    BN result = RSA::Decrypt(ciphertext, key);
    WriteNumberLine("decrypted message = ", result);

    BigNum::Discard(result);
    BigNum::Discard(ciphertext);
    BigNum::Discard(message);
    RSAKeys::DiscardKey(key);
    WriteTextLine("========================================");
}

void MainTest() {
    WriteTextLine("Generating a key, please be patient");
    const RSAKeys::RSAKeyType key = RSAGenerate::RSA_Generate(KeyWords);
    WriteTextLine("The public key is");
    WriteNumberLine("n ", key.n);
    WriteNumberLine("e ", key.public_);
    WriteTextLine("The private key is");
    WriteNumberLine("n ", key.n);
    WriteNumberLine("d ", key.private_);

    WriteTextLine("ENCRYPTION EXAMPLE");
    BN message = BigNum::Rand(MessageWords);
    WriteNumberLine("text ", message);
    BN ciphertext = RSA::Encrypt(message, key);
    WriteNumberLine("encr ", ciphertext);
    BN result = RSA::Decrypt(ciphertext, key);
    WriteNumberLine("decr ", result);

    BigNum::Discard(result);
    BigNum::Discard(ciphertext);
    BigNum::Discard(message);
    RSAKeys::DiscardKey(key);
}

}  // namespace

int main() {
    RSAGenerate::Init();
    RSAKeys::Init();
    RSA::Init();
    BigNum::Init();
    SimpleTest();
    MainTest();
    // Output that did not reach standard output ends the run with status 1.
    return Console::FlushChecked() ? 0 : 1;
}
