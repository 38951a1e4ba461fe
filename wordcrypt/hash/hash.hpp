// SPDX-License-Identifier: Apache-2.0
// Hash functions and what is built on them: SHA-224, SHA-256, SHA-384,
// SHA-512, SHA-512/224 and SHA-512/256 (FIPS 180-4), SHA-1 (FIPS 180-4;
// legacy, kept only for OAEP and MGF1 with SHA-1, RFC 8017; never for new
// signatures), HMAC (FIPS 198-1, RFC 2104), HKDF (RFC 5869) and HMAC_DRBG
// (SP 800-90A section 10.1.2), each over any of these functions.
//
// Contexts are plain values: copying one forks the computation, so that a
// common prefix is hashed once. A context is wiped by Finish (and by Wipe);
// one that goes out of scope unfinished holds what it has hashed until the
// caller wipes it (the C++ layer's classes do).
//
// Constant time: the compression functions of every path, HMAC, HKDF and the
// DRBG have no branch and no memory index that depends on the key, the
// message bytes or the state; what they reveal is the lengths involved.
//
// Paths: SHA-256 and SHA-512 run on the fastest code the processor offers,
// chosen once (hash_impl.hpp); every path gives the same results. Module
// start-up: Init() makes that choice; the other operations call it if needed.
//
// Lengths: a message may have up to 2^61 - 1 bytes (2^64 - 1 bits, the
// smallest limit of the functions here); a longer one gives a wrong digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Hash {

enum class Algorithm : std::uint8_t { Sha1, Sha224, Sha256, Sha384, Sha512, Sha512_224, Sha512_256 };

inline constexpr std::size_t MaxDigestBytes = 64;
inline constexpr std::size_t MaxBlockBytes = 128;

// Output and block sizes in bytes: 20/64 for SHA-1, 28/64 and 32/64 for
// SHA-224 and SHA-256, 48, 64, 28 and 32 with 128-byte blocks for SHA-384,
// SHA-512, SHA-512/224 and SHA-512/256.
constexpr std::size_t DigestBytes(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Sha1: return 20;
        case Algorithm::Sha224: return 28;
        case Algorithm::Sha256: return 32;
        case Algorithm::Sha384: return 48;
        case Algorithm::Sha512: return 64;
        case Algorithm::Sha512_224: return 28;
        case Algorithm::Sha512_256: return 32;
    }
    return 0;
}

constexpr std::size_t BlockBytes(Algorithm algorithm) {
    return algorithm == Algorithm::Sha1 || algorithm == Algorithm::Sha224 || algorithm == Algorithm::Sha256 ? 64
                                                                                                          : 128;
}

// Picks the paths (once per process). Idempotent and thread-safe.
void Init();

// One computation in progress. The fields are private to the module; a
// context is valid after Start and until Finish or Wipe.
struct Context {
    std::uint64_t length;  // bytes hashed so far
    std::uint32_t buffered;  // bytes waiting in `block`
    Algorithm algorithm;
    std::uint32_t h32[8];  // chaining value of SHA-1 (5 words) and SHA-224/256
    std::uint64_t h64[8];  // chaining value of the SHA-512 family
    std::uint8_t block[MaxBlockBytes];
};

// Starts `context` afresh for `algorithm`.
void Start(Context& context, Algorithm algorithm);

// Hashes `data` (any length, 0 included) after what came before.
void Update(Context& context, std::span<const std::uint8_t> data);

// Writes the digest of everything passed to Update into the first
// DigestBytes bytes of `digest`, then wipes the context (Start it again to
// reuse it). A `digest` shorter than DigestBytes stops with the report for
// an invalid index before anything is written.
void Finish(Context& context, std::span<std::uint8_t> digest);

// Overwrites the context with zeros.
void Wipe(Context& context);

// Finish(Start + Update(message)) in one call.
void Digest(Algorithm algorithm, std::span<const std::uint8_t> message, std::span<std::uint8_t> digest);

// HMAC: the inner context has absorbed K0 ^ ipad, the outer K0 ^ opad. Copy
// one after HmacStart to authenticate several messages under one key with the
// key's two blocks hashed once.
struct HmacContext {
    Context inner;
    Context outer;
};

// Starts a MAC under `key` (any length; one longer than the block is hashed
// first, FIPS 198-1 step 2). The key's padded copy is wiped.
void HmacStart(HmacContext& context, Algorithm algorithm, std::span<const std::uint8_t> key);
void HmacUpdate(HmacContext& context, std::span<const std::uint8_t> data);
// Writes the DigestBytes-byte MAC into `mac` (as Finish) and wipes the
// context. A truncated MAC is the leftmost bytes of this one.
void HmacFinish(HmacContext& context, std::span<std::uint8_t> mac);
void Hmac(Algorithm algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
          std::span<std::uint8_t> mac);

// HKDF-Extract (RFC 5869 section 2.2): PRK = HMAC(salt, ikm), written into
// the first DigestBytes bytes of `prk` (as Finish). An empty salt stands for
// DigestBytes zero bytes, as the RFC says.
void HkdfExtract(Algorithm algorithm, std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                 std::span<std::uint8_t> prk);

// HKDF-Expand (section 2.3): fills all of `okm` from `prk` and `info`.
// Returns false, writing nothing, when okm.size() > 255 * DigestBytes.
bool HkdfExpand(Algorithm algorithm, std::span<const std::uint8_t> prk, std::span<const std::uint8_t> info,
                std::span<std::uint8_t> okm);

// HMAC_DRBG (SP 800-90A section 10.1.2) over `algorithm`, without
// prediction resistance: the working state K and V (DigestBytes bytes each)
// and the reseed counter. The caller supplies the entropy and checks its
// amount (the C++ layer's HmacDrbg does); DrbgStart accepts any lengths.
struct DrbgState {
    std::uint8_t key[MaxDigestBytes];
    std::uint8_t value[MaxDigestBytes];
    std::uint64_t reseedCounter;
    Algorithm algorithm;
};

// Requests between reseeds (section 10.1 table 2) and bytes per request
// (2^19 bits).
inline constexpr std::uint64_t DrbgReseedInterval = std::uint64_t{1} << 48;
inline constexpr std::size_t DrbgMaxRequestBytes = std::size_t{1} << 16;

// Instantiate (10.1.2.3) from entropy_input || nonce || personalization.
void DrbgStart(DrbgState& state, Algorithm algorithm, std::span<const std::uint8_t> entropy,
               std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> personalization);

// Reseed (10.1.2.4) from entropy_input || additional_input.
void DrbgReseed(DrbgState& state, std::span<const std::uint8_t> entropy, std::span<const std::uint8_t> additional);

// Generate (10.1.2.5): fills all of `out`, with `additional` input (may be
// empty). Returns false, writing nothing, when a reseed is due (the counter
// has passed DrbgReseedInterval) or out.size() > DrbgMaxRequestBytes.
bool DrbgGenerate(DrbgState& state, std::span<std::uint8_t> out, std::span<const std::uint8_t> additional);

// Overwrites the state with zeros.
void DrbgWipe(DrbgState& state);

}  // namespace wordcrypt::Hash

WORDCRYPT_PUBLIC_END
