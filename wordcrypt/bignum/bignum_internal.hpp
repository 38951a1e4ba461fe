// SPDX-License-Identifier: Apache-2.0
// The representation of BigNum numbers and the routines that only the module
// and its tests use.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::BigNum {

// Largest word count: word indices run from 0 to 0xFFFFFFF.
inline constexpr std::uint32_t MaxWords = 0x10000000;

using DataPtr = std::uint32_t*;

// Sign and magnitude: the value is the unsigned integer with base-2^32 digits
// val[0] (least significant) .. val[nwords-1], negated when `negative` is set.
//
// Storage: the record and, up to MaxInlineWords, its words are one heap
// block (Heap::AllocateRecycled, so that blocks of released numbers are
// reused without a system call): `val` points just past the record and
// `inlineRoom` words are there. A number that outgrows them gets a separate
// array from Heap::Allocate, and `val` points at it. Either way `room`
// (even) is the words at `val`, room >= nwords, and the words from nwords
// up to the next even count are zero, so that the words read as whole
// 64-bit limbs (kernels.hpp); words beyond that are unspecified.
//
// Normal form, which every creating and arithmetic operation gives its
// results when its operands have it, and on which comparison and division
// rely: nwords >= 1, and val[nwords-1] != 0 except for zero, which is exactly
// one word holding 0. A zero from MakeBignum or Zero has `negative` clear;
// some operations leave it set on a zero (see bignum.hpp). A record being
// built may pass through states outside normal form (nwords 0, or high zero
// words); Prune is the one place that restores it.
//
// Bookkeeping: a record that an operation has listed (AddToList) is charged
// to the usage counts until it is unlisted; `state` says which. `call`
// names the C++ layer call that listed the record (0 outside one, and once
// its owner has claimed it; see ThrowOnExhaustion); while it is not 0 the
// record is on that call's list of records, doubly linked through `next`
// (toward older records) and `previous` (toward newer ones), which only the
// thread running the call touches. Discard marks a record Dead and retires
// its block (Heap::RetireRecycled), so that for the next Heap::RetireDepth
// releases a stale handle still points at a record that says it is dead.
enum class RecordState : std::uint8_t { Unlisted, Listed, Dead };

struct BNrecord {
    BN next;  // next older record listed in the same layer call
    BN previous;  // next newer record listed in the same layer call
    DataPtr val;
    std::uint64_t call;
    std::uint32_t nwords;
    std::uint32_t room;
    std::uint32_t inlineRoom;
    RecordState state;
    bool negative;
};

// Bytes charged to a listed record: the packed record itself plus its words.
inline constexpr std::uint32_t RecordCharge = 13;

// Most words kept in the record's own block: 8192 bits. Larger numbers pay
// one more allocation, which their arithmetic outweighs; a retired block is
// kept for Heap::RetireDepth releases, so this also bounds what the window
// holds (about 1.1 MiB per thread at most).
inline constexpr std::uint32_t MaxInlineWords = 256;

// The heap blocks and bytes that a live record holds (for tests of what an
// operation leaves on the heap).
std::uint64_t HeapBlocksOf(BN A);
std::uint64_t HeapBytesOf(BN A);

// The handle's record; stops with the report #3 for nullptr.
inline BNrecord& Deref(BN A) {
    RTS::Check(A != nullptr, RTS::Error::InvalidLocation);
    return *A;
}

// ---- Records and accounting (records.cpp) -----------------------------------

// New unlisted record with the given flag and nwords zeroed words (0 is
// allowed). Stops with the report #3 when the heap is
// exhausted or Init has not run, and with the report #0 when nwords exceeds
// MaxWords. The caller lists it with AddToList once it has its final size.
BN NewRecord(bool negative, std::uint32_t nwords);

// As NewRecord (or NewRecordAsCopy with asCopy), for a caller that writes
// all nwords words itself: they are left unset.
BN NewRecordUnfilled(bool negative, std::uint32_t nwords, bool asCopy = false);

// As NewRecord, but heap exhaustion first writes CopyBN's "OUT OF MEMORY"
// lines: for operations whose result starts as a copy of an operand.
BN NewRecordAsCopy(bool negative, std::uint32_t nwords);

// Heap exhaustion during an operation. Inside a ThrowOnExhaustion scope
// (throw_internal.hpp) it discards the numbers listed in the scope and
// throws std::bad_alloc; otherwise it stops with the report #3, after
// CopyBN's "OUT OF MEMORY" lines when asCopy is set (CopyOutOfMemory).
[[noreturn]] void OutOfMemory(bool asCopy = false);
[[noreturn]] inline void CopyOutOfMemory() { OutOfMemory(true); }

// New listed zero: one word holding 0, flag clear, charged 17 bytes. Callers
// may overwrite val[0] to get a small constant.
BN Zero();

// Resizes A to exactly newsize words (in place while they fit its room,
// otherwise in a new array with the kept low words copied; added words are 0,
// dropped words are lost) and adjusts the byte charge (as AddToList charges,
// for a growth). Nothing happens, and no count or lock is touched, when
// newsize equals nwords. A must be listed.
void ChangeSize(BN A, std::uint32_t newsize);

// Grows A to newsize zero-extended words when it has fewer; never shrinks.
void Extend(BN& A, std::uint32_t newsize);

// Drops high zero words, keeping at least one; the flag is not touched. A
// record of no words stays so.
void Prune(BN& A);

// Lists the unlisted A: charges 13 + 4 x nwords bytes to the calling
// thread's usage counts. Stops with the report #5 when a count (the total
// over all threads) would exceed its 32-bit range, and with the report #3
// when Init has not run. The range check is exact whenever no other thread
// is inside a call that changes the counts.
void AddToList(BN A);

// Take and give back the usage lock, which serialises the usage report and
// the range checks of AddToList and ChangeSize beyond a thread's share of
// the range; a change within its share takes no lock. Not recursive; stops
// with the report #3 when Init has not run.
void LockList();
void UnlockList();

// Writes N in decimal, no sign, leading zeros or separators.
void WriteCard(std::uint32_t N);

struct UsageCounts {
    std::uint32_t BNcount;
    std::uint32_t bytecount;
};

// The usage counts (totals over all threads), each thread's pair read from
// one state it was in: exact whenever no other thread is inside a call that
// changes them.
UsageCounts ReadUsage();

// ---- Limb scratch and results from limbs ----------------------------------------

// Scratch limbs for one operation: a buffer on the stack when n is small,
// otherwise one heap block, released at the end of the scope. Stops with the
// report #3 when the heap is exhausted.
class LimbScratch {
public:
    // With asCopy, exhaustion is reported as NewRecordAsCopy reports it.
    explicit LimbScratch(Kernels::Size n, bool asCopy = false) : size_(n) {
        if (n > StackLimbs) {
            data_ = static_cast<Kernels::Limb*>(Heap::Allocate(n * sizeof(Kernels::Limb)));
            if (data_ == nullptr) OutOfMemory(asCopy);
        }
    }
    LimbScratch(const LimbScratch&) = delete;
    LimbScratch& operator=(const LimbScratch&) = delete;
    ~LimbScratch() {
        if (data_ != stack_) Heap::Release(data_, size_ * sizeof(Kernels::Limb));
    }
    Kernels::Limb* get() { return data_; }

private:
    // 4 KiB: enough for a 2048 x 2048-bit product (192 limbs with its
    // Karatsuba scratch) and a 4096 by 2048-bit division (323 limbs).
    static constexpr Kernels::Size StackLimbs = 512;
    Kernels::Limb stack_[StackLimbs];
    Kernels::Size size_;
    Kernels::Limb* data_ = stack_;
};

// New listed number with the value of limbs[0 .. n-1] (n may be 0) in normal
// form and the given flag; asCopy as for NewRecordAsCopy.
BN NewFromLimbs(const Kernels::Limb* limbs, Kernels::Size n, bool negative, bool asCopy = false);

// ---- One- and two-limb operands --------------------------------------------------

// Operands of 1 to SmallWords words (two limbs) take the short paths of Sum,
// Diff, Prod and Divide, which skip the limb scratch and the kernels' calls.
inline constexpr std::uint32_t SmallWords = 4;

inline bool IsSmall(const BNrecord& A) { return A.nwords - 1 < SmallWords; }

// Limb i of a record's words, which hold it whole (see BNrecord's padding
// word), and its store: one 64-bit copy on a little-endian processor.
inline Kernels::Limb LimbAt(const std::uint32_t* w, std::uint32_t i) {
    if constexpr (std::endian::native == std::endian::little) {
        Kernels::Limb v;
        std::memcpy(&v, w + 2 * i, sizeof v);
        return v;
    } else {
        return w[2 * i] | (Kernels::Limb{w[2 * i + 1]} << 32);
    }
}

inline void PutLimb(std::uint32_t* w, std::uint32_t i, Kernels::Limb v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(w + 2 * i, &v, sizeof v);
    } else {
        w[2 * i] = static_cast<std::uint32_t>(v);
        w[2 * i + 1] = static_cast<std::uint32_t>(v >> 32);
    }
}

// The magnitude of a number of 1 to SmallWords words as two limbs.
struct Small {
    Kernels::Limb lo;
    Kernels::Limb hi;
};
inline Small SmallOf(const BNrecord& A) {
    return {LimbAt(A.val, 0), A.nwords > 2 ? LimbAt(A.val, 1) : 0};
}

// As NewFromLimbs, for a result of 1 to a few limbs.
BN NewFromSmall(const Kernels::Limb* limbs, Kernels::Size n, bool negative, bool asCopy = false);

// ---- Magnitudes (addsub.cpp); flags are ignored and untouched ---------------

// -1, 0, +1 comparing the magnitudes; a number with more words is the larger
// (this relies on normal form).
std::int32_t CmpU(BN A, BN B);

// |A| := |A| + |B|; A and B may be the same number. A ends pruned.
void AddU(BN A, BN B);

// |A| := |A| + B. A ends pruned.
void AddShortU(BN A, std::uint32_t B);

// |A| := |A| - |B|; requires |A| >= |B|. A ends pruned.
void SubU(BN A, BN B);

// |A| := |A| + 1, growing A by a word when the carry passes its top.
void IncrU(BN A);

// |A| := |A| - 1; requires |A| >= 1. A ends pruned.
void DecrU(BN A);

// ---- Text (text.cpp) -----------------------------------------------------------

// Decimal text is converted by chunks of 19 digits, one 64-bit limb each
// (below 10^19), one chunk at a time up to a threshold; above it the text is
// cut at powers 10^(19 x b x 2^k) into balanced pieces of at most b chunks,
// each converted one chunk at a time. ToDecimal cuts numbers of more than
// ToDecimalThreshold chunks into pieces of at most as many; FromDecimal cuts
// texts of more than FromDecimalThreshold chunks into pieces of at most
// FromDecimalPiece. Measured on the Intel Xeon build machine (bench preset,
// portable kernels, best of 7 runs, microseconds, several runs): ToDecimal of
// 24, 32, 48, 64, 128 and 256 limbs takes 1.44, 2.26, 4.54, 7.61, 49.6 and
// 222 one chunk at a time, and 1.44, 2.1-2.2, 3.5-3.8, 5.1-5.7, 13.7-14.7 and
// 41-45 cut into pieces of at most 24 chunks (12 to 32: within 10% of that;
// 40: 6.6, 15.6 and 45 from 64 limbs on); FromDecimal of 96, 128, 160, 192,
// 256, 512, 1024 and 2048 limbs takes 5.5, 8.9, 13.4-14.4, 18.8-19.9,
// 32-34, 125-134, 493 and 1944 one chunk at a time, 6.3 and 9.6 at 96 and 128
// limbs cut from 64 to 128 chunks on, and from 160 limbs on 12.7-13.2,
// 16.9-17.4, 26-27, 80-83, 246-249 and 755 cut from 160 chunks on into
// pieces of at most 24 (16 to 48: within 2% of that).
inline constexpr std::size_t ToDecimalThreshold = 24;
inline constexpr std::size_t FromDecimalThreshold = 160;
inline constexpr std::size_t FromDecimalPiece = 24;
// The divisions of one level of ToDecimal by a power of ten whose odd part
// has at least this many limbs share one Newton reciprocal of it, made once
// per call (the top level's one division takes DivRem). Measured on the AMD
// EPYC benchmark machine (bench preset, bmi2-adx): the division by a prepared
// reciprocal against the recursive one for the shapes of ToDecimal's levels
// (a quotient about 1.45 times the divisor), best of 5 runs, 4586 limbs: 0.87
// to 1.00, 9173: 0.83 to 0.88, 18346: 0.57 to 0.70; ToDecimal of 10^6 digits,
// best of 6 runs interleaved: 165 ms from 4000 limbs on, 169 ms from 12000,
// 178 ms with no prepared level; of 10^7 digits, two runs: 3.03 and 3.28 s
// from 4000 limbs on, 3.6 and 4.7 s with none (a shared, noisy machine).
inline constexpr Kernels::Size ToDecimalReciprocalLimbs = 4000;

// The value of the nchars hex digits of hexdata starting at pos; advances pos
// past them.
std::uint32_t FromHexW(std::span<const char> hexdata, std::uint32_t& pos, std::uint32_t nchars);

// Writes the 8 hex digits of A (upper case) into buffer from pos on, most
// significant first, advancing pos; with dropLZ the leading zero digits are
// left out, but at least one digit is written. Stops with the report #0 when
// the digits do not fit.
void ToHex8(std::uint32_t A, bool dropLZ, std::span<char> buffer, std::uint32_t& pos);

}  // namespace wordcrypt::BigNum
