// str and bytes: construction with reuse of interned text, the accessors every other part
// uses, printing in each print kind, length, truth, hash and equality. The sequence methods
// and formatting build on these.
#include "py/objstr.h"

#include <string.h>

#include "py/malloc.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/unicode.h"

constinit const ks_obj_str_t ks_const_empty_bytes_obj = {{&ks_type_bytes}, 0, 0, reinterpret_cast<const uint8_t *>("")};

// ---- UTF-8 ---------------------------------------------------------------------------------

static bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Continuation bytes that follow a lead byte, or -1 for a byte that cannot lead.
static int continuation_count(uint8_t lead) {
    if (lead < 0x80) {
        return 0;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 3;
    }
    return -1;
}

// The code point starting at *p (valid UTF-8), advancing *p past it.
static uint32_t utf8_next(const uint8_t **p) {
    uint8_t lead = *(*p)++;
    int n = continuation_count(lead);
    uint32_t c = n == 0 ? lead : lead & (0x3Fu >> n);
    for (; n > 0; n--) {
        c = (c << 6) | (*(*p)++ & 0x3Fu);
    }
    return c;
}

static size_t utf8_char_count(const uint8_t *data, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        n += !is_continuation(data[i]);
    }
    return n;
}

// ---- accessors -------------------------------------------------------------------------------

static bool is_str_or_bytes(ks_obj_t o) { return ks_obj_is_str(o) || ks_obj_is_exact_type(o, &ks_type_bytes); }

[[noreturn]] static void raise_not_str(ks_obj_t o) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                            unsigned(ks_obj_get_type_qstr(o)), unsigned(KS_QSTR_str));
}

const uint8_t *ks_obj_str_get_data(ks_obj_t o, size_t *len) {
    if (ks_obj_is_qstr(o)) {
        return qstr_data(KS_OBJ_QSTR_VALUE(o), len);
    }
    if (!is_str_or_bytes(o)) {
        raise_not_str(o);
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
        raise_not_str(o);
    }
    return reinterpret_cast<const char *>(KS_OBJ_TO_PTR<ks_obj_str_t>(o)->data);
}

size_t ks_obj_str_get_hash(ks_obj_t o) {
    if (ks_obj_is_qstr(o)) {
        return qstr_hash(KS_OBJ_QSTR_VALUE(o));
    }
    return KS_OBJ_TO_PTR<ks_obj_str_t>(o)->hash;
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

// ---- construction -------------------------------------------------------------------------------

ks_obj_t ks_obj_new_str_copy(const ks_obj_type_t *type, const uint8_t *data, size_t len) {
    uint8_t *copy = static_cast<uint8_t *>(m_malloc_without_collect(len + 1));
    memcpy(copy, data, len);
    copy[len] = 0;
    ks_obj_str_t *s = ks_obj_malloc<ks_obj_str_t>(type);
    s->hash = qstr_compute_hash(copy, len);
    s->len = len;
    s->data = copy;
    return KS_OBJ_FROM_PTR(s);
}

ks_obj_t ks_obj_new_str(const char *data, size_t len) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data);
    if (!ks_utf8_is_valid(bytes, len)) {
        ks_raise_msg(&ks_type_UnicodeError, nullptr);
    }
    qstr q = qstr_find_strn(data, len);
    if (q != KS_QSTRnull) {
        return KS_OBJ_NEW_QSTR(q);
    }
    return ks_obj_new_str_copy(&ks_type_str, bytes, len);
}

ks_obj_t ks_obj_new_bytes(const uint8_t *data, size_t len) {
    if (len == 0) {
        return ks_const_empty_bytes;
    }
    return ks_obj_new_str_copy(&ks_type_bytes, data, len);
}

// ---- printing ------------------------------------------------------------------------------------

// The quote of a repr: double when the text has a single quote and no double quote.
static char repr_quote(const uint8_t *data, size_t len) {
    bool has_single = memchr(data, '\'', len) != nullptr;
    bool has_double = memchr(data, '"', len) != nullptr;
    return has_single && !has_double ? '"' : '\'';
}

// One character (or one byte of a bytes object) in repr form; true when it was written.
static bool print_common_escape(const ks_print_t *print, uint32_t c, char quote) {
    if (c == uint32_t(quote) || c == '\\') {
        ks_printf(print, "\\%c", int(c));
    } else if (c >= 0x20 && c < 0x7F) {
        ks_printf(print, "%c", int(c));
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
    ks_printf(print, "%c", quote);
    const uint8_t *p = data, *end = data + len;
    while (p < end) {
        const uint8_t *start = p;
        uint32_t c = utf8_next(&p);
        if (print_common_escape(print, c, quote)) {
            continue;
        }
        if ((c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0xFFFF) {
            ks_printf(print, "\\u%04x", unsigned(c));
        } else if (c == 0x1FFFF) {
            ks_printf(print, "\\U%08x", unsigned(c));
        } else {
            print->print_strn(print->data, reinterpret_cast<const char *>(start), size_t(p - start));
        }
    }
    ks_printf(print, "%c", quote);
}

static void print_bytes_repr(const ks_print_t *print, const uint8_t *data, size_t len) {
    char quote = repr_quote(data, len);
    ks_printf(print, "b%c", quote);
    for (size_t i = 0; i < len; i++) {
        if (data[i] >= 0x80 || !print_common_escape(print, data[i], quote)) {
            ks_printf(print, "\\x%02x", unsigned(data[i]));
        }
    }
    ks_printf(print, "%c", quote);
}

static void print_str_json(const ks_print_t *print, const uint8_t *data, size_t len) {
    ks_print_str(print, "\"");
    for (size_t i = 0; i < len; i++) {
        uint8_t b = data[i];
        if (b == '"' || b == '\\') {
            ks_printf(print, "\\%c", int(b));
        } else if (b >= 0x20) {
            print->print_strn(print->data, reinterpret_cast<const char *>(&data[i]), 1);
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
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else if (kind == PRINT_JSON) {
        print_str_json(print, data, len);
    } else {
        print_str_repr(print, data, len);
    }
}

static void bytes_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(self, &len);
    if (kind == PRINT_RAW) {
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else {
        print_bytes_repr(print, data, len);
    }
}

// ---- operators ------------------------------------------------------------------------------------

// Shared by str (either form) and bytes; only the length differs: characters or bytes.
static ks_obj_t str_unary_op(ks_unary_op_t op, ks_obj_t self) {
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(self, &len);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(len != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(ks_obj_is_str(self) ? utf8_char_count(data, len) : len));
        case KS_UNARY_OP_HASH: {
            size_t hash = ks_obj_str_get_hash(self);
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(hash ? hash : qstr_compute_hash(data, len)));
        }
        default: return KS_OBJ_NULL;
    }
}

static ks_obj_t str_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL) {
        return KS_OBJ_NULL;
    }
    bool lhs_str = ks_obj_is_str(lhs);
    if (lhs_str ? !ks_obj_is_str(rhs) : !ks_obj_is_exact_type(rhs, &ks_type_bytes)) {
        return KS_OBJ_NULL;
    }
    return ks_obj_new_bool(ks_obj_str_equal(lhs, rhs));
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_str, KS_QSTR_str, KS_TYPE_FLAG_JSON_PRINTABLE, ks_slot::print(str_print),
                         ks_slot::unary_op(str_unary_op), ks_slot::binary_op(str_binary_op));

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bytes, KS_QSTR_bytes, KS_TYPE_FLAG_NONE, ks_slot::print(bytes_print),
                         ks_slot::unary_op(str_unary_op), ks_slot::binary_op(str_binary_op));
