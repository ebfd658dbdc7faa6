// What the str and format tests share: a fresh heap per test, catching exceptions, the text
// of an object, and a reader of the small Python literals the case tables are written in
// ('text', b'bytes', 12, -1.5, None, True, False, (tuples), [lists], {'key': dicts}).
//
// Objects made by a test are kept where the collector looks: lists on the heap, their
// words on the native stack. Nothing with a destructor is made inside a raising call.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

namespace str_test {

// The native stack of the thread running the tests: the collector scans from the stack
// pointer up to its top, and the printers check its depth.
inline void set_stack_bounds_of_this_thread() {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    ks_stack_set_top(static_cast<char *>(addr) + size);
    ks_stack_set_limit(size - 64 * 1024);
}

inline void *no_malloc(size_t) { return nullptr; }
inline void no_free(void *) {}
inline size_t no_largest() { return 0; }
inline const gc_outer_allocator_t no_outer = {no_malloc, no_free, no_largest};

// Each test gets a fresh heap that never grows, and a fresh pool chain.
class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_outer_ = gc_outer_allocator;
        gc_outer_allocator = &no_outer;
        set_stack_bounds_of_this_thread();
        gc_init(heap_, heap_ + sizeof(heap_));
        qstr_init();
    }
    void TearDown() override {
        gc_deinit();
        gc_outer_allocator = saved_outer_;
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), nullptr);
    }
    alignas(16) static inline uint8_t heap_[256 * 1024];
    const gc_outer_allocator_t *saved_outer_;
};

// Runs f; returns the exception it raised, or null.
template <typename F>
ks_obj_t raised_by(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return KS_OBJ_NULL;
    }
    return KS_OBJ_FROM_PTR(nlr.ret_val);
}

inline void append_to_string(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

// The text of o in the given print kind.
inline std::string text(ks_obj_t o, ks_print_kind_t kind = PRINT_REPR) {
    std::string out;
    ks_print_t print = {&out, append_to_string};
    ks_obj_print_helper(&print, o, kind);
    return out;
}

// "TypeError: message" (or just the type name when there is no message).
inline std::string exception_text(ks_obj_t exc) {
    std::string message = text(exc, PRINT_STR);
    std::string name = qstr_str(ks_obj_get_type_qstr(exc));
    return message.empty() ? name : name + ": " + message;
}

// Calls f() -> object; the repr of the result, or "!" and the exception's text.
template <typename F>
std::string outcome(F f) {
    ks_obj_t result = KS_OBJ_NULL;
    ks_obj_t exc = raised_by([&] { result = f(); });
    return exc ? "!" + exception_text(exc) : text(result);
}

// ---- literals -------------------------------------------------------------------------------

inline void skip_space(const char **p) {
    while (**p == ' ') {
        (*p)++;
    }
}

// The bytes of a quoted literal, escapes decoded, appended to a vstr.
inline void read_quoted(const char **p, vstr_t *out) {
    char quote = *(*p)++;
    while (**p && **p != quote) {
        char c = *(*p)++;
        if (c != '\\') {
            vstr_add_byte(out, uint8_t(c));
            continue;
        }
        c = *(*p)++;
        switch (c) {
            case 'n': vstr_add_byte(out, '\n'); break;
            case 't': vstr_add_byte(out, '\t'); break;
            case 'r': vstr_add_byte(out, '\r'); break;
            case 'x': {
                char hex[3] = {(*p)[0], (*p)[1], 0};
                *p += 2;
                vstr_add_byte(out, uint8_t(strtoul(hex, nullptr, 16)));
                break;
            }
            default: vstr_add_byte(out, uint8_t(c)); break;
        }
    }
    (*p)++;
}

inline ks_obj_t literal(const char **p);

// Items up to the closing character, into a fresh list.
inline ks_obj_t literal_items(const char **p, char close) {
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    for (skip_space(p); **p && **p != close; skip_space(p)) {
        ks_obj_list_append(list, literal(p));
        skip_space(p);
        if (**p == ',') {
            (*p)++;
        }
    }
    if (**p == close) {
        (*p)++;
    }
    return list;
}

inline ks_obj_t literal(const char **p) {
    skip_space(p);
    if (**p == '\'' || **p == '"' || (**p == 'b' && ((*p)[1] == '\'' || (*p)[1] == '"'))) {
        bool is_bytes = **p == 'b';
        *p += is_bytes;
        vstr_t vstr;
        vstr_init(&vstr, 16);
        read_quoted(p, &vstr);
        return is_bytes ? ks_obj_new_bytes_from_vstr(&vstr) : ks_obj_new_str_from_vstr(&vstr);
    }
    if (**p == '(' || **p == '[') {
        bool is_tuple = **p == '(';
        (*p)++;
        ks_obj_t list = literal_items(p, is_tuple ? ')' : ']');
        if (!is_tuple) {
            return list;
        }
        size_t n;
        ks_obj_t *items;
        ks_obj_get_array(list, &n, &items);
        return ks_obj_new_tuple(n, items);
    }
    if (**p == '{') {
        (*p)++;
        ks_obj_t dict = ks_obj_new_dict(0);
        for (skip_space(p); **p && **p != '}'; skip_space(p)) {
            ks_obj_t key = literal(p);
            skip_space(p);
            (*p)++;  // ':'
            ks_obj_dict_store(dict, key, literal(p));
            skip_space(p);
            if (**p == ',') {
                (*p)++;
            }
        }
        (*p)++;
        return dict;
    }
    static const struct {
        const char *word;
        ks_obj_t value;
    } words[] = {{"None", ks_const_none}, {"True", ks_const_true}, {"False", ks_const_false}};
    for (const auto &w : words) {
        if (strncmp(*p, w.word, strlen(w.word)) == 0) {
            *p += strlen(w.word);
            return w.value;
        }
    }
    const char *start = *p;
    long n = strtol(start, const_cast<char **>(p), 0);
    if (*p == start || **p == '.' || **p == 'e') {
        ks_float_t f = strtof(start, const_cast<char **>(p));
        EXPECT_NE(*p, start) << "not a literal: " << start;
        if (*p == start) {
            (*p)++;  // never loop on text that is no literal
        }
        return ks_obj_new_float(f);
    }
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(n));
}

// Comma-separated literals, as the items of a heap list (so that the collector sees them).
inline ks_obj_t literals(const char *text_in) {
    const char *p = text_in;
    return literal_items(&p, 0);
}

inline ks_obj_t one_literal(const char *text_in) {
    const char *p = text_in;
    return literal(&p);
}

}  // namespace str_test
