// SPDX-License-Identifier: Apache-2.0
// wordcrypt::RsaKey: an RSA key (e = 65537) that owns its eight numbers (the
// module's RSAKeys::RSAKeyType: n, e, d, p, q and the CRT values dp, dq,
// qinv). A copy copies all eight. A key moved from holds Numbers without
// records (zero): its accessors return them, and encrypt and decrypt throw
// std::logic_error.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "wordcrypt/cxx/number.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

class RsaKey {
public:
    // Receives the progress lines of key generation, without line ends.
    using Progress = std::function<void(std::string_view line)>;

    // A new key of `words` 32-bit words (RSAGenerate::RSA_Generate's key:
    // primes of words / 2 and words - words / 2 words, d modulo
    // lcm(p - 1, q - 1), the CRT values). Where the module stops the process
    // because 65537 divides p - 1 or q - 1, this draws two new primes and
    // tries again, as often as needed. Writes nothing; `progress`, when
    // given, receives the lines the module writes ("key length is 8",
    // "Looking for first prime", "Looking for second prime", "We have chosen
    // two random primes,", "p = ...", "q = ...", the numbers in full) and,
    // before each retry, "Poorly chosen e. Try again.". Throws
    // std::invalid_argument for fewer than 2 words (the module stops). An
    // exception thrown by `progress` ends the generation: the numbers made so
    // far are released and the exception is passed on.
    static RsaKey generate(std::uint32_t words, const Progress& progress = {});

    // m^e mod n for 0 <= m < n. Throws std::domain_error for any other m
    // (the module would encrypt m mod n, which decrypt cannot give back, or
    // a negative m to a negative result).
    Number encrypt(const Number& m) const;
    // c^d mod n by the Chinese remainder theorem, for 0 <= c < n. Throws
    // std::domain_error for any other c (outside it the module's result is
    // not c^d mod n).
    Number decrypt(const Number& c) const;

    const Number& n() const { return n_; }
    const Number& e() const { return e_; }
    const Number& d() const { return d_; }
    const Number& p() const { return p_; }
    const Number& q() const { return q_; }

private:
    // Takes over the eight numbers of k.
    explicit RsaKey(const RSAKeys::RSAKeyType& k);

    Number n_, e_, d_, p_, q_, dp_, dq_, qinv_;
};

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
