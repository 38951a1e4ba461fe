// SPDX-License-Identifier: Apache-2.0
// Heap exhaustion as an exception, for the C++ layer. The module's own
// callers and the programs keep its rule: an exhausted heap stops the
// program with the report for an invalid location (#3).
#pragma once

#include <cstdint>

#include "wordcrypt/bignum/bignum_internal.hpp"

namespace wordcrypt::BigNum {

namespace Exhaustion {
// The layer call running on this thread (0 when none): a number unique in
// the process, stamped on every record listed meanwhile (BNrecord::call).
inline constinit thread_local std::uint64_t current = 0;
// The newest record listed in the running call and neither discarded nor
// claimed since (nullptr when none), the head of their list (BNrecord).
inline constinit thread_local BN listed = nullptr;
// A new call number for this thread.
std::uint64_t NextCall();

// Takes A off the running call's list and clears its stamp.
inline void Drop(BN A) {
    (A->previous == nullptr ? listed : A->previous->next) = A->next;
    if (A->next != nullptr) A->next->previous = A->previous;
    A->next = nullptr;
    A->previous = nullptr;
    A->call = 0;
}

// Drops every record still on the list: at the end of the outermost scope,
// so that no record keeps the stamp of a call that has ended.
void Forget();
}  // namespace Exhaustion

// While an object of this class lives on a thread (the outermost one, when
// they nest), heap exhaustion inside a BigNum operation on that thread throws
// std::bad_alloc instead of stopping the program. Before the throw every
// number listed in the scope and still listed is discarded, and the
// operation's scratch is released as the exception leaves it; the operands
// are left as they were. A record that an owner adopts inside the scope (a
// Number, or a holder that discards it when it goes, as Integer::Owned) must
// be claimed (Claim below), or it would be discarded twice: by the cleanup
// and by its owner as the exception leaves it. Costs two thread-local stores
// and a test that the list is empty at the end.
class ThrowOnExhaustion {
public:
    ThrowOnExhaustion() : outer_(Exhaustion::current) {
        if (outer_ == 0) Exhaustion::current = Exhaustion::NextCall();
    }
    ~ThrowOnExhaustion() {
        if (outer_ == 0 && Exhaustion::listed != nullptr) Exhaustion::Forget();
        Exhaustion::current = outer_;
    }
    ThrowOnExhaustion(const ThrowOnExhaustion&) = delete;
    ThrowOnExhaustion& operator=(const ThrowOnExhaustion&) = delete;

private:
    std::uint64_t outer_;
};

// A record adopted by an owner that discards it itself: the cleanup of the
// running scope leaves it alone. Does nothing outside a scope, and for a
// record that the scope did not list (an operand, nullptr).
inline void Claim(BN A) {
    const std::uint64_t call = Exhaustion::current;
    if (call != 0 && A != nullptr && A->call == call) Exhaustion::Drop(A);
}

// The reverse, for a record made in the running scope that its owner hands
// on as a raw handle (Integer::Owned::release): the cleanup takes it again.
inline void Unclaim(BN A) {
    const std::uint64_t call = Exhaustion::current;
    if (call == 0 || A == nullptr || A->call == call) return;
    A->call = call;
    A->previous = nullptr;
    A->next = Exhaustion::listed;
    if (A->next != nullptr) A->next->previous = A;
    Exhaustion::listed = A;
}

}  // namespace wordcrypt::BigNum
