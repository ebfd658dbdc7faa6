// Behaviour of the calls on FAT12, FAT16 and FAT32 volumes: open modes, name forms and aliases,
// tree changes and their refusals, the current directory, seeking and truncation, free space,
// timestamps and labels; then write protection, stale handles, the cluster map and volume layout.
#include "tests/fat/fs_helpers.h"
#include "tests/fat/ram_disk.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// One row per FAT type. FAT takes its type from the cluster count alone (below 4085 is FAT12,
// below 65525 is FAT16, more is FAT32), so with 512-byte clusters the three sizes of 4000, 20000
// and 70000 sectors fall into one range each. au_size is in bytes; type is what the mount has to
// report.
struct Kind {
    const char* name;
    LBA_t sectors;
    BYTE fmt;
    DWORD au_size;
    BYTE type;
};

// Small clusters, so that directories and files span many of them.
constexpr Kind kinds[] = {
    {"fat12", 4000, FM_FAT | FM_SFD, 512, FS_FAT12},
    {"fat16", 20000, FM_FAT | FM_SFD, 512, FS_FAT16},
    {"fat32", 70000, FM_FAT32 | FM_SFD, 512, FS_FAT32},
};

// Each test runs on its own freshly formatted and mounted volume, once per row of kinds. fs points
// into v, so reformat() can replace the disk and reset the record in place while the pointer stays
// valid.
class Api : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override { reformat(); }
    // The order matters: the new disk is all zeros, attach() then clears the FATFS record and
    // points it at that disk, and only then can format and mount find it. The function returns
    // void because gtest's ASSERT macros leave by a plain return.
    void reformat() {
        v.disk = RamDisk::sparse_disk(GetParam().sectors);
        v.attach(0);
        ASSERT_EQ(format(fs, GetParam().fmt, GetParam().au_size), FR_OK);
        ASSERT_EQ(f_mount(fs), FR_OK);
        ASSERT_EQ(fs->fs_type, GetParam().type);
    }
    // It uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
    // call is reported and the test goes on with whatever n holds, 0 at the start.
    DWORD free_clusters() {
        DWORD n = 0;
        EXPECT_EQ(f_getfree(fs, &n), FR_OK);
        return n;
    }
    std::string cwd() {
        char buf[128];
        EXPECT_EQ(f_getcwd(fs, buf, sizeof buf), FR_OK);
        return buf;
    }
    Volume v;
    FATFS* fs = &v.fs;
};

// One call of f_open with its expected result. path is a std::string because some rows build it,
// such as the 255 and 256 character names on either side of the longest name allowed. size and pos
// are compared only where result is FR_OK, so refused rows leave them out.
struct OpenCase {
    const char* name;
    std::string path;
    BYTE mode;
    FRESULT result;
    FSIZE_t size = 0, pos = 0;  // after a successful open
};

TEST_P(Api, OpenModes) {
    const OpenCase cases[] = {
        {"read_existing", "/file.txt", FA_READ, FR_OK, 10, 0},
        {"read_missing", "/nope.txt", FA_READ, FR_NO_FILE},
        {"missing_directory", "/nodir/file.txt", FA_WRITE | FA_CREATE_ALWAYS, FR_NO_PATH},
        {"file_as_directory", "/file.txt/x", FA_READ, FR_NO_PATH},
        {"create_new_over_existing", "/file.txt", FA_WRITE | FA_CREATE_NEW, FR_EXIST},
        {"create_always_truncates", "/file.txt", FA_WRITE | FA_CREATE_ALWAYS, FR_OK, 0, 0},
        {"open_always_creates", "/new.txt", FA_WRITE | FA_OPEN_ALWAYS, FR_OK, 0, 0},
        {"append_goes_to_the_end", "/file.txt", FA_WRITE | FA_OPEN_APPEND, FR_OK, 10, 10},
        {"relative_to_root", "file.txt", FA_READ, FR_OK, 10, 0},
        {"doubled_separators", "//dir//..//file.txt", FA_READ, FR_OK, 10, 0},
        {"directory_for_reading", "/dir", FA_READ, FR_NO_FILE},
        {"directory_replaced", "/dir", FA_WRITE | FA_CREATE_ALWAYS, FR_DENIED},
        {"root", "/", FA_READ, FR_INVALID_NAME},
        {"empty_path", "", FA_READ, FR_INVALID_NAME},
        {"wildcard", "/a*b", FA_WRITE | FA_CREATE_ALWAYS, FR_INVALID_NAME},
        {"colon", "/a:b", FA_WRITE | FA_CREATE_ALWAYS, FR_INVALID_NAME},
        {"control_character", "/a\tb", FA_WRITE | FA_CREATE_ALWAYS, FR_INVALID_NAME},
        {"only_dots", "/...", FA_WRITE | FA_CREATE_ALWAYS, FR_INVALID_NAME},
        {"malformed_utf8", "/\xC3(", FA_WRITE | FA_CREATE_ALWAYS, FR_INVALID_NAME},
        {"name_of_256_units", "/" + std::string(256, 'n'), FA_WRITE | FA_CREATE_ALWAYS, FR_INVALID_NAME},
        {"name_of_255_units", "/" + std::string(255, 'n'), FA_WRITE | FA_CREATE_ALWAYS, FR_OK, 0, 0},
    };
    // The rows that open, replace or pass through "/dir" need it. "//dir//..//file.txt", for one,
    // must go into the directory and back out to reach the 10-byte file.
    ASSERT_EQ(f_mkdir(fs, "/dir"), FR_OK);
    for (const OpenCase& c : cases) {
        // The file is written anew for each row because some rows change it:
        // create_always_truncates leaves it empty, and the append row after it expects size and
        // position 10. Success here also shows that the row before left no write lock on the file.
        ASSERT_EQ(put_file(fs, "/file.txt", "0123456789"), FR_OK);
        FIL f;
        EXPECT_EQ(f_open(fs, &f, c.path.c_str(), c.mode), c.result) << c.name;
        // A refused open gives no handle to measure or close.
        if (c.result != FR_OK) continue;
        EXPECT_EQ(f_size(&f), c.size) << c.name;
        EXPECT_EQ(f_tell(&f), c.pos) << c.name;
        EXPECT_EQ(f_close(&f), FR_OK) << c.name;
        FILINFO fno;
        EXPECT_EQ(f_stat(fs, c.path.c_str(), &fno), FR_OK) << c.name << ": the file stays";
    }
}

TEST_P(Api, HandlesRefuseTheOtherDirection) {
    ASSERT_EQ(put_file(fs, "/f", "abc"), FR_OK);
    FIL f;
    char buf[4];
    UINT n;
    ASSERT_EQ(f_open(fs, &f, "/f", FA_READ), FR_OK);
    EXPECT_EQ(f_write(&f, "x", 1, &n), FR_DENIED);
    EXPECT_EQ(f_truncate(&f), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
    // FA_WRITE alone opens the existing file without read access, the mirror image of the first
    // half.
    ASSERT_EQ(f_open(fs, &f, "/f", FA_WRITE), FR_OK);
    EXPECT_EQ(f_read(&f, buf, 1, &n), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT) << "closing twice";
}

// created is the name as stored, lookup another spelling that must find it, and alias the expected
// 8.3 name. A name that does not fit 8.3 loses spaces and extra dots, gets '_' for a character
// such as '+', and is cut to six characters plus "~1": "Long name.txt" gives LONGNA~1.TXT,
// "archive.tar.gz" gives ARCHIV~1.GZ, and "x.html" has its extension cut to HTM.
struct NameCase {
    const char* created;
    const char* lookup;
    const char* alias;  // null: not checked
};

TEST_P(Api, NameFormsAndAliases) {
    const NameCase cases[] = {
        {"readme.txt", "README.TXT", "README.TXT"},
        {"NOTES.TXT", "notes.txt", "NOTES.TXT"},
        {"MixCase.txt", "mixcase.TXT", "MIXCASE.TXT"},
        {"Long name.txt", "LONGNA~1.TXT", "LONGNA~1.TXT"},
        {".bashrc", ".BASHRC", "BASHRC~1"},
        {"a+b.c", "A+B.C", "A_B~1.C"},
        {"archive.tar.gz", "ARCHIVE.TAR.GZ", "ARCHIV~1.GZ"},
        {"x.html", "X.HTML", "X~1.HTM"},
        {"Ünïcode Ñame", "üNÏCODE ñAME", nullptr},
        {"Ελληνικα и кириллица", "ΕΛΛΗΝΙΚΑ И КИРИЛЛИЦА", nullptr},
        {"\xF0\x9F\x98\x80 smile.txt", "\xF0\x9F\x98\x80 SMILE.TXT", nullptr},
    };
    // The files pile up in one root directory, so the "~1" tails hold only as long as no two rows
    // shorten to the same base. A new row such as "Long names.txt" would compete for LONGNA~1.TXT.
    for (const NameCase& c : cases) {
        std::string path = std::string("/") + c.created;
        ASSERT_EQ(put_file(fs, path, c.created), FR_OK) << c.created;
        FILINFO fno;
        ASSERT_EQ(f_stat(fs, (std::string("/") + c.lookup).c_str(), &fno), FR_OK) << c.lookup;
        EXPECT_STREQ(fno.fname, c.created);
        if (c.alias) {
            EXPECT_STREQ(fno.altname, c.alias) << c.created;
        }
        // The content of each file is its own created name, so this shows that the lookup reached
        // the right file and not just some file.
        EXPECT_EQ(get_file(fs, std::string("/") + c.lookup), c.created);
    }
    FILINFO fno;
    ASSERT_EQ(f_stat(fs, "/trailing dots...", &fno), FR_NO_FILE);
    ASSERT_EQ(put_file(fs, "/trailing dots...", "t"), FR_OK);
    ASSERT_EQ(f_stat(fs, "/trailing dots", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "trailing dots") << "trailing dots are dropped, as desktop systems do";
    // This lookup matches the existing readme.txt, so its data is replaced under the stored
    // spelling and no second entry appears.
    ASSERT_EQ(put_file(fs, "/README.TXT", "replaced"), FR_OK);
    auto tree = tree_of(fs);
    EXPECT_EQ(tree["readme.txt"], "replaced") << "names differing in case are one file";
    // The extra one is "trailing dots"; writing README.TXT added nothing.
    EXPECT_EQ(tree.size(), std::size(cases) + 1);
}

TEST_P(Api, ManySimilarNamesGetDistinctAliases) {
    ASSERT_EQ(f_mkdir(fs, "/d"), FR_OK);
    const int n = 300;  // beyond the 255 plain numeric tails
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(put_file(fs, "/d/Similar long name " + std::to_string(i) + ".txt", std::to_string(i)), FR_OK) << i;
    }
    DIR d;
    FILINFO fno;
    std::set<std::string> aliases, names;
    ASSERT_EQ(f_opendir(fs, &d, "/d"), FR_OK);
    // The end of a directory is reported as FR_OK with an empty name, so both conditions are
    // needed to stop. The sets drop duplicates, which makes a size of n proof that no alias or
    // name occurred twice.
    while (f_readdir(&d, &fno) == FR_OK && fno.fname[0]) {
        aliases.insert(fno.altname);
        names.insert(fno.fname);
    }
    EXPECT_EQ(aliases.size(), size_t(n));
    EXPECT_EQ(names.size(), size_t(n));
    for (const std::string& a : aliases) {
        auto by_alias = get_file(fs, "/d/" + a);
        ASSERT_TRUE(by_alias) << a;
    }
}

enum class Op { mkdir, unlink, rename };

// a is the path acted on. b is the new name and is used by rename only, so the other rows leave it
// null.
struct ChangeCase {
    const char* name;
    Op op;
    const char* a;
    const char* b;
    FRESULT result;
};

TEST_P(Api, TreeChangesAndRefusals) {
    const ChangeCase cases[] = {
        {"mkdir_existing", Op::mkdir, "/a", nullptr, FR_EXIST},
        {"mkdir_root", Op::mkdir, "/", nullptr, FR_EXIST},
        {"mkdir_missing_parent", Op::mkdir, "/x/y", nullptr, FR_NO_PATH},
        {"mkdir_under_file", Op::mkdir, "/c.txt/y", nullptr, FR_NO_PATH},
        {"unlink_non_empty_directory", Op::unlink, "/a", nullptr, FR_DENIED},
        {"unlink_empty_directory", Op::unlink, "/a/b", nullptr, FR_OK},
        {"unlink_missing", Op::unlink, "/zz", nullptr, FR_NO_FILE},
        {"unlink_root", Op::unlink, "/", nullptr, FR_INVALID_NAME},
        {"unlink_dot", Op::unlink, "/a/.", nullptr, FR_INVALID_NAME},
        {"rename_onto_existing", Op::rename, "/c.txt", "/a/file", FR_EXIST},
        {"rename_missing", Op::rename, "/zz", "/yy", FR_NO_FILE},
        {"rename_into_own_subtree", Op::rename, "/a", "/a/b/a2", FR_INVALID_NAME},
        {"rename_into_itself", Op::rename, "/a", "/a/a", FR_INVALID_NAME},
        {"rename_into_missing_directory", Op::rename, "/c.txt", "/q/c.txt", FR_NO_PATH},
        {"rename_changing_case_only", Op::rename, "/a/file", "/a/FILE", FR_OK},
        {"rename_across_directories", Op::rename, "/c.txt", "/a/b/moved.txt", FR_OK},
    };
    for (const ChangeCase& c : cases) {
        // A row that succeeds alters the tree, so each one starts again from the same four
        // objects: /a, /a/b, /a/file and /c.txt. No row depends on the result of another.
        reformat();
        ASSERT_EQ(f_mkdir(fs, "/a"), FR_OK);
        ASSERT_EQ(f_mkdir(fs, "/a/b"), FR_OK);
        ASSERT_EQ(put_file(fs, "/a/file", "file"), FR_OK);
        ASSERT_EQ(put_file(fs, "/c.txt", "c"), FR_OK);
        auto before = tree_of(fs);
        // The free count is kept beside the tree because a listing cannot show a lost cluster, for
        // instance one taken for a new directory that was then refused.
        DWORD free_before = free_clusters();
        FRESULT res = c.op == Op::mkdir ? f_mkdir(fs, c.a) : c.op == Op::unlink ? f_unlink(fs, c.a)
                                                                                 : f_rename(fs, c.a, c.b);
        EXPECT_EQ(res, c.result) << c.name;
        if (res != FR_OK) {
            EXPECT_EQ(tree_of(fs), before) << c.name << ": a refused change changes nothing";
            EXPECT_EQ(free_clusters(), free_before) << c.name;
        }
    }
    // These checks look at the volume left by the last row, rename_across_directories, as nothing
    // is reformatted after the loop. That row has to stay last in the table.
    FILINFO fno;
    ASSERT_EQ(f_stat(fs, "/a/b/moved.txt", &fno), FR_OK);
    EXPECT_EQ(get_file(fs, "/a/b/moved.txt"), "c");
    EXPECT_EQ(f_stat(fs, "/c.txt", &fno), FR_NO_FILE);
}

TEST_P(Api, MovedDirectoryFollowsItsNewParent) {
    for (const char* d : {"/a", "/b", "/a/sub"}) ASSERT_EQ(f_mkdir(fs, d), FR_OK);
    ASSERT_EQ(put_file(fs, "/a/sub/f", "f"), FR_OK);
    // The new name is also of another form, so the move has to write a long name in /b as well as
    // change the parent.
    ASSERT_EQ(f_rename(fs, "/a/sub", "/b/Sub Two"), FR_OK);
    ASSERT_EQ(f_chdir(fs, "/b/Sub Two"), FR_OK);
    EXPECT_EQ(cwd(), "/b/Sub Two");
    EXPECT_EQ(get_file(fs, "f"), "f");
    ASSERT_EQ(f_chdir(fs, ".."), FR_OK);
    EXPECT_EQ(cwd(), "/b") << "the moved directory's '..' must name its new parent";
    // The root is a case of its own: FAT stores cluster 0 in the '..' of a directory directly
    // below it, on FAT32 too, where the root has a real cluster number. The current directory is
    // /b by now, so the directory being moved is not the one in use.
    ASSERT_EQ(f_rename(fs, "/b/Sub Two", "/top"), FR_OK);
    ASSERT_EQ(f_chdir(fs, "/top/.."), FR_OK);
    EXPECT_EQ(cwd(), "/");
}

TEST_P(Api, CurrentDirectory) {
    ASSERT_EQ(f_mkdir(fs, "/One"), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/One/Two Long Name"), FR_OK);
    ASSERT_EQ(put_file(fs, "/top.txt", "x"), FR_OK);
    EXPECT_EQ(cwd(), "/");
    ASSERT_EQ(f_chdir(fs, "/One/Two Long Name"), FR_OK);
    EXPECT_EQ(cwd(), "/One/Two Long Name");
    ASSERT_EQ(put_file(fs, "rel.txt", "relative"), FR_OK);
    EXPECT_EQ(get_file(fs, "/One/Two Long Name/rel.txt"), "relative");
    EXPECT_EQ(get_file(fs, "../../top.txt"), "x");
    EXPECT_EQ(f_chdir(fs, "missing"), FR_NO_PATH);
    EXPECT_EQ(f_chdir(fs, "/top.txt"), FR_NO_PATH);
    EXPECT_EQ(cwd(), "/One/Two Long Name") << "a failed change keeps the directory";
    // "/One/Two Long Name" has 18 characters and needs 19 bytes with its terminator, so 8 are too
    // few.
    char small[8];
    EXPECT_EQ(f_getcwd(fs, small, sizeof small), FR_NOT_ENOUGH_CORE);
    // The file goes first so that the directory is empty. The refusal on the next line can then
    // only come from its being the current directory.
    EXPECT_EQ(f_unlink(fs, "/One/Two Long Name/rel.txt"), FR_OK);
    EXPECT_EQ(f_unlink(fs, "/One/Two Long Name"), FR_DENIED) << "the current directory";
    ASSERT_EQ(f_chdir(fs, ".."), FR_OK);
    EXPECT_EQ(cwd(), "/One");
    ASSERT_EQ(f_chdir(fs, "/"), FR_OK);
    EXPECT_EQ(cwd(), "/");
}

TEST_P(Api, DirectoryGrowsOverClustersAndEmptiesAgain) {
    DWORD free0 = free_clusters();
    ASSERT_EQ(f_mkdir(fs, "/big"), FR_OK);
    // The names have 24 to 26 characters, at 13 per long-name entry two entries plus the short
    // one. That is 96 bytes a file, and 200 files fill 19200 bytes, or about 38 clusters. The
    // files are empty and own no clusters, so the free count at the end measures the directory's
    // own chain.
    const int n = 200;  // long names: about 3 entries each, many 512-byte clusters
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(put_file(fs, "/big/entry with a long name " + std::to_string(i), ""), FR_OK);
    }
    auto tree = tree_of(fs, "/big");
    EXPECT_EQ(tree.size(), size_t(n));
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(f_unlink(fs, ("/big/entry with a long name " + std::to_string(i)).c_str()), FR_OK);
    }
    EXPECT_TRUE(tree_of(fs, "/big").empty());
    ASSERT_EQ(f_unlink(fs, "/big"), FR_OK);
    EXPECT_EQ(free_clusters(), free0);
}

TEST_P(Api, FreeSpaceFollowsWritesAndDeletesAndSurvivesRemount) {
    DWORD free0 = free_clusters();
    DWORD cluster = fs->csize * fs->ssize;
    // One byte past ten full clusters must take an eleventh. With 512-byte clusters that is 5121
    // bytes.
    ASSERT_EQ(put_file(fs, "/f", pattern(10 * cluster + 1)), FR_OK);
    EXPECT_EQ(free_clusters(), free0 - 11);
    // The remount makes the count come from the volume as it is on disk, not from what the earlier
    // mount kept in memory.
    ASSERT_EQ(f_umount(fs), FR_OK);
    ASSERT_EQ(f_mount(fs), FR_OK);
    EXPECT_EQ(free_clusters(), free0 - 11);
    ASSERT_EQ(f_unlink(fs, "/f"), FR_OK);
    EXPECT_EQ(free_clusters(), free0);
    // n_fatent counts the FAT's entries, of which the first two are reserved and stand for no
    // cluster. The root directory lies in the data area only on FAT32, where it takes one cluster;
    // on FAT12 and FAT16 it has its own fixed area.
    DWORD root_clusters = fs->fs_type == FS_FAT32 ? 1 : 0;
    EXPECT_EQ(free_clusters(), fs->n_fatent - 2 - root_clusters) << "a new volume holds only the root";
}

TEST_P(Api, SeekReadAndTruncate) {
    DWORD cluster = fs->csize * fs->ssize;
    std::string data = pattern(3 * cluster + 100);
    ASSERT_EQ(put_file(fs, "/f", data), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/f", FA_READ | FA_WRITE), FR_OK);
    const FSIZE_t offsets[] = {0, 1, 511, 512, 513, cluster - 1, cluster, 2 * cluster + 7, 3 * cluster + 99};
    for (FSIZE_t ofs : offsets) {  // forwards and then backwards over cluster boundaries
        // With 512-byte clusters the file has 1636 bytes. Offset 0 is paired with 1635, the last
        // byte, and the final offset 1635 with 0, so the seeks go both up and down the cluster
        // chain. The 600-byte buffer reaches over a cluster boundary, and near the end both the
        // read and substr() stop short alike.
        for (FSIZE_t at : {ofs, FSIZE_t(data.size() - 1 - ofs)}) {
            ASSERT_EQ(f_lseek(&f, at), FR_OK);
            char buf[600];
            UINT br;
            ASSERT_EQ(f_read(&f, buf, sizeof buf, &br), FR_OK);
            ASSERT_EQ(std::string(buf, br), data.substr(at, sizeof buf)) << "at " << at;
        }
    }
    // The file holds four clusters here. Cutting at cluster + 10 keeps two and frees two (+2),
    // growing to five takes three more (-1), and cutting at 0 releases all five (+4). f_truncate
    // cuts at the current position, which is why a seek comes before each one.
    DWORD free0 = free_clusters();
    ASSERT_EQ(f_lseek(&f, cluster + 10), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    EXPECT_EQ(f_size(&f), cluster + 10);
    EXPECT_EQ(free_clusters(), free0 + 2);
    ASSERT_EQ(f_lseek(&f, 5 * cluster), FR_OK) << "seeking past the end in write mode grows";
    EXPECT_EQ(f_size(&f), 5 * cluster);
    EXPECT_EQ(free_clusters(), free0 - 1);
    ASSERT_EQ(f_lseek(&f, 0), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(free_clusters(), free0 + 4);
    EXPECT_EQ(get_file(fs, "/f"), "");
    ASSERT_EQ(put_file(fs, "/g", "short"), FR_OK);
    ASSERT_EQ(f_open(fs, &f, "/g", FA_READ), FR_OK);
    ASSERT_EQ(f_lseek(&f, 1000), FR_OK);
    EXPECT_EQ(f_tell(&f), 5u) << "a read-only seek stops at the end";
    EXPECT_TRUE(f_eof(&f));
    ASSERT_EQ(f_close(&f), FR_OK);
}

// A handle writes its file's entry and clusters at every sync: removing, renaming or emptying
// the file under it, or a second writer, used to corrupt the volume (lost clusters, another
// file's data overwritten). Files open for writing are locked; readers are not.
TEST_P(Api, FilesOpenForWritingAreLocked) {
    ASSERT_EQ(put_file(fs, "/f", "data"), FR_OK);
    // "/f" already holds its one cluster at this point. The four bytes appended later fit into the
    // same cluster, so removing the file must leave exactly one more free than now.
    DWORD free0 = free_clusters();
    FIL w, r;
    ASSERT_EQ(f_open(fs, &w, "/f", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    EXPECT_EQ(f_unlink(fs, "/f"), FR_LOCKED);
    EXPECT_EQ(f_rename(fs, "/f", "/g"), FR_LOCKED);
    EXPECT_EQ(f_open(fs, &r, "/f", FA_WRITE), FR_LOCKED);
    EXPECT_EQ(f_open(fs, &r, "/f", FA_WRITE | FA_CREATE_ALWAYS), FR_LOCKED);
    ASSERT_EQ(f_open(fs, &r, "/f", FA_READ), FR_OK) << "reading beside the writer";
    UINT n;
    ASSERT_EQ(f_write(&w, "more", 4, &n), FR_OK);
    // The writer's lock ends with this close. It must be gone before the table of writers is
    // filled below, or the last of the QLN_FAT_LOCKS opens would fail.
    ASSERT_EQ(f_close(&w), FR_OK);
    ASSERT_EQ(f_close(&r), FR_OK);
    EXPECT_EQ(get_file(fs, "/f"), "datamore");
    ASSERT_EQ(f_open(fs, &r, "/f", FA_READ), FR_OK);
    EXPECT_EQ(f_unlink(fs, "/f"), FR_OK) << "a reader does not lock";
    ASSERT_EQ(f_close(&r), FR_OK);
    EXPECT_EQ(free_clusters(), free0 + 1);

    // The table of writers is bounded; a refused open creates nothing.
    FIL many[QLN_FAT_LOCKS];
    for (UINT i = 0; i < QLN_FAT_LOCKS; i++) {
        ASSERT_EQ(f_open(fs, &many[i], ("/w" + std::to_string(i)).c_str(), FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    }
    EXPECT_EQ(f_open(fs, &w, "/one_more", FA_WRITE | FA_CREATE_ALWAYS), FR_TOO_MANY_OPEN_FILES);
    // get_file returns nullopt for a missing file and an empty string for an empty one, so this
    // shows that no directory entry was made.
    EXPECT_EQ(get_file(fs, "/one_more"), std::nullopt);
    for (FIL& m : many) {
        ASSERT_EQ(f_close(&m), FR_OK);
    }
    // The handle is left open on purpose: the remount that follows has to drop its lock, or the
    // unlink would return FR_LOCKED.
    ASSERT_EQ(f_open(fs, &w, "/one_more", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // A remount drops the locks with the handles.
    ASSERT_EQ(f_mount(fs), FR_OK);
    EXPECT_EQ(f_unlink(fs, "/one_more"), FR_OK);
}

// Renaming over a file was a removal and then a rename: a cut in between lost the name.
TEST_P(Api, ReplaceSwitchesTheNameToTheNewDataInOneStep) {
    ASSERT_EQ(put_file(fs, "/old", std::string(3000, 'o')), FR_OK);
    ASSERT_EQ(put_file(fs, "/new", "new data"), FR_OK);
    // The count is taken while both files exist and before "/d" is made, which explains the two
    // terms of the check below.
    DWORD free0 = free_clusters();
    ASSERT_EQ(f_mkdir(fs, "/d"), FR_OK);
    EXPECT_EQ(f_replace(fs, "/d", "/old"), FR_DENIED);
    EXPECT_EQ(f_replace(fs, "/new", "/d"), FR_DENIED);
    FIL w;
    ASSERT_EQ(f_open(fs, &w, "/old", FA_WRITE), FR_OK);
    EXPECT_EQ(f_replace(fs, "/new", "/old"), FR_LOCKED);
    ASSERT_EQ(f_close(&w), FR_OK);
    ASSERT_EQ(f_replace(fs, "/new", "/old"), FR_OK);
    EXPECT_EQ(get_file(fs, "/old"), "new data");
    EXPECT_EQ(get_file(fs, "/new"), std::nullopt);
    // The division rounds up to whole clusters: 3000 bytes in 512-byte clusters give (3000 + 511)
    // / 512 = 6. The new data keeps its own cluster under the other name, so the count becomes
    // free0 - 1 + 6.
    DWORD cluster = fs->csize * fs->ssize, replaced = (3000 + cluster - 1) / cluster;
    EXPECT_EQ(free_clusters(), free0 - 1 + replaced) << "the replaced data's clusters are free (the directory took one)";
    ASSERT_EQ(f_replace(fs, "/old", "/fresh"), FR_OK) << "without a target it is a rename";
    EXPECT_EQ(get_file(fs, "/fresh"), "new data");
}

// Seeking past the end grew the file over freed clusters with their old bytes in the gap.
TEST_P(Api, AGapGrownBySeekingReadsAsZeros) {
    // Three clusters full of 'S' are written and freed so that stale data lies ready for reuse.
    // Any 'S' in the new file would show that the gap was not cleared.
    std::string old(3 * fs->csize * fs->ssize, 'S');
    ASSERT_EQ(put_file(fs, "/old", old), FR_OK);
    ASSERT_EQ(f_unlink(fs, "/old"), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/sparse", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // The seek goes to 1531 with 512-byte clusters. The three bytes written there end inside the
    // last cluster, so the gap covers two whole clusters and most of a third.
    ASSERT_EQ(f_lseek(&f, FSIZE_t(old.size() - 5)), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, "end", 3, &n), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(get_file(fs, "/sparse"), std::string(old.size() - 5, '\0') + "end");
}

TEST_P(Api, TimestampsComeFromTheClock) {
    // FAT stores seconds halved, so both times use even seconds and come back exactly. The date is
    // the upper 16 bits of the value and the time the lower 16.
    const DWORD t1 = fat_time(2022, 1, 2, 3, 4, 6), t2 = fat_time(2023, 12, 31, 23, 59, 58);
    test_fattime = t1;
    ASSERT_EQ(put_file(fs, "/f", "x"), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/d"), FR_OK);
    test_fattime = t2;
    FIL f;
    UINT bw;
    ASSERT_EQ(f_open(fs, &f, "/f", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    ASSERT_EQ(f_write(&f, "y", 1, &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    FILINFO fno;
    ASSERT_EQ(f_stat(fs, "/f", &fno), FR_OK);
    EXPECT_EQ(DWORD(fno.fdate) << 16 | fno.ftime, t2);
    // The directory must still show t1, since only "/f" was written after the clock moved.
    ASSERT_EQ(f_stat(fs, "/d", &fno), FR_OK);
    EXPECT_EQ(DWORD(fno.fdate) << 16 | fno.ftime, t1);
    FILINFO when{};
    when.fdate = WORD(t1 >> 16);
    when.ftime = WORD(t1);
    ASSERT_EQ(f_utime(fs, "/f", &when), FR_OK);
    ASSERT_EQ(f_stat(fs, "/f", &fno), FR_OK);
    EXPECT_EQ(DWORD(fno.fdate) << 16 | fno.ftime, t1);
    // The clock is a global shared by the tests, so it goes back to its default.
    test_fattime = fat_time(2021, 6, 15, 12, 34, 56);
}

// shown is the label expected after the attempt. A refused row must show the label of the last
// accepted row before it, so the order of the rows matters: three refusals in a row still show
// ELEVENCHARS.
struct LabelCase {
    const char* set;
    FRESULT result;
    const char* shown;
};

TEST_P(Api, Labels) {
    const LabelCase cases[] = {
        {"Quillon", FR_OK, "QUILLON"},
        {"MY DISK 01", FR_OK, "MY DISK 01"},
        {"ELEVENCHARS", FR_OK, "ELEVENCHARS"},
        {"TWELVECHARSX", FR_INVALID_NAME, "ELEVENCHARS"},
        {"bad.name", FR_INVALID_NAME, "ELEVENCHARS"},
        {" lead", FR_INVALID_NAME, "ELEVENCHARS"},
        {"café", FR_OK, "CAFÉ"},
        {"", FR_OK, ""},
        {"AGAIN", FR_OK, "AGAIN"},
    };
    char label[FF_LABEL_BUF];
    DWORD vsn = 0;
    ASSERT_EQ(f_getlabel(fs, label, &vsn), FR_OK);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(vsn, 0x51C0FFEEu);
    for (const LabelCase& c : cases) {
        EXPECT_EQ(f_setlabel(fs, c.set), c.result) << c.set;
        // Mounting again before reading makes the label come from the disk and not from state kept
        // by the mount.
        ASSERT_EQ(f_mount(fs), FR_OK);
        ASSERT_EQ(f_getlabel(fs, label, nullptr), FR_OK);
        EXPECT_STREQ(label, c.shown) << c.set;
    }
    // FAT keeps the label as an entry in the root directory, and the last row has just set one, so
    // the listing has an entry that it must skip.
    EXPECT_TRUE(tree_of(fs).empty()) << "the label is not a file";
}

// The row's name becomes the end of the test's name, such as Fat/Api.OpenModes/fat12. gtest
// accepts only letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Fat, Api, testing::ValuesIn(kinds),
                         [](const testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

// ---- the disk's status ----------------------------------------------------------------------

Volume small_volume() {
    // fs.drv points at the disk inside this local object, and returning the volume by value may
    // move it elsewhere. Callers therefore set fs.drv to their own v.disk before any other call.
    Volume v(2000);
    EXPECT_EQ(format(&v.fs, FM_ANY | FM_SFD), FR_OK);
    EXPECT_EQ(put_file(&v.fs, "/f", "data"), FR_OK);
    EXPECT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
    return v;
}

TEST(Protection, WriteProtectedDiskRefusesEveryChangeAndWritesNothing) {
    Volume v = small_volume();
    v.fs.drv = &v.disk;
    v.disk.status = STA_PROTECT;
    // Building the volume wrote sectors of its own. Clearing the counters here makes the zero at
    // the end speak for the refused calls alone.
    v.disk.reset_counts();
    FATFS* fs = &v.fs;
    FIL f;
    FILINFO when{};
    // The buffer holds a full sector, so its size gives f_mkfs no reason to refuse and the
    // protection has to be the cause.
    BYTE work[512];
    EXPECT_EQ(f_open(fs, &f, "/f", FA_WRITE), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(fs, &f, "/new", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(fs, "/e"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink(fs, "/f"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_rename(fs, "/f", "/g"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(fs, "X"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_utime(fs, "/f", &when), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkfs(fs, nullptr, work, sizeof work), FR_WRITE_PROTECTED);
    EXPECT_EQ(get_file(fs, "/f"), "data") << "reading goes on";
    EXPECT_EQ(v.disk.sectors_written, 0u);
}

// A handle opened while the disk was writable wrote on after the disk became protected.
TEST(Protection, AHandleOpenedBeforeTheProtectionCannotWrite) {
    Volume v = small_volume();
    v.fs.drv = &v.disk;
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/f", FA_WRITE), FR_OK);
    UINT n;
    // This write leaves the handle with a change still to be saved, which gives the close below
    // something that it must refuse to write.
    ASSERT_EQ(f_write(&f, "DA", 2, &n), FR_OK);
    v.disk.status = STA_PROTECT;
    v.disk.reset_counts();
    EXPECT_EQ(f_write(&f, "xx", 2, &n), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_truncate(&f), FR_WRITE_PROTECTED);
    // The file has four bytes, so a seek to 5000 would have to allocate clusters.
    EXPECT_EQ(f_lseek(&f, 5000), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_close(&f), FR_WRITE_PROTECTED) << "the pending change is not written";
    EXPECT_EQ(v.disk.sectors_written, 0u);
    // The close reported an error yet must have released its lock. Opening for writing again, now
    // that the disk is writable, would return FR_LOCKED otherwise.
    v.disk.status = 0;
    ASSERT_EQ(f_open(&v.fs, &f, "/f", FA_WRITE), FR_OK) << "the closed handle left no lock";
    ASSERT_EQ(f_close(&f), FR_OK);
}

TEST(Protection, UninitialisedDiskIsNotReady) {
    Volume v = small_volume();
    v.fs.drv = &v.disk;
    // The status changes only after the volume was built, so both a new mount and an open on the
    // existing one meet a disk that is no longer ready.
    v.disk.status = STA_NOINIT;
    EXPECT_EQ(f_mount(&v.fs), FR_NOT_READY);
    FIL f;
    EXPECT_EQ(f_open(&v.fs, &f, "/f", FA_READ), FR_NOT_READY);
}

TEST(Handles, HandlesOfAnEarlierMountAreRefused) {
    Volume v = small_volume();
    v.fs.drv = &v.disk;
    FIL f;
    DIR d;
    FILINFO fno;
    ASSERT_EQ(f_open(&v.fs, &f, "/f", FA_READ), FR_OK);
    ASSERT_EQ(f_opendir(&v.fs, &d, "/"), FR_OK);
    // The second mount is of the same unchanged volume. The handles are refused because of the
    // mount they belong to, not because the files differ.
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    char buf[4];
    UINT br;
    EXPECT_EQ(f_read(&f, buf, 4, &br), FR_INVALID_OBJECT);
    EXPECT_EQ(f_readdir(&d, &fno), FR_INVALID_OBJECT);
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);
    EXPECT_EQ(f_opendir(&v.fs, &d, "/f"), FR_NO_PATH) << "a file is not a directory";
    EXPECT_EQ(f_opendir(&v.fs, &d, "/missing"), FR_NO_PATH);
}

TEST(ClusterMap, MappedReadsMatchAndShortTablesAreReported) {
    Volume v(4000);
    ASSERT_EQ(format(&v.fs, FM_ANY | FM_SFD, 512), FR_OK);
    // Interleave two files so that each has many fragments.
    std::string a, b;
    FIL fa, fb;
    UINT bw;
    ASSERT_EQ(f_open(&v.fs, &fa, "/a", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_open(&v.fs, &fb, "/b", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // Each 512-byte write takes one cluster, and the two files take turns, so no two clusters of
    // "/a" are neighbours and it ends up in 20 fragments. Every block has its own seed, so a block
    // read from the wrong place does not match.
    for (int i = 0; i < 20; i++) {
        std::string pa = pattern(512, i), pb = pattern(512, 100 + i);
        ASSERT_EQ(f_write(&fa, pa.data(), 512, &bw), FR_OK);
        ASSERT_EQ(f_write(&fb, pb.data(), 512, &bw), FR_OK);
        a += pa;
        b += pb;
    }
    ASSERT_EQ(f_close(&fa), FR_OK);
    ASSERT_EQ(f_close(&fb), FR_OK);

    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/a", FA_READ), FR_OK);
    // The first element tells the layer how many elements the table has. When they are too few,
    // the same element comes back with the number needed: two for each fragment plus two, here 42.
    // The second table's 64 are enough.
    DWORD small[8] = {8};
    f.cltbl = small;
    EXPECT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_NOT_ENOUGH_CORE);
    EXPECT_EQ(small[0], 2u * 20 + 2) << "the size needed: 20 fragments";
    ASSERT_EQ(f_close(&f), FR_OK) << "a short table leaves the file usable";

    std::vector<DWORD> tbl(64);
    tbl[0] = DWORD(tbl.size());
    ASSERT_EQ(f_open(&v.fs, &f, "/a", FA_READ), FR_OK);
    f.cltbl = tbl.data();
    // CREATE_LINKMAP is a request to build the table, not a position. The table has to be attached
    // to the open handle before this call.
    ASSERT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_OK);
    v.disk.reset_counts();
    // The reads of up to 700 bytes touch 2, 2, 2 and 1 data sectors, 7 in all, so the limit of 8
    // leaves almost no room for FAT reads. The second offset lies before the first because going
    // back is where an unmapped seek must follow the chain from the start.
    for (FSIZE_t at : {FSIZE_t(9000), FSIZE_t(10), FSIZE_t(5120), FSIZE_t(512 * 19 + 3)}) {
        ASSERT_EQ(f_lseek(&f, at), FR_OK);
        char buf[700];
        UINT br;
        ASSERT_EQ(f_read(&f, buf, sizeof buf, &br), FR_OK);
        EXPECT_EQ(std::string(buf, br), a.substr(at, sizeof buf)) << at;
    }
    EXPECT_LE(v.disk.sectors_read, 8u) << "mapped seeks read no FAT sectors";
    ASSERT_EQ(f_close(&f), FR_OK);
}

// ---- volume creation ---------------------------------------------------------------------------

struct MkfsCase {
    const char* name;
    LBA_t sectors;
    BYTE fmt;
    // In bytes; 0 leaves the choice to f_mkfs.
    DWORD au_size;
    FRESULT result;
    BYTE type;
    // In sectors, unlike au_size: 16384 bytes asked for become 32. Rows that expect a refusal put
    // 0 here and in type, and neither is compared.
    WORD csize;
};

class Mkfs : public testing::TestWithParam<MkfsCase> {};

TEST_P(Mkfs, ChoosesTypeAndClusterBySize) {
    const MkfsCase& c = GetParam();
    Volume v;
    // The disk is sparse because the largest row has 16777216 sectors, 8 GiB, which a plain image
    // would have to hold in memory.
    v.disk = RamDisk::sparse_disk(c.sectors);
    v.attach(0);
    ASSERT_EQ(format(&v.fs, c.fmt, c.au_size), c.result);
    if (c.result != FR_OK) return;
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    EXPECT_EQ(v.fs.fs_type, c.type);
    EXPECT_EQ(v.fs.csize, c.csize);
    // With FM_SFD the volume starts at sector 0. Without it a partition table comes first and the
    // volume begins at sector 63.
    EXPECT_EQ(v.fs.volbase, (c.fmt & FM_SFD) ? 0u : 63u);
    EXPECT_FALSE(v.disk.out_of_range);
}

// The refusals follow from FAT's cluster limits. 16777216 sectors make 131072 clusters even at 128
// sectors each, too many for FAT16, while 8192 sectors cannot give the 65525 clusters that FAT32
// needs even at one sector each.
constexpr MkfsCase mkfs_cases[] = {
    {"internal_drive_504k", 1008, FM_ANY | FM_SFD, 0, FR_OK, FS_FAT12, 1},
    {"floppy_1440k", 2880, FM_ANY | FM_SFD, 0, FR_OK, FS_FAT12, 1},
    {"card_4m", 8192, FM_ANY | FM_SFD, 0, FR_OK, FS_FAT12, 2},
    {"card_64m", 131072, FM_ANY | FM_SFD, 0, FR_OK, FS_FAT16, 4},
    {"card_256m_with_table", 524288, FM_ANY, 0, FR_OK, FS_FAT16, 8},
    {"card_1g", 2097152, FM_ANY | FM_SFD, 0, FR_OK, FS_FAT32, 8},
    {"card_1g_fat16_asked", 2097152, FM_FAT | FM_SFD, 0, FR_OK, FS_FAT16, 32},
    {"card_8g_fat16_asked", 16777216, FM_FAT | FM_SFD, 0, FR_MKFS_ABORTED, 0, 0},
    {"fat32_asked_on_4m", 8192, FM_FAT32 | FM_SFD, 0, FR_MKFS_ABORTED, 0, 0},
    {"cluster_size_asked", 131072, FM_ANY | FM_SFD, 16384, FR_OK, FS_FAT16, 32},
    {"cluster_size_not_power_of_two", 8192, FM_ANY | FM_SFD, 3072, FR_INVALID_PARAMETER, 0, 0},
    {"too_small", 20, FM_ANY | FM_SFD, 0, FR_MKFS_ABORTED, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Fat, Mkfs, testing::ValuesIn(mkfs_cases),
                         [](const testing::TestParamInfo<MkfsCase>& p) { return std::string(p.param.name); });

TEST(MkfsLayout, DataAreaFollowsTheEraseBlockAndWorkBufferIsChecked) {
    Volume v(131072);
    // This is the disk's answer for its erase block, in sectors. f_mkfs must place the start of
    // the data area on a multiple of it.
    v.disk.block_size = 64;
    ASSERT_EQ(format(&v.fs, FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    EXPECT_EQ(v.fs.database % 64, 0u);
    // Half a sector is too small a work buffer for f_mkfs on a disk with 512-byte sectors.
    BYTE work[256];
    EXPECT_EQ(f_mkfs(&v.fs, nullptr, work, sizeof work), FR_NOT_ENOUGH_CORE);
}

}  // namespace
