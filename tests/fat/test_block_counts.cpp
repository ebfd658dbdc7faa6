// Block reads and writes of common operations on a volume laid out like the board's internal
// drive (a boot record, then 1008 blocks of FAT12 with 512-byte clusters): a flash device pays
// for every write. The figures are printed; the bounds catch a change that multiplies them.
#include "tests/fat/fs_helpers.h"
#include "tests/fat/ram_disk.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Measure {
    const char* name;
    void (*op)(FATFS* fs);
    uint32_t max_reads, max_writes;  // block counts
};

void create_10k_in_one_write(FATFS* fs) { ASSERT_EQ(put_file(fs, "/data.bin", pattern(10240)), FR_OK); }

void create_10k_in_64_byte_writes(FATFS* fs) {
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/upload.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string data = pattern(10240);
    for (size_t i = 0; i < data.size(); i += 64) {
        UINT bw;
        ASSERT_EQ(f_write(&f, data.data() + i, 64, &bw), FR_OK);
    }
    ASSERT_EQ(f_close(&f), FR_OK);
}

void append_100_small_writes(FATFS* fs) {
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/log.txt", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    for (int i = 0; i < 100; i++) {
        UINT bw;
        ASSERT_EQ(f_write(&f, "reading 12.5 C\n", 15, &bw), FR_OK);
    }
    ASSERT_EQ(f_close(&f), FR_OK);
}

void append_100_times_open_write_close(FATFS* fs) {
    for (int i = 0; i < 100; i++) {
        FIL f;
        UINT bw;
        ASSERT_EQ(f_open(fs, &f, "/log2.txt", FA_WRITE | FA_OPEN_APPEND), FR_OK);
        ASSERT_EQ(f_write(&f, "reading 12.5 C\n", 15, &bw), FR_OK);
        ASSERT_EQ(f_close(&f), FR_OK);
    }
}

void list_100_entries(FATFS* fs) {
    DIR d;
    FILINFO fno;
    int n = 0;
    ASSERT_EQ(f_opendir(fs, &d, "/listing"), FR_OK);
    while (f_readdir(&d, &fno) == FR_OK && fno.fname[0]) n++;
    ASSERT_EQ(f_closedir(&d), FR_OK);
    ASSERT_EQ(n, 100);
}

void read_10k(FATFS* fs) { ASSERT_EQ(get_file(fs, "/data.bin"), pattern(10240)); }

const Measure measures[] = {
    {"create a 10 KB file (one write call)", create_10k_in_one_write, 8, 26},
    // Partial writes share the window with the FAT: each new cluster costs a FAT read and two
    // FAT writes (both copies) besides its data.
    {"create a 10 KB file (64-byte writes)", create_10k_in_64_byte_writes, 24, 66},
    {"100 small appends to one open file", append_100_small_writes, 8, 12},
    {"100 appends, each open-write-close", append_100_times_open_write_close, 280, 215},
    // 300 entries (two long-name pieces each) in 19 one-sector clusters, and the FAT between.
    {"list a directory of 100 entries", list_100_entries, 40, 0},
    {"read the 10 KB file back", read_10k, 24, 0},
};

TEST(BlockCounts, CommonOperationsOnTheInternalDriveLayout) {
    Volume v(1009);
    v.disk.set_partition(0, 1, 1008, 0x06);
    v.attach(1);
    ASSERT_EQ(format(&v.fs, FM_ANY), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/listing"), FR_OK);
    for (int i = 0; i < 100; i++) {
        char name[48];
        snprintf(name, sizeof name, "/listing/Sensor reading %03d.csv", i);
        ASSERT_EQ(put_file(&v.fs, name, "1"), FR_OK);
    }
    ASSERT_EQ(put_file(&v.fs, "/log.txt", ""), FR_OK);
    printf("%-40s %8s %8s %8s %8s\n", "operation", "reads", "blocks", "writes", "blocks");
    for (const Measure& m : measures) {
        ASSERT_EQ(f_mount(&v.fs), FR_OK);  // start with an empty window, as after a program start
        v.disk.reset_counts();
        m.op(&v.fs);
        if (HasFatalFailure()) return;
        const RamDisk& d = v.disk;
        printf("%-40s %8u %8u %8u %8u\n", m.name, d.read_calls, d.sectors_read, d.write_calls,
               d.sectors_written);
        EXPECT_LE(d.sectors_read, m.max_reads) << m.name;
        EXPECT_LE(d.sectors_written, m.max_writes) << m.name;
    }
}

}  // namespace
