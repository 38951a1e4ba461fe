// SPDX-License-Identifier: Apache-2.0
// The system clock as a date-time record.
#pragma once

#include <cstdint>
#include <optional>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Clock {

struct DateTime {
    std::uint16_t year;
    std::uint8_t month;      // 1..12
    std::uint8_t day;        // 1..31
    std::uint8_t hour;       // 0..23
    std::uint8_t minute;     // 0..59
    std::uint8_t second;     // 0..59
    std::uint8_t fractions;  // hundredths, 0..99
    std::int16_t zone;       // minutes from UTC, -780..720
    bool SummerTimeFlag;
};

// The current local time, or the time set through the test seam.
DateTime GetClock();

namespace Testing {
// While set, GetClock returns `time`; std::nullopt restores the real clock.
void SetClock(std::optional<DateTime> time);
}  // namespace Testing

}  // namespace wordcrypt::Clock

WORDCRYPT_PUBLIC_END
