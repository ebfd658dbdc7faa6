// Day numbers from dates and back by the 400-year cycle of the Gregorian calendar (146 097 days),
// counted from March 1 so that the leap day ends the year: no walking over months or years, so
// every conversion takes the same few steps however far its fields are out of range.
#include "shared/timeutils/timeutils.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t DAYS_PER_ERA = 146097;   // 400 years
constexpr int64_t DAYS_0000_TO_1970 = 719468;  // from March 1 of year 0
constexpr uint16_t DAYS_BEFORE_MONTH[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days since 1970 of a date whose month is 1 … 12 (the day may be any number).
int64_t days_from_civil(int64_t year, int month, int64_t mday) {
    year -= month <= 2;
    int64_t era = floor_div(year, 400);
    int64_t year_of_era = year - era * 400;
    int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + mday - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * DAYS_PER_ERA + day_of_era - DAYS_0000_TO_1970;
}

}  // namespace

bool timeutils_is_leap_year(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int timeutils_days_in_month(int64_t year, int month) {
    int days = DAYS_BEFORE_MONTH[month] - DAYS_BEFORE_MONTH[month - 1];
    return month == 2 && timeutils_is_leap_year(year) ? days + 1 : days;
}

int timeutils_year_day(int64_t year, int month, int mday) {
    return DAYS_BEFORE_MONTH[month - 1] + mday + (month > 2 && timeutils_is_leap_year(year));
}

int64_t timeutils_seconds_since_1970(int64_t year, int month, int mday, int hour, int minute, int second) {
    return days_from_civil(year, month, mday) * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second;
}

void timeutils_seconds_since_1970_to_struct_time(int64_t secs, timeutils_struct_time_t *tm) {
    int64_t days = floor_div(secs, SECONDS_PER_DAY);
    int64_t rest = secs - days * SECONDS_PER_DAY;
    tm->tm_hour = uint8_t(rest / 3600);
    tm->tm_min = uint8_t(rest / 60 % 60);
    tm->tm_sec = uint8_t(rest % 60);
    tm->tm_wday = uint8_t((days % 7 + 10) % 7);  // day 0 was a Thursday (3)

    int64_t z = days + DAYS_0000_TO_1970;
    int64_t era = floor_div(z, DAYS_PER_ERA);
    int64_t day_of_era = z - era * DAYS_PER_ERA;
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t mp = (5 * day_of_year + 2) / 153;  // months since March
    int month = int(mp < 10 ? mp + 3 : mp - 9);
    int64_t year = year_of_era + era * 400 + (month <= 2);
    tm->tm_year = uint16_t(year);
    tm->tm_mon = uint8_t(month);
    tm->tm_mday = uint8_t(day_of_year - (153 * mp + 2) / 5 + 1);
    tm->tm_yday = uint16_t(timeutils_year_day(year, month, tm->tm_mday));
}

int64_t timeutils_mktime_1970(int64_t year, int64_t month, int64_t mday, int64_t hours, int64_t minutes,
                              int64_t seconds) {
    minutes += floor_div(seconds, 60);
    seconds -= floor_div(seconds, 60) * 60;
    hours += floor_div(minutes, 60);
    minutes -= floor_div(minutes, 60) * 60;
    mday += floor_div(hours, 24);
    hours -= floor_div(hours, 24) * 24;
    year += floor_div(month - 1, 12);
    month -= floor_div(month - 1, 12) * 12;
    return days_from_civil(year, int(month), mday) * SECONDS_PER_DAY + hours * 3600 + minutes * 60 + seconds;
}
