// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/aesgcm.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt {

namespace {

// Runs AES-GCM and AES-CTR over the module's state records and turns their refusals into
// exceptions. A GCM message passes through one order of steps: start() sets the IV and the
// additional data, then comes the text, then the tag. The one-shot calls do this on a local state,
// while a stream keeps its state between calls, with checkLive() guarding each step and text_
// closing the additional data. Each object holds an AesKey of its own, so that the expanded key
// outlives the state that refers to it.
constexpr std::size_t FullTag = 16;

// A state that the module has set up (a failed or finished one is all zero
// but its phase).
bool live(const AES::GCMstate& s) { return s.key != nullptr; }

void start(AES::GCMstate& s, AES::AESkey key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad,
           const char* operation) {
    // An empty IV is caught here to get its own message, which leaves "too long" as the reason
    // reported when GCMstart refuses.
    if (iv.empty()) throw std::invalid_argument(std::string(operation) + ": the IV is empty");
    if (!AES::GCMstart(s, key, iv)) throw std::invalid_argument(std::string(operation) + ": IV too long");
    if (!AES::GCMaad(s, aad)) throw std::invalid_argument(std::string(operation) + ": additional data too long");
}

}  // namespace

AesGcm::AesGcm(AesKey key, std::size_t tag_size) : key_(std::move(key)), tag_size_(tag_size) {
    // Called just for its exception: an empty key is refused at construction. The other methods
    // ask again, because moving from an AesGcm empties its key_.
    static_cast<void>(key_.handle("wordcrypt::AesGcm"));
    if (tag_size < 12 || tag_size > FullTag)
        throw std::invalid_argument("wordcrypt::AesGcm: the tag must be 12 to 16 bytes");
}

std::vector<std::uint8_t> AesGcm::seal(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad,
                                       std::span<const std::uint8_t> plaintext) const {
    AES::GCMstate s;
    start(s, key_.handle("wordcrypt::AesGcm::seal"), iv, aad, "wordcrypt::AesGcm::seal");
    // One buffer takes both parts: 100 bytes of plaintext and a 16-byte tag give 116 bytes, with
    // the ciphertext at 0 to 99 and the tag at 100 to 115.
    std::vector<std::uint8_t> out(plaintext.size() + tag_size_);
    // The && keeps GCMfinish from making a tag for a text that GCMencrypt has refused.
    const bool ok = AES::GCMencrypt(s, plaintext, out) &&
                    AES::GCMfinish(s, std::span(out).subspan(plaintext.size()));
    if (!ok) {
        AES::GCMclear(s);
        Heap::Wipe(out.data(), out.size());
        throw std::invalid_argument("wordcrypt::AesGcm::seal: plaintext too long");
    }
    return out;
}

std::vector<std::uint8_t> AesGcm::open(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad,
                                       std::span<const std::uint8_t> sealed) const {
    AES::GCMstate s;
    start(s, key_.handle("wordcrypt::AesGcm::open"), iv, aad, "wordcrypt::AesGcm::open");
    // A sealed input shorter than the tag is decrypted as an empty message
    // and fails its check like any other damaged one.
    const std::size_t textBytes = sealed.size() >= tag_size_ ? sealed.size() - tag_size_ : 0;
    // With a 16-byte tag, 40 sealed bytes split into 24 of text and a tag at 24 to 39; 10 sealed
    // bytes give no text and an empty tag.
    const std::span<const std::uint8_t> tag =
        sealed.size() >= tag_size_ ? sealed.subspan(textBytes) : std::span<const std::uint8_t>();
    std::vector<std::uint8_t> plain(textBytes);
    const bool decrypted = AES::GCMdecrypt(s, sealed.first(textBytes), plain);
    // GCMcheck stands on the left so that it runs, and ends the message, even after a failed
    // decryption. Both outcomes then lead to the same exception.
    const bool ok = AES::GCMcheck(s, tag) && decrypted;
    if (!ok) {
        // The text was decrypted before its tag was checked, so it has to be wiped before the
        // throw.
        if (!plain.empty()) Heap::Wipe(plain.data(), plain.size());
        throw authentication_error("wordcrypt::AesGcm::open: authentication failed");
    }
    return plain;
}

AesGcmEncryptor AesGcm::encryptor(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad) const {
    // The stream copies key_, which shares the expanded key, so it may outlive this AesGcm.
    return AesGcmEncryptor(key_, tag_size_, iv, aad);
}

AesGcmDecryptor AesGcm::decryptor(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> aad) const {
    return AesGcmDecryptor(key_, tag_size_, iv, aad);
}

namespace detail {

GcmStream::GcmStream(const AesKey& key, std::size_t tag_size, std::span<const std::uint8_t> iv,
                     std::span<const std::uint8_t> aad)
    : key_(key), tag_size_(tag_size), state_{} {
    start(state_, key_.handle("wordcrypt AES-GCM stream"), iv, aad, "wordcrypt AES-GCM stream");
}

GcmStream::GcmStream(GcmStream&& other) noexcept
    : key_(std::move(other.key_)), tag_size_(other.tag_size_), text_(other.text_), state_(other.state_) {
    // The state has been copied, so the source must be cleared: two live streams would otherwise
    // continue the same message under one IV. Clearing also makes the source fail checkLive().
    AES::GCMclear(other.state_);
}

GcmStream& GcmStream::operator=(GcmStream&& other) noexcept {
    // Without this test a self-assignment would clear the only copy of the state.
    if (this != &other) {
        // The old state is cleared before key_ is replaced, since that assignment may release the
        // last hold on the old expanded key.
        AES::GCMclear(state_);
        key_ = std::move(other.key_);
        tag_size_ = other.tag_size_;
        text_ = other.text_;
        state_ = other.state_;
        AES::GCMclear(other.state_);
    }
    return *this;
}

GcmStream::~GcmStream() { AES::GCMclear(state_); }

void GcmStream::checkLive() const {
    if (!live(state_)) throw std::logic_error("wordcrypt AES-GCM stream: used after finish() or a move");
}

void GcmStream::add_aad(std::span<const std::uint8_t> aad) {
    checkLive();
    // GCM authenticates the additional data ahead of the text, so none can be added later. An
    // update() with no bytes also sets text_ and closes this phase.
    if (text_) throw std::logic_error("wordcrypt AES-GCM stream: additional data after the text");
    if (!AES::GCMaad(state_, aad)) throw std::invalid_argument("wordcrypt AES-GCM stream: additional data too long");
}

void GcmStream::run(bool decrypt, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    checkLive();
    text_ = true;
    const std::size_t used = out.size();
    // Growing `out` may move its storage, so `data` must not point into it. With 10 bytes already
    // there and 5 of data, the new text goes to 10 to 14.
    out.resize(used + data.size());
    const std::span<std::uint8_t> to = std::span(out).subspan(used);
    if (!(decrypt ? AES::GCMdecrypt(state_, data, to) : AES::GCMencrypt(state_, data, to))) {
        // Cuts off the room added above, so the caller keeps just the output of earlier calls.
        out.resize(used);
        throw std::invalid_argument("wordcrypt AES-GCM stream: text too long");
    }
}

}  // namespace detail

void AesGcmEncryptor::update(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    run(false, data, out);
}

std::vector<std::uint8_t> AesGcmEncryptor::update(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    run(false, data, out);
    return out;
}

std::vector<std::uint8_t> AesGcmEncryptor::finish() {
    checkLive();
    // Allocated before GCMfinish ends the message: if the heap fails here, the stream is still
    // live and finish() can be called again.
    std::vector<std::uint8_t> tag(tag_size_);
    static_cast<void>(AES::GCMfinish(state_, tag));
    return tag;
}

void AesGcmDecryptor::update(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    run(true, data, out);
}

std::vector<std::uint8_t> AesGcmDecryptor::update(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    run(true, data, out);
    return out;
}

void AesGcmDecryptor::finish(std::span<const std::uint8_t> tag) {
    checkLive();
    const bool lengthOk = tag.size() == tag_size_;
    // A tag of the wrong length is replaced by an empty one, so that GCMcheck still runs and ends
    // the message; !lengthOk then forces the error whatever the check returned.
    if (!AES::GCMcheck(state_, lengthOk ? tag : tag.first(0)) || !lengthOk)
        throw authentication_error("wordcrypt AES-GCM stream: authentication failed");
}

AesCtr::AesCtr(AesKey key, std::span<const std::uint8_t> counter) : key_(std::move(key)), state_{} {
    const AES::AESkey k = key_.handle("wordcrypt::AesCtr");
    if (counter.size() != 16) throw std::invalid_argument("wordcrypt::AesCtr: the counter block must be 16 bytes");
    AES::CTRstart(state_, k, counter);
}

AesCtr::AesCtr(AesCtr&& other) noexcept : key_(std::move(other.key_)), state_(other.state_) {
    // Leaves the source without a key, which process() reports, and keeps two objects from
    // producing the same key stream.
    AES::CTRclear(other.state_);
}

AesCtr& AesCtr::operator=(AesCtr&& other) noexcept {
    if (this != &other) {
        // Done while key_ still holds the old expanded key, as in GcmStream.
        AES::CTRclear(state_);
        key_ = std::move(other.key_);
        state_ = other.state_;
        AES::CTRclear(other.state_);
    }
    return *this;
}

AesCtr::~AesCtr() { AES::CTRclear(state_); }

void AesCtr::process(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    if (state_.key == nullptr) throw std::logic_error("wordcrypt::AesCtr: used after a move");
    // Both checks come before the cipher, so a refused call leaves the key stream where it was and
    // the next piece still lines up.
    if (output.size() < input.size()) throw std::invalid_argument("wordcrypt::AesCtr: output shorter than input");
    AES::CTRprocess(state_, input, output);
}

std::vector<std::uint8_t> AesCtr::process(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> out(input.size());
    process(input, out);
    return out;
}

}  // namespace wordcrypt
