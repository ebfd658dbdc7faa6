#!/bin/sh
# Bounded fuzz run of the JSON and MessagePack readers. The seeds (a few JSON texts and
# MessagePack encodings made by python3's json and msgpack modules) are copied into a fresh
# corpus that the run may add to.
# Usage: run_fuzz.sh FUZZER SEEDS_DIR WORKDIR SECONDS
set -e
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/"
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=4096 \
    -print_final_stats=1 "$work/corpus"
