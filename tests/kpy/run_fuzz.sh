#!/bin/sh
# Bounded fuzz run of the .kpy loader. The seeds are the test sources that kpy-cross compiles
# (every .py under the tests folder; those it refuses are left out), in a fresh corpus that
# the run may add to.
# Usage: run_fuzz.sh FUZZER QUILLON TESTS_DIR WORKDIR SECONDS
set -e
fuzzer=$1 quillon=$2 tests=$3 work=$4 seconds=$5
rm -rf "$work"
mkdir -p "$work/corpus" "$work/src"
find "$tests" -name '*.py' | sort | awk '{ printf "%s\t%05d\n", $0, NR }' |
    while IFS="$(printf '\t')" read -r path n; do
        cp "$path" "$work/src/seed_$n.py"
        (cd "$work/src" && "$quillon" kpy-cross "seed_$n.py" -o "../corpus/seed_$n.kpy" > /dev/null 2>&1) || true
    done
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=16384 \
    -print_final_stats=1 "$work/corpus"
