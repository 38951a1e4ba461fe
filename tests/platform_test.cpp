// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "wordcrypt/platform/clock.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/lock.hpp"
#include "wordcrypt/platform/rts.hpp"
#include "wordcrypt/platform/stop.hpp"
#include "wordcrypt/platform/threadslot.hpp"
#include "tests/common/child_process.hpp"

// While set, every operator new of this program fails, as with an exhausted
// heap. Not inlined, so that the compiler does not see malloc and free meet
// new and delete expressions.
std::atomic<bool> refuseNew{false};

// Replaces the global allocator for the whole test program, so library code is refused too while
// the flag is set. Refusal and a failed malloc end the same way, with std::bad_alloc. A relaxed
// load is enough, because the flag publishes no other data.
[[gnu::noinline]] void* operator new(std::size_t bytes) {
    if (!refuseNew.load(std::memory_order_relaxed)) {
        // malloc(0) may return null, while operator new must return a non-null pointer, so a
        // request for 0 bytes asks for 1.
        if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    }
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete must hand it to
// free. Replacing only one side would mix two allocators.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
// The sized form is the one compilers may call when they know the size; free needs no size, so it
// is ignored.
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace wordcrypt {
namespace {

using testing::RunInChild;

TEST(Console, WritesUpToFirstNulOrCapacityAndEndsLinesWithCrLf) {
    const auto result = RunInChild([] {
        // The first array must stop at its NUL after "ab". The second has no NUL at all, so only
        // its length of 3 ends the text; reading on would leave the array.
        const char withNul[8] = {'a', 'b', '\0', 'c', 'd', 'e', 'f', 'g'};
        const char full[3] = {'x', 'y', 'z'};
        Console::WriteString(withNul);
        Console::WriteString(full);
        Console::WriteChar('!');
        Console::WriteLn();
        Console::WriteString("literal");
        Console::WriteLn();
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "abxyz!\r\nliteral\r\n");
}

// One error code with the exact report expected for it, line end included.
struct RtsCase {
    RTS::Error error;
    const char* line;
};

TEST(RunTimeError, WritesNumberAndMessageAfterEarlierOutputAndExitsWith9) {
    // The reported numbers are 0, 1, 3, 5 and 6, so a report that used the row's position would
    // fail from the third row on.
    const RtsCase cases[] = {
        {RTS::Error::InvalidIndex, "#RTS: unhandled exception #0: invalid index\r\n"},
        {RTS::Error::OutOfBounds, "#RTS: unhandled exception #1: expression out of bounds\r\n"},
        {RTS::Error::InvalidLocation, "#RTS: unhandled exception #3: invalid location\r\n"},
        {RTS::Error::WholeOverflow, "#RTS: unhandled exception #5: whole overflow\r\n"},
        {RTS::Error::ZeroDivisor, "#RTS: unhandled exception #6: zero or negative divisor\r\n"},
    };
    for (const auto& c : cases) {
        // Raise ends the process, so each case needs a child of its own.
        const auto result = RunInChild([&] {
            // This text has no line end. It must still come out, ahead of the report and with
            // nothing between them.
            Console::WriteString("before");
            RTS::Raise(c.error);
        });
        EXPECT_EQ(result.status, 9);
        EXPECT_EQ(result.out, std::string("before") + c.line);
    }
}

TEST(RunTimeError, ReportNeedsNoHeap) {
    const auto result = RunInChild([] {
        // Set inside the child, so the heap of the parent test program keeps working.
        refuseNew = true;
        // Shows that the refusal is in force before the report is tried: "no heap; " reaches the
        // output only if the allocation threw. The operators are called directly because a
        // compiler may leave out the allocation of a new expression.
        try {
            ::operator delete(::operator new(16));
        } catch (const std::bad_alloc&) {
            Console::WriteString("no heap; ");
        }
        // An allocation on the way to the report would throw here and change the output or the
        // status.
        RTS::Raise(RTS::Error::InvalidLocation);
    });
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.out, "no heap; #RTS: unhandled exception #3: invalid location\r\n");
}

TEST(Stop, FlushesAndExitsWithStatus) {
    const auto result = RunInChild([] {
        // Without a line end, the text appears only if Halt flushes what is pending.
        Console::WriteString("bye");
        Stop::Halt(9);
    });
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.out, "bye");
}

// Writes through Console, so its text is seen only if output written during termination is still
// flushed.
void writeFromHandler() { Console::WriteString(" [termination handler]"); }

TEST(Stop, HaltRunsTerminationHandlersAndTheReportDoesNot) {
    const auto halted = RunInChild([] {
        // Registered before anything is written, yet its text must follow "bye", because handlers
        // run at exit and not at registration.
        std::atexit(writeFromHandler);
        Console::WriteString("bye");
        Stop::Halt(9);
    });
    EXPECT_EQ(halted.status, 9);
    EXPECT_EQ(halted.out, "bye [termination handler]");

    // The same handler is registered here, so the missing text shows that Raise ends the process
    // without running it.
    const auto raised = RunInChild([] {
        std::atexit(writeFromHandler);
        RTS::Raise(RTS::Error::ZeroDivisor);
    });
    EXPECT_EQ(raised.status, 9);
    EXPECT_EQ(raised.out, "#RTS: unhandled exception #6: zero or negative divisor\r\n");
}

TEST(Heap, SeamFailsAllocationsAndCountsBlocksInUse) {
    // Counts are compared with these starting values, not with zero, since the process may already
    // hold blocks.
    const auto blocks = Heap::BlocksInUse();
    const auto bytes = Heap::BytesInUse();
    void* a = Heap::Allocate(10);
    ASSERT_NE(a, nullptr);
    // Lets one more allocation through and refuses those after it: the 20 bytes succeed, the next
    // single byte gives null.
    Heap::Testing::FailAfter(1);
    void* b = Heap::Allocate(20);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(Heap::Allocate(1), nullptr);
    Heap::Testing::Reset();
    // Only the two granted blocks count, 10 + 20 = 30 bytes; the refused request leaves no trace.
    EXPECT_EQ(Heap::BlocksInUse(), blocks + 2);
    EXPECT_EQ(Heap::BytesInUse(), bytes + 30);
    Heap::Release(a, 10);
    Heap::Release(b, 20);
    // Releasing null with size 0 is allowed and must leave both counts alone.
    Heap::Release(nullptr, 0);
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
}

TEST(Heap, RetiredBlockIsUncountedAtOnceButKeptUnchangedForTheRetireDepth) {
    // Same-sized blocks allocated and retired after it would be the first to
    // reuse its storage.
    constexpr std::size_t size = 48;
    const auto blocks = Heap::BlocksInUse();
    const auto bytes = Heap::BytesInUse();
    auto* first = static_cast<unsigned char*>(Heap::Allocate(size));
    ASSERT_NE(first, nullptr);
    // The pattern differs from the one written into later blocks, so any reuse of this storage
    // shows up as a changed byte.
    std::memset(first, 0xA5, size);
    Heap::Retire(first, size);
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
    // Starting at 1 makes RetireDepth retirements in total with the first block, which leaves it
    // the oldest one still kept.
    for (std::uint32_t i = 1; i < Heap::RetireDepth; ++i) {
        auto* later = static_cast<unsigned char*>(Heap::Allocate(size));
        ASSERT_NE(later, first) << "storage reused after " << i << " retirements";
        std::memset(later, 0x5A, size);
        Heap::Retire(later, size);
    }
    // Reading a retired block is valid here only because fewer than RetireDepth others were
    // retired after it.
    for (std::size_t k = 0; k < size; ++k) ASSERT_EQ(first[k], 0xA5) << "byte " << k;
    Heap::Retire(nullptr, 0);
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
}

TEST(Heap, RecycledBlockIsReusedOnlyAfterTheRetireDepthAndWithoutAHeapCall) {
    constexpr std::size_t size = 72;
    const auto blocks = Heap::BlocksInUse();
    const auto bytes = Heap::BytesInUse();
    auto* first = static_cast<unsigned char*>(Heap::AllocateRecycled(size));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xA5, size);
    Heap::RetireRecycled(first, size);
    // As with Retire, the block leaves the counts at once, although its storage is held back.
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
    for (std::uint32_t i = 1; i < Heap::RetireDepth; ++i) {
        void* later = Heap::AllocateRecycled(size);
        ASSERT_NE(later, first) << "reused after " << i << " retirements";
        Heap::RetireRecycled(later, size);
    }
    for (std::size_t k = 0; k < size; ++k) ASSERT_EQ(first[k], 0xA5) << "byte " << k;
    // One more retirement takes it out of the window; the next block of its
    // class is it, with no call to the system allocator.
    Heap::RetireRecycled(Heap::AllocateRecycled(size), size);
    // Read after the extra allocation above, so a heap call made by that one is not charged to the
    // next.
    const auto heapCalls = Heap::AllocationCount();
    void* again = Heap::AllocateRecycled(size);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Heap::AllocationCount(), heapCalls);
    // A recycled block counts as in use again, with the size asked for, even though no heap call
    // was made.
    EXPECT_EQ(Heap::BlocksInUse(), blocks + 1);
    EXPECT_EQ(Heap::BytesInUse(), bytes + size);
    // The test seam refuses a recycled block too.
    Heap::RetireRecycled(again, size);
    // Zero lets nothing through, so the very next request must fail.
    Heap::Testing::FailAfter(0);
    EXPECT_EQ(Heap::AllocateRecycled(size), nullptr);
    Heap::Testing::Reset();
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
}

TEST(HeapThreads, CountsStayExactWhenBlocksAreReleasedOnOtherThreads) {
    // More threads at once than there are slots: some share one.
    constexpr int threads = ThreadSlot::Count + 8;
    constexpr int perThread = 5000;
    const auto allocations = Heap::AllocationCount();
    const auto blocks = Heap::BlocksInUse();
    const auto bytes = Heap::BytesInUse();
    // Sized before the threads start, so each worker appends only to its own inner vector and the
    // outer one never moves.
    std::vector<std::vector<void*>> made(threads);
    // The extra place is for the main thread, which reads the counts while all workers stand
    // between the two waits.
    std::barrier sync(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&made, &sync, t] {
            for (int i = 0; i < perThread; ++i) made[t].push_back(Heap::Allocate(std::size_t(i % 7)));
            sync.arrive_and_wait();  // everything is allocated
            sync.arrive_and_wait();  // the main thread has read the counts
            // Each thread frees its neighbour's blocks, the last one those of thread 0, so every
            // list has exactly one thread freeing it.
            std::vector<void*>& theirs = made[(t + 1) % threads];
            for (std::size_t i = 0; i < theirs.size(); ++i) {
                // Releases and retirements alternate, as both must lower the counts. The index
                // repeats the allocation order, so i % 7 is again the size asked for.
                if (i % 2 == 0)
                    Heap::Release(theirs[i], i % 7);
                else
                    Heap::Retire(theirs[i], i % 7);
            }
        });
    }
    sync.arrive_and_wait();
    // Sizes 0 to 6 in turn: 714 full turns of 21 bytes and 2 more (0 + 1).
    EXPECT_EQ(Heap::AllocationCount(), allocations + threads * perThread);
    EXPECT_EQ(Heap::BlocksInUse(), blocks + threads * perThread);
    EXPECT_EQ(Heap::BytesInUse(), bytes + threads * (714 * 21 + 1));
    sync.arrive_and_wait();
    for (auto& w : workers) w.join();
    // The allocation count is a running total, so freeing does not lower it.
    EXPECT_EQ(Heap::AllocationCount(), allocations + threads * perThread);
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
}

TEST(Heap, WipeZeroesExactlyTheGivenBytes) {
    unsigned char buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Bytes 2 to 5 are wiped; the two on either side catch a wipe that starts early or runs long.
    Heap::Wipe(buffer + 2, 4);
    const unsigned char expected[8] = {1, 2, 0, 0, 0, 0, 7, 8};
    EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof buffer));
}

TEST(Clock, SeamSetsTheTimeAndRealClockIsInRange) {
    Clock::DateTime t{};
    t.hour = 12;
    t.minute = 34;
    t.second = 56;
    Clock::Testing::SetClock(t);
    const auto fixed = Clock::GetClock();
    EXPECT_EQ(fixed.hour, 12);
    EXPECT_EQ(fixed.minute, 34);
    EXPECT_EQ(fixed.second, 56);
    // An empty value removes the fixed time; without it, later readers would still get 12:34:56.
    Clock::Testing::SetClock(std::nullopt);
    const auto now = Clock::GetClock();
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    EXPECT_LE(now.second, 59);
    EXPECT_LE(now.fractions, 99);
}

TEST(ThreadSlot, ThreadsRunningAtOnceHoldDistinctSlotsAloneAndEndedThreadsGiveThemBack) {
    constexpr std::uint32_t threads = 8;
    // This thread keeps its slot throughout, so no worker may be given the same one.
    const std::uint32_t mine = ThreadSlot::Current();
    for (int round = 0; round < 3; ++round) {
        std::vector<std::uint32_t> slots(threads);
        // Elements are char because std::vector<bool> packs its bits, and threads writing
        // neighbouring elements would then race.
        std::vector<char> alone(threads);
        std::barrier sync(threads);
        std::vector<std::thread> workers;
        for (std::uint32_t t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                slots[t] = ThreadSlot::Current();
                alone[t] = ThreadSlot::Alone();
                // Keeps every thread alive until all have a slot. Otherwise one could end early
                // and pass its slot on, which would look like sharing.
                sync.arrive_and_wait();  // all eight are running
                EXPECT_EQ(ThreadSlot::Current(), slots[t]);
            });
        for (auto& w : workers) w.join();
        std::vector<std::uint32_t> sorted = slots;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, equal slots are neighbours, so finding no adjacent pair proves them
        // distinct.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "shared slot";
        EXPECT_EQ(std::count(sorted.begin(), sorted.end(), mine), 0);
        EXPECT_EQ(std::count(alone.begin(), alone.end(), 1), threads);
        // Ended threads gave theirs back, so every round takes the lowest
        // free ones again: with this thread's, slots 0 to 8.
        EXPECT_LE(sorted.back(), threads) << "round " << round;
    }
}

TEST(Lock, SerialisesThreads) {
    auto lock = Lock::Create();
    // A plain long, so increments that were not serialised could be lost and the total fall short
    // of 4 x 10000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                Lock::Request(lock);
                ++counter;
                Lock::Release(lock);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 40000);
    // Destroyed only after every thread that uses it has been joined.
    Lock::Destroy(lock);
}

}  // namespace
}  // namespace wordcrypt
