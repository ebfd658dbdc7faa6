// The builtins namespace: a constant table in flash of the built-in functions, the
// built-in types and the exception classes. A global name that the module's globals lack
// is looked up here (after the run-time override dict, see runtime.cpp).
//
// Each function is a thin binding over a runtime or object-layer operation; the types'
// own constructors live with the types.
#include "py/modbuiltins.h"

#include "py/lexer.h"
#include "py/parse.h"

#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objset.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/vstr.h"

// ---- printing and text ----------------------------------------------------------------------------

// A keyword's text: None (or absent) gives the default.
static const char *print_keyword(ks_map_t *kw_args, qstr name, const char *dflt, size_t *len) {
    ks_map_elem_t *elem = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
    if (elem == nullptr || elem->value == ks_const_none) {
        *len = __builtin_strlen(dflt);
        return dflt;
    }
    ks_obj_str_get_str(elem->value);  // TypeError unless a str
    return reinterpret_cast<const char *>(ks_obj_str_get_data(elem->value, len));
}

// print(*values, sep=' ', end='\n', file=None, flush=False), written to sys.stdout.
static ks_obj_t builtin_print(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_map_elem_t *file = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(KS_QSTR_file), KS_MAP_LOOKUP);
    if (file != nullptr && file->value != ks_const_none) {
        ks_raise_OSError_msg(KS_ERROR_TEXT("stream operation not supported"));  // no streams yet
    }
    size_t sep_len, end_len;
    const char *sep = print_keyword(kw_args, KS_QSTR_sep, " ", &sep_len);
    const char *end = print_keyword(kw_args, KS_QSTR_end, "\n", &end_len);
    const ks_print_t *print = &ks_sys_stdout_print;
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0) {
            print->print_strn(print->data, sep, sep_len);
        }
        ks_obj_print_helper(print, args[i], PRINT_STR);
    }
    print->print_strn(print->data, end, end_len);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_builtin_print_obj, 0, builtin_print);

static ks_obj_t builtin_repr(ks_obj_t o) {
    vstr_t vstr;
    ks_print_t print;
    vstr_init_print(&vstr, 16, &print);
    ks_obj_print_helper(&print, o, PRINT_REPR);
    return ks_obj_new_str(vstr_str(&vstr), vstr_len(&vstr));
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin_repr_obj, builtin_repr);

// chr(i): the one-character str, interned, from its UTF-8 encoding.
static ks_obj_t builtin_chr(ks_obj_t o) {
    ks_int_t c = ks_obj_get_int(o);
    if (c < 0 || c > 0x10FFFF) {
        ks_raise_ValueError(KS_ERROR_TEXT("chr() arg not in range(0x110000)"));
    }
    char buf[4];
    size_t len;
    if (c < 0x80) {
        buf[0] = char(c);
        len = 1;
    } else if (c < 0x800) {
        buf[0] = char(0xC0 | (c >> 6));
        buf[1] = char(0x80 | (c & 0x3F));
        len = 2;
    } else if (c < 0x10000) {
        buf[0] = char(0xE0 | (c >> 12));
        buf[1] = char(0x80 | ((c >> 6) & 0x3F));
        buf[2] = char(0x80 | (c & 0x3F));
        len = 3;
    } else {
        buf[0] = char(0xF0 | (c >> 18));
        buf[1] = char(0x80 | ((c >> 12) & 0x3F));
        buf[2] = char(0x80 | ((c >> 6) & 0x3F));
        buf[3] = char(0x80 | (c & 0x3F));
        len = 4;
    }
    return KS_OBJ_NEW_QSTR(qstr_from_strn(buf, len));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_chr_obj, builtin_chr);

// ord(c): the code point of a one-character str, or the value of a one-byte bytes.
static ks_obj_t builtin_ord(ks_obj_t o) {
    size_t len;
    const uint8_t *s = ks_obj_str_get_data(o, &len);
    if (!ks_obj_is_str(o)) {
        if (len == 1) {
            return KS_OBJ_NEW_SMALL_INT(s[0]);
        }
    } else if (len > 0) {
        uint32_t c = s[0];
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n == len) {
            c &= n == 1 ? 0x7F : (0x7F >> n);
            for (size_t i = 1; i < n; i++) {
                c = (c << 6) | (s[i] & 0x3F);
            }
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(c));
        }
    }
    size_t chars = 0;
    for (size_t i = 0; i < len; i++) {
        chars += !ks_obj_is_str(o) || (s[i] & 0xC0) != 0x80;
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("ord() expected a character, but string of length %d found"), int(chars));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_ord_obj, builtin_ord);

// ---- objects -----------------------------------------------------------------------------------------

static ks_obj_t builtin_abs(ks_obj_t o) { return ks_unary_op(KS_UNARY_OP_ABS, o); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_abs_obj, builtin_abs);

static ks_obj_t builtin_hash(ks_obj_t o) { return ks_unary_op(KS_UNARY_OP_HASH, o); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_hash_obj, builtin_hash);

static KS_DEFINE_CONST_FUN_OBJ_1(builtin_id_obj, ks_obj_id);
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_len_obj, ks_obj_len);

static ks_obj_t builtin_callable(ks_obj_t o) { return ks_obj_new_bool(ks_obj_is_callable(o)); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_callable_obj, builtin_callable);

static ks_obj_t builtin_divmod(ks_obj_t a, ks_obj_t b) { return ks_binary_op(KS_BINARY_OP_DIVMOD, a, b); }
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_divmod_obj, builtin_divmod);

static ks_obj_t builtin_pow(size_t n_args, const ks_obj_t *args) {
    if (n_args == 3) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("3-arg pow() not supported"));
    }
    return ks_binary_op(KS_BINARY_OP_POWER, args[0], args[1]);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_pow_obj, 2, 3, builtin_pow);

static ks_obj_t builtin_globals(void) { return KS_OBJ_FROM_PTR(ks_globals_get()); }
static KS_DEFINE_CONST_FUN_OBJ_0(builtin_globals_obj, builtin_globals);

static ks_obj_t builtin_locals(void) { return KS_OBJ_FROM_PTR(ks_locals_get()); }
static KS_DEFINE_CONST_FUN_OBJ_0(builtin_locals_obj, builtin_locals);

// ---- attributes ------------------------------------------------------------------------------------------

static qstr attr_name(ks_obj_t name) {
    if (ks_obj_is_qstr(name)) {
        return KS_OBJ_QSTR_VALUE(name);
    }
    size_t len;
    ks_obj_str_get_str(name);  // TypeError unless a str
    const uint8_t *data = ks_obj_str_get_data(name, &len);
    return qstr_from_strn(reinterpret_cast<const char *>(data), len);
}

static ks_obj_t builtin_getattr(size_t n_args, const ks_obj_t *args) {
    qstr attr = attr_name(args[1]);
    if (n_args == 2) {
        return ks_load_attr(args[0], attr);
    }
    ks_obj_t dest[2];
    ks_load_method_protected(args[0], attr, dest, false);
    if (dest[0] == KS_OBJ_NULL) {
        return args[2];
    }
    return dest[1] == KS_OBJ_NULL ? dest[0] : ks_obj_new_bound_meth(dest[0], dest[1]);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_getattr_obj, 2, 3, builtin_getattr);

static ks_obj_t builtin_hasattr(ks_obj_t obj, ks_obj_t name) {
    ks_obj_t dest[2];
    ks_load_method_protected(obj, attr_name(name), dest, false);
    return ks_obj_new_bool(dest[0] != KS_OBJ_NULL);
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_hasattr_obj, builtin_hasattr);

static ks_obj_t builtin_setattr(ks_obj_t obj, ks_obj_t name, ks_obj_t value) {
    ks_store_attr(obj, attr_name(name), value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(builtin_setattr_obj, builtin_setattr);

static ks_obj_t builtin_delattr(ks_obj_t obj, ks_obj_t name) {
    ks_store_attr(obj, attr_name(name), KS_OBJ_NULL);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_delattr_obj, builtin_delattr);

// ---- types ----------------------------------------------------------------------------------------------

static bool is_type(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_type); }

// The walk over the bases that class lookup makes: depth first, the last base of a tuple
// continuing the loop.
static bool is_subclass_fast(const ks_obj_type_t *t, const ks_obj_type_t *base) {
    for (;;) {
        if (t == base) {
            return true;
        }
        const void *parent = KS_OBJ_TYPE_GET_SLOT_OR_NULL(t, parent);
        if (parent == nullptr) {
            return false;
        }
        if (static_cast<const ks_obj_base_t *>(parent)->type != &ks_type_tuple) {
            t = static_cast<const ks_obj_type_t *>(parent);
            continue;
        }
        size_t n;
        ks_obj_t *bases;
        ks_obj_tuple_get(KS_OBJ_FROM_PTR(parent), &n, &bases);
        if (n == 0) {
            return false;
        }
        for (size_t i = 0; i + 1 < n; i++) {
            if (is_subclass_fast(KS_OBJ_TO_PTR<const ks_obj_type_t>(bases[i]), base)) {
                return true;
            }
        }
        t = KS_OBJ_TO_PTR<const ks_obj_type_t>(bases[n - 1]);
    }
}

// Every object is an instance of `object`; classinfo is a type or a tuple of types.
static bool is_subclass(const ks_obj_type_t *t, ks_obj_t classinfo) {
    size_t n = 1;
    ks_obj_t *items = &classinfo;
    if (ks_obj_is_exact_type(classinfo, &ks_type_tuple)) {
        ks_obj_tuple_get(classinfo, &n, &items);
    }
    for (size_t i = 0; i < n; i++) {
        if (!is_type(items[i])) {
            ks_raise_TypeError(KS_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
        }
        const ks_obj_type_t *c = KS_OBJ_TO_PTR<const ks_obj_type_t>(items[i]);
        if (c == &ks_type_object || is_subclass_fast(t, c)) {
            return true;
        }
    }
    return false;
}

static ks_obj_t builtin_isinstance(ks_obj_t obj, ks_obj_t classinfo) {
    return ks_obj_new_bool(is_subclass(ks_obj_get_type(obj), classinfo));
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_isinstance_obj, builtin_isinstance);

static ks_obj_t builtin_issubclass(ks_obj_t cls, ks_obj_t classinfo) {
    if (!is_type(cls)) {
        ks_raise_TypeError(KS_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return ks_obj_new_bool(is_subclass(KS_OBJ_TO_PTR<const ks_obj_type_t>(cls), classinfo));
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_issubclass_obj, builtin_issubclass);

// ---- iteration -------------------------------------------------------------------------------------------

static ks_obj_t builtin_iter(ks_obj_t o) { return ks_getiter(o, nullptr); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_iter_obj, builtin_iter);

// At the end StopIteration carries the iterator's return value.
static ks_obj_t builtin_next(ks_obj_t o) {
    ks_obj_t next = ks_iternext(o);
    if (next == KS_OBJ_STOP_ITERATION) {
        ks_raise_StopIteration(KS_STATE_THREAD(stop_iteration_arg));
    }
    return next;
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin_next_obj, builtin_next);

// all and any stop at the first item that decides.
static ks_obj_t all_or_any(ks_obj_t iterable, bool want) {
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(iterable, &iter_buf);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        if (ks_obj_is_true(item) == want) {
            return ks_obj_new_bool(want);
        }
    }
    return ks_obj_new_bool(!want);
}

static ks_obj_t builtin_all(ks_obj_t iterable) { return all_or_any(iterable, false); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_all_obj, builtin_all);

static ks_obj_t builtin_any(ks_obj_t iterable) { return all_or_any(iterable, true); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_any_obj, builtin_any);

static ks_obj_t builtin_sum(size_t n_args, const ks_obj_t *args) {
    ks_obj_t total = n_args > 1 ? args[1] : KS_OBJ_NEW_SMALL_INT(0);
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(args[0], &iter_buf);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        total = ks_binary_op(KS_BINARY_OP_ADD, total, item);
    }
    return total;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_sum_obj, 1, 2, builtin_sum);

// ---- exec and eval ------------------------------------------------------------------------------------

static ks_obj_dict_t *namespace_arg(size_t n_args, const ks_obj_t *args, size_t i, ks_obj_dict_t *dflt) {
    if (n_args <= i || args[i] == ks_const_none) {
        return dflt;
    }
    if (!ks_obj_is_exact_type(args[i], &ks_type_dict)) {
        ks_raise_TypeError(nullptr);
    }
    return KS_OBJ_TO_PTR<ks_obj_dict_t>(args[i]);
}

// Source text (str or bytes) compiled under the name <string> and run in the given
// namespaces: None means the current ones, and the locals default to the given globals.
static ks_obj_t eval_or_exec(size_t n_args, const ks_obj_t *args, ks_parse_input_kind_t kind) {
    ks_obj_dict_t *globals = namespace_arg(n_args, args, 1, ks_globals_get());
    ks_obj_dict_t *locals = namespace_arg(n_args, args, 2, n_args > 1 && args[1] != ks_const_none ? globals
                                                                                                 : ks_locals_get());
    size_t len;
    const char *text = reinterpret_cast<const char *>(ks_obj_str_get_data(args[0], &len));
    ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_string_gt_, text, len, 0);
    return ks_parse_compile_execute(lex, kind, globals, locals);
}

static ks_obj_t builtin_eval(size_t n_args, const ks_obj_t *args) {
    return eval_or_exec(n_args, args, KS_PARSE_EVAL_INPUT);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_eval_obj, 1, 3, builtin_eval);

static ks_obj_t builtin_exec(size_t n_args, const ks_obj_t *args) {
    eval_or_exec(n_args, args, KS_PARSE_FILE_INPUT);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_exec_obj, 1, 3, builtin_exec);

// ---- the table -------------------------------------------------------------------------------------------

#define KS_BUILTIN_EXCEPTION_ENTRY(name) {KS_ROM_QSTR(KS_QSTR_##name), KS_ROM_PTR(&ks_type_##name)},

static const ks_rom_map_elem_t builtins_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_builtins)},
    {KS_ROM_QSTR(KS_QSTR___build_class__), KS_ROM_PTR(&ks_builtin___build_class___obj)},
    // functions
    {KS_ROM_QSTR(KS_QSTR_abs), KS_ROM_PTR(&builtin_abs_obj)},
    {KS_ROM_QSTR(KS_QSTR_all), KS_ROM_PTR(&builtin_all_obj)},
    {KS_ROM_QSTR(KS_QSTR_any), KS_ROM_PTR(&builtin_any_obj)},
    {KS_ROM_QSTR(KS_QSTR_callable), KS_ROM_PTR(&builtin_callable_obj)},
    {KS_ROM_QSTR(KS_QSTR_chr), KS_ROM_PTR(&builtin_chr_obj)},
    {KS_ROM_QSTR(KS_QSTR_delattr), KS_ROM_PTR(&builtin_delattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_divmod), KS_ROM_PTR(&builtin_divmod_obj)},
    {KS_ROM_QSTR(KS_QSTR_eval), KS_ROM_PTR(&builtin_eval_obj)},
    {KS_ROM_QSTR(KS_QSTR_exec), KS_ROM_PTR(&builtin_exec_obj)},
    {KS_ROM_QSTR(KS_QSTR_getattr), KS_ROM_PTR(&builtin_getattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_globals), KS_ROM_PTR(&builtin_globals_obj)},
    {KS_ROM_QSTR(KS_QSTR_hasattr), KS_ROM_PTR(&builtin_hasattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_hash), KS_ROM_PTR(&builtin_hash_obj)},
    {KS_ROM_QSTR(KS_QSTR_id), KS_ROM_PTR(&builtin_id_obj)},
    {KS_ROM_QSTR(KS_QSTR_isinstance), KS_ROM_PTR(&builtin_isinstance_obj)},
    {KS_ROM_QSTR(KS_QSTR_issubclass), KS_ROM_PTR(&builtin_issubclass_obj)},
    {KS_ROM_QSTR(KS_QSTR_iter), KS_ROM_PTR(&builtin_iter_obj)},
    {KS_ROM_QSTR(KS_QSTR_len), KS_ROM_PTR(&builtin_len_obj)},
    {KS_ROM_QSTR(KS_QSTR_locals), KS_ROM_PTR(&builtin_locals_obj)},
    {KS_ROM_QSTR(KS_QSTR_next), KS_ROM_PTR(&ks_builtin_next_obj)},
    {KS_ROM_QSTR(KS_QSTR_ord), KS_ROM_PTR(&builtin_ord_obj)},
    {KS_ROM_QSTR(KS_QSTR_pow), KS_ROM_PTR(&builtin_pow_obj)},
    {KS_ROM_QSTR(KS_QSTR_print), KS_ROM_PTR(&ks_builtin_print_obj)},
    {KS_ROM_QSTR(KS_QSTR_repr), KS_ROM_PTR(&ks_builtin_repr_obj)},
    {KS_ROM_QSTR(KS_QSTR_setattr), KS_ROM_PTR(&builtin_setattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_sum), KS_ROM_PTR(&builtin_sum_obj)},
    // types
    {KS_ROM_QSTR(KS_QSTR_bool), KS_ROM_PTR(&ks_type_bool)},
    {KS_ROM_QSTR(KS_QSTR_bytes), KS_ROM_PTR(&ks_type_bytes)},
    {KS_ROM_QSTR(KS_QSTR_complex), KS_ROM_PTR(&ks_type_complex)},
    {KS_ROM_QSTR(KS_QSTR_dict), KS_ROM_PTR(&ks_type_dict)},
    {KS_ROM_QSTR(KS_QSTR_float), KS_ROM_PTR(&ks_type_float)},
    {KS_ROM_QSTR(KS_QSTR_frozenset), KS_ROM_PTR(&ks_type_frozenset)},
    {KS_ROM_QSTR(KS_QSTR_int), KS_ROM_PTR(&ks_type_int)},
    {KS_ROM_QSTR(KS_QSTR_list), KS_ROM_PTR(&ks_type_list)},
    {KS_ROM_QSTR(KS_QSTR_object), KS_ROM_PTR(&ks_type_object)},
    {KS_ROM_QSTR(KS_QSTR_property), KS_ROM_PTR(&ks_type_property)},
    {KS_ROM_QSTR(KS_QSTR_set), KS_ROM_PTR(&ks_type_set)},
    {KS_ROM_QSTR(KS_QSTR_str), KS_ROM_PTR(&ks_type_str)},
    {KS_ROM_QSTR(KS_QSTR_super), KS_ROM_PTR(&ks_type_super)},
    {KS_ROM_QSTR(KS_QSTR_tuple), KS_ROM_PTR(&ks_type_tuple)},
    {KS_ROM_QSTR(KS_QSTR_type), KS_ROM_PTR(&ks_type_type)},
    {KS_ROM_QSTR(KS_QSTR_classmethod), KS_ROM_PTR(&ks_type_classmethod)},
    {KS_ROM_QSTR(KS_QSTR_staticmethod), KS_ROM_PTR(&ks_type_staticmethod)},
    // constants
    {KS_ROM_QSTR(KS_QSTR_Ellipsis), KS_ROM_PTR(&ks_const_ellipsis_obj)},
    {KS_ROM_QSTR(KS_QSTR_NotImplemented), KS_ROM_PTR(&ks_const_notimplemented_obj)},
    // exceptions (all but the socket module's gaierror)
    KS_BUILTIN_EXCEPTION_ENTRY(BaseException) KS_BUILTIN_EXCEPTION_ENTRY(SystemExit)
    KS_BUILTIN_EXCEPTION_ENTRY(KeyboardInterrupt) KS_BUILTIN_EXCEPTION_ENTRY(ReloadException)
    KS_BUILTIN_EXCEPTION_ENTRY(GeneratorExit) KS_BUILTIN_EXCEPTION_ENTRY(Exception)
    KS_BUILTIN_EXCEPTION_ENTRY(StopIteration) KS_BUILTIN_EXCEPTION_ENTRY(StopAsyncIteration)
    KS_BUILTIN_EXCEPTION_ENTRY(AssertionError) KS_BUILTIN_EXCEPTION_ENTRY(AttributeError)
    KS_BUILTIN_EXCEPTION_ENTRY(EOFError) KS_BUILTIN_EXCEPTION_ENTRY(ImportError)
    KS_BUILTIN_EXCEPTION_ENTRY(MemoryError) KS_BUILTIN_EXCEPTION_ENTRY(NameError)
    KS_BUILTIN_EXCEPTION_ENTRY(TypeError) KS_BUILTIN_EXCEPTION_ENTRY(ArithmeticError)
    KS_BUILTIN_EXCEPTION_ENTRY(OverflowError) KS_BUILTIN_EXCEPTION_ENTRY(ZeroDivisionError)
    KS_BUILTIN_EXCEPTION_ENTRY(LookupError) KS_BUILTIN_EXCEPTION_ENTRY(IndexError)
    KS_BUILTIN_EXCEPTION_ENTRY(KeyError) KS_BUILTIN_EXCEPTION_ENTRY(OSError)
    KS_BUILTIN_EXCEPTION_ENTRY(TimeoutError) KS_BUILTIN_EXCEPTION_ENTRY(ConnectionError)
    KS_BUILTIN_EXCEPTION_ENTRY(BrokenPipeError) KS_BUILTIN_EXCEPTION_ENTRY(RuntimeError)
    KS_BUILTIN_EXCEPTION_ENTRY(NotImplementedError) KS_BUILTIN_EXCEPTION_ENTRY(SyntaxError)
    KS_BUILTIN_EXCEPTION_ENTRY(IndentationError) KS_BUILTIN_EXCEPTION_ENTRY(ValueError)
    KS_BUILTIN_EXCEPTION_ENTRY(UnicodeError) KS_BUILTIN_EXCEPTION_ENTRY(Warning)
    KS_BUILTIN_EXCEPTION_ENTRY(FutureWarning)
};
#undef KS_BUILTIN_EXCEPTION_ENTRY

KS_DEFINE_CONST_DICT(ks_module_builtins_globals, builtins_globals_table);
