// SPDX-License-Identifier: Apache-2.0
// wordcrypt::AesEncryptor and AesDecryptor: one AES message (FIPS-197, keys of
// 16, 24 or 32 bytes) in electronic code book or cipher block chaining mode,
// fed in pieces of any size, with the output collected in std::vector.
//
// Each stream owns one AES::AEScontext. update() passes input through it and
// delivers the blocks it completes; finish() delivers the last output and
// releases the context, which the module wipes (key schedule and blocks).
// However the input is divided among the update() calls, the output is the
// same. A stream that is destroyed or assigned over before finish() is
// finished then, its last output wiped and dropped. After finish(), and on a
// stream moved from, update() and finish() throw std::logic_error.
//
// A stream made from an AesKey uses the key's expanded schedule (nothing is
// expanded again) and shares the key; one made from key bytes expands them.
//
// Padding (AesPadding): with Pkcs7 the encryptor appends 1 to 16 bytes each
// holding their count (RFC 5652 section 6.3) and the decryptor removes them;
// with ZeroFill the encryptor completes a partial last block with zero bytes
// and the decryptor removes nothing. A decryptor with Pkcs7 holds its latest
// block back until more input or finish() shows whether it is the last one;
// its finish() checks every padding byte without branching on them, and
// throws wordcrypt::padding_error, one error for both, when the padding is
// bad (last byte 0 or above 16, or padding bytes that differ) or the input
// was not a positive whole number of blocks; nothing of the last block is
// delivered then. (This differs from the module, which delivers a last block
// with bad padding whole and drops an incomplete one without report.)
//
// Padding does not authenticate: whoever can submit changed ciphertexts and
// tell a padding_error from other failures may learn the plaintext (a
// padding oracle). Use CBC only under a MAC checked before decryption, or
// AesGcm (aesgcm.hpp), which authenticates. A ZeroFill decryptor drops the
// bytes of an incomplete last block without report, as the module does.
//
// Neither class is safe for use by two threads at once; different streams
// are independent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/cxx/aeskey.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

enum class AesMode { Ecb, Cbc };
enum class AesPadding { Pkcs7, ZeroFill };

// A Pkcs7 decryption whose padding is bad or whose input is not a positive
// whole number of blocks.
class padding_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// What AesEncryptor and AesDecryptor share.
class AesStream {
public:
    AesStream(const AesStream&) = delete;
    AesStream& operator=(const AesStream&) = delete;
    AesStream(AesStream&& other) noexcept;
    AesStream& operator=(AesStream&& other) noexcept;
    ~AesStream();

    // Appends the bytes of the blocks that `data` completes to `out`, which
    // may be reallocated; throws std::invalid_argument, before anything is
    // stored, when `data` overlaps the storage of `out` (its capacity).
    void update(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
    // The same, as a new vector.
    std::vector<std::uint8_t> update(std::span<const std::uint8_t> data);
    // Appends the last output (the padded last block of an encryption, the
    // held-back block of a Pkcs7 decryption without its padding) to `out`
    // and releases the context; padding_error as above (the context is
    // released then too).
    void finish(std::vector<std::uint8_t>& out);
    std::vector<std::uint8_t> finish();

    bool finished() const noexcept { return ctx_ == nullptr; }

protected:
    // Throws std::invalid_argument for a key that is not 16, 24 or 32 bytes,
    // for an IV with ECB and for a CBC IV that is not 16 bytes (the module
    // takes a prefix of a longer key or IV and stops on a shorter one), and
    // std::bad_alloc when the heap cannot supply the context.
    AesStream(bool decrypt, AesMode mode, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
              AesPadding padding);
    // The same with an expanded key (std::invalid_argument for an empty one).
    AesStream(bool decrypt, AesMode mode, const AesKey& key, std::span<const std::uint8_t> iv, AesPadding padding);

private:
    void close() noexcept;
    void finishChecked(std::vector<std::uint8_t>& out);

    AES::AEScontext ctx_;
    // Keeps the schedule of a stream made from an AesKey alive.
    AesKey key_;
    // A Pkcs7 decryption: the context runs without padding, and the stream
    // holds the latest block back and checks its padding at finish().
    bool checks_ = false;
    bool holding_ = false;
    std::size_t inputBytes_ = 0;
    std::array<std::uint8_t, 16> held_{};
};

}  // namespace detail

class AesEncryptor : public detail::AesStream {
public:
    // See AesStream for what throws. The iv is left empty for ECB.
    AesEncryptor(AesMode mode, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv = {},
                 AesPadding padding = AesPadding::Pkcs7)
        : AesStream(false, mode, key, iv, padding) {}
    AesEncryptor(AesMode mode, const AesKey& key, std::span<const std::uint8_t> iv = {},
                 AesPadding padding = AesPadding::Pkcs7)
        : AesStream(false, mode, key, iv, padding) {}
};

class AesDecryptor : public detail::AesStream {
public:
    AesDecryptor(AesMode mode, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv = {},
                 AesPadding padding = AesPadding::Pkcs7)
        : AesStream(true, mode, key, iv, padding) {}
    AesDecryptor(AesMode mode, const AesKey& key, std::span<const std::uint8_t> iv = {},
                 AesPadding padding = AesPadding::Pkcs7)
        : AesStream(true, mode, key, iv, padding) {}
};

// The length of a message of `n` bytes with Pkcs7 padding: 16 (n / 16 + 1).
constexpr std::size_t aes_padded_size(std::size_t n) noexcept { return 16 * (n / 16 + 1); }

// AesEcb and AesCbc: one message given whole, with Pkcs7 padding, under an
// AesKey, in one call and without a stream context (the span forms allocate
// nothing; the vector forms only the vector they return). They give what an
// AesEncryptor / AesDecryptor with Pkcs7 gives for the same message, and the
// same padding_error: for bad padding, and for a ciphertext that is not a
// positive multiple of 16 bytes. Each call is independent: one object may
// be used by several threads at once. They share the key.
//
// Output spans: encrypt() stores aes_padded_size(data.size()) bytes and
// decrypt() needs data.size() bytes of room (and returns the plaintext's
// length); less room throws std::invalid_argument before anything is stored.
// `out` may begin where `data` begins (in place) but must not otherwise
// overlap it (std::invalid_argument). When decrypt() throws padding_error,
// the data.size() bytes at the start of `out` have been zeroed.
//
// CT: the key and the data go through the module's constant-time block
// paths (aes/aes_impl.hpp); the padding check reads every byte of the last
// block without branching on them, and only its outcome and the plaintext's
// length are made public.
class AesEcb {
public:
    // std::invalid_argument for an empty key.
    explicit AesEcb(AesKey key);

    std::vector<std::uint8_t> encrypt(std::span<const std::uint8_t> data) const;
    std::size_t encrypt(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) const;
    std::vector<std::uint8_t> decrypt(std::span<const std::uint8_t> data) const;
    std::size_t decrypt(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) const;

private:
    AesKey key_;
};

class AesCbc {
public:
    // std::invalid_argument for an empty key.
    explicit AesCbc(AesKey key);

    // As AesEcb's, with an IV of 16 bytes (else std::invalid_argument); an
    // IV must not be predictable (SP 800-38A appendix C).
    std::vector<std::uint8_t> encrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data) const;
    std::size_t encrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                        std::span<std::uint8_t> out) const;
    std::vector<std::uint8_t> decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data) const;
    std::size_t decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                        std::span<std::uint8_t> out) const;

private:
    AesKey key_;
};

// One message through AES-CBC with Pkcs7 padding: the ciphertext is
// 16 x (data.size() / 16 + 1) bytes. The same rules and exceptions as the
// streams: decryption throws padding_error for bad padding or a length that
// is not a positive multiple of 16.
std::vector<std::uint8_t> aes_cbc_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data);
std::vector<std::uint8_t> aes_cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data);

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
