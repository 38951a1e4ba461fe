// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/rsakey.hpp"

#include <exception>
#include <stdexcept>
#include <string>

#include "wordcrypt/cxx/cxx_internal.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate_internal.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"

namespace wordcrypt {

namespace {

// The number is copied first because adopt takes ownership, while the p and q given to the
// progress callback still belong to the generator.
std::string decimal(BigNum::BN value) { return Number::adopt(BigNum::CopyBN(value)).to_string(); }

void checkBelowModulus(const Number& x, const Number& n, const char* what) {
    // A key moved from holds Numbers without records (zero); a key never has n = 0.
    if (n.empty()) throw std::logic_error(std::string("wordcrypt::RsaKey::") + what + ": the key was moved from");
    // Zero is accepted and n itself is not: for n = 33 the values 0 to 32 pass.
    if (x.sign() < 0 || x >= n) throw std::domain_error(std::string("wordcrypt::RsaKey::") + what + ": outside [0, n)");
}

// A key moved from holds empty Numbers; the error names the key's operation
// rather than Number's.
void checkHeld(const Number& n, const char* what) {
    if (n.empty()) throw std::logic_error(std::string("wordcrypt::RsaKey::") + what + ": used while empty (moved from)");
}

}  // namespace

// After this the Numbers own the records of k, so the caller must not discard k as well.
RsaKey::RsaKey(const RSAKeys::RSAKeyType& k)
    : n_(Number::adopt(k.n)),
      e_(Number::adopt(k.public_)),
      d_(Number::adopt(k.private_)),
      p_(Number::adopt(k.p)),
      q_(Number::adopt(k.q)),
      dp_(Number::adopt(k.dp)),
      dq_(Number::adopt(k.dq)),
      qinv_(Number::adopt(k.qinv)) {}

RsaKey RsaKey::generate(std::uint32_t words, const Progress& progress) {
    if (words < 2) throw std::invalid_argument("wordcrypt::RsaKey::generate: fewer than 2 words");
    cxx::StartRsa();
    // The module cannot unwind: an exception from `progress` (or from making
    // its lines) is held until GenerateKey has returned, and no line is
    // passed on after it.
    std::exception_ptr failure;
    const auto tell = [&failure](const auto& lines) {
        // Once a line has failed the later ones are skipped, which also keeps the first exception
        // from being replaced.
        if (failure) return;
        try {
            lines();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    RSAGenerate::Progress report;
    if (progress) {
        // The references to progress and tell stay valid because report is called only while
        // generate is running. Without a progress function report stays empty.
        report = [&progress, &tell, words](RSAGenerate::Step step, BigNum::BN p, BigNum::BN q) {
            tell([&] {
                switch (step) {
                    case RSAGenerate::Step::SeekingFirstPrime:
                        progress("key length is " + std::to_string(words));
                        progress("Looking for first prime");
                        break;
                    case RSAGenerate::Step::SeekingSecondPrime:
                        progress("Looking for second prime");
                        break;
                    case RSAGenerate::Step::PrimesChosen:
                        progress("We have chosen two random primes,");
                        progress("p = " + decimal(p));
                        progress("q = " + decimal(q));
                        break;
                }
            });
        };
    }
    for (;;) {
        const RSAGenerate::Generated made = RSAGenerate::GenerateKey(words, report);
        // This is tested before the outcome, since a key may have been made although a line
        // failed. No RsaKey has taken over its numbers at this point, so they are released here
        // before the exception goes on.
        if (failure) {
            RSAKeys::DiscardKey(made.key);
            std::rethrow_exception(failure);
        }
        // Any outcome other than Made goes round the loop again for new primes; there is no limit
        // on the attempts.
        if (made.outcome == RSAGenerate::Outcome::Made) return RsaKey(made.key);
        if (progress) progress("Poorly chosen e. Try again.");
    }
}

Number RsaKey::encrypt(const Number& m) const {
    checkHeld(n_, "encrypt");
    checkBelowModulus(m, n_, "encrypt");
    // k only borrows the handles of this key, and the Numbers keep ownership. Encryption is given
    // n and e; the other fields stay zero-initialised.
    RSAKeys::RSAKeyType k{};
    k.n = n_.handle();
    k.public_ = e_.handle();
    return Number::adopt(RSA::Encrypt(m.handle(), k));
}

Number RsaKey::decrypt(const Number& c) const {
    checkHeld(n_, "decrypt");
    checkBelowModulus(c, n_, "decrypt");
    // The values are matched by position, so their order must follow the fields of RSAKeyType. As
    // in encrypt, the handles are borrowed and only the result is adopted.
    const RSAKeys::RSAKeyType k{n_.handle(), e_.handle(), d_.handle(), p_.handle(),
                                q_.handle(), dp_.handle(), dq_.handle(), qinv_.handle()};
    return Number::adopt(RSA::Decrypt(c.handle(), k));
}

}  // namespace wordcrypt
