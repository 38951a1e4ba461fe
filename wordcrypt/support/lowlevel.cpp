// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/support/lowlevel.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::LowLevel {
namespace {

bool initialised = false;

constexpr std::uint32_t pageSize = 0x10000;

// A general-purpose heap hands out large blocks at placements that seldom or
// never start a page (glibc needs thousands of tries for 65535 bytes, the
// sanitizer allocators never get there), so retrying until a block fits
// could hold most of memory. After this many rejected blocks the search asks
// the heap for a page-aligned block, which always fits.
constexpr std::size_t maxRejected = 8;

void checkLocation(const void* address, std::uint32_t count) {
    if (count != 0 && address == nullptr) RTS::Raise(RTS::Error::InvalidLocation);
}

// A block of `amount` bytes fits when its first and last bytes lie in the
// same 64 KB page. A nil block (with `amount` below 65536) fits, so
// exhaustion ends the search.
bool fitsInOnePage(const void* block, std::uint32_t amount) {
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    return first >> 16 == (first + amount - 1) >> 16;
}

}  // namespace

void SwapIt(std::span<std::uint8_t> arg) {
    if (arg.empty()) RTS::Raise(RTS::Error::InvalidIndex);
    const std::size_t top = arg.size() - 1;
    for (std::size_t j = 0; j <= top / 2; ++j) std::swap(arg[j], arg[top - j]);
}

std::uint8_t DivB(std::uint16_t A, std::uint8_t B) {
    if (B == 0) RTS::Raise(RTS::Error::ZeroDivisor);
    return static_cast<std::uint8_t>(A / B);
}

std::uint16_t Div(std::uint32_t A, std::uint16_t B) {
    if (B == 0) RTS::Raise(RTS::Error::ZeroDivisor);
    const std::uint32_t quotient = A / B;
    if (quotient > 0xFFFF) RTS::Raise(RTS::Error::OutOfBounds);
    return static_cast<std::uint16_t>(quotient);
}

// Address arithmetic is done on the integer value so that it stays defined
// (and modular) for any operands, nil included.
void* MakePointer(std::uint16_t, std::uintptr_t offset) noexcept {
    return reinterpret_cast<void*>(offset);
}

std::uintptr_t OFFSET(void* A) noexcept { return reinterpret_cast<std::uintptr_t>(A); }

void* AddOffset(void* A, std::uint32_t increment) noexcept {
    return MakePointer(0, OFFSET(A) + increment);
}
void* FarAddOffset(void* A, std::uint32_t increment) noexcept { return AddOffset(A, increment); }

void* SubtractOffset(void* A, std::uint32_t decrement) noexcept {
    return MakePointer(0, OFFSET(A) - decrement);
}
void* FarSubtractOffset(void* A, std::uint32_t decrement) noexcept {
    return SubtractOffset(A, decrement);
}

void Copy(const void* source, void* destination, std::uint32_t bytecount) {
    checkLocation(source, bytecount);
    checkLocation(destination, bytecount);
    const auto* from = static_cast<const unsigned char*>(source);
    auto* to = static_cast<unsigned char*>(destination);
    // One word at a time, each read whole before it is written, then the tail
    // byte by byte: the ascending order that makes a downward overlap safe.
    std::uint32_t i = 0;
    for (; bytecount - i >= 4; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, from + i, 4);
        std::memcpy(to + i, &word, 4);
    }
    for (; i < bytecount; ++i) to[i] = from[i];
}

void FarCopy(const void* source, void* destination, std::uint32_t bytecount) {
    Copy(source, destination, bytecount);
}

void CopyUp(const void* source, void* destination, std::uint32_t bytecount) {
    if (bytecount == 0) return;
    void* temporary = Heap::Allocate(bytecount);
    Copy(source, temporary, bytecount);
    Copy(temporary, destination, bytecount);
    Heap::Release(temporary, bytecount);
}

void BlockFill(void* destination, std::uint32_t bytecount, std::uint8_t value) {
    checkLocation(destination, bytecount);
    if (bytecount != 0) std::memset(destination, value, bytecount);
}

void BlockFillWord(void* destination, std::uint32_t wordcount, std::uint16_t value) {
    checkLocation(destination, wordcount);
    auto* to = static_cast<unsigned char*>(destination);
    for (std::uint32_t n = 0; n < wordcount; ++n) std::memcpy(to + 2 * std::size_t{n}, &value, 2);
}

void ALLOCATE64(void*& p, std::uint32_t amount) {
    if (amount == 0) {
        p = nullptr;
        return;
    }
    if (amount > 0xFFFF) {
        p = Heap::Allocate(amount);
        return;
    }
    std::array<void*, maxRejected> rejected{};
    std::size_t count = 0;
    void* block = Heap::Allocate(amount);
    while (!fitsInOnePage(block, amount)) {
        rejected[count++] = block;
        block = count < maxRejected ? Heap::Allocate(amount) : Heap::AllocateAligned(amount, pageSize);
    }
    p = block;
    for (std::size_t i = 0; i < count; ++i) Heap::Release(rejected[i], amount);
}

void Assert(bool arg) {
    if (!arg) RTS::Raise(RTS::Error::InvalidLocation);
}

void Init() {
    if (initialised) return;
    initialised = true;
    Types::Init();
}

}  // namespace wordcrypt::LowLevel
