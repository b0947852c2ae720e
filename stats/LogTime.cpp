/*
 * Turns calendar dates into day counts from 1970-01-01 and back, and reads zoned timestamps into
 * UTC milliseconds. ParseLogTime works through the text from left to right, gets its day number
 * from DaysFromCivil, and writes its outputs only once everything has been accepted.
 */
#include "stats/LogTime.h"

namespace kelvor::stats {

// Howard Hinnant's civil-calendar arithmetic (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
    // January and February count as the end of the previous year, so a leap day is the last day of
    // its year. For 1970-01-01, y is 1969 and doy 306, and the sum comes to 719468 - 719468 = 0.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

bool ParseLogTime(std::string_view t, int64_t* ms, int* offsetSeconds) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, milli = 0;
    // The length test comes before the first t[...] access, so a short text is refused without
    // being indexed past its end.
    if (!Digits(t, 0, 4, &y) || t.size() < 16 || t[4] != '-' || !Digits(t, 5, 2, &mo) ||
        t[7] != '-' || !Digits(t, 8, 2, &d) || t[10] != 'T' || !Digits(t, 11, 2, &h) ||
        t[13] != ':' || !Digits(t, 14, 2, &mi)) {
        return false;
    }
    size_t at = 16;
    if (at < t.size() && t[at] == ':') {
        if (!Digits(t, at + 1, 2, &s)) return false;
        at += 3;
        if (at < t.size() && t[at] == '.') {
            size_t n = 0;
            int frac = 0;
            while (at + 1 + n < t.size() && t[at + 1 + n] >= '0' && t[at + 1 + n] <= '9') {
                // Digits after the third are read over but dropped, and short fractions are scaled
                // up: .2509 and .25 both give 250.
                if (n < 3) frac = frac * 10 + (t[at + 1 + n] - '0');
                ++n;
            }
            if (n == 0) return false;
            for (size_t k = n; k < 3; ++k) frac *= 10;
            milli = frac;
            at += 1 + n;
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    int offset = 0;
    if (at + 1 == t.size() && t[at] == 'Z') {
        offset = 0;
    } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
        int oh = 0, om = 0;
        if (!Digits(t, at + 1, 2, &oh) || !Digits(t, at + 4, 2, &om) || oh > 14 || om > 59) {
            return false;
        }
        offset = (oh * 3600 + om * 60) * (t[at] == '-' ? -1 : 1);
    } else {
        return false;  // a time without its zone cannot be placed
    }
    // Subtracting the writer's offset gives UTC: 09:30:15 at +01:00 becomes 08:30:15.
    const int64_t local = ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60 + s;
    *ms = (local - offset) * 1000 + milli;
    *offsetSeconds = offset;
    return true;
}

}  // namespace kelvor::stats
