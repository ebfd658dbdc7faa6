// displayio.ColorConverter and the Colorspace enumeration.
#include "shared-module/displayio/Palette.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"

// Exposes two types to scripts: a fixed set of colorspace constants, and a converter object that
// turns one colour integer into another. The constants are static enum objects that the first
// type's dictionary points at, and the converter's constructor reduces the one it is given to a
// small number for the common_hal construct call. After that, convert passes through to
// common_hal, while dither and the transparent colour are read or written straight in the object's
// fields. The object holds one transparent colour at a time, so changing it takes a make_opaque
// call in between.
extern const ks_obj_type_t displayio_colorspace_type;

// Members refer to displayio_colorspace_type, whose dictionary leads back to this array, so the
// extern declaration above is needed to break the circle. The order matters as well: the table
// below and the constructor's default pick members by position.
static const qln_enum_obj_t colorspace_members[] = {
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB888, KS_QSTR_RGB888),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB565, KS_QSTR_RGB565),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB565_SWAPPED, KS_QSTR_RGB565_SWAPPED),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB555, KS_QSTR_RGB555),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB555_SWAPPED, KS_QSTR_RGB555_SWAPPED),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR565, KS_QSTR_BGR565),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR565_SWAPPED, KS_QSTR_BGR565_SWAPPED),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR555, KS_QSTR_BGR555),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR555_SWAPPED, KS_QSTR_BGR555_SWAPPED),
    QLN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_L8, KS_QSTR_L8),
};

// Names are matched to members by index, so a member inserted in the middle of colorspace_members
// shifts the numbers of those after it. For example, RGB555 is entry 3 and L8 is entry 9 in both
// arrays.
static const ks_rom_map_elem_t colorspace_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_RGB888), KS_ROM_PTR(&colorspace_members[0])},
    {KS_ROM_QSTR(KS_QSTR_RGB565), KS_ROM_PTR(&colorspace_members[1])},
    {KS_ROM_QSTR(KS_QSTR_RGB565_SWAPPED), KS_ROM_PTR(&colorspace_members[2])},
    {KS_ROM_QSTR(KS_QSTR_RGB555), KS_ROM_PTR(&colorspace_members[3])},
    {KS_ROM_QSTR(KS_QSTR_RGB555_SWAPPED), KS_ROM_PTR(&colorspace_members[4])},
    {KS_ROM_QSTR(KS_QSTR_BGR565), KS_ROM_PTR(&colorspace_members[5])},
    {KS_ROM_QSTR(KS_QSTR_BGR565_SWAPPED), KS_ROM_PTR(&colorspace_members[6])},
    {KS_ROM_QSTR(KS_QSTR_BGR555), KS_ROM_PTR(&colorspace_members[7])},
    {KS_ROM_QSTR(KS_QSTR_BGR555_SWAPPED), KS_ROM_PTR(&colorspace_members[8])},
    {KS_ROM_QSTR(KS_QSTR_L8), KS_ROM_PTR(&colorspace_members[9])},
};
static KS_DEFINE_CONST_DICT(colorspace_locals_dict, colorspace_locals_table);

static void colorspace_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    qln_enum_obj_print_helper(KS_QSTR_displayio, print, self, kind);
}

KS_DEFINE_CONST_OBJ_TYPE(displayio_colorspace_type, KS_QSTR_Colorspace, KS_TYPE_FLAG_NONE,
                         ks_slot::print(colorspace_print), ks_slot::locals_dict(&colorspace_locals_dict));

static ks_obj_t colorconverter_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // Both arguments are keyword-only; when left out they give members[0], which is RGB888, and no
    // dithering. The row order fixes the indexes used below: v[0] is the colorspace and v[1] is
    // dither.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_input_colorspace, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_PTR(&colorspace_members[0])}},
        {KS_QSTR_dither, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t v[2];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed, v);
    // Resolved before the allocation, so an error raised here leaves no half-built converter
    // behind.
    int space = qln_enum_value(&displayio_colorspace_type, v[0].u_obj, KS_QSTR_input_colorspace);
    displayio_colorconverter_t *self = ks_obj_malloc<displayio_colorconverter_t>(type);
    common_hal_displayio_colorconverter_construct(self, v[1].u_bool, uint8_t(space));
    return KS_OBJ_FROM_PTR(self);
}

static displayio_colorconverter_t *cc(ks_obj_t o) { return KS_OBJ_TO_PTR<displayio_colorconverter_t>(o); }

static ks_obj_t colorconverter_convert(ks_obj_t self, ks_obj_t color) {
    uint32_t c = uint32_t(ks_arg_validate_type_int(color, KS_QSTR_color));
    // The result is boxed as an unsigned value, so a converted colour with its top bit set does
    // not come out negative.
    return ks_obj_new_int_from_uint(common_hal_displayio_colorconverter_convert(cc(self), c));
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_convert_obj, colorconverter_convert);

static ks_obj_t colorconverter_get_dither(ks_obj_t self) { return ks_obj_new_bool(cc(self)->dither); }
static KS_DEFINE_CONST_FUN_OBJ_1(colorconverter_get_dither_obj, colorconverter_get_dither);
static ks_obj_t colorconverter_set_dither(ks_obj_t self, ks_obj_t dither) {
    // Goes by Python truth rather than demanding a bool, so 0 and None both clear the flag.
    cc(self)->dither = ks_obj_is_true(dither);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_set_dither_obj, colorconverter_set_dither);
static KS_DEFINE_CONST_PROPERTY_GETSET(colorconverter_dither_obj, &colorconverter_get_dither_obj,
                                       &colorconverter_set_dither_obj);

static ks_obj_t colorconverter_make_transparent(ks_obj_t self, ks_obj_t color) {
    uint32_t c = uint32_t(ks_obj_get_int_truncated(color));
    // There is one slot, and it counts as free only while it holds NO_TRANSPARENT_COLOR. A second
    // call therefore raises even for the same colour, and the colour already stored stays in
    // force.
    if (cc(self)->transparent_color != NO_TRANSPARENT_COLOR) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Only one color can be transparent at a time"));
    }
    cc(self)->transparent_color = c;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_transparent_obj, colorconverter_make_transparent);

// Frees the slot that make_transparent fills. The argument has to convert to an integer, but its
// value is not compared with the stored colour.
static ks_obj_t colorconverter_make_opaque(ks_obj_t self, ks_obj_t color) {
    (void)ks_obj_get_int_truncated(color);
    cc(self)->transparent_color = NO_TRANSPARENT_COLOR;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_opaque_obj, colorconverter_make_opaque);

static const ks_rom_map_elem_t colorconverter_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_convert), KS_ROM_PTR(&colorconverter_convert_obj)},
    {KS_ROM_QSTR(KS_QSTR_dither), KS_ROM_PTR(&colorconverter_dither_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_transparent), KS_ROM_PTR(&colorconverter_make_transparent_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_opaque), KS_ROM_PTR(&colorconverter_make_opaque_obj)},
};
static KS_DEFINE_CONST_DICT(colorconverter_locals_dict, colorconverter_locals_table);

// The accessor flag goes with the dither entry, which is a property whose functions must run on
// access; Colorspace holds plain objects and does without it.
KS_DEFINE_CONST_OBJ_TYPE(displayio_colorconverter_type, KS_QSTR_ColorConverter, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(colorconverter_make_new), ks_slot::locals_dict(&colorconverter_locals_dict));
