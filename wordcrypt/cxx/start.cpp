// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/cxx_internal.hpp"

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/primes/primes.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"

namespace wordcrypt::cxx {

// A function-local static is initialised exactly once, and its guard makes
// other threads wait until that is done.
void StartNumbers() {
    static const bool started = (Primes::Init(), true);
    static_cast<void>(started);
}

void StartRsa() {
    static const bool started = (RSAGenerate::Init(), RSA::Init(), true);
    static_cast<void>(started);
}

void StartAes() {
    static const bool started = (AES::Init(), true);
    static_cast<void>(started);
}

}  // namespace wordcrypt::cxx
