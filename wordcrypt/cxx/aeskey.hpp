// SPDX-License-Identifier: Apache-2.0
// wordcrypt::AesKey: an AES key (FIPS-197, 16, 24 or 32 bytes) expanded once
// for every stream and message that uses it (AesEncryptor, AesDecryptor,
// AesGcm, AesCtr).
//
// The expanded key is immutable and shared: copies of an AesKey, and the
// objects made from one, share it, and it is wiped and released when the
// last of them goes. Using one AesKey from several threads at once is safe.
// A moved-from AesKey holds no key: empty() is true, and making a stream or
// cipher from it throws std::invalid_argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

class AesKey {
public:
    // Expands `key` with the block implementation the processor chooses.
    // Throws std::invalid_argument for a key that is not 16, 24 or 32 bytes
    // and std::bad_alloc when the heap cannot supply the expanded key.
    explicit AesKey(std::span<const std::uint8_t> key);
    // An empty key.
    AesKey() noexcept = default;

    AesKey(const AesKey&) = default;
    AesKey& operator=(const AesKey&) = default;
    AesKey(AesKey&& other) noexcept : key_(std::move(other.key_)), size_(std::exchange(other.size_, 0)) {}
    AesKey& operator=(AesKey&& other) noexcept {
        key_ = std::move(other.key_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    ~AesKey() = default;

    // Key length in bytes (16, 24 or 32), 0 when empty.
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return key_ == nullptr; }

    // The module's handle (modes.hpp), valid while this object holds it;
    // throws std::invalid_argument, naming `operation`, when empty.
    AES::AESkey handle(const char* operation) const;

private:
    std::shared_ptr<AES::KeyRecord> key_;
    std::size_t size_ = 0;
};

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
