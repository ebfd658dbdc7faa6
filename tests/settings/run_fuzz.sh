#!/bin/sh
# Bounded fuzz run of the settings file's scan, seeded with settings files of every form.
# Usage: run_fuzz.sh FUZZER WORKDIR SECONDS
set -e
fuzzer=$1 work=$2 seconds=$3
rm -rf "$work"
mkdir -p "$work/corpus"
cd "$work/corpus"
printf 'A = 1\nAB = "two"\n' > plain
printf '# c\n  A\t=\t"a\\tb\\u00e9\\U0001F600\\"\\\\" # c\n[table]\nAB = 3\n' > escapes
printf 'AB = bare value   # c\nA = "x\\u12g4"\nA = "\\U00110000"\nA = "open\n' > errors
printf 'x y = 1\nQUILLON_WIFI_SSID = "net"\n\x00A = 2\n' > nul
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=4096 \
    -print_final_stats=1 "$work/corpus"
