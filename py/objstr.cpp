// str and bytes: construction with reuse of interned text, the accessors every other part
// uses, printing in each print kind, indexing, iteration, the buffer view, the operators and
// the two type records. The methods are in objstr_methods.cpp, formatting in
// objstr_format.cpp.
//
// Text that comes from a valid str (slices at character boundaries, case changes, joins of
// str items) is valid UTF-8 by construction and is not checked again; only bytes from
// outside (ks_obj_new_str, decoding, a vstr of unknown content) are checked.
#include "py/objstr.h"

#include <string.h>

#include "py/malloc.h"
#include "py/objarray.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/sequence.h"

// The stored hash of the empty bytes is the empty string's hash, so it is never recomputed.
static constexpr uint8_t empty_text[1] = {0};
constinit const ks_obj_str_t ks_const_empty_bytes_obj = {{&ks_type_bytes}, 5, 0, empty_text};

// ---- accessors -------------------------------------------------------------------------------

void ks_str_raise_mismatch(ks_obj_t o, qstr wanted) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                            unsigned(ks_obj_get_type_qstr(o)), unsigned(wanted));
}

const uint8_t *ks_obj_str_get_data(ks_obj_t o, size_t *len) {
    if (ks_obj_is_qstr(o)) {
        return qstr_data(KS_OBJ_QSTR_VALUE(o), len);
    }
    if (!ks_obj_is_str_or_bytes(o)) {
        ks_str_raise_mismatch(o, KS_QSTR_str);
    }
    const ks_obj_str_t *s = KS_OBJ_TO_PTR<ks_obj_str_t>(o);
    *len = s->len;
    return s->data;
}

const char *ks_obj_str_get_str(ks_obj_t o) {
    if (ks_obj_is_qstr(o)) {
        return qstr_str(KS_OBJ_QSTR_VALUE(o));
    }
    if (!ks_obj_is_str(o)) {
        ks_str_raise_mismatch(o, KS_QSTR_str);
    }
    return reinterpret_cast<const char *>(KS_OBJ_TO_PTR<ks_obj_str_t>(o)->data);
}

qstr ks_obj_str_get_qstr(ks_obj_t o) {
    if (ks_obj_is_qstr(o)) {
        return KS_OBJ_QSTR_VALUE(o);
    }
    if (!ks_obj_is_str(o)) {
        ks_str_raise_mismatch(o, KS_QSTR_str);
    }
    const ks_obj_str_t *s = KS_OBJ_TO_PTR<ks_obj_str_t>(o);
    return qstr_from_strn(reinterpret_cast<const char *>(s->data), s->len);
}

size_t ks_obj_str_get_hash(ks_obj_t o) {
    if (ks_obj_is_qstr(o)) {
        return qstr_hash(KS_OBJ_QSTR_VALUE(o));
    }
    return KS_OBJ_TO_PTR<ks_obj_str_t>(o)->hash;
}

// The stored hash, computed from the bytes when it is not known yet.
static size_t hash_of(ks_obj_t o) {
    size_t hash = ks_obj_str_get_hash(o);
    if (hash == 0) {
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(o, &len);
        hash = qstr_compute_hash(data, len);
    }
    return hash;
}

// Two interned words are equal only as the same number: a text is interned once.
bool ks_obj_str_equal(ks_obj_t a, ks_obj_t b) {
    if (ks_obj_is_qstr(a) && ks_obj_is_qstr(b)) {
        return a == b;
    }
    size_t hash_a = ks_obj_str_get_hash(a), hash_b = ks_obj_str_get_hash(b);
    if (hash_a && hash_b && hash_a != hash_b) {
        return false;
    }
    size_t len_a, len_b;
    const uint8_t *data_a = ks_obj_str_get_data(a, &len_a);
    const uint8_t *data_b = ks_obj_str_get_data(b, &len_b);
    return len_a == len_b && memcmp(data_a, data_b, len_a) == 0;
}

// The bytes of a buffer that is not an exact str or bytes (a byte array, which Python code
// may resize at any allocation: a finaliser runs then), as a private copy in a heap block
// of its own. The block stays alive while its pointer is held, and nothing can change it,
// so the caller may read it across conversions and allocations. Null when `o` offers no
// readable buffer.
static const uint8_t *buffer_snapshot(ks_obj_t o, size_t *len) {
    ks_buffer_info_t info;
    if (!ks_get_buffer(o, &info, KS_BUFFER_READ)) {
        return nullptr;
    }
    for (;;) {
        size_t n = info.len;
        if (n == SIZE_MAX) {
            m_malloc_fail(n);
        }
        uint8_t *copy = static_cast<uint8_t *>(m_malloc_unscanned(n + 1));
        ks_get_buffer_raise(o, &info, KS_BUFFER_READ);  // afresh: the allocation may have run code
        if (info.len == n) {
            memcpy(copy, info.buf, n);
            copy[n] = 0;
            *len = n;
            return copy;
        }
        m_free(copy);
    }
}

const uint8_t *ks_str_self_data(ks_obj_t self, ks_str_self_t *view) {
    if (ks_obj_is_str_or_bytes(self)) {
        view->data = ks_obj_str_get_data(self, &view->len);
    } else {
        view->data = buffer_snapshot(self, &view->len);
    }
    if (!view->data) {
        ks_raise_TypeError(KS_ERROR_TEXT("object with buffer protocol required"));
    }
    return view->data;
}

const uint8_t *ks_str_arg_data(ks_obj_t self, ks_obj_t arg, size_t *len) {
    if (ks_obj_is_str(self)) {
        if (!ks_obj_is_str(arg)) {
            ks_str_raise_mismatch(arg, KS_QSTR_str);
        }
        return ks_obj_str_get_data(arg, len);
    }
    if (ks_obj_is_exact_type(arg, &ks_type_bytes)) {
        return ks_obj_str_get_data(arg, len);
    }
    const uint8_t *data = ks_obj_is_str(arg) ? nullptr : buffer_snapshot(arg, len);
    if (!data) {
        ks_str_raise_mismatch(arg, KS_QSTR_bytes);
    }
    return data;
}

// ---- construction -------------------------------------------------------------------------------

// A heap string object over data it does not copy.
static ks_obj_t new_str_sharing(const ks_obj_type_t *type, const uint8_t *data, size_t len, size_t hash) {
    ks_obj_str_t *s = ks_obj_malloc<ks_obj_str_t>(type);
    s->hash = hash;
    s->len = len;
    s->data = data;
    return KS_OBJ_FROM_PTR(s);
}

// A heap object of `type` with its own terminated copy of the bytes, whose hash is known.
static ks_obj_t new_copy_hashed(const ks_obj_type_t *type, const uint8_t *data, size_t len, qstr_hash_t hash) {
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    uint8_t *copy = static_cast<uint8_t *>(m_malloc_unscanned(len + 1));
    memcpy(copy, data, len);
    copy[len] = 0;
    return new_str_sharing(type, copy, len, hash);
}

ks_obj_t ks_obj_new_str_copy(const ks_obj_type_t *type, const uint8_t *data, size_t len) {
    return new_copy_hashed(type, data, len, qstr_compute_hash(data, len));
}

// The interned word of this text, or null when it is not interned. The hash serves both the
// lookup and the new object, so a new str's text is hashed once.
static ks_obj_t interned_or_null(const uint8_t *data, size_t len, qstr_hash_t hash) {
    qstr q = qstr_find_strn_hashed(reinterpret_cast<const char *>(data), len, hash);
    return q != KS_QSTRnull ? KS_OBJ_NEW_QSTR(q) : KS_OBJ_NULL;
}

// Text known to be valid UTF-8: the interned word if there is one, else a copy.
static ks_obj_t new_str_trusted(const uint8_t *data, size_t len) {
    qstr_hash_t hash = qstr_compute_hash(data, len);
    ks_obj_t interned = interned_or_null(data, len, hash);
    return interned != KS_OBJ_NULL ? interned : new_copy_hashed(&ks_type_str, data, len, hash);
}

[[noreturn]] static void raise_unicode_error() { ks_raise_msg(&ks_type_UnicodeError, nullptr); }

ks_obj_t ks_obj_new_str(const char *data, size_t len) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data);
    if (!ks_utf8_is_valid(bytes, len)) {
        raise_unicode_error();
    }
    return new_str_trusted(bytes, len);
}

ks_obj_t ks_obj_new_str_via_qstr(const char *data, size_t len) { return KS_OBJ_NEW_QSTR(qstr_from_strn(data, len)); }

ks_obj_t ks_obj_new_str_of_type(const ks_obj_type_t *type, const uint8_t *data, size_t len) {
    if (type == &ks_type_str) {
        return ks_obj_new_str(reinterpret_cast<const char *>(data), len);
    }
    if (type == &ks_type_bytearray) {
        return ks_obj_new_bytearray(len, data);
    }
    return ks_obj_new_bytes(data, len);
}

const ks_obj_type_t *ks_str_result_type(ks_obj_t self) {
    if (ks_obj_is_str(self)) {
        return &ks_type_str;
    }
    if (ks_obj_is_str_or_bytes(self)) {
        return &ks_type_bytes;
    }
    ks_obj_t type = KS_OBJ_FROM_PTR(ks_obj_get_type(self));
    return ks_obj_is_subclass_fast(type, KS_OBJ_FROM_PTR(&ks_type_bytearray)) ? &ks_type_bytearray : &ks_type_bytes;
}

ks_obj_t ks_str_new_like(ks_obj_t self, const uint8_t *data, size_t len) {
    if (ks_obj_is_str(self)) {
        return new_str_trusted(data, len);
    }
    return ks_obj_new_str_of_type(ks_str_result_type(self), data, len);
}

ks_obj_t ks_str_new_like_from_vstr(ks_obj_t self, vstr_t *vstr) {
    const ks_obj_type_t *type = ks_str_result_type(self);
    if (type != &ks_type_bytearray) {
        return ks_obj_new_str_type_from_vstr(type, vstr);
    }
    ks_obj_t result;
    if (vstr->fixed_buf || vstr->buf == nullptr) {
        result = ks_obj_new_bytearray(vstr->len, vstr->buf);
    } else {
        result = ks_obj_new_bytearray_by_ref(vstr->len, vstr->buf);
    }
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    return result;
}

ks_obj_t ks_obj_new_str_type_from_vstr(const ks_obj_type_t *type, vstr_t *vstr) {
    const uint8_t *text = reinterpret_cast<const uint8_t *>(vstr->buf);
    size_t len = vstr->len;
    qstr_hash_t hash = qstr_compute_hash(text, len);
    ks_obj_t result = type == &ks_type_str ? interned_or_null(text, len, hash) : KS_OBJ_NULL;
    if (result == KS_OBJ_NULL && type == &ks_type_bytes && len == 0) {
        result = ks_const_empty_bytes;
    }
    if (result != KS_OBJ_NULL) {
        vstr_clear(vstr);
    } else if (vstr->fixed_buf) {
        result = new_copy_hashed(type, text, len, hash);
    } else {
        // Shrinking in place never moves; growing by the one terminator byte may.
        char *buf = static_cast<char *>(m_realloc(vstr->buf, len + 1));
        buf[len] = 0;
        result = new_str_sharing(type, reinterpret_cast<const uint8_t *>(buf), len, hash);
    }
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    return result;
}

ks_obj_t ks_obj_new_str_from_vstr(vstr_t *vstr) {
    if (!ks_utf8_is_valid(reinterpret_cast<const uint8_t *>(vstr->buf), vstr->len)) {
        raise_unicode_error();
    }
    return ks_obj_new_str_type_from_vstr(&ks_type_str, vstr);
}

ks_obj_t ks_obj_new_bytes(const uint8_t *data, size_t len) {
    if (len == 0) {
        return ks_const_empty_bytes;
    }
    return ks_obj_new_str_copy(&ks_type_bytes, data, len);
}

ks_obj_t ks_obj_new_bytes_from_vstr(vstr_t *vstr) { return ks_obj_new_str_type_from_vstr(&ks_type_bytes, vstr); }

ks_obj_t ks_obj_new_bytes_of_zeros(size_t len) {
    if (len == 0) {
        return ks_const_empty_bytes;
    }
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    uint8_t *zeros = static_cast<uint8_t *>(m_malloc_unscanned(len + 1));  // the heap zeroes it
    return new_str_sharing(&ks_type_bytes, zeros, len, qstr_compute_hash(zeros, len));
}

// ---- printing ------------------------------------------------------------------------------------

// The quote of a repr: double when the text has a single quote and no double quote.
static char repr_quote(const uint8_t *data, size_t len) {
    if (len == 0) {
        return '\'';  // an empty array's storage is null
    }
    bool has_single = memchr(data, '\'', len) != nullptr;
    bool has_double = memchr(data, '"', len) != nullptr;
    return has_single && !has_double ? '"' : '\'';
}

static void print_bytes(const ks_print_t *print, const void *data, size_t len) {
    print->print_strn(print->data, static_cast<const char *>(data), len);
}

// One character (or one byte of a bytes object) in the escapes both reprs share; true
// when it was written.
static bool print_common_escape(const ks_print_t *print, unichar c, char quote) {
    if (c == unichar(quote) || c == '\\') {
        char esc[2] = {'\\', char(c)};
        print_bytes(print, esc, 2);
    } else if (c >= 0x20 && c < 0x7F) {
        char ch = char(c);
        print_bytes(print, &ch, 1);
    } else if (c == '\n') {
        ks_print_str(print, "\\n");
    } else if (c == '\r') {
        ks_print_str(print, "\\r");
    } else if (c == '\t') {
        ks_print_str(print, "\\t");
    } else if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) {
        ks_printf(print, "\\x%02x", unsigned(c));
    } else {
        return false;
    }
    return true;
}

static void print_str_repr(const ks_print_t *print, const uint8_t *data, size_t len) {
    char quote = repr_quote(data, len);
    print_bytes(print, &quote, 1);
    const uint8_t *p = data, *end = data + len;
    while (p < end) {
        const uint8_t *next = utf8_next_char(p, end);
        unichar c = utf8_get_char(p);
        if (print_common_escape(print, c, quote)) {
            // written
        } else if ((c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0xFFFF) {
            ks_printf(print, "\\u%04x", unsigned(c));
        } else if (c == 0x1FFFF) {
            ks_printf(print, "\\U%08x", unsigned(c));
        } else {
            print_bytes(print, p, size_t(next - p));
        }
        p = next;
    }
    print_bytes(print, &quote, 1);
}

static void print_bytes_repr(const ks_print_t *print, const uint8_t *data, size_t len) {
    char quote = repr_quote(data, len);
    char head[2] = {'b', quote};
    print_bytes(print, head, 2);
    for (size_t i = 0; i < len; i++) {
        if (data[i] >= 0x80 || !print_common_escape(print, data[i], quote)) {
            ks_printf(print, "\\x%02x", unsigned(data[i]));
        }
    }
    print_bytes(print, &quote, 1);
}

void ks_str_print_json(const ks_print_t *print, const uint8_t *data, size_t len) {
    ks_print_str(print, "\"");
    for (size_t i = 0; i < len; i++) {
        uint8_t b = data[i];
        if (b == '"' || b == '\\') {
            char esc[2] = {'\\', char(b)};
            print_bytes(print, esc, 2);
        } else if (b >= 0x20) {
            print_bytes(print, &data[i], 1);
        } else if (b == '\n') {
            ks_print_str(print, "\\n");
        } else if (b == '\r') {
            ks_print_str(print, "\\r");
        } else if (b == '\t') {
            ks_print_str(print, "\\t");
        } else {
            ks_printf(print, "\\u%04x", unsigned(b));
        }
    }
    ks_print_str(print, "\"");
}

static void str_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(self, &len);
    if (kind == PRINT_STR) {
        print_bytes(print, data, len);
    } else if (kind == PRINT_JSON) {
        ks_str_print_json(print, data, len);
    } else {
        print_str_repr(print, data, len);
    }
}

static void bytes_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(self, &len);
    if (kind == PRINT_RAW) {
        print_bytes(print, data, len);
    } else {
        print_bytes_repr(print, data, len);
    }
}

// ---- constructors ---------------------------------------------------------------------------------

[[noreturn]] static void raise_keywords_unimplemented() {
    ks_raise_NotImplementedError(KS_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}

[[noreturn]] static void raise_wrong_number_of_arguments() {
    ks_raise_TypeError(KS_ERROR_TEXT("wrong number of arguments"));
}

// str(bytes_like, encoding[, errors]): UTF-8 is assumed. An exact bytes object lends its
// data; any other buffer (a byte array may change or move) is copied once, and the new str
// keeps that copy.
static ks_obj_t str_decode(ks_obj_t source) {
    size_t len;
    const uint8_t *data;
    if (ks_obj_is_exact_type(source, &ks_type_bytes)) {
        data = ks_obj_str_get_data(source, &len);
    } else if ((data = buffer_snapshot(source, &len)) == nullptr) {
        ks_raise_TypeError(KS_ERROR_TEXT("object with buffer protocol required"));
    }
    if (!ks_utf8_is_valid(data, len)) {
        raise_unicode_error();
    }
    qstr q = qstr_find_strn(reinterpret_cast<const char *>(data), len);
    if (q != KS_QSTRnull) {
        return KS_OBJ_NEW_QSTR(q);
    }
    size_t hash = ks_obj_is_exact_type(source, &ks_type_bytes) ? hash_of(source) : qstr_compute_hash(data, len);
    return new_str_sharing(&ks_type_str, data, len, hash);
}

// s.encode([encoding[, errors]]): bytes sharing the text's data.
ks_obj_t ks_str_encode(size_t n_args, const ks_obj_t *args) {
    ks_arg_check_num(n_args, 0, 1, 3, false);
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(args[0], &len);
    if (!ks_obj_is_str(args[0])) {
        ks_str_raise_mismatch(args[0], KS_QSTR_str);
    }
    return len == 0 ? ks_const_empty_bytes : new_str_sharing(&ks_type_bytes, data, len, hash_of(args[0]));
}

// b.decode([encoding[, errors]]): as str(b, encoding).
ks_obj_t ks_bytes_decode(size_t n_args, const ks_obj_t *args) {
    ks_arg_check_num(n_args, 0, 1, 3, false);
    return str_decode(args[0]);
}

static ks_obj_t str_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_kw) {
        raise_keywords_unimplemented();
    }
    if (n_args == 0) {
        return ks_const_empty_str;
    }
    if (n_args == 1) {
        if (ks_obj_is_str(args[0])) {
            return args[0];
        }
        vstr_t vstr;
        ks_print_t print;
        vstr_init_print(&vstr, 16, &print);
        ks_obj_print_helper(&print, args[0], PRINT_STR);
        return ks_obj_new_str_from_vstr(&vstr);
    }
    ks_arg_check_num(n_args, 0, 1, 3, false);
    return str_decode(args[0]);
}

// bytes from an iterable of integers 0 … 255.
static ks_obj_t bytes_from_iterable(ks_obj_t iterable) {
    vstr_t vstr;
    ks_obj_t len = ks_obj_len_maybe(iterable);
    vstr_init(&vstr, len != KS_OBJ_NULL ? size_t(KS_OBJ_SMALL_INT_VALUE(len)) : 16);
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(iterable, &iter_buf);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        ks_int_t v = ks_obj_get_int(item);
        if (v < 0 || v > 255) {
            ks_raise_ValueError(KS_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, uint8_t(v));
    }
    return ks_obj_new_bytes_from_vstr(&vstr);
}

static ks_obj_t bytes_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_kw) {
        raise_keywords_unimplemented();
    }
    if (n_args == 0) {
        return ks_const_empty_bytes;
    }
    ks_obj_t arg = args[0];
    if (ks_obj_is_str(arg)) {
        if (n_args != 2 && n_args != 3) {
            ks_raise_TypeError(KS_ERROR_TEXT("string argument without an encoding"));
        }
        return ks_str_encode(1, args);  // the bytes share the text's data
    }
    if (n_args > 1) {
        raise_wrong_number_of_arguments();
    }
    if (ks_obj_is_small_int(arg)) {
        ks_int_t n = KS_OBJ_SMALL_INT_VALUE(arg);
        if (n < 0) {
            ks_raise_msg(&ks_type_ValueError, nullptr);
        }
        return ks_obj_new_bytes_of_zeros(size_t(n));
    }
    ks_obj_t dest[2];
    ks_load_method_maybe(arg, KS_QSTR___bytes__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        return ks_call_method_n_kw(0, 0, dest);
    }
    size_t len;
    const uint8_t *data = buffer_snapshot(arg, &len);
    if (data) {
        return len == 0 ? ks_const_empty_bytes : new_str_sharing(&ks_type_bytes, data, len, qstr_compute_hash(data, len));
    }
    return bytes_from_iterable(arg);
}

// ---- indexing and iteration -------------------------------------------------------------------------

ks_str_pos_t ks_str_locate(ks_obj_t self, const uint8_t *data, size_t len, ks_obj_t index, bool is_slice,
                           ks_str_pos_t from) {
    if (!ks_obj_is_str(self)) {
        size_t i = ks_get_index(ks_obj_get_type(self), len, index, is_slice);
        return {data + i, i};
    }
    ks_int_t i;
    if (!ks_obj_get_int_maybe(index, &i)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("string indices must be integers, not %s"), ks_obj_get_type_str(index));
    }
    const uint8_t *end = data + len;
    if (i >= 0) {
        if (from.index == KS_STR_INDEX_UNKNOWN || size_t(i) < from.index) {
            from = {data, 0};
        }
        size_t missing = size_t(i) - from.index;
        const uint8_t *p = utf8_skip_chars(from.ptr, end, &missing);
        if (p < end || is_slice) {
            return {p, size_t(i) - missing};
        }
    } else {
        const uint8_t *p = end;
        for (; i < 0 && p > data; i++) {
            p = utf8_prev_char(p, data);
        }
        if (i == 0) {
            return {p, KS_STR_INDEX_UNKNOWN};
        }
        if (is_slice) {
            return {data, 0};
        }
    }
    ks_raise_IndexError(KS_ERROR_TEXT("string index out of range"));
}

// s[start:stop]: the bounds are characters for a str, bytes for bytes, clamped to the text;
// a stop before the start gives the empty text.
static ks_obj_t str_slice(ks_obj_t self, const uint8_t *data, size_t len, const ks_obj_slice_t *slice) {
    if (slice->step != ks_const_none && !(ks_obj_is_small_int(slice->step) && KS_OBJ_SMALL_INT_VALUE(slice->step) == 1)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
    }
    ks_str_pos_t start = {data, 0};
    const uint8_t *begin = data, *end = data + len;
    if (slice->start != ks_const_none) {
        start = ks_str_locate(self, data, len, slice->start, true, start);
        begin = start.ptr;
    }
    if (slice->stop != ks_const_none) {
        end = ks_str_locate(self, data, len, slice->stop, true, start).ptr;
    }
    if (end <= begin) {
        return ks_obj_is_str(self) ? ks_const_empty_str : ks_const_empty_bytes;
    }
    if (begin == data && end == data + len) {
        return self;
    }
    return ks_str_new_like(self, begin, size_t(end - begin));
}

static ks_obj_t str_subscr(ks_obj_t self, ks_obj_t index, ks_obj_t value) {
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;  // immutable: store and delete are unsupported
    }
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(self, &len);
    if (ks_obj_is_exact_type(index, &ks_type_slice)) {
        return str_slice(self, data, len, KS_OBJ_TO_PTR<ks_obj_slice_t>(index));
    }
    const uint8_t *p = ks_str_index_to_ptr(self, data, len, index, false);
    if (!ks_obj_is_str(self)) {
        return KS_OBJ_NEW_SMALL_INT(*p);
    }
    const uint8_t *next = utf8_next_char(p, data + len);
    return ks_obj_new_str_via_qstr(reinterpret_cast<const char *>(p), size_t(next - p));
}

// The iterator, built in the caller's buffer; `cur` is a byte offset.
struct str_it_t {
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
    ks_obj_t str;
    size_t cur;
};
static_assert(sizeof(str_it_t) <= sizeof(ks_obj_iter_buf_t));

static ks_obj_t str_it_iternext(ks_obj_t self_in) {
    str_it_t *it = KS_OBJ_TO_PTR<str_it_t>(self_in);
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(it->str, &len);
    if (it->cur >= len) {
        return KS_OBJ_STOP_ITERATION;
    }
    const uint8_t *p = data + it->cur, *next = utf8_next_char(p, data + len);
    it->cur = size_t(next - data);
    return ks_obj_new_str_via_qstr(reinterpret_cast<const char *>(p), size_t(next - p));
}

static ks_obj_t bytes_it_iternext(ks_obj_t self_in) {
    str_it_t *it = KS_OBJ_TO_PTR<str_it_t>(self_in);
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(it->str, &len);
    if (it->cur >= len) {
        return KS_OBJ_STOP_ITERATION;
    }
    return KS_OBJ_NEW_SMALL_INT(data[it->cur++]);
}

static ks_obj_t str_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf) {
    str_it_t *it = reinterpret_cast<str_it_t *>(iter_buf);
    it->base.type = &ks_type_iterator;
    it->iternext = ks_obj_is_str(self) ? str_it_iternext : bytes_it_iternext;
    it->str = self;
    it->cur = 0;
    return KS_OBJ_FROM_PTR(it);
}

// Read-only: the data may be in flash or shared with another object.
static int str_get_buffer(ks_obj_t self, ks_buffer_info_t *info, unsigned flags) {
    if (flags & KS_BUFFER_WRITE) {
        return 1;
    }
    size_t len;
    info->buf = const_cast<uint8_t *>(ks_obj_str_get_data(self, &len));
    info->len = len;
    info->typecode = 'B';
    return 0;
}

// ---- operators ------------------------------------------------------------------------------------

// Shared by str (either form) and bytes; only the length differs: characters or bytes.
static ks_obj_t str_unary_op(ks_unary_op_t op, ks_obj_t self) {
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(self, &len);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(len != 0);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(ks_obj_is_str(self) ? utf8_charlen(data, len) : len));
        case KS_UNARY_OP_HASH: return KS_OBJ_NEW_SMALL_INT(ks_int_t(hash_of(self)));
        default: return KS_OBJ_NULL;
    }
}

// The data of rhs when it is of lhs's kind for an operator (a str for a str; bytes or any
// readable buffer for a bytes object), else null: the operation is then unsupported.
static const uint8_t *operand_data(ks_obj_t lhs, ks_obj_t rhs, size_t *len) {
    if (ks_obj_is_str(lhs) ? ks_obj_is_str(rhs) : ks_obj_is_exact_type(rhs, &ks_type_bytes)) {
        return ks_obj_str_get_data(rhs, len);
    }
    if (ks_obj_is_str(lhs) || ks_obj_is_str(rhs)) {
        return nullptr;
    }
    return buffer_snapshot(rhs, len);
}

const uint8_t *ks_str_find(const uint8_t *hay, size_t hay_len, const uint8_t *needle, size_t needle_len) {
    if (needle_len == 0) {
        return hay;
    }
    for (size_t i = 0; i + needle_len <= hay_len; i++) {
        if (hay[i] == needle[0] && memcmp(hay + i, needle, needle_len) == 0) {
            return hay + i;
        }
    }
    return nullptr;
}

static ks_obj_t str_repeat(ks_obj_t self, const uint8_t *data, size_t len, ks_int_t times) {
    if (times <= 0 || len == 0) {
        return ks_obj_is_str(self) ? ks_const_empty_str : ks_const_empty_bytes;
    }
    vstr_t vstr;
    vstr_init_len(&vstr, ks_seq_multiply_len(len, size_t(times)));
    ks_seq_multiply(data, 1, len, size_t(times), vstr.buf);
    return ks_obj_new_str_type_from_vstr(ks_obj_is_str(self) ? &ks_type_str : &ks_type_bytes, &vstr);
}

static ks_obj_t str_concat(ks_obj_t lhs, const uint8_t *a, size_t a_len, ks_obj_t rhs, const uint8_t *b, size_t b_len) {
    const ks_obj_type_t *type = ks_obj_is_str(lhs) ? &ks_type_str : &ks_type_bytes;
    if (b_len == 0) {
        return lhs;
    }
    if (a_len == 0 && (ks_obj_is_str(rhs) || ks_obj_is_exact_type(rhs, type))) {
        return rhs;
    }
    if (b_len > SIZE_MAX - 1 - a_len) {
        m_malloc_fail(SIZE_MAX);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, a_len + b_len);
    memcpy(vstr.buf, a, a_len);
    memcpy(vstr.buf + a_len, b, b_len);
    return ks_obj_new_str_type_from_vstr(type, &vstr);
}

// `x in container`: a str holds only str; a bytes object holds bytes-like runs (and, through
// the runtime's fallback of iterating it, integers).
static ks_obj_t str_contains(ks_obj_t container, const uint8_t *data, size_t len, ks_obj_t x) {
    if (ks_obj_is_str(container) != ks_obj_is_str(x) && (ks_obj_is_str(container) || ks_obj_is_str(x))) {
        ks_str_raise_mismatch(x, ks_obj_is_str(container) ? KS_QSTR_str : KS_QSTR_bytes);
    }
    size_t sub_len;
    const uint8_t *sub = operand_data(container, x, &sub_len);
    if (!sub) {
        return KS_OBJ_NULL;
    }
    return ks_obj_new_bool(ks_str_find(data, len, sub, sub_len) != nullptr);
}

ks_obj_t ks_obj_str_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(lhs, &view);
    size_t len = view.len;
    if (op == KS_BINARY_OP_MODULO) {
        return ks_str_modulo_format(lhs, rhs);
    }
    if (op == KS_BINARY_OP_MULTIPLY) {
        ks_int_t times;
        return ks_obj_get_int_maybe(rhs, &times) ? str_repeat(lhs, data, len, times) : KS_OBJ_NULL;
    }
    if (op == KS_BINARY_OP_CONTAINS) {
        return str_contains(lhs, data, len, rhs);
    }
    if (op == KS_BINARY_OP_EQUAL && ks_obj_is_str(lhs) && ks_obj_is_str(rhs)) {
        return ks_obj_new_bool(ks_obj_str_equal(lhs, rhs));
    }
    size_t rhs_len;
    const uint8_t *rhs_data = operand_data(lhs, rhs, &rhs_len);
    if (!rhs_data) {
        return KS_OBJ_NULL;
    }
    switch (op) {
        case KS_BINARY_OP_ADD: return str_concat(lhs, data, len, rhs, rhs_data, rhs_len);
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(ks_seq_cmp_bytes(op, data, len, rhs_data, rhs_len));
        default: return KS_OBJ_NULL;
    }
}

// ---- the type records ---------------------------------------------------------------------------------

KS_DEFINE_CONST_OBJ_TYPE(ks_type_str, KS_QSTR_str, KS_TYPE_FLAG_JSON_PRINTABLE | KS_TYPE_FLAG_STACK_SLICE_OK, ks_slot::make_new(str_make_new),
                         ks_slot::print(str_print), ks_slot::unary_op(str_unary_op),
                         ks_slot::binary_op(ks_obj_str_binary_op), ks_slot::subscr(str_subscr),
                         ks_slot::iter(str_getiter), ks_slot::buffer(str_get_buffer),
                         ks_slot::locals_dict(&ks_str_locals_dict));

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bytes, KS_QSTR_bytes, KS_TYPE_FLAG_STACK_SLICE_OK, ks_slot::make_new(bytes_make_new),
                         ks_slot::print(bytes_print), ks_slot::unary_op(str_unary_op),
                         ks_slot::binary_op(ks_obj_str_binary_op), ks_slot::subscr(str_subscr),
                         ks_slot::iter(str_getiter), ks_slot::buffer(str_get_buffer),
                         ks_slot::locals_dict(&ks_bytes_locals_dict));
