# time: calendar conversion of timestamps, its normalisation and its errors. The board has no
# real-time clock, so time() and localtime() without a timestamp raise.
import time

t = time.localtime(946684800)
print(t)
print(t.tm_year, t[1], t.tm_wday, t.tm_yday, t.tm_isdst, len(t), isinstance(t, tuple))
print(time.mktime(t), time.mktime(tuple(t)))
print(time.localtime(946684864.0))  # a float is taken as whole seconds
print(time.localtime(2**31 - 1))
print(time.localtime(951782400))  # Feb 29, 2000
print(time.localtime(4107542399 // 2))

# Fields out of range carry into the next, as python3's calendar.timegm has it.
cases = [
    ((2000, 1, 32, 0, 0, 0, 0, 0, 0), (2000, 2, 1, 0, 0, 0, 0, 0, 0)),
    ((2000, 13, 1, 0, 0, 0, 0, 0, 0), (2001, 1, 1, 0, 0, 0, 0, 0, 0)),
    ((2000, 3, 0, 0, 0, 0, 0, 0, 0), (2000, 2, 29, 0, 0, 0, 0, 0, 0)),
    ((2001, 1, 1, 0, 0, -1, 0, 0, 0), (2000, 12, 31, 23, 59, 59, 0, 0, 0)),
    ((2000, 1, 1, 47, 59, 60, 0, 0, 0), (2000, 1, 3, 0, 0, 0, 0, 0, 0)),
]
for given, same in cases:
    print(time.mktime(given) == time.mktime(same), time.mktime(given))
# The weekday, year day and DST flag are ignored.
print(time.mktime((2020, 6, 1, 0, 0, 0, 6, 200, 1)) == time.mktime((2020, 6, 1, 0, 0, 0, 0, 0, 0)))
# 2100 is no leap year: March 1 follows February 28.
print(time.mktime((2100, 2, 29, 0, 0, 0, 0, 0, 0)) == time.mktime((2100, 3, 1, 0, 0, 0, 0, 0, 0)))
print(time.mktime((2106, 2, 8, 0, 0, 0, 0, 0, 0)))

s = time.struct_time([2024, 5, 6, 7, 8, 9, 0, 127, -1])
print(s, time.mktime(s))
print(time.struct_time((1, 2, 3, 4, 5, 6, 7, 8, 9)).tm_isdst)

errors = [
    ('localtime before 2000', lambda: time.localtime(946684799)),
    ('localtime of a negative time', lambda: time.localtime(-1)),
    ('localtime without a timestamp', lambda: time.localtime()),
    ('localtime of None', lambda: time.localtime(None)),
    ('time', lambda: time.time()),
    ('mktime before 2000', lambda: time.mktime((1999, 12, 31, 0, 0, 0, 0, 0, 0))),
    ('mktime of a list', lambda: time.mktime([2000, 1, 1, 0, 0, 0, 0, 0, 0])),
    ('mktime of eight fields', lambda: time.mktime((2000, 1, 1, 0, 0, 0, 0, 0))),
    ('mktime of a string field', lambda: time.mktime((2000, '1', 1, 0, 0, 0, 0, 0, 0))),
    ('struct_time of two', lambda: time.struct_time((1, 2))),
    ('struct_time of an int', lambda: time.struct_time(5)),
    ('localtime of a string', lambda: time.localtime('x')),
]
for name, f in errors:
    try:
        f()
        print(name, 'no error')
    except Exception as e:
        print(name, type(e).__name__, e)
