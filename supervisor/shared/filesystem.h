// The internal flash drive as the supervisor sees it.
#pragma once

struct fs_user_mount_t;

bool filesystem_init(bool create_allowed, bool force_create);
void filesystem_flush(void);
bool filesystem_present(void);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore);
fs_user_mount_t *filesystem_root(void);

#include <stddef.h>
// Whether the file holds exactly these bytes; writing a whole file (errors are ignored).
bool filesystem_file_equals(const char *path, const char *data, size_t len);
void filesystem_write_file(const char *path, const char *data, size_t len);
