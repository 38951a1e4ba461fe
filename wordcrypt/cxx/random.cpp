// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/random.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "wordcrypt/cxx/random_internal.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt {

namespace cxx {

namespace {

// Fills buffers with random bytes from the kernel or from a seeded HMAC generator, and turns such
// bytes into numbers. SystemRandom::fill runs FillFromSystem, which loops on getrandom and leaves
// the rest to fillFromDevice where the kernel lacks that call. bytes(), uniform_below() and
// random_bits() draw through the virtual fill(), so they work alike on any source. HmacDrbg keeps
// its generator in state_ and marks it usable with live_, which a move clears and which reseed()
// and generate() test first. A failed system call or a refused generator request wipes the whole
// output before the exception.
ssize_t systemGetrandom(void* buffer, std::size_t length, unsigned int flags) {
    return ::getrandom(buffer, length, flags);
}
int systemOpen(const char* path, int flags) { return ::open(path, flags); }
ssize_t systemRead(int fd, void* buffer, std::size_t length) { return ::read(fd, buffer, length); }
int systemClose(int fd) { return ::close(fd); }

// The error number arrives as an argument, read before the wipe and the string building can change
// errno. All of `out` is wiped, including bytes that earlier calls delivered.
[[noreturn]] void fail(std::span<std::uint8_t> out, int error, const char* what) {
    Heap::Wipe(out.data(), out.size());
    throw std::system_error(error, std::generic_category(), std::string("wordcrypt::SystemRandom: ") + what);
}

// The rest of `out` from /dev/urandom, for kernels without getrandom.
void fillFromDevice(std::span<std::uint8_t> out, std::size_t done, const SystemCalls& calls) {
    int fd = -1;
    do {
        // O_CLOEXEC keeps the descriptor from passing to a program that another thread starts
        // meanwhile.
        fd = calls.open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(out, errno, "cannot open /dev/urandom");
    while (done < out.size()) {
        const ssize_t n = calls.read(fd, out.data() + done, out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // errno is saved before close, which may overwrite it; end of file sets no errno, so
            // EIO takes its place.
            const int error = n < 0 ? errno : EIO;  // 0: end of file
            calls.close(fd);
            fail(out, error, "cannot read /dev/urandom");
        }
    }
    calls.close(fd);
}

}  // namespace

const SystemCalls& RealSystemCalls() {
    // Static storage keeps the returned reference valid after the call.
    static constexpr SystemCalls real{systemGetrandom, systemOpen, systemRead, systemClose};
    return real;
}

void FillFromSystem(std::span<std::uint8_t> out, const SystemCalls& calls) {
    // getrandom(2) returns at most 2^25 - 1 bytes per call.
    constexpr std::size_t MaxCall = (std::size_t{1} << 25) - 1;
    std::size_t done = 0;
    while (done < out.size()) {
        // A request for 2^25 + 10 bytes asks for 2^25 - 1 first and then for the remaining 11.
        const ssize_t n = calls.getrandom(out.data() + done, std::min(out.size() - done, MaxCall), 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == ENOSYS) {
            // `done` goes along, so bytes already delivered are kept and the device supplies the
            // rest.
            fillFromDevice(out, done, calls);
            return;
        } else {
            // A count of 0 for a non-empty request is an error too; retrying it could loop
            // forever.
            fail(out, n < 0 ? errno : EIO, "getrandom failed");
        }
    }
}

}  // namespace cxx

namespace {

// The value of big-endian `bytes` (wiped afterwards) as a Number.
Number fromBytes(std::span<std::uint8_t> bytes) {
    Number value = Number::from_bytes(bytes, std::endian::big);
    Heap::Wipe(bytes.data(), bytes.size());
    return value;
}

// ceil(bits / 8) bytes from `source`, the bits above `bits` cleared.
std::vector<std::uint8_t> drawBits(RandomSource& source, std::uint32_t bits) {
    // Widening before the addition keeps a `bits` near 2^32 from wrapping to a tiny size.
    std::vector<std::uint8_t> bytes((std::size_t{bits} + 7) / 8);
    source.fill(bytes);
    // Byte 0 is the most significant. For bits = 10 the mask is 3, leaving 2 + 8 bits; for a
    // multiple of 8 the mask would be 0 and clear the byte, hence the test.
    if (bits % 8 != 0) bytes[0] = static_cast<std::uint8_t>(bytes[0] & ((1u << (bits % 8)) - 1));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> RandomSource::bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    fill(out);
    return out;
}

Number RandomSource::uniform_below(const Number& bound) {
    if (bound < 1) throw std::invalid_argument("wordcrypt::RandomSource::uniform_below: bound below 1");
    // Taking the length of bound - 1 spares a bit at powers of two: bound = 256 draws 8 bits and
    // rejects nothing, while bound = 10 draws 4 and rejects 10 to 15.
    const std::uint32_t bits = (bound - 1).bit_length();
    if (bits == 0) return Number(0);
    for (;;) {
        std::vector<std::uint8_t> draw = drawBits(*this, bits);
        Number candidate = fromBytes(draw);
        if (candidate < bound) return candidate;
    }
}

Number RandomSource::random_bits(std::uint32_t bits) {
    if (bits == 0) return Number(0);
    std::vector<std::uint8_t> draw = drawBits(*this, bits);
    // For bits = 10 this sets bit 1 of byte 0, so the result lies in 512 to 1023.
    draw[0] = static_cast<std::uint8_t>(draw[0] | (1u << ((bits - 1) % 8)));
    return fromBytes(draw);
}

void SystemRandom::fill(std::span<std::uint8_t> out) { cxx::FillFromSystem(out, cxx::RealSystemCalls()); }

namespace {

void checkEntropy(std::span<const std::uint8_t> entropy, const char* operation) {
    if (entropy.size() < HmacDrbg::min_entropy_size)
        throw std::invalid_argument(std::string("wordcrypt::HmacDrbg") + operation +
                                    ": entropy input shorter than 32 bytes");
}

}  // namespace

HmacDrbg::HmacDrbg(std::span<const std::uint8_t> entropy, std::span<const std::uint8_t> nonce,
                   std::span<const std::uint8_t> personalization) {
    checkEntropy(entropy, "");
    Hash::DrbgStart(state_, Hash::Algorithm::Sha256, entropy, nonce, personalization);
    // Set last, so it is true only once the state has been seeded.
    live_ = true;
}

HmacDrbg HmacDrbg::from(RandomSource& source, std::span<const std::uint8_t> personalization) {
    std::uint8_t seed[min_entropy_size + from_nonce_size];
    // One fill covers entropy and nonce: the first 32 bytes, then the other 16.
    source.fill(seed);
    const std::span<const std::uint8_t> all(seed);
    HmacDrbg drbg(all.first(min_entropy_size), all.subspan(min_entropy_size), personalization);
    Heap::Wipe(seed, sizeof seed);
    return drbg;
}

HmacDrbg::HmacDrbg(HmacDrbg&& other) noexcept : RandomSource(other), state_(other.state_), live_(other.live_) {
    // Without the wipe two objects could produce the same stream.
    Hash::DrbgWipe(other.state_);
    other.live_ = false;
}

HmacDrbg& HmacDrbg::operator=(HmacDrbg&& other) noexcept {
    // On self-assignment the wipe below would destroy the state being kept.
    if (this != &other) {
        state_ = other.state_;
        live_ = other.live_;
        Hash::DrbgWipe(other.state_);
        other.live_ = false;
    }
    return *this;
}

HmacDrbg::~HmacDrbg() { Hash::DrbgWipe(state_); }

void HmacDrbg::reseed(std::span<const std::uint8_t> entropy, std::span<const std::uint8_t> additional) {
    if (!live_) throw std::logic_error("wordcrypt::HmacDrbg::reseed: moved-from generator");
    checkEntropy(entropy, "::reseed");
    Hash::DrbgReseed(state_, entropy, additional);
}

void HmacDrbg::generate(std::span<std::uint8_t> out, std::span<const std::uint8_t> additional) {
    if (!live_) throw std::logic_error("wordcrypt::HmacDrbg::generate: moved-from generator");
    // The step is the full request size even for a short last piece: 150000 bytes go as 65536,
    // 65536 and 18928, and `done` then passes the end.
    for (std::size_t done = 0; done < out.size(); done += Hash::DrbgMaxRequestBytes) {
        const std::size_t n = std::min(out.size() - done, Hash::DrbgMaxRequestBytes);
        if (!Hash::DrbgGenerate(state_, out.subspan(done, n), additional)) {
            Heap::Wipe(out.data(), out.size());
            throw std::runtime_error("wordcrypt::HmacDrbg::generate: reseed required");
        }
    }
}

void HmacDrbg::fill(std::span<std::uint8_t> out) { generate(out, {}); }

}  // namespace wordcrypt
