// SPDX-License-Identifier: Apache-2.0
// Start-up of the modules under the C++ layer. Each function runs the modules'
// Init() once per process, safely when several threads get there first at the
// same time; later calls cost one check.
#pragma once

namespace wordcrypt::cxx {

// BigNum and Primes.
void StartNumbers();
// RSAGenerate and RSA (and with them BigNum and Primes).
void StartRsa();
void StartAes();

}  // namespace wordcrypt::cxx
