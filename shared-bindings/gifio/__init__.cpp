// The gifio module: GIF files written from and played into bitmaps.
#include "py/modules.h"
#include "py/runtime.h"
#include "shared-module/gifio/GifWriter.h"
#include "shared-module/gifio/OnDiskGif.h"

static const ks_rom_map_elem_t gifio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_gifio)},
    {KS_ROM_QSTR(KS_QSTR_GifWriter), KS_ROM_PTR(&gifio_gifwriter_type)},
    {KS_ROM_QSTR(KS_QSTR_OnDiskGif), KS_ROM_PTR(&gifio_ondiskgif_type)},
};
static KS_DEFINE_CONST_DICT(gifio_module_globals, gifio_module_globals_table);

KS_DEFINE_CONST_MODULE(ks_module_gifio, gifio_module_globals);
