// Fuzz target: arbitrary bytes are parsed as JSON text (json.loads) and read as MessagePack
// (msgpack.unpack from a BytesIO), each in a fresh interpreter on a bounded heap.
//
// Parsing may end in a value or in the exceptions that bad data gives (ValueError and its
// UnicodeError, EOFError, RuntimeError at the nesting limit, MemoryError, TypeError for an
// unhashable map key); anything else, a crash or a sanitizer report fails the run. A value
// must survive its own round trip: JSON text printed from it parses to an equal value (once
// its keys are strings, and unless it holds an infinity, whose text is not JSON), and
// MessagePack packed from it (when every part has an encoding) reads back as the same tree.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <pthread.h>

#include "py/gc.h"
#include "py/modules.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "shared-module/msgpack/__init__.h"

namespace {

constexpr size_t HEAP_BYTES = 64 * 1024;
alignas(16) uint8_t heap[HEAP_BYTES];

void *no_malloc(size_t) { return nullptr; }
void no_free(void *) {}
size_t no_largest() { return 0; }
const gc_outer_allocator_t no_outer = {no_malloc, no_free, no_largest};

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "fuzz_serial: %s\n", what);
    abort();
}

bool is_expected_error(ks_obj_t exc) {
    const ks_obj_type_t *expected[] = {&ks_type_ValueError, &ks_type_EOFError, &ks_type_RuntimeError,
                                       &ks_type_MemoryError, &ks_type_TypeError};
    for (const ks_obj_type_t *type : expected) {
        if (ks_obj_exception_match(exc, type)) {
            return true;
        }
    }
    return false;
}

ks_obj_t module_fun(const ks_obj_module_t &module, qstr name) { return ks_load_attr(KS_OBJ_FROM_PTR(&module), name); }

ks_obj_t bytes_io(ks_obj_t data) {
    return ks_call_function_1(module_fun(ks_module_io, KS_QSTR_BytesIO), data);
}

// The same tree: ExtTypes by code and data, floats by their word (so NaN is itself).
bool same(ks_obj_t a, ks_obj_t b) {
    ks_cstack_check();
    if (ks_obj_is_exact_type(a, &mod_msgpack_exttype_type) && ks_obj_is_exact_type(b, &mod_msgpack_exttype_type)) {
        auto *x = KS_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(a), *y = KS_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(b);
        return x->code == y->code && ks_obj_equal(x->data, y->data);
    }
    bool a_seq = ks_obj_is_exact_type(a, &ks_type_list) || ks_obj_is_tuple_compatible(a);
    bool b_seq = ks_obj_is_exact_type(b, &ks_type_list) || ks_obj_is_tuple_compatible(b);
    if (a_seq || b_seq) {
        if (!a_seq || !b_seq || ks_obj_get_type(a) != ks_obj_get_type(b)) {
            return false;
        }
        size_t na, nb;
        ks_obj_t *ia, *ib;
        ks_obj_get_array(a, &na, &ia);
        ks_obj_get_array(b, &nb, &ib);
        for (size_t i = 0; na == nb && i < na; i++) {
            if (!same(ia[i], ib[i])) {
                return false;
            }
        }
        return na == nb;
    }
    if (ks_obj_is_exact_type(a, &ks_type_dict) && ks_obj_is_exact_type(b, &ks_type_dict)) {
        ks_obj_dict_t *da = KS_OBJ_TO_PTR<ks_obj_dict_t>(a), *db = KS_OBJ_TO_PTR<ks_obj_dict_t>(b);
        if (da->map.used != db->map.used) {
            return false;
        }
        size_t cur = 0;
        for (ks_map_elem_t *e; (e = ks_obj_dict_iter_next(da, &cur)) != nullptr;) {
            ks_map_elem_t *f = ks_map_lookup(&db->map, e->key, KS_MAP_LOOKUP);
            if (f == nullptr || !same(e->value, f->value)) {
                return false;
            }
        }
        return true;
    }
    if (ks_obj_is_float(a) || ks_obj_is_float(b)) {
        return a == b;
    }
    return ks_obj_equal(a, b);
}

// The JSON text of a value, or null when it holds an infinity, whose text is no JSON.
ks_obj_t json_text(ks_obj_t value) {
    ks_obj_t text = ks_call_function_1(module_fun(ks_module_json, KS_QSTR_dumps), value);
    size_t len;
    const char *t = reinterpret_cast<const char *>(ks_obj_str_get_data(text, &len));
    return memmem(t, len, "inf", 3) != nullptr ? KS_OBJ_NULL : text;
}

// The first printing makes every key a string; from then on printing and parsing must
// agree.
void check_json(const uint8_t *data, size_t size) {
    ks_obj_t loads = module_fun(ks_module_json, KS_QSTR_loads);
    ks_obj_t text = json_text(ks_call_function_1(loads, ks_obj_new_bytes(data, size)));
    if (text == KS_OBJ_NULL) {
        return;
    }
    ks_obj_t value = ks_call_function_1(loads, text);
    ks_obj_t again = json_text(value);
    if (again == KS_OBJ_NULL || !same(value, ks_call_function_1(loads, again))) {
        fail("JSON printed from a value parses to another value");
    }
}

void check_msgpack(const uint8_t *data, size_t size) {
    ks_obj_t value = shared_modules_msgpack_unpack(bytes_io(ks_obj_new_bytes(data, size)), KS_OBJ_NULL, true);
    ks_obj_t out = ks_call_function_0(module_fun(ks_module_io, KS_QSTR_BytesIO));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        shared_modules_msgpack_pack(value, out, KS_OBJ_NULL);
        nlr_pop();
    } else {
        return;  // a part without an encoding (an int beyond the small range)
    }
    ks_obj_t written = ks_call_function_0(ks_load_attr(out, KS_QSTR_getvalue));
    ks_obj_t back = shared_modules_msgpack_unpack(bytes_io(written), KS_OBJ_NULL, true);
    if (!same(value, back)) {
        fail("MessagePack packed from a value reads back as another value");
    }
}

void run_one(void (*check)(const uint8_t *, size_t), const uint8_t *data, size_t size) {
    gc_init(heap, heap + sizeof(heap));
    ks_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        check(data, size);
        nlr_pop();
    } else {
        ks_obj_t exc = ks_obj_t(nlr.ret_val);
        if (!ks_obj_is_exception_instance(exc) || !is_expected_error(exc)) {
            fail("an unexpected exception");
        }
    }
    if (KS_STATE_THREAD(nlr_top) != nullptr) {
        fail("a handler was left linked");
    }
    gc_collect();
    gc_deinit();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gc_outer_allocator = &no_outer;
    pthread_attr_t attr;
    void *addr;
    size_t stack_size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &stack_size);
    pthread_attr_destroy(&attr);
    ks_stack_set_top(static_cast<char *>(addr) + stack_size);
    ks_stack_set_limit(256 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run_one(check_json, data, size);
    run_one(check_msgpack, data, size);
    return 0;
}
