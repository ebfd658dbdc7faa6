// The layer against the desktop tools: volumes it creates and fills must pass `fsck.fat -n` and
// show the same tree through mtools; volumes mkfs.fat creates, filled by mtools, must read back
// identically, and stay clean for fsck.fat after the layer changes them.
#include "tests/fat/fs_helpers.h"
#include "tests/fat/peer_tools.h"
#include "tests/fat/ram_disk.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& p) { return p.param.name; }

// The name forms desktop systems produce (8.3 in upper and lower case, long names with spaces
// and non-ASCII letters, many similar long names needing distinct numeric tails, a dot file) and
// file sizes around sector and cluster boundaries.
std::map<std::string, std::string> sample_tree(DWORD cluster) {
    // Keys have no leading slash, and a trailing slash marks a directory, whose data stays empty.
    // The maps from tree_of() and mtools_tree() are compared with this one directly, so all three
    // must keep the same form.
    std::map<std::string, std::string> t = {
        {"README.TXT", pattern(300, 1)},
        {"lower.txt", pattern(20, 2)},
        {"Mixed Case Name.Text", pattern(700, 3)},
        {".hidden_dotfile", "x"},
        {"empty.bin", ""},
        {"one.bin", pattern(1, 4)},
        {"s511.bin", pattern(511, 5)},
        {"s512.bin", pattern(512, 6)},
        {"s513.bin", pattern(513, 7)},
        {"clusters.bin", pattern(5 * cluster + 17, 8)},
        {"Docs/", ""},
        {"Docs/Notes for the Meeting.md", pattern(1500, 9)},
        {"Docs/Deeper/", ""},
        {"Docs/Deeper/Level Three/", ""},
        {"Docs/Deeper/Level Three/Café ünï €.txt", pattern(40, 10)},
        {"lib/", ""},
        {"Many/", ""},
    };
    for (int i = 0; i < 30; i++) {
        t["Many/Report number " + std::to_string(i) + " of the year.txt"] = pattern(i * 37, 100 + i);
    }
    return t;
}

void write_tree(FATFS* fs, const std::map<std::string, std::string>& tree) {
    for (const auto& [path, data] : tree) {  // map order puts every directory before its contents
        // A directory key such as "Docs/Deeper/" loses its slash and becomes "/Docs/Deeper" for
        // f_mkdir().
        if (path.back() == '/') {
            ASSERT_EQ(f_mkdir(fs, ("/" + path.substr(0, path.size() - 1)).c_str()), FR_OK) << path;
        } else {
            ASSERT_EQ(put_file(fs, "/" + path, data), FR_OK) << path;
        }
    }
}

// Only internal_drive changes the path through the test, which then prepares a partition itself.
// The other two differ through the format flags: whole_disk rows have FM_SFD, which asks for no
// partition table, and own_table rows leave it out.
enum class Layout { whole_disk, internal_drive, own_table };

struct OwnCase {
    const char* name;
    LBA_t sectors;
    BYTE fmt;
    Layout layout;
    DWORD au_size;
    BYTE type;
};

// The FAT type follows from the number of clusters, and FAT32 needs at least 65525. So the FAT32
// rows ask for 512-byte clusters: 81920 sectors give nearly that many clusters of one sector, but
// only about half as many of two.
constexpr OwnCase own_cases[] = {
    {"fat12_internal_drive", 1009, FM_ANY, Layout::internal_drive, 0, FS_FAT12},
    {"fat12_whole_disk", 8000, FM_ANY | FM_SFD, Layout::whole_disk, 0, FS_FAT12},
    {"fat16_whole_disk", 65536, FM_ANY | FM_SFD, Layout::whole_disk, 0, FS_FAT16},
    {"fat16_own_table", 70000, FM_FAT, Layout::own_table, 0, FS_FAT16},
    {"fat32_whole_disk", 81920, FM_FAT32 | FM_SFD, Layout::whole_disk, 512, FS_FAT32},
    {"fat32_own_table", 90000, FM_FAT32, Layout::own_table, 512, FS_FAT32},
};

class OwnVolumes : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnVolumes, PassFsckAndShowTheSameTreeThroughMtools) {
    const OwnCase& c = GetParam();
    Volume v(c.sectors);
    if (c.layout == Layout::internal_drive) {  // sector 0 is a boot record, the volume follows
        // The partition takes what is left after sector 0, here 1009 - 1 = 1008 sectors, and is
        // attached before format() so that formatting stays inside it.
        v.disk.set_partition(0, 1, c.sectors - 1, 0x06);
        v.attach(1);
    }
    ASSERT_EQ(format(&v.fs, c.fmt, c.au_size), FR_OK);
    ASSERT_EQ(f_setlabel(&v.fs, "Quillon"), FR_OK);
    ASSERT_EQ(v.fs.fs_type, c.type);
    // The test mounts nothing itself, so csize and ssize are read only after f_setlabel() has
    // worked on the volume. With 512-byte clusters, clusters.bin gets 5 * 512 + 17 = 2577 bytes
    // and ends 17 bytes into its sixth cluster.
    auto expected = sample_tree(v.fs.csize * v.fs.ssize);
    write_tree(&v.fs, expected);
    EXPECT_EQ(tree_of(&v.fs), expected);
    // Unmounting comes before the image is saved, so that the tools see a finished volume; volbase
    // and volsize are still read afterwards.
    ASSERT_EQ(f_umount(&v.fs), FR_OK);

    TempDir tmp;
    std::string image = tmp.file("own.img");
    ASSERT_TRUE(v.disk.save(image));
    unsigned long long offset = 512ull * v.fs.volbase, size = 512ull * v.fs.volsize;
    EXPECT_EQ(fsck_complaints(image, offset, size), "");
    EXPECT_EQ(mtools_tree(image, offset), expected);
    std::string label;
    // The exit status is ignored, because a failed mlabel prints no label and the search below
    // then fails. The label was set as "Quillon" but must read back in upper case.
    run("mlabel -s " + mtools_image(image, offset) + " ::", &label);
    EXPECT_NE(label.find("QUILLON"), std::string::npos) << label;
}

INSTANTIATE_TEST_SUITE_P(Fat, OwnVolumes, testing::ValuesIn(own_cases),
                         case_name<OwnCase>);

struct PeerCase {
    const char* name;
    int bits;
    unsigned kib;
    const char* options;
    bool partitioned;
    BYTE type;
};

constexpr PeerCase peer_cases[] = {
    {"fat12", 12, 4096, "", false, FS_FAT12},
    {"fat12_partition", 12, 4096, "", true, FS_FAT12},
    {"fat16", 16, 32768, "", false, FS_FAT16},
    {"fat16_partition", 16, 32768, "", true, FS_FAT16},
    {"fat32", 32, 40960, "-s 1", false, FS_FAT32},
    {"fat32_partition", 32, 40960, "-s 1", true, FS_FAT32},
};

// Counted in sectors: 2048 * 512 puts the volume 1048576 bytes into the image. mkfs.fat gets the
// sector number, the other tools get bytes.
constexpr LBA_t partition_start = 2048;

// What mtools puts on the volume: long names, nested directories, sizes around sectors.
const std::map<std::string, std::string>& mtools_files() {
    static const std::map<std::string, std::string> files = {
        {"Long File Name With Spaces.txt", pattern(513, 20)},
        {"zero", ""},
        {"one", pattern(1, 21)},
        {"five eleven.bin", pattern(511, 22)},
        {"SECTOR.BIN", pattern(512, 23)},
        {"Nested/", ""},
        {"Nested/Deeper Still/", ""},
        {"Nested/Deeper Still/tiny.txt", pattern(1, 24)},
        {"Nested/Several clusters.dat", pattern(20000, 25)},
        {"Nested/Ünïcode Ñame.txt", pattern(77, 26)},
    };
    return files;
}

std::string make_peer_image(const PeerCase& c, const TempDir& tmp, unsigned long long* offset) {
    std::string image = tmp.file("peer.img");
    std::string opts = "-F " + std::to_string(c.bits) + " " + c.options;
    *offset = 0;
    // For a partition the image must exist first, with its table, and mkfs.fat then writes the
    // volume into it at the offset. Otherwise -C makes mkfs.fat create the file. One KiB is two
    // sectors, so 4096 KiB becomes 8192 sectors after the first 2048.
    if (c.partitioned) {
        RamDisk mbr(partition_start + c.kib * 2);
        mbr.set_partition(0, partition_start, c.kib * 2, c.bits == 32 ? 0x0C : 0x06);
        if (!mbr.save(image)) return "";
        opts += " --offset=" + std::to_string(partition_start);
        *offset = 512ull * partition_start;
    } else {
        opts += " -C";
    }
    std::string out;
    if (run("mkfs.fat " + opts + " " + quote(image) + " " + std::to_string(c.kib), &out) != 0) {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and the empty name tells the caller to stop.
        ADD_FAILURE() << out;
        return "";
    }
    return image;
}

void fill_with_mtools(const std::string& image, unsigned long long offset, const TempDir& tmp) {
    int n = 0;
    for (const auto& [path, data] : mtools_files()) {
        if (path.back() == '/') {
            ASSERT_TRUE(mtools_mkdir(image, offset, "/" + path.substr(0, path.size() - 1))) << path;
            continue;
        }
        std::string host = tmp.file("src" + std::to_string(n++));
        // The temporary stream is closed at the end of this statement, so the data is in the file
        // before mtools copies it.
        std::ofstream(host, std::ios::binary) << data;
        ASSERT_TRUE(mtools_copy_in(image, offset, host, "/" + path)) << path;
    }
}

// Changes of every kind, applied to the layer and to the expected tree alike.
void change_tree(FATFS* fs, std::map<std::string, std::string>& t) {
    ASSERT_EQ(put_file(fs, "/Nested/Written by the layer.txt", pattern(3000, 30)), FR_OK);
    t["Nested/Written by the layer.txt"] = pattern(3000, 30);
    ASSERT_EQ(f_rename(fs, "/one", "/Nested/Deeper Still/one moved here"), FR_OK);
    t["Nested/Deeper Still/one moved here"] = t["one"];
    t.erase("one");
    ASSERT_EQ(f_rename(fs, "/Nested/Deeper Still", "/Renamed Deeper"), FR_OK);
    // Moving a directory changes every key below it. The old prefix has 20 characters, so
    // "Nested/Deeper Still/tiny.txt" becomes "Renamed Deeper/tiny.txt", and the directory's own
    // key becomes "Renamed Deeper/". Inserting into a map leaves the iterator valid, and the new
    // keys no longer match the prefix.
    for (auto it = t.begin(); it != t.end();) {
        if (it->first.rfind("Nested/Deeper Still/", 0) == 0) {
            t["Renamed Deeper/" + it->first.substr(20)] = it->second;
            it = t.erase(it);
        } else {
            ++it;
        }
    }
    ASSERT_EQ(f_unlink(fs, "/zero"), FR_OK);
    t.erase("zero");
    ASSERT_EQ(f_mkdir(fs, "/New Dir"), FR_OK);
    t["New Dir/"] = "";
    ASSERT_EQ(put_file(fs, "/New Dir/a.b", "ab"), FR_OK);
    t["New Dir/a.b"] = "ab";
    FIL f;
    // The name differs in case from the stored one: the lookup must still find the file, and the
    // entry must keep its spelling, since the expected key stays the same. The file grows from 513
    // to 5513 bytes.
    ASSERT_EQ(f_open(fs, &f, "/long file name with spaces.TXT", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    UINT bw;
    std::string more = pattern(5000, 31);
    ASSERT_EQ(f_write(&f, more.data(), UINT(more.size()), &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    t["Long File Name With Spaces.txt"] += more;
}

class MkfsFatVolumes : public testing::TestWithParam<PeerCase> {};

TEST_P(MkfsFatVolumes, ReadBackWhatMtoolsWroteAndStayCleanAfterChanges) {
    const PeerCase& c = GetParam();
    TempDir tmp;
    unsigned long long offset;
    std::string image = make_peer_image(c, tmp, &offset);
    ASSERT_FALSE(image.empty());
    fill_with_mtools(image, offset, tmp);
    if (HasFatalFailure()) return;

    // Partition 0 must find the volume with or without a partition table, while 1 names the
    // partition. Without a table both passes use 0. Each pass loads a fresh Volume, so nothing
    // carries over.
    for (BYTE part : {BYTE(0), BYTE(c.partitioned ? 1 : 0)}) {
        Volume v;
        ASSERT_TRUE(v.disk.load(image));
        v.attach(part);
        ASSERT_EQ(f_mount(&v.fs), FR_OK) << "partition " << int(part);
        EXPECT_EQ(v.fs.fs_type, c.type);
        EXPECT_EQ(tree_of(&v.fs), mtools_files());
        EXPECT_FALSE(v.disk.out_of_range);
    }

    Volume v;
    ASSERT_TRUE(v.disk.load(image));
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    auto expected = mtools_files();
    change_tree(&v.fs, expected);
    // The ASSERTs in change_tree() return only from that function, so a failure there has to be
    // looked for here before the trees are compared.
    if (HasFatalFailure()) return;
    EXPECT_EQ(tree_of(&v.fs), expected);
    ASSERT_EQ(f_umount(&v.fs), FR_OK);
    ASSERT_TRUE(v.disk.save(image));
    EXPECT_EQ(fsck_complaints(image, offset, 1024ull * c.kib), "");
    EXPECT_EQ(mtools_tree(image, offset), expected);
}

INSTANTIATE_TEST_SUITE_P(Fat, MkfsFatVolumes, testing::ValuesIn(peer_cases),
                         case_name<PeerCase>);

}  // namespace
