// The fontio module: BuiltinFont and the Glyph record.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objnamedtuple.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/fontio/BuiltinFont.h"

// Gives Python read access to a built-in font: its bitmap, its cell size and, for a given code
// point, an eight-field Glyph record. All glyphs of a font share one bitmap and one size, so their
// records differ only in tile_index. The font type has no make_new slot, so scripts use existing
// fonts and do not construct them.
KS_DEFINE_CONST_NAMEDTUPLE_TYPE(fontio_glyph_type, KS_QSTR_Glyph, 8, KS_QSTR_bitmap, KS_QSTR_tile_index,
                                KS_QSTR_width, KS_QSTR_height, KS_QSTR_dx, KS_QSTR_dy, KS_QSTR_shift_x,
                                KS_QSTR_shift_y);

static const fontio_builtinfont_t *font(ks_obj_t o) { return KS_OBJ_TO_PTR<fontio_builtinfont_t>(o); }

static ks_obj_t builtinfont_get_bitmap(ks_obj_t self) { return KS_OBJ_FROM_PTR(font(self)->bitmap); }
static KS_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bitmap_obj, builtinfont_get_bitmap);
static KS_DEFINE_CONST_PROPERTY_GETTER(builtinfont_bitmap_obj, &builtinfont_get_bitmap_obj);

// Returns a new tuple of width and height only, with no offsets.
static ks_obj_t builtinfont_get_bounding_box(ks_obj_t self) {
    ks_obj_t wh[2] = {KS_OBJ_NEW_SMALL_INT(font(self)->width), KS_OBJ_NEW_SMALL_INT(font(self)->height)};
    return ks_obj_new_tuple(2, wh);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bounding_box_obj, builtinfont_get_bounding_box);

static ks_obj_t builtinfont_get_glyph(ks_obj_t self, ks_obj_t codepoint) {
    ks_int_t cp = ks_arg_validate_type_int(codepoint, KS_QSTR_codepoint);
    // 255 stands for no glyph. Negative code points get it directly, because the cast would turn
    // -1 into 4294967295 and look that up.
    uint8_t index = cp < 0 ? 255 : fontio_builtinfont_get_glyph_index(font(self), uint32_t(cp));
    // A character the font lacks gives None and not an exception, so callers must test the result.
    if (index == 255) return ks_const_none;
    ks_obj_t w = KS_OBJ_NEW_SMALL_INT(font(self)->width), h = KS_OBJ_NEW_SMALL_INT(font(self)->height);
    // The order must match the field names of the Glyph type. The offsets are zero and shift_x is
    // the full width, so text advances by one cell. Index 3 in a 6 by 12 font gives the bitmap,
    // then 3, 6, 12, 0, 0, 6, 0.
    ks_obj_t items[8] = {KS_OBJ_FROM_PTR(font(self)->bitmap), KS_OBJ_NEW_SMALL_INT(index), w, h,
                         KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), w, KS_OBJ_NEW_SMALL_INT(0)};
    return ks_namedtuple_make_new(ks_namedtuple_as_type(&fontio_glyph_type), 8, 0, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtinfont_get_glyph_obj, builtinfont_get_glyph);

static const ks_rom_map_elem_t builtinfont_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_bitmap), KS_ROM_PTR(&builtinfont_bitmap_obj)},
    {KS_ROM_QSTR(KS_QSTR_get_bounding_box), KS_ROM_PTR(&builtinfont_get_bounding_box_obj)},
    {KS_ROM_QSTR(KS_QSTR_get_glyph), KS_ROM_PTR(&builtinfont_get_glyph_obj)},
};
static KS_DEFINE_CONST_DICT(builtinfont_locals_dict, builtinfont_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(fontio_builtinfont_type, KS_QSTR_BuiltinFont, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::locals_dict(&builtinfont_locals_dict));

static const ks_rom_map_elem_t fontio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_fontio)},
    {KS_ROM_QSTR(KS_QSTR_BuiltinFont), KS_ROM_PTR(&fontio_builtinfont_type)},
    {KS_ROM_QSTR(KS_QSTR_Glyph), KS_ROM_PTR(&fontio_glyph_type)},
};
static KS_DEFINE_CONST_DICT(fontio_module_globals, fontio_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_fontio, fontio_module_globals);
