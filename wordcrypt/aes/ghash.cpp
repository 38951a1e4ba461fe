// SPDX-License-Identifier: Apache-2.0
#include <atomic>
#include <cstdint>
#include <span>

#include "wordcrypt/aes/dispatch_internal.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/aes/aes_impl.hpp"

namespace wordcrypt::AES::Ghash {

namespace {

// Built once, at the first call, even if threads race to it. GetPortable never returns nullptr, so
// the list has a first entry for Choose to fall back on.
const Registry<Implementation, 4>& registry() {
    static const Registry<Implementation, 4> available{GetVpclmul(), GetPclmul(), GetPmull(), GetPortable()};
    return available;
}

std::atomic<const Implementation*> forced{nullptr};

}  // namespace

Element Load(const std::uint8_t* block) { return {Impl::LoadBigEndian64(block), Impl::LoadBigEndian64(block + 8)}; }

void Store(const Element& e, std::uint8_t* block) {
    Impl::StoreBigEndian64(e.hi, block);
    Impl::StoreBigEndian64(e.lo, block + 8);
}

void MakeHashKey(const std::uint8_t* h, HashKey& key) {
    key.power[0] = Load(h);
    // Ascending powers: a group of k blocks reads them backwards, power[k - 1] for its first block
    // down to power[0] for its last.
    for (std::size_t i = 1; i < Powers; ++i) key.power[i] = Multiply(key.power[i - 1], key.power[0]);
}

const Implementation& Active() {
    // Looked at on every call, ahead of the cached choice, so that Force works even after the
    // environment has been read.
    if (const Implementation* impl = forced.load(std::memory_order_acquire); impl != nullptr) return *impl;
    static const Implementation& chosen = registry().FromEnvironment("WORDCRYPT_GHASH_IMPL");
    return chosen;
}

const Implementation& Choose(const char* name) { return registry().Choose(name); }

std::span<const Implementation* const> Available() { return registry().Available(); }

void Force(const Implementation& impl) { forced.store(&impl, std::memory_order_release); }

}  // namespace wordcrypt::AES::Ghash
