// str and bytes: immutable byte strings, text always UTF-8 inside.
//
// A str is either an interned-string word (bytes, length and hash from the pool) or a heap
// ks_obj_str_t; every operation here accepts both. New str results whose text is already
// interned are returned as the interned word, so names are never duplicated; bytes are
// never interned. Strings made here own a copy of their bytes with a terminating zero
// after `len` (not counted), except that str <-> bytes conversions share the data of an
// exact bytes or str. Data that lives in flash or is shared is never written.
//
// The type, its constructors, accessors, printing and operators are in objstr.cpp; the
// methods in objstr_methods.cpp; % and str.format in objstr_format.cpp.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/unicode.h"
#include "py/vstr.h"

struct ks_obj_str_t {
    ks_obj_base_t base;
    size_t hash;          // the 8-bit string hash, or 0 while not computed
    size_t len;           // in bytes
    const uint8_t *data;
};

extern const ks_obj_str_t ks_const_empty_bytes_obj;
#define ks_const_empty_bytes (KS_OBJ_FROM_PTR(&ks_const_empty_bytes_obj))
// The empty str is the interned empty string.
constexpr ks_obj_t ks_const_empty_str = KS_OBJ_NEW_QSTR(KS_QSTR_);

// ---- construction ----------------------------------------------------------------------------
// A str of these bytes: the interned word when the text is interned already (nothing is
// interned anew), else a heap copy. UnicodeError unless the bytes are valid UTF-8.
ks_obj_t ks_obj_new_str(const char *data, size_t len);
// The interned word of these bytes, interning them if new.
ks_obj_t ks_obj_new_str_via_qstr(const char *data, size_t len);
// A heap object of `type` (str or bytes) with its own terminated copy and its hash.
ks_obj_t ks_obj_new_str_copy(const ks_obj_type_t *type, const uint8_t *data, size_t len);
// str: as ks_obj_new_str; otherwise a bytes copy.
ks_obj_t ks_obj_new_str_of_type(const ks_obj_type_t *type, const uint8_t *data, size_t len);
// A str from the buffer's text (UnicodeError unless valid UTF-8), then as below.
ks_obj_t ks_obj_new_str_from_vstr(vstr_t *vstr);
// For str, an interned text gives the interned word and the buffer is freed; otherwise the
// buffer is shrunk to len + 1, terminated and taken over by the new object. The vstr is
// left empty either way.
ks_obj_t ks_obj_new_str_type_from_vstr(const ks_obj_type_t *type, vstr_t *vstr);
ks_obj_t ks_obj_new_bytes(const uint8_t *data, size_t len);
ks_obj_t ks_obj_new_bytes_from_vstr(vstr_t *vstr);
ks_obj_t ks_obj_new_bytes_of_zeros(size_t len);

// ---- accessors --------------------------------------------------------------------------------
// Bytes and length of a str (either form) or bytes; TypeError for anything else.
const uint8_t *ks_obj_str_get_data(ks_obj_t o, size_t *len);
// The zero-terminated text of a str.
const char *ks_obj_str_get_str(ks_obj_t o);
// The JSON form of a text: quoted, with '"', '\\' and control characters escaped.
void ks_str_print_json(const ks_print_t *print, const uint8_t *data, size_t len);
// The qstr of a str, interning a heap string's text.
qstr ks_obj_str_get_qstr(ks_obj_t o);
// The known hash: the pool's for an interned word, the stored one (0 if not yet computed)
// for an object.
size_t ks_obj_str_get_hash(ks_obj_t o);
// Equality of two str, or of two bytes, by the object layer's rule.
bool ks_obj_str_equal(ks_obj_t a, ks_obj_t b);
// The first occurrence of needle in hay (bytes), or null; an empty needle is found at once.
const uint8_t *ks_str_find(const uint8_t *hay, size_t hay_len, const uint8_t *needle, size_t needle_len);

// The str and bytes operators (also those of the byte arrays that share them).
ks_obj_t ks_obj_str_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);

// ---- formatting (objstr_format.cpp) -------------------------------------------------------------
// str.format: args[0] is the format string.
ks_obj_t ks_str_format(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args);
// fmt % args, for a str or bytes format; the result has the format's type.
ks_obj_t ks_str_modulo_format(ks_obj_t fmt, ks_obj_t args);

// ---- methods (objstr_methods.cpp), as the built-in function objects call them ---------------------
// The method tables of the two types.
extern const ks_obj_dict_t ks_str_locals_dict;
extern const ks_obj_dict_t ks_bytes_locals_dict;
ks_obj_t ks_str_find(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_rfind(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_index(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_rindex(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_count(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_join(ks_obj_t self, ks_obj_t iterable);
ks_obj_t ks_str_split(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_rsplit(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_splitlines(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args);
ks_obj_t ks_str_startswith(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_endswith(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_strip(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_lstrip(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_rstrip(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_replace(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_str_partition(ks_obj_t self, ks_obj_t sep);
ks_obj_t ks_str_rpartition(ks_obj_t self, ks_obj_t sep);
ks_obj_t ks_str_center(ks_obj_t self, ks_obj_t width);
ks_obj_t ks_str_lower(ks_obj_t self);
ks_obj_t ks_str_upper(ks_obj_t self);
ks_obj_t ks_str_isspace(ks_obj_t self);
ks_obj_t ks_str_isalpha(ks_obj_t self);
ks_obj_t ks_str_isdigit(ks_obj_t self);
ks_obj_t ks_str_isupper(ks_obj_t self);
ks_obj_t ks_str_islower(ks_obj_t self);
ks_obj_t ks_str_encode(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_bytes_hex(size_t n_args, const ks_obj_t *args);
// bytes.fromhex(string), with the class as the first argument.
ks_obj_t ks_bytes_fromhex(ks_obj_t type, ks_obj_t string);
ks_obj_t ks_bytes_decode(size_t n_args, const ks_obj_t *args);

// ---- shared by the str files ----------------------------------------------------------------------
// A str (either form) or a bytes object.
inline bool ks_obj_is_str_or_bytes(ks_obj_t o) { return ks_obj_is_str(o) || ks_obj_is_exact_type(o, &ks_type_bytes); }
// TypeError "can't convert '%q' object to %q implicitly" naming o's type and `wanted`.
[[noreturn]] void ks_str_raise_mismatch(ks_obj_t o, qstr wanted);
// Self's bytes as a method reads them. For a byte array (or any other buffer) they are a
// snapshot block of the method's own, and `data` is the block's head. The collector keeps a
// block alive only through a pointer to its head, while a method's loops walk pointers into
// its middle across allocations: so the record lives in the method's frame for the whole
// call (its address is passed out, so it stays in memory, where the collector looks).
struct ks_str_self_t {
    const uint8_t *data;
    size_t len;
};
// The bytes of `self`, a str, a bytes object or any object with a readable buffer (the byte
// arrays that share these methods), held in `view`; returns view->data.
const uint8_t *ks_str_self_data(ks_obj_t self, ks_str_self_t *view);
// The bytes of `arg`, which must be of self's kind: a str for a str, a bytes-like object
// (bytes or any readable buffer) for the others.
const uint8_t *ks_str_arg_data(ks_obj_t self, ks_obj_t arg, size_t *len);
// The type of the results of self's methods: str, bytearray for a byte array (of any
// subclass), bytes for every other buffer.
const ks_obj_type_t *ks_str_result_type(ks_obj_t self);
// A new object of self's result type holding a copy of these bytes (a str result reuses an
// interned text).
ks_obj_t ks_str_new_like(ks_obj_t self, const uint8_t *data, size_t len);
// The same over a vstr's bytes, which it takes over (the vstr is left empty).
ks_obj_t ks_str_new_like_from_vstr(ks_obj_t self, vstr_t *vstr);
// A place in self's text: the pointer and its index (characters before it for a str, bytes
// otherwise), or KS_STR_INDEX_UNKNOWN when a walk from the end did not count it.
struct ks_str_pos_t {
    const uint8_t *ptr;
    size_t index;
};
constexpr size_t KS_STR_INDEX_UNKNOWN = SIZE_MAX;
// The place that `index` names in self's text: a character index for a str (walking the
// UTF-8), a byte index otherwise. Out of range: IndexError, or for a slice bound the start
// or end of the text. A forward walk starts at `from` (a place already found, such as a
// range's start) when the index lies at or after it, so that no stretch is walked twice.
ks_str_pos_t ks_str_locate(ks_obj_t self, const uint8_t *data, size_t len, ks_obj_t index, bool is_slice,
                           ks_str_pos_t from);
inline const uint8_t *ks_str_index_to_ptr(ks_obj_t self, const uint8_t *data, size_t len, ks_obj_t index,
                                          bool is_slice) {
    return ks_str_locate(self, data, len, index, is_slice, {data, 0}).ptr;
}
