// Whole-file and whole-tree helpers over the FAT layer's calls, shared by the test suites.
#pragma once

#include "lib/fat/fat.h"

#include <map>
#include <optional>
#include <string>

// Creates or replaces `path` with `data` (written in one call).
FRESULT put_file(FATFS* fs, const std::string& path, const std::string& data);
std::optional<std::string> get_file(FATFS* fs, const std::string& path);

// Every object below `dir`: "a/b/" for a directory, "a/b/c" with its content for a file.
std::map<std::string, std::string> tree_of(FATFS* fs, const std::string& dir = "/");

FRESULT format(FATFS* fs, BYTE fmt, DWORD au_size = 0);

// Bytes 0, 1, 2 ... of a recognisable pattern: every offset of a file differs from its neighbours.
std::string pattern(size_t n, unsigned seed = 0);
