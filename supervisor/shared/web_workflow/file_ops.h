// The file operations the workflows do for a person on another computer: each takes the
// drive's workflow lock, so it fails with FR_WRITE_PROTECTED while the USB host owns the
// drive, and returns a FAT result. Paths are absolute on the board's mount table.
#pragma once

#include <stdint.h>

#include "lib/fat/fat.h"

FRESULT supervisor_workflow_move(const char *old_path, const char *new_path);
FRESULT supervisor_workflow_mkdir(uint32_t fattime, const char *path);
FRESULT supervisor_workflow_mkdir_parents(uint32_t fattime, const char *path);
FRESULT supervisor_workflow_delete_recursive(const char *path);

// FAT date and time of a time in milliseconds since 1970 (seconds halved).
uint32_t web_fattime_from_ms(uint64_t ms);
// Seconds since 1970 of a FAT date and time.
uint64_t web_seconds_from_fat(uint16_t fdate, uint16_t ftime);
