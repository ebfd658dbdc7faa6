// The MessagePack encoder and decoder. Multi-byte lengths and numbers are big-endian; the
// encoder uses only the signed integer types and float 32, the decoder reads every type of
// the format. Each nesting level checks the native stack, so a list that contains itself,
// or a stream of deeply nested arrays, ends in RuntimeError instead of an overflow.
//
// Writes go through the stream protocol's transfer loop, so a stream that takes a few bytes
// at a time still gets the whole encoding. Each field is read with one call of the stream's
// read function for exactly its size: a stream that gives less is "short read". Text must
// be UTF-8 (binary data travels as the bin types and stays bytes).
#include "shared-module/msgpack/__init__.h"

#include <string.h>

#include "py/binary.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "py/vstr.h"

namespace {

struct msgpack_stream_t {
    ks_obj_t stream_obj;
    ks_stream_read_fun_t read;
    int errcode;
};

// ---- output ---------------------------------------------------------------------------------

void write_bytes(ks_obj_t stream, const void *data, size_t len) {
    int errcode;
    size_t n = ks_stream_write_exactly(stream, data, len, &errcode);
    if (errcode != 0) {
        ks_raise_OSError(errcode);
    }
    if (n < len) {
        ks_raise_o(ks_obj_new_exception(&ks_type_EOFError));
    }
}

// A type byte and `size` bytes of `value`, big-endian.
void write_code_value(ks_obj_t stream, uint8_t code, uint32_t value, size_t size) {
    uint8_t buf[5] = {code};
    for (size_t i = 0; i < size; i++) {
        buf[1 + i] = uint8_t(value >> (8 * (size - 1 - i)));
    }
    write_bytes(stream, buf, 1 + size);
}

// A length in the 1-, 2- or 4-byte form that follows `code8`, `code8 + 1` or `code8 + 2`.
void write_sized(ks_obj_t stream, uint8_t code8, uint32_t len) {
    if (len < 256) {
        write_code_value(stream, code8, len, 1);
    } else if (len < 65536) {
        write_code_value(stream, uint8_t(code8 + 1), len, 2);
    } else {
        write_code_value(stream, uint8_t(code8 + 2), len, 4);
    }
}

// A count in the fix form (`fix` | n below `fix_limit`), or the 2- or 4-byte form after `code16`.
void write_count(ks_obj_t stream, uint8_t fix, uint32_t fix_limit, uint8_t code16, uint32_t n) {
    if (n < fix_limit) {
        write_code_value(stream, uint8_t(fix | n), 0, 0);
    } else if (n < 65536) {
        write_code_value(stream, code16, n, 2);
    } else {
        write_code_value(stream, uint8_t(code16 + 1), n, 4);
    }
}

void write_int(ks_obj_t stream, ks_int_t v) {
    if (v >= -31 && v <= 127) {
        write_code_value(stream, uint8_t(v), 0, 0);
    } else if (v >= -128 && v <= 127) {
        write_code_value(stream, 0xD0, uint32_t(v), 1);
    } else if (v >= -32768 && v <= 32767) {
        write_code_value(stream, 0xD1, uint32_t(v), 2);
    } else {
        write_code_value(stream, 0xD2, uint32_t(v), 4);
    }
}

void write_ext(ks_obj_t stream, const mod_msgpack_extype_obj_t *ext) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(ext->data, &info, KS_BUFFER_READ);
    uint8_t fix = info.len == 1 ? 0xD4 : info.len == 2 ? 0xD5 : info.len == 4 ? 0xD6 : info.len == 8 ? 0xD7
                : info.len == 16 ? 0xD8 : 0;
    if (fix != 0) {
        write_code_value(stream, fix, 0, 0);
    } else {
        write_sized(stream, 0xC7, uint32_t(info.len));
    }
    uint8_t code = uint8_t(ext->code);
    write_bytes(stream, &code, 1);
    write_bytes(stream, info.buf, info.len);
}

void pack(ks_obj_t obj, ks_obj_t stream, ks_obj_t default_fn) {
    ks_cstack_check();
    if (ks_obj_is_small_int(obj)) {
        write_int(stream, KS_OBJ_SMALL_INT_VALUE(obj));
    } else if (ks_obj_is_str(obj)) {
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(obj, &len);
        if (len <= 31) {
            write_code_value(stream, uint8_t(0xA0 | len), 0, 0);
        } else {
            write_sized(stream, 0xD9, uint32_t(len));
        }
        write_bytes(stream, data, len);
    } else if (ks_obj_is_exact_type(obj, &mod_msgpack_exttype_type)) {
        write_ext(stream, KS_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(obj));
    } else if (ks_obj_is_exact_type(obj, &ks_type_tuple) || ks_obj_is_exact_type(obj, &ks_type_list) ||
               obj == ks_const_empty_tuple) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(obj, &len, &items);
        write_count(stream, 0x90, 16, 0xDC, uint32_t(len));
        // The items are read through the container each time: packing one may run
        // Python code (default) that changes the list.
        for (size_t i = 0; i < len; i++) {
            ks_obj_get_array(obj, &len, &items);
            if (i >= len) {
                break;
            }
            pack(items[i], stream, default_fn);
        }
    } else if (ks_obj_is_float(obj)) {
        ks_float_t f = ks_obj_float_get(obj);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        write_code_value(stream, 0xCA, bits, 4);
    } else if (ks_obj_is_exact_type(obj, &ks_type_dict)) {
        ks_obj_dict_t *dict = KS_OBJ_TO_PTR<ks_obj_dict_t>(obj);
        write_count(stream, 0x80, 16, 0xDE, uint32_t(dict->map.used));
        size_t cur = 0;
        for (ks_map_elem_t *e; (e = ks_obj_dict_iter_next(dict, &cur)) != nullptr;) {
            pack(e->key, stream, default_fn);
            pack(e->value, stream, default_fn);
        }
    } else if (obj == ks_const_none || obj == ks_const_false || obj == ks_const_true) {
        write_code_value(stream, obj == ks_const_none ? 0xC0 : obj == ks_const_false ? 0xC2 : 0xC3, 0, 0);
    } else {
        ks_buffer_info_t info;
        if (ks_get_buffer(obj, &info, KS_BUFFER_READ)) {
            write_sized(stream, 0xC4, uint32_t(info.len));
            write_bytes(stream, info.buf, info.len);
        } else if (default_fn != KS_OBJ_NULL) {
            pack(ks_call_function_1(default_fn, obj), stream, KS_OBJ_NULL);
        } else {
            ks_raise_ValueError(KS_ERROR_TEXT("no default packer"));
        }
    }
}

// ---- input -------------------------------------------------------------------------------------

// Exactly `size` bytes in one call of the stream's read function.
void read_bytes(msgpack_stream_t *s, void *buf, size_t size) {
    if (size == 0) {
        return;
    }
    uintptr_t n = s->read(s->stream_obj, buf, size, &s->errcode);
    if (n == KS_STREAM_ERROR) {
        ks_raise_OSError(s->errcode);
    }
    if (n == 0) {
        ks_raise_o(ks_obj_new_exception(&ks_type_EOFError));
    }
    if (n < size) {
        ks_raise_ValueError(KS_ERROR_TEXT("short read"));
    }
}

// An unsigned big-endian field of 1, 2, 4 or 8 bytes.
uint64_t read_uint(msgpack_stream_t *s, size_t size) {
    uint8_t buf[8];
    read_bytes(s, buf, size);
    return uint64_t(ks_binary_get_int(size, false, true, buf));
}

int64_t read_sint(msgpack_stream_t *s, size_t size) {
    uint8_t buf[8];
    read_bytes(s, buf, size);
    return ks_binary_get_int(size, true, true, buf);
}

constexpr size_t BYTES_PIECE = 256;

// `len` bytes of data read in pieces of at most 256 bytes.
ks_obj_t read_data(msgpack_stream_t *s, size_t len) {
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    for (size_t done = 0; done < len;) {
        size_t piece = len - done < BYTES_PIECE ? len - done : BYTES_PIECE;
        read_bytes(s, vstr.buf + done, piece);
        done += piece;
    }
    return ks_obj_new_bytes_from_vstr(&vstr);
}

// A text of `len` bytes, checked as UTF-8; short ones are read on the native stack.
ks_obj_t read_str(msgpack_stream_t *s, size_t len) {
    if (len <= 31) {
        char buf[31];
        read_bytes(s, buf, len);
        return ks_obj_new_str(buf, len);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    read_bytes(s, vstr.buf, len);
    return ks_obj_new_str_from_vstr(&vstr);
}

ks_obj_t unpack(msgpack_stream_t *s, ks_obj_t ext_hook, bool use_list);

ks_obj_t read_array(msgpack_stream_t *s, size_t n, ks_obj_t ext_hook, bool use_list) {
    ks_obj_t array = use_list ? ks_obj_new_list(n, nullptr) : ks_obj_new_tuple(n, nullptr);
    for (size_t i = 0; i < n; i++) {
        ks_obj_t item = unpack(s, ext_hook, use_list);
        // Stored through the container's head, never through a pointer kept across the
        // allocations of the items.
        if (use_list) {
            KS_OBJ_TO_PTR<ks_obj_list_t>(array)->items[i] = item;
        } else {
            KS_OBJ_TO_PTR<ks_obj_tuple_t>(array)->items[i] = item;
        }
    }
    return array;
}

ks_obj_t read_map(msgpack_stream_t *s, size_t n, ks_obj_t ext_hook, bool use_list) {
    ks_obj_t dict = ks_obj_new_dict(n);
    for (size_t i = 0; i < n; i++) {
        ks_obj_t key = unpack(s, ext_hook, use_list);
        ks_obj_t value = unpack(s, ext_hook, use_list);
        ks_obj_dict_store(dict, key, value);
    }
    return dict;
}

ks_obj_t read_ext(msgpack_stream_t *s, size_t len, ks_obj_t ext_hook) {
    int32_t code = int32_t(read_sint(s, 1));
    ks_obj_t data = read_data(s, len);
    if (ext_hook != KS_OBJ_NULL) {
        return ks_call_function_2(ext_hook, KS_OBJ_NEW_SMALL_INT(code), data);
    }
    return shared_modules_msgpack_new_exttype(code, data);
}

ks_obj_t unpack(msgpack_stream_t *s, ks_obj_t ext_hook, bool use_list) {
    ks_cstack_check();
    uint8_t code = uint8_t(read_uint(s, 1));
    if (code <= 0x7F || code >= 0xE0) {
        return KS_OBJ_NEW_SMALL_INT(int8_t(code));
    }
    if (code <= 0x8F) {
        return read_map(s, code & 0x0F, ext_hook, use_list);
    }
    if (code <= 0x9F) {
        return read_array(s, code & 0x0F, ext_hook, use_list);
    }
    if (code <= 0xBF) {
        return read_str(s, code & 0x1F);
    }
    switch (code) {
        case 0xC0: return ks_const_none;
        case 0xC2: return ks_const_false;
        case 0xC3: return ks_const_true;
        case 0xC4: case 0xC5: case 0xC6:
            return read_data(s, size_t(read_uint(s, size_t(1) << (code - 0xC4))));
        case 0xC7: case 0xC8: case 0xC9:
            return read_ext(s, size_t(read_uint(s, size_t(1) << (code - 0xC7))), ext_hook);
        case 0xCA: {
            uint32_t bits = uint32_t(read_uint(s, 4));
            ks_float_t f;
            memcpy(&f, &bits, 4);
            return ks_obj_new_float(f);
        }
        case 0xCB: return ks_obj_new_float(ks_binary_double_bits_to_float(read_uint(s, 8)));
        case 0xCC: case 0xCD: case 0xCE: case 0xCF:
            return ks_obj_new_int_from_ull(read_uint(s, size_t(1) << (code - 0xCC)));
        case 0xD0: case 0xD1: case 0xD2: case 0xD3:
            return ks_obj_new_int_from_ll(read_sint(s, size_t(1) << (code - 0xD0)));
        case 0xD4: case 0xD5: case 0xD6: case 0xD7: case 0xD8:
            return read_ext(s, size_t(1) << (code - 0xD4), ext_hook);
        case 0xD9: case 0xDA: case 0xDB:
            return read_str(s, size_t(read_uint(s, size_t(1) << (code - 0xD9))));
        case 0xDC: case 0xDD:
            return read_array(s, size_t(read_uint(s, size_t(2) << (code - 0xDC))), ext_hook, use_list);
        case 0xDE: case 0xDF:
            return read_map(s, size_t(read_uint(s, size_t(2) << (code - 0xDE))), ext_hook, use_list);
        default: ks_raise_ValueError(KS_ERROR_TEXT("Invalid format"));  // 0xC1
    }
}

}  // namespace

void shared_modules_msgpack_pack(ks_obj_t obj, ks_obj_t stream, ks_obj_t default_fn) {
    ks_get_stream_raise(stream, KS_STREAM_OP_WRITE);
    pack(obj, stream, default_fn);
}

ks_obj_t shared_modules_msgpack_unpack(ks_obj_t stream, ks_obj_t ext_hook, bool use_list) {
    msgpack_stream_t s = {stream, ks_get_stream_raise(stream, KS_STREAM_OP_READ)->read, 0};
    return unpack(&s, ext_hook, use_list);
}

ks_obj_t shared_modules_msgpack_new_exttype(int32_t code, ks_obj_t data) {
    mod_msgpack_extype_obj_t *ext = ks_obj_malloc<mod_msgpack_extype_obj_t>(&mod_msgpack_exttype_type);
    ext->code = code;
    ext->data = data;
    return KS_OBJ_FROM_PTR(ext);
}
