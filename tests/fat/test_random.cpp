// A seeded random run of tree and file operations (create, write, append, seek, truncate, rename
// across directories, delete, mkdir, rmdir, and a handle kept open across the others), checked
// after every step against a model of the tree in memory, and at the end by fsck.fat and mtools.
// Small volumes make the run hit a full disk and a full root directory too.
#include "tests/fat/fs_helpers.h"
#include "tests/fat/peer_tools.h"
#include "tests/fat/ram_disk.h"

#include <gtest/gtest.h>

#include <random>
#include <strings.h>
#include <vector>

namespace {

using Tree = std::map<std::string, std::string>;  // the layout of tree_of()

struct RunCase {
    const char* name;
    LBA_t sectors;
    BYTE fmt;
    DWORD au_size;
    unsigned seed;
    int steps;
};

// Seeds are fixed, so the same build repeats the same run. 700 sectors hold 358400 bytes, few
// enough for files of up to 8999 bytes to fill the volume and reach the branches for FR_DENIED and
// short writes.
constexpr RunCase run_cases[] = {
    {"fat12_nearly_full", 700, FM_FAT | FM_SFD, 512, 1, 1500},
    {"fat12_large_clusters", 4000, FM_FAT | FM_SFD, 4096, 2, 1200},
    {"fat16", 20000, FM_FAT | FM_SFD, 512, 3, 1200},
    {"fat32", 70000, FM_FAT32 | FM_SFD, 512, 4, 1200},
};

// With ten names, operations often meet an existing entry, which the overwrite and FR_EXIST
// branches need. No two names differ only in case.
const char* const names[] = {"a", "B.TXT", "c.dat", "Long File Name.text", "Sub Directory",
                             "Ünïcode", "x y z", "data.bin", "Name With Many Words In It.md", "q"};

// Operations act on the volume first and then make the same change to model_, or check the refusal
// and leave model_ alone. The caller runs step() and check() in turn, and finish() before it
// unmounts, since a file may still be held open.
class OperationRun {
public:
    OperationRun(FATFS* fs, unsigned seed) : fs_(fs), rng_(seed) {}

    void step() {
        switch (pick(11)) {
        case 0: create(); break;
        case 1: write_at(false); break;
        case 2: write_at(true); break;
        case 3: truncate(); break;
        case 4: rename(); break;
        case 5: unlink_file(); break;
        case 6: case 7: mkdir(); break;
        case 8: rmdir(); break;
        default: handle_op(); break;
        }
    }

    void check(int n) {
        if (open_) {
            // tree_of() reads by path, so size and data still pending in the open handle must
            // reach the volume before the trees are compared.
            ASSERT_EQ(f_sync(&held_), FR_OK);
        }
        ASSERT_EQ(tree_of(fs_), model_) << "after step " << n << ": " << last_;
    }

    void finish() {
        if (open_) {
            ASSERT_EQ(f_close(&held_), FR_OK);
        }
        open_ = false;
    }

    const Tree& model() const { return model_; }

private:
    // The upper bound is inclusive, and n must be at least 1, since 0 - 1 wraps to the largest
    // size_t. Callers test for an empty list first or pass a size plus one.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    static std::string path_of(const std::string& key) {
        return "/" + (key.back() == '/' ? key.substr(0, key.size() - 1) : key);
    }
    static bool is_dir(const std::string& key) { return key.back() == '/'; }

    std::vector<std::string> keys(bool dirs) const {
        std::vector<std::string> out;
        for (const auto& [k, v] : model_) {
            if (is_dir(k) == dirs) out.push_back(k);
        }
        return out;
    }
    // The index one past the list stands for the root, returned as "". Other results keep their
    // trailing slash, so dir + name is a complete path.
    std::string random_dir() {
        auto d = keys(true);
        size_t i = pick(d.size() + 1);
        return i == d.size() ? "" : d[i];
    }
    std::string random_name() { return names[pick(std::size(names))]; }
    bool held(const std::string& key) const { return open_ && key == held_key_; }
    // False means that there is no file or that the one drawn is the held file, which must not be
    // changed behind its open handle. The key may be set even then.
    bool random_file(std::string* key) {
        auto f = keys(false);
        if (f.empty()) return false;
        *key = f[pick(f.size())];
        return !held(*key);
    }
    // The key an object "dir + name" has in the model, if it exists under any case.
    const std::string* existing(const std::string& dir, const std::string& name) const {
        // The slash is dropped before comparing, so a file and a directory of the same name clash,
        // as they do on the volume. The pointer refers to a key inside model_ and holds only until
        // that entry is erased.
        for (const auto& [k, v] : model_) {
            std::string base = is_dir(k) ? k.substr(0, k.size() - 1) : k;
            if (strcasecmp(base.c_str(), (dir + name).c_str()) == 0 && base.size() == (dir + name).size()) {
                return &k;
            }
        }
        return nullptr;
    }

    void create() {
        std::string dir = random_dir(), name = random_name();
        const std::string* ex = existing(dir, name);
        last_ = "create " + dir + name;
        if (ex && held(*ex)) return;
        std::string data = pattern(pick(3) ? pick(1200) : pick(9000), unsigned(rng_()));
        FIL f;
        FRESULT res = f_open(fs_, &f, path_of(dir + name).c_str(), FA_WRITE | FA_CREATE_ALWAYS);
        if (ex && is_dir(*ex)) {
            EXPECT_EQ(res, FR_DENIED) << last_;
            return;
        }
        if (res == FR_DENIED && !ex) return;  // the directory cannot grow: nothing was made
        ASSERT_EQ(res, FR_OK) << last_;
        UINT bw;
        ASSERT_EQ(f_write(&f, data.data(), UINT(data.size()), &bw), FR_OK) << last_;
        ASSERT_EQ(f_close(&f), FR_OK) << last_;
        // A full volume makes f_write() return FR_OK with bw below the size asked for, so only the
        // first bw bytes enter the model. Overwriting keeps the stored spelling of the name, hence
        // the key from ex.
        model_[ex ? *ex : dir + name] = data.substr(0, bw);
    }

    void write_at(bool append) {
        std::string key;
        if (!random_file(&key)) return;
        std::string& content = model_[key];
        FIL f;
        ASSERT_EQ(f_open(fs_, &f, path_of(key).c_str(), append ? FA_WRITE | FA_OPEN_APPEND : FA_WRITE), FR_OK);
        // The position lies between 0 and the size, both included, so the write never leaves a gap
        // of undefined bytes.
        FSIZE_t at = append ? content.size() : pick(content.size() + 1);
        last_ = "write " + key + " at " + std::to_string(at);
        ASSERT_EQ(f_lseek(&f, at), FR_OK);
        std::string data = pattern(pick(2000), unsigned(rng_()));
        UINT bw;
        ASSERT_EQ(f_write(&f, data.data(), UINT(data.size()), &bw), FR_OK) << last_;
        ASSERT_EQ(f_close(&f), FR_OK);
        // With 100 bytes of content, at = 80 and bw = 50, the string grows to 130 and bytes 80 to
        // 129 are replaced.
        if (content.size() < at + bw) content.resize(at + bw);
        content.replace(at, bw, data, 0, bw);
    }

    void truncate() {
        std::string key;
        if (!random_file(&key)) return;
        std::string& content = model_[key];
        FSIZE_t at = pick(content.size() + 1);
        last_ = "truncate " + key + " at " + std::to_string(at);
        FIL f;
        ASSERT_EQ(f_open(fs_, &f, path_of(key).c_str(), FA_WRITE), FR_OK);
        ASSERT_EQ(f_lseek(&f, at), FR_OK);
        ASSERT_EQ(f_truncate(&f), FR_OK);
        ASSERT_EQ(f_close(&f), FR_OK);
        content.resize(at);
    }

    void rename() {
        if (model_.empty()) return;
        auto it = std::next(model_.begin(), long(pick(model_.size())));
        std::string src = it->first;
        std::string dir = random_dir(), name = random_name();
        last_ = "rename " + src + " to " + dir + name;
        // The held file must not change its path, neither by its own rename nor through a
        // directory above it, because held_key_ would no longer match a key in model_.
        if (open_ && (held(src) || (is_dir(src) && held_key_.rfind(src, 0) == 0))) return;
        // A directory's src ends in a slash, so the prefix test catches the directory itself and
        // everything below it, but not a neighbour that merely begins the same: "a/" is no prefix
        // of "ab/".
        bool into_itself = is_dir(src) && (dir + "/").rfind(src, 0) == 0;
        const std::string* ex = existing(dir, name);
        FRESULT res = f_rename(fs_, path_of(src).c_str(), path_of(dir + name).c_str());
        // An existing target is checked before into_itself, so moving "q/" onto an existing "q/a"
        // must give FR_EXIST. Renaming an entry to its own name passes on and must succeed.
        if (ex && *ex != src) {
            EXPECT_EQ(res, FR_EXIST) << last_;
            return;
        }
        if (into_itself) {
            EXPECT_EQ(res, FR_INVALID_NAME) << last_;
            return;
        }
        if (res == FR_DENIED) return;  // the target directory is full
        ASSERT_EQ(res, FR_OK) << last_;
        std::string dst = dir + name + (is_dir(src) ? "/" : "");
        // Renamed entries wait in moved until the loop ends, so it cannot meet them again. If "q/"
        // moves to "x y z/", "q/a" becomes "x y z/a"; a file moves only its own key.
        Tree moved;
        for (auto i = model_.begin(); i != model_.end();) {
            if (i->first.rfind(src, 0) == 0 && (i->first == src || is_dir(src))) {
                moved[dst + i->first.substr(src.size())] = i->second;
                i = model_.erase(i);
            } else {
                ++i;
            }
        }
        model_.insert(moved.begin(), moved.end());
    }

    void unlink_file() {
        std::string key;
        if (!random_file(&key)) return;
        last_ = "unlink " + key;
        ASSERT_EQ(f_unlink(fs_, path_of(key).c_str()), FR_OK) << last_;
        model_.erase(key);
    }

    void mkdir() {
        std::string dir = random_dir(), name = random_name();
        last_ = "mkdir " + dir + name;
        FRESULT res = f_mkdir(fs_, path_of(dir + name).c_str());
        if (existing(dir, name)) {
            EXPECT_EQ(res, FR_EXIST) << last_;
            return;
        }
        if (res == FR_DENIED) return;  // volume or directory full
        ASSERT_EQ(res, FR_OK) << last_;
        model_[dir + name + "/"] = "";
    }

    void rmdir() {
        auto d = keys(true);
        if (d.empty()) return;
        std::string key = d[pick(d.size())];
        last_ = "rmdir " + key;
        // In map order the contents of a directory directly follow its own key, so the next key is
        // enough to decide: after "q/" comes "q/a" if it exists. A directory containing the held
        // file is never empty, so it needs no extra check.
        bool empty = std::next(model_.find(key)) == model_.end() ||
                     std::next(model_.find(key))->first.rfind(key, 0) != 0;
        FRESULT res = f_unlink(fs_, path_of(key).c_str());
        EXPECT_EQ(res, empty ? FR_OK : FR_DENIED) << last_;
        if (res == FR_OK) model_.erase(key);
    }

    // A handle that stays open while other operations move the window around.
    void handle_op() {
        if (!open_) {
            if (!random_file(&held_key_)) return;
            last_ = "hold " + held_key_;
            ASSERT_EQ(f_open(fs_, &held_, path_of(held_key_).c_str(), FA_READ | FA_WRITE), FR_OK);
            open_ = true;
            return;
        }
        std::string& content = model_[held_key_];
        FSIZE_t at = pick(content.size() + 1);
        ASSERT_EQ(f_lseek(&held_, at), FR_OK);
        // One call in four closes the handle; the others split evenly between reading and writing.
        if (pick(4) == 0) {
            last_ = "close " + held_key_;
            ASSERT_EQ(f_close(&held_), FR_OK);
            open_ = false;
        } else if (pick(2)) {
            char buf[700];
            UINT br;
            ASSERT_EQ(f_read(&held_, buf, sizeof buf, &br), FR_OK);
            // Both sides stop at the end of the file: reading 700 bytes from position 600 of 1000
            // gives 400, and substr() cuts the same.
            ASSERT_EQ(std::string(buf, br), content.substr(at, sizeof buf)) << "held read " << held_key_;
        } else {
            last_ = "held write " + held_key_ + " at " + std::to_string(at);
            std::string data = pattern(1 + pick(1500), unsigned(rng_()));
            UINT bw;
            ASSERT_EQ(f_write(&held_, data.data(), UINT(data.size()), &bw), FR_OK);
            if (content.size() < at + bw) content.resize(at + bw);
            content.replace(at, bw, data, 0, bw);
        }
    }

    FATFS* fs_;
    std::mt19937 rng_;
    Tree model_;
    // held_ and held_key_ describe an open file only while open_ is true.
    FIL held_{};
    std::string held_key_, last_;
    bool open_ = false;
};

class RandomRun : public testing::TestWithParam<RunCase> {};

TEST_P(RandomRun, MatchesTheModelAfterEveryStepAndEndsClean) {
    const RunCase& c = GetParam();
    Volume v(c.sectors);
    ASSERT_EQ(format(&v.fs, c.fmt, c.au_size), FR_OK);
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    OperationRun ops(&v.fs, c.seed);
    // Stopping at the first failure keeps last_ at the operation that caused it and spares later
    // steps a model that no longer fits.
    for (int i = 0; i < c.steps && !HasFailure(); i++) {
        ops.step();
        ops.check(i);
    }
    ops.finish();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(f_umount(&v.fs), FR_OK);
    // Mounting again makes the layer read the tree from the disk rather than rely on what it held
    // in memory.
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    EXPECT_EQ(tree_of(&v.fs), ops.model()) << "after remounting";
    TempDir tmp;
    std::string image = tmp.file("run.img");
    ASSERT_TRUE(v.disk.save(image));
    EXPECT_EQ(fsck_complaints(image), "");
    EXPECT_EQ(mtools_tree(image), ops.model());
    EXPECT_FALSE(v.disk.out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Fat, RandomRun, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

}  // namespace
