// The zlib module: decompress(data[, wbits[, bufsize]]) gives a bytearray; bufsize is accepted
// and ignored, the output growing as it needs.
#include "py/modules.h"
#include "py/runtime.h"
#include "shared-module/zlib/zlib.h"

static ks_obj_t zlib_decompress(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[0], &info, KS_BUFFER_READ);
    ks_int_t wbits = n_args > 1 ? ks_obj_get_int(args[1]) : 0;
    return common_hal_zlib_decompress(static_cast<const uint8_t *>(info.buf), info.len, wbits);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zlib_decompress_obj, 1, 3, zlib_decompress);

static const ks_rom_map_elem_t zlib_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_zlib)},
    {KS_ROM_QSTR(KS_QSTR_decompress), KS_ROM_PTR(&zlib_decompress_obj)},
};
static KS_DEFINE_CONST_DICT(zlib_module_globals, zlib_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_zlib, zlib_module_globals);
