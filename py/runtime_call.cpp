// Calls: dispatch through the callee's call slot, method calls with a self word, and the
// variadic call with * and ** arguments, whose argument array is built on the Python
// stack.
//
// The variadic array is sized from an estimate, but the estimate can be wrong (a `**`
// mapping that is not a dict, an iterable without a length, or an argument whose
// iteration grows a later `*` list), so every store first makes room and the array grows
// in place at the top of the Python stack.
#include "py/runtime.h"
#include "py/seam.h"

#include "py/malloc.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/pystack.h"

// ---- plain calls -----------------------------------------------------------------------------

// Calling a type object while `type` has no call slot of its own: the type's constructor,
// and type(x) itself.
static ks_obj_t call_type_object(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_type_t *type = KS_OBJ_TO_PTR<const ks_obj_type_t>(fun);
    if (type == &ks_type_type && !KS_OBJ_TYPE_HAS_SLOT(type, make_new)) {
        if (n_args != 1 || n_kw != 0) {
            ks_raise_TypeError(KS_ERROR_TEXT("type takes 1 or 3 arguments"));
        }
        return KS_OBJ_FROM_PTR(ks_obj_get_type(args[0]));
    }
    if (!KS_OBJ_TYPE_HAS_SLOT(type, make_new)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't create '%q' instances"), unsigned(type->name));
    }
    return KS_OBJ_TYPE_GET_SLOT(type, make_new)(type, n_args, n_kw, args);
}

ks_obj_t ks_call_function_n_kw(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_type_t *type = ks_obj_type_of(fun);
    if (KS_LIKELY(KS_OBJ_TYPE_HAS_SLOT(type, call))) {
        return KS_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
    }
    if (type == &ks_type_type) {
        return call_type_object(fun, n_args, n_kw, args);
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't callable"), unsigned(type->name));
}

ks_obj_t ks_call_function_0(ks_obj_t fun) { return ks_call_function_n_kw(fun, 0, 0, nullptr); }

ks_obj_t ks_call_function_1(ks_obj_t fun, ks_obj_t arg) { return ks_call_function_n_kw(fun, 1, 0, &arg); }

ks_obj_t ks_call_function_2(ks_obj_t fun, ks_obj_t arg1, ks_obj_t arg2) {
    ks_obj_t args[2] = {arg1, arg2};
    return ks_call_function_n_kw(fun, 2, 0, args);
}

ks_obj_t ks_call_method_n_kw(size_t n_args, size_t n_kw, const ks_obj_t *args) {
    size_t have_self = args[1] != KS_OBJ_NULL;
    return ks_call_function_n_kw(args[0], n_args + have_self, n_kw, args + 2 - have_self);
}

ks_obj_t ks_call_function_1_protected(ks_obj_t fun, ks_obj_t arg) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t result = ks_call_function_1(fun, arg);
        nlr_pop();
        return result;
    }
    ks_obj_print_exception(&ks_plat_print, ks_obj_t(nlr.ret_val));
    return KS_OBJ_NULL;
}

// ---- calls with * and ** -------------------------------------------------------------------------

// The argument array under construction. Its block is the top of the Python stack (all
// the code run while filling it gives back what it takes), so it grows in place; `alloc`
// is kept a multiple of the stack's alignment in words so the block ends at the top.
struct var_args_t {
    void *base;  // the first block taken, given back at the end
    ks_obj_t *items;
    size_t len;
    size_t alloc;
};

constexpr size_t VAR_ARGS_GRAIN = KS_PYSTACK_ALIGN / sizeof(ks_obj_t);

static size_t round_to_grain(size_t n) { return (n + VAR_ARGS_GRAIN - 1) & ~(VAR_ARGS_GRAIN - 1); }

static void var_args_init(var_args_t *a, size_t estimate) {
    a->alloc = round_to_grain(estimate ? estimate : 1);
    a->items = static_cast<ks_obj_t *>(ks_pystack_alloc(m_array_bytes(a->alloc, sizeof(ks_obj_t))));
    a->base = a->items;
    a->len = 0;
}

// Makes room for `extra` more words: doubling, but no further than the Python stack has
// room for, so that a long argument list can use all of it.
static void var_args_reserve(var_args_t *a, size_t extra) {
    if (a->alloc - a->len >= extra) {
        return;
    }
    size_t need = round_to_grain(a->len + extra);
    size_t room = size_t(KS_STATE_THREAD(pystack_end) - KS_STATE_THREAD(pystack_cur)) / sizeof(ks_obj_t);
    size_t want = a->alloc * 2;
    if (want - a->alloc > room) {
        want = a->alloc + (room & ~(VAR_ARGS_GRAIN - 1));
    }
    if (want < need) {
        want = need;  // does not fit: the allocation below reports it
    }
    if (reinterpret_cast<uint8_t *>(a->items + a->alloc) == KS_STATE_THREAD(pystack_cur)) {
        ks_pystack_alloc(m_array_bytes(want - a->alloc, sizeof(ks_obj_t)));
    } else {
        // Not at the top after all: start a new block (the old one goes with it at the end).
        ks_obj_t *items = static_cast<ks_obj_t *>(ks_pystack_alloc(m_array_bytes(want, sizeof(ks_obj_t))));
        __builtin_memcpy(items, a->items, a->len * sizeof(ks_obj_t));
        a->items = items;
    }
    a->alloc = want;
}

// Gives back the unused tail, so that the callee's frame has the room.
static void var_args_trim(var_args_t *a) {
    ks_obj_t *end = a->items + round_to_grain(a->len);
    if (reinterpret_cast<uint8_t *>(a->items + a->alloc) == KS_STATE_THREAD(pystack_cur)) {
        ks_pystack_free(end);
        a->alloc = round_to_grain(a->len);
    }
}

static void var_args_push(var_args_t *a, ks_obj_t o) {
    var_args_reserve(a, 1);
    a->items[a->len++] = o;
}

static void var_args_push_pair(var_args_t *a, ks_obj_t key, ks_obj_t value) {
    var_args_reserve(a, 2);
    a->items[a->len++] = key;
    a->items[a->len++] = value;
}

// A keyword name as the binding compares it: an interned string (TypeError for a non-str).
static ks_obj_t keyword_name(ks_obj_t key) {
    if (ks_obj_is_qstr(key)) {
        return key;
    }
    ks_obj_str_get_str(key);  // raises unless key is a str
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(key, &len);
    return KS_OBJ_NEW_QSTR(qstr_from_strn(reinterpret_cast<const char *>(data), len));
}

static bool is_star(ks_uint_t star_map, size_t i) { return i < 8 * sizeof(ks_uint_t) - 1 && ((star_map >> i) & 1); }

static bool is_dict(ks_obj_t o) { return ks_obj_is_dict_or_ordereddict(o); }

// Lengths beyond this are not trusted for the first block: the array grows when needed.
constexpr size_t VAR_ARGS_MAX_ESTIMATE = 256;

// The length the array will need, from what the arguments say of themselves.
static size_t estimate_var_args(size_t n_pos, const ks_obj_t *pos, size_t n_kw, const ks_obj_t *kw,
                                ks_uint_t star_map) {
    size_t n = n_pos + 2 * n_kw;
    for (size_t i = 0; i < n_pos; i++) {
        if (is_star(star_map, i)) {
            ks_obj_t len = ks_obj_len_maybe(pos[i]);
            if (len != KS_OBJ_NULL) {
                n += size_t(KS_OBJ_SMALL_INT_VALUE(len)) - 1;
            }
        }
    }
    for (size_t i = 0; i < n_kw; i++) {
        if (kw[2 * i] == KS_OBJ_NULL && is_dict(kw[2 * i + 1])) {
            n += 2 * (ks_obj_dict_len(kw[2 * i + 1])) - 2;
        }
    }
    size_t fixed = n_pos + 2 * n_kw;
    return n > fixed + VAR_ARGS_MAX_ESTIMATE ? fixed + VAR_ARGS_MAX_ESTIMATE : n;
}

static void push_star_arg(var_args_t *a, ks_obj_t iterable) {
    if (ks_obj_is_tuple_compatible(iterable) || ks_obj_is_exact_type(iterable, &ks_type_list)) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(iterable, &len, &items);
        var_args_reserve(a, len);
        __builtin_memcpy(a->items + a->len, items, len * sizeof(ks_obj_t));
        a->len += len;
        return;
    }
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(iterable, &iter_buf);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        var_args_push(a, item);
    }
}

// A ** mapping: a dict contributes its entries in table order, anything else is asked for
// keys() and each value fetched with __getitem__.
static void push_star_star_arg(var_args_t *a, ks_obj_t mapping) {
    if (is_dict(mapping)) {
        ks_obj_dict_t *dict = KS_OBJ_TO_PTR<ks_obj_dict_t>(mapping);
        size_t cur = 0;
        for (ks_map_elem_t *elem; (elem = ks_obj_dict_iter_next(dict, &cur)) != nullptr;) {
            ks_obj_t key = elem->key, value = elem->value;
            var_args_push_pair(a, keyword_name(key), value);
        }
        return;
    }
    ks_obj_t getitem[3];
    ks_load_method(mapping, KS_QSTR___getitem__, getitem);
    ks_obj_t keys[2];
    ks_load_method(mapping, KS_QSTR_keys, keys);
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(ks_call_method_n_kw(0, 0, keys), &iter_buf);
    for (ks_obj_t key; (key = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        getitem[2] = key;
        ks_obj_t value = ks_call_method_n_kw(1, 0, getitem);
        var_args_push_pair(a, keyword_name(key), value);
    }
}

ks_obj_t ks_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ks_obj_t *args) {
    ks_obj_t fun = args[0];
    size_t n_pos = n_args_n_kw & 0xFF, n_kw = (n_args_n_kw >> 8) & 0xFF;
    const ks_obj_t *pos = args + 1 + have_self;
    const ks_obj_t *kw = pos + n_pos;
    ks_uint_t star_map = ks_uint_t(KS_OBJ_SMALL_INT_VALUE(kw[2 * n_kw]));

    // A method slot holds no self when the attribute was a plain function (a module's, say).
    bool self_given = have_self && args[1] != KS_OBJ_NULL;
    var_args_t a;
    var_args_init(&a, self_given + estimate_var_args(n_pos, pos, n_kw, kw, star_map));
    if (self_given) {
        var_args_push(&a, args[1]);
    }
    for (size_t i = 0; i < n_pos; i++) {
        if (is_star(star_map, i)) {
            push_star_arg(&a, pos[i]);
        } else {
            var_args_push(&a, pos[i]);
        }
    }
    size_t n_final_pos = a.len;
    for (size_t i = 0; i < n_kw; i++) {
        if (kw[2 * i] == KS_OBJ_NULL) {
            push_star_star_arg(&a, kw[2 * i + 1]);
        } else {
            var_args_push_pair(&a, kw[2 * i], kw[2 * i + 1]);
        }
    }
    var_args_trim(&a);
    ks_obj_t result = ks_call_function_n_kw(fun, n_final_pos, (a.len - n_final_pos) / 2, a.items);
    ks_pystack_free(a.base);
    return result;
}
