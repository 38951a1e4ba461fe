// SPDX-License-Identifier: Apache-2.0
// HMAC_DRBG (SP 800-90A section 10.1.2).
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::Hash {

namespace {

using Bytes = std::span<const std::uint8_t>;

// K = HMAC(K, V || round || data...); V = HMAC(K, V).
void mix(DrbgState& state, std::uint8_t round, std::initializer_list<Bytes> data) {
    const std::size_t n = DigestBytes(state.algorithm);
    HmacContext mac;
    HmacStart(mac, state.algorithm, std::span(state.key, n));
    HmacUpdate(mac, std::span(state.value, n));
    HmacUpdate(mac, std::span(&round, 1));
    for (Bytes piece : data) HmacUpdate(mac, piece);
    // The MAC absorbed the old K at its start, so K can be overwritten here. The next line must
    // come after this one, because V is computed under the new K.
    HmacFinish(mac, state.key);
    Hmac(state.algorithm, std::span(state.key, n), std::span(state.value, n), state.value);
}

// HMAC_DRBG_Update (10.1.2.2) with provided_data the concatenation of `data`.
void update(DrbgState& state, std::initializer_list<Bytes> data) {
    mix(state, 0x00, data);
    // The pieces count as one concatenation: three empty spans are no data, and the second round
    // is then left out.
    const bool empty = std::all_of(data.begin(), data.end(), [](Bytes piece) { return piece.empty(); });
    if (!empty) mix(state, 0x01, data);
}

}  // namespace

void DrbgStart(DrbgState& state, Algorithm algorithm, std::span<const std::uint8_t> entropy,
               std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> personalization) {
    // The wipe also clears the bytes of key and value beyond n, and it must come before the
    // algorithm is stored because it covers that field too.
    DrbgWipe(state);
    state.algorithm = algorithm;
    const std::size_t n = DigestBytes(algorithm);
    std::memset(state.key, 0x00, n);
    std::memset(state.value, 0x01, n);
    update(state, {entropy, nonce, personalization});
    state.reseedCounter = 1;
}

void DrbgReseed(DrbgState& state, std::span<const std::uint8_t> entropy, std::span<const std::uint8_t> additional) {
    update(state, {entropy, additional});
    state.reseedCounter = 1;
}

bool DrbgGenerate(DrbgState& state, std::span<std::uint8_t> out, std::span<const std::uint8_t> additional) {
    // Both refusals come before any change to the state. The counter starts at 1, so exactly
    // DrbgReseedInterval requests succeed before a reseed is due.
    if (state.reseedCounter > DrbgReseedInterval || out.size() > DrbgMaxRequestBytes) return false;
    const std::size_t n = DigestBytes(state.algorithm);
    if (!additional.empty()) update(state, {additional});
    // V = HMAC(K, V) per block, K fixed: its padded blocks are hashed once.
    HmacContext keyed;
    HmacStart(keyed, state.algorithm, std::span(state.key, n));
    // Each block is the new V. For 100 bytes with SHA-256 there are four blocks and the last copy
    // takes 4 bytes.
    for (std::size_t done = 0; done < out.size(); done += n) {
        HmacContext step = keyed;
        HmacUpdate(step, std::span(state.value, n));
        HmacFinish(step, state.value);
        std::memcpy(out.data() + done, state.value, std::min(n, out.size() - done));
    }
    // HmacFinish wipes each step, but keyed is never finished and still holds state derived from
    // K.
    Heap::Wipe(&keyed, sizeof keyed);
    // K and V are replaced even after an empty request, so that the state left behind does not
    // give back the output just produced.
    update(state, {additional});
    ++state.reseedCounter;
    return true;
}

void DrbgWipe(DrbgState& state) { Heap::Wipe(&state, sizeof state); }

}  // namespace wordcrypt::Hash
