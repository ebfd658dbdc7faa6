// Byte sources for the lexer: a three-word record (state, next-byte function, close
// function) passed and stored by value, so one lexer serves text in memory and files.
//
// readbyte returns 0..255 or KS_READER_EOF; once it has returned EOF it keeps doing so.
// A reader that cannot deliver the rest of its input raises OSError rather than ending
// early, so a half-read source is never taken for a whole one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "py/qstr.h"

constexpr uint32_t KS_READER_EOF = 0xffffffffu;

struct ks_reader_t {
    void *data;
    uint32_t (*readbyte)(void *data);
    void (*close)(void *data);
};

// Memory reader over buf[0..len). free_len 0: the buffer is not owned; all ones: the buffer
// lives in read-only memory; otherwise close frees it.
struct ks_reader_mem_t {
    size_t free_len;
    const uint8_t *beg;
    const uint8_t *cur;
    const uint8_t *end;
};

void ks_reader_new_mem(ks_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len);

// Buffered reader over a file: the state is one block holding the file handle, its
// operations, the buffer positions and bufsize bytes of buffer (9..255 bytes, so the
// positions fit a byte each). The file layer below supplies the operations.
//
// read: up to len bytes into buf; returns the count (0 at the end of the file) or a
// negative error number.
typedef int (*ks_reader_file_read_t)(void *file, uint8_t *buf, size_t len);
typedef void (*ks_reader_file_close_t)(void *file);

struct ks_reader_file_ops_t {
    ks_reader_file_read_t read;
    ks_reader_file_close_t close;
};

struct ks_reader_vfs_t {
    void *file;
    const ks_reader_file_ops_t *ops;
    uint8_t bufpos;
    uint8_t buflen;   // bytes of the last fill
    uint8_t bufsize;
    uint8_t buf[];
};

// Buffer size for a file layer that prefers `preferred` bytes (0: no preference).
size_t ks_reader_file_bufsize(ks_int_t preferred);

// Takes over the open `file`: allocates the state and fills the buffer once. A failed
// first fill closes the file and raises OSError with its error number; so does a failed
// refill later, from readbyte. A fill of 0 bytes is the end of the input.
void ks_reader_new_buffered(ks_reader_t *reader, void *file, const ks_reader_file_ops_t *ops,
                            ks_int_t preferred_bufsize);

// The reader over a file, ks_reader_new_file, comes from the virtual filesystem (py/seam.h).
