// The struct module: packed binary records for file formats, packets and registers. The
// format language and the cores are in shared-module/struct; buffer-size problems are
// RuntimeErrors.
#include "shared-module/struct/__init__.h"

#include "py/modules.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Turns Python arguments into a start and an end pointer and leaves all reading of the format to
// the shared core, which is told where the buffer stops. Packing into a new object first asks the
// core for the size, while the functions that take an offset resolve it through one common helper
// and then check it against the length.
static ks_obj_t struct_calcsize(ks_obj_t fmt) {
    return ks_obj_new_int_from_uint(shared_modules_struct_calcsize(fmt));
}
static KS_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

static ks_obj_t struct_pack(size_t n_args, const ks_obj_t *args) {
    size_t size = shared_modules_struct_calcsize(args[0]);
    ks_obj_t bytes = ks_obj_new_bytes_of_zeros(size);  // MemoryError for what fits no buffer
    ks_buffer_info_t info;
    // Read access is requested because a bytes object offers no writable view. Filling it through
    // the pointer is acceptable only here, while the object is new and nothing else holds a
    // reference to it.
    ks_get_buffer_raise(bytes, &info, KS_BUFFER_READ);
    uint8_t *p = static_cast<uint8_t *>(info.buf);
    // The format is args[0], so the values start at args[1] and number n_args - 1; the minimum of
    // one argument keeps that from going below zero.
    shared_modules_struct_pack(args[0], p, p + info.len, n_args - 1, args + 1);
    return bytes;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

// An offset from the start, or from the end when negative; before the start: RuntimeError.
static size_t buffer_offset(ks_int_t offset, size_t len) {
    // For a 10-byte buffer, -4 becomes 6 and -10 becomes 0, while -11 is still -1 after the
    // addition and raises. Offsets past the end are not caught here; each caller compares the
    // result with the length.
    if (offset < 0) {
        offset += ks_int_t(len);
        if (offset < 0) {
            ks_raise_RuntimeError(KS_ERROR_TEXT("Buffer too small"));
        }
    }
    return size_t(offset);
}

static ks_obj_t struct_pack_into(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[1], &info, KS_BUFFER_WRITE);
    size_t offset = buffer_offset(ks_obj_get_int(args[2]), info.len);
    // Must come before the pointers are formed, or the start could lie beyond the end. An offset
    // equal to the length passes and leaves an empty range, so whether the format fits is for the
    // core to decide.
    if (offset > info.len) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Buffer too small"));
    }
    uint8_t *start = static_cast<uint8_t *>(info.buf);
    // Format, buffer and offset take the first three places, and the declared minimum of three
    // arguments keeps n_args - 3 from wrapping.
    shared_modules_struct_pack(args[0], start + offset, start + info.len, n_args - 3, args + 3);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

// unpack(fmt, data): a third argument is accepted and ignored.
static ks_obj_t struct_unpack(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[1], &info, KS_BUFFER_READ);
    const uint8_t *p = static_cast<const uint8_t *>(info.buf);
    // The final flag separates the two unpack functions: true here, with the whole buffer, and
    // false in unpack_from, with a range that begins at the offset.
    return shared_modules_struct_unpack(args[0], p, p + info.len, true);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(struct_unpack_obj, 2, 3, struct_unpack);

static ks_obj_t struct_unpack_from(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // These indexes must follow the order of the allowed table, because the parser fills vals by
    // position.
    enum { ARG_format, ARG_buffer, ARG_offset };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_format, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_offset, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    ks_buffer_info_t info;
    ks_get_buffer_raise(vals[ARG_buffer].u_obj, &info, KS_BUFFER_READ);
    // An omitted offset is 0, so reading starts at the beginning; negative values count from the
    // end, as in pack_into.
    size_t offset = buffer_offset(vals[ARG_offset].u_int, info.len);
    if (offset > info.len) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("buffer too small"));
    }
    const uint8_t *start = static_cast<const uint8_t *>(info.buf);
    return shared_modules_struct_unpack(vals[ARG_format].u_obj, start + offset, start + info.len, false);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 0, struct_unpack_from);

static const ks_rom_map_elem_t struct_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_struct)},
    {KS_ROM_QSTR(KS_QSTR_calcsize), KS_ROM_PTR(&struct_calcsize_obj)},
    {KS_ROM_QSTR(KS_QSTR_pack), KS_ROM_PTR(&struct_pack_obj)},
    {KS_ROM_QSTR(KS_QSTR_pack_into), KS_ROM_PTR(&struct_pack_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_unpack), KS_ROM_PTR(&struct_unpack_obj)},
    {KS_ROM_QSTR(KS_QSTR_unpack_from), KS_ROM_PTR(&struct_unpack_from_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_struct_globals, struct_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_struct, ks_module_struct_globals);
