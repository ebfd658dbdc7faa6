// Fuzz target: arbitrary bytes are lexed, parsed and compiled as a module, as a prompt entry
// and as an eval expression, each on a fresh heap. Each may only end in code or in one of the
// exceptions that bad source text gives; any other exception, a crash, a sanitizer report,
// a handler or clean-up left linked, or a tree that breaks the node layout fails the run.
//
// A tree is checked without recursion (the walk keeps its own stack), then printed through
// the debugging view into a sink, which recurses and must stop at the native stack's limit
// with RuntimeError rather than overflow.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define KS_FUZZ_ASAN 1
#endif
#endif

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

namespace {

alignas(16) uint8_t heap[256 * 1024];

void *no_malloc(size_t) { return nullptr; }
void no_free(void *) {}
size_t no_largest() { return 0; }
const gc_outer_allocator_t no_outer = {no_malloc, no_free, no_largest};

void discard(void *, const char *, size_t) {}
const ks_print_t sink = {nullptr, discard};

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "fuzz_parse: %s\n", what);
    abort();
}

// What bad source may raise: syntax and indentation errors, exhaustion of the heap or the
// native stack (RuntimeError, also for names too long to intern), integers the build cannot
// hold yet (OverflowError), and \N escapes (NotImplementedError).
bool is_expected_error(ks_obj_t exc) {
    const ks_obj_type_t *expected[] = {&ks_type_SyntaxError, &ks_type_MemoryError, &ks_type_RuntimeError,
                                       &ks_type_OverflowError, &ks_type_NotImplementedError};
    for (const ks_obj_type_t *type : expected) {
        if (ks_obj_exception_match(exc, type)) {
            return true;
        }
    }
    return false;
}

bool in_chunks(const ks_parse_tree_t &tree, const void *p, size_t bytes) {
    for (const ks_parse_chunk_t *c = tree.chunk; c; c = c->union_.next) {
        auto *b = static_cast<const uint8_t *>(p);
        if (b >= c->data && b + bytes <= c->data + c->alloc) {
            return true;
        }
    }
    return false;
}

void check_leaf(ks_parse_node_t pn) {
    if (ks_parse_node_is_null(pn) || ks_parse_node_is_small_int(pn)) {
        return;
    }
    switch (ks_parse_node_leaf_kind(pn)) {
        case KS_PARSE_NODE_ID:
        case KS_PARSE_NODE_STRING:
            qstr_str(ks_parse_node_leaf_arg(pn));  // a valid interned string
            return;
        case KS_PARSE_NODE_TOKEN:
            if (ks_parse_node_leaf_arg(pn) >= KS_TOKEN_NUMBER_OF) {
                fail("token leaf of no token kind");
            }
            return;
        default:
            fail("leaf of an unknown kind");
    }
}

void check_tree(const ks_parse_tree_t &tree) {
    std::vector<ks_parse_node_t> todo{tree.root};
    while (!todo.empty()) {
        ks_parse_node_t pn = todo.back();
        todo.pop_back();
        if (!ks_parse_node_is_struct(pn)) {
            check_leaf(pn);
            continue;
        }
        const ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
        size_t n = ks_parse_node_struct_num_nodes(pns);
        if (!in_chunks(tree, pns, sizeof(*pns) + n * sizeof(ks_parse_node_t))) {
            fail("structure node outside the tree's chunks");
        }
        unsigned rule = ks_parse_node_struct_kind(pns);
        if (rule >= KS_RULE_NUMBER_OF) {
            fail("node of no rule");
        }
        if (rule == KS_RULE_const_object) {
            if (n != 1) {
                fail("const_object without exactly one object");
            }
            continue;
        }
        todo.insert(todo.end(), pns->nodes, pns->nodes + n);
    }
}

// A jump out of code the sanitizer does not see leaves the skipped frames' red zones marked
// on the stack, where later calls would trip over them: every handler here clears the dead
// part of the stack first.
void forget_skipped_frames(void) {
#ifdef KS_FUZZ_ASAN
    __asan_handle_no_return();
#endif
}

void parse_one(const uint8_t *data, size_t size, ks_parse_input_kind_t kind) {
    gc_init(heap, heap + sizeof(heap));
    qstr_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(qstr_from_str("<fuzz>"), reinterpret_cast<const char *>(data),
                                                    size, 0);
        ks_parse_tree_t tree = ks_parse(lex, kind);
        check_tree(tree);
        ks_parse_node_print(&sink, tree.root, 0);
        // What parses must also compile, or fail with a clean error; the compiler frees the tree.
        ks_compile(&tree, qstr_from_str("<fuzz>"), kind == KS_PARSE_SINGLE_INPUT);
        nlr_pop();
    } else {
        forget_skipped_frames();
        if (!is_expected_error(ks_obj_t(nlr.ret_val))) {
            ks_obj_print_exception(&ks_plat_print, ks_obj_t(nlr.ret_val));
            fail("unexpected exception");
        }
    }
    if (KS_STATE_THREAD(nlr_top) != nullptr || KS_STATE_THREAD(nlr_jump_callback_top) != nullptr) {
        fail("a handler or clean-up callback was left linked");
    }
    gc_deinit();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gc_outer_allocator = &no_outer;
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    ks_stack_set_top(static_cast<char *>(addr) + size);
    // Far below the thread's stack, so that deep trees meet the check and not the guard page.
    ks_stack_set_limit(256 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    parse_one(data, size, KS_PARSE_FILE_INPUT);
    parse_one(data, size, KS_PARSE_SINGLE_INPUT);
    parse_one(data, size, KS_PARSE_EVAL_INPUT);
    return 0;
}
