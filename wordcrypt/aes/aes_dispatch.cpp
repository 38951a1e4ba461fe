// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/platform/pathchoice.hpp"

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

// The implementation WORDCRYPT_AES_IMPL names, or with one line on the
// standard error the fastest when it names none available (unset or empty:
// the fastest, silently).
const Implementation& fromEnvironment() {
    const char* name = std::getenv("WORDCRYPT_AES_IMPL");
    const Implementation& impl = Choose(name);
    if (name != nullptr && *name != '\0' && std::strcmp(impl.name, name) != 0) {
        const Registry& r = registry();
        std::array<std::string_view, std::tuple_size_v<decltype(r.list)>> names{};
        for (std::size_t i = 0; i < r.count; ++i) names[i] = r.list[i]->name;
        PathChoice::WarnUnknown("WORDCRYPT_AES_IMPL", name, std::span(names).first(r.count), impl.name);
    }
    return impl;
}

}  // namespace

const Implementation& Active() {
    if (const Implementation* impl = forced.load(std::memory_order_acquire); impl != nullptr) return *impl;
    static const Implementation& chosen = fromEnvironment();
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
