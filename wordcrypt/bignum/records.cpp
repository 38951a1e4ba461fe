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

// A lock taken with one atomic exchange and given back with a store, for
// what is held a few instructions (the usage lock, the shared counter set).
// A waiter spins a little, then yields.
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

// The usage counters, one set per thread slot (ThreadSlot) and one more for
// threads sharing slots. A thread that holds its slot alone is the only
// writer of its set and takes no lock; threads sharing slots write the last
// set under `sharedAccess`. Every change of a count is made by the thread
// that makes, resizes or discards the number, to its own set, so a set's
// counts go below zero when its thread discards numbers made on others; the
// module's counts are the sums over all sets. `sequence` is odd while the
// writer changes the set, so that a reader takes both counts of one state
// the set was in (a sequence lock).
struct alignas(ThreadSlot::Spacing) UsageRecord {
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::int64_t> BNcount{0};
    std::atomic<std::int64_t> bytecount{0};
};

UsageRecord Usage[Lists + 1];
ListLock sharedAccess;

// The usage lock (LockList): taken by the usage report and by the range
// check of a change beyond a set's share (below), never by a change within it.
ListLock usageLock;

// While every set stays at or below its share of the 32-bit range, the
// totals cannot exceed it (a set below zero only lowers them) and a change
// checks its own set only. A change that would take its set beyond its share
// is checked against the totals under the usage lock, and while any set is
// beyond its share every increase is.
constexpr std::int64_t ShareOfRange = UINT32_MAX / (Lists + 1);
std::atomic<bool> beyondShare{false};

constexpr std::uint32_t WordBytes = 4;

std::uint32_t charge(std::uint32_t nwords) { return RecordCharge + WordBytes * nwords; }

void requireInit() { RTS::Check(initialised, RTS::Error::InvalidLocation); }

struct Writer {
    UsageRecord& set;
    bool alone;
};

Writer writer() {
    const bool alone = ThreadSlot::Alone();
    return {Usage[alone ? ThreadSlot::Current() : Lists], alone};
}

// Sets the counts of a set that the caller alone writes.
void store(UsageRecord& set, std::int64_t numbers, std::int64_t bytes) {
    const std::uint32_t sequence = set.sequence.load(std::memory_order_relaxed);
    // A reader that sees either new count (acquire) then sees the odd
    // sequence; one that sees the even sequence after (acquire) sees both.
    set.sequence.store(sequence + 1, std::memory_order_relaxed);
    set.BNcount.store(numbers, std::memory_order_release);
    set.bytecount.store(bytes, std::memory_order_release);
    set.sequence.store(sequence + 2, std::memory_order_release);
}

// Adds to the counts of a set: the writer's own, or the shared one under
// its lock.
void change(Writer w, std::int64_t numbers, std::int64_t bytes) {
    if (!w.alone) sharedAccess.lock();
    UsageRecord& set = w.set;
    store(set, set.BNcount.load(std::memory_order_relaxed) + numbers,
          set.bytecount.load(std::memory_order_relaxed) + bytes);
    if (!w.alone) sharedAccess.unlock();
}

// As change(writer(), ...), the common case first: a thread that holds its
// slot alone (ThreadSlot::Detail::alone is also false before the thread has
// a slot).
void changeOwn(std::int64_t numbers, std::int64_t bytes) {
    if (ThreadSlot::Detail::alone) {
        UsageRecord& set = Usage[ThreadSlot::Detail::slot];
        store(set, set.BNcount.load(std::memory_order_relaxed) + numbers,
              set.bytecount.load(std::memory_order_relaxed) + bytes);
        return;
    }
    change(writer(), numbers, bytes);
}

struct SetCounts {
    std::int64_t numbers;
    std::int64_t bytes;
};

// Both counts of one state that the set was in.
SetCounts read(const UsageRecord& set) {
    for (int tries = 0;; ++tries) {
        const std::uint32_t before = set.sequence.load(std::memory_order_acquire);
        const SetCounts counts{set.BNcount.load(std::memory_order_acquire),
                               set.bytecount.load(std::memory_order_acquire)};
        if (before % 2 == 0 && set.sequence.load(std::memory_order_relaxed) == before) return counts;
        if (tries >= 64) std::this_thread::yield();
    }
}

// The sums over all sets: exact when no other thread is changing its set,
// and otherwise a sum of states that each set really was in.
SetCounts sums() {
    SetCounts total{0, 0};
    for (const UsageRecord& set : Usage) {
        const SetCounts counts = read(set);
        total.numbers += counts.numbers;
        total.bytes += counts.bytes;
    }
    return total;
}

bool withinShare(const UsageRecord& set, std::uint32_t numbers, std::uint32_t bytes) {
    return !beyondShare.load(std::memory_order_relaxed) &&
           set.BNcount.load(std::memory_order_relaxed) + numbers <= ShareOfRange &&
           set.bytecount.load(std::memory_order_relaxed) + bytes <= ShareOfRange;
}

// Adds `numbers` and `bytes` to the writer's counts, checked against the
// 32-bit range (see ShareOfRange); beyond it the program stops with the
// report for a whole overflow.
void increase(std::uint32_t numbers, std::uint32_t bytes) {
    if (ThreadSlot::Detail::alone && !beyondShare.load(std::memory_order_relaxed)) {
        UsageRecord& set = Usage[ThreadSlot::Detail::slot];
        const std::int64_t n = set.BNcount.load(std::memory_order_relaxed) + numbers;
        const std::int64_t b = set.bytecount.load(std::memory_order_relaxed) + bytes;
        if (n <= ShareOfRange && b <= ShareOfRange) {
            store(set, n, b);
            return;
        }
    }
    const Writer w = writer();
    if (withinShare(w.set, numbers, bytes)) {
        change(w, numbers, bytes);
        return;
    }
    usageLock.lock();
    const SetCounts total = sums();
    if (total.numbers + numbers > std::int64_t{UINT32_MAX} || total.bytes + bytes > std::int64_t{UINT32_MAX}) {
        usageLock.unlock();
        RTS::Raise(RTS::Error::WholeOverflow);
    }
    change(w, numbers, bytes);
    bool beyond = false;
    for (const UsageRecord& set : Usage) {
        const SetCounts counts = read(set);
        beyond = beyond || counts.numbers > ShareOfRange || counts.bytes > ShareOfRange;
    }
    beyondShare.store(beyond, std::memory_order_relaxed);
    usageLock.unlock();
}

// Lists the unlisted A (AddToList, once Init has run).
void list(BN A) {
    increase(1, charge(A->nwords));
    A->state = RecordState::Listed;
    A->call = 0;
    Unclaim(A);
}

// Marks the Listed A Dead and takes its charge off the counts.
void unlist(BN A) {
    if (A->call != 0) Exhaustion::Drop(A);
    A->state = RecordState::Dead;
    changeOwn(-1, -std::int64_t{charge(A->nwords)});
}

// A stale handle (a record not Listed) is reported and changes nothing.
bool checkListed(BN A) {
    if (A->state == RecordState::Listed) return true;
    Console::WriteString("BIGNUM ERROR: Cannot remove element from list.");
    Console::WriteLn();
    return false;
}

// Words in the record's own block for nwords, none above MaxInlineWords:
// nwords rounded up to a quarter of the next power of two (at least one
// limb), so that released blocks of nearby sizes are reused and at most a
// third of a block is spare.
std::uint32_t inlineRoomFor(std::uint32_t nwords) {
    if (nwords > MaxInlineWords) return 0;
    // step is a power of two: rounding up is a mask, not a division.
    const std::uint32_t step = std::max<std::uint32_t>(2, std::bit_ceil(nwords) / 4);
    return std::max<std::uint32_t>(2, (nwords + step - 1) & ~(step - 1));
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
    *record = BNrecord{nullptr, nullptr, words, 0, nwords, room, inlineRoom, RecordState::Unlisted, negative};
    return record;
}

BN newRecord(bool negative, std::uint32_t nwords, bool report) {
    const BN record = newRecordUnfilled(negative, nwords, report);
    std::fill_n(record->val, nwords, 0U);
    return record;
}

// The numbers of a layer call: every record listed in it and still listed
// (Exhaustion::listed) is discarded.
void discardCall() {
    while (const BN A = Exhaustion::listed) {
        unlist(A);
        releaseRecord(A);
    }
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
        discardCall();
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
    for (UsageRecord& set : Usage) {
        set.BNcount.store(0, std::memory_order_relaxed);
        set.bytecount.store(0, std::memory_order_relaxed);
    }
    RandCard::Randomize();
}

void Exhaustion::Forget() {
    while (const BN A = listed) Drop(A);
}

void LockList() {
    requireInit();
    usageLock.lock();
}

void UnlockList() { usageLock.unlock(); }

UsageCounts ReadUsage() {
    requireInit();
    const SetCounts total = sums();
    return {static_cast<std::uint32_t>(total.numbers), static_cast<std::uint32_t>(total.bytes)};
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
    Deref(A);
    requireInit();
    list(A);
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
    if (newsize > oldsize) {
        increase(0, WordBytes * (newsize - oldsize));
    } else {
        changeOwn(0, -std::int64_t{WordBytes} * (oldsize - newsize));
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

BN NewFromSmall(const Kernels::Limb* limbs, Kernels::Size n, bool negative, bool asCopy) {
    // At least one limb: zero is one word (and its zero padding word).
    while (n > 1 && limbs[n - 1] == 0) --n;
    const auto nwords = static_cast<std::uint32_t>(2 * n) - ((limbs[n - 1] >> 32) == 0 ? 1U : 0U);
    const BN result = newRecordUnfilled(negative, nwords, asCopy);
    for (std::uint32_t i = 0; i < n; ++i) PutLimb(result->val, i, limbs[i]);
    list(result);
    return result;
}

BN NewFromLimbs(const Kernels::Limb* limbs, Kernels::Size n, bool negative, bool asCopy) {
    n = Kernels::Normalized(limbs, n);
    const std::uint32_t nwords = Kernels::WordsFor(limbs, n);
    const BN result = newRecordUnfilled(negative, nwords, asCopy);
    if (n != 0) {
        Kernels::StoreLimbs(limbs, nwords, result->val);
    } else {
        result->val[0] = 0;
    }
    list(result);
    return result;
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
    if (checkListed(num)) {
        unlist(num);
        releaseRecord(num);
    }
    num = nullptr;
}

void WriteCard(std::uint32_t N) {
    if (N > 9) WriteCard(N / 10);
    Console::WriteChar(static_cast<char>('0' + N % 10));
}

void ShowBNUsage() {
    LockList();
    const UsageCounts counts = ReadUsage();
    Console::WriteString("BN usage: ");
    WriteCard(counts.BNcount);
    Console::WriteString(" Bignums, ");
    WriteCard(counts.bytecount);
    Console::WriteString(" bytes.");
    Console::WriteLn();
    UnlockList();
}

}  // namespace wordcrypt::BigNum
