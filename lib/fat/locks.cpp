// Open-file locks: which files are open for writing, so that such a file is never removed,
// renamed, emptied by another open or opened for writing a second time. Its handle writes the
// file's directory entry and clusters at every sync: after a removal or rename it would
// write into an entry and clusters that now belong to another file, and two writers of one
// file each grow their own chain and leak the other's. Readers never write, so they are not
// counted: a file may be read while it is written, and removed while it is read.
//
// A file is known by its volume, the mount generation and its directory entry's place
// (sector and offset), which no other object has while the file exists. The table is static
// and small; entries of an earlier mount count as free.
#include "lib/fat/fat_internal.h"

namespace fat {
namespace {

struct Lock {
    FATFS* fs;  // null: free
    WORD id;    // the mount generation the entry belongs to
    WORD ofs;
    LBA_t sect;
};

Lock locks[QLN_FAT_LOCKS];

Lock* find(const FATFS* fs, LBA_t sect, UINT ofs) {
    for (Lock& l : locks) {
        if (l.fs == fs && l.id == fs->id && l.sect == sect && l.ofs == ofs) return &l;
    }
    return nullptr;
}

Lock* free_slot(const FATFS* fs) {
    for (Lock& l : locks) {
        if (!l.fs || (l.fs == fs && l.id != fs->id)) return &l;
    }
    return nullptr;
}

}  // namespace

FRESULT lock_check(const FATFS* fs, LBA_t sect, UINT ofs) {
    if (find(fs, sect, ofs)) return FR_LOCKED;
    return free_slot(fs) ? FR_OK : FR_TOO_MANY_OPEN_FILES;
}

bool lock_held(const FATFS* fs, LBA_t sect, UINT ofs) { return find(fs, sect, ofs) != nullptr; }

void lock_take(FATFS* fs, LBA_t sect, UINT ofs) {
    Lock* l = free_slot(fs);  // lock_check made sure there is one
    *l = Lock{fs, fs->id, WORD(ofs), sect};
}

void lock_release(const FIL* fp) {
    Lock* l = find(fp->fs, fp->dir_sect, fp->dir_ofs);
    if (l) l->fs = nullptr;
}

void lock_clear(const FATFS* fs) {
    for (Lock& l : locks) {
        if (l.fs == fs) l.fs = nullptr;
    }
}

}  // namespace fat
