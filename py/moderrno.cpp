// The errno module: the error numbers of the RTOS (which OSError carries), the errorcode
// table from number to name, and the texts that OSError prints for the common numbers.
//
// The numbers are the RTOS's (rtos_errno.h, through py/seam.h); the module's list below names
// the ones it offers, and the constants, errorcode and the text lookup all derive from it. The
// parser folds errno.X to its number at compile time
// through the module's table (py/parse_fold.cpp), so the table keeps its well-known name.
#include "py/modules.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/seam.h"

// Every error number the module lists, with its name, in the module's order. The numbers
// are the RTOS's (py/seam.h); the check below keeps this list to the RTOS's marked entries.
#define KS_FOR_EACH_ERRNO(X)                                                                        \
    X(KS_QSTR_EPERM, RTOS_EPERM) X(KS_QSTR_ENOENT, RTOS_ENOENT) X(KS_QSTR_EIO, RTOS_EIO)               \
    X(KS_QSTR_EBADF, RTOS_EBADF) X(KS_QSTR_EAGAIN, RTOS_EAGAIN) X(KS_QSTR_ENOMEM, RTOS_ENOMEM)         \
    X(KS_QSTR_EACCES, RTOS_EACCES) X(KS_QSTR_EEXIST, RTOS_EEXIST) X(KS_QSTR_ENODEV, RTOS_ENODEV)       \
    X(KS_QSTR_EISDIR, RTOS_EISDIR) X(KS_QSTR_EINVAL, RTOS_EINVAL) X(KS_QSTR_ENOSPC, RTOS_ENOSPC)       \
    X(KS_QSTR_EROFS, RTOS_EROFS) X(KS_QSTR_EOPNOTSUPP, RTOS_EOPNOTSUPP)                               \
    X(KS_QSTR_EADDRINUSE, RTOS_EADDRINUSE) X(KS_QSTR_ECONNABORTED, RTOS_ECONNABORTED)                 \
    X(KS_QSTR_ECONNRESET, RTOS_ECONNRESET) X(KS_QSTR_ENOBUFS, RTOS_ENOBUFS)                           \
    X(KS_QSTR_ENOTCONN, RTOS_ENOTCONN) X(KS_QSTR_ETIMEDOUT, RTOS_ETIMEDOUT)                           \
    X(KS_QSTR_ECONNREFUSED, RTOS_ECONNREFUSED) X(KS_QSTR_EHOSTUNREACH, RTOS_EHOSTUNREACH)             \
    X(KS_QSTR_EALREADY, RTOS_EALREADY) X(KS_QSTR_EINPROGRESS, RTOS_EINPROGRESS)

namespace {
#define KS_LISTED_NUMBER(name, number, listed) listed ? number : 0,
#define KS_MODULE_NUMBER(q, number) number,
constexpr int rtos_numbers[] = {RTOS_FOR_EACH_ERRNO(KS_LISTED_NUMBER)};
constexpr int module_numbers[] = {KS_FOR_EACH_ERRNO(KS_MODULE_NUMBER)};
#undef KS_LISTED_NUMBER
#undef KS_MODULE_NUMBER

// The module's numbers are the RTOS's listed ones, in order (the unlisted ones come last).
constexpr bool module_lists_the_rtos_numbers() {
    size_t m = 0;
    for (int n : rtos_numbers) {
        if (n != 0 && (m == KS_ARRAY_SIZE(module_numbers) || module_numbers[m++] != n)) {
            return false;
        }
    }
    return m == KS_ARRAY_SIZE(module_numbers);
}
static_assert(module_lists_the_rtos_numbers(), "the errno module lists the RTOS's marked numbers, in order");
}  // namespace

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
        case RTOS_EPERM: return KS_ERROR_TEXT("Operation not permitted");
        case RTOS_ENOENT: return KS_ERROR_TEXT("No such file/directory");
        case RTOS_EIO: return KS_ERROR_TEXT("Input/output error");
        case RTOS_EACCES: return KS_ERROR_TEXT("Permission denied");
        case RTOS_EEXIST: return KS_ERROR_TEXT("File exists");
        case RTOS_ENODEV: return KS_ERROR_TEXT("No such device");
        case RTOS_EINVAL: return KS_ERROR_TEXT("Invalid argument");
        case RTOS_ENOSPC: return KS_ERROR_TEXT("No space left on device");
        case RTOS_EROFS: return KS_ERROR_TEXT("Read-only filesystem");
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
