// SPDX-License-Identifier: Apache-2.0
// Word, byte and bit operations that do not depend on the processor: logic,
// rotations and shifts defined for every count, combining and splitting bytes
// and words, carry-reporting increments, small exact products and quotients,
// flat-address operations, block copy and fill, and a heap allocation that
// keeps small blocks inside one 64 KB page.
//
// Every operation is a plain function of its arguments: none keeps state, all
// are reentrant. Misuse stops the program with the run-time error report
// (RTS::Raise: one line on standard output, exit status 9).
//
// Addresses: ADDRESS is `void*`, a flat address without segments. On a 64-bit
// build the address operations keep the pointer's width: OFFSET gives and
// MakePointer takes a std::uintptr_t, and AddOffset / SubtractOffset work
// modulo 2^(pointer width) rather than 2^32.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "wordcrypt/platform/rts.hpp"
#include "wordcrypt/support/types.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::LowLevel {

// ---------------------------------------------------------------------------
// Overlay records: one value with several views of the same bits. Writing one
// view and reading another reinterprets the bits; bytes are numbered from the
// least significant. Writing a view replaces only the bits that view covers.

// A 32-bit word. On a 64-bit build the record is pointer-wide so that its
// address view holds a whole address: the 32-bit views (bits, c) cover bits
// 0-31 and writing one of them clears the bits above 31, so c() is the low
// 32 bits of an address written through set_a().
class Word32 {
public:
    constexpr Word32() noexcept = default;
    constexpr explicit Word32(std::uint32_t c) noexcept : value_(c) {}

    constexpr Types::SET32 bits() const noexcept { return Types::SET32(c()); }
    constexpr void set_bits(Types::SET32 bits) noexcept { value_ = bits.raw(); }
    constexpr std::uint8_t low() const noexcept { return byte(0); }          // bits 0-7
    constexpr void set_low(std::uint8_t b) noexcept { set_byte(0, b); }
    constexpr std::uint8_t high() const noexcept { return byte(1); }         // bits 8-15
    constexpr void set_high(std::uint8_t b) noexcept { set_byte(1, b); }
    constexpr std::uint8_t higher() const noexcept { return byte(2); }       // bits 16-23
    constexpr void set_higher(std::uint8_t b) noexcept { set_byte(2, b); }
    constexpr std::uint8_t highest() const noexcept { return byte(3); }      // bits 24-31
    constexpr void set_highest(std::uint8_t b) noexcept { set_byte(3, b); }
    constexpr std::uint32_t c() const noexcept { return static_cast<std::uint32_t>(value_); }
    constexpr void set_c(std::uint32_t c) noexcept { value_ = c; }
    void* a() const noexcept { return reinterpret_cast<void*>(value_); }
    void set_a(void* a) noexcept { value_ = reinterpret_cast<std::uintptr_t>(a); }

private:
    constexpr std::uint8_t byte(unsigned n) const noexcept {
        return static_cast<std::uint8_t>(value_ >> (8 * n));
    }
    constexpr void set_byte(unsigned n, std::uint8_t b) noexcept {
        value_ = (value_ & ~(std::uintptr_t{0xFF} << (8 * n))) | (std::uintptr_t{b} << (8 * n));
    }

    std::uintptr_t value_ = 0;
};

// A 16-bit word whose set view makes the record a full 32-bit word: bits()
// covers all 32 bits, members 0-15 being the bits of c().
class Word16 {
public:
    constexpr Word16() noexcept = default;
    constexpr explicit Word16(std::uint16_t c) noexcept : value_(c) {}

    constexpr Types::SET32 bits() const noexcept { return Types::SET32(value_); }
    constexpr void set_bits(Types::SET32 bits) noexcept { value_ = bits.raw(); }
    constexpr std::uint8_t low() const noexcept { return static_cast<std::uint8_t>(value_); }
    constexpr void set_low(std::uint8_t b) noexcept { value_ = (value_ & ~0xFFU) | b; }
    constexpr std::uint8_t high() const noexcept { return static_cast<std::uint8_t>(value_ >> 8); }
    constexpr void set_high(std::uint8_t b) noexcept {
        value_ = (value_ & ~0xFF00U) | (std::uint32_t{b} << 8);
    }
    constexpr std::uint16_t c() const noexcept { return static_cast<std::uint16_t>(value_); }
    constexpr void set_c(std::uint16_t c) noexcept { value_ = (value_ & ~0xFFFFU) | c; }

private:
    std::uint32_t value_ = 0;
};

// A byte with a set view of its bits 0-7.
class Word8 {
public:
    constexpr Word8() noexcept = default;
    constexpr explicit Word8(std::uint8_t c) noexcept : value_(c) {}

    constexpr Types::SET8 bits() const noexcept { return Types::SET8(value_); }
    constexpr void set_bits(Types::SET8 bits) noexcept { value_ = bits.raw(); }
    constexpr std::uint8_t c() const noexcept { return value_; }
    constexpr void set_c(std::uint8_t c) noexcept { value_ = c; }

private:
    std::uint8_t value_ = 0;
};

// A 32-bit word as two 16-bit halves. Pointer-wide on a 64-bit build, as
// Word32: lw covers bits 0-31 and writing it clears the bits above 31.
class Double {
public:
    constexpr Double() noexcept = default;
    constexpr explicit Double(std::uint32_t lw) noexcept : value_(lw) {}

    constexpr std::uint16_t low() const noexcept { return static_cast<std::uint16_t>(value_); }   // bits 0-15
    constexpr void set_low(std::uint16_t h) noexcept {
        value_ = (value_ & ~std::uintptr_t{0xFFFF}) | h;
    }
    constexpr std::uint16_t high() const noexcept { return static_cast<std::uint16_t>(value_ >> 16); }  // bits 16-31
    constexpr void set_high(std::uint16_t h) noexcept {
        value_ = (value_ & ~(std::uintptr_t{0xFFFF} << 16)) | (std::uintptr_t{h} << 16);
    }
    constexpr std::uint32_t lw() const noexcept { return static_cast<std::uint32_t>(value_); }
    constexpr void set_lw(std::uint32_t lw) noexcept { value_ = lw; }
    void* a() const noexcept { return reinterpret_cast<void*>(value_); }
    void set_a(void* a) noexcept { value_ = reinterpret_cast<std::uintptr_t>(a); }

private:
    std::uintptr_t value_ = 0;
};

// ---------------------------------------------------------------------------
// Logic. The byte forms are the 32-bit operations on the zero-extended bytes,
// low byte taken.

constexpr std::uint32_t IAND(std::uint32_t first, std::uint32_t second) noexcept { return first & second; }
constexpr std::uint32_t IOR(std::uint32_t first, std::uint32_t second) noexcept { return first | second; }
constexpr std::uint32_t IXOR(std::uint32_t first, std::uint32_t second) noexcept { return first ^ second; }
// 2^32 - 1 - value.
constexpr std::uint32_t INOT(std::uint32_t value) noexcept { return 0xFFFFFFFFU - value; }

constexpr std::uint8_t IANDB(std::uint8_t first, std::uint8_t second) noexcept {
    return static_cast<std::uint8_t>(IAND(first, second));
}
constexpr std::uint8_t IORB(std::uint8_t first, std::uint8_t second) noexcept {
    return static_cast<std::uint8_t>(IOR(first, second));
}
constexpr std::uint8_t IXORB(std::uint8_t first, std::uint8_t second) noexcept {
    return static_cast<std::uint8_t>(IXOR(first, second));
}
// 255 - value.
constexpr std::uint8_t INOTB(std::uint8_t value) noexcept { return static_cast<std::uint8_t>(255U - value); }

// ---------------------------------------------------------------------------
// Rotations reduce `count` modulo the width; shifts do not, and give 0 from
// the width upwards. Shifts fill with zeros. Defined for every count.

constexpr std::uint32_t ROL(std::uint32_t value, std::uint32_t count) noexcept {
    return std::rotl(value, static_cast<int>(count % 32));
}
constexpr std::uint32_t ROR(std::uint32_t value, std::uint32_t count) noexcept {
    return std::rotr(value, static_cast<int>(count % 32));
}
constexpr std::uint8_t ROLB(std::uint8_t value, std::uint32_t count) noexcept {
    return std::rotl(value, static_cast<int>(count % 8));
}
constexpr std::uint8_t RORB(std::uint8_t value, std::uint32_t count) noexcept {
    return std::rotr(value, static_cast<int>(count % 8));
}
constexpr std::uint32_t LS(std::uint32_t value, std::uint32_t count) noexcept {
    return count >= 32 ? 0 : value << count;
}
constexpr std::uint32_t RS(std::uint32_t value, std::uint32_t count) noexcept {
    return count >= 32 ? 0 : value >> count;
}
constexpr std::uint8_t LSB(std::uint8_t value, std::uint32_t count) noexcept {
    return count >= 8 ? 0 : static_cast<std::uint8_t>(value << count);
}
constexpr std::uint8_t RSB(std::uint8_t value, std::uint32_t count) noexcept {
    return count >= 8 ? 0 : static_cast<std::uint8_t>(value >> count);
}

// ---------------------------------------------------------------------------
// Bytes and words.

// Bits 0-7 of `w`.
constexpr std::uint8_t LowByte(std::uint32_t w) noexcept { return Word32(w).low(); }
// Bits 8-15 of `w`.
constexpr std::uint8_t HighByte(std::uint16_t w) noexcept { return Word16(w).high(); }
// high * 256 + low.
constexpr std::uint16_t MakeWord(std::uint8_t high, std::uint8_t low) noexcept {
    return static_cast<std::uint16_t>(high * 256U + low);
}
// `val` read as a signed 8-bit number.
constexpr std::int32_t SignExtend(std::int8_t val) noexcept { return val; }
// Bits 0-15 of `w`.
constexpr std::uint16_t LowWord(std::uint32_t w) noexcept { return Double(w).low(); }
// Bits 16-31 of `w`.
constexpr std::uint16_t HighWord(std::uint32_t w) noexcept { return Double(w).high(); }
// high * 65536 + low.
constexpr std::uint32_t MakeLongword(std::uint16_t high, std::uint16_t low) noexcept {
    return std::uint32_t{high} << 16 | low;
}

// Reverses the order of the bytes of `arg` in place (an odd-length array keeps
// its middle byte). An empty `arg` has no last index: stops with the report
// for an invalid index.
void SwapIt(std::span<std::uint8_t> arg);

// ---------------------------------------------------------------------------
// Carry-reporting increments and decrements: each updates `dest` modulo the
// width and returns TRUE on a carry (the true sum exceeds the largest value)
// or a borrow (`src` > `dest`).

constexpr bool INCV(std::uint32_t& dest, std::uint32_t src) noexcept {
    dest += src;
    return dest < src;
}
constexpr bool INCVB(std::uint8_t& dest, std::uint8_t src) noexcept {
    dest = static_cast<std::uint8_t>(dest + src);
    return dest < src;
}
constexpr bool DECV(std::uint32_t& dest, std::uint32_t src) noexcept {
    const bool borrow = src > dest;
    dest -= src;
    return borrow;
}
constexpr bool DECVB(std::uint8_t& dest, std::uint8_t src) noexcept {
    const bool borrow = src > dest;
    dest = static_cast<std::uint8_t>(dest - src);
    return borrow;
}

// ---------------------------------------------------------------------------
// Small exact products and quotients.

// The full products.
constexpr std::uint32_t Mul(std::uint16_t A, std::uint16_t B) noexcept { return std::uint32_t{A} * B; }
constexpr std::uint16_t MulB(std::uint8_t A, std::uint8_t B) noexcept {
    return static_cast<std::uint16_t>(std::uint32_t{A} * B);
}
constexpr std::int32_t IMul(std::int16_t A, std::int16_t B) noexcept { return std::int32_t{A} * B; }
constexpr std::int16_t IMulB(std::int8_t A, std::int8_t B) noexcept {
    return static_cast<std::int16_t>(std::int32_t{A} * B);
}

// (A DIV B) mod 256: the low 8 bits of the quotient, truncated without a
// range check. B = 0 stops with the report for a zero divisor.
std::uint8_t DivB(std::uint16_t A, std::uint8_t B);

// A DIV B. B = 0 stops with the report for a zero divisor; a quotient above
// 65535 is a caller error and stops with the report for an expression out of
// bounds.
std::uint16_t Div(std::uint32_t A, std::uint16_t B);

// ---------------------------------------------------------------------------
// Flat addresses (no segments). The arithmetic is on the address value,
// unchecked and modulo 2^(pointer width); the result is a valid pointer only
// where the caller knows it is one.

// `A` unchanged.
constexpr void* Far(void* A) noexcept { return A; }
// `offset` as an address; `segment` is ignored.
void* MakePointer(std::uint16_t segment, std::uintptr_t offset) noexcept;
// Always 0.
constexpr std::uint16_t SEGMENT(void*) noexcept { return 0; }
constexpr std::uint16_t FarSEGMENT(void*) noexcept { return 0; }
// The address value.
std::uintptr_t OFFSET(void* A) noexcept;
// A + increment.
void* AddOffset(void* A, std::uint32_t increment) noexcept;
void* FarAddOffset(void* A, std::uint32_t increment) noexcept;
// A - decrement.
void* SubtractOffset(void* A, std::uint32_t decrement) noexcept;
void* FarSubtractOffset(void* A, std::uint32_t decrement) noexcept;

// ---------------------------------------------------------------------------
// Memory blocks. The copies take the source first, the destination second and
// the count last. A nil source or destination with a non-zero count stops with
// the report for an invalid location.

// Copies `bytecount` bytes from `source` to `destination` in ascending
// address order (whole words first, then the remaining bytes). Correct when
// the ranges do not overlap or when `destination` lies below `source`; for an
// overlap with `destination` above `source` use CopyUp.
void Copy(const void* source, void* destination, std::uint32_t bytecount);
// Identical to Copy.
void FarCopy(const void* source, void* destination, std::uint32_t bytecount);

// Copies `bytecount` bytes through a temporary heap block of exactly that
// size, correct for any overlap; a count of 0 does nothing and allocates
// nothing. When the heap cannot supply the block, the copy through the nil
// block stops with the report for an invalid location.
void CopyUp(const void* source, void* destination, std::uint32_t bytecount);

// Stores `value` into `bytecount` consecutive bytes.
void BlockFill(void* destination, std::uint32_t bytecount, std::uint8_t value);

// Stores `value` into `wordcount` consecutive 16-bit words at ascending
// addresses, two bytes each in the machine's byte order. A count of 0 does
// nothing; `destination` need not be aligned.
void BlockFillWord(void* destination, std::uint32_t wordcount, std::uint16_t value);

// Sets `p` to a new heap block of `amount` bytes that the caller owns and
// releases with Heap::Release(p, amount). A block of 1 to 65535 bytes lies
// inside one 64 KB-aligned page (it does not cross a multiple of 65536); a
// larger block is a plain allocation. `amount` = 0 sets `p` to nil and
// allocates nothing. Exhaustion sets `p` to nil. Plain blocks that cross a
// page are rejected and another is tried; after a few rejections it takes a
// page-aligned block instead, so the search is short and its memory bounded.
// Every rejected block is released before it returns.
void ALLOCATE64(void*& p, std::uint32_t amount);

// ---------------------------------------------------------------------------
// Other.

// Evaluates its argument (typically a function call) and discards the value.
template <typename T>
constexpr void EVAL(T&& /*f*/) noexcept {}

// Nothing when `arg` is TRUE; FALSE stops with the report for an invalid
// location.
void Assert(bool arg);

// Initialises the module once: Types, then nothing else (the heap service
// needs no start-up).
void Init();

}  // namespace wordcrypt::LowLevel

WORDCRYPT_PUBLIC_END
