// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/aeskey.hpp"

#include <new>
#include <stdexcept>
#include <string>

#include "wordcrypt/cxx/cxx_internal.hpp"

namespace wordcrypt {

// Turns raw key bytes into one shared expanded key; the length is checked before any set-up, and
// handle() lends out the raw pointer without passing on ownership.
AesKey::AesKey(std::span<const std::uint8_t> key) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw std::invalid_argument("wordcrypt::AesKey: key must be 16, 24 or 32 bytes");
    cxx::StartAes();
    AES::AESkey expanded = AES::ExpandKey(key);
    if (expanded == nullptr) throw std::bad_alloc();
    // The shared_ptr runs this deleter even when allocating its own control block fails.
    key_ = std::shared_ptr<AES::KeyRecord>(expanded, [](AES::KeyRecord* k) { AES::ReleaseKey(k); });
    size_ = key.size();
}

AES::AESkey AesKey::handle(const char* operation) const {
    if (key_ == nullptr) throw std::invalid_argument(std::string(operation) + ": the AesKey is empty (moved from)");
    return key_.get();
}

}  // namespace wordcrypt
