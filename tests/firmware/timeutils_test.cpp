// Calendar arithmetic against a model that walks the calendar one day at a time from Jan 1,
// 1970: every day to the end of 2400 (the century rules of 2100, 2200, 2300 and 2400 included)
// converts both ways, and normalisation agrees with the walk for fields far out of range.
#include "shared/timeutils/timeutils.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t DAY = 86400;

struct Date {
    int year, month, mday, wday, yday;
};

bool model_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int model_month_length(int y, int m) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && model_leap(y) ? 29 : lengths[m - 1];
}

void next_day(Date *d) {
    d->wday = (d->wday + 1) % 7;
    d->yday++;
    if (++d->mday > model_month_length(d->year, d->month)) {
        d->mday = 1;
        if (++d->month > 12) {
            d->month = 1;
            d->year++;
            d->yday = 1;
        }
    }
}

TEST(Timeutils, EveryDayFrom1970To2400BothWays) {
    Date d = {1970, 1, 1, 3, 1};  // a Thursday
    for (int64_t day = 0; d.year <= 2400; day++, next_day(&d)) {
        int64_t secs = day * DAY + (day * 7919) % DAY;
        timeutils_struct_time_t tm;
        timeutils_seconds_since_1970_to_struct_time(secs, &tm);
        ASSERT_EQ(tm.tm_year, d.year) << day;
        ASSERT_EQ(tm.tm_mon, d.month) << day;
        ASSERT_EQ(tm.tm_mday, d.mday) << day;
        ASSERT_EQ(tm.tm_wday, d.wday) << day;
        ASSERT_EQ(tm.tm_yday, d.yday) << day;
        ASSERT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, (day * 7919) % DAY) << day;
        ASSERT_EQ(timeutils_seconds_since_1970(d.year, d.month, d.mday, tm.tm_hour, tm.tm_min, tm.tm_sec), secs);
        ASSERT_EQ(timeutils_year_day(d.year, d.month, d.mday), d.yday);
        // Day k of January is the same date as its place in the calendar.
        ASSERT_EQ(timeutils_mktime_1970(1970, 1, 1 + day, 0, 0, 0), day * DAY);
    }
}

TEST(Timeutils, NormalisationCarriesEveryField) {
    struct Case {
        const char *name;
        int64_t fields[6];
        int64_t same_as[6];
    };
    static const Case cases[] = {
        {"day 32 of January", {2000, 1, 32, 0, 0, 0}, {2000, 2, 1, 0, 0, 0}},
        {"month 13", {2000, 13, 1, 0, 0, 0}, {2001, 1, 1, 0, 0, 0}},
        {"month 0", {2001, 0, 1, 0, 0, 0}, {2000, 12, 1, 0, 0, 0}},
        {"month -23", {2002, -23, 1, 0, 0, 0}, {2000, 1, 1, 0, 0, 0}},
        {"day 0", {2000, 3, 0, 0, 0, 0}, {2000, 2, 29, 0, 0, 0}},
        {"day 0 of a common March", {2100, 3, 0, 0, 0, 0}, {2100, 2, 28, 0, 0, 0}},
        {"negative seconds", {2000, 1, 1, 0, 0, -1}, {1999, 12, 31, 23, 59, 59}},
        {"every field over", {2000, 12, 31, 23, 59, 60}, {2001, 1, 1, 0, 0, 0}},
        {"hours over days", {2000, 1, 1, 24 * 366, 0, 0}, {2001, 1, 1, 0, 0, 0}},
        {"a million days", {2000, 1, 1 + 1000000, 0, 0, 0}, {4737, 11, 28, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const int64_t *f = c.fields, *s = c.same_as;
        EXPECT_EQ(timeutils_mktime_1970(f[0], f[1], f[2], f[3], f[4], f[5]),
                  timeutils_seconds_since_1970(s[0], int(s[1]), int(s[2]), int(s[3]), int(s[4]), int(s[5])))
            << c.name;
    }
}

}  // namespace
