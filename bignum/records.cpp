/*
 * Creates, resizes, copies and frees the number records, and keeps the live ones on a linked list
 * with running totals of their count and size. A record is built unlisted, filled by its maker and
 * then passed to AddToList; Discard goes the other way, unlinking first and freeing only a record
 * that was found. Resizing replaces the word array but not the record, so handles and links stay
 * valid. Init has to run before the list is used, because it creates the lock.
 */
#include <algorithm>
#include <cstdint>

#include "bignum/bignum.hpp"
#include "bignum/bignum_internal.hpp"
#include "platform/console.hpp"
#include "platform/heap.hpp"
#include "platform/lock.hpp"
#include "platform/rts.hpp"
#include "support/arith64.hpp"
#include "support/lowlevel.hpp"
#include "support/randcard.hpp"

namespace wordcrypt::BigNum {
namespace {

bool initialised = false;

// The usage list and its counters. `access` guards the other fields and every
// record's `next`. At every moment when the lock is free, BNcount is the
// length of the list and bytecount the sum of 13 + 4 x nwords over it.
struct UsageRecord {
    Lock::LockHandle access;
    // The most recently added record, or null when the list is empty.
    BN listhead;
    std::uint32_t BNcount;
    std::uint32_t bytecount;
};

UsageRecord Usage{};

constexpr std::uint32_t WordBytes = 4;

std::uint32_t charge(std::uint32_t nwords) { return RecordCharge + WordBytes * nwords; }

// A counter update that would leave the 32-bit range stops the program; the
// lock is given back first so that the report is not written under it.
void checkCounter(bool ok) {
    // Callers hold the list lock, and it stays held when the check passes.
    if (ok) return;
    UnlockList();
    RTS::Raise(RTS::Error::WholeOverflow);
}

DataPtr allocateWords(std::uint32_t nwords) {
    // A null result is no failure for zero words, so callers test nwords together with the
    // pointer.
    if (nwords == 0) return nullptr;
    return static_cast<DataPtr>(Heap::Allocate(std::size_t{WordBytes} * nwords));
}

// The heap is told the block's size, so nwords must be the count that the array was allocated
// with.
void releaseWords(DataPtr words, std::uint32_t nwords) {
    if (nwords != 0) Heap::Release(words, std::size_t{WordBytes} * nwords);
}

void releaseRecord(BN A) {
    // The array goes first, since its address and length are read from the record.
    releaseWords(A->val, A->nwords);
    Heap::Release(A, sizeof(BNrecord));
}

[[noreturn]] void writeOutOfMemory() {
    Console::WriteLn();
    Console::WriteString("OUT OF MEMORY");
    Console::WriteLn();
    RTS::Raise(RTS::Error::InvalidLocation);
}

// A new unlisted record with a zeroed array; on heap exhaustion it stops, after
// CopyBN's message when `report` is set.
BN newRecord(bool negative, std::uint32_t nwords, bool report) {
    RTS::Check(nwords <= MaxWords, RTS::Error::InvalidIndex);
    auto* record = static_cast<BN>(Heap::Allocate(sizeof(BNrecord)));
    if (record == nullptr) {
        if (report) writeOutOfMemory();
        RTS::Raise(RTS::Error::InvalidLocation);
    }
    const DataPtr words = allocateWords(nwords);
    if (nwords != 0 && words == nullptr) {
        // The record is on no list yet, so nothing else could free it.
        Heap::Release(record, sizeof(BNrecord));
        if (report) writeOutOfMemory();
        RTS::Raise(RTS::Error::InvalidLocation);
    }
    std::fill_n(words, nwords, 0U);
    *record = BNrecord{negative, nullptr, nwords, words};
    return record;
}

}  // namespace

void Init() {
    // A repeated call must not reset the list and counters while numbers are live.
    if (initialised) return;
    initialised = true;
    LowLevel::Init();
    RandCard::Init();
    Arith64::Init();
    Usage.access = Lock::Create();
    Usage.listhead = nullptr;
    Usage.BNcount = 0;
    Usage.bytecount = 0;
    RandCard::Randomize();
}

void LockList() { Lock::Request(Usage.access); }

void UnlockList() { Lock::Release(Usage.access); }

// Both counters are copied under one hold of the lock, so the pair describes a single state of the
// list.
UsageCounts ReadUsage() {
    LockList();
    const UsageCounts counts{Usage.BNcount, Usage.bytecount};
    UnlockList();
    return counts;
}

BNUsageCounts BNUsage() {
    const UsageCounts counts = ReadUsage();
    return {counts.BNcount, counts.bytecount};
}

BN NewRecord(bool negative, std::uint32_t nwords) { return newRecord(negative, nwords, false); }

BN NewRecordAsCopy(bool negative, std::uint32_t nwords) { return newRecord(negative, nwords, true); }

[[noreturn]] void CopyOutOfMemory() { writeOutOfMemory(); }

// Links A in at the head. A must not be listed already, or it would be counted twice and the links
// could form a loop. The charge uses the present nwords, so a later change of nwords must also
// correct bytecount, as ChangeSize does.
void AddToList(BN A) {
    BNrecord& record = Deref(A);
    LockList();
    const std::uint32_t bytes = charge(record.nwords);
    // Both limits are tested before anything changes. Subtracting on the right keeps the test
    // itself from wrapping: with bytes = 17 the largest bytecount accepted is 4294967278.
    checkCounter(Usage.BNcount < UINT32_MAX && Usage.bytecount <= UINT32_MAX - bytes);
    record.next = Usage.listhead;
    Usage.listhead = A;
    ++Usage.BNcount;
    Usage.bytecount += bytes;
    UnlockList();
}

// Searches from the head, so the time grows with the list. A is only compared until a match is
// found, which lets a null or already released handle end in the message and false.
bool RemoveFromList(BN A) {
    LockList();
    BN previous = nullptr;
    BN current = Usage.listhead;
    while (current != nullptr && current != A) {
        previous = current;
        current = current->next;
    }
    const bool found = current != nullptr;
    if (found) {
        (previous == nullptr ? Usage.listhead : previous->next) = current->next;
        current->next = nullptr;
        --Usage.BNcount;
        Usage.bytecount -= charge(current->nwords);
    }
    UnlockList();
    if (!found) {
        Console::WriteString("BIGNUM ERROR: Cannot remove element from list.");
        Console::WriteLn();
    }
    return found;
}

// Keeps the low words; growing adds zero words at the top, and shrinking drops high words whatever
// they hold. From 3 to 5 words it copies 12 bytes, zeroes words 3 and 4 and adds 8 to bytecount. A
// must be listed, since bytecount is adjusted without a search.
void ChangeSize(BN A, std::uint32_t newsize) {
    BNrecord& record = Deref(A);
    const std::uint32_t oldsize = record.nwords;
    if (oldsize == newsize) return;
    RTS::Check(newsize <= MaxWords, RTS::Error::InvalidIndex);
    const DataPtr words = allocateWords(newsize);
    RTS::Check(newsize == 0 || words != nullptr, RTS::Error::InvalidLocation);
    const std::uint32_t kept = std::min(oldsize, newsize);
    if (kept != 0) LowLevel::Copy(record.val, words, WordBytes * kept);
    // The old array is needed until the copy is done, and is released with its old length.
    releaseWords(record.val, oldsize);
    record.val = words;
    record.nwords = newsize;
    std::fill(words + kept, words + newsize, 0U);
    LockList();
    if (newsize > oldsize) {
        const std::uint32_t added = WordBytes * (newsize - oldsize);
        checkCounter(Usage.bytecount <= UINT32_MAX - added);
        Usage.bytecount += added;
    } else {
        Usage.bytecount -= WordBytes * (oldsize - newsize);
    }
    UnlockList();
}

void Extend(BN& A, std::uint32_t newsize) {
    if (Deref(A).nwords < newsize) ChangeSize(A, newsize);
}

// Drops high zero words but keeps one, so {5, 0, 0} becomes {5} and {0, 0} becomes {0}. The sign
// flag is not touched.
void Prune(BN& A) {
    const BNrecord& record = Deref(A);
    std::uint32_t j = record.nwords;
    while (j > 1 && record.val[j - 1] == 0) --j;
    ChangeSize(A, j);
}

BN MakeBignum(std::int32_t N) {
    const bool negative = N < 0;
    // Negating in unsigned arithmetic gives 2^31 for the most negative N.
    const auto magnitude = negative ? 0U - static_cast<std::uint32_t>(N) : static_cast<std::uint32_t>(N);
    // Sign and magnitude are stored apart: -5 becomes a set flag and the word 5.
    const BN result = NewRecord(negative, 1);
    result->val[0] = magnitude;
    AddToList(result);
    return result;
}

// Each call lists a new number that its caller must discard. It has one word, so val[0] can be
// written at once.
BN Zero() { return MakeBignum(0); }

// The copy has its own array and keeps the flag and the exact word count, high zero words
// included.
BN CopyBN(BN A) {
    const BNrecord& source = Deref(A);
    auto* copy = static_cast<BN>(Heap::Allocate(sizeof(BNrecord)));
    if (copy == nullptr) writeOutOfMemory();
    const DataPtr words = allocateWords(source.nwords);
    if (source.nwords != 0 && words == nullptr) {
        Heap::Release(copy, sizeof(BNrecord));
        writeOutOfMemory();
    }
    if (source.nwords != 0) LowLevel::Copy(source.val, words, WordBytes * source.nwords);
    *copy = BNrecord{source.negative, nullptr, source.nwords, words};
    AddToList(copy);
    return copy;
}

// The handle is cleared even when the record was not found, so repeating the call on the same
// variable does nothing. Other variables holding the same handle are not changed.
void Discard(BN& num) {
    if (num == nullptr) return;
    // A stale handle's storage was released with its first Discard.
    if (RemoveFromList(num)) releaseRecord(num);
    num = nullptr;
}

void WriteCard(std::uint32_t N) {
    // The higher digits are written first: 305 recurses with 30 and then 3. Zero still prints one
    // digit.
    if (N > 9) WriteCard(N / 10);
    Console::WriteChar(static_cast<char>('0' + N % 10));
}

void ShowBNUsage() {
    // The lock is held through the output, so both figures belong to the same state.
    LockList();
    Console::WriteString("BN usage: ");
    WriteCard(Usage.BNcount);
    Console::WriteString(" Bignums, ");
    WriteCard(Usage.bytecount);
    Console::WriteString(" bytes.");
    Console::WriteLn();
    UnlockList();
}

}  // namespace wordcrypt::BigNum
