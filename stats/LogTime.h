#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvor::stats {

// "2026-12-31T09:30:15.250+01:00" (or "...Z"; milliseconds and seconds optional): the instant
// in milliseconds since 1970-01-01 UTC and the writer's zone offset.
[[nodiscard]] bool ParseLogTime(std::string_view text, int64_t* ms, int* offsetSeconds);
// Days since 1970-01-01 of a civil date, and back.
[[nodiscard]] int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int* year, int* month, int* day);
// The decimal number of count digits at text[at], all of them digits.
[[nodiscard]] inline bool Digits(std::string_view text, size_t at, size_t count, int* value) {
    if (at + count > text.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

}  // namespace kelvor::stats
