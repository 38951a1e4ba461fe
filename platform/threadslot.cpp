#include "platform/threadslot.hpp"

#include <atomic>

namespace wordcrypt::ThreadSlot {
namespace {

std::atomic<std::uint32_t> nextSlot{0};

// Count + 1 marks a thread that has not asked yet (constant-initialised, so
// reading it costs no guard).
constexpr std::uint32_t unassigned = Count + 1;
thread_local std::uint32_t slot = unassigned;

}  // namespace

std::uint32_t Current() {
    if (slot == unassigned) slot = nextSlot.fetch_add(1, std::memory_order_relaxed) % Count;
    return slot;
}

}  // namespace wordcrypt::ThreadSlot
