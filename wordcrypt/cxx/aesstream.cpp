// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/aesstream.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/cxx/cxx_internal.hpp"
#include "wordcrypt/platform/consttime.hpp"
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

// A null context is the sign of a stream that has ended or was moved from.
void checkLive(AES::AEScontext ctx) {
    if (ctx == nullptr) throw std::logic_error("wordcrypt AES stream: used after finish() or a move");
}

void checkIv(AesMode mode, std::span<const std::uint8_t> iv) {
    // ECB does not chain blocks, so an IV is refused rather than silently ignored.
    if (mode == AesMode::Ecb && !iv.empty()) throw std::invalid_argument("wordcrypt AES stream: ECB takes no IV");
    if (mode == AesMode::Cbc && iv.size() != 16)
        throw std::invalid_argument("wordcrypt AES stream: IV must be 16 bytes");
}

// The number of padding bytes of a PKCS #7 last block (RFC 5652 section
// 6.3), or 0 when the padding is bad; every byte is read, and nothing
// branches on them.
std::uint32_t Pkcs7Padding(const std::array<std::uint8_t, 16>& block) {
    using ConstTime::Equal;
    using ConstTime::Less;
    // The last byte states the padding length, which may be 1 to 16.
    const std::uint32_t p = block[15];
    // The comparisons give masks, all ones for true and 0 for false, so conditions combine with &
    // and | instead of branches. `good` starts as all ones just for p from 1 to 16.
    std::uint32_t good = ~Equal<std::uint32_t>(p, 0) & Less<std::uint32_t>(p, 17);
    for (std::uint32_t i = 0; i < 16; ++i) {
        // 15 - i is the distance from the end of the block: for p = 3 the mask is set at i = 13,
        // 14 and 15.
        const std::uint32_t inPadding = Less<std::uint32_t>(15 - i, p);
        // Bytes before the padding pass whatever they hold, and those inside must equal p. A block
        // ending in 3, 3, 3 stays good; one ending in 3, 2, 3 clears the mask at i = 14.
        good &= ~inPadding | Equal<std::uint32_t>(block[i], p);
    }
    // Gives p or 0, and as valid padding is at least one byte long, 0 is free to mean failure.
    return good & p;
}

// Blocks of a long message that AesEcb and AesCbc encrypt straight from the
// input, in runs of this many; the rest, with its padding, is copied to the
// output and encrypted there in one more call, so that a short message is
// one call of the block path (one group of the bit-sliced paths).
constexpr std::size_t DirectRun = 64;

// `out` for `need` bytes of output from `data`: long enough, and the same
// place or apart.
void checkOutput(std::span<const std::uint8_t> data, std::span<std::uint8_t> out, std::size_t need,
                 const char* operation) {
    if (out.size() < need) throw std::invalid_argument(std::string(operation) + ": output too short");
    // Compared as integers, because ordering pointers into different arrays has no specified
    // result in C++.
    const auto dataAt = reinterpret_cast<std::uintptr_t>(data.data());
    const auto outAt = reinterpret_cast<std::uintptr_t>(out.data());
    // Two ranges overlap when each starts before the other ends; an equal start is let through for
    // work in place. For 32 bytes of data at 0x1000 and a need of 48, an output at 0x1010 is
    // refused and one at 0x1020 accepted.
    if (dataAt != outAt && !data.empty() && need > 0 && dataAt < outAt + need && outAt < dataAt + data.size())
        throw std::invalid_argument(std::string(operation) + ": output overlaps the input");
}

// A whole message with PKCS #7 padding; CBC from `iv`, ECB when `cbc` is
// false.
std::size_t encryptWhole(AES::AESkey k, bool cbc, std::span<const std::uint8_t> iv,
                         std::span<const std::uint8_t> data, std::span<std::uint8_t> out, const char* operation) {
    const std::size_t total = aes_padded_size(data.size());
    checkOutput(data, out, total, operation);
    // Rounds down to whole runs of 1024 bytes. For 2500 bytes, 2048 go directly and 452 remain;
    // the total is 2512, so the last call covers 464 bytes with 12 of padding.
    const std::size_t direct = 16 * DirectRun * (data.size() / (16 * DirectRun));
    std::span<const std::uint8_t> chain = iv;
    if (direct > 0) {
        if (cbc)
            AES::CBCencrypt(k, iv, data.first(direct), out.first(direct));
        else
            AES::ECBencrypt(k, data.first(direct), out.first(direct));
        // CBC goes on from the last ciphertext block written so far. It lies just before the tail,
        // so encrypting the tail in place does not overwrite it.
        chain = out.subspan(direct - 16, 16);
    }
    const std::size_t rest = data.size() - direct;
    std::uint8_t* tail = out.data() + direct;
    // When working in place the rest is already where it belongs, and memcpy must not be given
    // overlapping ranges.
    if (rest > 0 && tail != data.data() + direct) std::memcpy(tail, data.data() + direct, rest);
    // Each padding byte holds the padding length. At least one is written: 1024 bytes of data
    // leave no rest but still get a block of sixteen 16s.
    std::memset(tail + rest, static_cast<int>(total - data.size()), total - data.size());
    const std::span<std::uint8_t> last = out.subspan(direct, total - direct);
    if (cbc)
        AES::CBCencrypt(k, chain, last, last);
    else
        AES::ECBencrypt(k, last, last);
    return total;
}

std::size_t decryptWhole(AES::AESkey k, bool cbc, std::span<const std::uint8_t> iv,
                         std::span<const std::uint8_t> data, std::span<std::uint8_t> out, const char* operation) {
    // The output needs room for the full input length, though the message is shorter, because the
    // padding is decrypted into it too.
    checkOutput(data, out, data.size(), operation);
    // Padding makes even an empty message one block long, so empty input is an error. The
    // exception and its text are those of bad padding.
    if (data.empty() || data.size() % 16 != 0)
        throw padding_error(std::string(operation) + ": bad padding or length");
    if (cbc)
        AES::CBCdecrypt(k, iv, data, out);
    else
        AES::ECBdecrypt(k, data, out);
    std::array<std::uint8_t, 16> block;
    std::memcpy(block.data(), out.data() + data.size() - 16, 16);
    std::uint32_t padding = Pkcs7Padding(block);
    // The copy holds decrypted text and is not needed once the padding length is known.
    Heap::Wipe(block.data(), block.size());
    // The outcome is public: it decides between output and the exception.
    std::uint32_t ok = ~ConstTime::IsZero<std::uint32_t>(padding);
    ConstTime::Declassify(&ok, sizeof ok);
    if (ok == 0) {
        // Wipes the whole decrypted text, not just its last block. When `out` is the input itself,
        // the ciphertext is gone as well.
        Heap::Wipe(out.data(), data.size());
        throw padding_error(std::string(operation) + ": bad padding or length");
    }
    // The length becomes public just on success, where the returned size shows it anyway: 48 bytes
    // with a padding of 5 return 43. The padding bytes stay in `out` after the message.
    ConstTime::Declassify(&padding, sizeof padding);
    return data.size() - padding;
}

std::vector<std::uint8_t> encryptedVector(AES::AESkey k, bool cbc, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data, const char* operation) {
    std::vector<std::uint8_t> out(aes_padded_size(data.size()));
    encryptWhole(k, cbc, iv, data, out, operation);
    return out;
}

std::vector<std::uint8_t> decryptedVector(AES::AESkey k, bool cbc, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data, const char* operation) {
    std::vector<std::uint8_t> out(data.size());
    // decryptWhole runs first, on the full length, and its result then cuts the padding off the
    // vector.
    out.resize(decryptWhole(k, cbc, iv, data, out, operation));
    return out;
}

void checkCbcIv(std::span<const std::uint8_t> iv, const char* operation) {
    if (iv.size() != 16) throw std::invalid_argument(std::string(operation) + ": IV must be 16 bytes");
}

}  // namespace

// Asks for the handle just to refuse an empty key at construction.
AesEcb::AesEcb(AesKey key) : key_(std::move(key)) { static_cast<void>(key_.handle("wordcrypt::AesEcb")); }

std::vector<std::uint8_t> AesEcb::encrypt(std::span<const std::uint8_t> data) const {
    constexpr const char* op = "wordcrypt::AesEcb::encrypt";
    // The empty IV is never read, since `cbc` is false.
    return encryptedVector(key_.handle(op), false, {}, data, op);
}

std::size_t AesEcb::encrypt(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) const {
    constexpr const char* op = "wordcrypt::AesEcb::encrypt";
    return encryptWhole(key_.handle(op), false, {}, data, out, op);
}

std::vector<std::uint8_t> AesEcb::decrypt(std::span<const std::uint8_t> data) const {
    constexpr const char* op = "wordcrypt::AesEcb::decrypt";
    return decryptedVector(key_.handle(op), false, {}, data, op);
}

std::size_t AesEcb::decrypt(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) const {
    constexpr const char* op = "wordcrypt::AesEcb::decrypt";
    return decryptWhole(key_.handle(op), false, {}, data, out, op);
}

AesCbc::AesCbc(AesKey key) : key_(std::move(key)) { static_cast<void>(key_.handle("wordcrypt::AesCbc")); }

std::vector<std::uint8_t> AesCbc::encrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data) const {
    constexpr const char* op = "wordcrypt::AesCbc::encrypt";
    // The length must be checked here, as encryptWhole and decryptWhole pass the IV on without
    // looking at its size.
    checkCbcIv(iv, op);
    return encryptedVector(key_.handle(op), true, iv, data, op);
}

std::size_t AesCbc::encrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> out) const {
    constexpr const char* op = "wordcrypt::AesCbc::encrypt";
    checkCbcIv(iv, op);
    return encryptWhole(key_.handle(op), true, iv, data, out, op);
}

std::vector<std::uint8_t> AesCbc::decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data) const {
    constexpr const char* op = "wordcrypt::AesCbc::decrypt";
    checkCbcIv(iv, op);
    return decryptedVector(key_.handle(op), true, iv, data, op);
}

std::size_t AesCbc::decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> out) const {
    constexpr const char* op = "wordcrypt::AesCbc::decrypt";
    checkCbcIv(iv, op);
    return decryptWhole(key_.handle(op), true, iv, data, out, op);
}

namespace detail {

AesStream::AesStream(bool decrypt, AesMode mode, std::span<const std::uint8_t> key,
                     std::span<const std::uint8_t> iv, AesPadding padding)
    : ctx_(nullptr) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw std::invalid_argument("wordcrypt AES stream: key must be 16, 24 or 32 bytes");
    checkIv(mode, iv);
    cxx::StartAes();
    // Padding is removed by this class, not by the context: a decrypting stream holds back its
    // latest block and checks it in finishChecked().
    checks_ = decrypt && padding == AesPadding::Pkcs7;
    // Set for encryption alone, where the context adds the padding. A decrypting context is opened
    // without padding and delivers the padding block as ordinary text.
    const bool fullpadding = padding == AesPadding::Pkcs7 && !checks_;
    // The key length in bits: 128, 192 or 256.
    const auto variant = static_cast<std::uint32_t>(8 * key.size());
    ctx_ = mode == AesMode::Cbc ? AES::AES_CBCopen(decrypt, fullpadding, variant, key, iv)
                                : AES::AESopen(decrypt, fullpadding, variant, key);
    if (ctx_ == nullptr) throw std::bad_alloc();
}

AesStream::AesStream(bool decrypt, AesMode mode, const AesKey& key, std::span<const std::uint8_t> iv,
                     AesPadding padding)
    : ctx_(nullptr), key_(key) {
    // The handle is taken from the stream's own copy of the key, which keeps the expanded key
    // alive for the context. StartAes is not needed here, because a non-empty AesKey ran it when
    // it was made.
    const AES::AESkey k = key_.handle("wordcrypt AES stream");
    checkIv(mode, iv);
    checks_ = decrypt && padding == AesPadding::Pkcs7;
    const bool fullpadding = padding == AesPadding::Pkcs7 && !checks_;
    ctx_ = mode == AesMode::Cbc ? AES::AES_CBCopenKeyed(decrypt, fullpadding, k, iv)
                                : AES::AESopenKeyed(decrypt, fullpadding, k);
    if (ctx_ == nullptr) throw std::bad_alloc();
}

AesStream::AesStream(AesStream&& other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)),
      key_(std::move(other.key_)),
      checks_(other.checks_),
      holding_(std::exchange(other.holding_, false)),
      inputBytes_(other.inputBytes_),
      held_(other.held_) {
    // close() returns at once for a null context, so the source's destructor would not wipe this
    // block.
    Heap::Wipe(other.held_.data(), other.held_.size());
}

AesStream& AesStream::operator=(AesStream&& other) noexcept {
    if (this != &other) {
        // Ends the old context while key_ still holds the key it was opened with.
        close();
        ctx_ = std::exchange(other.ctx_, nullptr);
        key_ = std::move(other.key_);
        checks_ = other.checks_;
        holding_ = std::exchange(other.holding_, false);
        inputBytes_ = other.inputBytes_;
        held_ = other.held_;
        Heap::Wipe(other.held_.data(), other.held_.size());
    }
    return *this;
}

AesStream::~AesStream() { close(); }

void AesStream::close() noexcept {
    // Makes close() harmless on a stream already ended or moved from, which the destructor relies
    // on.
    if (ctx_ == nullptr) return;
    std::array<std::uint8_t, FinalRoom> last{};
    std::uint32_t outpos = 0;
    // Ending the context goes through AESfinal, which may deliver a last block. Nobody wants it
    // here, so it lands in a local array and is wiped.
    AES::AESfinal(ctx_, last, outpos);
    Heap::Wipe(last.data(), last.size());
    Heap::Wipe(held_.data(), held_.size());
    holding_ = false;
}

void AesStream::update(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    checkLive(ctx_);
    // `out` grows and may move while the blocks are stored: no part of its
    // storage can hold input safely.
    const auto dataAt = reinterpret_cast<std::uintptr_t>(data.data());
    const auto outAt = reinterpret_cast<std::uintptr_t>(out.data());
    // The test covers the vector's capacity, not just its size, since the output grows into the
    // spare room.
    if (!data.empty() && dataAt < outAt + out.capacity() && outAt < dataAt + data.size())
        throw std::invalid_argument("wordcrypt AES stream: update() with data inside its output vector");
    // Marks where this call's output begins, ahead of the held block, so that the block counts as
    // output when the next one to hold is chosen.
    const std::size_t start = out.size();
    // A held block goes out first; the latest complete block is held again.
    if (holding_) out.insert(out.end(), held_.begin(), held_.end());
    // Counts all input over the stream's life; finishChecked() needs it to tell whether the
    // ciphertext was whole blocks.
    inputBytes_ += data.size();
    std::size_t used = out.size();
    // The output is written in place: the room is added before each piece
    // and the part left unwritten is cut off after it.
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t piece = std::min(data.size() - done, MaxPiece);
        // A piece can yield more bytes than it has, when it completes a block begun by an earlier
        // call, hence the extra room.
        out.resize(used + piece + ExtraRoom);
        std::uint32_t outpos = 0;
        AES::AESprocess(ctx_, static_cast<std::uint32_t>(piece), data.subspan(done, piece),
                        std::span(out).subspan(used), outpos);
        // The next piece is written right after what was delivered, not after the room that was
        // reserved.
        used += outpos;
        done += piece;
        out.resize(used);
    }
    // Keeps the last block back, since it may be the padding. With B1 held and B2 and B3 arriving,
    // B1 and B2 go out and B3 is held; if no block is completed, B1 is simply taken back. Fewer
    // than 16 new bytes means that nothing was held and nothing is.
    if (checks_ && out.size() - start >= 16) {
        std::copy(out.end() - 16, out.end(), held_.begin());
        // Shrinking a vector does not erase its storage, so the block is wiped first.
        Heap::Wipe(out.data() + out.size() - 16, 16);
        out.resize(out.size() - 16);
        holding_ = true;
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
    if (checks_) {
        finishChecked(out);
        return;
    }
    const std::size_t used = out.size();
    // Makes room for the longest final output; the unused part is cut off below.
    out.resize(used + FinalRoom);
    std::uint32_t outpos = 0;
    AES::AESfinal(ctx_, std::span(out).subspan(used), outpos);
    out.resize(used + outpos);
}

void AesStream::finishChecked(std::vector<std::uint8_t>& out) {
    // The context (without padding) has nothing more to deliver.
    std::array<std::uint8_t, 16> block = held_;
    // Read before close() resets holding_. After 40 bytes of input the second block is held but 8
    // bytes are left over, so the message is not whole however good that block's padding looks.
    const bool whole = holding_ && inputBytes_ % 16 == 0;
    // Ends the stream before the result is known, so it counts as finished even when the exception
    // below is thrown. It also wipes held_, which is why the block was copied first.
    close();
    const std::uint32_t padding = Pkcs7Padding(block);
    // The outcome is public: it decides between output and the exception.
    std::uint32_t ok = ~ConstTime::IsZero<std::uint32_t>(padding);
    ConstTime::Declassify(&ok, sizeof ok);
    // Bad padding and a bad length give the same exception with the same text.
    if (ok == 0 || !whole) {
        Heap::Wipe(block.data(), block.size());
        throw padding_error("wordcrypt AES stream: bad padding or length");
    }
    // A padding of 5 keeps 11 bytes; a padding of 16 keeps none, and the block adds nothing to
    // `out`.
    std::uint32_t keep = 16 - padding;
    ConstTime::Declassify(&keep, sizeof keep);
    out.insert(out.end(), block.begin(), block.begin() + keep);
    Heap::Wipe(block.data(), block.size());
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
    // The temporary stream lives until runWhole returns or throws, and its destructor then closes
    // it.
    return runWhole(AesEncryptor(AesMode::Cbc, key, iv, AesPadding::Pkcs7), data);
}

std::vector<std::uint8_t> aes_cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data) {
    // Bad padding or a bad length shows up in finish(), so the caller gets the exception and none
    // of the blocks decrypted before it.
    return runWhole(AesDecryptor(AesMode::Cbc, key, iv, AesPadding::Pkcs7), data);
}

}  // namespace wordcrypt
