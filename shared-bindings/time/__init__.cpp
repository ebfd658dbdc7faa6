// The time module: the monotonic clock since power-up, sleeping, and calendar conversion of
// timestamps (this board has no real-time clock, so there is no current date).
#include <math.h>

#include "py/modules.h"
#include "py/objint.h"
#include "py/objnamedtuple.h"
#include "py/runtime.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

// Offers clock readings, an interruptible sleep and conversion between timestamps and nine-field
// time tuples. The two monotonic functions read the port's tick counters, while time() and
// localtime() without a timestamp raise RuntimeError. localtime and mktime hand the calendar
// arithmetic to timeutils in seconds since 1970, after refusing timestamps or years before 2000.
// No state is kept between calls.
static constexpr int STRUCT_TIME_FIELDS = 9;
// 1970 to 1999 has 30 * 365 + 7 leap days = 10957 days, and 10957 * 86400 = 946684800.
static constexpr ks_int_t FIRST_SECOND_OF_2000 = 946684800;

// Python passes one sequence of nine items, which is unpacked here into the nine positional
// arguments that the general namedtuple constructor takes. The length is checked first so that a
// wrong count is reported as a ValueError about the value.
static ks_obj_t struct_time_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(args[0], &len, &items);
    if (len != STRUCT_TIME_FIELDS) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), unsigned(KS_QSTR_value), STRUCT_TIME_FIELDS);
    }
    return ks_namedtuple_make_new(type, len, 0, items);
}

KS_DEFINE_CONST_NAMEDTUPLE_TYPE_MAKE_NEW(struct_time_type_obj, KS_QSTR_struct_time, struct_time_make_new,
                                         STRUCT_TIME_FIELDS, KS_QSTR_tm_year, KS_QSTR_tm_mon, KS_QSTR_tm_mday,
                                         KS_QSTR_tm_hour, KS_QSTR_tm_min, KS_QSTR_tm_sec, KS_QSTR_tm_wday,
                                         KS_QSTR_tm_yday, KS_QSTR_tm_isdst);

// Calls the general namedtuple constructor directly, because struct_time_make_new would expect a
// single sequence. The last field, tm_isdst, is always -1, which by C convention means that
// daylight saving is unknown.
static ks_obj_t new_struct_time(const timeutils_struct_time_t *tm) {
    ks_obj_t items[STRUCT_TIME_FIELDS] = {
        KS_OBJ_NEW_SMALL_INT(tm->tm_year), KS_OBJ_NEW_SMALL_INT(tm->tm_mon),  KS_OBJ_NEW_SMALL_INT(tm->tm_mday),
        KS_OBJ_NEW_SMALL_INT(tm->tm_hour), KS_OBJ_NEW_SMALL_INT(tm->tm_min),  KS_OBJ_NEW_SMALL_INT(tm->tm_sec),
        KS_OBJ_NEW_SMALL_INT(tm->tm_wday), KS_OBJ_NEW_SMALL_INT(tm->tm_yday), KS_OBJ_NEW_SMALL_INT(-1),
    };
    return ks_namedtuple_make_new(ks_namedtuple_as_type(&struct_time_type_obj), STRUCT_TIME_FIELDS, 0, items);
}

// ---- the clock -----------------------------------------------------------------------------------

static ks_obj_t time_monotonic(void) {
    // A float loses resolution as uptime grows: in single precision, whole milliseconds are no
    // longer all distinct after 2^24 ms, about 4.7 hours. time_monotonic_ns returns an integer and
    // does not have this limit.
    return ks_obj_new_float(ks_float_t(supervisor_ticks_ms64()) / 1000.0f);
}
static KS_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

// A raw tick is 1/1024 s (976 562.5 ns), a sub-tick 1/32 of it.
static ks_obj_t time_monotonic_ns(void) {
    uint8_t subticks;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    // The half nanosecond per tick is added as ticks / 2 to stay in integers: 1024 ticks give
    // 999999488 + 512 = 1000000000 ns. A sub-tick is 30517.6 ns rounded up; the largest, 31, adds
    // 946058 ns, still less than a full tick, so time does not step back when the tick advances.
    int64_t ns = int64_t(ticks * 976562 + ticks / 2 + uint64_t(subticks) * 30518);
    return ks_obj_new_int_from_ll(ns);
}
static KS_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

// Background work goes on meanwhile, and a pending exception (Ctrl-C, a reload) ends the sleep;
// the interpreter raises it next. Delays longer than one call of the millisecond delay can wait
// (49 days) are slept in pieces, so a long sleep is as long as asked.
static ks_obj_t time_sleep(ks_obj_t seconds_in) {
    // Adding 0.5 makes the later truncation round to the nearest millisecond: 0.0006 s becomes 1.1
    // and sleeps 1 ms, 0.0004 s becomes 0.9 and sleeps none.
    ks_float_t ms = ks_obj_get_float(seconds_in) * 1000.0f + 0.5f;
    // NaN has to be caught first, as it compares false with everything and would pass both range
    // checks into an undefined integer conversion.
    if (isnan(ms)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Invalid value NaN (not a number)"));
    }
    // The half is already included, so a value just under zero is tolerated: -0.001 s gives -0.5
    // and is slept as 0.
    if (ms <= -1.0f) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be >= %d"), unsigned(KS_QSTR_seconds), 0);
    }
    if (ms >= 18446744073709551616.0f) {  // 2^64: infinity included
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_seconds));
    }
    uint64_t left = ms < 0.0f ? 0 : uint64_t(ms);
    // The interrupt test comes before each piece, so a pending exception drops all that is left. A
    // sleep of 5000000000 ms is split into 4294967295 and 705032705.
    while (left > 0 && !ks_hal_is_interrupted()) {
        uint32_t piece = left > UINT32_MAX ? UINT32_MAX : uint32_t(left);
        ks_hal_delay_ms(piece);
        left -= piece;
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

// Being noreturn lets time_time have no return statement, and lets time_localtime read args[0]
// after the call knowing that it exists.
[[noreturn]] static void raise_no_rtc(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("RTC is not supported on this board"));
}

static ks_obj_t time_time(void) { raise_no_rtc(); }
static KS_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

// ---- calendar conversion ------------------------------------------------------------------------------

static ks_obj_t time_localtime(size_t n_args, const ks_obj_t *args) {
    // The count is tested first, so args[0] is not read when there is no argument. None counts as
    // no argument.
    if (n_args == 0 || args[0] == ks_const_none) {
        raise_no_rtc();
    }
    ks_obj_t secs_in = args[0];
    // A float timestamp is turned into an integer first, so its fraction of a second is lost.
    if (ks_obj_is_float(secs_in)) {
        secs_in = ks_obj_new_int_from_float(ks_obj_float_get(secs_in));
    }
    ks_int_t secs = ks_obj_get_int(secs_in);
    if (secs < FIRST_SECOND_OF_2000) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("timestamp out of range for platform time_t"));
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(secs, &tm);
    return new_struct_time(&tm);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);

// The first six items (year, month, day, hour, minute, second) name the time; weekday, year
// day and the DST flag are ignored. Fields out of their ranges carry into the next.
static ks_obj_t time_mktime(ks_obj_t t) {
    // Only a plain tuple or struct_time itself passes; a list is refused even with nine items.
    if (!ks_obj_is_exact_type(t, &ks_type_tuple) && !ks_obj_is_exact_type(t, ks_namedtuple_as_type(&struct_time_type_obj))) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(KS_QSTR_value),
                                unsigned(KS_QSTR_struct_time), unsigned(ks_obj_get_type_qstr(t)));
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(t, &len, &items);
    if (len != STRUCT_TIME_FIELDS) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                STRUCT_TIME_FIELDS, int(len));
    }
    int64_t field[6];
    // The last three items are never converted, so they may hold objects of any type.
    for (int i = 0; i < 6; i++) {
        field[i] = ks_obj_get_int(items[i]);
    }
    // Tests the year as given, before any carry from the other fields, which are passed on without
    // a range check here.
    if (field[0] < 2000) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_tm_year));
    }
    return ks_obj_new_int_from_ll(timeutils_mktime_1970(field[0], field[1], field[2], field[3], field[4], field[5]));
}
static KS_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);

static const ks_rom_map_elem_t time_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_time)},
    {KS_ROM_QSTR(KS_QSTR_monotonic), KS_ROM_PTR(&time_monotonic_obj)},
    {KS_ROM_QSTR(KS_QSTR_sleep), KS_ROM_PTR(&time_sleep_obj)},
    {KS_ROM_QSTR(KS_QSTR_struct_time), KS_ROM_PTR(&struct_time_type_obj)},
    {KS_ROM_QSTR(KS_QSTR_localtime), KS_ROM_PTR(&time_localtime_obj)},
    {KS_ROM_QSTR(KS_QSTR_mktime), KS_ROM_PTR(&time_mktime_obj)},
    {KS_ROM_QSTR(KS_QSTR_time), KS_ROM_PTR(&time_time_obj)},
    {KS_ROM_QSTR(KS_QSTR_monotonic_ns), KS_ROM_PTR(&time_monotonic_ns_obj)},
};
static KS_DEFINE_CONST_DICT(time_module_globals, time_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_time, time_module_globals);
