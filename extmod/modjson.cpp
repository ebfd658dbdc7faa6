// The json module: values out through the printers' JSON print kind, values in through a
// small iterative parser that pulls one byte at a time from a buffer, a stream or any
// object with a readinto method.
//
// The parser keeps the enclosing containers in a list of its own, so nesting costs heap and
// not native stack. It checks tokens, not grammar: commas and colons only separate tokens,
// and which bracket closes which container is not checked. load() reads no byte past the
// value it returns, except the one byte that ends a number standing alone.
#include <string.h>

#include "py/modules.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/unicode.h"
#include "py/vstr.h"

// ---- output -----------------------------------------------------------------------------------

// The separators of dump/dumps: None gives ", " and ": ", otherwise two str in a tuple or
// list.
static void set_separators(ks_print_ext_t *ext, ks_obj_t separators) {
    ext->item_separator = ", ";
    ext->key_separator = ": ";
    if (separators != ks_const_none) {
        ks_obj_t *items;
        ks_obj_get_array_fixed_n(separators, 2, &items);
        ext->item_separator = ks_obj_str_get_str(items[0]);
        ext->key_separator = ks_obj_str_get_str(items[1]);
    }
}

static const ks_arg_t dump_args[] = {
    {KS_QSTR_obj, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_stream, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_separators, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
};

// dump(obj, stream, *, separators=None): the text goes to the stream piece by piece.
static ks_obj_t json_dump(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_arg_val_t vals[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, dump_args, vals);
    ks_get_stream_raise(vals[1].u_obj, KS_STREAM_OP_WRITE);
    ks_print_ext_t ext;
    ext.base = ks_stream_printer(vals[1].u_obj);
    set_separators(&ext, vals[2].u_obj);
    ks_obj_print_helper(&ext.base, vals[0].u_obj, PRINT_JSON);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(json_dump_obj, 2, json_dump);

// dumps(obj, *, separators=None): the same text as a str.
static ks_obj_t json_dumps(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {dump_args[0], dump_args[2]};
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    ks_print_ext_t ext;
    vstr_t vstr;
    vstr_init_print(&vstr, 8, &ext.base);
    set_separators(&ext, vals[1].u_obj);
    ks_obj_print_helper(&ext.base, vals[0].u_obj, PRINT_JSON);
    return ks_obj_new_str_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(json_dumps_obj, 1, json_dumps);

// ---- input ----------------------------------------------------------------------------------------

constexpr size_t ADAPTER_BUFFER_SIZE = 64;

// Where the parser's bytes come from: a buffer (loads), a native stream, or the readinto
// method of any other object, which fills a heap bytearray that the method may keep.
struct json_source_t {
    const uint8_t *mem;      // buffer: the next byte; adapter: the bytearray's storage
    const uint8_t *mem_end;  // buffer: its end; adapter: the end of what readinto gave
    ks_obj_t stream_obj;
    ks_stream_read_fun_t read;     // null for a buffer or the adapter
    ks_obj_t python_readinto[3];   // the bound method and its argument, the bytearray
    int pushed_back;               // a byte read ahead (the end of a number), or -1
};

[[noreturn]] static void raise_syntax_error(void) { ks_raise_ValueError(KS_ERROR_TEXT("syntax error in JSON")); }

// Refills the adapter's buffer; false at end of input. readinto may return anything and
// may resize or keep its argument, so its result is checked against the bytearray as it
// is after the call.
static bool adapter_fill(json_source_t *src) {
    ks_obj_t result = ks_call_method_n_kw(1, 0, src->python_readinto);
    if (result == ks_const_none) {
        ks_raise_OSError(KS_STREAM_EAGAIN);
    }
    ks_buffer_info_t info;
    ks_get_buffer_raise(src->python_readinto[2], &info, KS_BUFFER_READ);
    ks_int_t n;
    if (!ks_obj_get_int_maybe(result, &n) || n < 0 || size_t(n) > info.len) {
        ks_raise_OSError(KS_STREAM_EINVAL);
    }
    src->mem = static_cast<const uint8_t *>(info.buf);
    src->mem_end = src->mem + n;
    return n > 0;
}

// The next byte of the input, or -1 at its end.
static int next_byte(json_source_t *src) {
    if (src->pushed_back >= 0) {
        int c = src->pushed_back;
        src->pushed_back = -1;
        return c;
    }
    if (src->read != nullptr) {
        uint8_t c;
        int errcode;
        uintptr_t n = src->read(src->stream_obj, &c, 1, &errcode);
        if (n == KS_STREAM_ERROR) {
            ks_raise_OSError(errcode);
        }
        return n == 0 ? -1 : c;
    }
    if (src->mem == src->mem_end && (src->python_readinto[0] == KS_OBJ_NULL || !adapter_fill(src))) {
        return -1;
    }
    return *src->mem++;
}

// A byte that must be there: end of input (or a NUL byte) is a syntax error.
static uint8_t need_byte(json_source_t *src) {
    int c = next_byte(src);
    if (c <= 0) {
        raise_syntax_error();
    }
    return uint8_t(c);
}

static unsigned hex_digit(uint8_t c) {
    if (!unichar_isxdigit(c)) {
        raise_syntax_error();
    }
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

static unichar read_hex4(json_source_t *src) {
    unichar u = 0;
    for (int i = 0; i < 4; i++) {
        u = (u << 4) | hex_digit(need_byte(src));
    }
    return u;
}

// The escapes other than \u: \b \f \n \r \t, and any other byte stands for itself.
static void add_simple_escape(vstr_t *text, uint8_t c) {
    switch (c) {
        case 'b': c = 0x08; break;
        case 'f': c = 0x0C; break;
        case 'n': c = 0x0A; break;
        case 'r': c = 0x0D; break;
        case 't': c = 0x09; break;
        default: break;
    }
    vstr_add_byte(text, c);
}

static bool is_high_surrogate(unichar u) { return u >= 0xD800 && u < 0xDC00; }
static bool is_low_surrogate(unichar u) { return u >= 0xDC00 && u < 0xE000; }

// After "\u": a high surrogate followed by a \u low surrogate is one character; a surrogate
// without its partner stays a character of its own.
static void add_unicode_escape(json_source_t *src, vstr_t *text) {
    unichar u = read_hex4(src);
    while (is_high_surrogate(u)) {
        int c = next_byte(src);
        if (c != '\\') {
            src->pushed_back = c;
            break;
        }
        uint8_t escape = need_byte(src);
        if (escape != 'u') {
            vstr_add_char(text, u);
            add_simple_escape(text, escape);
            return;
        }
        unichar low = read_hex4(src);
        if (is_low_surrogate(low)) {
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            break;
        }
        vstr_add_char(text, u);
        u = low;  // may be a high surrogate in turn
    }
    vstr_add_char(text, u);
}

// The string after its opening quote, up to the closing one.
static ks_obj_t parse_string(json_source_t *src, vstr_t *text) {
    vstr_reset(text);
    for (;;) {
        uint8_t c = need_byte(src);
        if (c == '"') {
            break;
        }
        if (c != '\\') {
            vstr_add_byte(text, c);
            continue;
        }
        c = need_byte(src);
        if (c == 'u') {
            add_unicode_escape(src, text);
        } else {
            add_simple_escape(text, c);
        }
    }
    return ks_obj_new_str(text->buf, text->len);
}

static bool is_number_byte(int c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// A number from its first byte: the bytes are collected, not checked, and given to the
// number parsers, whose errors propagate. The byte after it is read ahead.
static ks_obj_t parse_number(json_source_t *src, vstr_t *text, uint8_t first) {
    vstr_reset(text);
    bool is_float = false;
    int c = first;
    while (is_number_byte(c)) {
        is_float |= c == '.' || c == 'e' || c == 'E';
        vstr_add_byte(text, uint8_t(c));
        c = next_byte(src);
    }
    src->pushed_back = c;
    if (is_float) {
        return ks_parse_num_decimal(text->buf, text->len, false, false, nullptr);
    }
    return ks_parse_num_integer(text->buf, text->len, 10, nullptr);
}

// The rest of true, false or null after its first byte.
static ks_obj_t parse_word(json_source_t *src, const char *rest, ks_obj_t value) {
    for (; *rest != '\0'; rest++) {
        if (need_byte(src) != uint8_t(*rest)) {
            raise_syntax_error();
        }
    }
    return value;
}

static bool is_json_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The parser's state: the container being filled, a key waiting for its value, and the
// containers around it (made on the first nesting).
struct json_parser_t {
    ks_obj_t top;
    ks_obj_t key;
    ks_obj_t enclosing;
};

// Places a value in the container being filled; true when the value is complete (a scalar
// at the top level).
static bool place_value(json_parser_t *p, ks_obj_t value, bool is_container) {
    if (p->top == KS_OBJ_NULL) {
        p->top = value;
        return !is_container;
    }
    if (ks_obj_is_exact_type(p->top, &ks_type_list)) {
        ks_obj_list_append(p->top, value);
    } else if (p->key == KS_OBJ_NULL) {
        if (is_container) {
            raise_syntax_error();
        }
        p->key = value;
    } else {
        ks_obj_dict_store(p->top, p->key, value);
        p->key = KS_OBJ_NULL;
    }
    if (is_container) {
        if (p->enclosing == KS_OBJ_NULL) {
            p->enclosing = ks_obj_new_list(0, nullptr);
        }
        ks_obj_list_append(p->enclosing, p->top);
        p->top = value;
    }
    return false;
}

// One JSON value. In strict mode only white space may follow it.
static ks_obj_t parse(json_source_t *src, bool strict) {
    vstr_t text;
    vstr_init(&text, 8);
    json_parser_t p = {KS_OBJ_NULL, KS_OBJ_NULL, KS_OBJ_NULL};
    for (;;) {
        uint8_t c = need_byte(src);
        ks_obj_t value;
        bool is_container = false;
        switch (c) {
            case ' ': case '\t': case '\n': case '\r': case ',': case ':':
                continue;
            case '"': value = parse_string(src, &text); break;
            case 't': value = parse_word(src, "rue", ks_const_true); break;
            case 'f': value = parse_word(src, "alse", ks_const_false); break;
            case 'n': value = parse_word(src, "ull", ks_const_none); break;
            case '[':
                value = ks_obj_new_list(0, nullptr);
                is_container = true;
                break;
            case '{':
                value = ks_obj_new_dict(0);
                is_container = true;
                break;
            case ']': case '}': {
                if (p.top == KS_OBJ_NULL) {
                    raise_syntax_error();
                }
                size_t depth = p.enclosing == KS_OBJ_NULL ? 0 : KS_OBJ_TO_PTR<ks_obj_list_t>(p.enclosing)->len;
                if (depth == 0) {
                    goto finish;
                }
                p.top = ks_obj_list_pop(p.enclosing, depth - 1);
                continue;
            }
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    value = parse_number(src, &text, c);
                    break;
                }
                raise_syntax_error();
        }
        if (place_value(&p, value, is_container)) {
            break;
        }
    }
finish:
    if (strict) {
        int c;
        do {
            c = next_byte(src);
        } while (is_json_space(c) || c == '\v' || c == '\f');
        if (c != -1) {
            raise_syntax_error();
        }
    }
    vstr_clear(&text);
    return p.top;
}

// load(stream): the first complete value; what follows stays unread.
static ks_obj_t json_load(ks_obj_t stream) {
    json_source_t src = {nullptr, nullptr, stream, nullptr, {KS_OBJ_NULL, KS_OBJ_NULL, KS_OBJ_NULL}, -1};
    if (ks_get_stream(stream) != nullptr) {
        src.read = ks_get_stream_raise(stream, KS_STREAM_OP_READ)->read;
    } else {
        ks_load_method(stream, KS_QSTR_readinto, src.python_readinto);
        src.python_readinto[2] = ks_obj_new_bytearray_of_zeros(ADAPTER_BUFFER_SIZE);
    }
    return parse(&src, false);
}
static KS_DEFINE_CONST_FUN_OBJ_1(json_load_obj, json_load);

// loads(s): the whole text of any readable buffer must be one value and white space.
static ks_obj_t json_loads(ks_obj_t s) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(s, &info, KS_BUFFER_READ);
    const uint8_t *p = static_cast<const uint8_t *>(info.buf);
    json_source_t src = {p, p + info.len, s, nullptr, {KS_OBJ_NULL, KS_OBJ_NULL, KS_OBJ_NULL}, -1};
    return parse(&src, true);
}
static KS_DEFINE_CONST_FUN_OBJ_1(json_loads_obj, json_loads);

static const ks_rom_map_elem_t json_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_json)},
    {KS_ROM_QSTR(KS_QSTR_dump), KS_ROM_PTR(&json_dump_obj)},
    {KS_ROM_QSTR(KS_QSTR_dumps), KS_ROM_PTR(&json_dumps_obj)},
    {KS_ROM_QSTR(KS_QSTR_load), KS_ROM_PTR(&json_load_obj)},
    {KS_ROM_QSTR(KS_QSTR_loads), KS_ROM_PTR(&json_loads_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_json_globals, json_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_json, ks_module_json_globals);
