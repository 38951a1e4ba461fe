// SPDX-License-Identifier: Apache-2.0
#include <atomic>
#include <span>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/dispatch_internal.hpp"

namespace wordcrypt::AES::Impl {

namespace {

// Ranks the implementations in one lazily built list, from which Active() takes a cached default
// unless Force() has set an override.
const Registry<Implementation, 7>& registry() {
    // Fastest first; GetCt64(), the portable fallback, comes last.
    static const Registry<Implementation, 7> available{GetVAES(),      GetAesNI(),    GetARMv8(), GetCt64Avx512(),
                                                       GetCt64Avx2(),  GetSsse3(),    GetCt64()};
    return available;
}

std::atomic<const Implementation*> forced{nullptr};

}  // namespace

const Implementation& Active() {
    // Loaded on every call, so an override wins even after the default below is fixed.
    if (const Implementation* impl = forced.load(std::memory_order_acquire); impl != nullptr) return *impl;
    static const Implementation& chosen = registry().FromEnvironment("WORDCRYPT_AES_IMPL");
    return chosen;
}

const Implementation& Choose(const char* name) { return registry().Choose(name); }

std::span<const Implementation* const> Available() { return registry().Available(); }

// Only the address is kept, so the record must outlive later Active() calls.
void Force(const Implementation& impl) { forced.store(&impl, std::memory_order_release); }

}  // namespace wordcrypt::AES::Impl
