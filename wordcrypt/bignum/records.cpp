// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <new>
#include <thread>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/throw_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"
#include "wordcrypt/platform/threadslot.hpp"
#include "wordcrypt/support/arith64.hpp"
#include "wordcrypt/support/lowlevel.hpp"
#include "wordcrypt/support/randcard.hpp"

namespace wordcrypt::BigNum {
namespace {

bool initialised = false;

constexpr std::uint32_t Lists = ThreadSlot::Count;

// The lock of one usage list: taken with one atomic exchange and given back
// with a store, since it is held for a few instructions (the usage report
// holds every one while it writes its line). A waiter spins a little, then
// yields.
class ListLock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins)
                if (spins >= 64) std::this_thread::yield();
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// One usage list and its counters. `access` guards the other fields and the
// links and states of the records on the list. At every moment when the lock
// is free, BNcount is the length of the list and bytecount the sum of
// 13 + 4 x nwords over it; the module's counters are the sums over all lists.
struct alignas(ThreadSlot::Spacing) UsageRecord {
    ListLock access;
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
    list.access.lock();
    if (withinShare(list, numbers, bytes)) {
        list.BNcount += numbers;
        list.bytecount += bytes;
        update();
        list.access.unlock();
        return;
    }
    list.access.unlock();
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

// Takes the Listed A off `list`, whose lock the caller holds, and marks it
// Dead.
void unlink(UsageRecord& list, BN A) {
    (A->previous == nullptr ? list.listhead : A->previous->next) = A->next;
    if (A->next != nullptr) A->next->previous = A->previous;
    A->next = nullptr;
    A->previous = nullptr;
    A->state = RecordState::Dead;
    --list.BNcount;
    list.bytecount -= charge(A->nwords);
}

// Takes A off its list when it is Listed and marks it Dead; otherwise (a
// stale handle) reports and changes nothing.
bool unlist(BN A) {
    UsageRecord& list = Usage[A->shard];
    list.access.lock();
    const bool listed = A->state == RecordState::Listed;
    if (listed) unlink(list, A);
    list.access.unlock();
    if (!listed) {
        Console::WriteString("BIGNUM ERROR: Cannot remove element from list.");
        Console::WriteLn();
    }
    return listed;
}

// Words in the record's own block for nwords, none above MaxInlineWords:
// nwords rounded up to a quarter of the next power of two (at least one
// limb), so that released blocks of nearby sizes are reused and at most a
// third of a block is spare.
std::uint32_t inlineRoomFor(std::uint32_t nwords) {
    if (nwords > MaxInlineWords) return 0;
    const std::uint32_t step = std::max<std::uint32_t>(2, std::bit_ceil(nwords) / 4);
    return std::max<std::uint32_t>(2, (nwords + step - 1) / step * step);
}

std::size_t blockBytes(std::uint32_t inlineRoom) { return sizeof(BNrecord) + std::size_t{WordBytes} * inlineRoom; }

// The inline words start right after the record, limb-aligned.
static_assert(sizeof(BNrecord) % alignof(Kernels::Limb) == 0);
DataPtr inlineWords(BN A) { return reinterpret_cast<DataPtr>(A + 1); }

std::uint32_t evenUp(std::uint32_t n) { return n + (n & 1U); }

// A separate array of `room` words.
DataPtr allocateArray(std::uint32_t room) {
    return static_cast<DataPtr>(Heap::Allocate(std::size_t{WordBytes} * room));
}

void releaseArray(BNrecord& record) {
    if (record.val != inlineWords(&record)) Heap::Release(record.val, std::size_t{WordBytes} * record.room);
}

// Releases the storage of an unlisted or just unlinked record.
void releaseRecord(BN A) {
    releaseArray(*A);
    Heap::RetireRecycled(A, blockBytes(A->inlineRoom));
}

[[noreturn]] void writeOutOfMemory() {
    Console::WriteLn();
    Console::WriteString("OUT OF MEMORY");
    Console::WriteLn();
    RTS::Raise(RTS::Error::InvalidLocation);
}

// A new unlisted record of nwords words for the caller to fill; only the
// padding word (see BNrecord) is set. Heap exhaustion as OutOfMemory(report).
BN newRecordUnfilled(bool negative, std::uint32_t nwords, bool report) {
    requireInit();
    RTS::Check(nwords <= MaxWords, RTS::Error::InvalidIndex);
    const std::uint32_t inlineRoom = inlineRoomFor(nwords);
    auto* record = static_cast<BN>(Heap::AllocateRecycled(blockBytes(inlineRoom)));
    if (record == nullptr) OutOfMemory(report);
    DataPtr words = inlineWords(record);
    std::uint32_t room = inlineRoom;
    if (inlineRoom == 0) {
        room = evenUp(nwords);
        words = allocateArray(room);
        if (words == nullptr) {
            Heap::RetireRecycled(record, blockBytes(inlineRoom));
            OutOfMemory(report);
        }
    }
    if (nwords % 2 != 0) words[nwords] = 0;
    *record = BNrecord{nullptr, nullptr, words, 0, nwords, room, inlineRoom, RecordState::Unlisted,
                       0, negative};
    return record;
}

BN newRecord(bool negative, std::uint32_t nwords, bool report) {
    const BN record = newRecordUnfilled(negative, nwords, report);
    std::fill_n(record->val, nwords, 0U);
    return record;
}

// The numbers of a layer call: every record on this thread's list stamped
// with `call` is unlinked and released. The walk covers the whole list; it
// runs only when the heap is exhausted.
void discardCall(std::uint64_t call) {
    UsageRecord& list = Usage[ThreadSlot::Current()];
    list.access.lock();
    for (BN A = list.listhead; A != nullptr;) {
        const BN older = A->next;
        if (A->call == call) {
            unlink(list, A);
            releaseRecord(A);
        }
        A = older;
    }
    list.access.unlock();
}

// Call numbers: each thread takes a range of 2^40 once.
std::atomic<std::uint64_t> threadsNumbered{0};
constinit thread_local std::uint64_t lastCall = 0;

}  // namespace

std::uint64_t Exhaustion::NextCall() {
    if (lastCall % (std::uint64_t{1} << 40) == 0)
        lastCall = (threadsNumbered.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
    return ++lastCall;
}

[[noreturn]] void OutOfMemory(bool asCopy) {
    if (const std::uint64_t call = Exhaustion::current; call != 0) {
        discardCall(call);
        throw std::bad_alloc();
    }
    if (asCopy) writeOutOfMemory();
    RTS::Raise(RTS::Error::InvalidLocation);
}

void Init() {
    if (initialised) return;
    initialised = true;
    LowLevel::Init();
    RandCard::Init();
    Arith64::Init();
    for (UsageRecord& list : Usage) {
        list.listhead = nullptr;
        list.BNcount = 0;
        list.bytecount = 0;
    }
    RandCard::Randomize();
}

void LockList() {
    requireInit();
    for (UsageRecord& list : Usage) list.access.lock();
}

void UnlockList() {
    for (std::uint32_t i = Lists; i-- > 0;) Usage[i].access.unlock();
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

std::uint64_t HeapBlocksOf(BN A) {
    const BNrecord& record = Deref(A);
    return record.val == inlineWords(A) ? 1 : 2;
}

std::uint64_t HeapBytesOf(BN A) {
    const BNrecord& record = Deref(A);
    const std::uint64_t array = record.val == inlineWords(A) ? 0 : std::uint64_t{WordBytes} * record.room;
    return blockBytes(record.inlineRoom) + array;
}

BN NewRecord(bool negative, std::uint32_t nwords) { return newRecord(negative, nwords, false); }

BN NewRecordAsCopy(bool negative, std::uint32_t nwords) { return newRecord(negative, nwords, true); }

BN NewRecordUnfilled(bool negative, std::uint32_t nwords, bool asCopy) {
    return newRecordUnfilled(negative, nwords, asCopy);
}

void AddToList(BN A) {
    BNrecord& record = Deref(A);
    requireInit();
    const std::uint32_t shard = ThreadSlot::Current();
    UsageRecord& list = Usage[shard];
    increase(list, 1, charge(record.nwords), [&] {
        record.shard = static_cast<std::uint8_t>(shard);
        record.state = RecordState::Listed;
        record.call = Exhaustion::current;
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
    if (evenUp(newsize) > record.room) {
        const std::uint32_t room = evenUp(newsize);
        const DataPtr words = allocateArray(room);
        if (words == nullptr) OutOfMemory();
        std::copy_n(record.val, oldsize, words);
        releaseArray(record);
        record.val = words;
        record.room = room;
    }
    // Added words and the padding word are zero; dropped words are cleared
    // up to the padding word.
    std::fill(record.val + std::min(oldsize, newsize), record.val + evenUp(newsize), 0U);
    record.nwords = newsize;
    UsageRecord& list = Usage[record.shard];
    if (newsize > oldsize) {
        increase(list, 0, WordBytes * (newsize - oldsize), [] {});
    } else {
        list.access.lock();
        list.bytecount -= WordBytes * (oldsize - newsize);
        list.access.unlock();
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
    const BN result = newRecordUnfilled(negative, 1, false);
    result->val[0] = magnitude;
    AddToList(result);
    return result;
}

BN Zero() { return MakeBignum(0); }

BN CopyBN(BN A) {
    const BNrecord& source = Deref(A);
    const BN copy = newRecordUnfilled(source.negative, source.nwords, true);
    std::copy_n(source.val, source.nwords, copy->val);
    AddToList(copy);
    return copy;
}

void Discard(BN& num) {
    if (num == nullptr) return;
    // A stale handle's storage was released with its first Discard; its
    // record is still retired storage marked Dead (see BNrecord).
    if (unlist(num)) releaseRecord(num);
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
