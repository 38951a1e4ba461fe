// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <cstdint>
#include <new>
#include <span>

#include "wordcrypt/aes/key_internal.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::AES {

// Makes and destroys the heap record behind a key handle. The round keys come first, since the
// hash key is made by encrypting a zero block with them.
AESkey ExpandKey(std::span<const std::uint8_t> key) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) return nullptr;
    void* block = Heap::AllocateAligned(sizeof(KeyRecord), alignof(KeyRecord));
    if (block == nullptr) return nullptr;
    AESkey k = ::new (block) KeyRecord{};
    k->impl = &Impl::Active();
    k->Nk = static_cast<std::uint32_t>(key.size() / 4);
    k->impl->expandKey(key, k->Nk, k->schedule);
    // SP 800-38D section 6.4: H = CIPH_K(0^128).
    std::array<std::uint8_t, 16> h{};
    // Nk + 6 is the round count, so a 16-byte key (Nk = 4) takes 10 rounds.
    k->impl->encryptECB(k->schedule, k->Nk + 6, h.data(), h.data(), 1);
    Ghash::MakeHashKey(h.data(), k->hash);
    Heap::Wipe(h.data(), h.size());
    return k;
}

void ReleaseKey(AESkey& key) {
    if (key == nullptr) return;
    // The wipe needs the record still owned, so it precedes the release.
    Heap::Wipe(key, sizeof(KeyRecord));
    Heap::Release(key, sizeof(KeyRecord));
    key = nullptr;
}

}  // namespace wordcrypt::AES
