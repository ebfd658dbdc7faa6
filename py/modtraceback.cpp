// The traceback module's functions: print_exception and format_exception print an
// exception as the executor does, optionally with another traceback, a limit or without
// its chain. The exception's own traceback, cause and context are put back afterwards,
// also when the output stream raises halfway through.
#include <string.h>

#include "py/malloc.h"
#include "py/modules.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/stream.h"

namespace {

// What the print changes, saved; restored when the print ends or is abandoned by a jump.
struct saved_exception_t {
    // This must stay the first member: the callback is registered with just the address of node,
    // and restore_exception casts the pointer it receives back to the whole struct.
    nlr_jump_callback_node_t node;
    ks_obj_exception_t *exc;
    ks_obj_traceback_t *traceback;
    ks_obj_t cause;
    ks_obj_t context;
};

void restore_exception(void *ctx) {
    saved_exception_t *saved = static_cast<saved_exception_t *>(ctx);
    saved->exc->traceback = saved->traceback;
    saved->exc->cause = saved->cause;
    saved->exc->context = saved->context;
}

// An omitted argument (KS_OBJ_NULL) and an explicit None count alike here. That suits limit and
// file, but tb and chain are tested by hand, because None has its own meaning for them: an empty
// traceback, and no chain.
bool given(ks_obj_t o) { return o != KS_OBJ_NULL && o != ks_const_none; }

// The traceback to show: the exception's own, the one given as `tb`, or none at all when
// `tb` is None or the limit is 0 (a limit of None is no limit).
ks_obj_traceback_t *traceback_to_show(ks_obj_exception_t *exc, ks_obj_t tb, bool limit_is_zero) {
    if (tb == KS_OBJ_NULL) {
        return exc->traceback;
    }
    // For a given tb, a limit of 0 is settled here with the empty traceback, since
    // ks_traceback_print_to also passes 0 to the printer when there is no limit.
    if (tb == ks_const_none || limit_is_zero) {
        // The cast only satisfies the field's type. The object is shared constant data and must
        // not be written through this pointer.
        return const_cast<ks_obj_traceback_t *>(&ks_const_empty_traceback_obj);
    }
    if (!ks_obj_is_exact_type(tb, &ks_type_traceback)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(KS_QSTR_tb),
                                unsigned(KS_QSTR_traceback), unsigned(ks_obj_get_type_qstr(tb)));
    }
    return KS_OBJ_TO_PTR<ks_obj_traceback_t>(tb);
}

// Text gathered for format_exception; grows with the heap (MemoryError when it cannot).
struct text_buf_t {
    // Null until the first text arrives. The first len bytes of the alloc allocated are in use,
    // with no terminating zero.
    char *buf;
    size_t len;
    size_t alloc;
};

void text_add(void *data, const char *str, size_t len) {
    text_buf_t *t = static_cast<text_buf_t *>(data);
    // The 64 spare bytes save a reallocation for each small piece. A first piece of 10 bytes
    // allocates 74; a further 64 still fit exactly, while 65 would grow the buffer to 10 + 65 + 64
    // = 139.
    if (t->len + len > t->alloc) {
        size_t grown = t->len + len + 64;
        t->buf = static_cast<char *>(m_realloc(t->buf, grown));
        t->alloc = grown;
    }
    memcpy(t->buf + t->len, str, len);
    t->len += len;
}

}  // namespace

void ks_traceback_print_to(const ks_print_t *print, const ks_obj_t *vals) {
    // A given value wins over exc, which is then not looked at. This lets the three-argument form
    // work, as in print_exception(None, e, tb). An explicit value=None is not an omission and ends
    // in the TypeError below.
    ks_obj_t value = vals[KS_TRACEBACK_ARG_value] != KS_OBJ_NULL ? vals[KS_TRACEBACK_ARG_value] : vals[KS_TRACEBACK_ARG_exc];
    ks_obj_exception_t *exc = ks_obj_is_exception_instance(value) ? ks_obj_exception_get_native(value) : nullptr;
    if (exc == nullptr) {
        ks_raise_TypeError(KS_ERROR_TEXT("invalid exception"));
    }
    bool limited = given(vals[KS_TRACEBACK_ARG_limit]);
    ks_int_t limit = limited ? ks_obj_get_int(vals[KS_TRACEBACK_ARG_limit]) : 0;
    ks_obj_traceback_t *shown = traceback_to_show(exc, vals[KS_TRACEBACK_ARG_tb], limited && limit == 0);
    ks_obj_t chain = vals[KS_TRACEBACK_ARG_chain];
    bool with_chain = chain == KS_OBJ_NULL || ks_obj_is_true(chain);

    // The checks and conversions above can raise, so they all run before the exception is touched.
    // From here the order matters: save the originals, register the restore, and only then change
    // the fields, so that a raise from the output stream finds everything it needs to undo the
    // change.
    saved_exception_t saved = {{nullptr, nullptr}, exc, exc->traceback, exc->cause, exc->context};
    nlr_push_jump_callback(&saved.node, restore_exception);
    exc->traceback = shown;
    // Clearing both links on this one exception is enough, as the rest of the chain is reached
    // through them.
    if (!with_chain) {
        exc->cause = KS_OBJ_NULL;
        exc->context = KS_OBJ_NULL;
    }
    ks_obj_print_exception_with_limit(print, value, limit);
    // Passing true runs restore_exception on the normal path as well as removing it. Without that,
    // the caller's exception would keep the substituted traceback and the cleared links.
    nlr_pop_jump_callback(true);
}

ks_obj_t ks_traceback_print_exception(const ks_obj_t *vals, const ks_print_t *file_print) {
    const ks_print_t *print = &ks_plat_print;
    if (given(vals[KS_TRACEBACK_ARG_file])) {
        // A null file_print is how the caller reports that the given file cannot be written to.
        // With no file given, it is ignored and the text goes to ks_plat_print.
        if (file_print == nullptr) {
            ks_raise_OSError_msg(KS_ERROR_TEXT("stream operation not supported"));
        }
        print = file_print;
    }
    ks_traceback_print_to(print, vals);
    return ks_const_none;
}

ks_obj_t ks_traceback_format_exception(const ks_obj_t *vals) {
    // The argument parser is shared with print_exception and so accepts file, which has to be
    // refused here by hand. file=None still passes, being the same as leaving it out.
    if (given(vals[KS_TRACEBACK_ARG_file])) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"), unsigned(KS_QSTR_file));
    }
    text_buf_t text = {nullptr, 0, 0};
    ks_print_t print = {&text, text_add};
    ks_traceback_print_to(&print, vals);
    // The buffer is still null when nothing was printed, hence the empty literal with length 0.
    ks_obj_t str = ks_obj_new_str(text.buf ? text.buf : "", text.len);
    m_free(text.buf);
    // The whole text is one list item, line breaks included, so joining the list gives the same
    // text that print_exception writes.
    return ks_obj_new_list(1, &str);
}

// ---- the module ----------------------------------------------------------------------------------

// (exc, value=exc, tb=<own>, limit=None, file=None, chain=True), every one an object.
static void parse_traceback_args(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args, ks_obj_t *vals) {
    // Entries must stand in the order of the KS_TRACEBACK_ARG_ indices, because the results are
    // copied to vals by position. tb, value and chain default to KS_OBJ_NULL so that leaving them
    // out differs from passing None. file must default to None, the one value
    // traceback_print_exception compares it with.
    static const ks_arg_t allowed[KS_TRACEBACK_ARG_COUNT] = {
        {KS_QSTR_exc, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_value, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_tb, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_limit, KS_ARG_OBJ, {.u_obj = ks_const_none}},
        {KS_QSTR_file, KS_ARG_OBJ, {.u_obj = ks_const_none}},
        {KS_QSTR_chain, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t parsed[KS_TRACEBACK_ARG_COUNT];
    ks_arg_parse_all(n_args, args, kw_args, KS_TRACEBACK_ARG_COUNT, allowed, parsed);
    for (size_t i = 0; i < KS_TRACEBACK_ARG_COUNT; i++) {
        vals[i] = parsed[i].u_obj;
    }
}

static ks_obj_t traceback_print_exception(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_obj_t vals[KS_TRACEBACK_ARG_COUNT];
    parse_traceback_args(n_args, args, kw_args, vals);
    ks_obj_t file = vals[KS_TRACEBACK_ARG_file];
    const ks_stream_p_t *stream = file != ks_const_none ? ks_get_stream(file) : nullptr;
    ks_print_t file_print = ks_stream_printer(file);
    // file_print lives in this frame, which is enough because printing ends before the call
    // returns. A file whose stream has no write function is passed on as null.
    return ks_traceback_print_exception(vals, stream != nullptr && stream->write != nullptr ? &file_print : nullptr);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 1, traceback_print_exception);

static ks_obj_t traceback_format_exception(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_obj_t vals[KS_TRACEBACK_ARG_COUNT];
    parse_traceback_args(n_args, args, kw_args, vals);
    return ks_traceback_format_exception(vals);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 1, traceback_format_exception);

static const ks_rom_map_elem_t traceback_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_traceback)},
    {KS_ROM_QSTR(KS_QSTR_format_exception), KS_ROM_PTR(&traceback_format_exception_obj)},
    {KS_ROM_QSTR(KS_QSTR_print_exception), KS_ROM_PTR(&traceback_print_exception_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_traceback_globals, traceback_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_traceback, ks_module_traceback_globals);
