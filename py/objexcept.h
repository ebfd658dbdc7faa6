// Exception objects and their tracebacks: the built-in exception types, building
// exceptions with formatted messages, their attributes, and printing them with their
// tracebacks and chained exceptions.
//
// Making an exception never raises MemoryError itself: when the heap is short the message,
// the argument tuple, the traceback entries or the object itself are dropped or replaced
// by the interpreter state's emergency objects, so an error can always be delivered.
//
// This header is included by py/state.h (which holds the emergency objects) and so names
// only the object layer.
#pragma once

#include <stdarg.h>

#include "py/misc.h"
#include "py/obj.h"
#include "py/objtuple.h"

// The frames an exception has left: triples of words (file qstr, line, block qstr or 0),
// entry 0 where it was raised, the last the outermost frame.
struct ks_obj_traceback_t {
    ks_obj_base_t base;
    uint16_t alloc;  // words of `data`
    uint16_t len;    // words in use, a multiple of 3
    size_t *data;
};

struct ks_obj_exception_t {
    ks_obj_base_t base;
    ks_obj_tuple_t *args;             // the constructor's arguments; the empty tuple without
    ks_obj_traceback_t *traceback;    // the shared empty traceback until a frame is added
    ks_obj_t cause;                   // exception instances, or null when absent
    ks_obj_t context;
    bool suppress_context;
};

extern const ks_obj_type_t ks_type_traceback;
// Shared by every exception that has no traceback yet; never written.
extern const ks_obj_traceback_t ks_const_empty_traceback_obj;

// ---- the exception types' slots ------------------------------------------------------------
ks_obj_t ks_obj_exception_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args);
void ks_obj_exception_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);
void ks_obj_exception_attr(ks_obj_t self, qstr attr, ks_obj_t *dest);

// ---- making exceptions ---------------------------------------------------------------------
// `type` must be a built-in exception type. A message is a printf format (even without
// arguments); a null message makes an exception without arguments.
ks_obj_t ks_obj_new_exception(const ks_obj_type_t *type);
ks_obj_t ks_obj_new_exception_args(const ks_obj_type_t *type, size_t n_args, const ks_obj_t *args);
ks_obj_t ks_obj_new_exception_msg(const ks_obj_type_t *type, ks_rom_error_text_t msg);
ks_obj_t ks_obj_new_exception_msg_varg(const ks_obj_type_t *type, ks_rom_error_text_t fmt, ...);
ks_obj_t ks_obj_new_exception_msg_vlist(const ks_obj_type_t *type, ks_rom_error_text_t fmt, va_list args);
// Turns preallocated storage into a fresh exception of `type`: no arguments, no traceback,
// cause or context.
void ks_obj_exception_initialize0(ks_obj_exception_t *obj, const ks_obj_type_t *type);

// ---- queries -----------------------------------------------------------------------------------
// A built-in exception type, or a class derived from BaseException.
bool ks_obj_is_exception_type(ks_obj_t t);
bool ks_obj_is_exception_instance(ks_obj_t o);
// An instance of a built-in exception type itself (not of a user subclass).
bool ks_obj_is_native_exception_instance(ks_obj_t o);
// `o` (or o's type when o is an exception instance) is `type` or derives from it.
bool ks_obj_exception_match(ks_obj_t o, const ks_obj_type_t *type);
// The exception object itself, or for an instance of a user subclass its built-in base
// object; null when `o` has none.
ks_obj_exception_t *ks_obj_exception_get_native(ks_obj_t o);
// The first argument, or None without arguments.
ks_obj_t ks_obj_exception_get_value(ks_obj_t o);
void ks_obj_exception_get_traceback(ks_obj_t o, size_t *n, size_t **values);
void ks_obj_exception_add_traceback(ks_obj_t o, qstr file, size_t line, qstr block);
// Empty traceback, no cause or context, suppress_context cleared.
void ks_obj_exception_clear_traceback(ks_obj_t o);

// ---- printing ------------------------------------------------------------------------------------
// The chained exceptions, "Traceback (most recent call last):" with the entries chosen by
// `limit` (0 all; n > 0 the outermost n; n < 0 the innermost |n|), then the exception.
void ks_obj_print_exception_with_limit(const ks_print_t *print, ks_obj_t exc, ks_int_t limit);
void ks_obj_print_exception(const ks_print_t *print, ks_obj_t exc);

// The text of an error number, written into `buf` when it must be expanded, or null when
// the number has none. The errno module provides it (objexcept.cpp carries a stand-in that
// knows no texts, for builds without that module).
const char *ks_common_errno_to_str(ks_obj_t errno_val, char *buf, size_t len);

// ---- the traceback module -------------------------------------------------------------------------
// Its two functions after argument parsing: `vals` holds exc, value, tb, limit, file and
// chain in that order, KS_OBJ_NULL for a value or tb that was not given.
enum : size_t {
    KS_TRACEBACK_ARG_exc,
    KS_TRACEBACK_ARG_value,
    KS_TRACEBACK_ARG_tb,
    KS_TRACEBACK_ARG_limit,
    KS_TRACEBACK_ARG_file,
    KS_TRACEBACK_ARG_chain,
    KS_TRACEBACK_ARG_COUNT,
};
// print_exception: prints to `file_print` (the caller's printer over the stream in `file`)
// or, when `file` is None, to the console. Returns None.
ks_obj_t ks_traceback_print_exception(const ks_obj_t *vals, const ks_print_t *file_print);
// format_exception: a list holding one str with the whole text; `file` must be None.
ks_obj_t ks_traceback_format_exception(const ks_obj_t *vals);
// What both share: prints the exception of `vals` to `print`, restoring its traceback,
// cause and context afterwards even when the printer raises.
void ks_traceback_print_to(const ks_print_t *print, const ks_obj_t *vals);
