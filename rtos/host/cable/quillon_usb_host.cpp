// quillon-usb-host: the computer's side of the simulator's USB cable. It mounts a directory
// through FUSE holding
//   drive.img   the board's mass-storage unit as an image of its FAT volume (the disk's first
//               partition, as a computer's OS shows it; the whole disk when it has no partition
//               table): reading and writing the file are SCSI READ(10) and WRITE(10) over the cable; closing or syncing it after writes
//               sends SYNCHRONIZE CACHE. While the board reports the unit write-protected the
//               file is read-only (mode 0444, opening it for writing fails with EROFS).
//   console     a link to the console's pseudo-terminal
//   data        a link to the data port's pseudo-terminal, when boot.py enabled it
// A failed command is an I/O error on the file (EROFS for write protection), never silent.
//
//   quillon-usb-host DIR FD CONSOLE_PTY|- DATA_PTY|-
//
// The board starts it with the cable's socket as FD. The board going away ends it (and the
// mount); unmounting DIR ends it too, which the board sees as the cable pulled. Host-only: a
// native program over libfuse3, built beside the simulator.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "rtos/host/cable/cable.h"

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t SECTORS_PER_COMMAND = cable::MAX_TRANSFER / SECTOR;
constexpr uint8_t SENSE_DATA_PROTECT = 7;

int board = -1;
const char *console_link, *data_link;
uint64_t disk_size;   // bytes of drive.img
uint32_t first_lba;   // the disk sector where drive.img starts
pthread_mutex_t cable_lock = PTHREAD_MUTEX_INITIALIZER;
uint8_t buffer[cable::MAX_TRANSFER];

bool read_all(void *buf, size_t len) {
    auto *p = static_cast<uint8_t *>(buf);
    while (len > 0) {
        ssize_t n = read(board, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool write_all(const void *buf, size_t len) {
    auto *p = static_cast<const uint8_t *>(buf);
    while (len > 0) {
        ssize_t n = write(board, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

// One command; 0, or a negative errno for the file operation that asked. `in` receives up to
// `len` bytes of a read; `out` is what a write sends.
int command(std::initializer_list<uint8_t> cdb, uint8_t direction, const void *out, void *in, uint32_t len,
            uint32_t *got = nullptr) {
    cable::request_t req = {};
    uint8_t i = 0;
    for (uint8_t b : cdb) req.cdb[i++] = b;
    req.cdb_len = i;
    req.direction = direction;
    req.data_len = len;
    pthread_mutex_lock(&cable_lock);
    cable::reply_t reply;
    bool ok = write_all(&req, sizeof(req)) && (direction != cable::DATA_OUT || write_all(out, len)) &&
              read_all(&reply, sizeof(reply)) && reply.data_len <= (direction == cable::DATA_IN ? len : 0) &&
              (reply.data_len == 0 || read_all(in, reply.data_len));
    pthread_mutex_unlock(&cable_lock);
    if (!ok) {
        return -EIO;  // the board is gone
    }
    if (got) *got = reply.data_len;
    if (reply.status != 0) {
        return reply.sense_key == SENSE_DATA_PROTECT ? -EROFS : -EIO;
    }
    return 0;
}

uint8_t b(uint32_t v, int shift) { return uint8_t(v >> shift); }

int read_sectors(uint32_t lba, uint32_t count, uint8_t *dst) {
    lba += first_lba;
    uint32_t got = 0;
    int err = command({0x28, 0, b(lba, 24), b(lba, 16), b(lba, 8), b(lba, 0), 0, b(count, 8), b(count, 0), 0},
                      cable::DATA_IN, nullptr, dst, count * SECTOR, &got);
    return err ? err : (got == count * SECTOR ? 0 : -EIO);
}

int write_sectors(uint32_t lba, uint32_t count, const uint8_t *src) {
    lba += first_lba;
    return command({0x2A, 0, b(lba, 24), b(lba, 16), b(lba, 8), b(lba, 0), 0, b(count, 8), b(count, 0), 0},
                   cable::DATA_OUT, src, nullptr, count * SECTOR);
}

int synchronize_cache() { return command({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, cable::DATA_NONE, nullptr, nullptr, 0); }

bool write_protected() {
    uint8_t header[4] = {};
    uint32_t got = 0;
    return command({0x1A, 0, 0x3F, 0, sizeof(header), 0}, cable::DATA_IN, nullptr, header, sizeof(header), &got) == 0 &&
           got >= 3 && (header[2] & 0x80);
}

uint64_t read_capacity() {
    uint8_t r[8] = {};
    uint32_t got = 0;
    if (command({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, cable::DATA_IN, nullptr, r, sizeof(r), &got) != 0 || got != 8) {
        return 0;
    }
    uint32_t last = uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3];
    uint32_t size = uint32_t(r[4]) << 24 | uint32_t(r[5]) << 16 | uint32_t(r[6]) << 8 | r[7];
    return size == SECTOR ? (uint64_t(last) + 1) * SECTOR : 0;
}

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// drive.img is the first partition when sector 0 is a partition table whose first entry lies
// inside the disk; otherwise the whole disk.
void find_volume(void) {
    disk_size = read_capacity();
    uint8_t mbr[SECTOR];
    if (disk_size == 0 || read_sectors(0, 1, mbr) != 0 || mbr[510] != 0x55 || mbr[511] != 0xAA) {
        return;
    }
    const uint8_t *entry = mbr + 446;
    uint32_t start = le32(entry + 8), count = le32(entry + 12);
    uint64_t sectors = disk_size / SECTOR;
    bool boot_sector = mbr[0] == 0xEB || mbr[0] == 0xE9;  // a volume without a partition table
    if (!boot_sector && entry[4] != 0 && start > 0 && count > 0 && uint64_t(start) + count <= sectors) {
        first_lba = start;
        disk_size = uint64_t(count) * SECTOR;
    }
}

// ---- the filesystem -----------------------------------------------------------------------

const char *link_target(const char *path) {
    if (strcmp(path, "/console") == 0) return console_link;
    if (strcmp(path, "/data") == 0) return data_link;
    return nullptr;
}

int op_getattr(const char *path, struct stat *st, fuse_file_info *) {
    memset(st, 0, sizeof(*st));
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    } else if (strcmp(path, "/drive.img") == 0) {
        st->st_mode = S_IFREG | (write_protected() ? 0444 : 0644);
        st->st_nlink = 1;
        st->st_size = off_t(disk_size);
        st->st_blocks = blkcnt_t(disk_size / 512);
    } else if (const char *target = link_target(path)) {
        st->st_mode = S_IFLNK | 0777;
        st->st_nlink = 1;
        st->st_size = off_t(strlen(target));
    } else {
        return -ENOENT;
    }
    return 0;
}

int op_readlink(const char *path, char *buf, size_t size) {
    const char *target = link_target(path);
    if (!target) return -ENOENT;
    snprintf(buf, size, "%s", target);
    return 0;
}

int op_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags) {
    if (strcmp(path, "/") != 0) return -ENOENT;
    for (const char *name : {".", "..", "drive.img"}) fill(buf, name, nullptr, 0, fuse_fill_dir_flags(0));
    if (console_link) fill(buf, "console", nullptr, 0, fuse_fill_dir_flags(0));
    if (data_link) fill(buf, "data", nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int op_open(const char *path, fuse_file_info *fi) {
    if (strcmp(path, "/drive.img") != 0) return -ENOENT;
    bool writing = (fi->flags & O_ACCMODE) != O_RDONLY;
    if (writing && write_protected()) return -EROFS;
    fi->direct_io = 1;  // every read and write reaches the board: its contents change under us
    return 0;
}

int op_read(const char *, char *out, size_t size, off_t offset, fuse_file_info *) {
    if (uint64_t(offset) >= disk_size) return 0;
    if (uint64_t(offset) + size > disk_size) size = size_t(disk_size - uint64_t(offset));
    size_t done = 0;
    while (done < size) {
        uint64_t pos = uint64_t(offset) + done;
        uint32_t lba = uint32_t(pos / SECTOR), skip = uint32_t(pos % SECTOR);
        uint32_t count = uint32_t((skip + (size - done) + SECTOR - 1) / SECTOR);
        count = count < SECTORS_PER_COMMAND ? count : SECTORS_PER_COMMAND;
        if (int err = read_sectors(lba, count, buffer)) return done ? int(done) : err;
        size_t n = count * SECTOR - skip;
        n = n < size - done ? n : size - done;
        memcpy(out + done, buffer + skip, n);
        done += n;
    }
    return int(done);
}

// Partial sectors are read, changed and written back whole.
int op_write(const char *, const char *in, size_t size, off_t offset, fuse_file_info *) {
    if (uint64_t(offset) + size > disk_size) return -ENOSPC;
    size_t done = 0;
    while (done < size) {
        uint64_t pos = uint64_t(offset) + done;
        uint32_t lba = uint32_t(pos / SECTOR), skip = uint32_t(pos % SECTOR);
        uint32_t count = uint32_t((skip + (size - done) + SECTOR - 1) / SECTOR);
        count = count < SECTORS_PER_COMMAND ? count : SECTORS_PER_COMMAND;
        size_t n = count * SECTOR - skip;
        n = n < size - done ? n : size - done;
        if (skip != 0) {
            if (int err = read_sectors(lba, 1, buffer)) return done ? int(done) : err;
        }
        uint32_t last = uint32_t((skip + n - 1) / SECTOR);
        if ((skip + n) % SECTOR != 0 && (last != 0 || skip == 0)) {
            if (int err = read_sectors(lba + last, 1, buffer + last * SECTOR)) return done ? int(done) : err;
        }
        memcpy(buffer + skip, in + done, n);
        if (int err = write_sectors(lba, count, buffer)) return done ? int(done) : err;
        done += n;
    }
    return int(done);
}

int op_flush(const char *, fuse_file_info *fi) {
    return (fi->flags & O_ACCMODE) != O_RDONLY ? synchronize_cache() : 0;
}

int op_fsync(const char *, int, fuse_file_info *) { return synchronize_cache(); }

int op_truncate(const char *path, off_t size, fuse_file_info *) {
    if (strcmp(path, "/drive.img") != 0) return -ENOENT;
    return uint64_t(size) == disk_size ? 0 : -EINVAL;  // a disk does not change size
}

void *op_init(fuse_conn_info *, fuse_config *cfg) {
    cfg->attr_timeout = 0;     // write protection and links change while mounted
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    return nullptr;
}

// The board going away (its end of the socket closed) ends the mount.
void *watch_board(void *) {
    for (;;) {
        struct pollfd pfd = {board, POLLRDHUP, 0};
        if (poll(&pfd, 1, -1) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            kill(getpid(), SIGTERM);  // libfuse's handler leaves the loop and unmounts
            return nullptr;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: quillon-usb-host DIR FD CONSOLE_PTY|- DATA_PTY|-\n"
                        "(started by quillon --usb DIR; not for use on its own)\n");
        return 2;
    }
    board = atoi(argv[2]);
    console_link = strcmp(argv[3], "-") != 0 ? argv[3] : nullptr;
    data_link = strcmp(argv[4], "-") != 0 ? argv[4] : nullptr;
    find_volume();

    static fuse_operations ops = {};
    ops.getattr = op_getattr;
    ops.readlink = op_readlink;
    ops.open = op_open;
    ops.read = op_read;
    ops.write = op_write;
    ops.flush = op_flush;
    ops.fsync = op_fsync;
    ops.truncate = op_truncate;
    ops.readdir = op_readdir;
    ops.init = op_init;

    pthread_t watcher;
    pthread_create(&watcher, nullptr, watch_board, nullptr);
    pthread_detach(watcher);

    char prog[] = "quillon-usb-host", fg[] = "-f", single[] = "-s", o[] = "-o";
    char options[] = "fsname=quillon,subtype=quillon,auto_unmount";
    char *fuse_argv[] = {prog, fg, single, o, options, argv[1], nullptr};
    return fuse_main(6, fuse_argv, &ops, nullptr);
}
