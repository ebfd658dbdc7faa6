// The errno module: the error numbers of the RTOS (which OSError carries), the errorcode
// table from number to name, and the texts that OSError prints for the common numbers.
//
// One list below is the only record of the numbers; the constants, errorcode and the text
// lookup all derive from it. The parser folds errno.X to its number at compile time
// through the module's table (py/parse_fold.cpp), so the table keeps its well-known name.
#include "py/modules.h"
#include "py/objexcept.h"
#include "py/runtime.h"

// Every error number with its name, in the module's order.
#define KS_FOR_EACH_ERRNO(X)                                                                          \
    X(KS_QSTR_EPERM, 1) X(KS_QSTR_ENOENT, 2) X(KS_QSTR_EIO, 5) X(KS_QSTR_EBADF, 9) X(KS_QSTR_EAGAIN, 11) \
    X(KS_QSTR_ENOMEM, 12) X(KS_QSTR_EACCES, 13) X(KS_QSTR_EEXIST, 17) X(KS_QSTR_ENODEV, 19)                \
    X(KS_QSTR_EISDIR, 21) X(KS_QSTR_EINVAL, 22) X(KS_QSTR_ENOSPC, 28) X(KS_QSTR_EROFS, 30)                 \
    X(KS_QSTR_EOPNOTSUPP, 95) X(KS_QSTR_EADDRINUSE, 112) X(KS_QSTR_ECONNABORTED, 113)                      \
    X(KS_QSTR_ECONNRESET, 104) X(KS_QSTR_ENOBUFS, 105) X(KS_QSTR_ENOTCONN, 128) X(KS_QSTR_ETIMEDOUT, 116)   \
    X(KS_QSTR_ECONNREFUSED, 111) X(KS_QSTR_EHOSTUNREACH, 118) X(KS_QSTR_EALREADY, 120)                     \
    X(KS_QSTR_EINPROGRESS, 119)

// errorcode: number -> name. Its keys are numbers, so the table is not marked as holding
// only interned names (lookups then compare keys by value).
#define KS_ERRORCODE_ENTRY(q, n) {KS_ROM_INT(n), KS_ROM_QSTR(q)},
static const ks_rom_map_elem_t errorcode_table[] = {KS_FOR_EACH_ERRNO(KS_ERRORCODE_ENTRY)};
#undef KS_ERRORCODE_ENTRY
static constinit const ks_obj_dict_t errorcode_dict = {
    {&ks_type_dict},
    {0, 1, 1, KS_ARRAY_SIZE(errorcode_table), KS_ARRAY_SIZE(errorcode_table),
     const_cast<ks_map_elem_t *>(errorcode_table)}};

#define KS_ERRNO_ENTRY(q, n) {KS_ROM_QSTR(q), KS_ROM_INT(n)},
static const ks_rom_map_elem_t errno_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_errno)},
    {KS_ROM_QSTR(KS_QSTR_errorcode), KS_ROM_PTR(&errorcode_dict)},
    KS_FOR_EACH_ERRNO(KS_ERRNO_ENTRY)
};
#undef KS_ERRNO_ENTRY

extern const ks_obj_dict_t ks_module_errno_globals;
KS_DEFINE_CONST_DICT(ks_module_errno_globals, errno_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_errno, ks_module_errno_globals);

// ---- texts -----------------------------------------------------------------------------------------

// The numbers with a text of their own; every other known number is named by errorcode.
static ks_rom_error_text_t errno_text(ks_int_t n) {
    switch (n) {
        case 1: return KS_ERROR_TEXT("Operation not permitted");
        case 2: return KS_ERROR_TEXT("No such file/directory");
        case 5: return KS_ERROR_TEXT("Input/output error");
        case 13: return KS_ERROR_TEXT("Permission denied");
        case 17: return KS_ERROR_TEXT("File exists");
        case 19: return KS_ERROR_TEXT("No such device");
        case 22: return KS_ERROR_TEXT("Invalid argument");
        case 28: return KS_ERROR_TEXT("No space left on device");
        case 30: return KS_ERROR_TEXT("Read-only filesystem");
        default: return nullptr;
    }
}

const char *ks_common_errno_to_str(ks_obj_t errno_val, char *buf, size_t len) {
    if (!ks_obj_is_small_int(errno_val)) {
        return nullptr;
    }
    ks_rom_error_text_t text = errno_text(KS_OBJ_SMALL_INT_VALUE(errno_val));
    if (text != nullptr && decompress_length(text) <= len) {
        return decompress(text, buf);
    }
    ks_map_elem_t *elem = ks_map_lookup(const_cast<ks_map_t *>(&errorcode_dict.map), errno_val, KS_MAP_LOOKUP);
    return elem != nullptr ? qstr_str(KS_OBJ_QSTR_VALUE(elem->value)) : nullptr;
}
