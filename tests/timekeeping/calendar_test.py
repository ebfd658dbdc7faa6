#!/usr/bin/env python3
"""Calendar arithmetic against python3's calendar: every day of the range time.localtime takes
(Jan 1, 2000 to the end of the signed 32-bit seconds, Jan 19, 2038), at a time of day that moves
through the day, round-trips through localtime and mktime; every day up to the end of 2199 comes
from mktime with the day counted past January (the normalisation), and a table of fields out of
range normalises as python3 does. The board prints one SHA-256 digest per year of its lines; this
script computes the same lines with python3 and names the first year that differs.

Usage: calendar_test.py QUILLON WORKDIR
"""
import calendar
import hashlib
import os
import subprocess
import sys
import time

FIRST = 946684800  # Jan 1, 2000
LAST = 2**31 - 1
DAY = 86400

def board_program(days):
    # Kept short: the program is sent as text and run once.
    return f'''\
import hashlib
import time

def report(rows):
    year = None
    h = None
    for y, line in rows:
        if y != year:
            if h is not None:
                print(year, h.digest().hex())
            year = y
            h = hashlib.new('sha256')
        h.update(line)
    print(year, h.digest().hex())

def round_trips():
    k = 0
    while True:
        secs = {FIRST} + k * {DAY} + (k * 7919) % {DAY}
        if secs > {LAST}:
            return
        t = time.localtime(secs)
        yield t[0], b' '.join(b'%d' % v for v in (secs, time.mktime(t)) + tuple(t)) + b'\\n'
        k += 1

def counted_days():
    for k in range({days}):
        secs = time.mktime((2000, 1, 1 + k, 12, 0, 0, 0, 0, 0))
        yield 'm%d' % (2000 + k * 400 // 146097), b'%d\\n' % secs

report(round_trips())
report(counted_days())
for t in {NORMALISE!r}:
    print(time.mktime(t))
'''


# Fields out of range, each normalised as python3's calendar.timegm does.
NORMALISE = [
    (2000, 1, 32, 0, 0, 0, 0, 0, 0), (2000, 13, 1, 0, 0, 0, 0, 0, 0), (2000, 3, 0, 0, 0, 0, 0, 0, 0),
    (2001, 0, 1, 0, 0, 0, 0, 0, 0), (2000, -11, 1, 0, 0, 0, 0, 0, 0), (2004, 2, 30, 0, 0, 0, 0, 0, 0),
    (2000, 1, 1, 24, 60, 60, 0, 0, 0), (2000, 1, 2, -1, -1, -1, 0, 0, 0), (2000, 1, 1, 0, 0, 86400 * 366, 0, 0, 0),
    (2099, 12, 31, 23, 59, 60, 0, 0, 0), (2100, 2, 29, 0, 0, 0, 0, 0, 0), (2000, 1, -36524, 0, 0, 0, 0, 0, 0),
    (2000, 1000, 1, 0, 0, 0, 0, 0, 0), (2400, 2, 29, 0, 0, 0, 0, 0, 0),
]


def timegm(t):
    """calendar.timegm with python3's normalisation of every field."""
    y, mon, d, h, mi, s = t[:6]
    y += (mon - 1) // 12
    mon = (mon - 1) % 12 + 1
    days = (calendar.timegm((y, mon, 1, 0, 0, 0)) // DAY) + d - 1
    return days * DAY + h * 3600 + mi * 60 + s


def expected(days):
    lines = []

    def report(rows):
        year, h = None, None
        for y, line in rows:
            if y != year:
                if h is not None:
                    lines.append(f'{year} {h.hexdigest()}')
                year, h = y, hashlib.sha256()
            h.update(line)
        lines.append(f'{year} {h.hexdigest()}')

    def round_trips():
        k = 0
        while True:
            secs = FIRST + k * DAY + (k * 7919) % DAY
            if secs > LAST:
                return
            g = time.gmtime(secs)
            fields = (g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, g.tm_wday, g.tm_yday, -1)
            yield g.tm_year, b' '.join(b'%d' % v for v in (secs, secs) + fields) + b'\n'
            k += 1

    def counted_days():
        for k in range(days):
            secs = timegm((2000, 1, 1 + k, 12, 0, 0))
            yield 'm%d' % (2000 + k * 400 // 146097), b'%d\n' % secs

    report(round_trips())
    report(counted_days())
    lines += [str(timegm(t)) for t in NORMALISE]
    return lines


def main(quillon, work):
    days = timegm((2200, 1, 1, 0, 0, 0)) // DAY - FIRST // DAY  # to the end of 2199
    os.makedirs(work, exist_ok=True)
    program = os.path.join(work, 'calendar_check.py')
    with open(program, 'w') as f:
        f.write(board_program(days))
    r = subprocess.run([quillon, 'run', program], capture_output=True, timeout=120)
    got = r.stdout.decode(errors='replace').replace('\r\n', '\n').splitlines()
    want = expected(days)
    if r.returncode != 0 or got != want:
        for g, w in zip(got, want):
            if g != w:
                print(f'first difference: board {g!r}, python3 {w!r}')
                break
        print(f'{len(got)} lines from the board, {len(want)} expected, exit status {r.returncode}')
        print(r.stderr.decode(errors='replace')[-2000:])
        print('\n'.join(got[-5:]))
        return 1
    print(f'{len(want)} years and cases agree with python3')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
