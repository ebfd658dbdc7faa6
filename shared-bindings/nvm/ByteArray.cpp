// nvm.ByteArray: indexing and slicing (step 1), len() and truth, and the nvm module.
#include "shared-bindings/nvm/ByteArray.h"

#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objarray.h"
#include "py/objslice.h"
#include "py/sequence.h"
#include "py/objint.h"
#include "py/runtime.h"

// Gives Python byte-array access to nonvolatile memory through three common_hal functions: length,
// read and write. An index or slice is first resolved against the length to a start and a count,
// and the bytes are then copied to or from a RAM buffer, so no state is kept here. One subscript
// handler serves reading, storing and deleting, told apart by its value argument: the sentinel
// reads, null deletes, and anything else is stored. A write that reports failure becomes a
// RuntimeError.
static ks_obj_t bytearray_unary_op(ks_unary_op_t op, ks_obj_t self) {
    uint32_t len = common_hal_nvm_bytearray_get_length(KS_OBJ_TO_PTR<const ks_obj_base_t>(self));
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(len != 0);
        case KS_UNARY_OP_LEN: return ks_obj_new_int_from_uint(len);
        // Null tells the runtime that the operator is not supported.
        default: return KS_OBJ_NULL;
    }
}

// The match is on exact types, so a subclass of bytes or another object with a buffer is refused
// as the source of a slice store.
static bool is_bytes_like(ks_obj_t value) {
    return ks_obj_is_exact_type(value, &ks_type_bytes) || ks_obj_is_exact_type(value, &ks_type_bytearray) ||
           ks_obj_is_exact_type(value, &ks_type_memoryview) || ks_obj_is_exact_type(value, &ks_type_array);
}

static ks_obj_t bytearray_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    const ks_obj_base_t *self = KS_OBJ_TO_PTR<const ks_obj_base_t>(self_in);
    if (value == KS_OBJ_NULL) return KS_OBJ_NULL;  // deleting is not supported
    uint32_t len = common_hal_nvm_bytearray_get_length(self);
    if (ks_obj_is_exact_type(index, &ks_type_slice)) {
        ks_bound_slice_t slice;
        if (!ks_seq_get_fast_slice_indexes(len, index, &slice)) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // The slice 2:5 gives 3 bytes. If stop does not lie beyond start the count is 0; a plain
        // unsigned subtraction would wrap to a huge length.
        uint32_t n = slice.stop > slice.start ? uint32_t(slice.stop - slice.start) : 0;
        if (value == KS_OBJ_SENTINEL) {
            // The result is a separate copy in RAM, so changing it later does not change the
            // stored bytes.
            ks_obj_t result = ks_obj_new_bytearray_of_zeros(n);
            ks_buffer_info_t out;
            ks_get_buffer_raise(result, &out, KS_BUFFER_WRITE);
            common_hal_nvm_bytearray_get_bytes(self, uint32_t(slice.start), n, static_cast<uint8_t *>(out.buf));
            return result;
        }
        if (!is_bytes_like(value)) ks_raise_NotImplementedError(KS_ERROR_TEXT("array/bytes required on right side"));
        ks_buffer_info_t src;
        ks_get_buffer_raise(value, &src, KS_BUFFER_READ);
        // The memory has a fixed size, so a slice store cannot grow or shrink it as it could an
        // ordinary bytearray.
        if (src.len != n) ks_raise_ValueError(KS_ERROR_TEXT("Slice and value different lengths."));
        char code = char(src.typecode);
        // The length test alone is not enough: an array holding one 16-bit item is two bytes long
        // and would fit a two-byte slice, so wider item types are turned away here.
        if (code != 'b' && code != 'B' && code != 'c' && code != 1) {  // BYTEARRAY_TYPECODE is 1
            ks_raise_ValueError(KS_ERROR_TEXT("Array values should be single bytes."));
        }
        if (!common_hal_nvm_bytearray_set_bytes(self, uint32_t(slice.start), static_cast<const uint8_t *>(src.buf), n)) {
            ks_raise_RuntimeError(KS_ERROR_TEXT("Unable to write to nvm."));
        }
        return ks_const_none;
    }
    // Negative indexes count from the end, so -1 with a length of 4096 becomes 4095; an index out
    // of range raises IndexError.
    size_t i = ks_get_index(&nvm_bytearray_type, len, index, false);
    if (value == KS_OBJ_SENTINEL) {
        uint8_t b;
        common_hal_nvm_bytearray_get_bytes(self, uint32_t(i), 1, &b);
        return KS_OBJ_NEW_SMALL_INT(b);
    }
    // The range is checked before the narrowing cast; otherwise 256 would be stored as 0.
    uint8_t b = uint8_t(ks_arg_validate_int_range(ks_obj_get_int(value), 0, 255, KS_QSTR_bytes));
    if (!common_hal_nvm_bytearray_set_bytes(self, uint32_t(i), &b, 1)) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Unable to write to nvm."));
    }
    return ks_const_none;
}

KS_DEFINE_CONST_OBJ_TYPE(nvm_bytearray_type, KS_QSTR_ByteArray, KS_TYPE_FLAG_NONE,
                         ks_slot::unary_op(bytearray_unary_op), ks_slot::subscr(bytearray_subscr));
// The object holds nothing but its type pointer, which is why it can be constant and needs no
// constructor.
const ks_obj_base_t nvm_bytearray_obj = {&nvm_bytearray_type};

static const ks_rom_map_elem_t nvm_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_nvm)},
    {KS_ROM_QSTR(KS_QSTR_ByteArray), KS_ROM_PTR(&nvm_bytearray_type)},
};
static KS_DEFINE_CONST_DICT(nvm_globals, nvm_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_nvm, nvm_globals);
