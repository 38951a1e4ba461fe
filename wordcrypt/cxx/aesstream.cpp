// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/aesstream.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <utility>

#include "wordcrypt/cxx/cxx_internal.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt {

namespace {

// AESprocess counts in 32 bits; larger inputs go through in pieces.
constexpr std::size_t MaxPiece = std::size_t{1} << 30;
// Output of one AESprocess call beyond its input: fewer than 16 waiting bytes
// that it completes, and a held-back block that it lets go.
constexpr std::size_t ExtraRoom = 32;
// The most that AESfinal delivers.
constexpr std::size_t FinalRoom = 16;

void checkLive(AES::AEScontext ctx) {
    if (ctx == nullptr) throw std::logic_error("wordcrypt AES stream: used after finish() or a move");
}

}  // namespace

namespace detail {

AesStream::AesStream(bool decrypt, AesMode mode, std::span<const std::uint8_t> key,
                     std::span<const std::uint8_t> iv, AesPadding padding)
    : ctx_(nullptr) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw std::invalid_argument("wordcrypt AES stream: key must be 16, 24 or 32 bytes");
    if (mode == AesMode::Ecb && !iv.empty()) throw std::invalid_argument("wordcrypt AES stream: ECB takes no IV");
    if (mode == AesMode::Cbc && iv.size() != 16) throw std::invalid_argument("wordcrypt AES stream: IV must be 16 bytes");
    cxx::StartAes();
    const bool fullpadding = padding == AesPadding::Pkcs7;
    const auto variant = static_cast<std::uint32_t>(8 * key.size());
    ctx_ = mode == AesMode::Cbc ? AES::AES_CBCopen(decrypt, fullpadding, variant, key, iv)
                                : AES::AESopen(decrypt, fullpadding, variant, key);
    if (ctx_ == nullptr) throw std::bad_alloc();
}

AesStream::AesStream(AesStream&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

AesStream& AesStream::operator=(AesStream&& other) noexcept {
    if (this != &other) {
        close();
        ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
}

AesStream::~AesStream() { close(); }

void AesStream::close() noexcept {
    if (ctx_ == nullptr) return;
    std::array<std::uint8_t, FinalRoom> last{};
    std::uint32_t outpos = 0;
    AES::AESfinal(ctx_, last, outpos);
    Heap::Wipe(last.data(), last.size());
}

void AesStream::update(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    checkLive(ctx_);
    // `out` grows and may move while the blocks are stored: no part of its
    // storage can hold input safely.
    const auto dataAt = reinterpret_cast<std::uintptr_t>(data.data());
    const auto outAt = reinterpret_cast<std::uintptr_t>(out.data());
    if (!data.empty() && dataAt < outAt + out.capacity() && outAt < dataAt + data.size())
        throw std::invalid_argument("wordcrypt AES stream: update() with data inside its output vector");
    std::size_t used = out.size();
    // The output is written in place: the room is added before each piece
    // and the part left unwritten is cut off after it.
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t piece = std::min(data.size() - done, MaxPiece);
        out.resize(used + piece + ExtraRoom);
        std::uint32_t outpos = 0;
        AES::AESprocess(ctx_, static_cast<std::uint32_t>(piece), data.subspan(done, piece),
                        std::span(out).subspan(used), outpos);
        used += outpos;
        done += piece;
        out.resize(used);
    }
}

std::vector<std::uint8_t> AesStream::update(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + ExtraRoom);
    update(data, out);
    return out;
}

void AesStream::finish(std::vector<std::uint8_t>& out) {
    checkLive(ctx_);
    const std::size_t used = out.size();
    out.resize(used + FinalRoom);
    std::uint32_t outpos = 0;
    AES::AESfinal(ctx_, std::span(out).subspan(used), outpos);
    out.resize(used + outpos);
}

std::vector<std::uint8_t> AesStream::finish() {
    std::vector<std::uint8_t> out;
    finish(out);
    return out;
}

}  // namespace detail

namespace {

// One call: room for the whole output at once, so nothing is moved.
std::vector<std::uint8_t> runWhole(detail::AesStream&& stream, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + ExtraRoom + FinalRoom);
    stream.update(data, out);
    stream.finish(out);
    return out;
}

}  // namespace

std::vector<std::uint8_t> aes_cbc_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data) {
    return runWhole(AesEncryptor(AesMode::Cbc, key, iv, AesPadding::Pkcs7), data);
}

std::vector<std::uint8_t> aes_cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data) {
    return runWhole(AesDecryptor(AesMode::Cbc, key, iv, AesPadding::Pkcs7), data);
}

}  // namespace wordcrypt
