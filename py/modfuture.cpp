// The __future__ module: the one feature name programs still import. Annotations are
// always postponed here, so importing it changes nothing.
#include "py/modules.h"

static const ks_rom_map_elem_t future_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR___future__)},
    {KS_ROM_QSTR(KS_QSTR_annotations), KS_ROM_PTR(ks_const_true)},
};

KS_DEFINE_CONST_DICT(ks_module___future___globals, future_globals_table);
KS_DEFINE_CONST_MODULE(ks_module___future__, ks_module___future___globals);
