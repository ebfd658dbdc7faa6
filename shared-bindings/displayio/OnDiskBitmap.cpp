// displayio.OnDiskBitmap(file): a path or a file opened in binary mode.
#include "shared-module/displayio/OnDiskBitmap.h"

#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/stream.h"

// Makes an image file readable as a bitmap object, from either a path or a file that is already
// open. A path is first opened in "rb" mode, after which both cases pass the same check for a
// FileIO object with a stream. The common_hal construct call then receives the file and a freshly
// allocated object whose file and shader fields already hold defined values. From then on scripts
// can read the size, the pixel shader and single pixels, but can change none of them through this
// type.
static ks_obj_t ondiskbitmap_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_obj_t file = args[0];
    if (ks_obj_is_str(file)) {
        // The opened file replaces the path in the local variable, so it still goes through the
        // type check below.
        ks_obj_t open_args[2] = {file, KS_OBJ_NEW_QSTR(KS_QSTR_rb)};
        file = ks_call_function_n_kw(KS_OBJ_FROM_PTR(&ks_vfs_open_obj), 2, 0, open_args);
    }
    // A binary file of the drive (or of the simulator's host view): its type is FileIO.
    if (!ks_obj_is_obj(file) || ks_obj_get_type(file)->name != KS_QSTR_FileIO || ks_get_stream(file) == nullptr) {
        ks_raise_TypeError(KS_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    displayio_ondiskbitmap_t *self = ks_obj_malloc<displayio_ondiskbitmap_t>(type);
    self->file = KS_OBJ_NULL;
    self->pixel_shader = ks_const_none;
    common_hal_displayio_ondiskbitmap_construct(self, file);
    return KS_OBJ_FROM_PTR(self);
}

static displayio_ondiskbitmap_t *odb(ks_obj_t o) { return KS_OBJ_TO_PTR<displayio_ondiskbitmap_t>(o); }

static ks_obj_t ondiskbitmap_get_width(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(odb(self)->width); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_width_obj, ondiskbitmap_get_width);
// Getter only, so width cannot be assigned; height and pixel_shader are declared the same way.
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskbitmap_width_obj, &ondiskbitmap_get_width_obj);
static ks_obj_t ondiskbitmap_get_height(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(odb(self)->height); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_height_obj, ondiskbitmap_get_height);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskbitmap_height_obj, &ondiskbitmap_get_height_obj);
static ks_obj_t ondiskbitmap_get_pixel_shader(ks_obj_t self) { return odb(self)->pixel_shader; }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_pixel_shader_obj, ondiskbitmap_get_pixel_shader);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskbitmap_pixel_shader_obj, &ondiskbitmap_get_pixel_shader_obj);

// Reading a pixel by [x, y]: a convenience for checking a decode against another decoder.
static ks_obj_t ondiskbitmap_subscr(ks_obj_t self, ks_obj_t index, ks_obj_t value) {
    // Anything but a read is declined here, which covers both storing a pixel and deleting one.
    if (value != KS_OBJ_SENTINEL) return KS_OBJ_NULL;
    ks_obj_t *items;
    // Demands exactly two items, so bitmap[3, 5] reads column 3 of row 5 and a lone integer is
    // refused.
    ks_obj_get_array_fixed_n(index, 2, &items);
    uint32_t p = common_hal_displayio_ondiskbitmap_get_pixel(odb(self), int16_t(ks_obj_get_int(items[0])),
                                                             int16_t(ks_obj_get_int(items[1])));
    return ks_obj_new_int_from_uint(p);
}

static const ks_rom_map_elem_t ondiskbitmap_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&ondiskbitmap_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&ondiskbitmap_pixel_shader_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&ondiskbitmap_width_obj)},
};
static KS_DEFINE_CONST_DICT(ondiskbitmap_locals_dict, ondiskbitmap_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(displayio_ondiskbitmap_type, KS_QSTR_OnDiskBitmap, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(ondiskbitmap_make_new), ks_slot::subscr(ondiskbitmap_subscr),
                         ks_slot::locals_dict(&ondiskbitmap_locals_dict));
