// The generic object operations: type of a word, truth, equality, length, numeric
// conversions, indexing, subscripting, buffers, printing, identity and protocols.
// Each dispatches through the type record's slots; a slot's null answer means
// "unsupported" and turns into the TypeError of the operation here.
#include "py/obj.h"

#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/seam.h"

// ---- the type of a word -------------------------------------------------------------------

// Interned strings and immediates, indexed by bits 4..3 of the word.
static const ks_obj_type_t *const immediate_types[4] = {&ks_type_str, &ks_type_NoneType, &ks_type_str, &ks_type_bool};

// The order of the tests matters: a small integer may have any other low bits, and the float test
// is what remains after the rest fail. KS_OBJ_NULL and KS_OBJ_SENTINEL both pass as pointers, so a
// caller must rule them out first or the type is read from an address that holds no object.
const ks_obj_type_t *ks_obj_get_type(ks_obj_t o) {
    if (ks_obj_is_small_int(o)) {
        return &ks_type_int;
    }
    if (ks_obj_is_obj(o)) {
        return KS_OBJ_TO_PTR<ks_obj_base_t>(o)->type;
    }
    if (ks_obj_is_qstr(o) || ks_obj_is_immediate_obj(o)) {
        // Bit 3 tells immediates from interned strings and bit 4 is the lowest bit of the payload.
        // None, 0x0E, gives 1; False, 0x1E, gives 3; True, 0x3E, gives 7, masked to 3. An interned
        // string gives 0 or 2 by the parity of its qstr, so both entries are str.
        return immediate_types[(o >> 3) & 3];
    }
    return &ks_type_float;
}

qstr ks_obj_get_type_qstr(ks_obj_t o) { return ks_obj_get_type(o)->name; }

const char *ks_obj_get_type_str(ks_obj_t o) { return qstr_str(ks_obj_get_type_qstr(o)); }

// ---- truth ---------------------------------------------------------------------------------

bool ks_obj_is_true(ks_obj_t o) {
    // The named words are settled by comparison, before any type record is read.
    if (o == ks_const_false || o == ks_const_none) {
        return false;
    }
    if (o == ks_const_true) {
        return true;
    }
    if (ks_obj_is_small_int(o)) {
        return KS_OBJ_SMALL_INT_VALUE(o) != 0;
    }
    const ks_obj_type_t *type = ks_obj_get_type(o);
    // The type's own truth answer comes first; a null answer only means that it has none, and the
    // length is tried next.
    if (KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        ks_obj_t result = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_BOOL, o);
        if (result != KS_OBJ_NULL) {
            // Only the True word counts as true here, so a slot must answer with a bool and not
            // with some other truthy object.
            return result == ks_const_true;
        }
    }
    ks_obj_t len = ks_obj_len_maybe(o);
    if (len != KS_OBJ_NULL) {
        // Compares whole words: a length of 0 is the small integer word 1, not the word 0.
        return len != KS_OBJ_NEW_SMALL_INT(0);
    }
    // An object with neither a truth answer nor a length is true.
    return true;
}

// ---- equality ------------------------------------------------------------------------------

// One equality pass: asks `x`'s type, when it may be asked about `y`.
static ks_obj_t equality_pass(ks_binary_op_t op, ks_obj_t x, ks_obj_t y, ks_obj_t equal, ks_obj_t different) {
    // A null result means that this type cannot answer, which leaves the caller free to ask the
    // other operand's type.
    const ks_obj_type_t *type = ks_obj_get_type(x);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        return KS_OBJ_NULL;
    }
    // Without the any-type flag a slot is only handed a `y` of exactly its own type, so it may
    // read `y` as its own record without checking.
    if (!(type->flags & KS_TYPE_FLAG_EQ_ANY_TYPE) && ks_obj_get_type(y) != type) {
        return KS_OBJ_NULL;
    }
    ks_binary_op_fun_t binary_op = KS_OBJ_TYPE_GET_SLOT(type, binary_op);
    // A type with its own != is asked that first; if it declines, the answer is derived from ==
    // below.
    if (op == KS_BINARY_OP_NOT_EQUAL && (type->flags & KS_TYPE_FLAG_HAS_NE_OP)) {
        ks_obj_t r = binary_op(KS_BINARY_OP_NOT_EQUAL, x, y);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    ks_obj_t r = binary_op(KS_BINARY_OP_EQUAL, x, y);
    if (r == KS_OBJ_NULL || op == KS_BINARY_OP_EQUAL) {
        return r;  // an __eq__ answer is passed through unchanged
    }
    // Reached only for !=. The caller has already swapped the two words for that operator, so a
    // true == answer returns `equal`, which is then False.
    return ks_obj_is_true(r) ? equal : different;
}

ks_obj_t ks_obj_equal_not_equal(ks_binary_op_t op, ks_obj_t a, ks_obj_t b) {
    ks_obj_t equal = op == KS_BINARY_OP_EQUAL ? ks_const_true : ks_const_false;
    ks_obj_t different = op == KS_BINARY_OP_EQUAL ? ks_const_false : ks_const_true;

    if (a == b && (ks_obj_is_small_int(a) || !(ks_obj_get_type(a)->flags & KS_TYPE_FLAG_IDENTITY_NOT_EQUAL))) {
        return equal;
    }
    bool try_a = true;
    if (ks_obj_is_str(a)) {
        if (ks_obj_is_str(b)) {
            return ks_obj_str_equal(a, b) ? equal : different;
        }
        try_a = false;
    } else if (ks_obj_is_small_int(a)) {
        if (ks_obj_is_small_int(b)) {
            return different;
        }
        try_a = false;
    }
    // Containers compare their items through here, so nesting (or a container holding
    // itself) recurses on the native stack.
    ks_cstack_check();
    if (try_a) {
        ks_obj_t r = equality_pass(op, a, b, equal, different);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    ks_obj_t r = equality_pass(op, b, a, equal, different);
    if (r != KS_OBJ_NULL) {
        return r;
    }
    return a == b ? equal : different;
}

bool ks_obj_equal(ks_obj_t a, ks_obj_t b) {
    return ks_obj_is_true(ks_obj_equal_not_equal(KS_BINARY_OP_EQUAL, a, b));
}

// ---- calls and lengths -------------------------------------------------------------------------

bool ks_obj_is_callable(ks_obj_t o) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // For instances of user classes the call slot alone does not settle the question, so the
    // instance itself is asked.
    if (type->flags & KS_TYPE_FLAG_USER_CLASS) {
        return ks_obj_instance_is_callable(o);
    }
    return true;
}

// Returns the length as an object word, or KS_OBJ_NULL when the type has no length; it raises
// nothing of its own, which lets the truth test use it as a probe. Exact bytes objects are
// answered without going through the slot.
ks_obj_t ks_obj_len_maybe(ks_obj_t o) {
    if (ks_obj_is_exact_type(o, &ks_type_bytes)) {
        size_t len;
        ks_obj_str_get_data(o, &len);
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(len));
    }
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return KS_OBJ_NULL;
    }
    return KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_LEN, o);
}

ks_obj_t ks_obj_len(ks_obj_t o) {
    ks_obj_t len = ks_obj_len_maybe(o);
    if (len == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("object of type '%s' has no len()"), ks_obj_get_type_str(o));
    }
    return len;
}

// ---- numeric conversions --------------------------------------------------------------------------

bool ks_obj_get_int_maybe(ks_obj_t o, ks_int_t *value) {
    // The bool words are immediates, not small integers, so they need their own branches.
    if (o == ks_const_false) {
        *value = 0;
    } else if (o == ks_const_true) {
        *value = 1;
    } else if (ks_obj_is_small_int(o)) {
        *value = KS_OBJ_SMALL_INT_VALUE(o);
    } else if (ks_obj_is_exact_type(o, &ks_type_int)) {
        *value = ks_obj_int_get_checked(o);
    } else {
        // Other types may offer a conversion. A result that is not an integer is treated as no
        // conversion.
        ks_obj_t r = ks_unary_op_maybe(KS_UNARY_OP_INT_MAYBE, o);
        if (r == KS_OBJ_NULL || !ks_obj_is_int(r)) {
            return false;
        }
        // This recurses at most once: `r` is a small integer or an exact int, and both are handled
        // by the branches above.
        return ks_obj_get_int_maybe(r, value);
    }
    return true;
}

ks_int_t ks_obj_get_int(ks_obj_t o) {
    ks_int_t value;
    if (!ks_obj_get_int_maybe(o, &value)) {
        ks_raise_TypeError_int_conversion(o);
    }
    return value;
}

// Differs from ks_obj_get_int only for int objects on the heap; everything else, small integers
// included, takes the ordinary path.
ks_int_t ks_obj_get_int_truncated(ks_obj_t o) {
    if (ks_obj_is_exact_type(o, &ks_type_int)) {
        return ks_obj_int_get_truncated(o);
    }
    return ks_obj_get_int(o);
}

bool ks_obj_get_float_maybe(ks_obj_t o, ks_float_t *value) {
    if (o == ks_const_false) {
        *value = 0.0f;
    } else if (o == ks_const_true) {
        *value = 1.0f;
    } else if (ks_obj_is_small_int(o)) {
        *value = ks_float_t(KS_OBJ_SMALL_INT_VALUE(o));
    } else if (ks_obj_is_exact_type(o, &ks_type_int)) {
        *value = ks_obj_int_as_float(o);
    } else if (ks_obj_is_float(o)) {
        *value = ks_obj_float_get(o);
    } else {
        // The converted result must itself be a float word; an integer answer is refused, not
        // converted again.
        ks_obj_t r = ks_unary_op_maybe(KS_UNARY_OP_FLOAT_MAYBE, o);
        if (r == KS_OBJ_NULL || !ks_obj_is_float(r)) {
            return false;
        }
        *value = ks_obj_float_get(r);
    }
    return true;
}

ks_float_t ks_obj_get_float(ks_obj_t o) {
    ks_float_t value;
    if (!ks_obj_get_float_maybe(o, &value)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert %s to float"), ks_obj_get_type_str(o));
    }
    return value;
}

// Anything that converts to a float is accepted as a complex number with a zero imaginary part, so
// the complex conversion is asked for last.
bool ks_obj_get_complex_maybe(ks_obj_t o, ks_float_t *real, ks_float_t *imag) {
    if (ks_obj_get_float_maybe(o, real)) {
        *imag = 0.0f;
        return true;
    }
    if (ks_obj_is_exact_type(o, &ks_type_complex)) {
        ks_obj_complex_get(o, real, imag);
        return true;
    }
    ks_obj_t r = ks_unary_op_maybe(KS_UNARY_OP_COMPLEX_MAYBE, o);
    if (r == KS_OBJ_NULL || !ks_obj_is_exact_type(r, &ks_type_complex)) {
        return false;
    }
    ks_obj_complex_get(r, real, imag);
    return true;
}

void ks_obj_get_complex(ks_obj_t o, ks_float_t *real, ks_float_t *imag) {
    if (!ks_obj_get_complex_maybe(o, real, imag)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert %s to complex"), ks_obj_get_type_str(o));
    }
}

// ---- arrays, indexes and subscripts -------------------------------------------------------------

void ks_obj_get_array(ks_obj_t o, size_t *len, ks_obj_t **items) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (ks_obj_is_tuple_compatible(o)) {
        ks_obj_tuple_get(o, len, items);
    } else if (type == &ks_type_list) {
        ks_obj_list_get(o, len, items);
    } else {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("object '%s' isn't a tuple or list"), ks_obj_get_type_str(o));
    }
}

void ks_obj_get_array_fixed_n(ks_obj_t o, size_t n, ks_obj_t **items) {
    size_t len;
    ks_obj_get_array(o, &len, items);
    if (len != n) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("requested length %d but object has length %d"), int(n), int(len));
    }
}

// Turns a Python index into an offset. With length 5, -2 becomes 3. Index -7 becomes -2, which a
// slice bound clamps to 0 and a plain index rejects with IndexError. Index 5 is valid as a slice
// bound, meaning the end, but out of range as a plain index.
size_t ks_get_index(const ks_obj_type_t *type, size_t len, ks_obj_t index, bool is_slice) {
    ks_int_t i;
    if (ks_obj_is_small_int(index)) {
        i = KS_OBJ_SMALL_INT_VALUE(index);
    } else if (!ks_obj_get_int_maybe(index, &i)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q indices must be integers, not %s"), unsigned(type->name),
                                ks_obj_get_type_str(index));
    }
    if (i < 0) {
        i += ks_int_t(len);
    }
    if (is_slice) {
        if (i < 0) {
            i = 0;
        } else if (size_t(i) > len) {
            i = ks_int_t(len);
        }
    } else if (i < 0 || size_t(i) >= len) {
        ks_raise_msg_varg(&ks_type_IndexError, KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_index));
    }
    return size_t(i);
}

// One entry point for three operations, told apart by `value`: KS_OBJ_NULL deletes,
// KS_OBJ_SENTINEL loads, and anything else is stored. A missing slot or a null answer raises the
// TypeError that fits the operation.
ks_obj_t ks_obj_subscr(ks_obj_t o, ks_obj_t index, ks_obj_t value) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (KS_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(type, subscr)(o, index, value);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    if (value == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object doesn't support item deletion"), ks_obj_get_type_str(o));
    } else if (value == KS_OBJ_SENTINEL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object isn't subscriptable"), ks_obj_get_type_str(o));
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object doesn't support item assignment"), ks_obj_get_type_str(o));
}

// ---- the generic subscript iterator ----------------------------------------------------------------

struct subscript_iter_t {
    // The record is laid over the caller's iterator buffer. The type pointer must stay first, as
    // for any object, and `iternext` must stay where iterator_iternext reads it.
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
    ks_obj_t obj;
    size_t cur;
};
// The buffer has four words and this record uses all of them, so another field would write past
// the caller's storage.
static_assert(sizeof(subscript_iter_t) <= sizeof(ks_obj_iter_buf_t));

// The object's length is asked afresh at every step: the sequence may change under the loop.
static ks_obj_t subscript_iternext(ks_obj_t self_in) {
    // Both slots are called without a check, so only a type with unary_op and subscr slots may use
    // this iterator.
    subscript_iter_t *self = KS_OBJ_TO_PTR<subscript_iter_t>(self_in);
    const ks_obj_type_t *type = ks_obj_get_type(self->obj);
    ks_obj_t len = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_LEN, self->obj);
    if (len == KS_OBJ_NULL || ks_int_t(self->cur) >= KS_OBJ_SMALL_INT_VALUE(len)) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_t item = KS_OBJ_TYPE_GET_SLOT(type, subscr)(self->obj, KS_OBJ_NEW_SMALL_INT(ks_int_t(self->cur)), KS_OBJ_SENTINEL);
    // Advanced only after the load, so an item whose load raises is not skipped.
    self->cur++;
    return item;
}

// Dispatches through the function stored in the record, so iterators with different steps can
// share this one type as long as they begin with the same two fields.
static ks_obj_t iterator_iternext(ks_obj_t self_in) {
    return KS_OBJ_TO_PTR<subscript_iter_t>(self_in)->iternext(self_in);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_iterator, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(iterator_iternext));

// Builds the iterator in `iter_buf` without allocating, so the returned object is valid only as
// long as that buffer is.
ks_obj_t ks_obj_generic_subscript_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf) {
    subscript_iter_t *it = reinterpret_cast<subscript_iter_t *>(iter_buf);
    it->base.type = &ks_type_iterator;
    it->iternext = subscript_iternext;
    it->obj = o;
    it->cur = 0;
    return KS_OBJ_FROM_PTR(it);
}

// ---- buffers -------------------------------------------------------------------------------------

bool ks_get_buffer(ks_obj_t o, ks_buffer_info_t *info, unsigned flags) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    // The slot signals success with 0. The mask removes KS_BUFFER_RAISE_IF_UNSUPPORTED, which is
    // meant for this function and not for the slot.
    if (KS_OBJ_TYPE_HAS_SLOT(type, buffer) && KS_OBJ_TYPE_GET_SLOT(type, buffer)(o, info, flags & KS_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & KS_BUFFER_RAISE_IF_UNSUPPORTED) {
        ks_raise_TypeError(KS_ERROR_TEXT("object with buffer protocol required"));
    }
    return false;
}

void ks_get_buffer_raise(ks_obj_t o, ks_buffer_info_t *info, unsigned flags) {
    // The result can be ignored because a failure raises instead of returning false.
    ks_get_buffer(o, info, flags | KS_BUFFER_RAISE_IF_UNSUPPORTED);
}

// ---- printing ----------------------------------------------------------------------------------

void ks_obj_print_helper(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind) {
    // Containers may print their items through this function, so nesting is bounded by the stack
    // check. Background work runs before the pending test, so an exception it leaves pending is
    // noticed at once.
    ks_cstack_check();
    background_callback_run_all();
    if (ks_exception_pending()) {
        return;  // e.g. Ctrl-C: stop printing this object, the check point raises it
    }
    // Must come before the type lookup, which would read through the null pointer.
    if (o == KS_OBJ_NULL) {
        ks_print_str(print, "(nil)");
        return;
    }
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (kind == PRINT_JSON && !(type->flags & KS_TYPE_FLAG_JSON_PRINTABLE)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert %q to %q"), unsigned(type->name), unsigned(KS_QSTR_json));
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, print)) {
        KS_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        ks_printf(print, "<%q>", unsigned(type->name));
    }
}

void ks_obj_print(ks_obj_t o, ks_print_kind_t kind) { ks_obj_print_helper(&ks_sys_stdout_print, o, kind); }

// ---- identity and protocols ------------------------------------------------------------------------

// A pointer's id is its address; any other word's id is the word itself.
ks_obj_t ks_obj_id(ks_obj_t o) { return ks_obj_new_int_from_uint(ks_uint_t(o)); }

ks_obj_t ks_identity(ks_obj_t o) { return o; }

// A protocol record must begin with its 16-bit name, which is compared before the record is handed
// out. The caller can then cast the pointer to the structure that the name stands for.
const void *ks_proto_get(uint16_t name, ks_obj_t o) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    const uint16_t *proto = static_cast<const uint16_t *>(KS_OBJ_TYPE_GET_SLOT(type, protocol));
    if (proto && *proto == name) {
        return proto;
    }
    return nullptr;
}

const void *ks_proto_get_or_throw(uint16_t name, ks_obj_t o) {
    const void *proto = ks_proto_get(name, o);
    if (!proto) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object does not support '%q'"), unsigned(ks_obj_get_type_qstr(o)),
                                unsigned(name));
    }
    return proto;
}
