// The growable byte buffer: text and data assembled piece by piece on the collected heap.
//
// A vstr owns `buf` (capacity `alloc`, `len` bytes used) unless `fixed_buf` is set, in which
// case `buf` is caller storage that is never grown or freed: overflowing it raises
// RuntimeError. Growth reallocates to ((len + n) rounded down to 8) + 24 bytes, so a run
// of small appends costs few reallocations. Appending raises MemoryError when the heap is
// exhausted; the buffer then keeps its old contents.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ks_print_t;

struct vstr_t {
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
};

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
void vstr_init_print(vstr_t *vstr, size_t alloc, ks_print_t *print);
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
void vstr_clear(vstr_t *vstr);

inline void vstr_reset(vstr_t *vstr) { vstr->len = 0; }
inline char *vstr_str(vstr_t *vstr) { return vstr->buf; }
inline size_t vstr_len(const vstr_t *vstr) { return vstr->len; }

void vstr_extend(vstr_t *vstr, size_t size);
char *vstr_add_len(vstr_t *vstr, size_t len);
char *vstr_null_terminated_str(vstr_t *vstr);
void vstr_add_byte(vstr_t *vstr, uint8_t byte);
void vstr_add_char(vstr_t *vstr, uint32_t chr);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t byte);
void vstr_ins_char(vstr_t *vstr, size_t char_pos, uint32_t chr);
void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut);
