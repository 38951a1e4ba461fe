#include "cxx/cxx_internal.hpp"

#include "aes/aes.hpp"
#include "primes/primes.hpp"
#include "rsa/rsa.hpp"
#include "rsa/rsagenerate.hpp"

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
