// Writing precompiled module files, for the simulator's cross-compiler: the module's tables
// and its raw-code tree in the layout the loader reads (py/persistentcode.h). Host only.
//
// Neither the raw codes nor the context record how long a function's data is or how many
// entries the tables and child lists have, so they are measured by walking the
// instructions: a function ends after the first unconditional transfer that no jump seen so
// far passes (anything after it is code no jump reaches, which the emitter only leaves
// behind an unreferenced label), and each table needs one entry past the highest index its
// operands use. What is not written is what no instruction can reach.
#include "py/persistentcode.h"

#ifdef QLN_HOST

#include <math.h>
#include <stdio.h>

#include "py/bc.h"
#include "py/gc.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/vstr.h"

namespace {

// ---- the byte stream ----------------------------------------------------------------------------

void write_bytes(const ks_print_t *print, const void *data, size_t len) {
    print->print_strn(print->data, static_cast<const char *>(data), len);
}

void write_byte(const ks_print_t *print, uint8_t b) { write_bytes(print, &b, 1); }

void write_uint(const ks_print_t *print, size_t v) {
    uint8_t buf[KS_BC_UINT_MAX_BYTES];
    write_bytes(print, buf, ks_bc_encode_uint(buf, v));
}

// A length, the bytes, and for str and bytes the terminating zero.
void write_text(const ks_print_t *print, const void *data, size_t len, bool terminated) {
    write_uint(print, len);
    write_bytes(print, data, len);
    if (terminated) {
        write_byte(print, 0);
    }
}

// ---- measuring ------------------------------------------------------------------------------------

struct extent_t {
    size_t n_qstr;  // one past the highest qstr index used by any function
    size_t n_obj;   // one past the highest constant index
};

void note_index(size_t *count, size_t index) {
    if (index >= *count) {
        *count = index + 1;
    }
}

// The length of a function's data (up to the end of its reachable code) and the number of
// children it refers to; notes the table indices it uses in `ext`.
size_t measure_fun_data(const uint8_t *fun_data, size_t *n_children, extent_t *ext) {
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(fun_data, &pr);
    note_index(&ext->n_qstr, pr.simple_name_index);
    const uint8_t *p = pr.arg_names;
    for (size_t i = 0; i < pr.sig.n_pos_args + pr.sig.n_kwonly_args; i++) {
        note_index(&ext->n_qstr, ks_bc_decode_uint(&p));
    }
    *n_children = 0;
    const uint8_t *top = fun_data + gc_nbytes(fun_data);  // function data is one heap block
    const uint8_t *ip = pr.bytecode;
    const uint8_t *reach = ip;  // the furthest jump target seen
    for (;;) {
        ks_bc_insn_t insn;
        ip = ks_bc_decode_insn(ip, &insn);
        KS_ASSERT(insn.info != nullptr && ip <= top && "compiled code ends in a transfer, within its block");
        switch (insn.info->form) {
            case KS_BC_FORM_QSTR: note_index(&ext->n_qstr, insn.arg); break;
            case KS_BC_FORM_OBJ: note_index(&ext->n_obj, insn.arg); break;
            case KS_BC_FORM_CHILD:
            case KS_BC_FORM_CHILD_BYTE: note_index(n_children, insn.arg); break;
            case KS_BC_FORM_JUMP_SIGNED:
            case KS_BC_FORM_JUMP_UNSIGNED:
            case KS_BC_FORM_JUMP_BYTE:
                if (insn.target > reach) {
                    reach = insn.target;
                }
                break;
            default: break;
        }
        if ((insn.info->flags & KS_BC_ENDS) && reach < ip) {
            return size_t(ip - fun_data);
        }
    }
}

// Notes the table indices of the whole tree under `fun_data`.
void measure_tree(const uint8_t *fun_data, ks_raw_code_t *const *children, extent_t *ext) {
    size_t n_children;
    measure_fun_data(fun_data, &n_children, ext);
    for (size_t i = 0; i < n_children; i++) {
        measure_tree(children[i]->fun_data, children[i]->children, ext);
    }
}

// ---- tables ------------------------------------------------------------------------------------------

void save_qstr(const ks_print_t *print, qstr q) {
    if (q < KS_QSTRnumber_of_static) {
        write_uint(print, q << 1 | 1);
        return;
    }
    size_t len;
    const uint8_t *data = qstr_data(q, &len);
    write_uint(print, len << 1);
    write_bytes(print, data, len);
    write_byte(print, 0);
}

// Nine significant digits bring every single-precision value back exactly.
void save_float_text(const ks_print_t *print, uint8_t type, ks_float_t real, ks_float_t imag) {
    char buf[48];
    int n;
    if (type == KS_KPY_OBJ_FLOAT) {
        n = snprintf(buf, sizeof(buf), "%.9g", double(real));
    } else if (real == 0 && !signbit(real)) {
        n = snprintf(buf, sizeof(buf), "%.9gj", double(imag));
    } else {
        n = snprintf(buf, sizeof(buf), "%.9g%+.9gj", double(real), double(imag));
    }
    write_byte(print, type);
    write_text(print, buf, size_t(n), false);
}

void save_obj(const ks_print_t *print, ks_obj_t o) {
    if (o == ks_const_none || o == ks_const_false || o == ks_const_true || o == ks_const_ellipsis) {
        write_byte(print, o == ks_const_none    ? KS_KPY_OBJ_NONE
                          : o == ks_const_false ? KS_KPY_OBJ_FALSE
                          : o == ks_const_true  ? KS_KPY_OBJ_TRUE
                                                : KS_KPY_OBJ_ELLIPSIS);
    } else if (ks_obj_is_str(o) || ks_obj_is_exact_type(o, &ks_type_bytes)) {
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(o, &len);
        write_byte(print, ks_obj_is_str(o) ? KS_KPY_OBJ_STR : KS_KPY_OBJ_BYTES);
        write_text(print, data, len, true);
    } else if (ks_obj_is_int(o)) {
        vstr_t text;
        ks_print_t text_print;
        vstr_init_print(&text, 16, &text_print);
        ks_obj_print_helper(&text_print, o, PRINT_REPR);
        write_byte(print, KS_KPY_OBJ_INT);
        write_text(print, text.buf, text.len, false);
        vstr_clear(&text);
    } else if (ks_obj_is_float(o)) {
        save_float_text(print, KS_KPY_OBJ_FLOAT, ks_obj_float_get(o), 0);
    } else if (ks_obj_is_exact_type(o, &ks_type_complex)) {
        ks_float_t real, imag;
        ks_obj_get_complex(o, &real, &imag);
        save_float_text(print, KS_KPY_OBJ_COMPLEX, real, imag);
    } else if (ks_obj_is_exact_type(o, &ks_type_tuple)) {
        size_t n;
        ks_obj_t *items;
        ks_obj_tuple_get(o, &n, &items);
        write_byte(print, KS_KPY_OBJ_TUPLE);
        write_uint(print, n);
        for (size_t i = 0; i < n; i++) {
            save_obj(print, items[i]);
        }
    } else {
        ks_raise_msg_varg(&ks_type_ValueError, KS_ERROR_TEXT("can't save constant of type %q"),
                          unsigned(ks_obj_get_type(o)->name));
    }
}

// ---- raw codes -------------------------------------------------------------------------------------

void save_raw_code(const ks_print_t *print, const uint8_t *fun_data, ks_raw_code_t *const *children) {
    extent_t unused = {0, 0};
    size_t n_children;
    size_t len = measure_fun_data(fun_data, &n_children, &unused);
    write_uint(print, len << KS_KPY_CODE_LEN_SHIFT | (n_children ? KS_KPY_CODE_HAS_CHILDREN : 0));
    write_bytes(print, fun_data, len);
    if (n_children) {
        write_uint(print, n_children);
        for (size_t i = 0; i < n_children; i++) {
            KS_ASSERT(children[i]->kind == KS_CODE_BYTECODE && "every unit is compiled before it is saved");
            save_raw_code(print, children[i]->fun_data, children[i]->children);
        }
    }
}

}  // namespace

void ks_raw_code_save(const ks_compiled_module_t *cm, const ks_print_t *print) {
    const ks_module_constants_t *constants = &cm->context->constants;
    extent_t ext = {1, 0};  // qstr 0, the source file, is always there
    measure_tree(cm->rc->fun_data, cm->rc->children, &ext);

    const uint8_t header[4] = {KS_KPY_MAGIC, KS_KPY_VERSION, KS_KPY_SUB_VERSION, KS_KPY_SMALL_INT_BITS};
    write_bytes(print, header, sizeof(header));
    write_uint(print, ext.n_qstr);
    write_uint(print, ext.n_obj);
    for (size_t i = 0; i < ext.n_qstr; i++) {
        save_qstr(print, constants->qstr_table[i]);
    }
    for (size_t i = 0; i < ext.n_obj; i++) {
        save_obj(print, constants->obj_table[i]);
    }
    save_raw_code(print, cm->rc->fun_data, cm->rc->children);
}

#endif
