// SPDX-License-Identifier: Apache-2.0
// wordcrypt::RandomSource: where the C++ layer takes its randomness for
// secrets (key generation, blinding, padding, salts, IVs), and its two
// sources: SystemRandom (the kernel's generator) and HmacDrbg (SP 800-90A,
// deterministic from its seed).
//
// The layer never draws a secret from the module's clock-seeded generator
// (support/randcard.hpp, which the module interface and the programs keep):
// every operation that needs unpredictable bytes takes a RandomSource, so that
// production code passes the system's source and a test a seeded
// deterministic one whose draws can be replayed. Callers may pass sources of
// their own: a class that overrides fill() gets uniform_below() and
// random_bits() from it.
//
// Threads: no source here may be used by two threads at once (SystemRandom
// keeps no state and may); give each thread its own HmacDrbg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wordcrypt/cxx/number.hpp"
#include "wordcrypt/hash/hash.hpp"

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

class RandomSource {
public:
    virtual ~RandomSource() = default;

    // Fills every byte of `out` with random bytes, or throws: a source never
    // returns with bytes left unfilled.
    virtual void fill(std::span<std::uint8_t> out) = 0;

    // Non-virtual, built on fill(); what they draw is what fill() gives, in
    // order, so a deterministic source replays them exactly.

    // `n` random bytes.
    std::vector<std::uint8_t> bytes(std::size_t n);

    // A Number uniformly distributed over [0, bound), by rejection: draws of
    // k = (bound - 1).bit_length() bits (ceil(k / 8) bytes from fill(), the
    // first byte masked to the top k mod 8 bits, read big-endian) until one
    // is below `bound`; fewer than two draws on average, no modulo bias.
    // bound = 1 gives 0 without a draw. Throws std::invalid_argument for a
    // bound below 1 (and std::logic_error for an empty Number).
    Number uniform_below(const Number& bound);

    // A Number of exactly `bits` bits: bit bits-1 set, the bits below it
    // random (ceil(bits / 8) bytes from fill(), read big-endian, masked);
    // 0 for bits = 0.
    Number random_bits(std::uint32_t bits);

protected:
    RandomSource() = default;
    RandomSource(const RandomSource&) = default;
    RandomSource& operator=(const RandomSource&) = default;
};

// The kernel's generator through getrandom(2) (flags 0: it waits once, at
// boot, until the kernel's pool is initialised, then never blocks). Calls
// interrupted by a signal and short counts are retried; a kernel without
// getrandom (ENOSYS) is read through /dev/urandom instead. Any other failure
// throws std::system_error (with the errno) after wiping `out`: fill never
// returns with bytes unfilled. Holds no state.
class SystemRandom final : public RandomSource {
public:
    SystemRandom() = default;
    void fill(std::span<std::uint8_t> out) override;
};

// HMAC_DRBG with SHA-256 (SP 800-90A section 10.1.2; 256-bit security
// strength, no prediction resistance) as a RandomSource: the same seed gives
// the same bytes on every run and platform, so a test can replay key
// generation; seeded from SystemRandom (from()), it serves as a fast
// production source. The state is wiped when the object goes. Moves leave
// the source empty: fill() and generate() on it throw std::logic_error.
class HmacDrbg final : public RandomSource {
public:
    // Bytes of entropy input that the constructor and reseed() require at
    // least (the security strength), and of the nonce that from() draws.
    static constexpr std::size_t min_entropy_size = 32;
    static constexpr std::size_t from_nonce_size = 16;

    // Instantiates from entropy || nonce || personalization. Throws
    // std::invalid_argument for entropy shorter than min_entropy_size.
    explicit HmacDrbg(std::span<const std::uint8_t> entropy, std::span<const std::uint8_t> nonce = {},
                      std::span<const std::uint8_t> personalization = {});
    // Instantiated with min_entropy_size bytes of entropy and from_nonce_size
    // bytes of nonce drawn from `source` (in that order).
    static HmacDrbg from(RandomSource& source, std::span<const std::uint8_t> personalization = {});

    HmacDrbg(const HmacDrbg&) = delete;
    HmacDrbg& operator=(const HmacDrbg&) = delete;
    HmacDrbg(HmacDrbg&& other) noexcept;
    HmacDrbg& operator=(HmacDrbg&& other) noexcept;
    ~HmacDrbg() override;

    // Reseeds from entropy || additional. Throws std::invalid_argument for
    // entropy shorter than min_entropy_size.
    void reseed(std::span<const std::uint8_t> entropy, std::span<const std::uint8_t> additional = {});

    // Fills `out`: one generate request per 64 KiB (Hash::DrbgMaxRequestBytes)
    // or part of it, each with the `additional` input; an empty `out` makes
    // no request. Throws
    // std::runtime_error when a reseed is due (after 2^48 requests).
    void generate(std::span<std::uint8_t> out, std::span<const std::uint8_t> additional);

    // generate(out, {}).
    void fill(std::span<std::uint8_t> out) override;

private:
    HmacDrbg() = default;
    Hash::DrbgState state_{};
    bool live_ = false;
};

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
