// The rainbowio module: colorwheel(pos).
#include "py/modules.h"
#include "py/runtime.h"
#include "shared-module/rainbowio/colorwheel.h"

// Passes a position to the shared colour wheel and returns the colour as a small int, which takes
// no heap. The position is read as a float, so Python may give either an int or a float.
static ks_obj_t rainbowio_colorwheel(ks_obj_t pos) {
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(common_hal_rainbowio_colorwheel(ks_obj_get_float(pos))));
}
static KS_DEFINE_CONST_FUN_OBJ_1(rainbowio_colorwheel_obj, rainbowio_colorwheel);

static const ks_rom_map_elem_t rainbowio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_rainbowio)},
    {KS_ROM_QSTR(KS_QSTR_colorwheel), KS_ROM_PTR(&rainbowio_colorwheel_obj)},
};
static KS_DEFINE_CONST_DICT(rainbowio_module_globals, rainbowio_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_rainbowio, rainbowio_module_globals);
