#!/bin/sh
# Bounded fuzz run of lexer, parser, compiler and interpreter. The seeds are the test sources
# (every .py under the tests folder), copied into a fresh corpus that the run may add to. Each
# input runs under the target's own step budget and heap, so the time-out only catches hangs.
# Usage: run_fuzz.sh FUZZER TESTS_DIR DICTIONARY WORKDIR SECONDS
set -e
fuzzer=$1 tests=$2 dict=$3 work=$4 seconds=$5
rm -rf "$work"
mkdir -p "$work/corpus"
find "$tests" -name '*.py' | sort | awk '{ printf "%s\t%05d\n", $0, NR }' |
    while IFS="$(printf '\t')" read -r path n; do cp "$path" "$work/corpus/seed_$n.py"; done
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=8192 \
    -dict="$dict" -print_final_stats=1 "$work/corpus"
