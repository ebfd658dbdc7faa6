// The internal flash drive as the supervisor sees it: mounting or creating its FAT volume,
// the flush about a second after the last write, and who may write: the USB host or Python
// code (concurrent-write protection lets only one side write at a time).
#pragma once

#include <stddef.h>

struct fs_user_mount_t;

// Mounts the internal volume, creating a fresh one with the default files when there is none
// (and `create_allowed`) or when `force_create`; false when neither works.
bool filesystem_init(bool create_allowed, bool force_create);
// Flushes now and frees the cache (around every program run).
void filesystem_flush(void);
bool filesystem_present(void);
fs_user_mount_t *filesystem_quillon(void);
fs_user_mount_t *filesystem_root(void);  // the same: the volume mounted at "/", or null
// The internal volume's static mount record ("/"), or null while the volume is absent.
struct ks_vfs_mount_t *filesystem_root_record(void);
// The 1 ms tick's part (interrupt context) and the background tick's part (main thread).
void filesystem_tick(void);
void filesystem_background(void);

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore);
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs);
// The device lock (flag 0x40): taken if free.
bool blockdev_lock(fs_user_mount_t *vfs);
void blockdev_unlock(fs_user_mount_t *vfs);
// The counted lock of the workflows that write on the host's behalf.
bool filesystem_lock(fs_user_mount_t *vfs);
void filesystem_unlock(fs_user_mount_t *vfs);
// The mounted FAT filesystem that holds `path`, with the path below its mount point in
// *path_under_mount; the internal volume for "/". Null when none does.
fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount);
bool filesystem_native_fatfs(fs_user_mount_t *vfs);

// Whether the file holds exactly these bytes; writing a whole file (errors are ignored).
bool filesystem_file_equals(const char *path, const char *data, size_t len);
void filesystem_write_file(const char *path, const char *data, size_t len);

// The FAT time stamp of new and changed files: the override when set (0 clears it), else a
// fixed date.
void override_fattime(unsigned long time);
