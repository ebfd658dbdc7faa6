// sdcardio.SDCard and the sdcardio module.
#include "shared-bindings/sdcardio/SDCard.h"

#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/microcontroller/Pin.h"

// Presents an SD card to Python as a block device. The constructor checks its arguments, allocates
// the object and starts the card. A read or write then takes one path: self_of refuses a
// deinitialised card, block_number and blocks_of check the arguments, the common_hal function
// moves the data, and raise_if_failed turns a negative result into OSError. No data is buffered
// here; the transfer works directly on the caller's buffer.
static ks_obj_t sdcard_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // Neither spi nor cs is marked as required: an omitted spi arrives as None and is refused by
    // the type check below.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_spi, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_cs, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_baudrate, KS_ARG_INT, {.u_int = 8000000}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    ks_obj_t spi = ks_arg_validate_type(vals[0].u_obj, &busio_spi_type, KS_QSTR_spi);
    // Only the check matters, and the returned pin is dropped, because the construct function
    // takes the Python pin object itself.
    validate_obj_is_free_pin(vals[1].u_obj, KS_QSTR_cs);
    // At least 1, so the cast to unsigned keeps the value; no upper limit is applied here.
    uint32_t baudrate = uint32_t(ks_arg_validate_int_min(vals[2].u_int, 1, KS_QSTR_baudrate));
    // With a finaliser, the collector runs __del__, which is deinit, on a card that is no longer
    // reachable.
    auto *self = static_cast<sdcardio_sdcard_obj_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(sdcardio_sdcard_obj_t), &sdcardio_sdcard_type));
    // Returns no code to test, since a failed start raises from inside. The object is already
    // allocated by then, so its finaliser can still run deinit on a card that never started.
    common_hal_sdcardio_sdcard_construct(self, KS_OBJ_TO_PTR<busio_spi_obj_t>(spi), vals[1].u_obj, baudrate);
    return KS_OBJ_FROM_PTR(self);
}

// Used by every method except deinit, so that none of them works on a card whose bus pointer has
// been cleared.
static sdcardio_sdcard_obj_t *self_of(ks_obj_t o) {
    auto *self = KS_OBJ_TO_PTR<sdcardio_sdcard_obj_t>(o);
    if (common_hal_sdcardio_sdcard_deinited(self)) raise_deinited_error();
    return self;
}

// Turns a negative code into the positive number OSError carries: -5 raises OSError(5), while 0
// passes.
static void raise_if_failed(int rc) {
    if (rc < 0) ks_raise_OSError(-rc);
}

// The capacity in 512-byte blocks, so 2048 stands for 1 MiB. The conversion is unsigned, which
// keeps a count above the signed range from turning negative.
static ks_obj_t sdcard_count(ks_obj_t self) {
    return ks_obj_new_int_from_uint(common_hal_sdcardio_sdcard_get_blockcount(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(sdcard_count_obj, sdcard_count);

// Leaves out self_of so that a second call, for example from the finaliser, does not raise the
// deinitialised error.
static ks_obj_t sdcard_deinit(ks_obj_t self) {
    common_hal_sdcardio_sdcard_deinit(KS_OBJ_TO_PTR<sdcardio_sdcard_obj_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sdcard_deinit_obj, sdcard_deinit);

// The block buffer of readblocks and writeblocks: whole 512-byte blocks.
static ks_buffer_info_t blocks_of(ks_obj_t buf, unsigned flags) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf, &info, flags);
    // A buffer of 1024 bytes passes as 2 blocks and one of 1000 raises. An empty buffer passes
    // too, as 0 blocks.
    if (info.len % 512 != 0) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Buffer must be a multiple of %d bytes"), 512);
    }
    return info;
}

// Refuses negatives before the cast, which would turn -1 into block 4294967295. The error is 22,
// the same number the transfer functions give for blocks past the end; that upper limit is left to
// them.
static uint32_t block_number(ks_obj_t start_block) {
    ks_int_t n = ks_obj_get_int(start_block);
    if (n < 0) ks_raise_OSError(22);
    return uint32_t(n);
}

static ks_obj_t sdcard_readblocks(ks_obj_t self_in, ks_obj_t start_block, ks_obj_t buf) {
    sdcardio_sdcard_obj_t *self = self_of(self_in);
    uint32_t block = block_number(start_block);
    // Asks for a writable buffer because the card's data is stored into it, so a bytes object is
    // refused.
    ks_buffer_info_t info = blocks_of(buf, KS_BUFFER_WRITE);
    raise_if_failed(common_hal_sdcardio_sdcard_readblocks(self, block, static_cast<uint8_t *>(info.buf), uint32_t(info.len / 512)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(sdcard_readblocks_obj, sdcard_readblocks);

static ks_obj_t sdcard_writeblocks(ks_obj_t self_in, ks_obj_t start_block, ks_obj_t buf) {
    sdcardio_sdcard_obj_t *self = self_of(self_in);
    uint32_t block = block_number(start_block);
    // Read access is enough here, so constant bytes can be written to the card.
    ks_buffer_info_t info = blocks_of(buf, KS_BUFFER_READ);
    raise_if_failed(common_hal_sdcardio_sdcard_writeblocks(self, block, static_cast<const uint8_t *>(info.buf),
                                                           uint32_t(info.len / 512)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(sdcard_writeblocks_obj, sdcard_writeblocks);

// A failed sync raises like a failed transfer, so the caller cannot mistake it for a finished one.
static ks_obj_t sdcard_sync(ks_obj_t self) {
    raise_if_failed(common_hal_sdcardio_sdcard_sync(self_of(self)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sdcard_sync_obj, sdcard_sync);

// These names are the interface of a block device without ioctl: its users look the methods up by
// name, so renaming one breaks them. The entry for __del__ is what gives the finaliser something
// to call.
static const ks_rom_map_elem_t sdcard_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&sdcard_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&sdcard_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&sdcard_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR_readblocks), KS_ROM_PTR(&sdcard_readblocks_obj)},
    {KS_ROM_QSTR(KS_QSTR_sync), KS_ROM_PTR(&sdcard_sync_obj)},
    {KS_ROM_QSTR(KS_QSTR_writeblocks), KS_ROM_PTR(&sdcard_writeblocks_obj)},
};
static KS_DEFINE_CONST_DICT(sdcard_locals_dict, sdcard_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(sdcardio_sdcard_type, KS_QSTR_SDCard, KS_TYPE_FLAG_NONE, ks_slot::make_new(sdcard_make_new),
                         ks_slot::locals_dict(&sdcard_locals_dict));

static const ks_rom_map_elem_t sdcardio_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_sdcardio)},
    {KS_ROM_QSTR(KS_QSTR_SDCard), KS_ROM_PTR(&sdcardio_sdcard_type)},
};
static KS_DEFINE_CONST_DICT(sdcardio_globals, sdcardio_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_sdcardio, sdcardio_globals);
