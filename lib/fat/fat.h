// The FAT12/16/32 filesystem layer: volume records, file and directory handles, result codes,
// and the calls the firmware makes, with the disk callbacks it must provide.
//
// Invariants: the library allocates nothing; the caller owns every FATFS, FIL, DIR and FILINFO.
// Each volume has one sector window (`win`, holding sector `winsect`) through which all metadata
// and partial-sector file data pass; whole sectors of file data go straight to the caller's buffer.
// Every on-disk number is range-checked before use, so a damaged volume yields FR_INT_ERR or
// FR_NO_FILESYSTEM, never an access outside the volume. Calls on one volume must not overlap.
// Names are UTF-8; long names are stored as UTF-16 with their 8.3 alias. Limits: 255 UTF-16
// units a name, sectors of 512 to QLN_FAT_MAX_SS bytes, files below 4 GiB.
#pragma once

#include <stddef.h>
#include <stdint.h>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using WCHAR = uint16_t;
using TCHAR = char;
using LBA_t = DWORD;    // sector number on the disk
using FSIZE_t = DWORD;  // file size and position

#ifndef QLN_FAT_MAX_SS
#define QLN_FAT_MAX_SS 512  // largest sector size a volume may have; the window is this big
#endif
constexpr UINT FF_MAX_SS = QLN_FAT_MAX_SS;
static_assert(FF_MAX_SS >= 512 && FF_MAX_SS <= 4096 && (FF_MAX_SS & (FF_MAX_SS - 1)) == 0,
    "sector size must be a power of two between 512 and 4096");
#ifndef QLN_FAT_LOCKS
#define QLN_FAT_LOCKS 16  // files open at once on all volumes together
#endif
constexpr UINT FF_MAX_LFN = 255;   // UTF-16 units in a long name
constexpr UINT FF_LFN_BUF = 255;   // UTF-8 bytes of FILINFO::fname without its terminator
constexpr UINT FF_SFN_BUF = 12;    // "NAME.EXT" without its terminator
constexpr UINT FF_LABEL_BUF = 34;  // f_getlabel output: 11 characters of up to 3 UTF-8 bytes, NUL

// ---- results ---------------------------------------------------------------------------
enum FRESULT : uint8_t {
    FR_OK = 0,
    FR_DISK_ERR,            // the disk callback failed
    FR_INT_ERR,             // a structure on the volume is inconsistent (bad chain, bad entry)
    FR_NOT_READY,           // the disk reports STA_NOINIT
    FR_NO_FILE,             // the last path component does not exist
    FR_NO_PATH,             // a directory on the path does not exist
    FR_INVALID_NAME,        // the name is malformed or names no object ("", "/", ".")
    FR_DENIED,              // refused: read-only entry, non-empty directory, volume or directory full
    FR_EXIST,               // the target already exists
    FR_INVALID_OBJECT,      // the handle is closed or belongs to an earlier mount
    FR_WRITE_PROTECTED,     // the disk reports STA_PROTECT (or refused a write)
    FR_INVALID_DRIVE,
    FR_NOT_ENABLED,         // the volume record was never set up
    FR_NO_FILESYSTEM,       // no valid FAT volume was found
    FR_MKFS_ABORTED,        // f_mkfs cannot lay out a volume of the requested kind
    FR_TIMEOUT,
    FR_LOCKED,              // the file is open: it cannot be removed, renamed or opened for writing
    FR_NOT_ENOUGH_CORE,     // a caller buffer is too small
    FR_TOO_MANY_OPEN_FILES, // the table of open files (QLN_FAT_LOCKS) is full
    FR_INVALID_PARAMETER,
};

// ---- disk callbacks ----------------------------------------------------------------------
using DSTATUS = BYTE;
constexpr DSTATUS STA_NOINIT = 0x01;   // the device did not initialise
constexpr DSTATUS STA_NODISK = 0x02;
constexpr DSTATUS STA_PROTECT = 0x04;  // writes are refused with FR_WRITE_PROTECTED

enum DRESULT : uint8_t { RES_OK = 0, RES_ERROR, RES_WRPRT, RES_NOTRDY, RES_PARERR };

// disk_ioctl commands; `buf` points at the type named.
constexpr BYTE CTRL_SYNC = 0;         // finish pending writes
constexpr BYTE GET_SECTOR_COUNT = 1;  // LBA_t: sectors on the disk
constexpr BYTE GET_SECTOR_SIZE = 2;   // WORD: bytes a sector (512 when not answered)
constexpr BYTE GET_BLOCK_SIZE = 3;    // DWORD: erase block in sectors (f_mkfs aligns to it)
constexpr BYTE CTRL_TRIM = 4;
constexpr BYTE IOCTL_INIT = 5;        // DSTATUS: initialise, answer the status
constexpr BYTE IOCTL_STATUS = 6;      // DSTATUS: current status (asked before every change)

// Provided by the user of the library. `drv` is FATFS::drv of the volume.
DRESULT disk_read(void* drv, BYTE* buf, LBA_t sector, UINT count);
DRESULT disk_write(void* drv, const BYTE* buf, LBA_t sector, UINT count);
DRESULT disk_ioctl(void* drv, BYTE cmd, void* buf);
DWORD get_fattime(void);  // (year-1980)<<25 | month<<21 | day<<16 | hour<<11 | min<<5 | sec/2
DWORD make_volid(void);   // serial number for a volume f_mkfs creates

// ---- records ------------------------------------------------------------------------------
constexpr BYTE FS_FAT12 = 1, FS_FAT16 = 2, FS_FAT32 = 3;

struct FATFS {
    void* drv;         // set by the caller: handed back to the disk callbacks
    BYTE part;         // set by the caller: 0 = whole disk or first FAT partition, 1-4 = MBR entry
    BYTE fs_type;      // 0 while not mounted, else FS_FAT12/16/32
    BYTE n_fats;       // 1 or 2 copies of the FAT
    BYTE wflag;        // the window differs from the disk
    BYTE fsi_flag;     // the FAT32 free-space record needs writing
    WORD id;           // mount generation: handles from an earlier mount are refused
    WORD ssize;        // bytes a sector
    WORD csize;        // sectors a cluster
    WORD n_rootdir;    // entries of the fixed FAT12/16 root directory
    WORD lfn_len;      // UTF-16 units in lfnbuf
    DWORD n_fatent;    // clusters + 2: valid cluster numbers are 2 .. n_fatent-1
    DWORD fsize;       // sectors a FAT
    DWORD last_clst;   // last cluster allocated (search hint)
    DWORD free_clst;   // free clusters, 0xFFFFFFFF while unknown
    DWORD cdir;        // current directory cluster, 0 = root
    LBA_t volbase;     // first sector of the volume (boot sector)
    LBA_t volsize;     // sectors in the volume: nothing outside is ever read or written
    LBA_t fatbase;     // first sector of the first FAT
    LBA_t dirbase;     // FAT12/16: first root sector; FAT32: root cluster
    LBA_t database;    // first sector of cluster 2
    LBA_t fsi_sect;    // FAT32 free-space record, 0 when absent
    LBA_t winsect;     // sector held in win, 0xFFFFFFFF for none
    WCHAR lfnbuf[FF_MAX_LFN + 1];  // long name being matched or assembled
    alignas(4) BYTE win[FF_MAX_SS];
};

// Loop detection while walking a cluster chain: the walk meets `mark` again only on a loop
// (`mark` jumps ahead at doubling intervals, so any loop is found within twice its length).
struct FAT_WALK {
    DWORD mark;
    DWORD steps;
    DWORD span;
};

// f_open modes.
constexpr BYTE FA_READ = 0x01;
constexpr BYTE FA_WRITE = 0x02;
constexpr BYTE FA_OPEN_EXISTING = 0x00;
constexpr BYTE FA_CREATE_NEW = 0x04;     // fail with FR_EXIST if present
constexpr BYTE FA_CREATE_ALWAYS = 0x08;  // create or truncate
constexpr BYTE FA_OPEN_ALWAYS = 0x10;    // open or create
constexpr BYTE FA_OPEN_APPEND = 0x30;    // open or create, then seek to the end

struct FIL {
    FATFS* fs;        // null while closed
    WORD id;          // FATFS::id at open
    BYTE flag;        // FA_READ, FA_WRITE and the internal modified bit
    BYTE err;         // sticky error: once set, every call on the file returns it
    DWORD sclust;     // first cluster, 0 for an empty file
    FSIZE_t objsize;  // file size
    FSIZE_t fptr;     // position
    DWORD clust;      // cluster holding byte fptr-1 at a cluster boundary, else byte fptr
    LBA_t dir_sect;   // sector of the directory entry
    WORD dir_ofs;     // its byte offset in that sector
    DWORD* cltbl;     // optional cluster map (see CREATE_LINKMAP), owned by the caller
    FAT_WALK walk;
};

constexpr FSIZE_t CREATE_LINKMAP = 0xFFFFFFFF;  // f_lseek offset that fills fp->cltbl

struct DIR {
    FATFS* fs;
    WORD id;
    BYTE fn[12];      // 8.3 form of the name being looked up, then its NS_* flags
    DWORD sclust;     // first cluster, 0 = root
    DWORD clust;      // cluster of the current entry (0 in the fixed root)
    DWORD index;      // current entry
    DWORD blk_ofs;    // first entry (long-name part) of the object found last
    LBA_t sect;       // sector of the current entry, 0 after the end
    FAT_WALK walk;
};

constexpr BYTE AM_RDO = 0x01, AM_HID = 0x02, AM_SYS = 0x04, AM_DIR = 0x10, AM_ARC = 0x20;

struct FILINFO {
    FSIZE_t fsize;
    WORD fdate;        // modification date (FAT format)
    WORD ftime;        // modification time (FAT format)
    BYTE fattrib;      // AM_* bits
    char altname[FF_SFN_BUF + 1];  // the 8.3 name
    char fname[FF_LFN_BUF + 1];    // the long name, or the 8.3 name when it has none
};

// f_mkfs options; zero fields take the defaults.
constexpr BYTE FM_FAT = 0x01;    // FAT12 or FAT16, whichever the cluster count gives
constexpr BYTE FM_FAT32 = 0x02;
constexpr BYTE FM_ANY = 0x07;    // chosen by size like desktop tools
constexpr BYTE FM_SFD = 0x08;    // part 0: no partition table, the volume starts at sector 0

struct MKFS_PARM {
    BYTE fmt;         // FM_* bits
    BYTE n_fat;       // copies of the FAT, default 2
    UINT align;       // data-area alignment in sectors, default the disk's erase block
    UINT n_root;      // FAT12/16 root entries, default 512
    DWORD au_size;    // cluster size in bytes, default by volume size
};

// ---- calls --------------------------------------------------------------------------------
// Path calls take the volume first; a path is absolute ("/a/b") or relative to the current
// directory. Every call mounts the volume first when it is not mounted.
[[nodiscard]] FRESULT f_mount(FATFS* fs);
[[nodiscard]] FRESULT f_umount(FATFS* fs);
[[nodiscard]] FRESULT f_mkfs(FATFS* fs, const MKFS_PARM* opt, void* work, UINT len);
[[nodiscard]] FRESULT f_getfree(FATFS* fs, DWORD* nclst);
[[nodiscard]] FRESULT f_getlabel(FATFS* fs, TCHAR* label, DWORD* vsn);
[[nodiscard]] FRESULT f_setlabel(FATFS* fs, const TCHAR* label);

[[nodiscard]] FRESULT f_open(FATFS* fs, FIL* fp, const TCHAR* path, BYTE mode);
[[nodiscard]] FRESULT f_read(FIL* fp, void* buff, UINT btr, UINT* br);
[[nodiscard]] FRESULT f_write(FIL* fp, const void* buff, UINT btw, UINT* bw);
[[nodiscard]] FRESULT f_lseek(FIL* fp, FSIZE_t ofs);
[[nodiscard]] FRESULT f_truncate(FIL* fp);
[[nodiscard]] FRESULT f_sync(FIL* fp);
[[nodiscard]] FRESULT f_close(FIL* fp);

[[nodiscard]] FRESULT f_opendir(FATFS* fs, DIR* dp, const TCHAR* path);
[[nodiscard]] FRESULT f_readdir(DIR* dp, FILINFO* fno);  // fno null rewinds; end: fname ""
[[nodiscard]] FRESULT f_closedir(DIR* dp);
[[nodiscard]] FRESULT f_stat(FATFS* fs, const TCHAR* path, FILINFO* fno);
[[nodiscard]] FRESULT f_utime(FATFS* fs, const TCHAR* path, const FILINFO* fno);
[[nodiscard]] FRESULT f_mkdir(FATFS* fs, const TCHAR* path);
[[nodiscard]] FRESULT f_unlink(FATFS* fs, const TCHAR* path);
[[nodiscard]] FRESULT f_rename(FATFS* fs, const TCHAR* path_old, const TCHAR* path_new);
// f_rename over an existing file (files only): the new name's entry takes the old name's data in
// one sector write, so the new name always names one of the two files; then the old name goes
// and the replaced data's clusters are freed. Without an existing file, f_rename.
[[nodiscard]] FRESULT f_replace(FATFS* fs, const TCHAR* path_old, const TCHAR* path_new);
[[nodiscard]] FRESULT f_chdir(FATFS* fs, const TCHAR* path);
[[nodiscard]] FRESULT f_getcwd(FATFS* fs, TCHAR* buff, UINT len);

inline FSIZE_t f_size(const FIL* fp) { return fp->objsize; }
inline FSIZE_t f_tell(const FIL* fp) { return fp->fptr; }
inline bool f_eof(const FIL* fp) { return fp->fptr == fp->objsize; }
inline BYTE f_error(const FIL* fp) { return fp->err; }
