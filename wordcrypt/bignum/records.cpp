// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstdint>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/lock.hpp"
#include "wordcrypt/platform/rts.hpp"
#include "wordcrypt/platform/threadslot.hpp"
#include "wordcrypt/support/arith64.hpp"
#include "wordcrypt/support/lowlevel.hpp"
#include "wordcrypt/support/randcard.hpp"

namespace wordcrypt::BigNum {
namespace {

bool initialised = false;

constexpr std::uint32_t Lists = ThreadSlot::Count;

// One usage list and its counters. `access` guards the other fields and the
// links and states of the records on the list. At every moment when the lock
// is free, BNcount is the length of the list and bytecount the sum of
// 13 + 4 x nwords over it; the module's counters are the sums over all lists.
struct alignas(ThreadSlot::Spacing) UsageRecord {
    Lock::LockHandle access;
    BN listhead;
    std::uint32_t BNcount;
    std::uint32_t bytecount;
};

UsageRecord Usage[Lists];

// While every list stays within its share of the 32-bit range, the totals
// cannot overflow and a list checks its own counters only. A change that
// would take a list beyond its share is checked against the totals under
// every lock, and while any list is beyond its share every increase is.
// Written with every lock held, read with at least one.
constexpr std::uint32_t ShareOfRange = UINT32_MAX / Lists;
bool beyondShare = false;

constexpr std::uint32_t WordBytes = 4;

std::uint32_t charge(std::uint32_t nwords) { return RecordCharge + WordBytes * nwords; }

void requireInit() { RTS::Check(initialised, RTS::Error::InvalidLocation); }

// A counter update that would leave the 32-bit range stops the program; the
// lock is given back first so that the report is not written under it.
void checkCounter(bool ok) {
    if (ok) return;
    UnlockList();
    RTS::Raise(RTS::Error::WholeOverflow);
}

// The totals; the caller holds every lock.
UsageCounts totals() {
    UsageCounts sum{0, 0};
    for (const UsageRecord& list : Usage) {
        sum.BNcount += list.BNcount;
        sum.bytecount += list.bytecount;
    }
    return sum;
}

bool withinShare(const UsageRecord& list, std::uint32_t numbers, std::uint32_t bytes) {
    return !beyondShare && list.BNcount <= ShareOfRange - numbers && bytes <= ShareOfRange &&
           list.bytecount <= ShareOfRange - bytes;
}

// Adds `numbers` and `bytes` to the counters of `list` and runs `update` in
// the same step, under the lock that makes the range check exact (see
// ShareOfRange).
template <typename Update>
void increase(UsageRecord& list, std::uint32_t numbers, std::uint32_t bytes, Update update) {
    Lock::Request(list.access);
    if (withinShare(list, numbers, bytes)) {
        list.BNcount += numbers;
        list.bytecount += bytes;
        update();
        Lock::Release(list.access);
        return;
    }
    Lock::Release(list.access);
    LockList();
    const UsageCounts sum = totals();
    checkCounter(sum.BNcount <= UINT32_MAX - numbers && sum.bytecount <= UINT32_MAX - bytes);
    list.BNcount += numbers;
    list.bytecount += bytes;
    update();
    beyondShare = false;
    for (const UsageRecord& each : Usage)
        beyondShare = beyondShare || each.BNcount > ShareOfRange || each.bytecount > ShareOfRange;
    UnlockList();
}

// Takes A off its list when it is Listed and marks it Dead; otherwise (a
// stale handle) reports and changes nothing.
bool unlist(BN A) {
    UsageRecord& list = Usage[A->shard];
    Lock::Request(list.access);
    const bool listed = A->state == RecordState::Listed;
    if (listed) {
        (A->previous == nullptr ? list.listhead : A->previous->next) = A->next;
        if (A->next != nullptr) A->next->previous = A->previous;
        A->next = nullptr;
        A->previous = nullptr;
        A->state = RecordState::Dead;
        --list.BNcount;
        list.bytecount -= charge(A->nwords);
    }
    Lock::Release(list.access);
    if (!listed) {
        Console::WriteString("BIGNUM ERROR: Cannot remove element from list.");
        Console::WriteLn();
    }
    return listed;
}

DataPtr allocateWords(std::uint32_t nwords) {
    if (nwords == 0) return nullptr;
    return static_cast<DataPtr>(Heap::Allocate(std::size_t{WordBytes} * nwords));
}

void releaseWords(DataPtr words, std::uint32_t nwords) {
    if (nwords != 0) Heap::Release(words, std::size_t{WordBytes} * nwords);
}

BNrecord unlistedRecord(bool negative, std::uint32_t nwords, DataPtr words) {
    return BNrecord{negative, nullptr, nwords, words, nullptr, RecordState::Unlisted, 0};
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
    requireInit();
    RTS::Check(nwords <= MaxWords, RTS::Error::InvalidIndex);
    auto* record = static_cast<BN>(Heap::Allocate(sizeof(BNrecord)));
    if (record == nullptr) {
        if (report) writeOutOfMemory();
        RTS::Raise(RTS::Error::InvalidLocation);
    }
    const DataPtr words = allocateWords(nwords);
    if (nwords != 0 && words == nullptr) {
        Heap::Release(record, sizeof(BNrecord));
        if (report) writeOutOfMemory();
        RTS::Raise(RTS::Error::InvalidLocation);
    }
    std::fill_n(words, nwords, 0U);
    *record = unlistedRecord(negative, nwords, words);
    return record;
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    LowLevel::Init();
    RandCard::Init();
    Arith64::Init();
    for (UsageRecord& list : Usage) {
        list.access = Lock::Create();
        list.listhead = nullptr;
        list.BNcount = 0;
        list.bytecount = 0;
    }
    RandCard::Randomize();
}

void LockList() {
    requireInit();
    for (UsageRecord& list : Usage) Lock::Request(list.access);
}

void UnlockList() {
    for (std::uint32_t i = Lists; i-- > 0;) Lock::Release(Usage[i].access);
}

UsageCounts ReadUsage() {
    LockList();
    const UsageCounts counts = totals();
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

void AddToList(BN A) {
    BNrecord& record = Deref(A);
    requireInit();
    const std::uint32_t shard = ThreadSlot::Current();
    UsageRecord& list = Usage[shard];
    increase(list, 1, charge(record.nwords), [&] {
        record.shard = shard;
        record.state = RecordState::Listed;
        record.previous = nullptr;
        record.next = list.listhead;
        if (list.listhead != nullptr) list.listhead->previous = A;
        list.listhead = A;
    });
}

void ChangeSize(BN A, std::uint32_t newsize) {
    BNrecord& record = Deref(A);
    const std::uint32_t oldsize = record.nwords;
    if (oldsize == newsize) return;
    RTS::Check(newsize <= MaxWords, RTS::Error::InvalidIndex);
    const DataPtr words = allocateWords(newsize);
    RTS::Check(newsize == 0 || words != nullptr, RTS::Error::InvalidLocation);
    const std::uint32_t kept = std::min(oldsize, newsize);
    if (kept != 0) LowLevel::Copy(record.val, words, WordBytes * kept);
    releaseWords(record.val, oldsize);
    record.val = words;
    record.nwords = newsize;
    std::fill(words + kept, words + newsize, 0U);
    UsageRecord& list = Usage[record.shard];
    if (newsize > oldsize) {
        increase(list, 0, WordBytes * (newsize - oldsize), [] {});
    } else {
        Lock::Request(list.access);
        list.bytecount -= WordBytes * (oldsize - newsize);
        Lock::Release(list.access);
    }
}

void Extend(BN& A, std::uint32_t newsize) {
    if (Deref(A).nwords < newsize) ChangeSize(A, newsize);
}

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
    const BN result = NewRecord(negative, 1);
    result->val[0] = magnitude;
    AddToList(result);
    return result;
}

BN Zero() { return MakeBignum(0); }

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
    *copy = unlistedRecord(source.negative, source.nwords, words);
    AddToList(copy);
    return copy;
}

void Discard(BN& num) {
    if (num == nullptr) return;
    // A stale handle's storage was released with its first Discard; its
    // record is still retired storage marked Dead (see BNrecord).
    if (unlist(num)) {
        releaseWords(num->val, num->nwords);
        Heap::Retire(num, sizeof(BNrecord));
    }
    num = nullptr;
}

void WriteCard(std::uint32_t N) {
    if (N > 9) WriteCard(N / 10);
    Console::WriteChar(static_cast<char>('0' + N % 10));
}

void ShowBNUsage() {
    LockList();
    const UsageCounts counts = totals();
    Console::WriteString("BN usage: ");
    WriteCard(counts.BNcount);
    Console::WriteString(" Bignums, ");
    WriteCard(counts.bytecount);
    Console::WriteString(" bytes.");
    Console::WriteLn();
    UnlockList();
}

}  // namespace wordcrypt::BigNum
