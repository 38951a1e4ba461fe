// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/rsa/rsakeys.hpp"

namespace wordcrypt::RSAKeys {

namespace {
bool initialised = false;
}  // namespace

void Init() {
    if (initialised) return;
    // Set before the call below, so a call that came back here during start-up would return at
    // once instead of starting the sequence again.
    initialised = true;
    BigNum::Init();
}

void DiscardKey(RSAKeyType k) {
    // Stale handles remain in the caller's record.
    BigNum::Discard(k.n);
    BigNum::Discard(k.public_);
    BigNum::Discard(k.private_);
    BigNum::Discard(k.p);
    BigNum::Discard(k.q);
    BigNum::Discard(k.dp);
    BigNum::Discard(k.dq);
    BigNum::Discard(k.qinv);
}

}  // namespace wordcrypt::RSAKeys
