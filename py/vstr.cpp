// The growable byte buffer. Every growth goes through vstr_ensure_extra or vstr_extend, the
// two places that know the growth rule, the fixed-buffer limit and the size checks, so no
// edit can write past `alloc` or reallocate by a wrapped size.
#include "py/vstr.h"

#include <string.h>

#include "py/malloc.h"
#include "py/misc.h"
#include "py/print.h"
#include "py/runtime.h"

void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = static_cast<char *>(m_malloc_unscanned(alloc));
    vstr->fixed_buf = false;
}

void vstr_init_len(vstr_t *vstr, size_t len) {
    // One byte beyond `len` leaves room for a terminator; for SIZE_MAX the sum would wrap to 0.
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

static void vstr_print_strn(void *data, const char *str, size_t len) {
    vstr_add_strn(static_cast<vstr_t *>(data), str, len);
}

// `print` keeps the pointer to `vstr`, so the vstr must stay in place while anything prints
// through it.
void vstr_init_print(vstr_t *vstr, size_t alloc, ks_print_t *print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = m_new<vstr_t>(1);
    vstr_init(vstr, alloc);
    return vstr;
}

// `fixed_buf` keeps its value, so a cleared fixed buffer has no capacity and raises on the next
// non-empty append.
void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_free(vstr->buf);
    }
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
}

// Frees the struct as well as its buffer, so it suits a vstr from vstr_new; one embedded elsewhere
// takes vstr_clear.
void vstr_free(vstr_t *vstr) {
    if (vstr != nullptr) {
        vstr_clear(vstr);
        m_free(vstr);
    }
}

[[noreturn]] static void raise_fixed_overflow() { ks_raise_msg(&ks_type_RuntimeError, nullptr); }

// Makes room for `size` more bytes. The size arithmetic is checked before anything is
// reallocated: a request that would wrap is a MemoryError, never a small allocation.
static void vstr_ensure_extra(vstr_t *vstr, size_t size) {
    // Since `len` never exceeds `alloc`, the subtraction cannot wrap, whereas `len + size` could.
    if (size <= vstr->alloc - vstr->len) {
        return;
    }
    if (vstr->fixed_buf) {
        raise_fixed_overflow();
    }
    if (size > SIZE_MAX - 32 - vstr->len) {
        m_malloc_fail(SIZE_MAX);
    }
    // With len 10 and size 7, 17 rounds down to 16 and gives 40. Rounding loses at most 7, so at
    // least 17 bytes stay spare.
    size_t new_alloc = ((vstr->len + size) & ~size_t(7)) + 24;
    vstr->buf = static_cast<char *>(m_realloc(vstr->buf, new_alloc));
    // `alloc` changes only after the reallocation has returned, so a raise there leaves buffer and
    // capacity matching.
    vstr->alloc = new_alloc;
}

void vstr_extend(vstr_t *vstr, size_t size) {
    if (vstr->fixed_buf) {
        raise_fixed_overflow();
    }
    if (size > SIZE_MAX - vstr->alloc) {
        m_malloc_fail(SIZE_MAX);
    }
    vstr->buf = static_cast<char *>(m_realloc(vstr->buf, vstr->alloc + size));
    vstr->alloc += size;
}

char *vstr_add_len(vstr_t *vstr, size_t len) {
    vstr_ensure_extra(vstr, len);
    // Taken after the growth, which may move the buffer. The caller fills the new bytes, and the
    // pointer holds only until the next growth.
    char *p = vstr->buf + vstr->len;
    vstr->len += len;
    return p;
}

char *vstr_null_terminated_str(vstr_t *vstr) {
    // The terminator is not counted in `len`, so the next append overwrites it. A completely full
    // fixed buffer raises here.
    if (vstr->len == vstr->alloc) {
        vstr_extend(vstr, 1);
    }
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_add_byte(vstr_t *vstr, uint8_t byte) { *vstr_add_len(vstr, 1) = char(byte); }

// Encodes as UTF-8: 0x20AC takes the three-byte branch and becomes E2 82 AC.
void vstr_add_char(vstr_t *vstr, uint32_t c) {
    if (c < 0x80) {
        vstr_add_byte(vstr, uint8_t(c));
    } else if (c < 0x800) {
        char *p = vstr_add_len(vstr, 2);
        p[0] = char(0xC0 | (c >> 6));
        p[1] = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        char *p = vstr_add_len(vstr, 3);
        p[0] = char(0xE0 | (c >> 12));
        p[1] = char(0x80 | ((c >> 6) & 0x3F));
        p[2] = char(0x80 | (c & 0x3F));
    } else {
        char *p = vstr_add_len(vstr, 4);
        p[0] = char(0xF0 | ((c >> 18) & 0x07));
        p[1] = char(0x80 | ((c >> 12) & 0x3F));
        p[2] = char(0x80 | ((c >> 6) & 0x3F));
        p[3] = char(0x80 | (c & 0x3F));
    }
}

void vstr_add_str(vstr_t *vstr, const char *str) { vstr_add_strn(vstr, str, strlen(str)); }

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    // An empty append touches neither pointer, so `str` may be null then.
    if (len != 0) {
        memcpy(vstr_add_len(vstr, len), str, len);
    }
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t byte) {
    if (byte_pos > vstr->len) {
        byte_pos = vstr->len;
    }
    vstr_ensure_extra(vstr, 1);
    // The ranges overlap, hence memmove; room was made first because growth may move `buf`.
    memmove(vstr->buf + byte_pos + 1, vstr->buf + byte_pos, vstr->len - byte_pos);
    vstr->buf[byte_pos] = char(byte);
    vstr->len += 1;
}

// The character's UTF-8 bytes, inserted one by one at the same position from the last.
void vstr_ins_char(vstr_t *vstr, size_t char_pos, uint32_t chr) {
    // Four bytes is the longest encoding vstr_add_char produces, so this fixed buffer cannot
    // overflow.
    char bytes[4];
    vstr_t enc;
    vstr_init_fixed_buf(&enc, sizeof(bytes), bytes);
    vstr_add_char(&enc, chr);
    for (size_t i = enc.len; i > 0; i--) {
        vstr_ins_byte(vstr, char_pos, uint8_t(bytes[i - 1]));
    }
}

void vstr_cut_tail_bytes(vstr_t *vstr, size_t len) {
    // Cutting more than is there empties the buffer; capacity is kept.
    vstr->len = len > vstr->len ? 0 : vstr->len - len;
}

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    // Comparing with the remaining length avoids a wrapping `byte_pos + bytes_to_cut`.
    if (bytes_to_cut >= vstr->len - byte_pos) {
        vstr->len = byte_pos;
        return;
    }
    // With len 10, position 3 and 4 bytes cut, the 3 bytes from offset 7 move to 3 and len becomes
    // 7.
    memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
    vstr->len -= bytes_to_cut;
}
