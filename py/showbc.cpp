// The disassembler: decodes instructions by the operand forms of the opcode table and
// prints them, for tests that check what the emitter wrote and for debugging. Host only.
#include "py/showbc.h"

#ifdef QLN_HOST

// Turns bytecode back into readable text, one instruction at a time. The decoder looks the opcode
// up in the opcode table, and the operand form found there decides how many bytes follow and which
// field of the result they fill. The printer decodes the prelude first, because that yields the
// argument names, the cells, the line table and the start of the code. It then calls the decoder
// in a loop, continuing at the address each call returns. An unknown opcode takes up one byte and
// leaves the info pointer null, so callers must test it before using the name or form.
const uint8_t *ks_bc_decode_insn(const uint8_t *ip, ks_bc_insn_t *insn) {
    const uint8_t *start = ip;
    *insn = {};
    insn->op = *ip++;
    insn->info = ks_bc_opcode_info(insn->op);
    if (insn->info) {
        switch (insn->info->form) {
            case KS_BC_FORM_NONE: break;
            // The operand is the distance from the first opcode of the group: with a table value
            // of 0x80, opcode 0x83 gives 3.
            case KS_BC_FORM_IN_OPCODE: insn->arg = size_t(insn->op - insn->info->value); break;
            case KS_BC_FORM_QSTR:
            case KS_BC_FORM_OBJ:
            case KS_BC_FORM_CHILD:
            case KS_BC_FORM_UINT: insn->arg = ks_bc_decode_uint(&ip); break;
            case KS_BC_FORM_SMALL_INT: insn->small_int = ks_bc_decode_small_int(&ip); break;
            case KS_BC_FORM_JUMP_SIGNED: {
                ptrdiff_t off = ks_bc_decode_jump_signed(&ip);
                // The decoder has already moved ip past the offset, so the jump counts from the
                // byte after it.
                insn->target = ip + off;
                break;
            }
            case KS_BC_FORM_JUMP_UNSIGNED: {
                size_t off = ks_bc_decode_jump_unsigned(&ip);
                // An unsigned offset can only lead forward.
                insn->target = ip + off;
                break;
            }
            case KS_BC_FORM_CHILD_BYTE:
                insn->arg = ks_bc_decode_uint(&ip);
                insn->extra = *ip++;
                break;
            case KS_BC_FORM_JUMP_BYTE: {
                ptrdiff_t off = ks_bc_decode_jump_signed(&ip);
                // Taken before the extra byte is read, so the base is that byte's address, not the
                // next instruction: with the extra byte at 13, an offset of 5 leads to 18.
                insn->target = ip + off;
                insn->extra = *ip++;
                break;
            }
        }
    }
    insn->length = size_t(ip - start);
    return ip;
}

// Without a table the index is printed as q and its number, so output is possible before names are
// resolved.
static void print_qstr_index(const ks_print_t *print, size_t idx, const uint16_t *qstr_table) {
    if (qstr_table) {
        ks_printf(print, " %s", qstr_str(qstr_table[idx]));
    } else {
        ks_printf(print, " q%u", unsigned(idx));
    }
}

void ks_bc_print_fun_data(const ks_print_t *print, const uint8_t *fun_data, size_t len, const uint16_t *qstr_table) {
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(fun_data, &pr);
    ks_printf(print, "n_state %u n_exc_stack %u flags 0x%02x args %u/%u/%u n_info %u n_cell %u\n",
              unsigned(pr.sig.n_state), unsigned(pr.sig.n_exc_stack), unsigned(pr.sig.scope_flags),
              unsigned(pr.sig.n_pos_args), unsigned(pr.sig.n_kwonly_args), unsigned(pr.sig.n_def_pos_args),
              unsigned(pr.n_info), unsigned(pr.n_cell));
    ks_print_str(print, "name");
    print_qstr_index(print, pr.simple_name_index, qstr_table);
    ks_print_str(print, "\nargs");
    // The names are variable-length numbers stored back to back, positional before keyword-only,
    // so they must be read in order.
    const uint8_t *p = pr.arg_names;
    for (size_t i = 0; i < pr.sig.n_pos_args + pr.sig.n_kwonly_args; i++) {
        print_qstr_index(print, ks_bc_decode_uint(&p), qstr_table);
    }
    ks_print_str(print, "\ncells");
    for (size_t i = 0; i < pr.n_cell; i++) {
        ks_printf(print, " %u", unsigned(pr.cells[i]));
    }
    ks_print_str(print, "\n");
    // len counts from the start of the prelude, not from the first instruction.
    const uint8_t *end = fun_data + len;
    for (const uint8_t *ip = pr.bytecode; ip < end;) {
        ks_bc_insn_t insn;
        const uint8_t *next = ks_bc_decode_insn(ip, &insn);
        size_t offset = size_t(ip - pr.bytecode);
        ks_printf(print, "%4u line %u ", unsigned(offset), unsigned(ks_bc_get_line(pr.line_info, pr.line_info_top, offset)));
        if (!insn.info) {
            ks_printf(print, "invalid 0x%02x\n", unsigned(insn.op));
            ip = next;
            // Skips the shared newline and advance below, which is why this branch does both
            // itself.
            continue;
        }
        ks_print_str(print, insn.info->name);
        switch (insn.info->form) {
            case KS_BC_FORM_NONE: break;
            case KS_BC_FORM_QSTR: print_qstr_index(print, insn.arg, qstr_table); break;
            case KS_BC_FORM_SMALL_INT: ks_printf(print, " %d", int(insn.small_int)); break;
            case KS_BC_FORM_IN_OPCODE:
                if (insn.op >= KS_BC_LOAD_CONST_SMALL_INT_MULTI && insn.op <= KS_BC_LAST_LOAD_CONST_SMALL_INT_MULTI) {
                    // Subtracting as int lets opcodes below the bias print negative values: one
                    // below it gives -1.
                    ks_printf(print, " %d", int(insn.op) - KS_BC_SMALL_INT_MULTI_BIAS);
                } else {
                    ks_printf(print, " %u", unsigned(insn.arg));
                }
                break;
            case KS_BC_FORM_CHILD_BYTE: ks_printf(print, " %u %u", unsigned(insn.arg), unsigned(insn.extra)); break;
            case KS_BC_FORM_JUMP_SIGNED:
            // Same base as the offset column, so a target can be looked up there directly.
            case KS_BC_FORM_JUMP_UNSIGNED: ks_printf(print, " ->%u", unsigned(insn.target - pr.bytecode)); break;
            case KS_BC_FORM_JUMP_BYTE:
                ks_printf(print, " ->%u 0x%02x", unsigned(insn.target - pr.bytecode), unsigned(insn.extra));
                break;
            default: ks_printf(print, " %u", unsigned(insn.arg)); break;
        }
        ks_print_str(print, "\n");
        ip = next;
    }
}

#endif
