// SPDX-License-Identifier: Apache-2.0
// A holder that discards an RSA key with DiscardKey at the end of its scope.
#pragma once

#include "wordcrypt/rsa/rsakeys.hpp"

namespace wordcrypt::testing {

class HeldKey {
public:
    explicit HeldKey(RSAKeys::RSAKeyType key) : key_(key) {}
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    ~HeldKey() { RSAKeys::DiscardKey(key_); }
    RSAKeys::RSAKeyType get() const { return key_; }

private:
    RSAKeys::RSAKeyType key_;
};

}  // namespace wordcrypt::testing
