// The displayio module.
#include "py/modules.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/display.h"

// Publishes the displayio names to Python through one constant table, which maps each name to a
// type object, a function object or the quillon_splash object, and wraps that table in the module
// object. The one function defined here hands over to the common layer and returns None.
extern const ks_obj_type_t displayio_colorspace_type;

// It takes no arguments, so a script cannot pick out a single display to release.
static ks_obj_t displayio_release_displays(void) {
    common_hal_displayio_release_displays();
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(displayio_release_displays_obj, displayio_release_displays);

// The entries hold addresses, so QUILLON_TERMINAL gives Python the quillon_splash object itself
// and not a copy of it.
static const ks_rom_map_elem_t displayio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_displayio)},
    {KS_ROM_QSTR(KS_QSTR_Bitmap), KS_ROM_PTR(&displayio_bitmap_type)},
    {KS_ROM_QSTR(KS_QSTR_ColorConverter), KS_ROM_PTR(&displayio_colorconverter_type)},
    {KS_ROM_QSTR(KS_QSTR_Colorspace), KS_ROM_PTR(&displayio_colorspace_type)},
    {KS_ROM_QSTR(KS_QSTR_Group), KS_ROM_PTR(&displayio_group_type)},
    {KS_ROM_QSTR(KS_QSTR_OnDiskBitmap), KS_ROM_PTR(&displayio_ondiskbitmap_type)},
    {KS_ROM_QSTR(KS_QSTR_Palette), KS_ROM_PTR(&displayio_palette_type)},
    {KS_ROM_QSTR(KS_QSTR_TileGrid), KS_ROM_PTR(&displayio_tilegrid_type)},
    {KS_ROM_QSTR(KS_QSTR_release_displays), KS_ROM_PTR(&displayio_release_displays_obj)},
    {KS_ROM_QSTR(KS_QSTR_QUILLON_TERMINAL), KS_ROM_PTR(&quillon_splash)},
};
static KS_DEFINE_CONST_DICT(displayio_module_globals, displayio_module_globals_table);

KS_DEFINE_CONST_MODULE(ks_module_displayio, displayio_module_globals);
