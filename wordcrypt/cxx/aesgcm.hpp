// SPDX-License-Identifier: Apache-2.0
// wordcrypt::AesGcm (AES-GCM, SP 800-38D) and wordcrypt::AesCtr (AES-CTR,
// SP 800-38A), over an AesKey expanded once.
//
// AesGcm::seal gives ciphertext || tag; AesGcm::open gives the plaintext
// back, or throws wordcrypt::authentication_error, the one error for every
// way a sealed message can be wrong (a changed ciphertext, additional data,
// IV or tag, or a sealed input shorter than the tag), after which nothing of
// the plaintext has been released. The streaming forms (AesGcmEncryptor,
// AesGcmDecryptor) are for messages too long to hold: the plaintext that a
// decryptor's update() delivers is unauthenticated until its finish()
// returns, and must not be used before.
//
// IVs: 12 bytes is the recommended length (any length from 1 byte is
// accepted, SP 800-38D section 8.2); an IV must never repeat under one key.
// The limits of SP 800-38D: at most 2^36 - 32 bytes of text and 2^61 - 1
// bytes of additional data per message.
//
// CT: the key, the data and the tag go through the module's constant-time
// paths (aes/modes.hpp); the tag comparison reads every byte.
//
// An AesGcm may be used by several threads at once (each call has a state of
// its own); a streaming object by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/cxx/aeskey.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

// A message that fails its authentication check.
class authentication_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AesGcmEncryptor;
class AesGcmDecryptor;

class AesGcm {
public:
    // Tags of `tag_size` bytes: 16 (the default) or 12 to 15; anything else,
    // or an empty key, throws std::invalid_argument.
    explicit AesGcm(AesKey key, std::size_t tag_size = 16);

    // Ciphertext (as long as the plaintext) followed by the tag. Throws
    // std::invalid_argument for an empty IV or inputs above the limits.
    std::vector<std::uint8_t> seal(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad,
                                   std::span<const std::uint8_t> plaintext) const;

    // The plaintext of `sealed` (ciphertext || tag), or authentication_error.
    // Throws std::invalid_argument for an empty IV.
    std::vector<std::uint8_t> open(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad,
                                   std::span<const std::uint8_t> sealed) const;

    // Streams of one message each; see AesGcmEncryptor and AesGcmDecryptor.
    AesGcmEncryptor encryptor(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad = {}) const;
    AesGcmDecryptor decryptor(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad = {}) const;

    std::size_t tag_size() const noexcept { return tag_size_; }

private:
    AesKey key_;
    std::size_t tag_size_;
};

namespace detail {

// What the two GCM streams share: the module state, wiped when the stream
// finishes, is destroyed or is assigned over. After finish(), and on a
// stream moved from, every call throws std::logic_error.
class GcmStream {
public:
    GcmStream(const GcmStream&) = delete;
    GcmStream& operator=(const GcmStream&) = delete;
    GcmStream(GcmStream&& other) noexcept;
    GcmStream& operator=(GcmStream&& other) noexcept;
    ~GcmStream();

    // More additional data, before the first update(); throws
    // std::logic_error after it and std::invalid_argument above the limit.
    void add_aad(std::span<const std::uint8_t> aad);

protected:
    GcmStream(const AesKey& key, std::size_t tag_size, std::span<const std::uint8_t> iv,
              std::span<const std::uint8_t> aad);
    // Appends `data` through the cipher to `out`.
    void run(bool decrypt, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
    void checkLive() const;

    AesKey key_;
    std::size_t tag_size_;
    bool text_ = false;  // update() has been called
    AES::GCMstate state_;
};

}  // namespace detail

class AesGcmEncryptor : public detail::GcmStream {
public:
    // Appends the ciphertext of `data` (as many bytes) to `out`.
    void update(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
    std::vector<std::uint8_t> update(std::span<const std::uint8_t> data);
    // The tag (tag_size bytes); ends the message.
    std::vector<std::uint8_t> finish();

private:
    friend class AesGcm;
    using GcmStream::GcmStream;
};

class AesGcmDecryptor : public detail::GcmStream {
public:
    // Appends the plaintext of `data`, UNAUTHENTICATED until finish()
    // returns, to `out`.
    void update(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
    std::vector<std::uint8_t> update(std::span<const std::uint8_t> data);
    // Checks the message's tag and ends the message; authentication_error
    // when it differs (or is not tag_size bytes long).
    void finish(std::span<const std::uint8_t> tag);

private:
    friend class AesGcm;
    using GcmStream::GcmStream;
};

// AES-CTR: the key stream from a 16-byte first counter block, each later one
// the one before plus 1 as a 128-bit big-endian number. Encryption and
// decryption are the same operation, in pieces of any size. CTR alone does
// not authenticate anything (see AesGcm). The key stream is wiped when the
// object goes; a moved-from AesCtr throws std::logic_error.
class AesCtr {
public:
    // Throws std::invalid_argument for a counter of other than 16 bytes or an
    // empty key.
    AesCtr(AesKey key, std::span<const std::uint8_t> counter);
    AesCtr(const AesCtr&) = delete;
    AesCtr& operator=(const AesCtr&) = delete;
    AesCtr(AesCtr&& other) noexcept;
    AesCtr& operator=(AesCtr&& other) noexcept;
    ~AesCtr();

    // Stores input XOR key stream at the start of `output`, which must be at
    // least as long (else std::invalid_argument) and may be `input` itself
    // but must not otherwise overlap it.
    void process(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
    std::vector<std::uint8_t> process(std::span<const std::uint8_t> input);

private:
    AesKey key_;
    AES::CTRstate state_;
};

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
