// The bytecode's encodings in both directions: var-uints and signed small integers, the
// packed signature and size bytes, the line-number table, and the walk over a function's
// prelude that finds its parts. The decoders that run per call or per instruction are
// inline in py/bc.h; what is here runs once per compiled unit or once per traceback entry.
#include "py/bc.h"

// Produces and reads back the byte layout that the inline decoders in py/bc.h expect, so a change
// to a bit position here needs the same change there. Most encoders accept a null `out` to measure
// a length before writing. The line-table encoder splits a step into entries, and ks_bc_get_line
// replays them by adding up bytes and lines. The prelude functions rely on the signature and size
// bytes being self-terminating, then use n_info and n_cell to jump over the rest.
size_t ks_bc_encode_uint(uint8_t *out, size_t v) {
    uint8_t buf[KS_BC_UINT_MAX_BYTES];
    size_t n = 0;
    do {
        buf[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    if (out) {
        // Groups were collected lowest first, so they are reversed here: 300 gives 0x2C, 0x02 and
        // is written as 0x82 0x2C.
        for (size_t i = 0; i < n; i++) {
            out[i] = uint8_t(buf[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
        }
    }
    return n;
}

size_t ks_bc_encode_small_int(uint8_t *out, ks_int_t v) {
    // Groups of 7 bits, least significant first, until what is left is only sign bits.
    uint8_t buf[KS_BC_UINT_MAX_BYTES + 1];
    size_t n = 0;
    ks_int_t rest = v;
    do {
        buf[n++] = uint8_t(rest & 0x7F);
        rest >>= 7;
    } while (rest != 0 && rest != -1);
    // The decoder takes its sign from bit 6 of the top group: add a group when it disagrees.
    bool top_negative = (buf[n - 1] & 0x40) != 0;
    // 64 fits one group, 0x40, but would decode as negative, so it becomes 0x80 0x40; likewise -65
    // becomes 0xFF 0x3F.
    if (v >= 0 && top_negative) {
        buf[n++] = 0x00;
    } else if (v < 0 && !top_negative) {
        buf[n++] = 0x7F;
    }
    if (out) {
        for (size_t i = 0; i < n; i++) {
            out[i] = uint8_t(buf[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
        }
    }
    return n;
}

size_t ks_bc_encode_signature(uint8_t *out, const ks_bc_signature_t *sig) {
    // n_state is stored minus one, so it must be at least 1 or the subtraction wraps.
    size_t S = sig->n_state - 1, E = sig->n_exc_stack, F = sig->scope_flags, A = sig->n_pos_args,
           K = sig->n_kwonly_args, D = sig->n_def_pos_args;
    uint8_t buf[KS_BC_SIGNATURE_MAX_BYTES];
    size_t n = 0;
    buf[n++] = uint8_t(((S & 0xF) << 3) | ((E & 1) << 2) | (A & 3));
    S >>= 4;
    E >>= 1;
    A >>= 2;
    while ((S | E | F | A | K | D) != 0 && n < KS_BC_SIGNATURE_MAX_BYTES) {
        // The continuation bit goes on the previous byte only once another is known to follow.
        // With n_state 20 and 3 positional arguments, 0x1B becomes 0x9B and 0x10 follows.
        buf[n - 1] |= 0x80;
        buf[n++] = uint8_t(((F & 1) << 6) | ((S & 3) << 4) | ((K & 1) << 3) | ((A & 1) << 2) | ((E & 1) << 1) | (D & 1));
        S >>= 2;
        E >>= 1;
        F >>= 1;
        A >>= 1;
        K >>= 1;
        D >>= 1;
    }
    if (out) {
        for (size_t i = 0; i < n; i++) {
            out[i] = buf[i];
        }
    }
    return n;
}

size_t ks_bc_encode_size(uint8_t *out, size_t n_info, size_t n_cell) {
    size_t n = 0;
    do {
        // Each byte carries six bits of n_info and one of n_cell: 100 and 2 encode as 0xC8 0x03.
        uint8_t z = uint8_t(((n_info & 0x3F) << 1) | (n_cell & 1));
        n_info >>= 6;
        n_cell >>= 1;
        if (n_info | n_cell) {
            z |= 0x80;
        }
        if (out) {
            out[n] = z;
        }
        n++;
    } while (n_info | n_cell);
    return n;
}

size_t ks_bc_encode_line_entry(uint8_t *out, size_t *bytes_left, size_t *lines_left) {
    size_t bytes = *bytes_left, lines = *lines_left;
    // Up to 6 lines fit in two one-byte entries, no longer than the two-byte form, which cannot
    // hold more than 15 bytes anyway.
    if (lines <= 6 || bytes > KS_BC_LINE_2_MAX_BYTES) {
        size_t b = bytes < KS_BC_LINE_1_MAX_BYTES ? bytes : KS_BC_LINE_1_MAX_BYTES;
        size_t l = 0;
        // Lines go only with the entry that finishes the bytes, or the reader would advance the
        // line too early. 40 bytes and 2 lines give 0x1F, then 0x49.
        if (b == bytes) {
            l = lines < KS_BC_LINE_1_MAX_LINES ? lines : KS_BC_LINE_1_MAX_LINES;
        }
        out[0] = uint8_t((l << 5) | b);
        *bytes_left = bytes - b;
        *lines_left = lines - l;
        return 1;
    }
    size_t l = lines < KS_BC_LINE_2_MAX_LINES ? lines : KS_BC_LINE_2_MAX_LINES;
    // 10 bytes and 300 lines give 0x9A 0x2C; lines beyond 2047 are left for further entries with
    // zero bytes.
    out[0] = uint8_t(0x80 | ((l >> 8) << 4) | bytes);
    out[1] = uint8_t(l & 0xFF);
    *bytes_left = 0;
    *lines_left = lines - l;
    return 2;
}

size_t ks_bc_encode_line_step(uint8_t *out, size_t bytes, size_t lines) {
    size_t n = 0;
    while (bytes > 0 || lines > 0) {
        // The entry encoder always writes, so it gets a scratch buffer even when only measuring.
        uint8_t entry[2];
        size_t len = ks_bc_encode_line_entry(entry, &bytes, &lines);
        for (size_t i = 0; i < len; i++, n++) {
            if (out) {
                out[n] = entry[i];
            }
        }
    }
    return n;
}

size_t ks_bc_get_line(const uint8_t *p, const uint8_t *top, size_t offset) {
    size_t line = 1, at = 0;
    while (p < top) {
        size_t b, l;
        if ((*p & 0x80) == 0) {
            b = *p & 0x1F;
            l = *p >> 5;
            p += 1;
        } else {
            if (p + 1 >= top) {
                break;  // a cut-off entry ends the table
            }
            b = *p & 0x0F;
            l = (size_t((*p >> 4) & 7) << 8) | p[1];
            p += 2;
        }
        if (at + b > offset) {
            break;
        }
        at += b;
        line += l;
    }
    return line;
}

void ks_bc_decode_prelude(const uint8_t *fun_data, ks_bc_prelude_t *pr) {
    const uint8_t *p = ks_bc_decode_signature(fun_data, &pr->sig);
    p = ks_bc_decode_size(p, &pr->n_info, &pr->n_cell);
    pr->code_info = p;
    // n_info counts from the simple name, so this must be computed before decoding moves p.
    pr->line_info_top = p + pr->n_info;
    pr->simple_name_index = ks_bc_decode_uint(&p);
    pr->arg_names = p;
    // Names are variable-length, so the line table can only be found by stepping over each one.
    for (size_t i = 0; i < pr->sig.n_pos_args + pr->sig.n_kwonly_args; i++) {
        p = ks_bc_skip_uint(p);
    }
    pr->line_info = p;
    pr->cells = pr->line_info_top;
    pr->bytecode = pr->cells + pr->n_cell;
}

const uint8_t *ks_bc_get_bytecode_start(const uint8_t *fun_data) {
    ks_bc_signature_t sig;
    size_t n_info, n_cell;
    const uint8_t *p = ks_bc_decode_signature(fun_data, &sig);
    p = ks_bc_decode_size(p, &n_info, &n_cell);
    // Cell entries are one byte each, so n_cell is also their size in bytes.
    return p + n_info + n_cell;
}

qstr ks_bc_simple_name(const uint8_t *fun_data, const uint16_t *qstr_table) {
    ks_bc_signature_t sig;
    size_t n_info, n_cell;
    const uint8_t *p = ks_bc_decode_signature(fun_data, &sig);
    p = ks_bc_decode_size(p, &n_info, &n_cell);
    return qstr_table[ks_bc_decode_uint(&p)];
}
