// SPDX-License-Identifier: Apache-2.0
// A mutual-exclusion lock private to the process.
#pragma once

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Lock {

struct LockRecord;
using LockHandle = LockRecord*;

// Creates an unowned lock; it lives until Destroy (a lock the program keeps
// to its end need not be destroyed).
LockHandle Create();

// Releases an unowned lock made by Create.
void Destroy(LockHandle lock);

// Waits as long as it takes to own `lock`. Not recursive.
void Request(LockHandle lock);

// Gives up `lock`, which the caller owns.
void Release(LockHandle lock);

}  // namespace wordcrypt::Lock

WORDCRYPT_PUBLIC_END
