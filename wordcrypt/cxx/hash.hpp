// SPDX-License-Identifier: Apache-2.0
// Hash functions, HMAC and HKDF in the C++ layer, over the hash module
// (hash/hash.hpp, which states the standards, the paths and constant time).
//
//   wordcrypt::Sha224, Sha256, Sha384, Sha512, Sha512_224, Sha512_256
//   wordcrypt::Sha1                       legacy: for OAEP and MGF1 only
//   wordcrypt::sha256(bytes) ...          one-shot digests
//   wordcrypt::Hmac<H>, hmac<H>(key, message)
//   wordcrypt::hkdf<H>(ikm, salt, info, length), hkdf_extract<H>, hkdf_expand<H>
//
// A hash object is a value: copying it forks the computation (hash a common
// prefix once, then finish each copy with its own suffix). Objects are wiped
// when they are destroyed, assigned over, or finished. Digests and MACs come
// back as std::array (their size is fixed by the function; no allocation),
// derived keys as std::vector. One object must not be used by two threads at
// once; different objects are independent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

template <Hash::Algorithm A>
class HashFunction {
public:
    static constexpr Hash::Algorithm algorithm = A;
    static constexpr std::size_t digest_size = Hash::DigestBytes(A);
    static constexpr std::size_t block_size = Hash::BlockBytes(A);
    using Digest = std::array<std::uint8_t, digest_size>;

    // Ready for a message.
    HashFunction() { Hash::Start(ctx_, A); }
    HashFunction(const HashFunction&) = default;
    HashFunction& operator=(const HashFunction& other) {
        if (this != &other) ctx_ = other.ctx_;
        return *this;
    }
    ~HashFunction() { Hash::Wipe(ctx_); }

    // Hashes `data` after what came before; pieces of any size.
    HashFunction& update(std::span<const std::uint8_t> data) {
        Hash::Update(ctx_, data);
        return *this;
    }

    // The digest of everything passed to update(); the object is wiped and
    // started again, ready for a new message.
    Digest finish() {
        Digest digest;
        Hash::Finish(ctx_, digest);
        Hash::Start(ctx_, A);
        return digest;
    }

    // The digest of `message` alone.
    static Digest hash(std::span<const std::uint8_t> message) {
        Digest digest;
        Hash::Digest(A, message, digest);
        return digest;
    }

private:
    Hash::Context ctx_;
};

using Sha1 = HashFunction<Hash::Algorithm::Sha1>;
using Sha224 = HashFunction<Hash::Algorithm::Sha224>;
using Sha256 = HashFunction<Hash::Algorithm::Sha256>;
using Sha384 = HashFunction<Hash::Algorithm::Sha384>;
using Sha512 = HashFunction<Hash::Algorithm::Sha512>;
using Sha512_224 = HashFunction<Hash::Algorithm::Sha512_224>;
using Sha512_256 = HashFunction<Hash::Algorithm::Sha512_256>;

// Legacy: SHA-1 collisions are practical. For OAEP and MGF1 with SHA-1 only.
inline Sha1::Digest sha1(std::span<const std::uint8_t> message) { return Sha1::hash(message); }
inline Sha224::Digest sha224(std::span<const std::uint8_t> message) { return Sha224::hash(message); }
inline Sha256::Digest sha256(std::span<const std::uint8_t> message) { return Sha256::hash(message); }
inline Sha384::Digest sha384(std::span<const std::uint8_t> message) { return Sha384::hash(message); }
inline Sha512::Digest sha512(std::span<const std::uint8_t> message) { return Sha512::hash(message); }
inline Sha512_224::Digest sha512_224(std::span<const std::uint8_t> message) { return Sha512_224::hash(message); }
inline Sha512_256::Digest sha512_256(std::span<const std::uint8_t> message) { return Sha512_256::hash(message); }

// HMAC under one key (any length), fed in pieces; a value like the hash
// objects: copy it after construction to authenticate several messages under
// one key with the key hashed once.
template <class H>
class Hmac {
public:
    using Digest = typename H::Digest;
    static constexpr std::size_t digest_size = H::digest_size;

    explicit Hmac(std::span<const std::uint8_t> key) {
        Hash::HmacStart(ctx_, H::algorithm, key);
        start_ = ctx_;
    }
    Hmac(const Hmac&) = default;
    Hmac& operator=(const Hmac& other) {
        if (this != &other) {
            ctx_ = other.ctx_;
            start_ = other.start_;
        }
        return *this;
    }
    ~Hmac() {
        Hash::Wipe(ctx_.inner);
        Hash::Wipe(ctx_.outer);
        Hash::Wipe(start_.inner);
        Hash::Wipe(start_.outer);
    }

    Hmac& update(std::span<const std::uint8_t> data) {
        Hash::HmacUpdate(ctx_, data);
        return *this;
    }

    // The MAC of everything passed to update(); the object starts again
    // under the same key. A truncated MAC is a prefix of this one; compare
    // MACs with a constant-time comparison.
    Digest finish() {
        Digest mac;
        Hash::HmacFinish(ctx_, mac);
        ctx_ = start_;
        return mac;
    }

private:
    Hash::HmacContext ctx_;
    Hash::HmacContext start_;  // the key absorbed, no message
};

template <class H>
typename H::Digest hmac(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    typename H::Digest mac;
    Hash::Hmac(H::algorithm, key, message, mac);
    return mac;
}

// HKDF-Extract (RFC 5869 section 2.2): the pseudorandom key from `salt`
// (empty: HashLen zero bytes) and the input keying material.
template <class H>
typename H::Digest hkdf_extract(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm) {
    typename H::Digest prk;
    Hash::HkdfExtract(H::algorithm, salt, ikm, prk);
    return prk;
}

// HKDF-Expand (section 2.3): `length` bytes from `prk` and `info`. Throws
// std::invalid_argument when length > 255 * H::digest_size.
template <class H>
std::vector<std::uint8_t> hkdf_expand(std::span<const std::uint8_t> prk, std::span<const std::uint8_t> info,
                                      std::size_t length) {
    std::vector<std::uint8_t> okm(length);
    if (!Hash::HkdfExpand(H::algorithm, prk, info, okm))
        throw std::invalid_argument("hkdf_expand: length above 255 hash outputs");
    return okm;
}

// Extract then expand (section 2). Throws as hkdf_expand.
template <class H>
std::vector<std::uint8_t> hkdf(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                               std::span<const std::uint8_t> info, std::size_t length) {
    if (length > 255 * H::digest_size) throw std::invalid_argument("hkdf: length above 255 hash outputs");
    auto prk = hkdf_extract<H>(salt, ikm);
    std::vector<std::uint8_t> okm = hkdf_expand<H>(prk, info, length);
    Heap::Wipe(prk.data(), prk.size());
    return okm;
}

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
