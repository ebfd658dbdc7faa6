#!/bin/sh
# Seeds a decoder's fuzz target with the corpus's small files (corpus.py), then runs it for a
# bounded time. Usage: run_fuzz.sh FUZZER CORPUS_PY KIND WORKDIR SECONDS
set -e
fuzzer=$1 corpus=$2 kind=$3 work=$4 seconds=$5
rm -rf "$work"
mkdir -p "$work/corpus"
python3 "$corpus" "seeds-$kind" "$work/corpus"
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=8192 \
    -print_final_stats=1 "$work/corpus"
