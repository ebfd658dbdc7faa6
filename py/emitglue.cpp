// Raw codes and the glue that turns them into function objects. A raw code is the
// compiler's record of one unit: made zeroed (kind reserved) with the scope, assigned its
// function data and child table by the emitter's last pass, then shared by every function
// object made from it for as long as any of them lives.
#include "py/emitglue.h"

#include "py/malloc.h"
#include "py/objfun.h"
#include "py/runtime.h"

ks_module_tables_t ks_module_tables_new(size_t n_qstr, size_t n_obj) {
    size_t qstr_bytes = n_qstr > SIZE_MAX / 4 ? SIZE_MAX : KS_ALIGN_UP(n_qstr * sizeof(uint16_t), sizeof(ks_obj_t));
    size_t obj_bytes = m_array_bytes(n_obj + 1, sizeof(ks_obj_t));  // the spare word included
    size_t bytes = n_obj == SIZE_MAX || obj_bytes > SIZE_MAX - qstr_bytes ? SIZE_MAX : qstr_bytes + obj_bytes;
    uint8_t *block = static_cast<uint8_t *>(m_malloc(bytes));
    return {reinterpret_cast<uint16_t *>(block), reinterpret_cast<ks_obj_t *>(block + qstr_bytes)};
}

ks_raw_code_t *ks_emit_glue_new_raw_code(void) {
    ks_raw_code_t *rc = static_cast<ks_raw_code_t *>(m_malloc(sizeof(ks_raw_code_t)));
    rc->kind = KS_CODE_RESERVED;
    return rc;
}

void ks_emit_glue_assign_bytecode(ks_raw_code_t *rc, const uint8_t *fun_data, ks_raw_code_t *const *children,
                                  uint16_t scope_flags) {
    rc->kind = KS_CODE_BYTECODE;
    rc->is_generator = (scope_flags & KS_SCOPE_FLAG_GENERATOR) != 0;
    rc->is_async = (scope_flags & KS_SCOPE_FLAG_ASYNC) != 0;
    rc->fun_data = fun_data;
    rc->children = children;
}

ks_obj_t ks_make_function_from_proto_fun(ks_proto_fun_t proto_fun, const ks_module_context_t *context,
                                         const ks_obj_t *def_args) {
    const uint8_t *fun_data;
    ks_raw_code_t *const *children = nullptr;
    bool is_generator, is_async;
    if (ks_proto_fun_is_bytecode(proto_fun)) {
        // Bare function data (a unit without children): its signature holds the flags.
        fun_data = static_cast<const uint8_t *>(proto_fun);
        ks_bc_signature_t sig;
        ks_bc_decode_signature(fun_data, &sig);
        is_generator = (sig.scope_flags & KS_SCOPE_FLAG_GENERATOR) != 0;
        is_async = (sig.scope_flags & KS_SCOPE_FLAG_ASYNC) != 0;
    } else {
        const ks_raw_code_t *rc = static_cast<const ks_raw_code_t *>(proto_fun);
        KS_ASSERT(rc->kind == KS_CODE_BYTECODE);
        fun_data = rc->fun_data;
        children = rc->children;
        is_generator = rc->is_generator;
        is_async = rc->is_async;
    }
    ks_obj_t fun = ks_obj_new_fun_bc(def_args, fun_data, context, children);
    if (is_generator) {
        KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(fun)->base.type = is_async ? &ks_type_coro_wrap : &ks_type_gen_wrap;
    }
    return fun;
}

ks_obj_t ks_make_closure_from_proto_fun(ks_proto_fun_t proto_fun, const ks_module_context_t *context,
                                        size_t n_closed_over, const ks_obj_t *args) {
    ks_obj_t fun;
    if (n_closed_over & KS_CLOSURE_HAS_DEFARGS) {
        fun = ks_make_function_from_proto_fun(proto_fun, context, args);
        args += 2;
    } else {
        fun = ks_make_function_from_proto_fun(proto_fun, context, nullptr);
    }
    return ks_obj_new_closure(fun, n_closed_over & 0xFF, args);
}
