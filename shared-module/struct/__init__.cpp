// The format language: an optional layout character ('@' or none native, '<' little-endian,
// '>' or '!' big-endian, '=' which refuses every element), then elements of an optional
// decimal count and a code. Sizes saturate instead of wrapping, so a format too large for
// the address space fits no buffer and nothing outside the given buffer is touched.
#include "shared-module/struct/__init__.h"

#include <string.h>

#include "py/binary.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

struct format_t {
    const char *p;
    const char *end;
    char layout;  // '@', '<', '>' or '='
};

struct element_t {
    size_t count;
    char code;
};

size_t sat_add(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

[[noreturn]] void raise_bad_typecode(void) { ks_raise_ValueError(KS_ERROR_TEXT("bad typecode")); }

format_t format_start(ks_obj_t fmt_in) {
    ks_obj_str_get_str(fmt_in);  // TypeError unless a str
    size_t len;
    const char *p = reinterpret_cast<const char *>(ks_obj_str_get_data(fmt_in, &len));
    format_t fmt = {p, p + len, '@'};
    if (fmt.p < fmt.end && strchr("@<>!=", *fmt.p) != nullptr && *fmt.p != '\0') {
        fmt.layout = *fmt.p == '!' ? '>' : *fmt.p;
        fmt.p++;
    }
    return fmt;
}

// The next element, or false at the end of the format.
bool next_element(format_t *fmt, element_t *el) {
    if (fmt->p == fmt->end) {
        return false;
    }
    bool counted = false;
    size_t count = 0;
    while (fmt->p < fmt->end && *fmt->p >= '0' && *fmt->p <= '9') {
        size_t digit = size_t(*fmt->p++ - '0');
        count = count > (SIZE_MAX - digit) / 10 ? SIZE_MAX : count * 10 + digit;
        counted = true;
    }
    if (fmt->p == fmt->end || fmt->layout == '=') {
        raise_bad_typecode();
    }
    el->code = *fmt->p++;
    el->count = counted ? count : 1;
    if (el->code != 's') {
        ks_binary_get_size(fmt->layout, el->code, nullptr);  // refuses unknown codes
    }
    return true;
}

size_t sat_mul(size_t a, size_t b) { return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b; }

// The offset after `count` elements of `code` placed from `offset` on. Every element's
// alignment is its size, so only the first of a run needs padding.
size_t place(const format_t &fmt, const element_t &el, size_t offset) {
    if (el.code == 's') {
        return sat_add(offset, el.count);
    }
    size_t align;
    size_t size = ks_binary_get_size(fmt.layout, el.code, &align);
    if (el.count == 0) {
        return offset;
    }
    offset = sat_add(offset, (align - offset % align) % align);
    return sat_add(offset, sat_mul(el.count, size));
}

// The cursor past one element of `code`, aligned from the record start as the codec does.
uint8_t *skip(const format_t &fmt, char code, const uint8_t *base, uint8_t *p) {
    size_t align;
    size_t size = ks_binary_get_size(fmt.layout, code, &align);
    size_t offset = size_t(p - base);
    return p + (align - offset % align) % align + size;
}

size_t value_count(ks_obj_t fmt_in) {
    format_t fmt = format_start(fmt_in);
    size_t n = 0;
    for (element_t el; next_element(&fmt, &el);) {
        n = sat_add(n, el.code == 's' ? 1 : el.code == 'x' ? 0 : el.count);
    }
    return n;
}

// Items are stored through the tuple's head, never through a pointer into it kept across
// the allocations of the values.
void set_item(ks_obj_t tuple, size_t i, ks_obj_t value) { KS_OBJ_TO_PTR<ks_obj_tuple_t>(tuple)->items[i] = value; }

}  // namespace

size_t shared_modules_struct_calcsize(ks_obj_t fmt_in) {
    format_t fmt = format_start(fmt_in);
    size_t size = 0;
    for (element_t el; next_element(&fmt, &el);) {
        size = place(fmt, el, size);
    }
    return size;
}

void shared_modules_struct_pack(ks_obj_t fmt_in, uint8_t *p, const uint8_t *end, size_t n_values,
                                const ks_obj_t *values) {
    size_t size = shared_modules_struct_calcsize(fmt_in);
    if (size > size_t(end - p)) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Buffer too small"));
    }
    const uint8_t *base = p;
    format_t fmt = format_start(fmt_in);
    size_t i = 0;
    for (element_t el; next_element(&fmt, &el);) {
        if (el.code == 's') {
            memset(p, 0, el.count);
            if (i < n_values) {
                ks_buffer_info_t info;
                ks_get_buffer_raise(values[i], &info, KS_BUFFER_READ);
                memcpy(p, info.buf, info.len < el.count ? info.len : el.count);
            }
            p += el.count;
            i++;
            continue;
        }
        for (size_t k = 0; k < el.count; k++) {
            if (el.code == 'x') {
                p = skip(fmt, 'x', base, p);
                p[-1] = 0;
            } else if (i < n_values) {
                ks_binary_set_val(fmt.layout, el.code, values[i++], base, &p);
            } else {
                p = skip(fmt, el.code, base, p);  // counted, and reported below
                i++;
            }
        }
    }
    if (i != n_values) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), unsigned(KS_QSTR_values), int(i));
    }
}

ks_obj_t shared_modules_struct_unpack(ks_obj_t fmt_in, const uint8_t *p, const uint8_t *end, bool exact) {
    size_t n = value_count(fmt_in);
    size_t size = shared_modules_struct_calcsize(fmt_in);
    size_t avail = size_t(end - p);
    if (exact && size != avail) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("buffer size must match format"));
    }
    if (size > avail) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("buffer too small"));
    }
    ks_obj_t tuple = ks_obj_new_tuple(n, nullptr);
    const uint8_t *base = p;
    format_t fmt = format_start(fmt_in);
    size_t i = 0;
    for (element_t el; next_element(&fmt, &el);) {
        if (el.code == 's') {
            ks_obj_t bytes = ks_obj_new_bytes(p, el.count);
            set_item(tuple, i++, bytes);
            p += el.count;
            continue;
        }
        for (size_t k = 0; k < el.count; k++) {
            ks_obj_t v = ks_binary_get_val(fmt.layout, el.code, base, &p);
            if (el.code != 'x') {
                set_item(tuple, i++, v);
            }
        }
    }
    return tuple;
}
