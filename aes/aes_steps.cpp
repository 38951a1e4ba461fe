// A portable implementation on the step-by-step transform of FIPS-197
// (Cipher, InvCipher), one block at a time. It looks bytes up in the S-box
// tables, so its time and memory accesses depend on the key and the data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "aes/aes_impl.hpp"
#include "aes/aes_internal.hpp"
#include "platform/heap.hpp"

namespace wordcrypt::AES::Impl {

// Supplies a function table with key expansion plus ECB and CBC in both directions. Expansion
// comes first: it leaves the round keys as bytes in the caller's KeySchedule, and each bulk call
// copies them into a local Keys object for Cipher or InvCipher. Nothing is kept here between
// calls; a CBC chain continues through the caller's iv.
const Implementation* GetSteps();

namespace {

using RoundKeys = std::array<StateArray, 15>;

// The schedule is the FIPS-197 key schedule words in order, so round key r
// is bytes 16r .. 16r + 15.
class Keys {
public:
    Keys(const KeySchedule& ks, unsigned Nr) : Nr_(Nr) {
        // Copies all 15 slots whatever Nr is; used() then narrows the view, to 11 round keys for
        // Nr = 10.
        std::memcpy(keys_.data(), ks.bytes.data(), sizeof keys_);
    }
    ~Keys() { Heap::Wipe(keys_.data(), sizeof keys_); }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;
    // The span points into this object and must not outlive it.
    std::span<const StateArray> used() const { return std::span(keys_).first(Nr_ + 1); }

private:
    unsigned Nr_;
    RoundKeys keys_;
};

StateArray get(const std::uint8_t* p) {
    StateArray block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

void put(std::uint8_t* p, const StateArray& block) { std::memcpy(p, &block, sizeof block); }

void expand(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks) {
    std::array<Word, MaxScheduleWords> w{};
    KeyExpansion(Nk, key, w);
    // Stores the whole array, not just the 44 words that Nk = 4 needs, because Keys reads all 15
    // slots.
    std::memcpy(ks.bytes.data(), w.data(), sizeof w);
    Heap::Wipe(w.data(), sizeof w);
}

void encryptECB(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
    const Keys keys(ks, Nr);
    for (std::size_t k = 0; k < blocks; ++k) {
        StateArray block = get(in + 16 * k);
        Cipher(Nr, block, block, keys.used());
        put(out + 16 * k, block);
    }
}

void decryptECB(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
    const Keys keys(ks, Nr);
    for (std::size_t k = 0; k < blocks; ++k) {
        StateArray block = get(in + 16 * k);
        InvCipher(Nr, block, block, keys.used());
        put(out + 16 * k, block);
    }
}

void encryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) {
    const Keys keys(ks, Nr);
    StateArray chain = get(iv);
    for (std::size_t k = 0; k < blocks; ++k) {
        StateArray block = get(in + 16 * k);
        BlockXOR(chain, block);
        // The ciphertext lands in chain, ready to be XORed into the next plaintext block, so
        // blocks must run in order.
        Cipher(Nr, block, chain, keys.used());
        put(out + 16 * k, chain);
    }
    // Lets a later call continue the chain; with no blocks, iv keeps its value.
    put(iv, chain);
}

void decryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) {
    const Keys keys(ks, Nr);
    StateArray chain = get(iv);
    for (std::size_t k = 0; k < blocks; ++k) {
        // A copy, since put overwrites the input when out equals in, and the next block still
        // needs this ciphertext as its chaining value.
        const StateArray cipher = get(in + 16 * k);
        StateArray block{};
        InvCipher(Nr, cipher, block, keys.used());
        BlockXOR(chain, block);
        put(out + 16 * k, block);
        chain = cipher;
    }
    put(iv, chain);
}

constexpr Implementation Steps = {"steps", expand, encryptECB, decryptECB, encryptCBC, decryptCBC};

}  // namespace

const Implementation* GetSteps() { return &Steps; }

}  // namespace wordcrypt::AES::Impl
