// SPDX-License-Identifier: Apache-2.0
// The hash module with a fuzzer-chosen function, message, key and division of
// the message among Update calls. Checks, for every compression path the
// processor has:
//   - the digest in pieces equals the one-call digest of the active path and
//     OpenSSL's EVP digest;
//   - a context copied after a prefix finishes to the digest of the whole;
//   - HMAC (key of the fuzzer's length, message in pieces) equals OpenSSL's;
//   - HKDF-Expand of the fuzzer's length is a prefix of a longer output, and
//     one above 255 outputs is refused.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/hash/hash_impl.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using wordcrypt::Fuzz::Chunker;
using wordcrypt::Fuzz::Hex;
using wordcrypt::Fuzz::Require;
using wordcrypt::Fuzz::RequireEqual;
namespace Hash = wordcrypt::Hash;
using Bytes = std::vector<std::uint8_t>;

// Null is returned only for a value outside the listed algorithms.
const EVP_MD* evp(Hash::Algorithm algorithm) {
    switch (algorithm) {
        case Hash::Algorithm::Sha1: return EVP_sha1();
        case Hash::Algorithm::Sha224: return EVP_sha224();
        case Hash::Algorithm::Sha256: return EVP_sha256();
        case Hash::Algorithm::Sha384: return EVP_sha384();
        case Hash::Algorithm::Sha512: return EVP_sha512();
        case Hash::Algorithm::Sha512_224: return EVP_sha512_224();
        case Hash::Algorithm::Sha512_256: return EVP_sha512_256();
    }
    return nullptr;
}

// Each call builds its Chunker from the same seed, so the division does not depend on what ran
// before. An empty message gets no Update at all: Finish then directly follows Start.
Bytes inPieces(Hash::Algorithm algorithm, const Bytes& message, std::uint64_t seed) {
    Chunker chunker(seed);
    Hash::Context context;
    Hash::Start(context, algorithm);
    std::size_t done = 0;
    while (done < message.size()) {
        const std::size_t n = chunker.Next(message.size() - done);
        const Bytes piece(message.begin() + static_cast<std::ptrdiff_t>(done),
                          message.begin() + static_cast<std::ptrdiff_t>(done + n));
        Hash::Update(context, piece);
        done += n;
    }
    Bytes digest(Hash::DigestBytes(algorithm));
    Hash::Finish(context, digest);
    return digest;
}

// The split must not exceed the message's size, because first and subspan require that; both ends
// are allowed and give one empty Update.
void checkPaths(Hash::Algorithm algorithm, const Bytes& message, std::uint64_t seed, std::size_t split) {
    const std::size_t n = Hash::DigestBytes(algorithm);
    // OpenSSL reports the digest's length only after writing it, so the buffer starts at the
    // largest size and is cut afterwards.
    Bytes expected(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(message.data(), message.size(), expected.data(), &length, evp(algorithm), nullptr);
    expected.resize(length);
    Require(length == n, "OpenSSL's digest has another length");

    const auto p256 = Hash::Impl::Available256();
    const auto p512 = Hash::Impl::Available512();
    // The two lists are walked side by side, and the shorter one stays on its last entry. With 3
    // and 2 entries the rounds use (0,0), (1,1) and (2,1): each entry gets its turn, but not each
    // pair. Both lists must hold at least one entry, or size() - 1 would wrap.
    const std::size_t sets = p256.size() > p512.size() ? p256.size() : p512.size();
    for (std::size_t i = 0; i < sets; ++i) {
        Hash::Impl::Force(*p256[i < p256.size() ? i : p256.size() - 1]);
        Hash::Impl::Force(*p512[i < p512.size() ? i : p512.size() - 1]);
        Bytes once(n);
        Hash::Digest(algorithm, message, once);
        RequireEqual("one-call digest against OpenSSL", Hex(expected), Hex(once));
        RequireEqual("digest in pieces against OpenSSL", Hex(expected), Hex(inPieces(algorithm, message, seed)));

        Hash::Context prefix;
        Hash::Start(prefix, algorithm);
        const std::span<const std::uint8_t> all(message);
        Hash::Update(prefix, all.first(split));
        // The copy must carry the buffered bytes and the running length as well as the hash state,
        // or a split inside a block would change the digest. Only the copy is finished; the prefix
        // is wiped instead.
        Hash::Context fork = prefix;
        Hash::Update(fork, all.subspan(split));
        Bytes forked(n);
        Hash::Finish(fork, forked);
        Hash::Wipe(prefix);
        RequireEqual("copied context against OpenSSL", Hex(expected), Hex(forked));
    }
    // A forced choice outlasts this function, so the HMAC and HKDF checks that follow run on the
    // first entry of each list, whichever one the loop ended on.
    Hash::Impl::Force(*p256[0]);
    Hash::Impl::Force(*p512[0]);
}

void checkHmac(Hash::Algorithm algorithm, const Bytes& key, const Bytes& message, std::uint64_t seed) {
    Bytes expected(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    static const std::uint8_t none = 0;
    // An empty vector's data() may be null, so an empty key is given as a real byte with length 0.
    HMAC(evp(algorithm), key.empty() ? &none : key.data(), static_cast<int>(key.size()), message.data(),
         message.size(), expected.data(), &length);
    expected.resize(length);
    Chunker chunker(seed);
    Hash::HmacContext context;
    Hash::HmacStart(context, algorithm, key);
    for (std::size_t done = 0; done < message.size();) {
        const std::size_t n = chunker.Next(message.size() - done);
        // The pieces here are views into the message, not separate arrays as in inPieces.
        Hash::HmacUpdate(context, std::span(message).subspan(done, n));
        done += n;
    }
    Bytes mac(Hash::DigestBytes(algorithm));
    Hash::HmacFinish(context, mac);
    RequireEqual("HMAC against OpenSSL", Hex(expected), Hex(mac));
}

void checkHkdf(Hash::Algorithm algorithm, const Bytes& prk, const Bytes& info, std::size_t length) {
    // HKDF numbers its output blocks with a single byte starting at 1, which allows 255 blocks.
    const std::size_t most = 255 * Hash::DigestBytes(algorithm);
    // The length falls in 0 to most + 1, so exactly one possible length is over the limit. For
    // SHA-256 most is 8160: a length of 16323 modulo 8162 gives 8161, which must be refused.
    Bytes okm(length % (most + 2));
    const bool accepted = Hash::HkdfExpand(algorithm, prk, info, okm);
    Require(accepted == (okm.size() <= most), "HKDF-Expand's length limit");
    if (!accepted) return;
    // Up to one digest more is asked for, capped at the limit: 8150 bytes with SHA-256 become
    // 8160, not 8182. No output block depends on the total length, so the shorter output must be a
    // prefix of the longer.
    Bytes longer(std::min(most, okm.size() + Hash::DigestBytes(algorithm)));
    Require(Hash::HkdfExpand(algorithm, prk, info, longer), "HKDF-Expand refused a shorter length");
    RequireEqual("HKDF-Expand prefix", Hex(std::span(longer).first(okm.size())), Hex(okm));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The range 0 to 6 stands for the seven algorithms in evp and must grow with them.
    const auto algorithm = static_cast<Hash::Algorithm>(in.ConsumeIntegralInRange<int>(0, 6));
    const std::uint64_t seed = in.ConsumeIntegral<std::uint64_t>();
    const Bytes key = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 300));
    const std::size_t hkdfLength = in.ConsumeIntegral<std::uint16_t>();
    const Bytes message = in.ConsumeRemainingBytes<std::uint8_t>();
    // The + 1 lets the split fall at the very end of the message and keeps the modulus above zero
    // when the message is empty.
    checkPaths(algorithm, message, seed, static_cast<std::size_t>(seed % (message.size() + 1)));
    checkHmac(algorithm, key, message, seed);
    // HKDF runs for one seed in 16, with the HMAC key as its pseudorandom key and the message as
    // its info.
    if (seed % 16 == 0) checkHkdf(algorithm, key, message, hkdfLength);
    return 0;
}
