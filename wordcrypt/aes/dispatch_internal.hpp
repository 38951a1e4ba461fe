// SPDX-License-Identifier: Apache-2.0
// The list of implementations of one kind (AES blocks, GHASH) that the
// processor can run, fastest first, with the choice by name that forcing a
// path uses (an environment variable or a test); private to the AES module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "wordcrypt/platform/pathchoice.hpp"

namespace wordcrypt::AES {

template <class Impl, std::size_t Capacity>
class Registry {
public:
    // `candidates` fastest first, nullptr for those the processor lacks; the
    // last one is always there.
    Registry(std::initializer_list<const Impl*> candidates) {
        for (const Impl* impl : candidates)
            if (impl != nullptr) list_[count_++] = impl;
    }

    std::span<const Impl* const> Available() const { return std::span(list_).first(count_); }

    // The one named `name`, or the fastest.
    const Impl& Choose(const char* name) const {
        if (name != nullptr)
            for (std::size_t i = 0; i < count_; ++i)
                if (std::strcmp(list_[i]->name, name) == 0) return *list_[i];
        return *list_[0];
    }

    // The one the environment variable `variable` names, or, with one line
    // on the standard error, the fastest when it names none of them (unset
    // or empty: the fastest, silently).
    const Impl& FromEnvironment(const char* variable) const {
        const char* name = std::getenv(variable);
        const Impl& impl = Choose(name);
        if (name != nullptr && *name != '\0' && std::strcmp(impl.name, name) != 0) {
            std::array<std::string_view, Capacity> names{};
            for (std::size_t i = 0; i < count_; ++i) names[i] = list_[i]->name;
            PathChoice::WarnUnknown(variable, name, std::span(names).first(count_), impl.name);
        }
        return impl;
    }

private:
    std::array<const Impl*, Capacity> list_{};
    std::size_t count_ = 0;
};

}  // namespace wordcrypt::AES
