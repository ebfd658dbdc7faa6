// Calendar arithmetic of the time module: seconds since Jan 1, 1970 (day 0, a Thursday) and
// dates in the proleptic Gregorian calendar, without time zones or leap seconds.
//
// Leap years follow the full Gregorian rule (divisible by 4, centuries only when divisible by
// 400); in 1901 … 2099 that is the plain rule of four. Seconds are 64-bit, so every date that a
// 16-bit year holds converts without wrapping.
#pragma once

#include <stdint.h>

struct timeutils_struct_time_t {
    uint16_t tm_year;
    uint8_t tm_mon;   // 1 … 12
    uint8_t tm_mday;  // 1 … 31
    uint8_t tm_hour;
    uint8_t tm_min;
    uint8_t tm_sec;
    uint8_t tm_wday;   // 0 Monday … 6 Sunday
    uint16_t tm_yday;  // 1 … 366
};

bool timeutils_is_leap_year(int64_t year);
int timeutils_days_in_month(int64_t year, int month);
// The day of the year (1 … 366) of a valid date.
int timeutils_year_day(int64_t year, int month, int mday);
// The seconds of a valid date and time.
int64_t timeutils_seconds_since_1970(int64_t year, int month, int mday, int hour, int minute, int second);
// The date and time of `secs` (0 or more, at most the end of year 65535).
void timeutils_seconds_since_1970_to_struct_time(int64_t secs, timeutils_struct_time_t *tm);
// Any field may be out of its range: seconds, minutes and hours carry into the next field by floor
// division, months into the year, days into the months; the result is the seconds of the date
// that this names (negative before 1970).
int64_t timeutils_mktime_1970(int64_t year, int64_t month, int64_t mday, int64_t hours, int64_t minutes,
                              int64_t seconds);
