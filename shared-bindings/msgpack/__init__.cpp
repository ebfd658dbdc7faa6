// The msgpack module: pack and unpack on streams, and the ExtType class. The coding itself
// is in shared-module/msgpack.
#include "py/modules.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-module/msgpack/__init__.h"

// default and ext_hook must be plain functions or bound methods (not closures, generator
// functions, classes or callable instances); None means none.
static ks_obj_t function_or_null(ks_obj_t fn, ks_rom_error_text_t message) {
    // Null is what pack and unpack hand on when there is no callback, so None never travels
    // further as if it were a function.
    if (fn == ks_const_none) {
        return KS_OBJ_NULL;
    }
    // Comparing the name of the type, not one type object, lets in the different function types
    // that share the name function. Generator and coroutine wrappers are ruled out by their type
    // objects, whatever name they carry, because calling one yields a generator and not a result.
    qstr type_name = ks_obj_get_type_qstr(fn);
    bool is_generator = ks_obj_is_exact_type(fn, &ks_type_gen_wrap) || ks_obj_is_exact_type(fn, &ks_type_coro_wrap);
    if ((type_name != KS_QSTR_function && type_name != KS_QSTR_bound_method) || is_generator) {
        ks_raise_ValueError(message);
    }
    return fn;
}

// pack(obj, stream, *, default=None)
static ks_obj_t msgpack_pack(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // The order of this table fixes the order of vals: obj is 0, stream is 1 and default is 2. A
    // new entry must keep these indexes in step, as well as the count 3 given to the parser.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_obj, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_stream, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_default, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    // Checked before packing starts, so an unsuitable default raises while the stream is still
    // untouched.
    ks_obj_t default_fn = function_or_null(vals[2].u_obj, KS_ERROR_TEXT("default is not a function"));
    shared_modules_msgpack_pack(vals[0].u_obj, vals[1].u_obj, default_fn);
    return ks_const_none;
}
// The minimum of 0 positional arguments lets obj and stream be given by keyword; the parser, not
// the call itself, reports a missing one.
static KS_DEFINE_CONST_FUN_OBJ_KW(msgpack_pack_obj, 0, msgpack_pack);

// unpack(stream, *, ext_hook=None, use_list=True)
static ks_obj_t msgpack_unpack(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_stream, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_ext_hook, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_use_list, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    // Checked before unpacking starts, so an unsuitable ext_hook raises with no bytes of the
    // stream consumed.
    ks_obj_t ext_hook = function_or_null(vals[1].u_obj, KS_ERROR_TEXT("ext_hook is not a function"));
    return shared_modules_msgpack_unpack(vals[0].u_obj, ext_hook, vals[2].u_bool);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(msgpack_unpack_obj, 0, msgpack_unpack);

// The names Python sees in the module; ExtType comes from its own file, the two functions from
// this one.
static const ks_rom_map_elem_t msgpack_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_msgpack)},
    {KS_ROM_QSTR(KS_QSTR_ExtType), KS_ROM_PTR(&mod_msgpack_exttype_type)},
    {KS_ROM_QSTR(KS_QSTR_pack), KS_ROM_PTR(&msgpack_pack_obj)},
    {KS_ROM_QSTR(KS_QSTR_unpack), KS_ROM_PTR(&msgpack_unpack_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_msgpack_globals, msgpack_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_msgpack, ks_module_msgpack_globals);
