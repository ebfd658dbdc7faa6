// The bytecode's data layout and the frame that runs it.
//
// Function data is one byte block: the signature (n_state, n_exc_stack, scope flags and
// the argument counts, bit-packed), the size bytes (n_info and n_cell), the code info (the
// simple name, one name per parameter slot, the line-number table), the cell list (one
// byte per slot to wrap in a cell at entry) and the instructions. Every multi-byte operand
// is read byte by byte (the board has no unaligned loads) and every name or constant is an
// index into the module's tables, so function data holds no address and can be stored in
// a file as it is.
//
// A frame (ks_code_state_t) is a header followed, in the same allocation, by n_state
// slots and n_exc_stack block entries. The value stack grows up from state[0]; local slot
// i is state[n_state - 1 - i], so a stack measured correctly never reaches the locals.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc0.h"
#include "py/obj.h"

struct ks_obj_fun_bc_t;
struct ks_obj_dict_t;

// ---- scope flags stored in the signature ----------------------------------------------------
enum : uint8_t {
    KS_SCOPE_FLAG_GENERATOR = 0x01,
    KS_SCOPE_FLAG_VARKEYWORDS = 0x02,
    KS_SCOPE_FLAG_VARARGS = 0x04,
    KS_SCOPE_FLAG_DEFKWARGS = 0x08,
    KS_SCOPE_FLAG_ASYNC = 0x10,
};
constexpr unsigned KS_SCOPE_FLAG_PRELUDE_MASK = 0x1F;

// Operand fields that the bytecode holds in one byte (or in one byte of a packed operand):
// the compiler refuses code that needs more (SyntaxError), so no count spills into its
// neighbour.
constexpr size_t KS_BC_MAX_CALL_ARGS = 255;       // n_pos and n_kw of a call, each
constexpr size_t KS_BC_MAX_UNPACK_EX = 255;       // n_before and n_after of UNPACK_EX, each
constexpr size_t KS_BC_MAX_CLOSED = 255;          // cells of MAKE_CLOSURE
constexpr size_t KS_BC_MAX_CELL_SLOT = 255;       // a cell-list entry
constexpr size_t KS_BC_MAX_UNWIND = 127;          // blocks left by one UNWIND_JUMP
constexpr uint8_t KS_BC_UNWIND_POP_ITER = 0x80;   // UNWIND_JUMP's flag: drop a for loop's iterator
constexpr size_t KS_BC_ITER_SLOTS = 4;            // value-stack slots of a for loop's iterator
constexpr size_t KS_BC_JUMP_MAX = 0x7FFF;         // a 2-byte jump holds 15 bits

// ---- var-uint: 7-bit groups, most significant first, bit 7 set on all but the last --------
inline size_t ks_bc_decode_uint(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    size_t v = 0;
    uint8_t b;
    do {
        b = *p++;
        v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    *ptr = p;
    return v;
}

// Steps over one var-uint.
inline const uint8_t *ks_bc_skip_uint(const uint8_t *p) {
    while (*p++ & 0x80) {
    }
    return p;
}

// The signed form (LOAD_CONST_SMALL_INT): bit 6 of the first group is the sign.
inline ks_int_t ks_bc_decode_small_int(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    ks_uint_t v = (*p & 0x40) ? ~ks_uint_t(0) : 0;
    uint8_t b;
    do {
        b = *p++;
        v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    *ptr = p;
    return ks_int_t(v);
}

// Writes the encoding into `out` (when not null) and returns its length in bytes.
size_t ks_bc_encode_uint(uint8_t *out, size_t v);
size_t ks_bc_encode_small_int(uint8_t *out, ks_int_t v);
constexpr size_t KS_BC_UINT_MAX_BYTES = 5;

// ---- jump operands --------------------------------------------------------------------------
// Offsets count from the first byte after the operand.
inline ptrdiff_t ks_bc_decode_jump_signed(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    ptrdiff_t off = *p++;
    if (off & 0x80) {
        off = (off & 0x7F) | (ptrdiff_t(*p++) << 7);
        off -= 0x4000;
    } else {
        off -= 0x40;
    }
    *ptr = p;
    return off;
}

inline size_t ks_bc_decode_jump_unsigned(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    size_t off = *p++;
    if (off & 0x80) {
        off = (off & 0x7F) | (size_t(*p++) << 7);
    }
    *ptr = p;
    return off;
}

// ---- the signature and the size bytes ------------------------------------------------------------
struct ks_bc_signature_t {
    size_t n_state;        // local slots plus the deepest value stack, at least 1
    size_t n_exc_stack;    // most blocks active at once
    size_t scope_flags;    // KS_SCOPE_FLAG_*
    size_t n_pos_args;     // including the hidden cell arguments of a closure
    size_t n_kwonly_args;
    size_t n_def_pos_args;
};

// Reads the signature at `p`; returns the address after it.
inline const uint8_t *ks_bc_decode_signature(const uint8_t *p, ks_bc_signature_t *sig) {
    uint8_t z = *p++;
    size_t S = (z >> 3) & 0xF, E = (z >> 2) & 1, F = 0, A = z & 3, K = 0, D = 0;
    for (unsigned n = 0; z & 0x80; n++) {
        z = *p++;
        F |= size_t((z >> 6) & 1) << n;
        S |= size_t((z >> 4) & 3) << (4 + 2 * n);
        K |= size_t((z >> 3) & 1) << n;
        A |= size_t((z >> 2) & 1) << (2 + n);
        E |= size_t((z >> 1) & 1) << (1 + n);
        D |= size_t(z & 1) << n;
    }
    sig->n_state = S + 1;
    sig->n_exc_stack = E;
    sig->scope_flags = F;
    sig->n_pos_args = A;
    sig->n_kwonly_args = K;
    sig->n_def_pos_args = D;
    return p;
}

// Reads the size bytes at `p`; returns the address after them (the code info).
inline const uint8_t *ks_bc_decode_size(const uint8_t *p, size_t *n_info, size_t *n_cell) {
    size_t info = 0, cell = 0;
    uint8_t z;
    unsigned n = 0;
    do {
        z = *p++;
        info |= size_t((z >> 1) & 0x3F) << (6 * n);
        cell |= size_t(z & 1) << n;
        n++;
    } while (z & 0x80);
    *n_info = info;
    *n_cell = cell;
    return p;
}

// Writes the encodings into `out` (when not null); each returns its length in bytes.
size_t ks_bc_encode_signature(uint8_t *out, const ks_bc_signature_t *sig);
size_t ks_bc_encode_size(uint8_t *out, size_t n_info, size_t n_cell);
constexpr size_t KS_BC_SIGNATURE_MAX_BYTES = 16;
constexpr size_t KS_BC_SIZE_MAX_BYTES = 8;

// Every part of a function's data, found by walking its prelude.
struct ks_bc_prelude_t {
    ks_bc_signature_t sig;
    size_t n_info;               // bytes of code info
    size_t n_cell;               // entries of the cell list
    const uint8_t *code_info;    // the simple name's index, then the parameter names
    const uint8_t *arg_names;    // n_pos_args + n_kwonly_args var-uint qstr indices
    const uint8_t *line_info;    // the line-number table ...
    const uint8_t *line_info_top;  // ... up to here (= code_info + n_info)
    const uint8_t *cells;        // n_cell slot numbers
    const uint8_t *bytecode;     // the first instruction
    size_t simple_name_index;    // index into the module's qstr table
};

void ks_bc_decode_prelude(const uint8_t *fun_data, ks_bc_prelude_t *prelude);

// The first instruction of a function's data.
const uint8_t *ks_bc_get_bytecode_start(const uint8_t *fun_data);

// The source line of the instruction at `offset` bytes from the first instruction.
size_t ks_bc_get_line(const uint8_t *line_info, const uint8_t *line_info_top, size_t offset);

// Line-number table entries: one byte 0LLBBBBB, or two bytes 1LLLBBBB LLLLLLLL.
constexpr size_t KS_BC_LINE_1_MAX_BYTES = 31;
constexpr size_t KS_BC_LINE_1_MAX_LINES = 3;
constexpr size_t KS_BC_LINE_2_MAX_BYTES = 15;
constexpr size_t KS_BC_LINE_2_MAX_LINES = 2047;
// Writes the next entry of a step of (bytes, lines) still to cover into out[0..1], takes
// what it covers off the two counts and returns its length (1 or 2).
size_t ks_bc_encode_line_entry(uint8_t *out, size_t *bytes, size_t *lines);
// All the entries covering a step, into `out` (when not null); returns the bytes written.
size_t ks_bc_encode_line_step(uint8_t *out, size_t bytes, size_t lines);

// ---- the frame ---------------------------------------------------------------------------------
// A block of the block stack: a try/except, try/finally or with handler.
struct ks_exc_stack_t {
    const uint8_t *handler;  // the handler's first instruction
    uintptr_t val_sp;        // value-stack pointer for the handler | KS_EXC_STACK_FINALLY
    ks_obj_t prev_exc;       // the exception its handler is handling, null until it runs
};
static_assert(sizeof(ks_exc_stack_t) == 3 * sizeof(void *), "a block is three words");

// Bit 1 of val_sp marks a finally-type block (finally or with); value slots are word
// aligned, so the bit is free.
constexpr uintptr_t KS_EXC_STACK_FINALLY = 2;
inline ks_obj_t *ks_exc_stack_sp(const ks_exc_stack_t *b) {
    return reinterpret_cast<ks_obj_t *>(b->val_sp & ~KS_EXC_STACK_FINALLY);
}
inline bool ks_exc_stack_is_finally(const ks_exc_stack_t *b) { return (b->val_sp & KS_EXC_STACK_FINALLY) != 0; }

struct ks_code_state_t {
    ks_obj_fun_bc_t *fun_bc;        // the function being run
    const uint8_t *ip;              // the instruction running (or next to run after a yield)
    ks_obj_t *sp;                   // the top value slot; state - 1 when the stack is empty
    uint16_t n_state;               // slots in state[]
    uint16_t exc_sp_idx;            // active blocks
    ks_obj_dict_t *old_globals;     // the caller's globals, put back when the frame ends
    ks_obj_t state[];               // n_state slots, then n_exc_stack blocks
};
static_assert(sizeof(ks_code_state_t) == 5 * sizeof(void *), "the frame header is five words");

// The bytes of a frame with its slots and blocks.
constexpr size_t ks_code_state_bytes(size_t n_state, size_t n_exc_stack) {
    return sizeof(ks_code_state_t) + n_state * sizeof(ks_obj_t) + n_exc_stack * sizeof(ks_exc_stack_t);
}

// The block stack, right after the slots.
inline ks_exc_stack_t *ks_code_state_exc_stack(ks_code_state_t *cs) {
    return reinterpret_cast<ks_exc_stack_t *>(cs->state + cs->n_state);
}

// Local slot `i` (in the compiler's numbering).
inline ks_obj_t *ks_code_state_local(ks_code_state_t *cs, size_t i) { return &cs->state[cs->n_state - 1 - i]; }

// ---- running a frame ------------------------------------------------------------------------------
typedef enum {
    KS_VM_RETURN_NORMAL = 0,     // the return value is at *sp
    KS_VM_RETURN_YIELD = 1,      // the yielded value is at *sp; ip, sp and the blocks are saved
    KS_VM_RETURN_EXCEPTION = 2,  // the exception is in state[0]
} ks_vm_return_kind_t;

// Runs the frame until it returns, yields or lets an exception escape. `inject_exc`, when
// not null, is raised at the current instruction before anything runs (a generator's
// throw and close); at a YIELD_FROM it goes to the delegate instead.
ks_vm_return_kind_t ks_execute_bytecode(ks_code_state_t *code_state, ks_obj_t inject_exc);

// The simple name of a function, from its code info.
qstr ks_bc_simple_name(const uint8_t *fun_data, const uint16_t *qstr_table);
