// SPDX-License-Identifier: Apache-2.0
// Round trips through AES-CBC with padding and through a fresh RSA key, by the
// module interface and by the C++ interface, in a project that has its own
// platform/ and support/ headers.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "support/types.hpp"
#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"
#include "wordcrypt/version.hpp"
#include "wordcrypt/wordcrypt.hpp"

namespace {

using namespace wordcrypt;

// Takes known data through encryption and decryption three ways and reports whether it came back
// unchanged. Each round trip yields a bool, main gathers them in an Outcome, adds a comparison of
// version strings, prints one line and turns the whole into the exit status. The module calls work
// on contexts, numbers and keys that the caller finishes or discards by hand, while the C++ calls
// leave that to destructors.
bool aesRoundTrip() {
    const std::array<std::uint8_t, 32> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const std::array<std::uint8_t, 16> iv{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    std::vector<std::uint8_t> message(45);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7);

    std::vector<std::uint8_t> cipher(48);
    std::uint32_t outpos = 0;
    AES::AEScontext enc = AES::AES_CBCopen(false, true, 256, key, iv);
    AES::AESprocess(enc, 20, std::span(message).first(20), cipher, outpos);
    AES::AESprocess(enc, 25, std::span(message).subspan(20), cipher, outpos);
    AES::AESfinal(enc, cipher, outpos);
    // The 45 bytes pad to 48, the next multiple of 16. AESfinal must also have cleared the handle.
    if (outpos != 48 || enc != nullptr) return false;

    std::vector<std::uint8_t> plain(48);
    outpos = 0;
    AES::AEScontext dec = AES::AES_CBCopen(true, true, 256, key, iv);
    AES::AESprocess(dec, 48, cipher, plain, outpos);
    AES::AESfinal(dec, plain, outpos);
    // outpos should now be 45; a wrong count makes the comparison fail by length.
    plain.resize(outpos);
    return plain == message;
}

bool rsaRoundTrip() {
    RSAKeys::RSAKeyType key = RSAGenerate::RSA_Generate(4);
    BigNum::BN m = BigNum::FromDecimal("1234567890123456789");
    BigNum::BN c = RSA::Encrypt(m, key);
    BigNum::BN back = RSA::Decrypt(c, key);
    // The comparison has to come before the numbers are discarded. Decryption returns m itself
    // only because m, below 2^61, is smaller than the modulus.
    const bool ok = BigNum::Cmp(back, m) == 0;
    BigNum::Discard(m);
    BigNum::Discard(c);
    BigNum::Discard(back);
    RSAKeys::DiscardKey(key);
    return ok;
}

bool cxxRoundTrip() {
    const std::vector<std::uint8_t> key(24, 0x5a);
    const std::vector<std::uint8_t> iv(16, 0xa5);
    const std::vector<std::uint8_t> message{'w', 'o', 'r', 'd', 'c', 'r', 'y', 'p', 't'};
    const bool aes = aes_cbc_decrypt(key, iv, aes_cbc_encrypt(key, iv, message)) == message;
    bool rsa = false;
    {
        // The inner scope destroys the key and the number before live_numbers() is read below;
        // without it they would still be counted.
        const RsaKey rsaKey = RsaKey::generate(4);
        const Number m = Number::from_string("1234567890123456789");
        rsa = rsaKey.decrypt(rsaKey.encrypt(m)) == m;
    }
    return aes && rsa && live_numbers() == 0;
}

const char* verdict(bool ok) { return ok ? "ok" : "FAILED"; }

}  // namespace

int main() {
    AES::Init();
    RSAGenerate::Init();
    RSA::Init();
    // Braces evaluate from left to right, so cxxRoundTrip() takes its count of live numbers after
    // rsaRoundTrip() has discarded its own.
    const consumer::types::Outcome outcome{aesRoundTrip(), rsaRoundTrip(), cxxRoundTrip()};
    // The headers this was compiled with are those of the library it runs with.
    const bool versions = wordcrypt::version() == WORDCRYPT_VERSION_STRING;
    consumer::console::Say(std::string("consumer: AES ") + verdict(outcome.aes) + ", RSA " + verdict(outcome.rsa) +
                           ", C++ interface " + verdict(outcome.cxx) + ", version " +
                           std::string(wordcrypt::version()) + " " + verdict(versions));
    return outcome.aes && outcome.rsa && outcome.cxx && versions ? 0 : 1;
}
