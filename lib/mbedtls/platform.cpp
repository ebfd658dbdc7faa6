// Memory and time for Mbed TLS: the RTOS allocator, never the C library's. Blocks that the library takes
// (the PSA key slots after psa_crypto_init, TLS buffers later) outlive a program run, so they do
// not belong on the collected heap.
#include <stddef.h>
#include <string.h>
#include <time.h>

#include "qln_mbedtls_config.h"
#include "rtos.h"

extern "C" void *qln_mbedtls_calloc(size_t count, size_t size) { return k_calloc(count, size); }

extern "C" void qln_mbedtls_free(void *ptr) { k_free(ptr); }

// The network's wall-clock time; 0 while it is unknown, which the calendar below refuses, so that
// certificate dates are then not checked rather than checked against 1970.
extern "C" time_t qln_mbedtls_time(time_t *timer) {
    int64_t now = 0;
    if (net_time_get(&now) != 0) now = 0;
    if (timer) *timer = time_t(now);
    return time_t(now);
}

// Days from the civil date algorithm (proleptic Gregorian), without the C library's time zones.
extern "C" struct tm *mbedtls_platform_gmtime_r(const time_t *tt, struct tm *tm_buf) {
    int64_t t = int64_t(*tt);
    if (t <= 0) return nullptr;
    int64_t days = t / 86400, secs = t % 86400;
    memset(tm_buf, 0, sizeof(*tm_buf));
    tm_buf->tm_hour = int(secs / 3600);
    tm_buf->tm_min = int(secs / 60 % 60);
    tm_buf->tm_sec = int(secs % 60);
    int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2);
    tm_buf->tm_year = int(year - 1900);
    tm_buf->tm_mon = int(month - 1);
    tm_buf->tm_mday = int(day);
    return tm_buf;
}
