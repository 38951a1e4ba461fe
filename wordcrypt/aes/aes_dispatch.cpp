// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>

#include "wordcrypt/aes/aes_impl.hpp"

namespace wordcrypt::AES::Impl {

namespace {

struct Registry {
    std::array<const Implementation*, 7> list{};
    std::size_t count = 0;
};

const Registry& registry() {
    static const Registry available = [] {
        Registry r;
        for (const Implementation* impl :
             {GetVAES(), GetAesNI(), GetARMv8(), GetCt64Avx512(), GetCt64Avx2(), GetSsse3(), GetCt64()})
            if (impl != nullptr) r.list[r.count++] = impl;
        return r;
    }();
    return available;
}

std::atomic<const Implementation*> forced{nullptr};

}  // namespace

const Implementation& Active() {
    if (const Implementation* impl = forced.load(std::memory_order_acquire); impl != nullptr) return *impl;
    static const Implementation& chosen = Choose(std::getenv("WORDCRYPT_AES_IMPL"));
    return chosen;
}

const Implementation& Choose(const char* name) {
    const Registry& r = registry();
    if (name != nullptr)
        for (std::size_t i = 0; i < r.count; ++i)
            if (std::strcmp(r.list[i]->name, name) == 0) return *r.list[i];
    return *r.list[0];
}

std::span<const Implementation* const> Available() {
    const Registry& r = registry();
    return std::span(r.list).first(r.count);
}

void Force(const Implementation& impl) { forced.store(&impl, std::memory_order_release); }

}  // namespace wordcrypt::AES::Impl
