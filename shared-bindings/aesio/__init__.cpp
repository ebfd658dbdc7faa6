// The aesio module: the AES class, its mode numbers, the block size and the key sizes.
#include "py/modules.h"
#include "py/objtuple.h"
#include "shared-bindings/aesio/aes.h"

// Fills the read-only globals table of the aesio module with the AES type, the mode numbers and
// the two size values. The key sizes form a constant tuple laid out by hand as object header,
// length and items, so the length must match the item count.
static const struct {
    ks_obj_base_t base;
    size_t len;
    ks_obj_t items[3];
} aesio_key_size_obj = {{&ks_type_tuple}, 3, {KS_ROM_INT(16), KS_ROM_INT(24), KS_ROM_INT(32)}};

// The mode numbers are the same constants that validate_mode in aes.cpp compares with, so a script
// can pass them straight to the constructor.
static const ks_rom_map_elem_t aesio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_aesio)},
    {KS_ROM_QSTR(KS_QSTR_AES), KS_ROM_PTR(&aesio_aes_type)},
    {KS_ROM_QSTR(KS_QSTR_MODE_ECB), KS_ROM_INT(AES_MODE_ECB)},
    {KS_ROM_QSTR(KS_QSTR_MODE_CBC), KS_ROM_INT(AES_MODE_CBC)},
    {KS_ROM_QSTR(KS_QSTR_MODE_CTR), KS_ROM_INT(AES_MODE_CTR)},
    {KS_ROM_QSTR(KS_QSTR_block_size), KS_ROM_INT(16)},
    {KS_ROM_QSTR(KS_QSTR_key_size), KS_ROM_PTR(&aesio_key_size_obj)},
};
static KS_DEFINE_CONST_DICT(aesio_module_globals, aesio_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_aesio, aesio_module_globals);
