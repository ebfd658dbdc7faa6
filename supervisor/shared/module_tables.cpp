// The firmware's module tables: every module of py/modules.h, the core's and the board's,
// expanded once into the two constant tables that import searches (py/seam.h).
#include "py/modules.h"
#include "py/seam.h"

static const ks_rom_map_elem_t builtin_module_table[] = {KS_BUILTIN_MODULE_TABLE_ENTRIES};
KS_DEFINE_CONST_DICT(ks_builtin_module_table, builtin_module_table);

static const ks_rom_map_elem_t builtin_extensible_module_table[] = {KS_BUILTIN_EXTENSIBLE_MODULE_TABLE_ENTRIES};
KS_DEFINE_CONST_DICT(ks_builtin_extensible_module_table, builtin_extensible_module_table);
