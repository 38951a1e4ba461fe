// SPDX-License-Identifier: Apache-2.0
// Basic types shared by the support modules: bit sets held in one machine word.
//
// The scalar types map directly onto the standard fixed-width integers
// (CARDINAL = std::uint32_t, INTEGER = std::int32_t, CARD16 = std::uint16_t,
// BYTE = std::uint8_t, INT8 = std::int8_t, INT16 = std::int16_t, ADDRESS =
// void*), so this header only adds the set types.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>

#include "wordcrypt/platform/rts.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Types {

// A set of bit numbers 0 .. Width - 1 held in one unsigned word; member i is
// bit i, bit 0 being the least significant.
template <std::unsigned_integral Raw>
class BitSet {
public:
    static constexpr unsigned Width = std::numeric_limits<Raw>::digits;

    // The empty set.
    constexpr BitSet() noexcept = default;
    // The set whose members are the bits that are 1 in `raw`.
    constexpr explicit BitSet(Raw raw) noexcept : raw_(raw) {}

    // The set as a word, member i being bit i.
    constexpr Raw raw() const noexcept { return raw_; }

    // TRUE when `bit` is a member; a bit number of Width or more never is.
    constexpr bool Contains(unsigned bit) const noexcept {
        return bit < Width && ((raw_ >> bit) & 1U) != 0;
    }

    // Adds / removes member `bit`. A bit number of Width or more is outside the
    // set's base type: stops with the report for an expression out of bounds.
    constexpr void Incl(unsigned bit) {
        if (bit >= Width) RTS::Raise(RTS::Error::OutOfBounds);
        raw_ = static_cast<Raw>(raw_ | static_cast<Raw>(Raw{1} << bit));
    }
    constexpr void Excl(unsigned bit) {
        if (bit >= Width) RTS::Raise(RTS::Error::OutOfBounds);
        raw_ = static_cast<Raw>(raw_ & static_cast<Raw>(~static_cast<Raw>(Raw{1} << bit)));
    }

    // Union, intersection, symmetric difference and difference.
    friend constexpr BitSet operator|(BitSet x, BitSet y) noexcept {
        return BitSet(static_cast<Raw>(x.raw_ | y.raw_));
    }
    friend constexpr BitSet operator&(BitSet x, BitSet y) noexcept {
        return BitSet(static_cast<Raw>(x.raw_ & y.raw_));
    }
    friend constexpr BitSet operator^(BitSet x, BitSet y) noexcept {
        return BitSet(static_cast<Raw>(x.raw_ ^ y.raw_));
    }
    friend constexpr BitSet operator-(BitSet x, BitSet y) noexcept {
        return BitSet(static_cast<Raw>(x.raw_ & static_cast<Raw>(~y.raw_)));
    }
    friend constexpr bool operator==(BitSet, BitSet) noexcept = default;

private:
    Raw raw_ = 0;
};

// A set of bit numbers 0 to 31 in one 32-bit word.
using SET32 = BitSet<std::uint32_t>;
// A set of bit numbers 0 to 7 in one byte (the bit view of LowLevel::Word8).
using SET8 = BitSet<std::uint8_t>;

// Marks the module initialised; it has nothing else to do.
void Init();

}  // namespace wordcrypt::Types

WORDCRYPT_PUBLIC_END
