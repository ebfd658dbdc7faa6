// Whole-file and whole-tree helpers over the FAT layer's calls.
#include "tests/fat/fs_helpers.h"

#include <vector>

// Moves whole files, directory trees and test content through the FAT layer, so that a test can
// compare a volume with what it should hold. Writing and reading a file each open, transfer and
// close in one call. A write that reports success but stores fewer bytes, as on a full volume,
// becomes FR_DENIED, and a write error outranks one from closing. Listing a tree recurses by
// directory and fetches each file with the reading helper.
FRESULT put_file(FATFS* fs, const std::string& path, const std::string& data) {
    FIL f;
    FRESULT res = f_open(fs, &f, path.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
    if (res != FR_OK) return res;
    UINT bw = 0;
    res = f_write(&f, data.data(), UINT(data.size()), &bw);
    FRESULT closed = f_close(&f);
    if (res == FR_OK && bw != data.size()) res = FR_DENIED;
    return res != FR_OK ? res : closed;
}

std::optional<std::string> get_file(FATFS* fs, const std::string& path) {
    FIL f;
    if (f_open(fs, &f, path.c_str(), FA_READ) != FR_OK) return std::nullopt;
    std::string data(f_size(&f), '\0');
    UINT br = 0;
    FRESULT res = f_read(&f, data.data(), UINT(data.size()), &br);
    if (f_close(&f) != FR_OK || res != FR_OK || br != data.size()) return std::nullopt;
    return data;
}

static void walk(FATFS* fs, const std::string& dir, const std::string& prefix,
                 std::map<std::string, std::string>& out) {
    DIR d;
    // An unreadable directory becomes an entry of its own, so it cannot pass for an empty one in a
    // comparison.
    if (f_opendir(fs, &d, dir.c_str()) != FR_OK) {
        out[prefix + "<unreadable>"] = "";
        return;
    }
    // Names are gathered first and the directory closed before descending, so only one directory
    // is open at a time however deep the tree goes.
    std::vector<std::pair<std::string, bool>> names;
    FILINFO fno;
    while (f_readdir(&d, &fno) == FR_OK && fno.fname[0]) {
        names.emplace_back(fno.fname, (fno.fattrib & AM_DIR) != 0);
    }
    (void)f_closedir(&d);
    for (const auto& [name, is_dir] : names) {
        std::string path = dir == "/" ? "/" + name : dir + "/" + name;
        if (is_dir) {
            out[prefix + name + "/"] = "";
            walk(fs, path, prefix + name + "/", out);
        } else {
            out[prefix + name] = get_file(fs, path).value_or("<unreadable>");
        }
    }
}

std::map<std::string, std::string> tree_of(FATFS* fs, const std::string& dir) {
    std::map<std::string, std::string> out;
    walk(fs, dir, "", out);
    return out;
}

FRESULT format(FATFS* fs, BYTE fmt, DWORD au_size) {
    MKFS_PARM opt{fmt, 0, 0, 0, au_size};
    BYTE work[FF_MAX_SS];
    return f_mkfs(fs, &opt, work, sizeof work);
}

std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    // Xorshift generator: the same seed repeats the same bytes. The state must not start at zero,
    // since the shifts would keep it there.
    uint32_t x = 2463534242u ^ seed;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        s[i] = char(x);
    }
    return s;
}
