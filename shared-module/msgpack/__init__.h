// MessagePack on any stream: the packer and unpacker that the msgpack bindings call, and the
// ExtType record they share.
#pragma once

#include <stdint.h>

#include "py/obj.h"

struct mod_msgpack_extype_obj_t {
    ks_obj_base_t base;
    int32_t code;   // 0 ... 127 when set from Python, -128 ... 127 when unpacked
    ks_obj_t data;  // must give a readable buffer when packed
};

extern const ks_obj_type_t mod_msgpack_exttype_type;

ks_obj_t shared_modules_msgpack_new_exttype(int32_t code, ks_obj_t data);

// Writes obj to the stream; `default_fn` (or null) packs what has no encoding of its own.
void shared_modules_msgpack_pack(ks_obj_t obj, ks_obj_t stream, ks_obj_t default_fn);
// Reads one value; `ext_hook` (or null) turns extensions into values; arrays become lists
// with `use_list`, else tuples.
ks_obj_t shared_modules_msgpack_unpack(ks_obj_t stream, ks_obj_t ext_hook, bool use_list);
