// Damaged volumes and failing disks: looped, short and out-of-range cluster chains, entries that
// point outside the volume, '..' loops, broken long names, bad boot sectors and partition tables
// must give error results without a crash, a hang, or any write outside the volume; a write that
// fails part way through an operation must leave the files that were there intact.
#include "tests/fat/fs_helpers.h"
#include "tests/fat/ram_disk.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The leading guard also holds sector 0 with the partition table, so some damage cases change it
// on purpose.
constexpr LBA_t guard = 64;  // sectors before and after the volume that must never change

// A prepared volume and the cluster numbers that the damage functions need. It is returned by
// value, so its user must point v.fs.drv at its own copy of the disk.
struct Base {
    Volume v;
    DWORD file_first;   // first cluster of /dir/file
    DWORD full_second;  // second cluster of /full
};

// A volume in partition 1 between guard sectors, holding files, nested directories, a long name
// and /full, whose 32 entries fill exactly two 512-byte clusters.
Base make_base(BYTE fmt, LBA_t sectors) {
    Base b;
    b.v.disk = RamDisk(sectors + 2 * guard);
    b.v.disk.set_partition(0, guard, sectors, 0x0C);
    // Marks the trailing guard sectors with a non-zero byte, so that even a stray sector of zeros
    // shows up in the comparison.
    for (LBA_t s = sectors + guard; s < sectors + 2 * guard; s++) b.v.disk.image[s * 512] = 0xA5;
    b.v.attach(1);
    FATFS* fs = &b.v.fs;
    EXPECT_EQ(format(fs, fmt, 512), FR_OK);
    EXPECT_EQ(f_mkdir(fs, "/dir"), FR_OK);
    EXPECT_EQ(f_mkdir(fs, "/dir/sub"), FR_OK);
    // 1546 bytes take 4 clusters, enough for a chain that can be bent in the middle.
    EXPECT_EQ(put_file(fs, "/dir/file", pattern(3 * 512 + 10)), FR_OK);
    EXPECT_EQ(put_file(fs, "/small", "small file"), FR_OK);
    EXPECT_EQ(put_file(fs, "/Long Name.txt", "long"), FR_OK);
    EXPECT_EQ(f_mkdir(fs, "/full"), FR_OK);
    // The 30 files and the entries '.' and '..' make 32 entries of 32 bytes, 1024 bytes in all.
    // The names must stay upper case and short: a long name would add entries and push the
    // directory into a third cluster.
    for (int i = 0; i < 30; i++) EXPECT_EQ(put_file(fs, "/full/F" + std::to_string(i), "f"), FR_OK);
    FIL f;
    EXPECT_EQ(f_open(fs, &f, "/dir/file", FA_READ), FR_OK);
    b.file_first = f.sclust;
    EXPECT_EQ(f_close(&f), FR_OK);
    DIR d;
    EXPECT_EQ(f_opendir(fs, &d, "/full"), FR_OK);
    DWORD first = d.sclust;
    EXPECT_EQ(f_closedir(&d), FR_OK);
    // Unmounting and mounting again makes sure that the FAT has reached the image before it is
    // read there directly.
    EXPECT_EQ(f_umount(fs), FR_OK);
    EXPECT_EQ(f_mount(fs), FR_OK);
    DWORD v = 0;
    // The second cluster of /full, read back from the FAT of the image.
    if (fs->fs_type == FS_FAT12) {
        const uint8_t* fat = b.v.disk.image.data() + fs->fatbase * 512;
        // A FAT12 entry takes one and a half bytes. Cluster 5 starts at byte 5 + 2 = 7 and uses
        // the upper half of byte 7 and all of byte 8; cluster 4 starts at byte 6 and uses all of
        // it and the lower half of byte 7.
        DWORD o = first + first / 2;
        v = (first & 1) ? (fat[o] >> 4 | fat[o + 1] << 4) : (fat[o] | (fat[o + 1] & 0x0F) << 8);
    } else {
        // FAT32 entries take four bytes, of which the top four bits are not part of the cluster
        // number. FAT16 has no branch here or in Damage::fat, so these helpers serve FAT12 and
        // FAT32 volumes only.
        const uint8_t* e = b.v.disk.image.data() + fs->fatbase * 512 + first * 4;
        v = (e[0] | e[1] << 8 | e[2] << 16 | DWORD(e[3]) << 24) & 0x0FFFFFFF;
    }
    b.full_second = v;
    return b;
}

// Edits the bytes of the disk image directly, without going through the file system. It is used
// while the volume is unmounted, with a copy of the layout taken before.
struct Damage {
    Volume& v;
    const FATFS& fs;  // the layout of the undamaged volume
    uint8_t* sector(LBA_t s) { return v.disk.image.data() + size_t(s) * 512; }
    uint8_t* boot() { return sector(fs.volbase); }
    void fat(DWORD clst, DWORD val) {  // into every FAT copy
        for (UINT i = 0; i < fs.n_fats; i++) {
            uint8_t* f = sector(fs.fatbase + i * fs.fsize);
            if (fs.fs_type == FS_FAT12) {
                DWORD o = clst + clst / 2;
                if (clst & 1) {
                    // Neighbouring entries share a byte, so the other half must be kept. Storing
                    // 0xABC for cluster 5 puts 0xC into the upper half of byte 7 and 0xAB into
                    // byte 8.
                    f[o] = uint8_t((f[o] & 0x0F) | (val << 4));
                    f[o + 1] = uint8_t(val >> 4);
                } else {
                    f[o] = uint8_t(val);
                    f[o + 1] = uint8_t((f[o + 1] & 0xF0) | ((val >> 8) & 0x0F));
                }
            } else {
                for (int k = 0; k < 4; k++) f[clst * 4 + k] = uint8_t(val >> (8 * k));
            }
        }
    }
    uint8_t* entry(const char* path) {  // the directory entry of a file
        FIL f;
        // Works on a copy with fs_type cleared, so that f_open mounts it afresh and the saved
        // layout stays as it was. The copy still refers to the same disk, which is why the
        // returned pointer leads into the image.
        FATFS probe = fs;
        probe.fs_type = 0;
        EXPECT_EQ(f_open(&probe, &f, path, FA_READ), FR_OK);
        uint8_t* e = sector(f.dir_sect) + f.dir_ofs;
        EXPECT_EQ(f_close(&f), FR_OK);
        return e;
    }
    uint8_t* root_entry(const char* name11) {  // in the root's first sector
        // On FAT32 dirbase is a cluster number and must be turned into a sector, counting clusters
        // from 2. On FAT12 it is a sector already.
        LBA_t root = fs.fs_type == FS_FAT32 ? fs.database + (fs.dirbase - 2) * fs.csize : fs.dirbase;
        for (int i = 0; i < 16; i++) {
            if (memcmp(sector(root) + i * 32, name11, 11) == 0) return sector(root) + i * 32;
        }
        // Records a failure without leaving the function, so a usable pointer still has to be
        // returned for the caller to write to.
        ADD_FAILURE() << "no entry " << name11;
        return sector(root);
    }
    void put16(uint8_t* p, unsigned v16) { p[0] = uint8_t(v16); p[1] = uint8_t(v16 >> 8); }
    void put32(uint8_t* p, DWORD v32) { for (int k = 0; k < 4; k++) p[k] = uint8_t(v32 >> (8 * k)); }
};

// Reads until an error or until a read gives no bytes, and returns the first error met; FR_OK
// means that the end of the file was reached.
FRESULT read_all(FATFS* fs, const char* path) {
    FIL f;
    FRESULT res = f_open(fs, &f, path, FA_READ);
    if (res != FR_OK) return res;
    char buf[256];
    UINT br;
    do {
        res = f_read(&f, buf, sizeof buf, &br);
    } while (res == FR_OK && br > 0);
    (void)f_close(&f);
    return res;
}

FRESULT list_all(FATFS* fs, const char* path) {
    DIR d;
    FRESULT res = f_opendir(fs, &d, path);
    FILINFO fno;
    // The result is assigned inside the condition, so an error from f_readdir ends the loop and is
    // returned. An empty name marks the normal end.
    while (res == FR_OK && (res = f_readdir(&d, &fno)) == FR_OK && fno.fname[0]) {}
    return res;
}

// One kind of damage: damage edits the unmounted image, then f_mount must give the mount result,
// and check examines the mounted volume. Rows whose mount fails leave check null.
struct DamageCase {
    const char* name;
    std::function<void(Damage&, const Base&)> damage;
    FRESULT mount;  // what f_mount gives
    std::function<void(FATFS*)> check;  // run when the mount succeeds
};

// The offsets are those of the FAT format. In a directory entry, 20 and 26 hold the upper and
// lower halves of the first cluster and 28 the size. The offsets added to boot() are fields of the
// boot sector. The first row relies on the file's clusters being consecutive, so that file_first +
// 1 is its second cluster.
const DamageCase damage_cases[] = {
    {"file_chain_loops_back", [](Damage& d, const Base& b) { d.fat(b.file_first + 1, b.file_first); },
     FR_OK, [](FATFS* fs) {
         EXPECT_EQ(read_all(fs, "/dir/file"), FR_INT_ERR);
         EXPECT_EQ(f_unlink(fs, "/dir/file"), FR_INT_ERR);
     }},
    {"file_chain_leaves_the_volume", [](Damage& d, const Base& b) { d.fat(b.file_first, d.fs.n_fatent + 3); },
     FR_OK, [](FATFS* fs) {
         EXPECT_EQ(read_all(fs, "/dir/file"), FR_INT_ERR);
         FIL f;
         // Appending must follow the chain to the end of the file, so the bad link is met during
         // the open itself.
         ASSERT_EQ(f_open(fs, &f, "/dir/file", FA_WRITE | FA_OPEN_APPEND), FR_INT_ERR);
     }},
    {"file_chain_into_a_free_cluster", [](Damage& d, const Base& b) { d.fat(b.file_first, d.fs.n_fatent - 1); },
     FR_OK, [](FATFS* fs) { EXPECT_EQ(read_all(fs, "/dir/file"), FR_INT_ERR); }},
    {"file_chain_ends_before_the_size", [](Damage& d, const Base& b) { d.fat(b.file_first, 0xFFFFFFF); },
     FR_OK, [](FATFS* fs) { EXPECT_EQ(read_all(fs, "/dir/file"), FR_INT_ERR); }},
    {"first_cluster_outside_the_volume", [](Damage& d, const Base&) {
         uint8_t* e = d.entry("/small");
         // Together the halves give cluster 0x0FFFFFF0 on FAT32. On FAT12 the lower half alone
         // counts, and 0xFFF0 is also far outside the volume.
         d.put16(e + 26, 0xFFF0);
         d.put16(e + 20, 0x0FFF); },
     FR_OK, [](FATFS* fs) {
         EXPECT_EQ(read_all(fs, "/small"), FR_INT_ERR);
         EXPECT_EQ(f_unlink(fs, "/small"), FR_INT_ERR);
     }},
    {"size_beyond_the_volume", [](Damage& d, const Base&) { d.put32(d.entry("/small") + 28, 0xFFFFFFF0); },
     FR_OK, [](FATFS* fs) { EXPECT_EQ(read_all(fs, "/small"), FR_INT_ERR); }},
    {"directory_chain_loops", [](Damage& d, const Base& b) { d.fat(b.full_second, b.full_second); },
     FR_OK, [](FATFS* fs) {
         // Works because /full has no unused entry: an end mark in its second cluster would stop
         // the listing before the loop was reached.
         EXPECT_EQ(list_all(fs, "/full"), FR_INT_ERR);
         EXPECT_EQ(put_file(fs, "/full/new", "x"), FR_INT_ERR);
         EXPECT_EQ(put_file(fs, "/dir/new", "x"), FR_OK) << "the rest of the volume works";
     }},
    {"directory_entry_names_the_root", [](Damage& d, const Base&) {
         uint8_t* e = d.root_entry("DIR        ");
         // Cluster 0 stands for the root and is meant only for '..' entries. In an ordinary
         // directory entry it must be refused.
         d.put16(e + 26, 0);
         d.put16(e + 20, 0); },
     FR_OK, [](FATFS* fs) {
         DIR dir;
         EXPECT_EQ(f_opendir(fs, &dir, "/dir"), FR_INT_ERR);
         EXPECT_EQ(f_chdir(fs, "/dir"), FR_INT_ERR);
     }},
    {"directory_is_its_own_parent", [](Damage&, const Base&) {}, FR_OK, [](FATFS* fs) {
         DIR sub;
         // The damage is done here because it needs the sector and cluster of /dir/sub, which the
         // opened directory provides.
         ASSERT_EQ(f_opendir(fs, &sub, "/dir/sub"), FR_OK);
         ASSERT_EQ(f_chdir(fs, "/dir/sub"), FR_OK);
         // Point "..", the second entry of /dir/sub, at /dir/sub itself, behind the layer's back.
         RamDisk* disk = static_cast<RamDisk*>(fs->drv);
         uint8_t* e = disk->image.data() + size_t(sub.sect) * 512 + 32;
         e[26] = uint8_t(sub.sclust);
         e[27] = uint8_t(sub.sclust >> 8);
         // Mounting again drops any sector still held in memory, so the changed '..' is read from
         // the image.
         ASSERT_EQ(f_mount(fs), FR_OK);
         ASSERT_EQ(f_chdir(fs, "/dir/sub"), FR_OK);
         char buf[64];
         EXPECT_EQ(f_getcwd(fs, buf, sizeof buf), FR_INT_ERR);
         EXPECT_EQ(f_rename(fs, "/small", "/dir/sub/../../x"), FR_OK) << "'..' leads back to itself";
         ASSERT_EQ(f_chdir(fs, "/"), FR_OK);
         EXPECT_EQ(f_rename(fs, "/dir", "/dir/sub/moved"), FR_INT_ERR) << "the '..' loop is found";
     }},
    {"long_name_checksum_broken", [](Damage& d, const Base&) {
         uint8_t* e = d.entry("/Long Name.txt");
         // The 13 characters of the name fit one long-name piece, which lies 32 bytes before the
         // 8.3 entry. Its byte 13 is a checksum of the 8.3 name, and the XOR is certain to change
         // it.
         e[-32 + 13] ^= 0x55; },
     FR_OK, [](FATFS* fs) {
         FILINFO fno;
         EXPECT_EQ(f_stat(fs, "/Long Name.txt", &fno), FR_NO_FILE);
         ASSERT_EQ(f_stat(fs, "/LONGNA~1.TXT", &fno), FR_OK);
         EXPECT_STREQ(fno.fname, "LONGNA~1.TXT") << "the 8.3 name stands alone";
     }},
    {"free_count_record_too_large", [](Damage& d, const Base&) {
         // Only FAT32 has this record. On FAT12 the row does no damage and the same check must
         // hold as well.
         if (d.fs.fs_type == FS_FAT32) d.put32(d.sector(d.fs.fsi_sect) + 488, 0x7FFFFFFF); },
     FR_OK, [](FATFS* fs) {
         DWORD n;
         ASSERT_EQ(f_getfree(fs, &n), FR_OK);
         // The volume holds files, so fewer clusters than the total must be free; the recorded
         // number cannot have been believed.
         EXPECT_LT(n, fs->n_fatent - 2);
     }},
    {"bytes_per_sector_1000", [](Damage& d, const Base&) { d.put16(d.boot() + 11, 1000); }, FR_NO_FILESYSTEM, nullptr},
    {"bytes_per_sector_1024", [](Damage& d, const Base&) { d.put16(d.boot() + 11, 1024); }, FR_NO_FILESYSTEM, nullptr},
    {"no_sectors_per_cluster", [](Damage& d, const Base&) { d.boot()[13] = 0; }, FR_NO_FILESYSTEM, nullptr},
    {"three_sectors_per_cluster", [](Damage& d, const Base&) { d.boot()[13] = 3; }, FR_NO_FILESYSTEM, nullptr},
    {"no_fats", [](Damage& d, const Base&) { d.boot()[16] = 0; }, FR_NO_FILESYSTEM, nullptr},
    {"no_reserved_sectors", [](Damage& d, const Base&) { d.put16(d.boot() + 14, 0); }, FR_NO_FILESYSTEM, nullptr},
    {"reserved_sectors_fill_the_volume", [](Damage& d, const Base&) { d.put16(d.boot() + 14, 0xFFFF); },
     FR_NO_FILESYSTEM, nullptr},
    {"more_sectors_than_the_partition", [](Damage& d, const Base&) {
         // The 16-bit sector count is cleared so that the 32-bit one at offset 32 is used; it
         // claims one sector more than the volume has.
         d.put16(d.boot() + 19, 0);
         d.put32(d.boot() + 32, d.fs.volsize + 1); }, FR_NO_FILESYSTEM, nullptr},
    {"fat_too_small_for_the_clusters", [](Damage& d, const Base&) {
         if (d.fs.fs_type == FS_FAT32) d.put32(d.boot() + 36, 1); else d.put16(d.boot() + 22, 1); },
     FR_NO_FILESYSTEM, nullptr},
    {"root_entries_changed", [](Damage& d, const Base&) {
         d.put16(d.boot() + 17, d.fs.fs_type == FS_FAT32 ? 512 : 0); }, FR_NO_FILESYSTEM, nullptr},
    {"fat32_root_cluster_outside", [](Damage& d, const Base&) {
         // FAT12 has no root cluster field, so there the first byte of the boot sector is cleared
         // to reach the same result.
         if (d.fs.fs_type == FS_FAT32) d.put32(d.boot() + 44, 0x0FFFFFF0); else d.boot()[0] = 0; },
     FR_NO_FILESYSTEM, nullptr},
    {"boot_sector_zeroed", [](Damage& d, const Base&) { memset(d.boot(), 0, 512); }, FR_NO_FILESYSTEM, nullptr},
    {"partition_beyond_the_disk", [](Damage& d, const Base&) { d.put32(d.sector(0) + 446 + 12, 0x00FFFFFF); },
     FR_NO_FILESYSTEM, nullptr},
    {"partition_entry_empty", [](Damage& d, const Base&) { d.sector(0)[446 + 4] = 0; }, FR_NO_FILESYSTEM, nullptr},
};

struct DamageRun {
    const char* kind;
    BYTE fmt;
    LBA_t sectors;
    const DamageCase* c;
};

class Damaged : public testing::TestWithParam<DamageRun> {};

TEST_P(Damaged, GivesErrorsWithoutWritingOutsideTheVolume) {
    const DamageRun& r = GetParam();
    Base b = make_base(r.fmt, r.sectors);
    // Must come before the copy on the next line, since Damage::entry reaches the disk through the
    // copied drv.
    b.v.fs.drv = &b.v.disk;
    FATFS layout = b.v.fs;
    // Unmounted before the damage, so that nothing held in memory is written over it later.
    ASSERT_EQ(f_umount(&b.v.fs), FR_OK);
    std::vector<uint8_t> before = b.v.disk.image;
    Damage d{b.v, layout};
    r.c->damage(d, b);
    if (HasFatalFailure()) return;
    // Taken after the damage because the partition table cases change sector 0, which lies in the
    // leading guard. Only changes made by the file system itself then count as stray writes.
    std::vector<uint8_t> damaged = b.v.disk.image;
    b.v.attach(1);
    EXPECT_EQ(f_mount(&b.v.fs), r.c->mount);
    if (r.c->check && r.c->mount == FR_OK) r.c->check(&b.v.fs);
    (void)f_umount(&b.v.fs);
    EXPECT_FALSE(b.v.disk.out_of_range);
    const auto& img = b.v.disk.image;
    size_t lo = size_t(guard) * 512, hi = size_t(guard + r.sectors) * 512;
    EXPECT_TRUE(std::equal(img.begin(), img.begin() + lo, damaged.begin())) << "written before the volume";
    EXPECT_TRUE(std::equal(img.begin() + hi, img.end(), damaged.begin() + hi)) << "written after the volume";
}

std::vector<DamageRun> damage_runs() {
    std::vector<DamageRun> runs;
    for (const DamageCase& c : damage_cases) {
        // Each row runs on both kinds. The runs keep pointers into damage_cases, which lasts for
        // the whole program.
        runs.push_back({"fat12", FM_FAT | FM_SFD, 2000, &c});
        runs.push_back({"fat32", FM_FAT32 | FM_SFD, 70000, &c});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Fat, Damaged, testing::ValuesIn(damage_runs()),
                         [](const testing::TestParamInfo<DamageRun>& p) {
                             return std::string(p.param.kind) + "_" + p.param.c->name;
                         });

// ---- failing disks ----------------------------------------------------------------------------

TEST(FailingDisk, ReadErrorsAndOversizedSectorsAreReported) {
    Base b = make_base(FM_FAT | FM_SFD, 2000);
    b.v.fs.drv = &b.v.disk;
    b.v.disk.reads_fail = true;
    b.v.attach(1);
    EXPECT_EQ(f_mount(&b.v.fs), FR_DISK_ERR);
    // Lets reads work again, so that the second error can come only from the sector size.
    b.v.disk.reads_fail = false;
    b.v.disk.sector_size = 4096;  // beyond the window: the disk cannot be used
    EXPECT_EQ(f_mount(&b.v.fs), FR_DISK_ERR);
}

// A write that fails after N successful ones, for every N an operation mix needs, returns an
// error, and the files that existed before read back unchanged after remounting.
TEST(FailingDisk, InterruptedChangesKeepExistingFiles) {
    Base b = make_base(FM_FAT | FM_SFD, 2000);
    b.v.fs.drv = &b.v.disk;
    ASSERT_EQ(f_umount(&b.v.fs), FR_OK);
    // Each round starts from this same image, so the rounds differ only in the number of writes
    // allowed.
    const std::vector<uint8_t> image = b.v.disk.image;
    const std::string file = pattern(3 * 512 + 10), small = "small file";
    bool completed = false;
    // Ends at the first round in which the whole mix succeeds; the limit of 200 keeps a mix that
    // never succeeds from running on.
    for (long n = 0; n < 200 && !completed; n++) {
        Volume v;
        v.disk.image = image;
        v.attach(1);
        ASSERT_EQ(f_mount(&v.fs), FR_OK);
        // Set after mounting, so that only the writes of the mix are counted.
        v.disk.writes_until_failure = n;
        FRESULT res = put_file(&v.fs, "/dir/big", pattern(6000));
        if (res == FR_OK) res = f_rename(&v.fs, "/dir/big", "/moved big");
        if (res == FR_OK) res = f_mkdir(&v.fs, "/dir/newdir");
        if (res == FR_OK) res = f_unlink(&v.fs, "/Long Name.txt");
        // Unmounting is part of the mix, so a failure in a last delayed write is covered too.
        if (res == FR_OK) res = f_umount(&v.fs);
        completed = res == FR_OK;
        EXPECT_TRUE(completed || res == FR_DISK_ERR) << n << ": " << int(res);
        v.disk.writes_until_failure = -1;
        // Failures are switched off and the volume is mounted afresh, as after a restart. The
        // files compared below are ones the mix does not touch; /Long Name.txt is left out because
        // the mix deletes it.
        v.attach(1);
        ASSERT_EQ(f_mount(&v.fs), FR_OK) << n;
        EXPECT_EQ(get_file(&v.fs, "/dir/file"), file) << "after " << n << " writes";
        EXPECT_EQ(get_file(&v.fs, "/small"), small) << "after " << n << " writes";
        EXPECT_FALSE(v.disk.out_of_range);
    }
    EXPECT_TRUE(completed) << "the mix finished once enough writes succeeded";
}

}  // namespace
