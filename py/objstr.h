// str and bytes: immutable byte strings, text always UTF-8 inside.
//
// A str is either an interned-string word (bytes, length and hash from the pool) or a heap
// ks_obj_str_t; every operation here accepts both. bytes are never interned. Strings made
// here own a copy of their bytes with a terminating zero after `len` (not counted); data
// that lives in flash or is shared with another string is never written.
#pragma once

#include "py/obj.h"
#include "py/unicode.h"

struct ks_obj_str_t {
    ks_obj_base_t base;
    size_t hash;          // the 8-bit string hash, or 0 while not computed
    size_t len;           // in bytes
    const uint8_t *data;
};

extern const ks_obj_str_t ks_const_empty_bytes_obj;
#define ks_const_empty_bytes (KS_OBJ_FROM_PTR(&ks_const_empty_bytes_obj))

// A str of these bytes: the interned word when the text is interned already (nothing is
// interned anew), else a heap copy. UnicodeError unless the bytes are valid UTF-8.
ks_obj_t ks_obj_new_str(const char *data, size_t len);
// A heap object of `type` (str or bytes) with its own terminated copy and its hash.
ks_obj_t ks_obj_new_str_copy(const ks_obj_type_t *type, const uint8_t *data, size_t len);
ks_obj_t ks_obj_new_bytes(const uint8_t *data, size_t len);

// Bytes and length of a str (either form) or bytes; TypeError for anything else.
const uint8_t *ks_obj_str_get_data(ks_obj_t o, size_t *len);
// The zero-terminated text of a str.
const char *ks_obj_str_get_str(ks_obj_t o);
// The known hash: the pool's for an interned word, the stored one (0 if not yet computed)
// for an object.
size_t ks_obj_str_get_hash(ks_obj_t o);
// Equality of two str, or of two bytes, by the object layer's rule.
bool ks_obj_str_equal(ks_obj_t a, ks_obj_t b);
