#!/bin/sh
# Makes a seed corpus from small volumes that mkfs.fat and mtools create (FAT12, FAT16, FAT32,
# one behind a partition table), then runs the FAT fuzz target for a bounded time.
# Usage: run_fuzz.sh FUZZER PACKER WORKDIR SECONDS
set -e
fuzzer=$1 pack=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/images"
cd "$work/images"
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
printf 'hello\n' > a.txt
awk 'BEGIN { for (i = 0; i < 700; i++) printf "line %04d\n", i }' > b.txt
make_image() {  # name, mkfs.fat options, KiB
    mkfs.fat -C $2 "$1.img" "$3" > /dev/null
    mmd -i "$1.img" "::/Some Dir" "::/Some Dir/Deeper"
    mcopy -i "$1.img" a.txt "::/Some Dir/A long name.txt"
    mcopy -i "$1.img" b.txt ::/B.TXT
    mcopy -i "$1.img" b.txt "::/Some Dir/Deeper/Ünïcode name.txt"
}
make_image f12 "-F 12" 256
make_image f16 "-F 16 -s 1" 4200
make_image f32 "-F 32 -s 1" 34000
for i in f12 f16 f32; do "$pack" "$i.img" "$work/corpus/$i"; done
"$pack" f12.img "$work/corpus/f12_partition" 63
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=200000 \
    -print_final_stats=1 "$work/corpus"
