// Argument checks of built-in functions: the arity check against a signature word, and
// the parser that fills one cell per parameter descriptor from positional values and a
// keyword map.
#include "py/runtime.h"

// Validates what a caller passed to a built-in before its body uses the values. The arity check
// works only on counts, against a word holding a keyword bit at bit 0, the maximum in bits 1 to 16
// and the minimum above. The parser walks the descriptors in order, sends each given value through
// convert_arg, and counts what it consumed; leftovers are detected by comparing those counts with
// what was given. The array entry point only wraps trailing key/value pairs in a map and hands
// over to the parser.
void ks_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    if (n_kw != 0 && !(sig & 1)) {
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    size_t n_min = sig >> 17, n_max = (sig >> 1) & 0xFFFF;
    if (n_min == n_max) {
        if (n_args != n_min) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                    int(n_min), int(n_args));
        }
    } else if (n_args < n_min) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function missing %d required positional arguments"),
                                int(n_min - n_args));
    } else if (n_args > n_max) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function expected at most %d arguments, got %d"), int(n_max),
                                int(n_args));
    }
}

static void convert_arg(const ks_arg_t *arg, ks_obj_t given, ks_arg_val_t *out) {
    switch (arg->flags & KS_ARG_KIND_MASK) {
        case KS_ARG_BOOL: out->u_bool = ks_obj_is_true(given); break;
        case KS_ARG_INT: out->u_int = ks_obj_get_int(given); break;
        default: out->u_obj = given; break;
    }
}

// After the loop found fewer keywords than the map holds: name the first one that matches
// no parameter from n_pos on (which also catches one repeating a positional parameter).
[[noreturn]] static void raise_bad_keyword(size_t n_pos, const ks_map_t *kws, size_t n_allowed,
                                           const ks_arg_t *allowed) {
    // With parameters (a, b), one positional value and keyword a=, the inner loop starts at b, so
    // a matches nothing and is the one named.
    for (size_t pos = 0; pos < kws->alloc; pos++) {
        if (!ks_map_slot_is_filled(kws, pos)) {
            continue;
        }
        ks_obj_t key = kws->table[pos].key;
        bool matched = false;
        for (size_t i = n_pos; i < n_allowed && !matched; i++) {
            matched = KS_OBJ_NEW_QSTR(allowed[i].qst) == key;
        }
        if (!matched) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"),
                                    unsigned(KS_OBJ_QSTR_VALUE(key)));
        }
    }
    // Reached when every key matches a parameter yet the counts differ, as when the table holds
    // the same key twice: the parser's lookup counts it once.
    ks_raise_TypeError(KS_ERROR_TEXT("extra keyword arguments given"));
}

void ks_arg_parse_all(size_t n_pos, const ks_obj_t *pos, ks_map_t *kws, size_t n_allowed, const ks_arg_t *allowed,
                      ks_arg_val_t *out_vals) {
    size_t pos_found = 0, kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        ks_obj_t given;
        if (i < n_pos) {
            if (allowed[i].flags & KS_ARG_KW_ONLY) {
                ks_raise_TypeError(KS_ERROR_TEXT("extra positional arguments given"));
            }
            given = pos[i];
            pos_found++;
        } else {
            // A null map means no keywords, so parameters past n_pos fall back to their defaults
            // or fail as required.
            ks_map_elem_t *kw = kws ? ks_map_lookup(kws, KS_OBJ_NEW_QSTR(allowed[i].qst), KS_MAP_LOOKUP) : nullptr;
            if (kw == nullptr) {
                if (allowed[i].flags & KS_ARG_REQUIRED) {
                    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' argument required"), unsigned(allowed[i].qst));
                }
                // The default must therefore already sit in the union member that the descriptor's
                // kind selects.
                out_vals[i] = allowed[i].defval;  // defaults are not converted
                continue;
            }
            given = kw->value;
            kws_found++;
        }
        convert_arg(&allowed[i], given, &out_vals[i]);
    }
    // The loop stops at n_allowed: three values for two parameters leave pos_found at 2.
    if (pos_found < n_pos) {
        ks_raise_TypeError(KS_ERROR_TEXT("extra positional arguments given"));
    }
    // By now every out_vals cell has been written, even if the call is then rejected.
    if (kws && kws_found < kws->used) {
        raise_bad_keyword(n_pos, kws, n_allowed, allowed);
    }
}

void ks_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ks_obj_t *args, size_t n_allowed,
                               const ks_arg_t *allowed, ks_arg_val_t *out_vals) {
    ks_map_t kw_args;
    // The pairs start right after the n_pos positional values.
    ks_map_init_fixed_table(&kw_args, n_kw, args + n_pos);
    ks_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}
