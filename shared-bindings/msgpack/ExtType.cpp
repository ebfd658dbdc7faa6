// ExtType(code, data): an application-defined MessagePack extension, a code 0 ... 127 and
// its data. Equality is identity and it prints as <ExtType>.
#include "py/runtime.h"
#include "shared-module/msgpack/__init__.h"

// Builds ExtType objects from Python arguments and serves their two attributes through one
// accessor. A code must lie in 0 to 127 on both routes, but the exception differs: construction
// raises ValueError through this helper, and assignment makes its own test and raises
// AttributeError. The data object is passed on without a type check.
static ks_int_t validated_code(ks_obj_t code_in) {
    ks_int_t code = ks_obj_get_int(code_in);
    if (code < 0 || code > 127) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_code), 0, 127);
    }
    return code;
}

static ks_obj_t exttype_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_code, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_data, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed, vals);
    return shared_modules_msgpack_new_exttype(int32_t(validated_code(vals[0].u_obj)), vals[1].u_obj);
}

// The properties code and data, read and write.
static void exttype_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    mod_msgpack_extype_obj_t *self = KS_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(self_in);
    // Leaving dest untouched tells the runtime that the attribute was not handled here.
    if (attr != KS_QSTR_code && attr != KS_QSTR_data) {
        return;
    }
    // The runtime passes null in dest[0] for a read and expects the result in the same slot; a
    // store arrives as the sentinel in dest[0] with the new value in dest[1].
    if (dest[0] == KS_OBJ_NULL) {
        dest[0] = attr == KS_QSTR_code ? KS_OBJ_NEW_SMALL_INT(self->code) : self->data;
        return;
    }
    if (dest[0] != KS_OBJ_SENTINEL || dest[1] == KS_OBJ_NULL) {
        return;  // deleting is refused
    }
    if (attr == KS_QSTR_code) {
        ks_int_t code = ks_obj_get_int(dest[1]);
        // Tested before the field is written, so a refused code such as 128 leaves the old one in
        // place.
        if (code < 0 || code > 127) {
            ks_raise_AttributeError(KS_ERROR_TEXT("code outside range 0~127"));
        }
        self->code = int32_t(code);
    } else {
        self->data = dest[1];
    }
    dest[0] = KS_OBJ_NULL;  // stored
}

KS_DEFINE_CONST_OBJ_TYPE(mod_msgpack_exttype_type, KS_QSTR_ExtType, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(exttype_make_new), ks_slot::attr(exttype_attr));
