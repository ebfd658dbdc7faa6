// The hashlib module: new(name, data=None) gives a Hash for "sha1" or "sha256".
#include "py/modules.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/hashlib/Hash.h"

// Creates hash objects by algorithm name. The name is looked up first, then the object is
// allocated and started, and any initial data goes through the same update function that Python
// calls.
static ks_obj_t hashlib_new(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_name, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_data, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    ks_obj_str_get_str(vals[0].u_obj);  // a str, not bytes
    size_t len;
    const uint8_t *name = ks_obj_str_get_data(vals[0].u_obj, &len);
    psa_algorithm_t alg = common_hal_hashlib_algorithm(reinterpret_cast<const char *>(name), len);
    // Zero means the name was not recognised; raising here comes before any object is allocated.
    if (alg == 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("Unsupported hash algorithm"));
    }
    hashlib_hash_obj_t *self = ks_obj_malloc<hashlib_hash_obj_t>(&hashlib_hash_type);
    common_hal_hashlib_hash_construct(self, alg);
    // None means no initial data. Passing data gives the same state as calling update with it
    // afterwards.
    if (vals[1].u_obj != ks_const_none) {
        hashlib_hash_update(KS_OBJ_FROM_PTR(self), vals[1].u_obj);
    }
    return KS_OBJ_FROM_PTR(self);
}
// No positional argument is demanded here, so name may be given by keyword; the required flag in
// the table still enforces it.
static KS_DEFINE_CONST_FUN_OBJ_KW(hashlib_new_obj, 0, hashlib_new);

static const ks_rom_map_elem_t hashlib_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_hashlib)},
    {KS_ROM_QSTR(KS_QSTR_new), KS_ROM_PTR(&hashlib_new_obj)},
};
static KS_DEFINE_CONST_DICT(hashlib_module_globals, hashlib_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_hashlib, hashlib_module_globals);
