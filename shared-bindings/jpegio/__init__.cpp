// The jpegio module: baseline JPEG images decoded into bitmaps.
#include "py/modules.h"
#include "py/runtime.h"
#include "shared-module/jpegio/JpegDecoder.h"

// Publishes the jpegio module as a constant table whose one entry besides the module's name is the
// JpegDecoder type.
static const ks_rom_map_elem_t jpegio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_jpegio)},
    {KS_ROM_QSTR(KS_QSTR_JpegDecoder), KS_ROM_PTR(&jpegio_jpegdecoder_type)},
};
static KS_DEFINE_CONST_DICT(jpegio_module_globals, jpegio_module_globals_table);

KS_DEFINE_CONST_MODULE(ks_module_jpegio, jpegio_module_globals);
