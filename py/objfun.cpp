// Function objects: the built-in function types (fixed and variable arity), checked
// functions, bytecode functions with their argument binding and frame set-up, and the
// generator- and coroutine-function types whose call makes an instance.
//
// An ordinary call takes its frame from the Python stack and gives it back on return, so
// a call allocates nothing on the heap; the argument names in the prelude are decoded only
// when the call has keywords or the function keyword-only defaults.
#include "py/objfun.h"

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/malloc.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objgenerator.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// ---- built-in functions ------------------------------------------------------------------------

static const ks_obj_fun_builtin_fixed_t *fixed(ks_obj_t self) {
    return KS_OBJ_TO_PTR<const ks_obj_fun_builtin_fixed_t>(self);
}

static ks_obj_t fun_builtin_0_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *) {
    ks_arg_check_num(n_args, n_kw, 0, 0, false);
    return fixed(self)->fun._0();
}

static ks_obj_t fun_builtin_1_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    return fixed(self)->fun._1(args[0]);
}

static ks_obj_t fun_builtin_2_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 2, false);
    return fixed(self)->fun._2(args[0], args[1]);
}

static ks_obj_t fun_builtin_3_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 3, 3, false);
    return fixed(self)->fun._3(args[0], args[1], args[2]);
}

// A keyword-taking function gets the pairs as a fixed map over the argument array itself.
static ks_obj_t fun_builtin_var_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_fun_builtin_var_t *self = KS_OBJ_TO_PTR<const ks_obj_fun_builtin_var_t>(self_in);
    ks_arg_check_num_sig(n_args, n_kw, self->sig);
    if (self->sig & 1) {
        ks_map_t kw_args;
        ks_map_init_fixed_table(&kw_args, n_kw, args + n_args);
        return self->fun.kw(n_args, args, &kw_args);
    }
    return self->fun.var(n_args, args);
}

constexpr uint16_t BUILTIN_FLAGS = KS_TYPE_FLAG_BIND_SELF | KS_TYPE_FLAG_NATIVE_FUN;
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_0, KS_QSTR_function, BUILTIN_FLAGS, ks_slot::call(fun_builtin_0_call));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_1, KS_QSTR_function, BUILTIN_FLAGS, ks_slot::call(fun_builtin_1_call));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_2, KS_QSTR_function, BUILTIN_FLAGS, ks_slot::call(fun_builtin_2_call));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_3, KS_QSTR_function, BUILTIN_FLAGS, ks_slot::call(fun_builtin_3_call));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_var, KS_QSTR_function, BUILTIN_FLAGS, ks_slot::call(fun_builtin_var_call));

// ---- checked functions ---------------------------------------------------------------------------

static ks_obj_t checked_fun_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_checked_fun_t *self = KS_OBJ_TO_PTR<const ks_obj_checked_fun_t>(self_in);
    if (n_args > 0 && ks_obj_get_type(args[0]) != self->type) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(KS_QSTR_self),
                                unsigned(self->type->name), unsigned(ks_obj_get_type_qstr(args[0])));
    }
    return ks_call_function_n_kw(self->fun, n_args, n_kw, args);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_checked_fun, KS_QSTR_function, KS_TYPE_FLAG_BIND_SELF,
                         ks_slot::call(checked_fun_call));

ks_obj_t ks_obj_new_checked_fun(const ks_obj_type_t *type, ks_obj_t fun) {
    ks_obj_checked_fun_t *o = ks_obj_malloc<ks_obj_checked_fun_t>(&ks_type_checked_fun);
    o->type = type;
    o->fun = fun;
    return KS_OBJ_FROM_PTR(o);
}

// ---- bytecode functions: objects ------------------------------------------------------------------

static const ks_obj_fun_bc_t *fun_bc(ks_obj_t self) { return KS_OBJ_TO_PTR<const ks_obj_fun_bc_t>(self); }

qstr ks_obj_fun_get_name(ks_obj_t fun) {
    const ks_obj_fun_bc_t *self = fun_bc(fun);
    return ks_bc_simple_name(self->bytecode, self->context->constants.qstr_table);
}

ks_obj_t ks_obj_new_fun_bc(const ks_obj_t *def_args, const uint8_t *fun_data, const ks_module_context_t *context,
                           ks_raw_code_t *const *child_table) {
    size_t n_def = 0;
    ks_obj_t *def_pos = nullptr;
    ks_obj_t def_kw = KS_OBJ_NULL;
    if (def_args != nullptr) {
        if (def_args[0] != KS_OBJ_NULL) {
            ks_obj_tuple_get(def_args[0], &n_def, &def_pos);
        }
        def_kw = def_args[1];
    }
    size_t n_extra = n_def + (def_kw != KS_OBJ_NULL);
    ks_obj_fun_bc_t *o = ks_obj_malloc_var<ks_obj_fun_bc_t>(n_extra * sizeof(ks_obj_t), &ks_type_fun_bc);
    o->context = context;
    o->child_table = child_table;
    o->bytecode = fun_data;
    for (size_t i = 0; i < n_def; i++) {
        o->extra_args[i] = def_pos[i];
    }
    if (def_kw != KS_OBJ_NULL) {
        o->extra_args[n_def] = def_kw;
    }
    return KS_OBJ_FROM_PTR(o);
}

static void fun_bc_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_printf(print, "<function %q at %p>", unsigned(ks_obj_fun_get_name(self)), KS_OBJ_TO_PTR<void>(self));
}

static void fun_bc_attr(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;  // no stores
    }
    if (attr == KS_QSTR___name__) {
        dest[0] = KS_OBJ_NEW_QSTR(ks_obj_fun_get_name(self));
    } else if (attr == KS_QSTR___globals__) {
        dest[0] = KS_OBJ_FROM_PTR(ks_obj_fun_bc_get_globals(fun_bc(self)));
    }
}

// ---- bytecode functions: calls ---------------------------------------------------------------------

// Binds the arguments into a frame whose header is set (fun_bc, n_state); `sig` is the
// function's signature and `size` the size bytes that follow it.
static inline void setup_code_state(ks_code_state_t *code_state, const ks_bc_signature_t *sig, const uint8_t *size,
                             size_t n_args, size_t n_kw, const ks_obj_t *args);

// The frame for a function whose signature is decoded, on the Python stack, bound.
static ks_code_state_t *new_frame(ks_obj_fun_bc_t *fun, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_bc_signature_t sig;
    const uint8_t *size = ks_bc_decode_signature(fun->bytecode, &sig);
    ks_code_state_t *cs =
        static_cast<ks_code_state_t *>(ks_pystack_alloc(ks_code_state_bytes(sig.n_state, sig.n_exc_stack)));
    cs->fun_bc = fun;
    cs->n_state = uint16_t(sig.n_state);
    setup_code_state(cs, &sig, size, n_args, n_kw, args);
    return cs;
}

static ks_obj_t fun_bc_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_cstack_check();
    ks_obj_fun_bc_t *self = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(self_in);
    ks_code_state_t *cs = new_frame(self, n_args, n_kw, args);

    cs->old_globals = ks_globals_get();
    ks_globals_set(ks_obj_fun_bc_get_globals(self));
    ks_vm_return_kind_t kind = ks_execute_bytecode(cs, KS_OBJ_NULL);
    ks_globals_set(cs->old_globals);

    ks_obj_t result = kind == KS_VM_RETURN_NORMAL ? *cs->sp : cs->state[0];
    ks_pystack_free(cs);
    if (KS_UNLIKELY(kind != KS_VM_RETURN_NORMAL)) {
        ks_raise_o(result);
    }
    return result;
}

// A generator function's call binds the arguments into a frame on the heap (the instance
// outlives the call) and runs nothing yet.
static ks_obj_t make_gen_instance(ks_obj_t self_in, const ks_obj_type_t *type, size_t n_args, size_t n_kw,
                                  const ks_obj_t *args) {
    ks_obj_fun_bc_t *self = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(self_in);
    ks_bc_signature_t sig;
    const uint8_t *size = ks_bc_decode_signature(self->bytecode, &sig);
    size_t frame = ks_code_state_bytes(sig.n_state, sig.n_exc_stack) - sizeof(ks_code_state_t);
    ks_obj_gen_instance_t *o = ks_obj_malloc_var<ks_obj_gen_instance_t>(frame, type);
    o->pend_exc = ks_const_none;
    o->code_state.fun_bc = self;
    o->code_state.n_state = uint16_t(sig.n_state);
    setup_code_state(&o->code_state, &sig, size, n_args, n_kw, args);
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t gen_wrap_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    return make_gen_instance(self, &ks_type_gen_instance, n_args, n_kw, args);
}

static ks_obj_t coro_wrap_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    return make_gen_instance(self, &ks_type_coro_instance, n_args, n_kw, args);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_bc, KS_QSTR_function, KS_TYPE_FLAG_BIND_SELF, ks_slot::call(fun_bc_call),
                         ks_slot::print(fun_bc_print), ks_slot::attr(fun_bc_attr));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_gen_wrap, KS_QSTR_function, KS_TYPE_FLAG_BIND_SELF, ks_slot::call(gen_wrap_call),
                         ks_slot::print(fun_bc_print), ks_slot::attr(fun_bc_attr));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_coro_wrap, KS_QSTR_function, KS_TYPE_FLAG_BIND_SELF, ks_slot::call(coro_wrap_call),
                         ks_slot::print(fun_bc_print), ks_slot::attr(fun_bc_attr));

// ---- argument binding ------------------------------------------------------------------------------

// What binding needs of a call and of the function's prelude. Local slot i is fast[-i].
struct binding_t {
    const ks_obj_fun_bc_t *fun;
    const ks_bc_signature_t *sig;
    const uint8_t *code_info;
    ks_obj_t *fast;
    ks_obj_t kwargs;  // the **kwargs dict, or null
};

[[noreturn]] static void raise_positional_count(size_t expected, size_t given) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"), int(expected),
                            int(given));
}

[[noreturn]] static void raise_multiple_values(qstr name) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("function got multiple values for argument '%q'"), unsigned(name));
}

// The slot that *args takes, and the one **kwargs takes (after *args if both).
static size_t varargs_slot(const binding_t *b) { return b->sig->n_pos_args + b->sig->n_kwonly_args; }
static size_t kwargs_slot(const binding_t *b) {
    return varargs_slot(b) + ((b->sig->scope_flags & KS_SCOPE_FLAG_VARARGS) ? 1 : 0);
}

// The parameter number whose name is `name`, or -1. The names follow the simple name.
static ptrdiff_t find_parameter(const binding_t *b, ks_obj_t name) {
    const uint16_t *qstr_table = b->fun->context->constants.qstr_table;
    const uint8_t *p = ks_bc_skip_uint(b->code_info);
    size_t n = b->sig->n_pos_args + b->sig->n_kwonly_args;
    for (size_t i = 0; i < n; i++) {
        if (KS_OBJ_NEW_QSTR(qstr_table[ks_bc_decode_uint(&p)]) == name) {
            return ptrdiff_t(i);
        }
    }
    return -1;
}

static qstr parameter_name(const binding_t *b, size_t i) {
    const uint8_t *p = ks_bc_skip_uint(b->code_info);
    for (size_t j = 0; j < i; j++) {
        p = ks_bc_skip_uint(p);
    }
    return b->fun->context->constants.qstr_table[ks_bc_decode_uint(&p)];
}

static void bind_keyword(binding_t *b, ks_obj_t name, ks_obj_t value) {
    ptrdiff_t i = find_parameter(b, name);
    if (i >= 0) {
        if (b->fast[-i] != KS_OBJ_NULL) {
            raise_multiple_values(KS_OBJ_QSTR_VALUE(name));
        }
        b->fast[-i] = value;
        return;
    }
    if (b->kwargs == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"), unsigned(KS_OBJ_QSTR_VALUE(name)));
    }
    ks_map_elem_t *elem = ks_map_lookup(ks_obj_dict_get_map(b->kwargs), name, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value != KS_OBJ_NULL) {
        raise_multiple_values(KS_OBJ_QSTR_VALUE(name));
    }
    elem->value = value;
}

// After the keywords: defaults for what is still empty, then every required parameter
// must be filled.
static void complete_with_defaults(binding_t *b) {
    size_t A = b->sig->n_pos_args, D = b->sig->n_def_pos_args, K = b->sig->n_kwonly_args;
    for (size_t i = A - D; i < A; i++) {
        if (b->fast[-ptrdiff_t(i)] == KS_OBJ_NULL) {
            b->fast[-ptrdiff_t(i)] = b->fun->extra_args[i - (A - D)];
        }
    }
    for (size_t i = A - D; i-- > 0;) {
        if (b->fast[-ptrdiff_t(i)] == KS_OBJ_NULL) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function missing required positional argument #%d"), int(i));
        }
    }
    ks_obj_t kw_defaults = (b->sig->scope_flags & KS_SCOPE_FLAG_DEFKWARGS) ? b->fun->extra_args[D] : KS_OBJ_NULL;
    for (size_t i = A; i < A + K; i++) {
        if (b->fast[-ptrdiff_t(i)] != KS_OBJ_NULL) {
            continue;
        }
        qstr name = parameter_name(b, i);
        ks_map_elem_t *elem = kw_defaults == KS_OBJ_NULL
                                  ? nullptr
                                  : ks_map_lookup(ks_obj_dict_get_map(kw_defaults), KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
        if (elem == nullptr) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function missing required keyword argument '%q'"), unsigned(name));
        }
        b->fast[-ptrdiff_t(i)] = elem->value;
    }
}

// Positional arguments: the surplus goes to *args; without keywords, missing trailing
// parameters come from the defaults at once.
static void bind_positional(binding_t *b, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    size_t A = b->sig->n_pos_args, D = b->sig->n_def_pos_args;
    bool has_varargs = (b->sig->scope_flags & KS_SCOPE_FLAG_VARARGS) != 0;
    if (n_args > A) {
        if (!has_varargs) {
            raise_positional_count(A, n_args);
        }
        b->fast[-ptrdiff_t(varargs_slot(b))] = ks_obj_new_tuple(n_args - A, args + A);
        n_args = A;
    } else {
        if (has_varargs) {
            b->fast[-ptrdiff_t(varargs_slot(b))] = ks_const_empty_tuple;
        }
        if (n_kw == 0 && !(b->sig->scope_flags & KS_SCOPE_FLAG_DEFKWARGS)) {
            if (n_args < A - D) {
                raise_positional_count(A - D, n_args);
            }
            for (size_t i = n_args; i < A; i++) {
                b->fast[-ptrdiff_t(i)] = b->fun->extra_args[i - (A - D)];
            }
        }
    }
    for (size_t i = 0; i < n_args; i++) {
        b->fast[-ptrdiff_t(i)] = args[i];
    }
}

// A call that passes exactly the positional parameters to a function without *args,
// **kwargs, keyword-only parameters or keyword defaults: the binding is a copy.
static bool is_exact_positional(const ks_bc_signature_t *sig, size_t n_args, size_t n_kw) {
    constexpr size_t general = KS_SCOPE_FLAG_VARARGS | KS_SCOPE_FLAG_VARKEYWORDS | KS_SCOPE_FLAG_DEFKWARGS;
    return n_kw == 0 && n_args == sig->n_pos_args && sig->n_kwonly_args == 0 && !(sig->scope_flags & general);
}

// Defaults, keywords, *args and **kwargs: every rule of the binding, into slots that
// start unbound. Out of line, so that the exact positional call stays short.
[[gnu::noinline]] static void bind_general(ks_code_state_t *code_state, const ks_bc_signature_t *sig,
                                           const uint8_t *code_info, size_t n_args, size_t n_kw,
                                           const ks_obj_t *args) {
    size_t n_state = code_state->n_state;
    for (size_t i = 0; i < n_state; i++) {
        code_state->state[i] = KS_OBJ_NULL;
    }
    binding_t b = {code_state->fun_bc, sig, code_info, &code_state->state[n_state - 1], KS_OBJ_NULL};
    bind_positional(&b, n_args, n_kw, args);
    bool has_kwargs = (sig->scope_flags & KS_SCOPE_FLAG_VARKEYWORDS) != 0;
    if (n_kw > 0 || (sig->scope_flags & KS_SCOPE_FLAG_DEFKWARGS)) {
        if (has_kwargs) {
            b.kwargs = ks_obj_new_dict(n_kw);
            b.fast[-ptrdiff_t(kwargs_slot(&b))] = b.kwargs;
        }
        const ks_obj_t *kw = args + n_args;
        for (size_t i = 0; i < n_kw; i++) {
            bind_keyword(&b, kw[2 * i], kw[2 * i + 1]);
        }
        complete_with_defaults(&b);
    } else {
        if (sig->n_kwonly_args > 0) {
            ks_raise_TypeError(KS_ERROR_TEXT("function missing keyword-only argument"));
        }
        if (has_kwargs) {
            b.fast[-ptrdiff_t(kwargs_slot(&b))] = ks_obj_new_dict(0);
        }
    }
}

// Cell variables, parameters among them, are wrapped holding their value at entry.
[[gnu::noinline]] static void wrap_cells(ks_obj_t *fast, const uint8_t *cells, size_t n_cell) {
    for (size_t i = 0; i < n_cell; i++) {
        ks_obj_t *slot = &fast[-ptrdiff_t(cells[i])];
        *slot = ks_obj_new_cell(*slot);
    }
}

static inline void setup_code_state(ks_code_state_t *code_state, const ks_bc_signature_t *sig, const uint8_t *size,
                                    size_t n_args, size_t n_kw, const ks_obj_t *args) {
    size_t n_info, n_cell;
    const uint8_t *code_info = ks_bc_decode_size(size, &n_info, &n_cell);
    size_t n_state = code_state->n_state;
    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    ks_obj_t *fast = &code_state->state[n_state - 1];
    if (is_exact_positional(sig, n_args, n_kw)) {
        // The parameters are the top slots; everything below them starts unbound.
        for (size_t i = 0; i < n_state - n_args; i++) {
            code_state->state[i] = KS_OBJ_NULL;
        }
        for (size_t i = 0; i < n_args; i++) {
            fast[-ptrdiff_t(i)] = args[i];
        }
    } else {
        bind_general(code_state, sig, code_info, n_args, n_kw, args);
    }
    const uint8_t *cells = code_info + n_info;
    if (n_cell != 0) {
        wrap_cells(fast, cells, n_cell);
    }
    code_state->ip = cells + n_cell;
}

void ks_setup_code_state(ks_code_state_t *code_state, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_bc_signature_t sig;
    const uint8_t *size = ks_bc_decode_signature(code_state->fun_bc->bytecode, &sig);
    setup_code_state(code_state, &sig, size, n_args, n_kw, args);
}
