// SPDX-License-Identifier: Apache-2.0
// The list of implementations of one kind (AES blocks, GHASH) that the
// processor can run, fastest first, with the choice by name that forcing a
// path uses; private to the AES module.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <span>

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

private:
    std::array<const Impl*, Capacity> list_{};
    std::size_t count_ = 0;
};

}  // namespace wordcrypt::AES
