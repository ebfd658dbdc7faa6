// hashlib.Hash: update(data), digest() and the read-only digest_size.
#include "shared-bindings/hashlib/Hash.h"

#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Python methods of a hash object. Each one converts the object to its struct and calls the shared
// hashing code, which keeps the running state between updates.
static hashlib_hash_obj_t *as_hash(ks_obj_t self) { return KS_OBJ_TO_PTR<hashlib_hash_obj_t>(self); }

// Not static, because hashlib.new also calls it to feed its initial data. Any object with a
// readable buffer is accepted; others raise before the state changes.
ks_obj_t hashlib_hash_update(ks_obj_t self, ks_obj_t data) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(data, &info, KS_BUFFER_READ);
    common_hal_hashlib_hash_update(as_hash(self), static_cast<const uint8_t *>(info.buf), info.len);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(hashlib_hash_update_obj, hashlib_hash_update);

static ks_obj_t hashlib_hash_digest(ks_obj_t self) {
    // Sized for the largest digest the PSA library can produce, so any supported algorithm fits on
    // the stack.
    uint8_t out[PSA_HASH_MAX_SIZE];
    common_hal_hashlib_hash_digest(as_hash(self), out);
    // Copies only the part that belongs to the algorithm: 20 bytes for SHA-1, 32 for SHA-256.
    return ks_obj_new_bytes(out, common_hal_hashlib_hash_get_digest_size(as_hash(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(hashlib_hash_digest_obj, hashlib_hash_digest);

static ks_obj_t hashlib_hash_get_digest_size(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(common_hal_hashlib_hash_get_digest_size(as_hash(self))));
}
static KS_DEFINE_CONST_FUN_OBJ_1(hashlib_hash_get_digest_size_obj, hashlib_hash_get_digest_size);
static KS_DEFINE_CONST_PROPERTY_GETTER(hashlib_hash_digest_size_obj, &hashlib_hash_get_digest_size_obj);

static const ks_rom_map_elem_t hashlib_hash_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_digest_size), KS_ROM_PTR(&hashlib_hash_digest_size_obj)},
    {KS_ROM_QSTR(KS_QSTR_update), KS_ROM_PTR(&hashlib_hash_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_digest), KS_ROM_PTR(&hashlib_hash_digest_obj)},
};
static KS_DEFINE_CONST_DICT(hashlib_hash_locals_dict, hashlib_hash_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(hashlib_hash_type, KS_QSTR_Hash, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::locals_dict(&hashlib_hash_locals_dict));
