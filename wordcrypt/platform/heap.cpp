// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/heap.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "wordcrypt/platform/threadslot.hpp"

namespace wordcrypt::Heap {
namespace {

// The statistics, one set per thread slot, summed when read: a block
// released on another thread than the one that allocated it makes one slot's
// counts go below zero and another's above, and the sum stays exact. A
// thread that holds its slot alone is the only writer of its set and adds
// with a plain load and store; threads sharing slots all use the last set,
// with atomic additions.
struct alignas(ThreadSlot::Spacing) Counters {
    std::atomic<std::int64_t> allocations{0};
    std::atomic<std::int64_t> blocks{0};
    std::atomic<std::int64_t> bytes{0};
};

Counters counters[ThreadSlot::Count + 1];

// A plain addition to a counter of a set that only the calling thread writes.
void bump(std::atomic<std::int64_t>& c, std::int64_t delta) {
    c.store(c.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

struct Mine {
    Counters& set;
    bool alone;
    void add(std::atomic<std::int64_t> Counters::*counter, std::int64_t delta) const {
        std::atomic<std::int64_t>& c = set.*counter;
        if (alone)
            bump(c, delta);
        else
            c.fetch_add(delta, std::memory_order_relaxed);
    }
};

Mine mine() {
    const bool alone = ThreadSlot::Alone();
    return Mine{counters[alone ? ThreadSlot::Current() : ThreadSlot::Count], alone};
}

// Recycled size classes: multiples of 16 bytes up to MaxRecycledBytes; a
// block of class k has 16k bytes from the system allocator.
constexpr std::size_t ClassBytes = 16;
constexpr std::size_t Classes = MaxRecycledBytes / ClassBytes + 1;
// Blocks kept per class: enough for a thread that makes and drops a few
// numbers of one size per call, without holding much memory.
constexpr std::uint32_t KeptPerClass = 32;

std::size_t classOf(std::size_t bytes) { return (bytes + ClassBytes - 1) / ClassBytes; }

// Retired blocks, oldest first, in a ring: one per thread slot, used by the
// thread that holds the slot alone without a lock, and one more for threads
// sharing slots, which take its lock. A slot's ring also keeps its expired
// recycled blocks, by class, each list linked through the blocks' first
// bytes.
struct alignas(ThreadSlot::Spacing) RetiredRing {
    struct Entry {
        void* block;
        // The size class of a recycled block, 0 for any other.
        std::size_t recycledClass;
    };

    std::mutex access;
    std::uint32_t oldest = 0;
    std::uint32_t count = 0;
    Entry entries[RetireDepth] = {};
    void* kept[Classes] = {};
    std::uint32_t keptCount[Classes] = {};

    // Puts the entry in; returns the oldest entry when the ring was full
    // (a null block otherwise).
    Entry push(Entry entry) {
        if (count < RetireDepth) {
            entries[(oldest + count++) % RetireDepth] = entry;
            return Entry{nullptr, 0};
        }
        const Entry expired = entries[oldest];
        entries[oldest] = entry;
        oldest = (oldest + 1) % RetireDepth;
        return expired;
    }

    // Frees an expired block or keeps it for reuse.
    void expire(Entry entry) {
        const std::size_t k = entry.recycledClass;
        if (k != 0 && keptCount[k] < KeptPerClass) {
            std::memcpy(entry.block, &kept[k], sizeof(void*));
            kept[k] = entry.block;
            ++keptCount[k];
            return;
        }
        std::free(entry.block);
    }

    void* reuse(std::size_t k) {
        void* block = kept[k];
        if (block == nullptr) return nullptr;
        std::memcpy(&kept[k], block, sizeof(void*));
        --keptCount[k];
        return block;
    }
};

RetiredRing retired[ThreadSlot::Count + 1];

// The test seam: while armed, `remaining` more allocations succeed.
std::atomic<bool> seamArmed{false};
std::atomic<std::int64_t> remaining{0};

bool refused() {
    return seamArmed.load(std::memory_order_relaxed) &&
           remaining.load(std::memory_order_relaxed) <= 0;
}

void countAllocation(std::size_t bytes, bool fromSystem = true) {
    if (seamArmed.load(std::memory_order_relaxed)) remaining.fetch_sub(1, std::memory_order_relaxed);
    const Mine counts = mine();
    if (fromSystem) counts.add(&Counters::allocations, 1);
    counts.add(&Counters::blocks, 1);
    counts.add(&Counters::bytes, static_cast<std::int64_t>(bytes));
}

void countRelease(std::size_t bytes) {
    const Mine counts = mine();
    counts.add(&Counters::blocks, -1);
    counts.add(&Counters::bytes, -static_cast<std::int64_t>(bytes));
}

std::uint64_t sum(std::atomic<std::int64_t> Counters::*counter) {
    std::int64_t total = 0;
    for (const Counters& slot : counters) total += (slot.*counter).load(std::memory_order_relaxed);
    return static_cast<std::uint64_t>(total);
}

}  // namespace

void* Allocate(std::size_t bytes) {
    if (refused()) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) countAllocation(bytes);
    return block;
}

void* AllocateAligned(std::size_t bytes, std::size_t alignment) {
    if (refused()) return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t size = ((bytes == 0 ? 1 : bytes) + alignment - 1) & ~(alignment - 1);
    void* block = std::aligned_alloc(alignment, size);
    if (block != nullptr) countAllocation(bytes);
    return block;
}

void Release(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    std::free(block);
    countRelease(bytes);
}

namespace {

void retire(RetiredRing::Entry entry, std::size_t bytes) {
    countRelease(bytes);
    if (ThreadSlot::Alone()) {
        RetiredRing& ring = retired[ThreadSlot::Current()];
        const RetiredRing::Entry expired = ring.push(entry);
        if (expired.block != nullptr) ring.expire(expired);
        return;
    }
    RetiredRing& ring = retired[ThreadSlot::Count];
    RetiredRing::Entry expired{nullptr, 0};
    {
        std::lock_guard guard(ring.access);
        expired = ring.push(entry);
    }
    std::free(expired.block);
}

}  // namespace

void Retire(void* block, std::size_t bytes) {
    if (block != nullptr) retire({block, 0}, bytes);
}

// The common cases of AllocateRecycled and RetireRecycled come first: a
// thread that holds its slot alone (ThreadSlot::Detail::alone, which is
// also false before the thread has a slot) and a block of a recycled class,
// with the test seam unarmed. They touch the thread's own ring and counters
// only.
void* AllocateRecycled(std::size_t bytes) {
    if (bytes > MaxRecycledBytes) return Allocate(bytes);
    const std::size_t k = classOf(bytes == 0 ? 1 : bytes);
    if (ThreadSlot::Detail::alone && !seamArmed.load(std::memory_order_relaxed)) {
        const std::uint32_t slot = ThreadSlot::Detail::slot;
        if (void* block = retired[slot].reuse(k)) {
            bump(counters[slot].blocks, 1);
            bump(counters[slot].bytes, static_cast<std::int64_t>(bytes));
            return block;
        }
    }
    if (refused()) return nullptr;
    if (ThreadSlot::Alone()) {
        if (void* block = retired[ThreadSlot::Current()].reuse(k)) {
            countAllocation(bytes, false);
            return block;
        }
    }
    void* block = std::malloc(k * ClassBytes);
    if (block != nullptr) countAllocation(bytes);
    return block;
}

void RetireRecycled(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    if (bytes > MaxRecycledBytes) {
        Retire(block, bytes);
        return;
    }
    const RetiredRing::Entry entry{block, classOf(bytes == 0 ? 1 : bytes)};
    if (ThreadSlot::Detail::alone) {
        const std::uint32_t slot = ThreadSlot::Detail::slot;
        bump(counters[slot].blocks, -1);
        bump(counters[slot].bytes, -static_cast<std::int64_t>(bytes));
        RetiredRing& ring = retired[slot];
        const RetiredRing::Entry expired = ring.push(entry);
        if (expired.block != nullptr) ring.expire(expired);
        return;
    }
    retire(entry, bytes);
}

void Wipe(void* block, std::size_t bytes) {
    std::memset(block, 0, bytes);
    // The compiler must assume that the zeros are read, so the stores stay.
    __asm__ __volatile__("" : : "r"(block) : "memory");
}

std::uint64_t AllocationCount() { return sum(&Counters::allocations); }
std::uint64_t BlocksInUse() { return sum(&Counters::blocks); }
std::uint64_t BytesInUse() { return sum(&Counters::bytes); }

namespace Testing {
void FailAfter(std::uint64_t successes) {
    remaining.store(static_cast<std::int64_t>(successes));
    seamArmed.store(true);
}
void Reset() { seamArmed.store(false); }
}  // namespace Testing

}  // namespace wordcrypt::Heap
