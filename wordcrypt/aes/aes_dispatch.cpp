// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <span>
#include <string_view>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/dispatch_internal.hpp"
#include "wordcrypt/platform/pathchoice.hpp"

namespace wordcrypt::AES::Impl {

namespace {

const Registry<Implementation, 7>& registry() {
    static const Registry<Implementation, 7> available{GetVAES(),      GetAesNI(),    GetARMv8(), GetCt64Avx512(),
                                                       GetCt64Avx2(),  GetSsse3(),    GetCt64()};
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
        const std::span<const Implementation* const> available = Available();
        std::array<std::string_view, 7> names{};
        for (std::size_t i = 0; i < available.size(); ++i) names[i] = available[i]->name;
        PathChoice::WarnUnknown("WORDCRYPT_AES_IMPL", name, std::span(names).first(available.size()), impl.name);
    }
    return impl;
}

}  // namespace

const Implementation& Active() {
    if (const Implementation* impl = forced.load(std::memory_order_acquire); impl != nullptr) return *impl;
    static const Implementation& chosen = fromEnvironment();
    return chosen;
}

const Implementation& Choose(const char* name) { return registry().Choose(name); }

std::span<const Implementation* const> Available() { return registry().Available(); }

void Force(const Implementation& impl) { forced.store(&impl, std::memory_order_release); }

}  // namespace wordcrypt::AES::Impl
