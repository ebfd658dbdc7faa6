// The bytecode emitter: writes the function data of one unit per compiler pass, from the
// opcode table of py/bc0.h (numbers, operand forms, stack effects, flow flags).
//
// Every write asks for room first: in the emit pass that is the function data block (code
// info from its start, instructions after the code info's size of the previous pass), and
// in every other case, or beyond the block, the 5-byte scratch area, so measuring and
// writing run the very same code. Jumps are sized from the distance to their label's
// offset in the previous pass (pass 2 sizes them all as 3 bytes), which is never shorter
// than the real one, and a jump once short stays short: so no jump grows, no label moves
// later, the code never outgrows its block, and the repeated emit pass ends (each repeat
// moves some label earlier).
#include "py/emitbc.h"

#include "py/bc.h"
#include "py/malloc.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// ---- facts per opcode byte, derived from the opcode table -------------------------------------
namespace {

struct op_facts_t {
    int8_t stack[256];
    uint8_t flags[256];
};

constexpr op_facts_t make_op_facts() {
    op_facts_t f{};
    for (const ks_bc_opcode_info_t &e : ks_bc_opcode_table) {
        for (unsigned i = 0; i < e.count; i++) {
            f.stack[e.value + i] = e.stack;
            f.flags[e.value + i] = e.flags;
        }
    }
    return f;
}
constexpr op_facts_t op_facts = make_op_facts();

}  // namespace

// ---- the common record --------------------------------------------------------------------------

void ks_emit_common_init(ks_emit_common_t *common) {
    common->pass = KS_PASS_SCOPE;
    common->ct_cur_child = 0;
    common->children = nullptr;
    ks_map_init(&common->qstr_map, 8);
    common->const_obj_list = ks_obj_new_list(0, nullptr);
}

size_t ks_emit_common_use_qstr(ks_emit_common_t *common, qstr qst) {
    size_t next = common->qstr_map.used;
    ks_map_elem_t *e = ks_map_lookup(&common->qstr_map, KS_OBJ_NEW_QSTR(qst), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (e->value == KS_OBJ_NULL) {
        e->value = KS_OBJ_NEW_SMALL_INT(ks_int_t(next));
    }
    return size_t(KS_OBJ_SMALL_INT_VALUE(e->value));
}

// Constants are shared only when they are the same value of the same type: 1, 1.0 and True
// stay apart, and so do 0.0 and -0.0 (their words differ).
static bool same_constant(ks_obj_t a, ks_obj_t b) {
    if (a == b) {
        return true;
    }
    if (ks_obj_get_type(a) != ks_obj_get_type(b) || ks_obj_is_float(a)) {
        return false;
    }
    if (ks_obj_is_exact_type(a, &ks_type_tuple)) {
        size_t na, nb;
        ks_obj_t *ia, *ib;
        ks_obj_tuple_get(a, &na, &ia);
        ks_obj_tuple_get(b, &nb, &ib);
        if (na != nb) {
            return false;
        }
        for (size_t i = 0; i < na; i++) {
            if (!same_constant(ia[i], ib[i])) {
                return false;
            }
        }
        return true;
    }
    return ks_obj_equal(a, b);
}

size_t ks_emit_common_use_const_obj(ks_emit_common_t *common, ks_obj_t obj) {
    size_t len;
    ks_obj_t *items;
    ks_obj_list_get(common->const_obj_list, &len, &items);
    for (size_t i = 0; i < len; i++) {
        if (same_constant(items[i], obj)) {
            return i;
        }
    }
    ks_obj_list_append(common->const_obj_list, obj);
    return len;
}

// ---- life cycle -----------------------------------------------------------------------------------

emit_t *ks_emit_bc_new(ks_emit_common_t *emit_common) {
    emit_t *emit = static_cast<emit_t *>(m_malloc(sizeof(emit_t)));
    emit->emit_common = emit_common;
    return emit;
}

void ks_emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = static_cast<size_t *>(m_malloc_unscanned(m_array_bytes(max_num_labels + 1, sizeof(size_t))));
}

void ks_emit_bc_free(emit_t *emit) {
    m_free(emit->jump_short);
    m_free(emit->label_offsets);
    m_free(emit);
}

// ---- room for bytes -------------------------------------------------------------------------------

// Room for n bytes of code info (signature, sizes, names, line entries, cells).
static uint8_t *code_info_room(emit_t *emit, size_t n) {
    size_t at = emit->code_info_offset;
    emit->code_info_offset = at + n;
    if (emit->pass == KS_PASS_EMIT && at + n <= emit->code_info_size) {
        return emit->code_base + at;
    }
    return emit->dummy_data;
}

// Room for n bytes of instructions; suppressed code takes none.
static uint8_t *bytecode_room(emit_t *emit, size_t n) {
    if (emit->suppress) {
        return emit->dummy_data;
    }
    size_t at = emit->bytecode_offset;
    emit->bytecode_offset = at + n;
    if (emit->pass == KS_PASS_EMIT && emit->code_info_size + at + n <= emit->code_alloc) {
        return emit->code_base + emit->code_info_size + at;
    }
    return emit->dummy_data;
}

static void code_info_uint(emit_t *emit, size_t v) {
    uint8_t buf[KS_BC_UINT_MAX_BYTES];
    size_t n = ks_bc_encode_uint(buf, v);
    uint8_t *p = code_info_room(emit, n);
    for (size_t i = 0; i < n; i++) {
        p[i] = buf[i];
    }
}

static size_t qstr_index(emit_t *emit, qstr qst) {
    return ks_emit_common_use_qstr(emit->emit_common, qst);
}

// ---- the value-stack depth -----------------------------------------------------------------------

// Tracks the depth; the stack-size pass records its maximum in the scope.
static void stack_adjust(emit_t *emit, int delta) {
    emit->stack_size += delta;
    KS_ASSERT(emit->stack_size >= 0);
    if (emit->pass == KS_PASS_STACK_SIZE) {
        if (emit->stack_size > int(emit->scope->stack_size)) {
            emit->scope->stack_size = uint16_t(emit->stack_size);
        }
    } else {
        KS_ASSERT(emit->stack_size <= int(emit->scope->stack_size));  // the frame was sized by pass 2
    }
}

// The last guard on operands the bytecode holds in one byte.
static void check_byte_field(size_t value, size_t max, ks_rom_error_text_t msg) {
    if (value > max) {
        ks_raise_msg(&ks_type_SyntaxError, msg);
    }
}

// ---- instructions ---------------------------------------------------------------------------------
// Each writer does the instruction's bookkeeping first: the table's stack effect plus the
// operand-dependent `extra`, then room for the bytes, then the unconditional-transfer flag.

static void op_done(emit_t *emit, uint8_t op) {
    if (op_facts.flags[op] & KS_BC_ENDS) {
        emit->suppress = true;
    }
}

static void emit_op(emit_t *emit, uint8_t op, int extra = 0) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    stack_adjust(emit, op_facts.stack[op] + extra);
    *bytecode_room(emit, 1) = op;
    op_done(emit, op);
}

static void emit_op_uint(emit_t *emit, uint8_t op, size_t arg, int extra = 0) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    stack_adjust(emit, op_facts.stack[op] + extra);
    uint8_t buf[1 + KS_BC_UINT_MAX_BYTES];
    buf[0] = op;
    size_t n = 1 + ks_bc_encode_uint(buf + 1, arg);
    uint8_t *p = bytecode_room(emit, n);
    for (size_t i = 0; i < n; i++) {
        p[i] = buf[i];
    }
    op_done(emit, op);
}

static void emit_op_qstr(emit_t *emit, uint8_t op, qstr qst) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    emit_op_uint(emit, op, qstr_index(emit, qst));
}

// An instruction with a jump operand (and for UNWIND_JUMP a byte after it).
static void emit_op_label(emit_t *emit, uint8_t op, size_t label, bool is_signed, int extra_byte = -1) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    stack_adjust(emit, op_facts.stack[op]);
    if (emit->suppress) {
        op_done(emit, op);
        return;
    }
    KS_ASSERT(label < emit->max_num_labels);
    bool long_form = true;
    ptrdiff_t off = 0;
    size_t ordinal = emit->jump_count++;
    if (emit->pass >= KS_PASS_CODE_SIZE) {
        size_t target = emit->label_offsets[label];
        KS_ASSERT(target != SIZE_MAX);
        ptrdiff_t d = ptrdiff_t(target) - ptrdiff_t(emit->bytecode_offset);
        if (is_signed) {
            long_form = !(d - 2 >= -64 && d - 2 <= 63);
        } else {
            long_form = !(d - 2 >= 0 && d - 2 <= 127);
        }
        // A jump short in the pass before stays short: distances only shrink, so it still
        // fits once the labels settle, and no jump ever grows (see the file's head).
        uint8_t bit = uint8_t(1u << (ordinal & 7));
        KS_ASSERT(ordinal < emit->jump_short_count);
        if (emit->jump_short[ordinal >> 3] & bit) {
            long_form = false;
        }
        if (!long_form) {
            emit->jump_short[ordinal >> 3] |= bit;
        }
        off = long_form ? d - 3 : d - 2;
        if (is_signed) {
            off += long_form ? 0x4000 : 0x40;
            if (off < 0 || off > (long_form ? ptrdiff_t(KS_BC_JUMP_MAX) : 0x7F)) {
                emit->overflow = true;  // final only if the labels have settled
                off = 0;
            }
        } else {
            KS_ASSERT(d >= 2);  // forward only: a stale target lies further on, never before
            if (off > (long_form ? ptrdiff_t(KS_BC_JUMP_MAX) : 0x7F)) {
                emit->overflow = true;
                off = 0;
            }
        }
    }
    size_t n = (long_form ? 3 : 2) + (extra_byte >= 0 ? 1 : 0);
    uint8_t *p = bytecode_room(emit, n);
    p[0] = op;
    if (long_form) {
        p[1] = uint8_t(0x80 | (off & 0x7F));
        p[2] = uint8_t(off >> 7);
    } else {
        p[1] = uint8_t(off);
    }
    if (extra_byte >= 0) {
        p[n - 1] = uint8_t(extra_byte);
    }
    op_done(emit, op);
}

// ---- passes ---------------------------------------------------------------------------------------

// The name of parameter slot i, or "*" for a slot that no parameter has (a free variable
// passed as a hidden argument).
static qstr param_name(const scope_t *scope, size_t slot) {
    for (size_t j = 0; j < scope->id_info_len; j++) {
        const id_info_t *id = &scope->id_info[j];
        if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == slot && id->kind != ID_INFO_KIND_FREE) {
            return id->qst;
        }
    }
    return KS_QSTR__star_;
}

void ks_emit_bc_start_pass(emit_t *emit, ks_pass_kind_t pass, scope_t *scope) {
    emit->pass = pass;
    emit->emit_common->pass = pass;
    emit->scope = scope;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->labels_moved = false;
    emit->overflow = false;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    emit->jump_count = 0;
    emit->emit_common->ct_cur_child = 0;
    if (pass == KS_PASS_SCOPE) {
        return;
    }
    if (pass == KS_PASS_STACK_SIZE) {
        for (size_t i = 0; i < emit->max_num_labels; i++) {
            emit->label_offsets[i] = SIZE_MAX;
        }
        scope->stack_size = 0;
        emit->n_info = emit->n_cell = 0;
        emit->code_info_size = emit->bytecode_size = 0;
        emit->code_base = nullptr;
        emit->code_alloc = 0;
        emit->emit_repeats = 0;
        emit->emit_common->children = nullptr;
        m_free(emit->jump_short);
        emit->jump_short = nullptr;
        emit->jump_short_count = 0;
    }

    ks_bc_signature_t sig;
    // At least two slots: the exception leaves through state[0], and n_state - 1 >= 1 keeps
    // the first byte of the function data non-zero, which tells it apart from a raw code.
    sig.n_state = size_t(scope->num_locals) + scope->stack_size;
    if (sig.n_state < 2) {
        sig.n_state = 2;
    }
    sig.n_exc_stack = scope->exc_stack_size;
    sig.scope_flags = scope->scope_flags & KS_SCOPE_FLAG_PRELUDE_MASK;
    sig.n_pos_args = scope->num_pos_args;
    sig.n_kwonly_args = scope->num_kwonly_args;
    sig.n_def_pos_args = scope->num_def_pos_args;
    uint8_t buf[KS_BC_SIGNATURE_MAX_BYTES];
    size_t n = ks_bc_encode_signature(buf, &sig);
    for (size_t i = 0; i < n; i++) {
        *code_info_room(emit, 1) = buf[i];
    }
    if (pass >= KS_PASS_CODE_SIZE) {
        n = ks_bc_encode_size(buf, emit->n_info, emit->n_cell);
        for (size_t i = 0; i < n; i++) {
            *code_info_room(emit, 1) = buf[i];
        }
    }
    emit->prelude_size = emit->code_info_offset;

    code_info_uint(emit, qstr_index(emit, scope->simple_name));
    for (size_t i = 0; i < size_t(scope->num_pos_args) + scope->num_kwonly_args; i++) {
        code_info_uint(emit, qstr_index(emit, param_name(scope, i)));
    }
}

bool ks_emit_bc_end_pass(emit_t *emit) {
    if (emit->pass == KS_PASS_SCOPE) {
        return true;
    }
    KS_ASSERT(emit->stack_size == 0);

    // The cell list closes the code info.
    size_t n_info = emit->code_info_offset - emit->prelude_size;
    size_t n_cell = 0;
    const scope_t *scope = emit->scope;
    for (size_t j = 0; j < scope->id_info_len; j++) {
        const id_info_t *id = &scope->id_info[j];
        if (id->kind == ID_INFO_KIND_CELL) {
            check_byte_field(id->local_num, KS_BC_MAX_CELL_SLOT, KS_ERROR_TEXT("too many local variables"));
            *code_info_room(emit, 1) = uint8_t(id->local_num);
            n_cell++;
        }
    }

    bool changed = emit->labels_moved || n_info != emit->n_info || n_cell != emit->n_cell ||
                   emit->code_info_offset != emit->code_info_size || emit->bytecode_offset != emit->bytecode_size;
    emit->n_info = n_info;
    emit->n_cell = n_cell;
    emit->code_info_size = emit->code_info_offset;
    emit->bytecode_size = emit->bytecode_offset;
    size_t total = emit->code_info_size + emit->bytecode_size;
    ks_emit_common_t *common = emit->emit_common;

    if (emit->pass == KS_PASS_STACK_SIZE) {
        // One bit per jump: set once it has taken its short form (all start long).
        emit->jump_short_count = emit->jump_count;
        emit->jump_short = static_cast<uint8_t *>(m_malloc_unscanned(emit->jump_count / 8 + 1));
        return true;
    }
    if (emit->pass == KS_PASS_CODE_SIZE) {
        emit->code_base = static_cast<uint8_t *>(m_malloc_unscanned(total));
        emit->code_alloc = total;
        common->children = common->ct_cur_child ? m_new<ks_raw_code_t *>(common->ct_cur_child) : nullptr;
        return true;
    }
    if (emit->pass != KS_PASS_EMIT) {
        return true;
    }
    if (changed) {  // (a jump that overflowed against stale labels may fit once they settle)
        emit->emit_repeats++;
        KS_ASSERT(total <= emit->code_alloc);  // nothing grows from pass to pass
        return false;
    }
    if (emit->overflow) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("bytecode overflow"));
    }
    ks_emit_glue_assign_bytecode(scope->raw_code, emit->code_base, common->children, scope->scope_flags);
    emit->code_base = nullptr;
    return true;
}

void ks_emit_bc_set_source_line(emit_t *emit, size_t line) {
    if (emit->pass == KS_PASS_SCOPE || line <= emit->last_source_line) {
        return;
    }
    size_t bytes = emit->bytecode_offset - emit->last_source_line_offset;
    size_t lines = line - emit->last_source_line;
    while (bytes > 0 || lines > 0) {
        uint8_t entry[2];
        size_t n = ks_bc_encode_line_entry(entry, &bytes, &lines);
        uint8_t *p = code_info_room(emit, n);
        for (size_t i = 0; i < n; i++) {
            p[i] = entry[i];
        }
    }
    emit->last_source_line = line;
    emit->last_source_line_offset = emit->bytecode_offset;
}

void ks_emit_bc_adjust_stack_size(emit_t *emit, int delta) {
    if (emit->pass != KS_PASS_SCOPE) {
        stack_adjust(emit, delta);
    }
}

void ks_emit_bc_label_assign(emit_t *emit, size_t label) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    emit->suppress = false;
    KS_ASSERT(label < emit->max_num_labels);
    size_t *slot = &emit->label_offsets[label];
    if (emit->pass >= KS_PASS_CODE_SIZE) {
        KS_ASSERT(emit->bytecode_offset <= *slot);  // labels only move earlier
        if (emit->bytecode_offset != *slot) {
            emit->labels_moved = true;
        }
    }
    *slot = emit->bytecode_offset;
}

// ---- constants --------------------------------------------------------------------------------

void ks_emit_bc_load_const_tok(emit_t *emit, ks_token_kind_t tok) {
    if (tok == KS_TOKEN_ELLIPSIS) {
        ks_emit_bc_load_const_obj(emit, ks_const_ellipsis);
        return;
    }
    KS_ASSERT(tok >= KS_TOKEN_KW_FALSE && tok <= KS_TOKEN_KW_TRUE);
    static_assert(KS_BC_LOAD_CONST_FALSE == KS_TOKEN_KW_FALSE + 66 && KS_BC_LOAD_CONST_TRUE == KS_TOKEN_KW_TRUE + 66);
    emit_op(emit, uint8_t(tok + 66));
}

void ks_emit_bc_load_const_small_int(emit_t *emit, ks_int_t arg) {
    if (arg >= KS_BC_SMALL_INT_MULTI_MIN && arg <= KS_BC_SMALL_INT_MULTI_MAX) {
        emit_op(emit, uint8_t(KS_BC_SMALL_INT_MULTI_BIAS + arg));
        return;
    }
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    stack_adjust(emit, op_facts.stack[KS_BC_LOAD_CONST_SMALL_INT]);
    uint8_t buf[2 + KS_BC_UINT_MAX_BYTES];
    buf[0] = KS_BC_LOAD_CONST_SMALL_INT;
    size_t n = 1 + ks_bc_encode_small_int(buf + 1, arg);
    uint8_t *p = bytecode_room(emit, n);
    for (size_t i = 0; i < n; i++) {
        p[i] = buf[i];
    }
}

void ks_emit_bc_load_const_str(emit_t *emit, qstr qst) { emit_op_qstr(emit, KS_BC_LOAD_CONST_STRING, qst); }

void ks_emit_bc_load_const_obj(emit_t *emit, ks_obj_t obj) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    emit_op_uint(emit, KS_BC_LOAD_CONST_OBJ, ks_emit_common_use_const_obj(emit->emit_common, obj));
}

void ks_emit_bc_load_null(emit_t *emit) { emit_op(emit, KS_BC_LOAD_NULL); }

// ---- names ---------------------------------------------------------------------------------------

void ks_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    if (kind == KS_EMIT_IDOP_LOCAL_DEREF) {
        emit_op_uint(emit, KS_BC_LOAD_DEREF, local_num);
    } else if (local_num < KS_BC_FAST_MULTI_COUNT) {
        emit_op(emit, uint8_t(KS_BC_LOAD_FAST_MULTI + local_num));
    } else {
        emit_op_uint(emit, KS_BC_LOAD_FAST_N, local_num);
    }
}

void ks_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    if (kind == KS_EMIT_IDOP_LOCAL_DEREF) {
        emit_op_uint(emit, KS_BC_STORE_DEREF, local_num);
    } else if (local_num < KS_BC_FAST_MULTI_COUNT) {
        emit_op(emit, uint8_t(KS_BC_STORE_FAST_MULTI + local_num));
    } else {
        emit_op_uint(emit, KS_BC_STORE_FAST_N, local_num);
    }
}

void ks_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    emit_op_uint(emit, kind == KS_EMIT_IDOP_LOCAL_DEREF ? KS_BC_DELETE_DEREF : KS_BC_DELETE_FAST, local_num);
}

void ks_emit_bc_load_global(emit_t *emit, qstr qst, int kind) {
    emit_op_qstr(emit, kind == KS_EMIT_IDOP_GLOBAL_GLOBAL ? KS_BC_LOAD_GLOBAL : KS_BC_LOAD_NAME, qst);
}

void ks_emit_bc_store_global(emit_t *emit, qstr qst, int kind) {
    emit_op_qstr(emit, kind == KS_EMIT_IDOP_GLOBAL_GLOBAL ? KS_BC_STORE_GLOBAL : KS_BC_STORE_NAME, qst);
}

void ks_emit_bc_delete_global(emit_t *emit, qstr qst, int kind) {
    emit_op_qstr(emit, kind == KS_EMIT_IDOP_GLOBAL_GLOBAL ? KS_BC_DELETE_GLOBAL : KS_BC_DELETE_NAME, qst);
}

void ks_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super) {
    emit_op_qstr(emit, is_super ? KS_BC_LOAD_SUPER_METHOD : KS_BC_LOAD_METHOD, qst);
}

void ks_emit_bc_load_build_class(emit_t *emit) { emit_op(emit, KS_BC_LOAD_BUILD_CLASS); }

void ks_emit_bc_subscr(emit_t *emit, int kind) {
    if (kind == KS_EMIT_SUBSCR_LOAD) {
        emit_op(emit, KS_BC_LOAD_SUBSCR);
        return;
    }
    if (kind == KS_EMIT_SUBSCR_DELETE) {
        emit_op(emit, KS_BC_LOAD_NULL);
        emit_op(emit, KS_BC_ROT_THREE);
    }
    emit_op(emit, KS_BC_STORE_SUBSCR);
}

void ks_emit_bc_attr(emit_t *emit, qstr qst, int kind) {
    if (kind == KS_EMIT_ATTR_LOAD) {
        emit_op_qstr(emit, KS_BC_LOAD_ATTR, qst);
        return;
    }
    if (kind == KS_EMIT_ATTR_DELETE) {
        emit_op(emit, KS_BC_LOAD_NULL);
        emit_op(emit, KS_BC_ROT_TWO);
    }
    emit_op_qstr(emit, KS_BC_STORE_ATTR, qst);
}

// ---- stack shuffles ------------------------------------------------------------------------------

void ks_emit_bc_dup_top(emit_t *emit) { emit_op(emit, KS_BC_DUP_TOP); }
void ks_emit_bc_dup_top_two(emit_t *emit) { emit_op(emit, KS_BC_DUP_TOP_TWO); }
void ks_emit_bc_pop_top(emit_t *emit) { emit_op(emit, KS_BC_POP_TOP); }
void ks_emit_bc_rot_two(emit_t *emit) { emit_op(emit, KS_BC_ROT_TWO); }
void ks_emit_bc_rot_three(emit_t *emit) { emit_op(emit, KS_BC_ROT_THREE); }

// ---- control flow --------------------------------------------------------------------------------

void ks_emit_bc_jump(emit_t *emit, size_t label) { emit_op_label(emit, KS_BC_JUMP, label, true); }

void ks_emit_bc_pop_jump_if(emit_t *emit, bool cond, size_t label) {
    emit_op_label(emit, cond ? KS_BC_POP_JUMP_IF_TRUE : KS_BC_POP_JUMP_IF_FALSE, label, true);
}

void ks_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, size_t label) {
    emit_op_label(emit, cond ? KS_BC_JUMP_IF_TRUE_OR_POP : KS_BC_JUMP_IF_FALSE_OR_POP, label, false);
}

void ks_emit_bc_unwind_jump(emit_t *emit, size_t label, size_t except_depth) {
    bool from_for = (label & KS_EMIT_BREAK_FROM_FOR) || (except_depth & KS_BC_UNWIND_POP_ITER);
    label &= ~KS_EMIT_BREAK_FROM_FOR;
    except_depth &= ~size_t(KS_BC_UNWIND_POP_ITER);
    if (except_depth == 0) {
        if (from_for && emit->pass != KS_PASS_SCOPE) {
            // The loop's iterator leaves with the jump; the code after it (dead until the next
            // label) keeps the loop's depth, so these pops are written without counting.
            for (size_t i = 0; i < KS_BC_ITER_SLOTS; i++) {
                *bytecode_room(emit, 1) = KS_BC_POP_TOP;
            }
        }
        emit_op_label(emit, KS_BC_JUMP, label, true);
        return;
    }
    check_byte_field(except_depth, KS_BC_MAX_UNWIND, KS_ERROR_TEXT("too many nested blocks"));
    emit_op_label(emit, KS_BC_UNWIND_JUMP, label, true, int(except_depth | (from_for ? KS_BC_UNWIND_POP_ITER : 0)));
}

void ks_emit_bc_setup_block(emit_t *emit, size_t label, int kind) {
    static_assert(KS_BC_SETUP_WITH + KS_EMIT_SETUP_BLOCK_EXCEPT == KS_BC_SETUP_EXCEPT);
    static_assert(KS_BC_SETUP_WITH + KS_EMIT_SETUP_BLOCK_FINALLY == KS_BC_SETUP_FINALLY);
    emit_op_label(emit, uint8_t(KS_BC_SETUP_WITH + kind), label, false);
}

void ks_emit_bc_with_cleanup(emit_t *emit, size_t label) {
    emit_op(emit, KS_BC_LOAD_CONST_NONE);
    ks_emit_bc_label_assign(emit, label);
    emit_op(emit, KS_BC_WITH_CLEANUP);
    ks_emit_bc_adjust_stack_size(emit, -4);
}

void ks_emit_bc_async_with_setup_finally(emit_t *emit, size_t label_aexit_no_exc, size_t label_finally_block,
                                         size_t label_ret_unwind_jump) {
    // No exception: (..., ctx) becomes (..., None, ctx) for the exit call.
    emit_op(emit, KS_BC_LOAD_CONST_NONE);
    emit_op(emit, KS_BC_ROT_TWO);
    ks_emit_bc_jump(emit, label_aexit_no_exc);
    // The handler: an exception goes to the exit call; a pending return or jump unwinds.
    ks_emit_bc_label_assign(emit, label_finally_block);
    emit_op(emit, KS_BC_DUP_TOP);
    emit_op_qstr(emit, KS_BC_LOAD_GLOBAL, KS_QSTR_BaseException);
    ks_emit_bc_binary_op(emit, KS_BINARY_OP_EXCEPTION_MATCH);
    ks_emit_bc_pop_jump_if(emit, false, label_ret_unwind_jump);
}

void ks_emit_bc_end_finally(emit_t *emit) { emit_op(emit, KS_BC_END_FINALLY); }

void ks_emit_bc_get_iter(emit_t *emit, bool use_stack) { emit_op(emit, use_stack ? KS_BC_GET_ITER_STACK : KS_BC_GET_ITER); }

void ks_emit_bc_for_iter(emit_t *emit, size_t label) { emit_op_label(emit, KS_BC_FOR_ITER, label, false); }

void ks_emit_bc_for_iter_end(emit_t *emit) { ks_emit_bc_adjust_stack_size(emit, -int(KS_BC_ITER_SLOTS)); }

void ks_emit_bc_pop_except_jump(emit_t *emit, size_t label) { emit_op_label(emit, KS_BC_POP_EXCEPT_JUMP, label, false); }

// The exception object, and room for a pending return or jump's two words and more.
void ks_emit_bc_start_except_handler(emit_t *emit) { ks_emit_bc_adjust_stack_size(emit, 4); }
void ks_emit_bc_end_except_handler(emit_t *emit) { ks_emit_bc_adjust_stack_size(emit, -3); }

// ---- operators and builders ------------------------------------------------------------------------

void ks_emit_bc_unary_op(emit_t *emit, ks_unary_op_t op) {
    KS_ASSERT(op < KS_BC_UNARY_OP_MULTI_COUNT);
    emit_op(emit, uint8_t(KS_BC_UNARY_OP_MULTI + op));
}

void ks_emit_bc_binary_op(emit_t *emit, ks_binary_op_t op) {
    bool invert = false;
    if (op == KS_BINARY_OP_NOT_IN) {
        invert = true;
        op = KS_BINARY_OP_IN;
    } else if (op == KS_BINARY_OP_IS_NOT) {
        invert = true;
        op = KS_BINARY_OP_IS;
    }
    KS_ASSERT(op < KS_BC_BINARY_OP_MULTI_COUNT);
    emit_op(emit, uint8_t(KS_BC_BINARY_OP_MULTI + op));
    if (invert) {
        emit_op(emit, uint8_t(KS_BC_UNARY_OP_MULTI + KS_UNARY_OP_NOT));
    }
}

void ks_emit_bc_build(emit_t *emit, size_t n_args, int kind) {
    static_assert(KS_BC_BUILD_TUPLE + KS_EMIT_BUILD_SLICE == KS_BC_BUILD_SLICE);
    uint8_t op = uint8_t(KS_BC_BUILD_TUPLE + kind);
    emit_op_uint(emit, op, n_args, kind == KS_EMIT_BUILD_MAP ? 0 : -int(n_args));
}

void ks_emit_bc_store_map(emit_t *emit) { emit_op(emit, KS_BC_STORE_MAP); }

void ks_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index) {
    size_t t = 0, extra = 0;
    if (kind == SCOPE_DICT_COMP) {
        t = 1;
        extra = 1;  // the key and the value
    } else if (kind == SCOPE_SET_COMP) {
        t = 2;
    }
    emit_op_uint(emit, KS_BC_STORE_COMP, ((collection_stack_index + extra) << 2) | t, -int(extra));
}

void ks_emit_bc_unpack_sequence(emit_t *emit, size_t n_args) {
    emit_op_uint(emit, KS_BC_UNPACK_SEQUENCE, n_args, int(n_args));
}

void ks_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right) {
    check_byte_field(n_left, KS_BC_MAX_UNPACK_EX, KS_ERROR_TEXT("too many args"));
    check_byte_field(n_right, KS_BC_MAX_UNPACK_EX, KS_ERROR_TEXT("too many args"));
    emit_op_uint(emit, KS_BC_UNPACK_EX, n_left | (n_right << 8), int(n_left + n_right));
}

// ---- functions ----------------------------------------------------------------------------------

// The next index of the unit's child table; the emit pass stores the child's raw code there.
static size_t child_index(emit_t *emit, scope_t *child) {
    ks_emit_common_t *common = emit->emit_common;
    size_t idx = common->ct_cur_child++;
    if (emit->pass == KS_PASS_EMIT) {
        common->children[idx] = child->raw_code;
    }
    return idx;
}

void ks_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    uint8_t op = (n_pos_defaults == 0 && n_kw_defaults == 0) ? KS_BC_MAKE_FUNCTION : KS_BC_MAKE_FUNCTION_DEFARGS;
    emit_op_uint(emit, op, child_index(emit, scope));
}

void ks_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    check_byte_field(n_closed_over, KS_BC_MAX_CLOSED, KS_ERROR_TEXT("too many args"));
    uint8_t op = (n_pos_defaults == 0 && n_kw_defaults == 0) ? KS_BC_MAKE_CLOSURE : KS_BC_MAKE_CLOSURE_DEFARGS;
    stack_adjust(emit, op_facts.stack[op] - int(n_closed_over));
    uint8_t buf[2 + KS_BC_UINT_MAX_BYTES];
    buf[0] = op;
    size_t n = 1 + ks_bc_encode_uint(buf + 1, child_index(emit, scope));
    buf[n++] = uint8_t(n_closed_over);
    uint8_t *p = bytecode_room(emit, n);
    for (size_t i = 0; i < n; i++) {
        p[i] = buf[i];
    }
}

static void emit_call(emit_t *emit, uint8_t op, size_t n_positional, size_t n_keyword) {
    check_byte_field(n_positional, KS_BC_MAX_CALL_ARGS, KS_ERROR_TEXT("too many args"));
    check_byte_field(n_keyword, KS_BC_MAX_CALL_ARGS, KS_ERROR_TEXT("too many args"));
    emit_op_uint(emit, op, n_positional | (n_keyword << 8), -int(n_positional + 2 * n_keyword));
}

void ks_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags) {
    emit_call(emit, star_flags ? KS_BC_CALL_FUNCTION_VAR_KW : KS_BC_CALL_FUNCTION, n_positional, n_keyword);
}

void ks_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags) {
    emit_call(emit, star_flags ? KS_BC_CALL_METHOD_VAR_KW : KS_BC_CALL_METHOD, n_positional, n_keyword);
}

void ks_emit_bc_return_value(emit_t *emit) { emit_op(emit, KS_BC_RETURN_VALUE); }

void ks_emit_bc_raise_varargs(emit_t *emit, size_t n_args) {
    KS_ASSERT(n_args <= 2);
    emit_op(emit, uint8_t(KS_BC_RAISE_LAST + n_args));
}

void ks_emit_bc_yield(emit_t *emit, int kind) {
    emit->scope->scope_flags |= KS_SCOPE_FLAG_GENERATOR;
    emit_op(emit, kind == KS_EMIT_YIELD_FROM ? KS_BC_YIELD_FROM : KS_BC_YIELD_VALUE);
}

void ks_emit_bc_import(emit_t *emit, qstr qst, int kind) {
    if (kind == KS_EMIT_IMPORT_STAR) {
        emit_op(emit, KS_BC_IMPORT_STAR);
    } else {
        emit_op_qstr(emit, kind == KS_EMIT_IMPORT_FROM ? KS_BC_IMPORT_FROM : KS_BC_IMPORT_NAME, qst);
    }
}
