// displayio.Palette: entries set from integers, tuples, lists or 3- and 4-byte buffers.
#include "shared-module/displayio/Palette.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"

// Lets scripts build and edit a table of colours that is indexed like a fixed-length list. The
// constructor takes 1 to 32767 entries, and the count is the bound for every index checked later.
// Assignments run through color_of, which reduces the accepted colour forms to one 24-bit RGB
// number before common_hal stores it. Each entry also has a transparent flag, switched by two
// methods that share one common_hal call, and the palette as a whole has a dither flag that is
// kept directly in the object.
static ks_obj_t palette_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_color_count, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_dither, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t v[2];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed, v);
    uint32_t count = uint32_t(ks_arg_validate_int_range(v[0].u_int, 1, 32767, KS_QSTR_color_count));
    displayio_palette_t *self = ks_obj_malloc<displayio_palette_t>(type);
    common_hal_displayio_palette_construct(self, count, v[1].u_bool);
    return KS_OBJ_FROM_PTR(self);
}

// Reduces the accepted forms to 0xRRGGBB. A tuple or list becomes bytes first and then joins the
// buffer path, so (255, 128, 0) gives 0xFF0000 | 0x8000 | 0, which is 0xFF8000. What offers no
// buffer has to be an integer.
static uint32_t color_of(ks_obj_t value) {
    if (ks_obj_is_exact_type(value, &ks_type_tuple) || ks_obj_is_exact_type(value, &ks_type_list)) {
        // The bytes constructor does the checking of the items: one outside 0 to 255 raises there,
        // before any colour is put together.
        value = ks_call_function_1(KS_OBJ_FROM_PTR(&ks_type_bytes), value);
    }
    ks_buffer_info_t info;
    if (ks_get_buffer(value, &info, KS_BUFFER_READ)) {
        // Limits buffers to byte-sized elements, since the code below reads them byte by byte; an
        // array of wider integers would otherwise be split into meaningless channels.
        if (info.typecode != 'B' && info.typecode != 'b' && info.typecode != 1) {
            ks_raise_ValueError(KS_ERROR_TEXT("color buffer must be a bytearray or array of type 'b' or 'B'"));
        }
        if (info.len != 3 && info.len != 4) {
            ks_raise_ValueError(KS_ERROR_TEXT("color buffer must be 3 bytes (RGB) or 4 bytes (RGB + pad byte)"));
        }
        const uint8_t *b = static_cast<const uint8_t *>(info.buf);
        // Red is first in memory and lands in the top byte. A fourth byte is accepted but not
        // read, and signed elements are taken as raw bytes, so -1 in a 'b' array counts as 255.
        return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    }
    if (!ks_obj_is_int(value)) ks_raise_TypeError(KS_ERROR_TEXT("color buffer must be a buffer, tuple, list, or int"));
    ks_int_t c = ks_obj_get_int_truncated(value);
    // Both ends matter: a negative number would become a huge unsigned one in the cast, and
    // anything above 0xFFFFFF would carry bits beyond the three channels.
    if (c < 0 || c > 0xFFFFFF) ks_raise_TypeError(KS_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
    return uint32_t(c);
}

static ks_obj_t palette_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    displayio_palette_t *self = KS_OBJ_TO_PTR<displayio_palette_t>(self_in);
    if (ks_obj_is_exact_type(index, &ks_type_slice)) ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    if (value == KS_OBJ_NULL) return KS_OBJ_NULL;   // deletion: not supported
    size_t i = ks_get_index(self->base.type, self->color_count, index, false);
    // Returns the rgb888 value kept in the entry, so a read needs no conversion back from a
    // display format.
    if (value == KS_OBJ_SENTINEL) return ks_obj_new_int_from_uint(self->colors[i].rgb888);
    // The index has been checked by now, and color_of finishes before the call is made, so a bad
    // colour raises with the entry unchanged.
    common_hal_displayio_palette_set_color(self, uint32_t(i), color_of(value));
    return ks_const_none;
}

static ks_obj_t palette_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    displayio_palette_t *self = KS_OBJ_TO_PTR<displayio_palette_t>(self_in);
    switch (op) {
        // No length test is needed, since the constructor refuses a count below 1.
        case KS_UNARY_OP_BOOL: return ks_const_true;
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->color_count));
        default: return KS_OBJ_NULL;
    }
}

// Stricter than the indexing in palette_subscr: the index must be an integer from 0 to color_count
// - 1, with no counting from the end. In a palette of four entries 0 to 3 pass and -1 raises.
static uint32_t checked_index(displayio_palette_t *self, ks_obj_t index) {
    ks_int_t i = ks_arg_validate_type_int(index, KS_QSTR_palette_index);
    return uint32_t(ks_arg_validate_int_range(i, 0, ks_int_t(self->color_count) - 1, KS_QSTR_palette_index));
}

static ks_obj_t palette_make_transparent(ks_obj_t self_in, ks_obj_t index) {
    displayio_palette_t *self = KS_OBJ_TO_PTR<displayio_palette_t>(self_in);
    common_hal_displayio_palette_make_transparent(self, checked_index(self, index), true);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_make_transparent_obj, palette_make_transparent);

static ks_obj_t palette_make_opaque(ks_obj_t self_in, ks_obj_t index) {
    displayio_palette_t *self = KS_OBJ_TO_PTR<displayio_palette_t>(self_in);
    // The same common_hal call as in make_transparent with the flag reversed, so calling either
    // method twice asks for the same state again.
    common_hal_displayio_palette_make_transparent(self, checked_index(self, index), false);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_make_opaque_obj, palette_make_opaque);

static ks_obj_t palette_is_transparent(ks_obj_t self_in, ks_obj_t index) {
    displayio_palette_t *self = KS_OBJ_TO_PTR<displayio_palette_t>(self_in);
    // checked_index either returns a usable position or raises, so the array is not read out of
    // range.
    return ks_obj_new_bool(self->colors[checked_index(self, index)].transparent);
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_is_transparent_obj, palette_is_transparent);

static ks_obj_t palette_get_dither(ks_obj_t self) { return ks_obj_new_bool(KS_OBJ_TO_PTR<displayio_palette_t>(self)->dither); }
static KS_DEFINE_CONST_FUN_OBJ_1(palette_get_dither_obj, palette_get_dither);
static ks_obj_t palette_set_dither(ks_obj_t self, ks_obj_t dither) {
    KS_OBJ_TO_PTR<displayio_palette_t>(self)->dither = ks_obj_is_true(dither);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_set_dither_obj, palette_set_dither);
static KS_DEFINE_CONST_PROPERTY_GETSET(palette_dither_obj, &palette_get_dither_obj, &palette_set_dither_obj);

static const ks_rom_map_elem_t palette_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_dither), KS_ROM_PTR(&palette_dither_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_transparent), KS_ROM_PTR(&palette_make_transparent_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_opaque), KS_ROM_PTR(&palette_make_opaque_obj)},
    {KS_ROM_QSTR(KS_QSTR_is_transparent), KS_ROM_PTR(&palette_is_transparent_obj)},
};
static KS_DEFINE_CONST_DICT(palette_locals_dict, palette_locals_table);

// Iteration reuses palette_subscr with rising indexes and yields the colours as integers; the end
// is reached when ks_get_index rejects color_count.
KS_DEFINE_CONST_OBJ_TYPE(displayio_palette_type, KS_QSTR_Palette, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(palette_make_new), ks_slot::subscr(palette_subscr),
                         ks_slot::unary_op(palette_unary_op), ks_slot::iter(ks_obj_generic_subscript_getiter),
                         ks_slot::locals_dict(&palette_locals_dict));
