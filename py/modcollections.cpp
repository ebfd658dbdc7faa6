// The collections module: deque, namedtuple and OrderedDict.
#include "py/modules.h"
#include "py/objdeque.h"
#include "py/objdict.h"
#include "py/objnamedtuple.h"

// Exposes three objects defined elsewhere under their Python names. The table holds only constant
// pointers, and the dict and module objects below wrap it, so importing the module runs no code
// from here.
static const ks_rom_map_elem_t collections_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_collections)},
    {KS_ROM_QSTR(KS_QSTR_deque), KS_ROM_PTR(&ks_type_deque)},
    {KS_ROM_QSTR(KS_QSTR_namedtuple), KS_ROM_PTR(&ks_collections_namedtuple_obj)},
    {KS_ROM_QSTR(KS_QSTR_OrderedDict), KS_ROM_PTR(&ks_type_ordereddict)},
};

KS_DEFINE_CONST_DICT(ks_module_collections_globals, collections_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_collections, ks_module_collections_globals);
