#!/bin/sh
# Seeds a decoder's fuzz target with the corpus's small files (corpus.py), then runs it for a
# bounded time. Usage: run_fuzz.sh FUZZER PYTHON CORPUS_PY KIND WORKDIR SECONDS
set -e
fuzzer=$1 python=$2 corpus=$3 kind=$4 work=$5 seconds=$6
rm -rf "$work"
mkdir -p "$work/corpus"
"$python" "$corpus" "seeds-$kind" "$work/corpus"
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=8192 \
    -print_final_stats=1 "$work/corpus"
