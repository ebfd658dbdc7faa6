#!/bin/sh
# Seeds the DEFLATE fuzz target with python3's corpus (corpus.py), then runs it for a bounded time.
# Usage: run_fuzz.sh FUZZER CORPUS_PY WORKDIR SECONDS
set -e
fuzzer=$1 corpus=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus"
python3 "$corpus" seeds "$work/corpus"
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=30000 \
    -print_final_stats=1 "$work/corpus"
