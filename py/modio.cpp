// The io module: open (the virtual filesystem's) and the in-memory streams.
#include "py/modules.h"
#include "py/seam.h"

// Builds the constant io module by pairing three names with objects defined elsewhere: the
// filesystem's open function and the two stream types, so calling StringIO or BytesIO goes
// straight to the type itself.
extern const ks_obj_type_t ks_type_stringio;
extern const ks_obj_type_t ks_type_bytesio;

static const ks_rom_map_elem_t io_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_io)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&ks_vfs_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_StringIO), KS_ROM_PTR(&ks_type_stringio)},
    {KS_ROM_QSTR(KS_QSTR_BytesIO), KS_ROM_PTR(&ks_type_bytesio)},
};

KS_DEFINE_CONST_DICT(ks_module_io_globals, io_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_io, ks_module_io_globals);
