// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/clock.hpp"

#include <chrono>
#include <ctime>
#include <mutex>

namespace wordcrypt::Clock {
namespace {

// Fills a date-time record from the system clock in local time, unless a test has set a fixed
// time, which is then returned instead. The mutex guards that shared value, and is released before
// the real clock is read.
std::mutex seamLock;
std::optional<DateTime> fixedTime;

}  // namespace

DateTime GetClock() {
    {
        std::lock_guard guard(seamLock);
        if (fixedTime) return *fixedTime;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Truncates rather than rounds: 987 ms past the second gives 98, so the result stays below
    // 100.
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000 / 10;
    std::tm local{};
    localtime_r(&seconds, &local);
    DateTime t{};
    t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(local.tm_mday);
    t.hour = static_cast<std::uint8_t>(local.tm_hour);
    t.minute = static_cast<std::uint8_t>(local.tm_min);
    // A leap second arrives as 60 and is stored as 59, keeping the field within 0..59.
    t.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.fractions = static_cast<std::uint8_t>(hundredths);
    t.zone = static_cast<std::int16_t>(local.tm_gmtoff / 60);
    t.SummerTimeFlag = local.tm_isdst > 0;
    return t;
}

namespace Testing {
void SetClock(std::optional<DateTime> time) {
    std::lock_guard guard(seamLock);
    fixedTime = time;
}
}  // namespace Testing

}  // namespace wordcrypt::Clock
