// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/lock.hpp"

#include <mutex>

#include "wordcrypt/platform/threadslot.hpp"

namespace wordcrypt::Lock {

// A lock of its own cache lines: locks made one after the other would
// otherwise share lines, and threads taking different ones would still wait
// for each other's.
struct alignas(ThreadSlot::Spacing) LockRecord {
    std::mutex mutex;
};

LockHandle Create() { return new LockRecord; }

void Destroy(LockHandle lock) { delete lock; }

void Request(LockHandle lock) { lock->mutex.lock(); }

void Release(LockHandle lock) { lock->mutex.unlock(); }

}  // namespace wordcrypt::Lock
