// The builtins namespace: a constant table in flash of the built-in functions, the
// built-in types and the exception classes, in the order the module lists them. A global
// name that the module's globals lack is looked up here (after the run-time override dict,
// see runtime.cpp).
//
// Each function is a thin binding over a runtime or object-layer operation; the types'
// own constructors live with the types, import in builtinimport.cpp, compile/eval/exec in
// builtinevex.cpp and help in builtinhelp.cpp. Lookups that swallow errors (hasattr,
// getattr with a default, dir) swallow only ordinary ones: Ctrl-C, a reload, SystemExit
// and GeneratorExit always pass through.
#include "py/modbuiltins.h"

#include "py/modules.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "py/seam.h"

// These five types are defined elsewhere and take part here only through the table at the end,
// which needs nothing but their addresses. Calling map(...) or zip(...) runs the type's own
// constructor, so none of them has a binding function in between.
extern const ks_obj_type_t ks_type_enumerate;
extern const ks_obj_type_t ks_type_filter;
extern const ks_obj_type_t ks_type_map;
extern const ks_obj_type_t ks_type_reversed;
extern const ks_obj_type_t ks_type_zip;

// ---- printing and text ----------------------------------------------------------------------------

// A keyword's text: None (or absent) gives the default.
static const char *print_keyword(ks_map_t *kw_args, qstr name, const char *dflt, size_t *len) {
    // The lookup adds no entry, so an absent keyword comes back as null. An explicit None takes
    // the same branch, which is why print(a, b, sep=None) still puts a space between the values.
    ks_map_elem_t *elem = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
    if (elem == nullptr || elem->value == ks_const_none) {
        *len = __builtin_strlen(dflt);
        return dflt;
    }
    ks_obj_str_get_str(elem->value);  // TypeError unless a str
    // The text is handed on as a pointer and a length and still belongs to the str object. Callers
    // must use the length, since a str may hold zero bytes of its own.
    return reinterpret_cast<const char *>(ks_obj_str_get_data(elem->value, len));
}

// An absent keyword and one given as None look the same to the caller. That suits file and flush,
// where None means the default; min and max have to tell the two apart for default and so do their
// own lookup.
static ks_obj_t keyword_or_none(ks_map_t *kw_args, qstr name) {
    ks_map_elem_t *elem = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
    return elem != nullptr ? elem->value : ks_const_none;
}

// print(*values, sep=' ', end='\n', file=sys.stdout, flush=False). A given file is
// written through the stream printer; without one the text goes to sys.stdout.
static ks_obj_t builtin_print(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_obj_t file = keyword_or_none(kw_args, KS_QSTR_file);
    // The printer for a given file lives in this frame and print may point at it, so it is
    // declared outside the if block and must stay valid until the last write below.
    ks_print_t file_print;
    const ks_print_t *print = &ks_sys_stdout_print;
    if (file != ks_const_none) {
        // The check comes before any output, so an object that cannot be written to raises here
        // and not halfway through the values.
        ks_get_stream_raise(file, KS_STREAM_OP_WRITE);
        file_print = ks_stream_printer(file);
        print = &file_print;
    }
    size_t sep_len, end_len;
    // Both keywords are resolved before the first value is written. A sep or end of the wrong type
    // therefore raises with nothing printed.
    const char *sep = print_keyword(kw_args, KS_QSTR_sep, " ", &sep_len);
    const char *end = print_keyword(kw_args, KS_QSTR_end, "\n", &end_len);
    for (size_t i = 0; i < n_args; i++) {
        // The separator goes before every value but the first. Three values get two separators,
        // and one value or none gets no separator at all.
        if (i > 0) {
            print->print_strn(print->data, sep, sep_len);
        }
        ks_obj_print_helper(print, args[i], PRINT_STR);
    }
    // The end text is written even when there are no values, so a plain print() gives an empty
    // line.
    print->print_strn(print->data, end, end_len);
    // Flushing applies to a file passed by the caller; without one the keyword is not even looked
    // at. It comes after the end text so that the whole line is pushed out.
    if (file != ks_const_none && ks_obj_is_true(keyword_or_none(kw_args, KS_QSTR_flush))) {
        ks_stream_flush(file);
    }
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_builtin_print_obj, 0, builtin_print);

static ks_obj_t builtin_repr(ks_obj_t o) {
    vstr_t vstr;
    ks_print_t print;
    // This ties the printer to the growing buffer, so the same print helper that serves print()
    // collects its output in memory. The 16 is a starting size, not a limit on the length of the
    // result.
    vstr_init_print(&vstr, 16, &print);
    ks_obj_print_helper(&print, o, PRINT_REPR);
    return ks_obj_new_str_from_vstr(&vstr);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin_repr_obj, builtin_repr);

// chr(i): the one-character str, interned, from its UTF-8 encoding.
static ks_obj_t builtin_chr(ks_obj_t o) {
    ks_int_t c = ks_obj_get_int(o);
    // The range check has to precede the encoding: code points up to 0x10FFFF take at most four
    // bytes of UTF-8, which is exactly what the fixed buffer below holds.
    if (c < 0 || c > 0x10FFFF) {
        ks_raise_ValueError(KS_ERROR_TEXT("chr() arg not in range(0x110000)"));
    }
    char buf[4];
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, sizeof(buf), buf);
    vstr_add_char(&vstr, uint32_t(c));
    // Only the bytes written are interned, so the length comes from the vstr and not from the
    // buffer size. For chr(233) the buffer holds C3 A9 and the length is 2.
    return KS_OBJ_NEW_QSTR(qstr_from_strn(buf, vstr.len));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_chr_obj, builtin_chr);

// ord(c): the code point of a one-character str, or the value of a one-byte bytes-like.
static ks_obj_t builtin_ord(ks_obj_t o) {
    size_t len;
    const uint8_t *s;
    bool is_str = ks_obj_is_str(o);
    if (is_str) {
        s = ks_obj_str_get_data(o, &len);
    } else {
        ks_buffer_info_t info;
        // Whatever is not a str must offer a readable buffer; other objects raise here. From this
        // point both kinds are a pointer and a byte count, and is_str decides how the bytes are
        // read.
        ks_get_buffer_raise(o, &info, KS_BUFFER_READ);
        s = static_cast<const uint8_t *>(info.buf);
        len = info.len;
    }
    if (!is_str) {
        if (len == 1) {
            return KS_OBJ_NEW_SMALL_INT(s[0]);
        }
    } else if (len > 0) {
        uint32_t c = s[0];
        // The lead byte tells how many bytes the character takes: below 0x80 one, below 0xE0 two,
        // below 0xF0 three, otherwise four. If that equals the whole length, the str holds exactly
        // one character.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n == len) {
            // The mask strips the length marker from the lead byte, and each further byte adds six
            // bits. For C3 A9, n is 2 and the mask 0x1F, so c starts as 3 and becomes (3 << 6) |
            // 0x29 = 233.
            c &= n == 1 ? 0x7F : (0x7F >> n);
            for (size_t i = 1; i < n; i++) {
                c = (c << 6) | (s[i] & 0x3F);
            }
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(c));
        }
    }
    // Reached for an empty argument or one with more than one character. The message counts
    // characters, not bytes, for a str: continuation bytes (10xxxxxx) are skipped, so the three
    // bytes C3 A9 21 are reported as 2. In a bytes-like object each byte counts.
    size_t chars = 0;
    for (size_t i = 0; i < len; i++) {
        chars += !is_str || (s[i] & 0xC0) != 0x80;
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("ord() expected a character, but string of length %d found"), int(chars));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_ord_obj, builtin_ord);

// bin, hex and oct format through the str operations, so big integers and __index__-less
// objects behave as they do in formatting.
static ks_obj_t builtin_bin(ks_obj_t o) {
    // The format text stands first, as the str that the format method is called on, and the value
    // is its single argument. With 5 the result is 0b101.
    ks_obj_t args[2] = {KS_OBJ_NEW_QSTR(KS_QSTR__brace_open__colon__hash_b_brace_close_), o};
    return ks_str_format(2, args, nullptr);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_bin_obj, builtin_bin);

static ks_obj_t builtin_hex(ks_obj_t o) {
    // This is the % operator applied to a format text, so the prefix and the sign are the
    // formatter's work: 255 gives 0xff and -255 gives -0xff.
    return ks_binary_op(KS_BINARY_OP_MODULO, KS_OBJ_NEW_QSTR(KS_QSTR__percent__hash_x), o);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_hex_obj, builtin_hex);

static ks_obj_t builtin_oct(ks_obj_t o) {
    return ks_binary_op(KS_BINARY_OP_MODULO, KS_OBJ_NEW_QSTR(KS_QSTR__percent__hash_o), o);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_oct_obj, builtin_oct);

// input([prompt]): one line through the line editor.
static ks_obj_t builtin_input(size_t n_args, const ks_obj_t *args) {
    if (n_args == 1) {
        // The prompt goes through the object printer in str form, so it may be any object, not
        // just a str.
        ks_obj_print_helper(&ks_sys_stdout_print, args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    int ret = readline(&line, "");
    // The line editor reports how the line ended. Code 3 becomes KeyboardInterrupt whatever has
    // been typed, and the partial line is dropped.
    if (ret == 3) {
        ks_raise_o(ks_obj_new_exception(&ks_type_KeyboardInterrupt));
    }
    // Code 4 counts as end of input only on an empty line. If some text was typed first, that text
    // is returned as an ordinary line.
    if (ret == 4 && line.len == 0) {
        ks_raise_o(ks_obj_new_exception(&ks_type_EOFError));
    }
    return ks_obj_new_str_from_vstr(&line);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_input_obj, 0, 1, builtin_input);

// __repl_print__(value): the prompt's printing of an expression statement's value, which
// it also keeps as "_".
static ks_obj_t builtin___repl_print__(ks_obj_t value) {
    // None is neither printed nor stored, so a statement such as a call to print() leaves the
    // previous "_" in place.
    if (value != ks_const_none) {
        ks_obj_print_helper(&ks_sys_stdout_print, value, PRINT_REPR);
        ks_print_str(&ks_sys_stdout_print, "\n");
        // The builtins table is constant, so the value goes to the run-time override dict, which
        // is searched before it. Storing comes after printing: if the value's repr raises, "_"
        // keeps its old value.
        ks_obj_dict_store(KS_OBJ_FROM_PTR(ks_module_builtins_override()), KS_OBJ_NEW_QSTR(KS_QSTR__), value);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin___repl_print___obj, builtin___repl_print__);

// ---- objects -----------------------------------------------------------------------------------------

static ks_obj_t builtin_abs(ks_obj_t o) { return ks_unary_op(KS_UNARY_OP_ABS, o); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_abs_obj, builtin_abs);

static ks_obj_t builtin_hash(ks_obj_t o) { return ks_unary_op(KS_UNARY_OP_HASH, o); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_hash_obj, builtin_hash);

// id and len need no wrapper, because the object-layer functions already take one object and
// return one.
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_id_obj, ks_obj_id);
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_len_obj, ks_obj_len);

static ks_obj_t builtin_callable(ks_obj_t o) { return ks_obj_new_bool(ks_obj_is_callable(o)); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_callable_obj, builtin_callable);

static ks_obj_t builtin_divmod(ks_obj_t a, ks_obj_t b) { return ks_binary_op(KS_BINARY_OP_DIVMOD, a, b); }
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_divmod_obj, builtin_divmod);

static ks_obj_t builtin_pow(size_t n_args, const ks_obj_t *args) {
    // The function is declared for two to three arguments so that the modulus form reaches this
    // line and gets a message of its own, not a complaint about the argument count.
    if (n_args == 3) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("3-arg pow() not supported"));
    }
    return ks_binary_op(KS_BINARY_OP_POWER, args[0], args[1]);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_pow_obj, 2, 3, builtin_pow);

// The dict in use is handed out directly, not a copy, so a program that stores into the result
// changes its module's globals.
static ks_obj_t builtin_globals(void) { return KS_OBJ_FROM_PTR(ks_globals_get()); }
static KS_DEFINE_CONST_FUN_OBJ_0(builtin_globals_obj, builtin_globals);

static ks_obj_t builtin_locals(void) { return KS_OBJ_FROM_PTR(ks_locals_get()); }
static KS_DEFINE_CONST_FUN_OBJ_0(builtin_locals_obj, builtin_locals);

// ---- attributes ------------------------------------------------------------------------------------------

static qstr attr_name(ks_obj_t name) {
    // Attributes are looked up by interned string number. A name that is already interned gives
    // its number at once; any other str is interned below, and a non-str raises TypeError.
    if (ks_obj_is_qstr(name)) {
        return KS_OBJ_QSTR_VALUE(name);
    }
    ks_obj_str_get_str(name);  // TypeError unless a str
    return ks_obj_str_get_qstr(name);
}

// A method load that leaves dest[0] null when the attribute is missing or its lookup
// raised an ordinary error; exceptions outside Exception (Ctrl-C, reload, SystemExit,
// GeneratorExit) propagate.
static void load_method_quietly(ks_obj_t obj, qstr attr, ks_obj_t *dest) {
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is set and comes back a second time, with a non-zero
    // value, if something below raises. The pop belongs to the normal path, and it must run before
    // the return, since the handler lives in this frame.
    if (nlr_push(&nlr) == 0) {
        ks_load_method_maybe(obj, attr, dest);
        nlr_pop();
        return;
    }
    // The test is against Exception and not BaseException, which is what separates ordinary errors
    // from the ones that must get through. Those are raised again unchanged.
    if (!ks_obj_exception_match(ks_obj_t(nlr.ret_val), &ks_type_Exception)) {
        nlr_jump(nlr.ret_val);
    }
    // The failed load may have left the pair half filled, so both slots are cleared. Callers test
    // dest[0] alone to see whether there is an attribute.
    dest[0] = KS_OBJ_NULL;
    dest[1] = KS_OBJ_NULL;
}

static ks_obj_t builtin_getattr(size_t n_args, const ks_obj_t *args) {
    // The name is converted outside the protected load, so a name that is not a str raises
    // TypeError even when a default is given.
    qstr attr = attr_name(args[1]);
    if (n_args == 2) {
        return ks_load_attr(args[0], attr);
    }
    ks_obj_t dest[2];
    load_method_quietly(args[0], attr, dest);
    if (dest[0] == KS_OBJ_NULL) {
        return args[2];
    }
    // A load gives either a plain value in dest[0] with dest[1] null, or a function with its self
    // object. The second form is meant for an immediate call, so it is packed into a bound method
    // before it leaves as a value.
    return dest[1] == KS_OBJ_NULL ? dest[0] : ks_obj_new_bound_meth(dest[0], dest[1]);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_getattr_obj, 2, 3, builtin_getattr);

static ks_obj_t builtin_hasattr(ks_obj_t obj, ks_obj_t name) {
    ks_obj_t dest[2];
    // A lookup that raises an ordinary error counts as a missing attribute: a property whose
    // getter raises ValueError makes hasattr return False.
    load_method_quietly(obj, attr_name(name), dest);
    return ks_obj_new_bool(dest[0] != KS_OBJ_NULL);
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_hasattr_obj, builtin_hasattr);

static ks_obj_t builtin_setattr(ks_obj_t obj, ks_obj_t name, ks_obj_t value) {
    ks_store_attr(obj, attr_name(name), value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(builtin_setattr_obj, builtin_setattr);

static ks_obj_t builtin_delattr(ks_obj_t obj, ks_obj_t name) {
    // Storing a null value is the runtime's request to delete, so delattr shares the path of
    // setattr. KS_OBJ_NULL is not None: setattr(o, 'a', None) stores a value.
    ks_store_attr(obj, attr_name(name), KS_OBJ_NULL);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_delattr_obj, builtin_delattr);

// The number after the last interned string that exists now.
static size_t qstr_count(void) {
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    // The last pool knows how many strings the pools before it hold. With 900 in those and 12 in
    // the last, the result is 912 and the highest number in use is 911.
    return pool->total_prev_len + pool->len;
}

// dir(): the current locals' keys. dir(obj): every interned name that obj answers, unless
// obj has a __dir__ method, whose result is returned instead.
static ks_obj_t builtin_dir(size_t n_args, const ks_obj_t *args) {
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    if (n_args == 0) {
        ks_obj_dict_t *locals = ks_locals_get();
        size_t cur = 0;
        for (ks_map_elem_t *elem; (elem = ks_obj_dict_iter_next(locals, &cur)) != nullptr;) {
            ks_obj_list_append(list, elem->key);
        }
        return list;
    }
    ks_obj_t dest[2];
    // Beginning at __dir__ means that an object's own method is found before anything else is
    // tried; names with lower numbers are not tested. The bound is read anew on each pass, because
    // a lookup can run code that interns more strings. One load per interned name makes this slow,
    // and it can run property getters.
    for (size_t q = KS_QSTR___dir__; q < qstr_count(); q++) {
        load_method_quietly(args[0], q, dest);
        if (dest[0] == KS_OBJ_NULL) {
            continue;
        }
        // A non-null dest[1] says that __dir__ came with a self to call it on. Without one, as
        // when it is read as a plain attribute, the name is merely listed like the others.
        if (q == KS_QSTR___dir__ && dest[1] != KS_OBJ_NULL) {
            return ks_call_method_n_kw(0, 0, dest);
        }
        ks_obj_list_append(list, KS_OBJ_NEW_QSTR(q));
    }
    return list;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_dir_obj, 0, 1, builtin_dir);

// ---- types ----------------------------------------------------------------------------------------------

static ks_obj_t builtin_isinstance(ks_obj_t obj, ks_obj_t classinfo) {
    // The object's type takes the place of the class, so isinstance and issubclass share one test
    // and accept the same forms of classinfo.
    return ks_obj_new_bool(ks_obj_is_subclass(KS_OBJ_FROM_PTR(ks_obj_get_type(obj)), classinfo));
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_isinstance_obj, builtin_isinstance);

static ks_obj_t builtin_issubclass(ks_obj_t cls, ks_obj_t classinfo) {
    // The first argument is checked here because only a type may be passed on as the class to
    // test. isinstance can skip this, since it gets its class from the object itself.
    if (!ks_obj_is_type(cls)) {
        ks_raise_TypeError(KS_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return ks_obj_new_bool(ks_obj_is_subclass(cls, classinfo));
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_issubclass_obj, builtin_issubclass);

// ---- iteration -------------------------------------------------------------------------------------------

static ks_obj_t builtin_iter(ks_obj_t o) { return ks_getiter(o, nullptr); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_iter_obj, builtin_iter);

// At the end StopIteration carries the iterator's return value.
static ks_obj_t builtin_next(ks_obj_t o) {
    ks_obj_t next = ks_iternext(o);
    // Iterators signal their end with a marker value, not an exception, which keeps the internal
    // loops cheap. Python code expects StopIteration, so the marker is turned into one here and
    // must not be returned as an object.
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
        // For all, want is false, so all([1, 0, 2]) stops at the 0 and leaves the 2 unread. If the
        // items run out, the answer is the opposite of want: an empty iterable gives True for all
        // and False for any.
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
        // The running total is the left operand, and this is plain addition, not the in-place
        // form, so a list passed as the start value is not changed. With no items the start value
        // itself is returned.
        total = ks_binary_op(KS_BINARY_OP_ADD, total, item);
    }
    return total;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_sum_obj, 1, 2, builtin_sum);

// max and min: the first of the best items wins, since an item replaces the best only
// when it is strictly better by `op`.
static ks_obj_t min_max(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args, ks_binary_op_t op) {
    // The pointers themselves are kept for both keywords. A key of None means no key function,
    // while default=None is a real default, which only the pointer can show.
    ks_map_elem_t *key_elem = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(KS_QSTR_key), KS_MAP_LOOKUP);
    ks_map_elem_t *default_elem = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(KS_QSTR_default), KS_MAP_LOOKUP);
    ks_obj_t key_fn = key_elem != nullptr ? key_elem->value : ks_const_none;
    ks_obj_iter_buf_t iter_buf;
    // A single positional argument is the iterable to search; two or more are the candidates
    // themselves and are gathered in a tuple so that one loop serves both forms.
    ks_obj_t iter = n_args == 1 ? ks_getiter(args[0], &iter_buf)
                                : ks_getiter(ks_obj_new_tuple(n_args, args), &iter_buf);
    ks_obj_t best = KS_OBJ_NULL, best_key = KS_OBJ_NULL;
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        // The key of the best item is kept beside it, so the key function runs once per item. For
        // max('bb', 'aa', key=len) the second comparison is 2 > 2, which fails, and 'bb' stays.
        ks_obj_t key = key_fn == ks_const_none ? item : ks_call_function_1(key_fn, item);
        if (best == KS_OBJ_NULL || ks_obj_is_true(ks_binary_op(op, key, best_key))) {
            best = item;
            best_key = key;
        }
    }
    // Null marks that no item was seen, which None could not do, as None may be an item. The
    // default is used in this case alone.
    if (best == KS_OBJ_NULL) {
        if (default_elem != nullptr) {
            return default_elem->value;
        }
        ks_raise_ValueError(KS_ERROR_TEXT("arg is an empty sequence"));
    }
    return best;
}

static ks_obj_t builtin_max(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    return min_max(n_args, args, kw_args, KS_BINARY_OP_MORE);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(builtin_max_obj, 1, builtin_max);

static ks_obj_t builtin_min(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    return min_max(n_args, args, kw_args, KS_BINARY_OP_LESS);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(builtin_min_obj, 1, builtin_min);

// sorted(iterable, *, key=None, reverse=False): a new list, sorted by list.sort.
static ks_obj_t builtin_sorted(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    if (n_args > 1) {
        ks_raise_TypeError(KS_ERROR_TEXT("must use keyword argument for key function"));
    }
    ks_obj_t list;
    // Only an exact list takes the quick path; a list subclass is iterated, so that an __iter__ of
    // its own decides the items.
    if (ks_obj_is_exact_type(args[0], &ks_type_list) || ks_obj_is_tuple_compatible(args[0])) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(args[0], &len, &items);
        list = ks_obj_new_list(len, items);  // the items in one copy
    } else {
        list = ks_obj_new_list(0, nullptr);
        ks_obj_iter_buf_t iter_buf;
        ks_obj_t iter = ks_getiter(args[0], &iter_buf);
        for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
            ks_obj_list_append(list, item);
        }
    }
    // The sort works in place on the new list, so the caller's object keeps its order. The
    // keywords are passed on unread, and key and reverse are handled there.
    ks_obj_list_sort(1, &list, kw_args);
    return list;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(builtin_sorted_obj, 1, builtin_sorted);

// ---- round -------------------------------------------------------------------------------------------------

// The nearest whole float, ties to the even one. Floats of magnitude 2^23 and more are
// whole already.
static ks_float_t round_half_even(ks_float_t f) {
    ks_float_t mag = f < 0 ? -f : f;
    // Written as a negated comparison so that NaN, for which every comparison is false, leaves
    // here too. It also keeps the conversion to int32_t below within range.
    if (!(mag < 8388608.0f)) {
        return f;  // whole, infinite or NaN
    }
    ks_float_t whole = ks_float_t(int32_t(mag));
    ks_float_t frac = mag - whole;
    // Working on the magnitude makes both signs round alike. An exact half goes up only from an
    // odd number: 2.5 stays at 2, 3.5 becomes 4, and -2.5 gives -2.
    if (frac > 0.5f || (frac == 0.5f && (int32_t(whole) & 1))) {
        whole += 1.0f;
    }
    return f < 0 ? -whole : whole;
}

// The float nearest to 10^k for k = 0 ... 38, each from its own literal: products of 0.1
// or 10 would gather a rounding error at every step.
static constexpr ks_float_t POWERS_OF_TEN[] = {
    1e0f,  1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f,  1e10f, 1e11f, 1e12f,
    1e13f, 1e14f, 1e15f, 1e16f, 1e17f, 1e18f, 1e19f, 1e20f, 1e21f, 1e22f, 1e23f, 1e24f, 1e25f,
    1e26f, 1e27f, 1e28f, 1e29f, 1e30f, 1e31f, 1e32f, 1e33f, 1e34f, 1e35f, 1e36f, 1e37f, 1e38f,
};
// The table has 39 entries, so the largest exponent is 38. It is derived from the table and serves
// as the index limit for both signs of n.
constexpr ks_int_t MAX_POWER_OF_TEN = ks_int_t(sizeof(POWERS_OF_TEN) / sizeof(POWERS_OF_TEN[0])) - 1;

// round(x, n) of a float: nearest(x * 10^n) / 10^n, and for n < 0 nearest(x / 10^-n) * 10^-n,
// so that the scale is always an exact or nearest power of ten, never its rounded inverse.
// A scale past the float range gives x itself (every float is whole at that precision), a
// step below it gives a zero; zeros keep x's sign.
static ks_obj_t round_float(ks_float_t x, ks_int_t n) {
    if (x != x || x == __builtin_inff() || x == -__builtin_inff()) {
        return ks_obj_new_float(x);
    }
    ks_float_t r;
    if (n >= 0) {
        if (n > MAX_POWER_OF_TEN) {
            return ks_obj_new_float(x);
        }
        ks_float_t p = POWERS_OF_TEN[n];
        ks_float_t scaled = x * p;
        // A product past the float range means that x is far above 2^23 / p and has no digits at
        // this precision to round away, so x is already the answer.
        if (scaled == __builtin_inff() || scaled == -__builtin_inff()) {
            return ks_obj_new_float(x);
        }
        r = round_half_even(scaled) / p;
    } else {
        if (-n > MAX_POWER_OF_TEN) {
            // Even the largest float, about 3.4e38, is less than half of 10^39, so the nearest
            // multiple is zero.
            return ks_obj_new_float(__builtin_copysignf(0.0f, x));
        }
        ks_float_t p = POWERS_OF_TEN[-n];
        // Dividing first and multiplying back keeps the step a table value: for x = 1250 and n =
        // -2, 12.5 rounds to the even 12 and gives 1200. Near the top of the range the product can
        // overflow, as with the largest float at n = -35, where 3403 * 10^35 is too big.
        r = round_half_even(x / p) * p;
        if (r == __builtin_inff() || r == -__builtin_inff()) {
            return ks_obj_new_float(x);  // the nearest multiple lies past the float range
        }
    }
    // round_half_even turns -0.0 into 0.0, since -0.0 is not less than zero, so the sign is taken
    // from x again whenever the result is a zero.
    return ks_obj_new_float(r == 0.0f ? __builtin_copysignf(0.0f, x) : r);
}

// round(i, n) with n < 0: the nearest multiple of 10^-n, ties to the even multiple.
static ks_obj_t round_int(ks_obj_t x, ks_int_t n) {
    // 10^-n beyond ten times |x| rounds everything to 0 without building a huge power.
    if (ks_int_t(ks_obj_int_bit_length(x) / 3 + 2) < -n) {
        // For x = 7 the bit length is 3 and the bound 3 / 3 + 2 = 3, so n = -4 and below end here.
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    ks_obj_t m = ks_binary_op(KS_BINARY_OP_POWER, KS_OBJ_NEW_SMALL_INT(10), KS_OBJ_NEW_SMALL_INT(-n));
    // Python's modulo takes the sign of the divisor, so q = x - r is the multiple at or below x
    // for negative numbers too. For x = -25 and m = 10, r is 5 and q is -30.
    ks_obj_t r = ks_binary_op(KS_BINARY_OP_MODULO, x, m);  // 0 <= r < m
    ks_obj_t q = ks_binary_op(KS_BINARY_OP_SUBTRACT, x, r);
    ks_obj_t twice = ks_binary_op(KS_BINARY_OP_ADD, r, r);
    bool up = ks_obj_is_true(ks_binary_op(KS_BINARY_OP_MORE, twice, m));
    // An exact half goes up only if q is an odd multiple. For -25 the quotient is -3, so the
    // result is -30 + 10 = -20; for 25 it is 2, so 20 stays. All steps use the runtime's operators
    // and work for big integers as well.
    if (!up && ks_obj_equal(twice, m)) {
        ks_obj_t quotient = ks_binary_op(KS_BINARY_OP_FLOOR_DIVIDE, q, m);
        up = ks_obj_is_true(ks_binary_op(KS_BINARY_OP_AND, quotient, KS_OBJ_NEW_SMALL_INT(1)));
    }
    return up ? ks_binary_op(KS_BINARY_OP_ADD, q, m) : q;
}

static ks_obj_t builtin_round(size_t n_args, const ks_obj_t *args) {
    ks_obj_t x = args[0];
    bool has_n = n_args > 1 && args[1] != ks_const_none;
    ks_int_t n = has_n ? ks_obj_get_int(args[1]) : 0;
    if (ks_obj_is_int(x) || ks_obj_is_bool(x)) {
        if (ks_obj_is_bool(x)) {
            // A bool becomes the integer 0 or 1 first, so that round(True) gives 1 and not True.
            x = KS_OBJ_NEW_SMALL_INT(x == ks_const_true);
        }
        // An integer has no digits after the point, so n of zero or more, or none at all, returns
        // it as it is.
        return n < 0 ? round_int(x, n) : x;
    }
    if (ks_obj_is_float(x)) {
        ks_float_t f = ks_obj_float_get(x);
        // Giving n decides the type of the result: round(2.5) is the int 2, while round(2.5, 0) is
        // the float 2.0. An n of None counts as not given.
        return has_n ? round_float(f, n) : ks_obj_new_int_from_float(round_half_even(f));
    }
    // Anything else answers through __round__.
    ks_obj_t dest[3];
    // The load fills the first two slots with the method and its self; the third is room for the
    // optional argument. That argument is passed exactly as the caller gave it, None included.
    ks_load_method(x, KS_QSTR___round__, dest);
    if (n_args > 1) {
        dest[2] = args[1];
    }
    return ks_call_method_n_kw(n_args - 1, 0, dest);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_round_obj, 1, 2, builtin_round);

// ---- the table -------------------------------------------------------------------------------------------

#define KS_BUILTIN_EXCEPTION_ENTRY(name) {KS_ROM_QSTR(KS_QSTR_##name), KS_ROM_PTR(&ks_type_##name)},

// A static function object above becomes visible to programs only through its entry here, so a new
// built-in needs both. The exception macro builds the name and the type's address from one word
// and ends with its own comma, which is why those entries stand side by side without separators.
static const ks_rom_map_elem_t ks_module_builtins_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_builtins)},
    {KS_ROM_QSTR(KS_QSTR___build_class__), KS_ROM_PTR(&ks_builtin___build_class___obj)},
    {KS_ROM_QSTR(KS_QSTR___import__), KS_ROM_PTR(&ks_builtin___import___obj)},
    {KS_ROM_QSTR(KS_QSTR___repl_print__), KS_ROM_PTR(&builtin___repl_print___obj)},
    // types
    {KS_ROM_QSTR(KS_QSTR_bool), KS_ROM_PTR(&ks_type_bool)},
    {KS_ROM_QSTR(KS_QSTR_bytes), KS_ROM_PTR(&ks_type_bytes)},
    {KS_ROM_QSTR(KS_QSTR_bytearray), KS_ROM_PTR(&ks_type_bytearray)},
    {KS_ROM_QSTR(KS_QSTR_complex), KS_ROM_PTR(&ks_type_complex)},
    {KS_ROM_QSTR(KS_QSTR_dict), KS_ROM_PTR(&ks_type_dict)},
    {KS_ROM_QSTR(KS_QSTR_enumerate), KS_ROM_PTR(&ks_type_enumerate)},
    {KS_ROM_QSTR(KS_QSTR_filter), KS_ROM_PTR(&ks_type_filter)},
    {KS_ROM_QSTR(KS_QSTR_float), KS_ROM_PTR(&ks_type_float)},
    {KS_ROM_QSTR(KS_QSTR_frozenset), KS_ROM_PTR(&ks_type_frozenset)},
    {KS_ROM_QSTR(KS_QSTR_int), KS_ROM_PTR(&ks_type_int)},
    {KS_ROM_QSTR(KS_QSTR_list), KS_ROM_PTR(&ks_type_list)},
    {KS_ROM_QSTR(KS_QSTR_map), KS_ROM_PTR(&ks_type_map)},
    {KS_ROM_QSTR(KS_QSTR_memoryview), KS_ROM_PTR(&ks_type_memoryview)},
    {KS_ROM_QSTR(KS_QSTR_object), KS_ROM_PTR(&ks_type_object)},
    {KS_ROM_QSTR(KS_QSTR_property), KS_ROM_PTR(&ks_type_property)},
    {KS_ROM_QSTR(KS_QSTR_range), KS_ROM_PTR(&ks_type_range)},
    {KS_ROM_QSTR(KS_QSTR_reversed), KS_ROM_PTR(&ks_type_reversed)},
    {KS_ROM_QSTR(KS_QSTR_set), KS_ROM_PTR(&ks_type_set)},
    {KS_ROM_QSTR(KS_QSTR_slice), KS_ROM_PTR(&ks_type_slice)},
    {KS_ROM_QSTR(KS_QSTR_str), KS_ROM_PTR(&ks_type_str)},
    {KS_ROM_QSTR(KS_QSTR_super), KS_ROM_PTR(&ks_type_super)},
    {KS_ROM_QSTR(KS_QSTR_tuple), KS_ROM_PTR(&ks_type_tuple)},
    {KS_ROM_QSTR(KS_QSTR_type), KS_ROM_PTR(&ks_type_type)},
    {KS_ROM_QSTR(KS_QSTR_zip), KS_ROM_PTR(&ks_type_zip)},
    {KS_ROM_QSTR(KS_QSTR_classmethod), KS_ROM_PTR(&ks_type_classmethod)},
    {KS_ROM_QSTR(KS_QSTR_staticmethod), KS_ROM_PTR(&ks_type_staticmethod)},
    // constants
    {KS_ROM_QSTR(KS_QSTR_Ellipsis), KS_ROM_PTR(&ks_const_ellipsis_obj)},
    {KS_ROM_QSTR(KS_QSTR_NotImplemented), KS_ROM_PTR(&ks_const_notimplemented_obj)},
    // functions
    {KS_ROM_QSTR(KS_QSTR_abs), KS_ROM_PTR(&builtin_abs_obj)},
    {KS_ROM_QSTR(KS_QSTR_all), KS_ROM_PTR(&builtin_all_obj)},
    {KS_ROM_QSTR(KS_QSTR_any), KS_ROM_PTR(&builtin_any_obj)},
    {KS_ROM_QSTR(KS_QSTR_bin), KS_ROM_PTR(&builtin_bin_obj)},
    {KS_ROM_QSTR(KS_QSTR_callable), KS_ROM_PTR(&builtin_callable_obj)},
    {KS_ROM_QSTR(KS_QSTR_compile), KS_ROM_PTR(&ks_builtin_compile_obj)},
    {KS_ROM_QSTR(KS_QSTR_chr), KS_ROM_PTR(&builtin_chr_obj)},
    {KS_ROM_QSTR(KS_QSTR_delattr), KS_ROM_PTR(&builtin_delattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_dir), KS_ROM_PTR(&builtin_dir_obj)},
    {KS_ROM_QSTR(KS_QSTR_divmod), KS_ROM_PTR(&builtin_divmod_obj)},
    {KS_ROM_QSTR(KS_QSTR_eval), KS_ROM_PTR(&ks_builtin_eval_obj)},
    {KS_ROM_QSTR(KS_QSTR_exec), KS_ROM_PTR(&ks_builtin_exec_obj)},
    {KS_ROM_QSTR(KS_QSTR_getattr), KS_ROM_PTR(&builtin_getattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_setattr), KS_ROM_PTR(&builtin_setattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_globals), KS_ROM_PTR(&builtin_globals_obj)},
    {KS_ROM_QSTR(KS_QSTR_hasattr), KS_ROM_PTR(&builtin_hasattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_hash), KS_ROM_PTR(&builtin_hash_obj)},
    {KS_ROM_QSTR(KS_QSTR_help), KS_ROM_PTR(&ks_builtin_help_obj)},
    {KS_ROM_QSTR(KS_QSTR_hex), KS_ROM_PTR(&builtin_hex_obj)},
    {KS_ROM_QSTR(KS_QSTR_id), KS_ROM_PTR(&builtin_id_obj)},
    {KS_ROM_QSTR(KS_QSTR_input), KS_ROM_PTR(&builtin_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_isinstance), KS_ROM_PTR(&builtin_isinstance_obj)},
    {KS_ROM_QSTR(KS_QSTR_issubclass), KS_ROM_PTR(&builtin_issubclass_obj)},
    {KS_ROM_QSTR(KS_QSTR_iter), KS_ROM_PTR(&builtin_iter_obj)},
    {KS_ROM_QSTR(KS_QSTR_len), KS_ROM_PTR(&builtin_len_obj)},
    {KS_ROM_QSTR(KS_QSTR_locals), KS_ROM_PTR(&builtin_locals_obj)},
    {KS_ROM_QSTR(KS_QSTR_max), KS_ROM_PTR(&builtin_max_obj)},
    {KS_ROM_QSTR(KS_QSTR_min), KS_ROM_PTR(&builtin_min_obj)},
    {KS_ROM_QSTR(KS_QSTR_next), KS_ROM_PTR(&ks_builtin_next_obj)},
    {KS_ROM_QSTR(KS_QSTR_oct), KS_ROM_PTR(&builtin_oct_obj)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&ks_vfs_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_ord), KS_ROM_PTR(&builtin_ord_obj)},
    {KS_ROM_QSTR(KS_QSTR_pow), KS_ROM_PTR(&builtin_pow_obj)},
    {KS_ROM_QSTR(KS_QSTR_print), KS_ROM_PTR(&ks_builtin_print_obj)},
    {KS_ROM_QSTR(KS_QSTR_repr), KS_ROM_PTR(&ks_builtin_repr_obj)},
    {KS_ROM_QSTR(KS_QSTR_round), KS_ROM_PTR(&builtin_round_obj)},
    {KS_ROM_QSTR(KS_QSTR_sorted), KS_ROM_PTR(&builtin_sorted_obj)},
    {KS_ROM_QSTR(KS_QSTR_sum), KS_ROM_PTR(&builtin_sum_obj)},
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
    // Listed a second time; a lookup stops at the first entry of a name.
    {KS_ROM_QSTR(KS_QSTR_help), KS_ROM_PTR(&ks_builtin_help_obj)},
    {KS_ROM_QSTR(KS_QSTR_input), KS_ROM_PTR(&builtin_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&ks_vfs_open_obj)},
};
#undef KS_BUILTIN_EXCEPTION_ENTRY

// The dict wraps the constant table without copying it and is the object declared in the header;
// the module below is built on the dict, so the two definitions must stay in this order.
KS_DEFINE_CONST_DICT(ks_module_builtins_globals, ks_module_builtins_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_builtins, ks_module_builtins_globals);
