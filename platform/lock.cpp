/*
 * Wraps a heap-allocated std::mutex behind a handle; it is not recursive and must be unlocked
 * before Destroy.
 */
#include "platform/lock.hpp"

#include <mutex>

namespace wordcrypt::Lock {

struct LockRecord {
    std::mutex mutex;
};

LockHandle Create() { return new LockRecord; }

void Destroy(LockHandle lock) { delete lock; }

void Request(LockHandle lock) { lock->mutex.lock(); }

void Release(LockHandle lock) { lock->mutex.unlock(); }

}  // namespace wordcrypt::Lock
