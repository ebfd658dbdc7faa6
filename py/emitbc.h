// The bytecode emitter: what the compiler calls, per instruction, to produce the function
// data of py/bc.h.
//
// The compiler walks each unit four times and the emitter does something different in
// each pass: nothing in the scope pass; in the stack-size pass it measures the deepest
// value stack, sizing every jump as three bytes; in the code-size pass it measures the
// code with real jump sizes and allocates the function data; in the emit pass it writes
// it, and asks for the emit pass again while labels still moved (jumps shrink as their
// targets come closer; no label ever moves later, so the repeats end). Code after an
// unconditional transfer is counted for the stack but neither written nor sized until the
// next label.
//
// Operands that the bytecode keeps in one byte (call counts, UNPACK_EX counts, closed
// cells, cell slots, blocks to unwind; see py/bc.h) must be checked by the compiler, which
// reports SyntaxError at the right line; the emitter refuses them too, as a last guard.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/lexer.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/scope.h"

typedef enum : uint8_t {
    KS_PASS_SCOPE = 1,
    KS_PASS_STACK_SIZE = 2,
    KS_PASS_CODE_SIZE = 3,
    KS_PASS_EMIT = 4,
} ks_pass_kind_t;

// What all scopes of one compilation share.
struct ks_emit_common_t {
    ks_pass_kind_t pass;
    size_t ct_cur_child;             // children made so far by the unit being emitted
    ks_raw_code_t **children;        // the unit's child table (allocated after its code-size pass)
    ks_map_t qstr_map;               // qstr word -> small-int index in the module's qstr table
    ks_obj_t const_obj_list;         // the module's constant objects (a list), in index order
};

// Sets up an empty common record; the compiler then enters the source file's name first so
// that it gets qstr index 0.
void ks_emit_common_init(ks_emit_common_t *common);
// The module qstr-table index of `qst`, entered when new.
size_t ks_emit_common_use_qstr(ks_emit_common_t *common, qstr qst);
// The module constant-table index of `obj`: an equal constant of the same type (tuples item
// by item, floats with their sign) is shared.
size_t ks_emit_common_use_const_obj(ks_emit_common_t *common, ks_obj_t obj);

// Kinds the compiler passes to the operations below.
enum : int {
    KS_EMIT_IDOP_LOCAL_FAST = 0,
    KS_EMIT_IDOP_LOCAL_DEREF = 1,
};
enum : int {
    KS_EMIT_IDOP_GLOBAL_NAME = 0,
    KS_EMIT_IDOP_GLOBAL_GLOBAL = 1,
};
enum : int {
    KS_EMIT_ATTR_LOAD = 0,
    KS_EMIT_ATTR_STORE = 1,
    KS_EMIT_ATTR_DELETE = 2,
};
enum : int {
    KS_EMIT_SUBSCR_LOAD = 0,
    KS_EMIT_SUBSCR_STORE = 1,
    KS_EMIT_SUBSCR_DELETE = 2,
};
enum : int {
    KS_EMIT_SETUP_BLOCK_WITH = 0,
    KS_EMIT_SETUP_BLOCK_EXCEPT = 1,
    KS_EMIT_SETUP_BLOCK_FINALLY = 2,
};
enum : int {
    KS_EMIT_BUILD_TUPLE = 0,
    KS_EMIT_BUILD_LIST = 1,
    KS_EMIT_BUILD_MAP = 2,
    KS_EMIT_BUILD_SET = 3,
    KS_EMIT_BUILD_SLICE = 4,
};
enum : int {
    KS_EMIT_YIELD_VALUE = 0,
    KS_EMIT_YIELD_FROM = 1,
};
enum : int {
    KS_EMIT_IMPORT_NAME = 0,
    KS_EMIT_IMPORT_FROM = 1,
    KS_EMIT_IMPORT_STAR = 2,
};
// Or'ed into the label (or the depth) of unwind_jump for a break out of a for loop: the
// loop's iterator slots go too.
constexpr size_t KS_EMIT_BREAK_FROM_FOR = 0x8000;

// The emitter's state; one serves every scope of a compilation.
struct emit_t {
    uint8_t dummy_data[8];          // receives writes that are not kept (the longest is 7 bytes)
    ks_pass_kind_t pass;
    bool suppress;                  // after an unconditional transfer, until the next label
    bool labels_moved;              // an emit pass put a label earlier than the pass before
    bool overflow;                  // a jump did not fit 15 bits
    int stack_size;                 // current value-stack depth
    ks_emit_common_t *emit_common;
    scope_t *scope;
    size_t last_source_line_offset;
    size_t last_source_line;
    size_t max_num_labels;
    size_t *label_offsets;          // bytecode offset per label; SIZE_MAX while unassigned
    size_t code_info_offset;        // write position in the code info (from the block's start)
    size_t code_info_size;          // the code info's size in the previous pass (prelude to cells)
    size_t bytecode_offset;         // write position in the bytecode
    size_t bytecode_size;           // the bytecode's size in the previous pass
    uint8_t *code_base;             // the function data block (code-size pass on)
    size_t code_alloc;              // its size in bytes
    size_t n_info;                  // code-info bytes (name, arguments, lines) of the previous pass
    size_t n_cell;                  // cell-list entries of the previous pass
    size_t prelude_size;            // signature and size bytes of this pass
    unsigned emit_repeats;          // emit passes run again for this scope
    size_t jump_count;              // jumps written so far in this pass (their ordinals)
    size_t jump_short_count;        // jumps of the stack-size pass, bits in jump_short
    uint8_t *jump_short;            // bit per jump: has taken its short form
};

emit_t *ks_emit_bc_new(ks_emit_common_t *emit_common);
// Room for the largest number of labels any scope uses.
void ks_emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels);
void ks_emit_bc_free(emit_t *emit);

void ks_emit_bc_start_pass(emit_t *emit, ks_pass_kind_t pass, scope_t *scope);
// True when the pass is complete; false after an emit pass whose sizes or labels changed
// (run the emit pass again). RuntimeError "bytecode overflow" for a jump beyond 32767 bytes.
bool ks_emit_bc_end_pass(emit_t *emit);
void ks_emit_bc_set_source_line(emit_t *emit, size_t line);
void ks_emit_bc_adjust_stack_size(emit_t *emit, int delta);
void ks_emit_bc_label_assign(emit_t *emit, size_t label);

void ks_emit_bc_load_const_tok(emit_t *emit, ks_token_kind_t tok);
void ks_emit_bc_load_const_small_int(emit_t *emit, ks_int_t arg);
void ks_emit_bc_load_const_str(emit_t *emit, qstr qst);
void ks_emit_bc_load_const_obj(emit_t *emit, ks_obj_t obj);
void ks_emit_bc_load_null(emit_t *emit);
void ks_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ks_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ks_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ks_emit_bc_load_global(emit_t *emit, qstr qst, int kind);
void ks_emit_bc_store_global(emit_t *emit, qstr qst, int kind);
void ks_emit_bc_delete_global(emit_t *emit, qstr qst, int kind);
void ks_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super);
void ks_emit_bc_load_build_class(emit_t *emit);
void ks_emit_bc_subscr(emit_t *emit, int kind);
void ks_emit_bc_attr(emit_t *emit, qstr qst, int kind);
void ks_emit_bc_dup_top(emit_t *emit);
void ks_emit_bc_dup_top_two(emit_t *emit);
void ks_emit_bc_pop_top(emit_t *emit);
void ks_emit_bc_rot_two(emit_t *emit);
void ks_emit_bc_rot_three(emit_t *emit);
void ks_emit_bc_jump(emit_t *emit, size_t label);
void ks_emit_bc_pop_jump_if(emit_t *emit, bool cond, size_t label);
void ks_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, size_t label);
// `except_depth` blocks to leave; KS_EMIT_BREAK_FROM_FOR in `label` (or KS_BC_UNWIND_POP_ITER
// in the depth) also drops a for loop's iterator.
void ks_emit_bc_unwind_jump(emit_t *emit, size_t label, size_t except_depth);
void ks_emit_bc_setup_block(emit_t *emit, size_t label, int kind);
void ks_emit_bc_with_cleanup(emit_t *emit, size_t label);
void ks_emit_bc_async_with_setup_finally(emit_t *emit, size_t label_aexit_no_exc, size_t label_finally_block,
                                         size_t label_ret_unwind_jump);
void ks_emit_bc_end_finally(emit_t *emit);
void ks_emit_bc_get_iter(emit_t *emit, bool use_stack);
void ks_emit_bc_for_iter(emit_t *emit, size_t label);
void ks_emit_bc_for_iter_end(emit_t *emit);
void ks_emit_bc_pop_except_jump(emit_t *emit, size_t label);
void ks_emit_bc_unary_op(emit_t *emit, ks_unary_op_t op);
// NOT_IN and IS_NOT become IN / IS followed by a not.
void ks_emit_bc_binary_op(emit_t *emit, ks_binary_op_t op);
void ks_emit_bc_build(emit_t *emit, size_t n_args, int kind);
void ks_emit_bc_store_map(emit_t *emit);
void ks_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index);
void ks_emit_bc_unpack_sequence(emit_t *emit, size_t n_args);
void ks_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right);
void ks_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
void ks_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults);
void ks_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags);
void ks_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags);
void ks_emit_bc_return_value(emit_t *emit);
void ks_emit_bc_raise_varargs(emit_t *emit, size_t n_args);
void ks_emit_bc_yield(emit_t *emit, int kind);
void ks_emit_bc_start_except_handler(emit_t *emit);
void ks_emit_bc_end_except_handler(emit_t *emit);
void ks_emit_bc_import(emit_t *emit, qstr qst, int kind);
