// The internal drive. Until the flash filesystem lands the board has an empty drive: it
// is present, holds no files and keeps nothing.
#include "supervisor/shared/filesystem.h"

bool filesystem_init(bool, bool) { return true; }
void filesystem_flush(void) {}
bool filesystem_present(void) { return true; }
void filesystem_set_internal_concurrent_write_protection(bool) {}
void filesystem_set_internal_writable_by_usb(bool) {}
void filesystem_set_ignore_write_protection(fs_user_mount_t *, bool) {}
fs_user_mount_t *filesystem_root(void) { return nullptr; }
bool filesystem_file_equals(const char *, const char *, size_t) { return true; }
void filesystem_write_file(const char *, const char *, size_t) {}
