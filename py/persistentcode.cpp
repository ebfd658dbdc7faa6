// Loading precompiled module files: the header checks, the qstr and constant tables, and the
// raw-code tree, read byte by byte through a reader (layout in py/persistentcode.h).
//
// Nothing read is trusted to be in range: a var-uint longer than four groups (28 bits, more
// than any count on the board), a text too long for an interned string, an unknown entry
// type or code kind, a prelude that does not fit its function data and the end of the input
// in mid-file are all the same ValueError, raised before anything is indexed with the value.
// Sizes up to 28 bits cannot wrap an allocation's byte count; a size the heap cannot meet
// is its MemoryError. Nested tuples and raw codes recurse under the native stack check.
// The instructions are checked once, at load time (below), so running them costs nothing.
#include "py/persistentcode.h"

#include "py/bc.h"
#include "py/malloc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/stackctrl.h"
#include "py/vstr.h"

namespace {

constexpr unsigned MAX_UINT_GROUPS = 4;
// The longest prelude fields the loader decodes: within these, every bit of the signature
// and size encodings lands inside a word (py/bc.h).
constexpr size_t MAX_SIGNATURE_BYTES = 14;
constexpr size_t MAX_SIZE_BYTES = 5;

[[noreturn]] void raise_incompatible(void) { ks_raise_ValueError(KS_ERROR_TEXT("incompatible .kpy file")); }

struct loader_t {
    ks_reader_t *reader;
    size_t n_qstr;  // entries of the module's qstr table: the bound of every name index
    size_t n_obj;   // entries of its constant table
    vstr_t text;    // the bytes of the entry being read
};

// ---- the byte stream ----------------------------------------------------------------------------

uint8_t read_byte(loader_t *ld) {
    uint32_t b = ld->reader->readbyte(ld->reader->data);
    if (b == KS_READER_EOF) {
        raise_incompatible();  // the file ends in mid-entry
    }
    return uint8_t(b);
}

size_t read_uint(loader_t *ld) {
    size_t v = 0;
    for (unsigned n = 0; n < MAX_UINT_GROUPS; n++) {
        uint8_t b = read_byte(ld);
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            return v;
        }
    }
    raise_incompatible();
}

// `len` bytes into ld->text, then the terminating zero byte when `terminated`.
void read_text(loader_t *ld, size_t len, bool terminated) {
    vstr_reset(&ld->text);
    char *p = vstr_add_len(&ld->text, len);
    for (size_t i = 0; i < len; i++) {
        p[i] = char(read_byte(ld));
    }
    if (terminated && read_byte(ld) != 0) {
        raise_incompatible();
    }
}

// ---- header ----------------------------------------------------------------------------------------

void check_header(loader_t *ld) {
    uint8_t h[4];
    for (uint8_t &b : h) {
        b = read_byte(ld);
    }
    if (h[0] == KS_KPY_MAGIC_KESTREL) {
        ks_raise_ValueError(KS_ERROR_TEXT("Kestrel .kpy file; use Quillon kpy-cross"));
    }
    unsigned sub_version = h[2] & 0x3;
    unsigned arch = (h[2] >> 2) & 0x2F;
    if (h[0] != KS_KPY_MAGIC || h[1] != KS_KPY_VERSION || (arch != 0 && sub_version != KS_KPY_SUB_VERSION) ||
        h[3] > KS_KPY_SMALL_INT_BITS) {
        raise_incompatible();
    }
    if (arch != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("native code in .kpy unsupported"));
    }
    if (h[2] & 0x40) {
        raise_incompatible();
    }
}

// ---- tables ------------------------------------------------------------------------------------------

qstr load_qstr(loader_t *ld) {
    size_t l = read_uint(ld);
    if (l & 1) {
        size_t q = l >> 1;
        if (q >= KS_QSTRnumber_of_static) {
            raise_incompatible();
        }
        return q;
    }
    size_t len = l >> 1;
    if (len > QSTR_MAX_LEN) {
        raise_incompatible();  // no interned string is that long
    }
    read_text(ld, len, true);
    return qstr_from_strn(ld->text.buf, len);
}

ks_obj_t load_obj(loader_t *ld) {
    ks_cstack_check();  // tuples nest
    uint8_t type = read_byte(ld);
    switch (type) {
        case KS_KPY_OBJ_NONE: return ks_const_none;
        case KS_KPY_OBJ_FALSE: return ks_const_false;
        case KS_KPY_OBJ_TRUE: return ks_const_true;
        case KS_KPY_OBJ_ELLIPSIS: return ks_const_ellipsis;
        case KS_KPY_OBJ_TUPLE: {
            size_t n = read_uint(ld);
            ks_obj_t tuple = ks_obj_new_tuple(n, nullptr);
            ks_obj_t *items;
            ks_obj_tuple_get(tuple, &n, &items);
            for (size_t i = 0; i < n; i++) {
                items[i] = load_obj(ld);
            }
            return tuple;
        }
        default:
            break;
    }
    if (type < KS_KPY_OBJ_STR || type > KS_KPY_OBJ_COMPLEX) {
        raise_incompatible();
    }
    // The rest are a length and that many bytes of text.
    bool terminated = type == KS_KPY_OBJ_STR || type == KS_KPY_OBJ_BYTES;
    read_text(ld, read_uint(ld), terminated);
    const char *s = ld->text.buf;
    size_t len = ld->text.len;
    switch (type) {
        case KS_KPY_OBJ_STR: return ks_obj_new_str(s, len);
        case KS_KPY_OBJ_BYTES: return ks_obj_new_bytes(reinterpret_cast<const uint8_t *>(s), len);
        case KS_KPY_OBJ_INT: return ks_parse_num_integer(s, len, 10, nullptr);
        case KS_KPY_OBJ_FLOAT: return ks_parse_num_decimal(s, len, false, false, nullptr);
        default: return ks_parse_num_decimal(s, len, true, true, nullptr);
    }
}

// The module's two tables, in the block of ks_module_tables_new.
void load_tables(loader_t *ld, ks_module_context_t *context) {
    size_t n_qstr = read_uint(ld);
    size_t n_obj = read_uint(ld);
    ld->n_qstr = n_qstr;
    ld->n_obj = n_obj;
    ks_module_tables_t tables = ks_module_tables_new(n_qstr, n_obj);
    uint16_t *qstr_table = tables.qstr_table;
    ks_obj_t *obj_table = tables.obj_table;
    context->constants.qstr_table = qstr_table;
    context->constants.obj_table = obj_table;
    for (size_t i = 0; i < n_qstr; i++) {
        qstr_table[i] = uint16_t(load_qstr(ld));
    }
    for (size_t i = 0; i < n_obj; i++) {
        obj_table[i] = load_obj(ld);
    }
}

// ---- raw codes -------------------------------------------------------------------------------------

// Steps over one var-uint of data[..top) that must be a name index.
const uint8_t *skip_name_index(const loader_t *ld, const uint8_t *p, const uint8_t *top) {
    size_t v = 0;
    for (unsigned n = 0; n < MAX_UINT_GROUPS && p < top; n++) {
        uint8_t b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            if (v >= ld->n_qstr) {
                break;
            }
            return p;
        }
    }
    raise_incompatible();
}

// The end of a prelude field: the byte after the first one of data[..top) without bit 7.
const uint8_t *field_end(const uint8_t *p, const uint8_t *top, size_t max_bytes) {
    for (size_t n = 0; n < max_bytes && p < top; n++) {
        if (!(*p++ & 0x80)) {
            return p;
        }
    }
    raise_incompatible();
}

// Checks that the prelude of data[0..len) fits it (signature, sizes, the names in the code
// info, at least one instruction), so that decoding it never reads past the data; returns
// the scope flags of its signature.
uint16_t check_prelude(const loader_t *ld, const uint8_t *data, size_t len) {
    const uint8_t *top = data + len;
    const uint8_t *size_bytes = field_end(data, top, MAX_SIGNATURE_BYTES);
    const uint8_t *code_info = field_end(size_bytes, top, MAX_SIZE_BYTES);
    ks_bc_signature_t sig;
    ks_bc_decode_signature(data, &sig);
    size_t n_info, n_cell;
    ks_bc_decode_size(size_bytes, &n_info, &n_cell);
    size_t room = size_t(top - code_info);
    if (n_info > room || n_cell >= room - n_info) {
        raise_incompatible();
    }
    const uint8_t *info_top = code_info + n_info;
    const uint8_t *p = skip_name_index(ld, code_info, info_top);  // the simple name
    for (size_t i = 0; i < sig.n_pos_args + sig.n_kwonly_args; i++) {
        p = skip_name_index(ld, p, info_top);
    }
    return uint16_t(sig.scope_flags & KS_SCOPE_FLAG_PRELUDE_MASK);
}

// ---- the instructions ------------------------------------------------------------------------------
// Every operand is checked once here against what it indexes, so that the interpreter can
// trust the code as it trusts the compiler's: the opcode is known, operands lie within the
// data, name, constant and child indexes within their tables, local slots and the cell list
// within the frame, and every jump lands on the first byte of an instruction. The last
// instruction never falls through, so running cannot leave the data. Value-stack depths are
// the emitter's and are not re-derived.

struct code_bounds_t {
    const loader_t *ld;
    const uint8_t *start;  // the first instruction
    const uint8_t *top;    // the end of the function's data
    size_t n_state;
    size_t n_children;
};

// The operand bytes below `top`: a var-uint of at most four groups.
size_t operand_uint(const code_bounds_t &b, const uint8_t **p) {
    size_t v = 0;
    for (unsigned n = 0; n < MAX_UINT_GROUPS && *p < b.top; n++) {
        uint8_t byte = *(*p)++;
        v = (v << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) {
            return v;
        }
    }
    raise_incompatible();
}

uint8_t operand_byte(const code_bounds_t &b, const uint8_t **p) {
    if (*p >= b.top) {
        raise_incompatible();
    }
    return *(*p)++;
}

// A jump's offset, counted from the byte after it.
ptrdiff_t operand_jump(const code_bounds_t &b, const uint8_t **p, bool is_signed) {
    ptrdiff_t off = operand_byte(b, p);
    if (off & 0x80) {
        off = (off & 0x7F) | (ptrdiff_t(operand_byte(b, p)) << 7);
        return is_signed ? off - 0x4000 : off;
    }
    return is_signed ? off - 0x40 : off;
}

void check_below(size_t value, size_t bound) {
    if (value >= bound) {
        raise_incompatible();
    }
}

// The local slot an instruction names, if it names one.
bool names_local_slot(uint8_t op) {
    return (op >= KS_BC_LOAD_FAST_N && op <= KS_BC_DELETE_DEREF) ||
           (op >= KS_BC_LOAD_FAST_MULTI && op <= KS_BC_LAST_STORE_FAST_MULTI);
}

// Checks the instruction at `ip`, returns the address after it; a jump's target goes to
// `target` (null for none).
const uint8_t *check_insn(const code_bounds_t &b, const uint8_t *ip, const uint8_t **target) {
    uint8_t op = *ip++;
    const ks_bc_opcode_info_t *info = ks_bc_opcode_info(op);
    if (info == nullptr) {
        raise_incompatible();
    }
    *target = nullptr;
    size_t arg = 0;
    switch (info->form) {
        case KS_BC_FORM_NONE: break;
        case KS_BC_FORM_IN_OPCODE: arg = size_t(op - info->value); break;
        case KS_BC_FORM_QSTR: check_below(operand_uint(b, &ip), b.ld->n_qstr); break;
        case KS_BC_FORM_OBJ: check_below(operand_uint(b, &ip), b.ld->n_obj); break;
        case KS_BC_FORM_CHILD: check_below(operand_uint(b, &ip), b.n_children); break;
        case KS_BC_FORM_CHILD_BYTE:
            check_below(operand_uint(b, &ip), b.n_children);
            operand_byte(b, &ip);
            break;
        case KS_BC_FORM_UINT: arg = operand_uint(b, &ip); break;
        case KS_BC_FORM_SMALL_INT: operand_uint(b, &ip); break;  // any value is a value
        case KS_BC_FORM_JUMP_SIGNED:
        case KS_BC_FORM_JUMP_UNSIGNED: {
            ptrdiff_t off = operand_jump(b, &ip, info->form == KS_BC_FORM_JUMP_SIGNED);
            *target = ip + off;
            break;
        }
        case KS_BC_FORM_JUMP_BYTE: {
            ptrdiff_t off = operand_jump(b, &ip, true);
            *target = ip + off;
            operand_byte(b, &ip);
            break;
        }
    }
    if (names_local_slot(op)) {
        check_below(arg, b.n_state);
    }
    if (*target != nullptr && (*target < b.start || *target >= b.top)) {
        raise_incompatible();
    }
    return ip;
}

// Two walks: the first marks where instructions start (one bit a byte, in a block of the
// heap freed at the end), the second checks that every jump lands on a mark.
void check_code(const loader_t *ld, const uint8_t *fun_data, size_t len, size_t n_children) {
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(fun_data, &pr);
    code_bounds_t b = {ld, pr.bytecode, fun_data + len, pr.sig.n_state, n_children};
    for (size_t i = 0; i < pr.n_cell; i++) {
        check_below(pr.cells[i], b.n_state);
    }
    size_t n = size_t(b.top - b.start);
    uint8_t *starts = static_cast<uint8_t *>(m_malloc_unscanned((n + 7) / 8));  // zeroed
    const uint8_t *target, *last = b.start;
    for (const uint8_t *ip = b.start; ip < b.top;) {
        size_t at = size_t(ip - b.start);
        starts[at / 8] |= uint8_t(1u << (at % 8));
        last = ip;
        ip = check_insn(b, ip, &target);
    }
    if (!(ks_bc_opcode_info(*last)->flags & KS_BC_ENDS)) {
        raise_incompatible();
    }
    for (const uint8_t *ip = b.start; ip < b.top;) {
        ip = check_insn(b, ip, &target);
        size_t at = size_t(target - b.start);
        if (target != nullptr && !(starts[at / 8] & (1u << (at % 8)))) {
            raise_incompatible();
        }
    }
    m_free(starts);
}

ks_raw_code_t *load_raw_code(loader_t *ld) {
    ks_cstack_check();  // children nest
    size_t h = read_uint(ld);
    if ((h & KS_KPY_CODE_KIND_MASK) != 0) {
        raise_incompatible();
    }
    size_t len = h >> KS_KPY_CODE_LEN_SHIFT;
    uint8_t *fun_data = static_cast<uint8_t *>(m_malloc_unscanned(len));  // bytes only: not scanned
    for (size_t i = 0; i < len; i++) {
        fun_data[i] = read_byte(ld);
    }
    uint16_t scope_flags = check_prelude(ld, fun_data, len);
    ks_raw_code_t **children = nullptr;
    size_t n_children = 0;
    if (h & KS_KPY_CODE_HAS_CHILDREN) {
        n_children = read_uint(ld);
        children = m_new<ks_raw_code_t *>(n_children);
        for (size_t i = 0; i < n_children; i++) {
            children[i] = load_raw_code(ld);
        }
    }
    check_code(ld, fun_data, len, n_children);
    ks_raw_code_t *rc = ks_emit_glue_new_raw_code();
    ks_emit_glue_assign_bytecode(rc, fun_data, children, scope_flags);
    return rc;
}

// Closes the reader on the way out, normal or not.
struct reader_guard_t {
    nlr_jump_callback_node_t node;  // first, so the node's address is the record's
    ks_reader_t *reader;
};

void close_reader(void *ctx) {
    ks_reader_t *reader = static_cast<reader_guard_t *>(ctx)->reader;
    reader->close(reader->data);
}

}  // namespace

void ks_raw_code_load(ks_reader_t *reader, ks_compiled_module_t *cm) {
    reader_guard_t guard;
    guard.reader = reader;
    nlr_push_jump_callback(&guard.node, close_reader);
    loader_t ld;
    ld.reader = reader;
    ld.n_qstr = 0;
    ld.n_obj = 0;
    vstr_init(&ld.text, 16);
    check_header(&ld);
    load_tables(&ld, cm->context);
    cm->rc = load_raw_code(&ld);
    vstr_clear(&ld.text);
    nlr_pop_jump_callback(true);
}

void ks_raw_code_load_file(qstr filename, ks_compiled_module_t *cm) {
    ks_reader_t reader;
    ks_reader_new_file(&reader, filename);
    ks_raw_code_load(&reader, cm);
}
