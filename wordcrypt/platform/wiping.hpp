// SPDX-License-Identifier: Apache-2.0
// An allocator that wipes what it releases (Heap::Wipe), for containers that
// hold key material, blinding values and padding buffers: the storage is
// overwritten with zeros before it goes back to the heap, also when a
// vector grows and moves its elements. A copy of a container wipes its own
// storage in turn. What it does not cover: copies the caller makes into
// other storage, and registers or stack slots the compiler used.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Heap {

template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    // Throws std::bad_alloc when the heap is exhausted.
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        Wipe(block, count * sizeof(T));
        ::operator delete(block);
    }

    template <typename U>
    friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
        return true;
    }
};

// A vector whose storage is wiped when it is released or reallocated.
template <typename T>
using WipedVector = std::vector<T, WipingAllocator<T>>;

}  // namespace wordcrypt::Heap

WORDCRYPT_PUBLIC_END
