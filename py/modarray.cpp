// The array module: the packed array type.
#include "py/modules.h"
#include "py/objarray.h"

// Maps the module's single public name to the array type, then wraps that table as its globals
// dict and module.
static const ks_rom_map_elem_t array_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_array)},
    {KS_ROM_QSTR(KS_QSTR_array), KS_ROM_PTR(&ks_type_array)},
};

KS_DEFINE_CONST_DICT(ks_module_array_globals, array_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_array, ks_module_array_globals);
