// The kestrel module: interpreter controls. `const(x)` returns x unchanged at run time; the
// compiler folds `const` of a constant expression before that (see the compiler).
#include "py/modules.h"
#include "py/objfun.h"

static KS_DEFINE_CONST_FUN_OBJ_1(kestrel_const_obj, ks_identity);

static const ks_rom_map_elem_t kestrel_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_kestrel)},
    {KS_ROM_QSTR(KS_QSTR_const), KS_ROM_PTR(&kestrel_const_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_kestrel_globals, kestrel_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_kestrel, ks_module_kestrel_globals);
