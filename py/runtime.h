// The runtime: the dynamic operations that the interpreter and all native code call
// whenever the meaning depends on the objects involved. Name lookup in the current
// namespaces, unary and binary operators, calls with positional, keyword, * and **
// arguments, attribute access with method binding, the iteration protocol, unpacking,
// generator resumption for `yield from`, the import hooks, compile-and-run, the pending
// exception (keyboard interrupt) and the argument checks of built-in functions.
//
// Every operation raises its failures (non-local return) and then does not return.
#pragma once

#include <stdarg.h>

#include "py/bc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/state.h"

// ---- exception types -----------------------------------------------------------------
// Every built-in exception type, in the order of the hierarchy (objexcept.cpp).
#define KS_FOR_EACH_EXCEPTION_TYPE(X) \
    X(BaseException) X(SystemExit) X(KeyboardInterrupt) X(ReloadException) X(GeneratorExit) \
    X(Exception) X(StopIteration) X(StopAsyncIteration) X(AssertionError) X(AttributeError) \
    X(EOFError) X(ImportError) X(MemoryError) X(NameError) X(TypeError) \
    X(ArithmeticError) X(OverflowError) X(ZeroDivisionError) X(LookupError) X(IndexError) X(KeyError) \
    X(OSError) X(TimeoutError) X(ConnectionError) X(BrokenPipeError) X(gaierror) \
    X(RuntimeError) X(NotImplementedError) X(SyntaxError) X(IndentationError) \
    X(ValueError) X(UnicodeError) X(Warning) X(FutureWarning)

#define KS_DECLARE_EXCEPTION_TYPE(name) extern const ks_obj_type_t ks_type_##name;
KS_FOR_EACH_EXCEPTION_TYPE(KS_DECLARE_EXCEPTION_TYPE)
#undef KS_DECLARE_EXCEPTION_TYPE

// ---- raising: none of these return ---------------------------------------------------------
[[noreturn]] void ks_raise_o(ks_obj_t exc);
[[noreturn]] void ks_raise_msg(const ks_obj_type_t *exc_type, ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_msg_varg(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, ...);
[[noreturn]] void ks_raise_msg_vlist(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, va_list args);
[[noreturn]] void ks_raise_msg_str(const ks_obj_type_t *exc_type, const char *text);
[[noreturn]] void ks_raise_ValueError(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_TypeError(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_AttributeError(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_RuntimeError(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_IndexError(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_OSError_msg(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_ConnectionError(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_NotImplementedError(ks_rom_error_text_t msg);
[[noreturn]] void ks_raise_ValueError_varg(ks_rom_error_text_t fmt, ...);
[[noreturn]] void ks_raise_TypeError_varg(ks_rom_error_text_t fmt, ...);
[[noreturn]] void ks_raise_RuntimeError_varg(ks_rom_error_text_t fmt, ...);
[[noreturn]] void ks_raise_IndexError_varg(ks_rom_error_text_t fmt, ...);
[[noreturn]] void ks_raise_NotImplementedError_varg(ks_rom_error_text_t fmt, ...);
[[noreturn]] void ks_raise_OverflowError_varg(ks_rom_error_text_t fmt, ...);
[[noreturn]] void ks_raise_type_arg(const ks_obj_type_t *exc_type, ks_obj_t arg);
[[noreturn]] void ks_raise_OSError(int errno_);
[[noreturn]] void ks_raise_OSError_errno_str(int errno_, ks_obj_t str);
[[noreturn]] void ks_raise_BrokenPipeError(void);
[[noreturn]] void ks_raise_StopIteration(ks_obj_t arg);
[[noreturn]] void ks_raise_ZeroDivisionError(void);
[[noreturn]] void ks_raise_TypeError_int_conversion(ks_obj_t arg);
[[noreturn]] void ks_raise_recursion_depth(void);

// ---- types ------------------------------------------------------------------------------------
// ks_obj_get_type with the commonest words, small integers and objects behind pointers,
// read in place: for the hot paths of calls, attributes and iteration.
inline const ks_obj_type_t *ks_obj_type_of(ks_obj_t o) {
    if (ks_obj_is_obj(o)) {
        return KS_OBJ_TO_PTR<ks_obj_base_t>(o)->type;
    }
    return ks_obj_is_small_int(o) ? &ks_type_int : ks_obj_get_type(o);
}

// ---- start-up ---------------------------------------------------------------------------------
// Sets up the interpreter state at the start of every run; ks_deinit does nothing (the
// supervisor discards the heap).
void ks_init(void);
void ks_deinit(void);

// ---- namespaces ---------------------------------------------------------------------------------
inline ks_obj_dict_t *ks_locals_get(void) { return KS_STATE_THREAD(dict_locals); }
inline void ks_locals_set(ks_obj_dict_t *d) { KS_STATE_THREAD(dict_locals) = d; }
inline ks_obj_dict_t *ks_globals_get(void) { return KS_STATE_THREAD(dict_globals); }
inline void ks_globals_set(ks_obj_dict_t *d) { KS_STATE_THREAD(dict_globals) = d; }

// Locals (when they differ from the globals), then ks_load_global.
ks_obj_t ks_load_name(qstr qst);
// Globals, then the builtins override dict, then the builtins table; NameError if missing.
ks_obj_t ks_load_global(qstr qst);
// __build_class__: the override dict's if it has one, else the built-in one.
ks_obj_t ks_load_build_class(void);
void ks_store_name(qstr qst, ks_obj_t obj);
void ks_delete_name(qstr qst);
void ks_store_global(qstr qst, ks_obj_t obj);
void ks_delete_global(qstr qst);

// ---- operators ----------------------------------------------------------------------------------
// Raises TypeError when the operand does not support the operator.
ks_obj_t ks_unary_op(ks_unary_op_t op, ks_obj_t arg);
// The same, but KS_OBJ_NULL where ks_unary_op would raise the unsupported-type TypeError.
ks_obj_t ks_unary_op_maybe(ks_unary_op_t op, ks_obj_t arg);
ks_obj_t ks_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
// Whether x * y leaves the machine word (shared with the int type).
inline bool ks_small_int_mul_overflow(ks_int_t x, ks_int_t y) {
    ks_int_t r;
    return __builtin_mul_overflow(x, y, &r);
}
// The special-method names of the operators (0 where there is none), as qstr numbers.
extern const uint8_t ks_unary_op_method_name[];
extern const uint8_t ks_binary_op_method_name[];

// ---- calls ----------------------------------------------------------------------------------------
// `args` holds n_args positional values followed by n_kw (name, value) pairs.
ks_obj_t ks_call_function_n_kw(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args);
ks_obj_t ks_call_function_0(ks_obj_t fun);
ks_obj_t ks_call_function_1(ks_obj_t fun, ks_obj_t arg);
ks_obj_t ks_call_function_2(ks_obj_t fun, ks_obj_t arg1, ks_obj_t arg2);
// args[0] is the callable, args[1] the self object or null (as ks_load_method leaves them),
// then the arguments.
ks_obj_t ks_call_method_n_kw(size_t n_args, size_t n_kw, const ks_obj_t *args);
// The call with * and ** arguments: args holds the callable, self when have_self, the
// n_pos positional values, n_kw (key, value) pairs where a null key marks a ** mapping,
// then the star bitmap as a small integer (bit i: positional value i is a * iterable).
// n_args_n_kw is n_pos | n_kw << 8.
ks_obj_t ks_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ks_obj_t *args);
// Calls; an exception that escapes is printed with its traceback to the console instead.
// Returns the result, or null after an exception.
ks_obj_t ks_call_function_1_protected(ks_obj_t fun, ks_obj_t arg);

// ---- attributes ------------------------------------------------------------------------------------
// The value, or a bound method when the lookup found a method and a self.
ks_obj_t ks_load_attr(ks_obj_t obj, qstr attr);
// dest[0]: the callable or value; dest[1]: the self to pass, or null. AttributeError if missing.
void ks_load_method(ks_obj_t obj, qstr attr, ks_obj_t *dest);
// As ks_load_method, but dest[0] stays null when the attribute is missing.
void ks_load_method_maybe(ks_obj_t obj, qstr attr, ks_obj_t *dest);
// As ks_load_method_maybe, and an AttributeError raised by the lookup (any exception when
// catch_all) is swallowed, leaving dest[0] null.
void ks_load_method_protected(ks_obj_t obj, qstr attr, ks_obj_t *dest, bool catch_all);
// super().attr for the interpreter: dest[1] holds the class and dest[2] the instance.
void ks_load_super_method(qstr attr, ks_obj_t *dest);
// Stores value; a null value deletes. AttributeError when the object refuses.
void ks_store_attr(ks_obj_t obj, qstr attr, ks_obj_t value);
// What looking up `member`, found in `type`'s method table, gives on `self` (null when the
// lookup is on the type itself): fills dest[0] and dest[1] as ks_load_method does.
void ks_convert_member_lookup(ks_obj_t self, const ks_obj_type_t *type, ks_obj_t member, ks_obj_t *dest);

// ---- iteration ---------------------------------------------------------------------------------------
// An iterator for `o`, built in `iter_buf` when the type can (a null buffer: one is allocated).
ks_obj_t ks_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf);
// The next item, or KS_OBJ_STOP_ITERATION at the end (never raises StopIteration).
ks_obj_t ks_iternext(ks_obj_t o);
// The next item; at the end either KS_OBJ_STOP_ITERATION or a raised StopIteration.
ks_obj_t ks_iternext_allow_raise(ks_obj_t o);
// Stores the n items of seq in items[n - 1] (the first) down to items[0].
void ks_unpack_sequence(ks_obj_t seq, size_t n, ks_obj_t *items);

// A step of a `for a, b in it` loop without the tuple: iterators whose items are tuples
// made afresh at each step (enumerate, zip, a dict's items) can hand over the n values
// themselves, stored as ks_unpack_sequence stores a tuple's. KS_ITER_NOT_UNPACKED means
// that `iter` is not such an iterator or its tuples do not have n values; nothing was
// taken from it then.
enum ks_iter_unpacked_t : uint8_t { KS_ITER_UNPACKED, KS_ITER_DONE, KS_ITER_NOT_UNPACKED };
ks_iter_unpacked_t ks_iternext_unpacked(ks_obj_t iter, size_t n, ks_obj_t *items);
// The same for each of those iterator types, `self` being one of them.
ks_iter_unpacked_t ks_obj_enumerate_iternext_unpacked(ks_obj_t self, size_t n, ks_obj_t *items);
ks_iter_unpacked_t ks_obj_zip_iternext_unpacked(ks_obj_t self, size_t n, ks_obj_t *items);
ks_iter_unpacked_t ks_obj_dict_view_it_iternext_unpacked(ks_obj_t self, size_t n, ks_obj_t *items);
extern const ks_obj_type_t ks_type_enumerate;
extern const ks_obj_type_t ks_type_zip;
extern const ks_obj_type_t ks_type_dict_view_it;
// num_in = n_left | n_right << 8: items gets the right items, a list of the middle ones,
// then the left items, the first left item last (on top of the stack).
void ks_unpack_ex(ks_obj_t seq, size_t num_in, ks_obj_t *items);
// Resumes a `yield from` delegate with exactly one of send_value and throw_value non-null;
// *ret_val receives the yielded value, the return value or the exception.
ks_vm_return_kind_t ks_resume(ks_obj_t self, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val);

// ---- raising and importing ------------------------------------------------------------------------------
// An exception instance for `raise o`: a class is instantiated without arguments;
// anything that is not an exception then becomes a TypeError.
ks_obj_t ks_make_raise_obj(ks_obj_t o);
ks_obj_t ks_import_name(qstr name, ks_obj_t fromlist, ks_obj_t level);
ks_obj_t ks_import_from(ks_obj_t module, qstr name);
void ks_import_all(ks_obj_t module);

// ---- compile and run -------------------------------------------------------------------------------------
// Calls `fun` with no arguments while `globals` and `locals` are the current namespaces;
// the caller's are restored afterwards, also when an exception passes.
ks_obj_t ks_call_function_0_with_namespaces(ks_obj_t fun, ks_obj_dict_t *globals, ks_obj_dict_t *locals);

// Parses and compiles what the lexer reads (the parser frees the lexer), then runs it with
// the given namespaces as the current ones (null locals: the globals) and returns its
// result; with null globals the compiled module function is returned uncalled. The
// caller's namespaces are restored afterwards, also when an exception passes. Single
// input compiles with the prompt's behaviour for expression statements.
struct ks_lexer_t;
enum ks_parse_input_kind_t : uint8_t;
ks_obj_t ks_parse_compile_execute(ks_lexer_t *lex, ks_parse_input_kind_t input_kind, ks_obj_dict_t *globals,
                                  ks_obj_dict_t *locals);

// ---- pending exceptions ------------------------------------------------------------------------------------
enum : int {
    KS_HANDLE_PENDING_CALLBACKS_ONLY = 0,
    KS_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    KS_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 2,
};
// Makes the prebuilt KeyboardInterrupt pending and wakes a sleeping interpreter; callable
// from the console's receive path.
void ks_sched_keyboard_interrupt(void);
// Takes the pending exception (atomically) and raises or discards it, per `behaviour`.
void ks_handle_pending_internal(int behaviour);
inline bool ks_exception_pending(void) { return KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL; }
// Raises the pending exception (clearing it) when `raise_exc`, else only clears it.
inline void ks_handle_pending(bool raise_exc) {
    if (ks_exception_pending()) {
        ks_handle_pending_internal(raise_exc ? KS_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS
                                             : KS_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    }
}

// ---- arguments of built-in functions ----------------------------------------------------------------------------
// Checks the counts against a signature word (min << 17 | max << 1 | takes_kw).
void ks_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
inline void ks_arg_check_num(size_t n_args, size_t n_kw, size_t n_min, size_t n_max, bool takes_kw) {
    ks_arg_check_num_sig(n_args, n_kw, ks_obj_fun_make_sig(n_min, n_max, takes_kw));
}

enum : uint16_t {
    KS_ARG_BOOL = 0x001,
    KS_ARG_INT = 0x002,
    KS_ARG_OBJ = 0x003,
    KS_ARG_KIND_MASK = 0x0FF,
    KS_ARG_REQUIRED = 0x100,
    KS_ARG_KW_ONLY = 0x200,
};

union ks_arg_val_t {
    bool u_bool;
    ks_int_t u_int;
    ks_obj_t u_obj;
    ks_obj_t u_rom_obj;
};

// One parameter of a built-in function, in parameter order.
struct ks_arg_t {
    uint16_t qst;
    uint16_t flags;
    ks_arg_val_t defval;
};

// Parses n_pos positional values and the keyword map (may be null) into out_vals, one cell
// per descriptor.
void ks_arg_parse_all(size_t n_pos, const ks_obj_t *pos, ks_map_t *kws, size_t n_allowed, const ks_arg_t *allowed,
                      ks_arg_val_t *out_vals);
// The same for one array of n_pos positional values followed by n_kw (key, value) pairs.
void ks_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ks_obj_t *args, size_t n_allowed,
                               const ks_arg_t *allowed, ks_arg_val_t *out_vals);
