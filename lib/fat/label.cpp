// Volume labels: the label entry of the root directory, kept equal to the label field of the
// boot sector (and of its FAT32 backup) so that every reader shows the same name. Labels are up
// to 11 characters of code page 437, stored in upper case.
#include "lib/fat/fat_internal.h"

namespace fat {

static const BYTE no_label[11] = {'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};

// Turns UTF-8 text into the 11 stored bytes, padded with spaces. A sequence cut short by the
// terminator is refused, because a zero byte fails the continuation test, so reading never passes
// the end of the string. *empty is set only on success.
static FRESULT parse_label(const char* label, BYTE* name, bool* empty) {
    memset(name, ' ', 11);
    UINT n = 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(label);
    while (*p) {
        DWORD c = *p++;
        if (c >= 0x80) {  // two- and three-byte UTF-8 only: code page 437 lies below U+10000
            UINT extra = c >= 0xE0 ? 2 : 1;
            // A lead byte below 0xC2 is a stray continuation byte or an overlong form, and 0xF0 or
            // above starts a four-byte sequence. For 0xC3 0xA9, c becomes 0x03 and the loop yields
            // 0x03 << 6 | 0x29 = 0xE9.
            if (c < 0xC2 || c >= 0xF0) return FR_INVALID_NAME;
            c &= extra == 2 ? 0x0F : 0x1F;
            for (UINT i = 0; i < extra; i++, p++) {
                if ((*p & 0xC0) != 0x80) return FR_INVALID_NAME;
                c = c << 6 | (*p & 0x3F);
            }
        }
        BYTE oem;
        // The length test comes before trimming, so a twelfth character is refused even when it is
        // a space.
        if (n >= 11 || !label_char(WCHAR(c), &oem)) return FR_INVALID_NAME;
        name[n++] = oem;
    }
    while (n > 0 && name[n - 1] == ' ') n--;
    if (name[0] == ' ' && n > 0) return FR_INVALID_NAME;  // a label cannot start with a space
    // 0xE5 as first byte would mark the entry deleted, so it is stored as 0x05; f_getlabel turns
    // it back.
    if (name[0] == DDEM) name[0] = 0x05;
    *empty = n == 0;
    return FR_OK;
}

static FRESULT set_boot_label(FATFS* fs, LBA_t sect, const BYTE* name) {
    FRESULT res = move_window(fs, sect);
    if (res != FR_OK) return res;
    bool fat32 = fs->fs_type == FS_FAT32;
    if (fs->win[fat32 ? bpb::bootsig32 : bpb::bootsig16] != 0x29) return FR_OK;  // no label field
    memcpy(fs->win + (fat32 ? bpb::label32 : bpb::label16), name, 11);
    fs->wflag = 1;
    return FR_OK;
}

static FRESULT set_boot_labels(FATFS* fs, const BYTE* name) {
    FRESULT res = move_window(fs, fs->volbase);
    if (res != FR_OK) return res;
    WORD backup = fs->fs_type == FS_FAT32 ? ld16(fs->win + bpb::bkboot) : 0;
    res = set_boot_label(fs, fs->volbase, name);
    // The backup number comes from the disk and is used only while it points into the reserved
    // sectors; a larger one would put the label into the FAT or the data. Zero means there is no
    // backup.
    if (res == FR_OK && backup > 0 && fs->volbase + backup < fs->fatbase) {
        res = set_boot_label(fs, fs->volbase + backup, name);
    }
    return res;
}

// Expects dj where dir_read left it, with that call's result in found. Removing a label that does
// not exist succeeds without touching the directory.
static FRESULT write_label_entry(DIR* dj, FRESULT found, const BYTE* name, bool empty) {
    FATFS* fs = dj->fs;
    if (found == FR_NO_FILE) {
        if (empty) return FR_OK;
        FRESULT res = dir_alloc(dj, 1);
        if (res != FR_OK) return res;
        memset(dir_entry(dj), 0, SZDIRE);
    } else if (found != FR_OK) {
        return found;
    }
    BYTE* e = dir_entry(dj);
    if (empty) {
        e[de::name] = DDEM;
    } else {
        memcpy(e, name, 11);
        e[de::attr] = AM_VOL;
        stamp_entry(e, get_fattime(), false);
    }
    fs->wflag = 1;
    return FR_OK;
}

}  // namespace fat

using namespace fat;

// Either output pointer may be null. A root without a label entry gives an empty string, not an
// error.
FRESULT f_getlabel(FATFS* fs, TCHAR* label, DWORD* vsn) {
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    if (label) {
        DIR dj{};
        dj.fs = fs;
        res = dir_sdi(&dj, 0);
        if (res == FR_OK) res = dir_read(&dj, true);
        label[0] = 0;
        if (res == FR_OK) {
            const BYTE* e = dir_entry(&dj);
            WCHAR text[11];
            UINT n = 0;
            for (UINT i = 0; i < 11; i++) text[i] = oem_to_unicode(i == 0 && e[0] == 0x05 ? DDEM : e[i]);
            for (n = 11; n > 0 && text[n - 1] == ' '; n--) {}
            (void)utf16_to_utf8(text, n, label, FF_LABEL_BUF);
        } else if (res != FR_NO_FILE) {
            return res;
        }
    }
    if (vsn) {
        res = move_window(fs, fs->volbase);
        if (res != FR_OK) return res;
        *vsn = ld32(fs->win + (fs->fs_type == FS_FAT32 ? bpb::volid32 : bpb::volid16));
    }
    return FR_OK;
}

FRESULT f_setlabel(FATFS* fs, const TCHAR* label) {
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    BYTE name[11];
    bool empty;
    res = parse_label(label, name, &empty);
    if (res != FR_OK) return res;
    DIR dj{};
    dj.fs = fs;
    res = dir_sdi(&dj, 0);
    // dir_read finishes before write_label_entry starts, so dj already stands on the label entry
    // if there is one. The boot sectors follow only if this step succeeds: a failed allocation
    // leaves their label unchanged.
    if (res == FR_OK) res = write_label_entry(&dj, dir_read(&dj, true), name, empty);
    if (res == FR_OK) res = set_boot_labels(fs, empty ? no_label : name);
    return res == FR_OK ? sync_fs(fs) : res;
}
