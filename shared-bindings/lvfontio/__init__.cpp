// The lvfontio module: OnDiskFont(file_path, max_glyphs=100).
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/lvfontio/OnDiskFont.h"

// Makes a font file usable as a script object and guards its lifetime. The constructor checks the
// path's type and the glyph limit, allocates the object with a finaliser and leaves the rest to
// the shared code. Both script-visible readers, bitmap and get_bounding_box(), go through live(),
// which raises once the font has been deinitialised. __del__ goes round that check and releases
// the font directly.
static ks_obj_t ondiskfont_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_file_path, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_max_glyphs, KS_ARG_INT, {.u_int = 100}},
    };
    ks_arg_val_t v[2];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed, v);
    if (!ks_obj_is_str(v[0].u_obj)) ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), unsigned(KS_QSTR_file_path));
    // The range makes the narrowing to 16 bits lossless: 65536 would otherwise become 0.
    uint16_t max_glyphs = uint16_t(ks_arg_validate_int_range(v[1].u_int, 1, 65535, KS_QSTR_max_glyphs));
    // Allocated after both arguments have passed, so a rejected call leaves no half-built object
    // for the finaliser to find.
    auto *self = static_cast<lvfontio_ondiskfont_t *>(ks_obj_malloc_with_finaliser_helper(sizeof(lvfontio_ondiskfont_t), type));
    common_hal_lvfontio_ondiskfont_construct(self, v[0].u_obj, max_glyphs, true);
    return KS_OBJ_FROM_PTR(self);
}

// Any new method that reads font state should fetch the object through here, so that a released
// font raises instead of being read.
static lvfontio_ondiskfont_t *live(ks_obj_t o) {
    lvfontio_ondiskfont_t *self = KS_OBJ_TO_PTR<lvfontio_ondiskfont_t>(o);
    if (common_hal_lvfontio_ondiskfont_deinited(self)) raise_deinited_error();
    return self;
}

static ks_obj_t ondiskfont_get_bitmap(ks_obj_t self) { return KS_OBJ_FROM_PTR(live(self)->bitmap); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bitmap_obj, ondiskfont_get_bitmap);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskfont_bitmap_obj, &ondiskfont_get_bitmap_obj);

static ks_obj_t ondiskfont_get_bounding_box(ks_obj_t self) {
    lvfontio_ondiskfont_t *f = live(self);
    // Both numbers come from the file's header, not from measuring glyphs: a default advance of 8
    // and a font size of 16 give (8, 16).
    ks_obj_t wh[2] = {KS_OBJ_NEW_SMALL_INT(f->header.default_advance_width), KS_OBJ_NEW_SMALL_INT(f->header.font_size)};
    return ks_obj_new_tuple(2, wh);
}
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bounding_box_obj, ondiskfont_get_bounding_box);

// Avoids live() on purpose of order: the finaliser may meet a font that is already deinitialised,
// and live() would raise there.
static ks_obj_t ondiskfont_del(ks_obj_t self) {
    common_hal_lvfontio_ondiskfont_deinit(KS_OBJ_TO_PTR<lvfontio_ondiskfont_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskfont_del_obj, ondiskfont_del);

static const ks_rom_map_elem_t ondiskfont_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&ondiskfont_del_obj)},
    {KS_ROM_QSTR(KS_QSTR_bitmap), KS_ROM_PTR(&ondiskfont_bitmap_obj)},
    {KS_ROM_QSTR(KS_QSTR_get_bounding_box), KS_ROM_PTR(&ondiskfont_get_bounding_box_obj)},
};
static KS_DEFINE_CONST_DICT(ondiskfont_locals_dict, ondiskfont_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(lvfontio_ondiskfont_type, KS_QSTR_OnDiskFont, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(ondiskfont_make_new), ks_slot::locals_dict(&ondiskfont_locals_dict));

static const ks_rom_map_elem_t lvfontio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_lvfontio)},
    {KS_ROM_QSTR(KS_QSTR_OnDiskFont), KS_ROM_PTR(&lvfontio_ondiskfont_type)},
};
static KS_DEFINE_CONST_DICT(lvfontio_module_globals, lvfontio_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_lvfontio, lvfontio_module_globals);
