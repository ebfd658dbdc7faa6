// A bytecode disassembler for tests and debugging (host builds only): decodes one
// instruction at a time from the opcode table, and prints a function's prelude and code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/print.h"

#ifdef QLN_HOST

// One decoded instruction.
struct ks_bc_insn_t {
    const ks_bc_opcode_info_t *info;  // null for an invalid opcode
    uint8_t op;
    size_t arg;              // the var-uint, index or in-opcode operand
    ks_int_t small_int;      // LOAD_CONST_SMALL_INT's value
    const uint8_t *target;   // a jump's target
    uint8_t extra;           // the byte after MAKE_CLOSURE's child or UNWIND_JUMP's jump
    size_t length;           // bytes, opcode included
};

// Decodes the instruction at `ip`; returns the address after it.
const uint8_t *ks_bc_decode_insn(const uint8_t *ip, ks_bc_insn_t *insn);

// Prints the prelude and one line per instruction ("  offset NAME operand"); names come from
// `qstr_table` when it is not null, else indexes are printed.
void ks_bc_print_fun_data(const ks_print_t *print, const uint8_t *fun_data, size_t len, const uint16_t *qstr_table);

#endif
