/*
 * Wraps malloc, aligned_alloc and free with atomic counters of successes, live blocks and live
 * bytes, and can make allocations fail on demand for tests. Release has to be given the byte count
 * passed at allocation, or BytesInUse drifts. Failed calls return null and count nothing.
 */
#include "platform/heap.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace wordcrypt::Heap {
namespace {

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> blocksInUse{0};
std::atomic<std::uint64_t> bytesInUse{0};
// Allocation number (1-based count of successes) from which allocations fail.
std::atomic<std::uint64_t> failFrom{never};

}  // namespace

void* Allocate(std::size_t bytes) {
    if (allocations.load(std::memory_order_relaxed) >= failFrom.load(std::memory_order_relaxed))
        return nullptr;
    // malloc(0) may return null, which would look like a failure; asking for one byte keeps null
    // for failure only.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        blocksInUse.fetch_add(1, std::memory_order_relaxed);
        bytesInUse.fetch_add(bytes, std::memory_order_relaxed);
    }
    return block;
}

// The mask rounds correctly only for an alignment that is a power of two: 20 bytes at 16 give (20
// + 15) & ~15 = 32. BytesInUse still grows by the 20 requested, to match what Release subtracts.
void* AllocateAligned(std::size_t bytes, std::size_t alignment) {
    if (allocations.load(std::memory_order_relaxed) >= failFrom.load(std::memory_order_relaxed))
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t size = ((bytes == 0 ? 1 : bytes) + alignment - 1) & ~(alignment - 1);
    void* block = std::aligned_alloc(alignment, size);
    if (block != nullptr) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        blocksInUse.fetch_add(1, std::memory_order_relaxed);
        bytesInUse.fetch_add(bytes, std::memory_order_relaxed);
    }
    return block;
}

void Release(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    std::free(block);
    blocksInUse.fetch_sub(1, std::memory_order_relaxed);
    bytesInUse.fetch_sub(bytes, std::memory_order_relaxed);
}

void Wipe(void* block, std::size_t bytes) {
    std::memset(block, 0, bytes);
    // The compiler must assume that the zeros are read, so the stores stay.
    __asm__ __volatile__("" : : "r"(block) : "memory");
}

std::uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }
std::uint64_t BlocksInUse() { return blocksInUse.load(std::memory_order_relaxed); }
std::uint64_t BytesInUse() { return bytesInUse.load(std::memory_order_relaxed); }

namespace Testing {
// With 5 allocations so far, FailAfter(2) sets the limit to 7: two more can succeed, then requests
// return null until Reset.
void FailAfter(std::uint64_t successes) {
    failFrom.store(allocations.load() + successes);
}
void Reset() { failFrom.store(never); }
}  // namespace Testing

}  // namespace wordcrypt::Heap
