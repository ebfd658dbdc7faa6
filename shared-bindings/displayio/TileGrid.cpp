// displayio.TileGrid: construction from a bitmap and a shader, tiles by [i] or [x, y], and
// the position, flip and transpose properties.
#include "shared-module/displayio/TileGrid.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

// The size of a bitmap source; raises for anything else.
static void source_size(ks_obj_t bitmap, uint16_t *w, uint16_t *h) {
    if (ks_obj_is_exact_type(bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *b = KS_OBJ_TO_PTR<displayio_bitmap_t>(bitmap);
        // Refuses a released bitmap before its size is read. The raise does not return, so callers
        // may leave their width and height variables uninitialised.
        if (common_hal_displayio_bitmap_deinited(b)) raise_deinited_error();
        *w = b->width;
        *h = b->height;
    } else if (ks_obj_is_exact_type(bitmap, &displayio_ondiskbitmap_type)) {
        displayio_ondiskbitmap_t *b = KS_OBJ_TO_PTR<displayio_ondiskbitmap_t>(bitmap);
        *w = b->width;
        *h = b->height;
    } else {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), unsigned(KS_QSTR_bitmap));
    }
}

// Accepts a Palette, a TilePaletteMapper or a ColorConverter, by exact type. It runs before a
// shader is bound or stored, so the grid's pixel_shader comes from these three.
static void check_shader(ks_obj_t shader) {
    if (!ks_obj_is_exact_type(shader, &displayio_palette_type) &&
        !ks_obj_is_exact_type(shader, &tilepalettemapper_tilepalettemapper_type) &&
        !ks_obj_is_exact_type(shader, &displayio_colorconverter_type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), unsigned(KS_QSTR_pixel_shader));
    }
}

// A TilePaletteMapper has to be told which grid it serves; for the other two shader types this
// does nothing, so callers need not test the type first.
static void bind_mapper(displayio_tilegrid_t *grid, ks_obj_t shader) {
    if (ks_obj_is_exact_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_bind(KS_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(shader), grid);
    }
}

static ks_obj_t tilegrid_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_width, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_height, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_tile_width, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_tile_height, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_default_tile, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_x, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    };
    // Sized from the table, but the indexes below are positions in it: v[2] and v[3] are the grid
    // size in tiles, v[4] and v[5] the tile size in pixels. A new row belongs at the end unless
    // those numbers are changed too.
    ks_arg_val_t v[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, v);
    uint16_t bw, bh;
    source_size(v[0].u_obj, &bw, &bh);
    check_shader(v[1].u_obj);
    // Zero, which is also the default, stands for the whole bitmap. A 64 by 32 bitmap with no tile
    // size given becomes a single 64 by 32 tile.
    ks_int_t tw = v[4].u_int == 0 ? bw : v[4].u_int;
    ks_int_t th = v[5].u_int == 0 ? bh : v[5].u_int;
    // Must come before the remainders below, because the divisor can still be 0 when the bitmap
    // itself reports a size of 0. It also rejects a bitmap wider than 32767 that is used as one
    // tile.
    tw = ks_arg_validate_int_range(tw, 1, 32767, KS_QSTR_tile_width);
    th = ks_arg_validate_int_range(th, 1, 32767, KS_QSTR_tile_height);
    // Partial tiles are not allowed: width 64 takes 16 but not 24, which leaves 16 over. A tile
    // wider than the bitmap fails as well, since the remainder is then the bitmap's own width.
    if (bw % tw != 0) ks_raise_ValueError(KS_ERROR_TEXT("Tile width must exactly divide bitmap width"));
    if (bh % th != 0) ks_raise_ValueError(KS_ERROR_TEXT("Tile height must exactly divide bitmap height"));
    ks_int_t width = ks_arg_validate_int_range(v[2].u_int, 1, 32767, KS_QSTR_width);
    ks_int_t height = ks_arg_validate_int_range(v[3].u_int, 1, 32767, KS_QSTR_height);
    // The grid's pixel size must fit the 16-bit areas.
    if (width * tw > 32767) ks_arg_error_invalid(KS_QSTR_width);
    if (height * th > 32767) ks_arg_error_invalid(KS_QSTR_height);
    // Tiles across times tiles down in the source, not in the grid. A 64 by 32 bitmap with 16 by
    // 16 tiles has 4 * 2 = 8, so default_tile may be 0 to 7.
    ks_int_t tiles = (bw / tw) * (bh / th);
    ks_int_t default_tile = ks_arg_validate_int_range(v[6].u_int, 0, tiles - 1, KS_QSTR_default_tile);
    int16_t x = int16_t(ks_arg_validate_int_range(v[7].u_int, -32768, 32767, KS_QSTR_x));
    int16_t y = int16_t(ks_arg_validate_int_range(v[8].u_int, -32768, 32767, KS_QSTR_y));
    // Allocation waits until every argument has been checked, so the narrowing casts in the
    // construct call work on values already tested.
    displayio_tilegrid_t *self = ks_obj_malloc<displayio_tilegrid_t>(type);
    common_hal_displayio_tilegrid_construct(self, v[0].u_obj, bw, bh, v[1].u_obj, uint16_t(width), uint16_t(height),
                                            uint16_t(tw), uint16_t(th), x, y, uint16_t(default_tile));
    // Binding comes after construction, so that the mapper is handed a grid whose fields are
    // already set.
    bind_mapper(self, v[1].u_obj);
    return KS_OBJ_FROM_PTR(self);
}

static displayio_tilegrid_t *grid(ks_obj_t o) { return KS_OBJ_TO_PTR<displayio_tilegrid_t>(o); }

// Generates getter, setter and property object for one flag. Both code arguments are pasted into
// functions where self is the script object, and setter_stmt can also use v, the new value as a
// bool. A comma in an argument must sit inside parentheses, since braces do not stop the
// preprocessor from splitting there.
#define TILEGRID_BOOL_PROPERTY(name, getter_expr, setter_stmt)                                    \
    static ks_obj_t tilegrid_get_##name(ks_obj_t self) { return ks_obj_new_bool(getter_expr); }   \
    static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name);             \
    static ks_obj_t tilegrid_set_##name(ks_obj_t self, ks_obj_t value) {                          \
        bool v = ks_obj_is_true(value);                                                           \
        setter_stmt;                                                                              \
        return ks_const_none;                                                                     \
    }                                                                                             \
    static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_##name##_obj, tilegrid_set_##name);             \
    static KS_DEFINE_CONST_PROPERTY_GETSET(tilegrid_##name##_obj, &tilegrid_get_##name##_obj,     \
                                           &tilegrid_set_##name##_obj)

TILEGRID_BOOL_PROPERTY(hidden, grid(self)->hidden, common_hal_displayio_tilegrid_set_hidden(grid(self), v));
// Unlike hidden and transpose_xy, the flips are written here without a common_hal call, so the
// setter has to raise full_change itself. Assigning the value the grid already has leaves the flag
// alone.
TILEGRID_BOOL_PROPERTY(flip_x, grid(self)->flip_x, if (grid(self)->flip_x != v) {
    grid(self)->flip_x = v;
    grid(self)->full_change = true;
});
TILEGRID_BOOL_PROPERTY(flip_y, grid(self)->flip_y, if (grid(self)->flip_y != v) {
    grid(self)->flip_y = v;
    grid(self)->full_change = true;
});
// Goes through common_hal instead of setting the field in place as the flips do.
TILEGRID_BOOL_PROPERTY(transpose_xy, grid(self)->transpose_xy,
                       common_hal_displayio_tilegrid_set_transpose_xy(grid(self), v));

static ks_obj_t tilegrid_get_x(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(grid(self)->x); }
static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_x_obj, tilegrid_get_x);
static ks_obj_t tilegrid_set_x(ks_obj_t self, ks_obj_t v) {
    // The value is range-checked as a full integer before the cast, so an out-of-range position
    // raises instead of wrapping to the other side.
    common_hal_displayio_tilegrid_set_x(grid(self),
                                        int16_t(ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, KS_QSTR_x)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_x_obj, tilegrid_set_x);
static KS_DEFINE_CONST_PROPERTY_GETSET(tilegrid_x_obj, &tilegrid_get_x_obj, &tilegrid_set_x_obj);

static ks_obj_t tilegrid_get_y(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(grid(self)->y); }
static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_y_obj, tilegrid_get_y);
static ks_obj_t tilegrid_set_y(ks_obj_t self, ks_obj_t v) {
    common_hal_displayio_tilegrid_set_y(grid(self),
                                        int16_t(ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, KS_QSTR_y)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_y_obj, tilegrid_set_y);
static KS_DEFINE_CONST_PROPERTY_GETSET(tilegrid_y_obj, &tilegrid_get_y_obj, &tilegrid_set_y_obj);

// Makes read-only properties. The script name and the struct field are separate parameters because
// they can differ, as the first two uses show.
#define TILEGRID_INT_GETTER(name, field)                                                      \
    static ks_obj_t tilegrid_get_##name(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(grid(self)->field); } \
    static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name);         \
    static KS_DEFINE_CONST_PROPERTY_GETTER(tilegrid_##name##_obj, &tilegrid_get_##name##_obj)

// In scripts, width and height count tiles. A grid of 20 tiles that are 16 pixels wide reports 20
// here, not 320.
TILEGRID_INT_GETTER(width, width_in_tiles);
TILEGRID_INT_GETTER(height, height_in_tiles);
TILEGRID_INT_GETTER(tile_width, tile_width);
TILEGRID_INT_GETTER(tile_height, tile_height);

static ks_obj_t tilegrid_contains(ks_obj_t self_in, ks_obj_t touch) {
    displayio_tilegrid_t *self = grid(self_in);
    ks_obj_t *items;
    // The sequence must have exactly three items although only the first two are used, so a plain
    // (x, y) pair is refused.
    ks_obj_get_array_fixed_n(touch, 3, &items);
    uint16_t x = uint16_t(ks_obj_get_int(items[0])), y = uint16_t(ks_obj_get_int(items[1]));
    uint16_t left = uint16_t(self->x), top = uint16_t(self->y);
    // The left and top edges count as inside, the right and bottom ones do not. With x at 10 and a
    // pixel width of 20, positions 10 to 29 are inside and 30 is outside. The test uses the grid's
    // own x and y, so the touch has to be in the same coordinates.
    bool inside = x >= left && x < uint16_t(left + self->pixel_width) && y >= top && y < uint16_t(top + self->pixel_height);
    return ks_obj_new_bool(inside);
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_contains_obj, tilegrid_contains);

static ks_obj_t tilegrid_get_pixel_shader(ks_obj_t self) { return grid(self)->pixel_shader; }
static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_pixel_shader_obj, tilegrid_get_pixel_shader);
static ks_obj_t tilegrid_set_pixel_shader(ks_obj_t self, ks_obj_t shader) {
    // Check and binding both come before the assignment, so if either raises, the grid keeps its
    // old shader.
    check_shader(shader);
    bind_mapper(grid(self), shader);
    grid(self)->pixel_shader = shader;
    // The new shader can change the colour of any pixel while no tile has changed, so the whole
    // grid is marked.
    grid(self)->full_change = true;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_pixel_shader_obj, tilegrid_set_pixel_shader);
static KS_DEFINE_CONST_PROPERTY_GETSET(tilegrid_pixel_shader_obj, &tilegrid_get_pixel_shader_obj,
                                       &tilegrid_set_pixel_shader_obj);

static ks_obj_t tilegrid_get_bitmap(ks_obj_t self) { return grid(self)->bitmap; }
static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_bitmap_obj, tilegrid_get_bitmap);
static ks_obj_t tilegrid_set_bitmap(ks_obj_t self_in, ks_obj_t bitmap) {
    displayio_tilegrid_t *self = grid(self_in);
    uint16_t w, h, ow, oh;
    // The new source goes first, so an unsupported type or a released bitmap raises before
    // anything is compared or replaced.
    source_size(bitmap, &w, &h);
    source_size(self->bitmap, &ow, &oh);
    // The tile count and the tile numbers already placed belong to the old size, and an equal size
    // keeps them valid. Only the size is compared, so a Bitmap can be exchanged for an
    // OnDiskBitmap of the same dimensions.
    if (w != ow || h != oh) ks_raise_ValueError(KS_ERROR_TEXT("New bitmap must be same size as old bitmap"));
    self->bitmap = bitmap;
    self->full_change = true;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_bitmap_obj, tilegrid_set_bitmap);
static KS_DEFINE_CONST_PROPERTY_GETSET(tilegrid_bitmap_obj, &tilegrid_get_bitmap_obj, &tilegrid_set_bitmap_obj);

// Serves reads and writes of one tile, addressed by a running number or by an x, y pair. Both
// forms end up as a column and a row, so one bounds test covers them.
static ks_obj_t tilegrid_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    displayio_tilegrid_t *self = grid(self_in);
    if (value == KS_OBJ_NULL) return KS_OBJ_NULL;
    if (ks_obj_is_exact_type(index, &ks_type_slice)) ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    ks_int_t x, y;
    if (ks_obj_is_int(index)) {
        ks_int_t i = ks_obj_get_int(index);
        // The running number goes along the rows: in a grid 4 tiles wide, index 6 gives column 6 %
        // 4 = 2 and row 6 / 4 = 1.
        x = i % self->width_in_tiles;
        y = i / self->width_in_tiles;
        // Negative numbers do not count from the end as they would in a list; setting both
        // coordinates to -1 makes the test below raise.
        if (i < 0) x = y = -1;
    } else {
        ks_obj_t *items;
        ks_obj_get_array_fixed_n(index, 2, &items);
        x = ks_obj_get_int(items[0]);
        y = ks_obj_get_int(items[1]);
    }
    // Needed for pairs above all: in a grid 4 wide, column 5 of row 0 must raise and not run on
    // into row 1. It also makes the uint16_t casts below lossless.
    if (x < 0 || y < 0 || x >= self->width_in_tiles || y >= self->height_in_tiles) {
        ks_raise_IndexError(KS_ERROR_TEXT("Tile index out of bounds"));
    }
    if (value == KS_OBJ_SENTINEL) {
        return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_tile(self, uint16_t(x), uint16_t(y)));
    }
    // None is declined like a deletion, before the integer conversion is tried.
    if (value == ks_const_none) return KS_OBJ_NULL;
    // A tile number selects a piece of the source, so its limit is the bitmap's tile count and not
    // the grid's size. With 8 tiles in the bitmap, 0 to 7 are accepted and may be repeated
    // anywhere in the grid.
    ks_int_t tile = ks_arg_validate_int_range(ks_obj_get_int(value), 0, ks_int_t(self->tiles_in_bitmap) - 1, KS_QSTR_tile);
    common_hal_displayio_tilegrid_set_tile(self, uint16_t(x), uint16_t(y), uint16_t(tile));
    return ks_const_none;
}

static const ks_rom_map_elem_t tilegrid_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&tilegrid_hidden_obj)},
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&tilegrid_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&tilegrid_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&tilegrid_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&tilegrid_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_tile_width), KS_ROM_PTR(&tilegrid_tile_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_tile_height), KS_ROM_PTR(&tilegrid_tile_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_flip_x), KS_ROM_PTR(&tilegrid_flip_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_flip_y), KS_ROM_PTR(&tilegrid_flip_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_transpose_xy), KS_ROM_PTR(&tilegrid_transpose_xy_obj)},
    {KS_ROM_QSTR(KS_QSTR_contains), KS_ROM_PTR(&tilegrid_contains_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&tilegrid_pixel_shader_obj)},
    {KS_ROM_QSTR(KS_QSTR_bitmap), KS_ROM_PTR(&tilegrid_bitmap_obj)},
};
static KS_DEFINE_CONST_DICT(tilegrid_locals_dict, tilegrid_locals_table);

// There is no unary_op slot, so the type itself defines no len(); the number of tiles is width
// times height.
KS_DEFINE_CONST_OBJ_TYPE(displayio_tilegrid_type, KS_QSTR_TileGrid, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(tilegrid_make_new), ks_slot::subscr(tilegrid_subscr),
                         ks_slot::locals_dict(&tilegrid_locals_dict));
