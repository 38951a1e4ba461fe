// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/threadslot.hpp"

#include <atomic>
#include <bit>

namespace wordcrypt::ThreadSlot {
namespace {

static_assert(Count == 32, "one bit per slot in a 32-bit word");

// Bit i is set while a running thread holds slot i. Giving a slot back
// (release) happens before the next thread that takes it (acquire) starts
// using it.
std::atomic<std::uint32_t> taken{0};
// Hands out slots round robin to threads that found every slot held.
std::atomic<std::uint32_t> shared{0};

// Gives the thread's slot back when the thread ends; whatever the thread
// still does after that shares a slot.
struct SlotReturn {
    std::uint32_t bit = 0;
    ~SlotReturn() {
        if (bit == 0) return;
        Detail::alone = false;
        taken.fetch_and(~bit, std::memory_order_release);
    }
};
thread_local SlotReturn giveBack;

}  // namespace

constinit thread_local std::uint32_t Detail::slot = Detail::Unassigned;
constinit thread_local bool Detail::alone = false;

void Detail::Claim() {
    std::uint32_t seen = taken.load(std::memory_order_relaxed);
    while (seen != ~std::uint32_t{0}) {
        const std::uint32_t lowestFree = ~seen & (seen + 1);
        if (taken.compare_exchange_weak(seen, seen | lowestFree, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            giveBack.bit = lowestFree;
            slot = static_cast<std::uint32_t>(std::countr_zero(lowestFree));
            alone = true;
            return;
        }
    }
    slot = shared.fetch_add(1, std::memory_order_relaxed) % Count;
}

}  // namespace wordcrypt::ThreadSlot
