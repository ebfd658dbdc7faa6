// The bitmaptools module: argument checks, then the native operations of
// shared-module/bitmaptools. Every check happens before the first pixel is written.
#include "shared-module/bitmaptools/bitmaptools.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/modules.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/displayio/colorspace.h"

// Turns script calls on bitmaps into checked calls of the native drawing, copying and blending
// routines. Apart from replace_color, the wrappers parse their arguments into an array v. They
// convert the bitmaps before the values that depend on them, check those values against bitmap
// size and depth, and end in at most one native call that writes pixels. Small helpers hold the
// rules that several wrappers share: value limits, optional skip indexes, region bounds and clip
// corners. Two enum types supply the blend mode and dither choices. A failed check raises an
// exception, and no state is kept between calls.
extern const ks_obj_type_t displayio_colorspace_type;
extern const ks_obj_type_t bitmaptools_blendmode_type;
extern const ks_obj_type_t bitmaptools_ditheralgorithm_type;

// The members name their type, and the type reaches the members through its dictionary, a circle
// that the extern declarations above make possible. Position matters too: the table below and the
// default in alphablend refer to members by index, so a new member belongs at the end and needs
// its own row in the table.
static const qln_enum_obj_t blendmode_members[] = {
    QLN_ENUM_MEMBER(bitmaptools_blendmode_type, BITMAPTOOLS_BLENDMODE_NORMAL, KS_QSTR_Normal),
    QLN_ENUM_MEMBER(bitmaptools_blendmode_type, BITMAPTOOLS_BLENDMODE_SCREEN, KS_QSTR_Screen),
};
static const ks_rom_map_elem_t blendmode_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_Normal), KS_ROM_PTR(&blendmode_members[0])},
    {KS_ROM_QSTR(KS_QSTR_Screen), KS_ROM_PTR(&blendmode_members[1])},
};
static KS_DEFINE_CONST_DICT(blendmode_locals_dict, blendmode_locals_table);

// Entry 0, Atkinson, is the default of dither, which takes it by index. Putting another member
// first would change what calls without an algorithm do.
static const qln_enum_obj_t dither_members[] = {
    QLN_ENUM_MEMBER(bitmaptools_ditheralgorithm_type, BITMAPTOOLS_DITHER_ATKINSON, KS_QSTR_Atkinson),
    QLN_ENUM_MEMBER(bitmaptools_ditheralgorithm_type, BITMAPTOOLS_DITHER_FLOYD_STENBERG, KS_QSTR_FloydStenberg),
};
static const ks_rom_map_elem_t dither_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_Atkinson), KS_ROM_PTR(&dither_members[0])},
    {KS_ROM_QSTR(KS_QSTR_FloydStenberg), KS_ROM_PTR(&dither_members[1])},
};
static KS_DEFINE_CONST_DICT(dither_locals_dict, dither_locals_table);

// Shared by both enum types: the module name is fixed here and everything else is taken from self,
// so no case for each type is needed.
static void enum_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    qln_enum_obj_print_helper(KS_QSTR_bitmaptools, print, self, kind);
}
KS_DEFINE_CONST_OBJ_TYPE(bitmaptools_blendmode_type, KS_QSTR_BlendMode, KS_TYPE_FLAG_NONE, ks_slot::print(enum_print),
                         ks_slot::locals_dict(&blendmode_locals_dict));
KS_DEFINE_CONST_OBJ_TYPE(bitmaptools_ditheralgorithm_type, KS_QSTR_DitherAlgorithm, KS_TYPE_FLAG_NONE,
                         ks_slot::print(enum_print), ks_slot::locals_dict(&dither_locals_dict));

// ---- shared checks --------------------------------------------------------------------

static displayio_bitmap_t *bitmap_arg(ks_obj_t obj, qstr name) {
    // The type is validated before the object is read as a bitmap, so the wrappers can use width,
    // height and bits_per_value straight away.
    return KS_OBJ_TO_PTR<displayio_bitmap_t>(ks_arg_validate_type(obj, &displayio_bitmap_type, name));
}

static uint32_t value_limit(const displayio_bitmap_t *bm) {
    // Shifting a 32-bit 1 by 32 is undefined in C++, so full-depth bitmaps take the constant
    // instead. Otherwise the limit is the largest number of that many bits: 1 bit gives 1, 8 bits
    // give 255 and 16 bits give 65535.
    return bm->bits_per_value >= 32 ? 0xFFFFFFFFu : (1u << bm->bits_per_value) - 1;
}

// A drawing value below 2^bits_per_value.
static uint32_t drawing_value(const displayio_bitmap_t *bm, ks_obj_t obj, ks_rom_error_text_t message) {
    ks_int_t v = ks_obj_get_int(obj);
    // The comparison is made in 64 bits before anything is narrowed, so an input that needs more
    // than 32 bits cannot wrap into range. On a 16-bit bitmap 65535 passes and 65536 is refused.
    // The caller supplies the message because boundary_fill reports its two values separately.
    if (v < 0 || uint64_t(v) > value_limit(bm)) ks_raise_ValueError(message);
    return uint32_t(v);
}

// A missing index and index 0 must stay apart, because 0 is an ordinary pixel value: None gives
// {true, 0} and 0 gives {false, 0}. Unlike drawing_value, this makes no comparison with the depth
// of a bitmap.
static bitmaptools_skip_t skip_arg(ks_obj_t obj) {
    if (obj == ks_const_none) return {true, 0};
    return {false, uint32_t(ks_obj_get_int_truncated(obj))};
}

// The first value 0..limit; the second, None for the limit, first..limit.
static void range_arg(ks_obj_t first, ks_obj_t second, int32_t limit, qstr first_name, qstr second_name, int16_t *lo,
                      int16_t *hi) {
    *lo = int16_t(ks_arg_validate_int_range(ks_arg_validate_type_int(first, first_name), 0, limit, first_name));
    *hi = second == ks_const_none ? int16_t(limit)
                                  : int16_t(ks_arg_validate_int_range(ks_arg_validate_type_int(second, second_name),
                                                                      *lo, limit, second_name));
}

// Keeps the low 16 bits without an error, so -5 stays -5 but 70000 arrives as 4464. Wrappers that
// need a position tied to the bitmap use ks_arg_validate_int_range or their own comparison
// instead.
static int16_t coord(ks_obj_t obj) { return int16_t(ks_obj_get_int_truncated(obj)); }

// ---- drawing --------------------------------------------------------------------------

static ks_obj_t bitmaptools_fill_region(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // The parser fills v in the order of these rows, so v[0] is the bitmap and v[5] the value.
    // Inserting a row shifts the plain numbers used below, and the count of 6 has to change with
    // it.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x1, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_y1, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x2, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_y2, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_value, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t v[6];
    ks_arg_parse_all(n_args, args, kw_args, 6, allowed, v);
    displayio_bitmap_t *bm = bitmap_arg(v[0].u_obj, KS_QSTR_dest_bitmap);
    // The bitmap has to be converted first, since its depth sets the limit for the value. The
    // corners get no range check: coord only narrows them, so they may be negative or past the
    // edge when the native routine receives them.
    uint32_t value = drawing_value(bm, v[5].u_obj, KS_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_fill_region(bm, coord(v[1].u_obj), coord(v[2].u_obj), coord(v[3].u_obj), coord(v[4].u_obj),
                                       value);
    return ks_const_none;
}
// The 0 is the least number of positional arguments, so even the bitmap may be passed by keyword.
// Missing arguments are caught by the required flags in the table.
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_fill_region_obj, 0, bitmaptools_fill_region);

static ks_obj_t bitmaptools_draw_line(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x1, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_y1, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x2, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_y2, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_value, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t v[6];
    ks_arg_parse_all(n_args, args, kw_args, 6, allowed, v);
    displayio_bitmap_t *bm = bitmap_arg(v[0].u_obj, KS_QSTR_dest_bitmap);
    // The same order as in fill_region: bitmap, then value, then unchecked end points. A line may
    // therefore start or end outside the bitmap.
    uint32_t value = drawing_value(bm, v[5].u_obj, KS_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_draw_line(bm, coord(v[1].u_obj), coord(v[2].u_obj), coord(v[3].u_obj), coord(v[4].u_obj), value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_line_obj, 0, bitmaptools_draw_line);

static size_t element_size(const ks_buffer_info_t &b) {
    // The '@' asks for native sizes, because the buffer holds values as this machine stores them.
    // The alignment has to be received somewhere but is not used.
    size_t align;
    return ks_binary_get_size('@', char(b.typecode), &align);
}

static ks_obj_t bitmaptools_draw_polygon(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // close is the one optional argument. It defaults to true, so the outline is closed unless the
    // script passes False.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_xs, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_ys, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_value, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_close, KS_ARG_BOOL, {.u_bool = true}},
    };
    ks_arg_val_t v[5];
    ks_arg_parse_all(n_args, args, kw_args, 5, allowed, v);
    displayio_bitmap_t *bm = bitmap_arg(v[0].u_obj, KS_QSTR_dest_bitmap);
    ks_buffer_info_t xs, ys;
    ks_get_buffer_raise(v[1].u_obj, &xs, KS_BUFFER_READ);
    ks_get_buffer_raise(v[2].u_obj, &ys, KS_BUFFER_READ);
    size_t size = element_size(xs);
    // Only the element widths are compared, not the typecodes, so an 'h' array and an 'H' array
    // may be combined. The native call receives a single size for both arrays, which is why they
    // have to agree.
    if (size != element_size(ys)) ks_raise_ValueError(KS_ERROR_TEXT("Coordinate arrays types have different sizes"));
    if (size != 1 && size != 2 && size != 4) size = 1;
    // The lengths are in bytes, and with equal element sizes equal byte lengths mean equal numbers
    // of points. Two 'h' arrays of 6 bytes each give 6 / 2 = 3 points.
    if (xs.len != ys.len) ks_raise_ValueError(KS_ERROR_TEXT("Coordinate arrays have different lengths"));
    uint32_t value = drawing_value(bm, v[3].u_obj, KS_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_draw_polygon(bm, xs.buf, ys.buf, xs.len / size, size, value, v[4].u_bool);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_polygon_obj, 0, bitmaptools_draw_polygon);

static ks_obj_t bitmaptools_draw_circle(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // Centre and radius are parsed as integers rather than objects, so they can be range checked
    // below under their own names instead of being cut to 16 bits by coord.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_radius, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_value, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t v[5];
    ks_arg_parse_all(n_args, args, kw_args, 5, allowed, v);
    displayio_bitmap_t *bm = bitmap_arg(v[0].u_obj, KS_QSTR_dest_bitmap);
    uint32_t value = drawing_value(bm, v[4].u_obj, KS_ERROR_TEXT("out of range of target"));
    // The upper limits are inclusive, so the centre may lie one past the last column or row: on a
    // bitmap 64 wide, x = 64 passes and 65 is refused.
    int16_t x = int16_t(ks_arg_validate_int_range(v[1].u_int, 0, bm->width, KS_QSTR_x));
    int16_t y = int16_t(ks_arg_validate_int_range(v[2].u_int, 0, bm->height, KS_QSTR_y));
    // 32767 is the largest int16_t, which keeps the cast from changing the radius. A radius of 0
    // is allowed.
    int16_t r = int16_t(ks_arg_validate_int_range(v[3].u_int, 0, 32767, KS_QSTR_radius));
    common_hal_bitmaptools_draw_circle(bm, x, y, r, value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_circle_obj, 0, bitmaptools_draw_circle);

static ks_obj_t bitmaptools_boundary_fill(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_fill_color_value, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_replaced_color_value, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[5];
    ks_arg_parse_all(n_args, args, kw_args, 5, allowed, v);
    displayio_bitmap_t *bm = bitmap_arg(v[0].u_obj, KS_QSTR_dest_bitmap);
    ks_int_t x = v[1].u_int, y = v[2].u_int;
    // The upper edge is excluded here, unlike in draw_circle, because the start point must be a
    // real pixel that can be read below. On a bitmap 64 wide, 63 is the last x that passes.
    // Testing before the int16_t casts matters too, since 65536 would become 0.
    if (x < 0 || y < 0 || x >= bm->width || y >= bm->height) ks_raise_ValueError(KS_ERROR_TEXT("out of range of target"));
    uint32_t fill = drawing_value(bm, v[3].u_obj, KS_ERROR_TEXT("value out of range of target"));
    // Without an explicit background value, the colour under the start point is the one to
    // replace. It has to be read before the fill begins, while that pixel still holds its old
    // value.
    uint32_t replaced = v[4].u_obj == ks_const_none
        ? common_hal_displayio_bitmap_get_pixel(bm, int16_t(x), int16_t(y))
        : drawing_value(bm, v[4].u_obj, KS_ERROR_TEXT("background value out of range of target"));
    common_hal_bitmaptools_boundary_fill(bm, int16_t(x), int16_t(y), fill, replaced);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_boundary_fill_obj, 0, bitmaptools_boundary_fill);

// Takes exactly three positional arguments, so it needs no argument table and no keyword map.
static ks_obj_t bitmaptools_replace_color(ks_obj_t bitmap, ks_obj_t old_color, ks_obj_t new_color) {
    displayio_bitmap_t *bm = bitmap_arg(bitmap, KS_QSTR_bitmap);
    ks_int_t o = ks_obj_get_int(old_color), n = ks_obj_get_int(new_color);
    // Both colours are tested before either is used, and one message covers both. On a 1-bit
    // bitmap only 0 and 1 pass.
    if (o < 0 || n < 0 || uint64_t(o) > value_limit(bm) || uint64_t(n) > value_limit(bm)) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_color));
    }
    common_hal_bitmaptools_replace_color(bm, uint32_t(o), uint32_t(n));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(bitmaptools_replace_color_obj, bitmaptools_replace_color);

// ---- copying --------------------------------------------------------------------------

static ks_obj_t bitmaptools_blit(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // x and y place the copy in the destination, while x1, y1, x2 and y2 choose the part of the
    // source to take. The two skip indexes can be given by keyword only.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_source_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_x1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_x2, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_y2, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_skip_source_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_skip_dest_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[10];
    ks_arg_parse_all(n_args, args, kw_args, 10, allowed, v);
    displayio_bitmap_t *dest = bitmap_arg(v[0].u_obj, KS_QSTR_dest_bitmap);
    displayio_bitmap_t *src = bitmap_arg(v[1].u_obj, KS_QSTR_source_bitmap);
    int16_t x = int16_t(ks_arg_validate_int_range(v[2].u_int, 0, dest->width, KS_QSTR_x));
    int16_t y = int16_t(ks_arg_validate_int_range(v[3].u_int, 0, dest->height, KS_QSTR_y));
    int16_t x1, x2, y1, y2;
    // Rows 4 to 7 run x1, y1, x2, y2, so the two bounds of one axis sit two apart in v. range_arg
    // stores the first bound before it checks the second, because the first is the second one's
    // minimum. With a source 10 wide, 3 and None give 3 to 10, 3 and 3 give an empty range, and 3
    // and 2 raise.
    range_arg(v[4].u_obj, v[6].u_obj, src->width, KS_QSTR_x1, KS_QSTR_x2, &x1, &x2);
    range_arg(v[5].u_obj, v[7].u_obj, src->height, KS_QSTR_y1, KS_QSTR_y2, &y1, &y2);
    // A source value has to fit in a destination pixel. An 8-bit source is refused for a 1-bit
    // destination, while equal depths or a deeper destination pass.
    if (dest->bits_per_value < src->bits_per_value) ks_raise_ValueError(KS_ERROR_TEXT("source palette too large"));
    common_hal_bitmaptools_blit(dest, src, x, y, x1, y1, x2, y2, skip_arg(v[8].u_obj), skip_arg(v[9].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_blit_obj, 0, bitmaptools_blit);

static ks_obj_t bitmaptools_arrayblit(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_data, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_x2, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_y2, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_skip_index, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[7];
    ks_arg_parse_all(n_args, args, kw_args, 7, allowed, v);
    displayio_bitmap_t *bm = bitmap_arg(v[0].u_obj, KS_QSTR_bitmap);
    ks_buffer_info_t data;
    ks_get_buffer_raise(v[1].u_obj, &data, KS_BUFFER_READ);
    int16_t x1, x2, y1, y2;
    // The range lies in the bitmap being written, where blit uses the same helper on its source.
    // With the defaults, the data has to cover the whole bitmap.
    range_arg(v[2].u_obj, v[4].u_obj, bm->width, KS_QSTR_x1, KS_QSTR_x2, &x1, &x2);
    range_arg(v[3].u_obj, v[5].u_obj, bm->height, KS_QSTR_y1, KS_QSTR_y2, &y1, &y2);
    size_t size = element_size(data);
    // This has to come before the division by size below. It also limits the native routine to
    // three element widths, so an array of 8-byte elements is refused.
    if (size != 1 && size != 2 && size != 4) ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_data));
    // range_arg ensures that x2 >= x1 and y2 >= y1, so neither difference can turn into a huge
    // size_t. An 'H' array of 12 bytes holds 6 elements, enough for an area of 3 by 2 but not for
    // 3 by 3. Surplus elements are accepted.
    if (data.len / size < size_t(x2 - x1) * size_t(y2 - y1)) ks_raise_IndexError(KS_ERROR_TEXT("index out of range"));
    common_hal_bitmaptools_arrayblit(bm, data.buf, size, x1, y1, x2, y2, skip_arg(v[6].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_arrayblit_obj, 0, bitmaptools_arrayblit);

static ks_obj_t bitmaptools_readinto(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_file, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_bits_per_pixel, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_element_size, KS_ARG_INT, {.u_int = 1}},
        {KS_QSTR_reverse_pixels_in_element, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_swap_bytes_in_element, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_reverse_rows, KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t v[7];
    ks_arg_parse_all(n_args, args, kw_args, 7, allowed, v);
    displayio_bitmap_t *bm = bitmap_arg(v[0].u_obj, KS_QSTR_bitmap);
    // The result is dropped: the call is here to raise early when the object cannot be read as a
    // stream. The native routine is given the object itself.
    ks_get_stream_raise(v[1].u_obj, KS_STREAM_OP_READ);
    ks_int_t size = v[3].u_int, bpp = v[2].u_int;
    if (size != 1 && size != 2 && size != 4) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("invalid element_size %d, must be, 1, 2, or 4"), int(size));
    }
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("invalid bits_per_pixel %d, must be, 1, 2, 4, 8, 16, 24, or 32"), int(bpp));
    }
    // A 24-bit pixel spans three bytes, which do not divide into elements of 2 or 4 bytes, so it
    // is accepted with single-byte elements only. The other depths go with any of the three
    // element sizes.
    if (bpp == 24 && size != 1) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("invalid element size %d for bits_per_pixel %d"), int(size), int(bpp));
    }
    common_hal_bitmaptools_readinto(bm, v[1].u_obj, int(bpp), int(size), v[4].u_bool, v[5].u_bool, v[6].u_bool);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_readinto_obj, 0, bitmaptools_readinto);

// ---- transforms -----------------------------------------------------------------------

static void clip_point(ks_obj_t obj, int16_t dx, int16_t dy, int16_t *x, int16_t *y) {
    // dx and dy are the corner used for None. clip_arg passes 0, 0 for the first point and width,
    // height for the second, so leaving out both selects the whole bitmap.
    if (obj == ks_const_none) {
        *x = dx, *y = dy;
        return;
    }
    // The test is for exact types, so instances of tuple or list subclasses are refused as well.
    // It comes before ks_obj_get_array so that any other object gets the clip point message.
    if (!ks_obj_is_exact_type(obj, &ks_type_tuple) && !ks_obj_is_exact_type(obj, &ks_type_list)) {
        ks_raise_ValueError(KS_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(obj, &len, &items);
    // Two items are read next, so any other length has to stop here. The coordinates may still lie
    // outside the bitmap; clip_arg brings them in.
    if (len != 2) ks_raise_ValueError(KS_ERROR_TEXT("clip point must be (x,y) tuple"));
    *x = coord(items[0]), *y = coord(items[1]);
}

// A clip pair, ordered and clamped into the bitmap.
static bitmaptools_clip_t clip_arg(ks_obj_t p0, ks_obj_t p1, const displayio_bitmap_t *bm) {
    int16_t ax, ay, bx, by;
    clip_point(p0, 0, 0, &ax, &ay);
    clip_point(p1, int16_t(bm->width), int16_t(bm->height), &bx, &by);
    auto clamp = [](int32_t v, int32_t hi) { return int16_t(v < 0 ? 0 : v > hi ? hi : v); };
    // Each axis is sorted on its own, so any two opposite corners will do. On a bitmap of 100 by
    // 50, the points (120, 10) and (-5, 40) become x 0 to 100 and y 10 to 40. Two points beyond
    // the same edge collapse to an empty range there.
    return {clamp(ax < bx ? ax : bx, bm->width), clamp(ay < by ? ay : by, bm->height), clamp(ax < bx ? bx : ax, bm->width),
            clamp(ay < by ? by : ay, bm->height)};
}

static ks_obj_t bitmaptools_rotozoom(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // These names index v, so their order must follow the rows of the table below.
    enum { ARG_dest, ARG_source, ARG_ox, ARG_oy, ARG_dclip0, ARG_dclip1, ARG_px, ARG_py, ARG_sclip0, ARG_sclip1,
           ARG_angle, ARG_scale, ARG_skip };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_source_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_ox, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_oy, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_dest_clip0, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_dest_clip1, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_px, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_py, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_source_clip0, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_source_clip1, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_angle, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_scale, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_skip_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[13];
    ks_arg_parse_all(n_args, args, kw_args, 13, allowed, v);
    displayio_bitmap_t *dest = bitmap_arg(v[ARG_dest].u_obj, KS_QSTR_dest_bitmap);
    displayio_bitmap_t *src = bitmap_arg(v[ARG_source].u_obj, KS_QSTR_source_bitmap);
    if (dest->bits_per_value < src->bits_per_value) ks_raise_ValueError(KS_ERROR_TEXT("source palette too large"));
    // None selects the middle: ox and oy in the destination, px and py in the source. The halves
    // round down, so a width of 33 gives 16. A given value goes through coord and may lie outside
    // the bitmap.
    auto or_default = [](ks_obj_t o, int16_t d) { return o == ks_const_none ? d : coord(o); };
    int16_t ox = or_default(v[ARG_ox].u_obj, int16_t(dest->width / 2));
    int16_t oy = or_default(v[ARG_oy].u_obj, int16_t(dest->height / 2));
    int16_t px = or_default(v[ARG_px].u_obj, int16_t(src->width / 2));
    int16_t py = or_default(v[ARG_py].u_obj, int16_t(src->height / 2));
    bitmaptools_clip_t dclip = clip_arg(v[ARG_dclip0].u_obj, v[ARG_dclip1].u_obj, dest);
    bitmaptools_clip_t sclip = clip_arg(v[ARG_sclip0].u_obj, v[ARG_sclip1].u_obj, src);
    // Left out, the angle is 0 and the scale 1, which leaves the source neither turned nor
    // resized.
    ks_float_t angle = v[ARG_angle].u_obj == ks_const_none ? ks_float_t(0) : ks_obj_get_float(v[ARG_angle].u_obj);
    ks_float_t scale = v[ARG_scale].u_obj == ks_const_none ? ks_float_t(1) : ks_obj_get_float(v[ARG_scale].u_obj);
    if (scale < 0) scale = 1;  // a negative scale means 1 as well
    // A source scaled to nothing has no pixels to draw, so the call ends with the destination
    // unchanged. The arguments above have been checked by then, but skip_index has not been
    // converted.
    if (scale == 0) return ks_const_none;
    common_hal_bitmaptools_rotozoom(dest, ox, oy, dclip, src, px, py, sclip, angle, scale, skip_arg(v[ARG_skip].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_rotozoom_obj, 0, bitmaptools_rotozoom);

// These four spaces share one rule in both callers: the source pixels must be 16 bits wide. A
// space that is neither listed here nor L8 is refused by alphablend and dither as unsupported.
static bool rgb565_family(int space) {
    return space == DISPLAYIO_COLORSPACE_RGB565 || space == DISPLAYIO_COLORSPACE_RGB565_SWAPPED ||
           space == DISPLAYIO_COLORSPACE_BGR565 || space == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
}

static ks_obj_t bitmaptools_alphablend(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    enum { ARG_dest, ARG_s1, ARG_s2, ARG_space, ARG_f1, ARG_f2, ARG_mode, ARG_skip1, ARG_skip2, ARG_mask };
    // blendmode defaults to the address of the first enum member, Normal, so qln_enum_value below
    // treats the default and a script's own value alike.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_source_bitmap_1, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_source_bitmap_2, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_colorspace, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_factor_1, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_factor_2, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_blendmode, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_PTR(&blendmode_members[0])}},
        {KS_QSTR_skip_source1_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_skip_source2_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_mask, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[10];
    ks_arg_parse_all(n_args, args, kw_args, 10, allowed, v);
    displayio_bitmap_t *dest = bitmap_arg(v[ARG_dest].u_obj, KS_QSTR_dest_bitmap);
    displayio_bitmap_t *s1 = bitmap_arg(v[ARG_s1].u_obj, KS_QSTR_source_bitmap_1);
    displayio_bitmap_t *s2 = bitmap_arg(v[ARG_s2].u_obj, KS_QSTR_source_bitmap_2);
    int space = qln_enum_value(&displayio_colorspace_type, v[ARG_space].u_obj, KS_QSTR_colorspace);
    ks_float_t f1 = v[ARG_f1].u_obj == ks_const_none ? ks_float_t(0.5) : ks_obj_get_float(v[ARG_f1].u_obj);
    // factor_1 has to be settled first, because factor_2 defaults to what is left of 1. With
    // neither given both are 0.5, and factor_1 = 0.25 alone gives 0.75. Two explicit factors need
    // not add up to 1.
    ks_float_t f2 = v[ARG_f2].u_obj == ks_const_none ? 1 - f1 : ks_obj_get_float(v[ARG_f2].u_obj);
    int mode = qln_enum_value(&bitmaptools_blendmode_type, v[ARG_mode].u_obj, KS_QSTR_blendmode);
    // Both sources are compared with the destination, so they also match each other. After this,
    // one look at the destination's depth covers all three bitmaps, which the colour space checks
    // below rely on.
    if (dest->width != s1->width || dest->width != s2->width || dest->height != s1->height || dest->height != s2->height ||
        dest->bits_per_value != s1->bits_per_value || dest->bits_per_value != s2->bits_per_value) {
        ks_raise_ValueError(KS_ERROR_TEXT("Bitmap size and bits per value must match"));
    }
    if (rgb565_family(space)) {
        if (dest->bits_per_value != 16) {
            ks_raise_ValueError(KS_ERROR_TEXT("For RGB colorspaces, input bitmap must have 16 bits per pixel"));
        }
    } else if (space == DISPLAYIO_COLORSPACE_L8) {
        if (dest->bits_per_value != 8) ks_raise_ValueError(KS_ERROR_TEXT("For L8 colorspace, input bitmap must have 8 bits per pixel"));
    } else {
        ks_raise_ValueError(KS_ERROR_TEXT("Unsupported colorspace"));
    }
    // A null mask stands for no mask. A given one must have the size of the other bitmaps but
    // keeps its own depth of 8 bits, even when they hold 16-bit colours.
    displayio_bitmap_t *mask = nullptr;
    if (v[ARG_mask].u_obj != ks_const_none) {
        mask = bitmap_arg(v[ARG_mask].u_obj, KS_QSTR_mask);
        if (mask->width != dest->width || mask->height != dest->height) {
            ks_raise_ValueError(KS_ERROR_TEXT("Mask bitmap size must match the other bitmaps"));
        }
        if (mask->bits_per_value != 8) ks_raise_ValueError(KS_ERROR_TEXT("Mask bitmap must have 8 bits per pixel"));
    }
    common_hal_bitmaptools_alphablend(dest, s1, s2, space, f1, f2, bitmaptools_blendmode_t(mode),
                                      skip_arg(v[ARG_skip1].u_obj), skip_arg(v[ARG_skip2].u_obj), mask);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_alphablend_obj, 0, bitmaptools_alphablend);

static ks_obj_t bitmaptools_dither(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_source_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_source_colorspace, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_algorithm, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_PTR(&dither_members[0])}},
    };
    ks_arg_val_t v[4];
    ks_arg_parse_all(n_args, args, kw_args, 4, allowed, v);
    displayio_bitmap_t *dest = bitmap_arg(v[0].u_obj, KS_QSTR_dest_bitmap);
    displayio_bitmap_t *src = bitmap_arg(v[1].u_obj, KS_QSTR_source_bitmap);
    int space = qln_enum_value(&displayio_colorspace_type, v[2].u_obj, KS_QSTR_source_colorspace);
    int algorithm = qln_enum_value(&bitmaptools_ditheralgorithm_type, v[3].u_obj, KS_QSTR_algorithm);
    // Mismatches raise TypeError here, where alphablend raises ValueError, so a script that
    // catches one does not catch the other.
    if (dest->width != src->width || dest->height != src->height) ks_raise_TypeError(KS_ERROR_TEXT("bitmap sizes must match"));
    if (dest->bits_per_value != 1 && dest->bits_per_value != 16) {
        ks_raise_TypeError(KS_ERROR_TEXT("source_bitmap must have value_count of 2 or 65536"));
    }
    // The colour space describes the source, so only the source depth follows from it: 16 bits for
    // the RGB565 group and 8 for L8. The destination depth was checked on its own above and may be
    // 1 or 16 with either.
    if (rgb565_family(space)) {
        if (src->bits_per_value != 16) ks_raise_TypeError(KS_ERROR_TEXT("source_bitmap must have value_count of 65536"));
    } else if (space == DISPLAYIO_COLORSPACE_L8) {
        if (src->bits_per_value != 8) ks_raise_TypeError(KS_ERROR_TEXT("source_bitmap must have value_count of 8"));
    } else {
        ks_raise_TypeError(KS_ERROR_TEXT("unsupported colorspace for dither"));
    }
    common_hal_bitmaptools_dither(dest, src, space, bitmaptools_dither_t(algorithm));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_dither_obj, 0, bitmaptools_dither);

// Scripts see just the names in this table, so a new function needs a row here besides its
// definition and its _obj wrapper. The two enum types are listed as well, so that scripts can name
// the values for blendmode and algorithm.
static const ks_rom_map_elem_t bitmaptools_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_bitmaptools)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&bitmaptools_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_rotozoom), KS_ROM_PTR(&bitmaptools_rotozoom_obj)},
    {KS_ROM_QSTR(KS_QSTR_arrayblit), KS_ROM_PTR(&bitmaptools_arrayblit_obj)},
    {KS_ROM_QSTR(KS_QSTR_alphablend), KS_ROM_PTR(&bitmaptools_alphablend_obj)},
    {KS_ROM_QSTR(KS_QSTR_replace_color), KS_ROM_PTR(&bitmaptools_replace_color_obj)},
    {KS_ROM_QSTR(KS_QSTR_fill_region), KS_ROM_PTR(&bitmaptools_fill_region_obj)},
    {KS_ROM_QSTR(KS_QSTR_boundary_fill), KS_ROM_PTR(&bitmaptools_boundary_fill_obj)},
    {KS_ROM_QSTR(KS_QSTR_draw_line), KS_ROM_PTR(&bitmaptools_draw_line_obj)},
    {KS_ROM_QSTR(KS_QSTR_draw_polygon), KS_ROM_PTR(&bitmaptools_draw_polygon_obj)},
    {KS_ROM_QSTR(KS_QSTR_draw_circle), KS_ROM_PTR(&bitmaptools_draw_circle_obj)},
    {KS_ROM_QSTR(KS_QSTR_blit), KS_ROM_PTR(&bitmaptools_blit_obj)},
    {KS_ROM_QSTR(KS_QSTR_dither), KS_ROM_PTR(&bitmaptools_dither_obj)},
    {KS_ROM_QSTR(KS_QSTR_BlendMode), KS_ROM_PTR(&bitmaptools_blendmode_type)},
    {KS_ROM_QSTR(KS_QSTR_DitherAlgorithm), KS_ROM_PTR(&bitmaptools_ditheralgorithm_type)},
};
static KS_DEFINE_CONST_DICT(bitmaptools_module_globals, bitmaptools_module_globals_table);

KS_DEFINE_CONST_MODULE(ks_module_bitmaptools, bitmaptools_module_globals);
