// The runtime's entry points that every part of the core calls: raising, operator
// dispatch and the pending-exception check.
#pragma once

#include <stdarg.h>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/obj.h"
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

// ---- operator dispatch ---------------------------------------------------------------------------
// Raises TypeError when the operand does not support the operator.
ks_obj_t ks_unary_op(ks_unary_op_t op, ks_obj_t arg);
// The same without raising: KS_OBJ_NULL when unsupported.
ks_obj_t ks_unary_op_maybe(ks_unary_op_t op, ks_obj_t arg);
ks_obj_t ks_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);

// ---- iteration (Part 3.2) ----------------------------------------------------------------------
// An iterator for `o`, built in `iter_buf` when the type can (a null buffer: one is allocated).
ks_obj_t ks_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf);
// The next item, or KS_OBJ_STOP_ITERATION at the end (never raises StopIteration).
ks_obj_t ks_iternext(ks_obj_t o);

// ---- check points ---------------------------------------------------------------------------------
// Raises the pending exception (clearing it) when `raise_exc`, else only clears it.
void ks_handle_pending(bool raise_exc);
inline bool ks_exception_pending(void) { return KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL; }

// Sets up the interpreter state at the start of every run.
void ks_init(void);
void ks_deinit(void);
