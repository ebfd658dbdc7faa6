// The tilepalettemapper module: TilePaletteMapper(pixel_shader, input_color_count).
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

// Gives Python an object that holds a row of replacement color values for each tile of a grid, and
// publishes it in a module. The constructor leaves it unattached: no grid, zero width and height,
// and no table, so subscripting raises IndexError while the size is zero. Once those fields are
// filled in, mapper_subscr reads or replaces one tile's row in a single flat array, and a store
// also marks that tile dirty in the grid. The kind of shader chosen at construction decides which
// values a store accepts.
static ks_obj_t mapper_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 2, false);
    ks_obj_t shader = args[0];
    // The test is for exact types, so an instance of a subclass is refused too.
    if (!ks_obj_is_exact_type(shader, &displayio_palette_type) &&
        !ks_obj_is_exact_type(shader, &displayio_colorconverter_type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), unsigned(KS_QSTR_pixel_shader));
    }
    // The upper bound is what lets the count fit the uint16_t cast below, and the lower bound
    // gives each tile at least one entry.
    ks_int_t count = ks_arg_validate_int_range(ks_obj_get_int(args[1]), 1, 65535, KS_QSTR_input_color_count);
    auto *self = ks_obj_malloc<tilepalettemapper_tilepalettemapper_t>(type);
    self->pixel_shader = shader;
    self->tilegrid = ks_const_none;
    self->width_in_tiles = self->height_in_tiles = 0;
    self->input_color_count = uint16_t(count);
    self->tile_mappings = nullptr;
    return KS_OBJ_FROM_PTR(self);
}

static tilepalettemapper_tilepalettemapper_t *mapper(ks_obj_t o) {
    return KS_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(o);
}

static ks_obj_t mapper_get_width(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(mapper(self)->width_in_tiles); }
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_width_obj, mapper_get_width);
static KS_DEFINE_CONST_PROPERTY_GETTER(mapper_width_obj, &mapper_get_width_obj);
static ks_obj_t mapper_get_height(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(mapper(self)->height_in_tiles); }
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_height_obj, mapper_get_height);
static KS_DEFINE_CONST_PROPERTY_GETTER(mapper_height_obj, &mapper_get_height_obj);
static ks_obj_t mapper_get_pixel_shader(ks_obj_t self) { return mapper(self)->pixel_shader; }
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_pixel_shader_obj, mapper_get_pixel_shader);
static KS_DEFINE_CONST_PROPERTY_GETTER(mapper_pixel_shader_obj, &mapper_get_pixel_shader_obj);
static ks_obj_t mapper_get_tilegrid(ks_obj_t self) { return mapper(self)->tilegrid; }
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_tilegrid_obj, mapper_get_tilegrid);
static KS_DEFINE_CONST_PROPERTY_GETTER(mapper_tilegrid_obj, &mapper_get_tilegrid_obj);

// Handles load, store and delete in one function, told apart by value: KS_OBJ_NULL is a delete,
// KS_OBJ_SENTINEL a load, anything else a store. A delete returns before the index is even looked
// at.
static ks_obj_t mapper_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    tilepalettemapper_tilepalettemapper_t *self = mapper(self_in);
    if (value == KS_OBJ_NULL) return KS_OBJ_NULL;
    if (ks_obj_is_exact_type(index, &ks_type_slice)) ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    ks_int_t x, y;
    if (ks_obj_is_int(index)) {
        ks_int_t i = ks_obj_get_int(index);
        // Tiles are numbered row by row: with a width of 4, index 6 is x = 2, y = 1. A zero width
        // would divide by zero, so it gives -1, which the bounds check rejects.
        x = self->width_in_tiles ? i % self->width_in_tiles : -1;
        y = self->width_in_tiles ? i / self->width_in_tiles : -1;
        // Negative indexes do not count from the end as in a Python list; this makes them fail the
        // bounds check.
        if (i < 0) x = -1;
    } else {
        ks_obj_t *items;
        // An index that is not an integer has to be a sequence of exactly two items, column first.
        ks_obj_get_array_fixed_n(index, 2, &items);
        x = ks_obj_get_int(items[0]);
        y = ks_obj_get_int(items[1]);
    }
    // This must stay ahead of the pointer arithmetic. With zero sizes every index fails here, so
    // the null tile_mappings is not used.
    if (x < 0 || y < 0 || x >= self->width_in_tiles || y >= self->height_in_tiles) {
        ks_raise_IndexError(KS_ERROR_TEXT("Tile index out of bounds"));
    }
    // Each tile owns input_color_count consecutive entries. With a width of 4 and 16 colors, tile
    // (2, 1) starts at entry (1 * 4 + 2) * 16 = 96.
    uint32_t *map = self->tile_mappings + (size_t(y) * self->width_in_tiles + size_t(x)) * self->input_color_count;
    if (value == KS_OBJ_SENTINEL) {
        // The tuple is a snapshot, filled in place after creation; later stores to the tile do not
        // change it.
        ks_obj_t tuple = ks_obj_new_tuple(self->input_color_count, nullptr);
        size_t n;
        ks_obj_t *items;
        ks_obj_tuple_get(tuple, &n, &items);
        for (size_t i = 0; i < n; i++) items[i] = ks_obj_new_int_from_uint(map[i]);
        return tuple;
    }
    // Storing None does not clear the row: it leaves before anything is written.
    if (value == ks_const_none) return KS_OBJ_NULL;
    ks_arg_validate_type(value, &ks_type_list, KS_QSTR_mapping);
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(value, &n, &items);
    // A short list is allowed and replaces only the first n entries, the rest keeping their
    // values. An empty list changes no entry but still marks the tile dirty.
    ks_arg_validate_int_range(ks_int_t(n), 0, self->input_color_count, KS_QSTR_mapping_length);
    bool palette = ks_obj_is_exact_type(self->pixel_shader, &displayio_palette_type);
    // With a palette the values are indexes, so 16 colors allow 0 to 15; with a color converter
    // they may be up to 24 bits wide.
    ks_int_t max = palette ? ks_int_t(KS_OBJ_TO_PTR<displayio_palette_t>(self->pixel_shader)->color_count) - 1 : 0xFFFFFF;
    // The fixed size bounds stack use, since a row may have up to 65535 entries. Items from the
    // 65th on are checked in the first loop and converted again from the list in the second.
    uint32_t checked[64];
    for (size_t i = 0; i < n; i++) {
        ks_int_t v = ks_arg_validate_int_range(ks_arg_validate_type_int(items[i], KS_QSTR_mapping_value), 0, max,
                                               KS_QSTR_mapping_value);
        if (i < 64) checked[i] = uint32_t(v);
    }
    // Values were all checked before any is stored.
    for (size_t i = 0; i < n; i++) map[i] = i < 64 ? checked[i] : uint32_t(ks_obj_get_int(items[i]));
    // Relies on tilegrid holding a grid whenever the sizes are non-zero, because None would be
    // misread as one here.
    displayio_tilegrid_mark_tile_dirty(KS_OBJ_TO_PTR<displayio_tilegrid_t>(self->tilegrid), uint16_t(x), uint16_t(y));
    return ks_const_none;
}

static const ks_rom_map_elem_t mapper_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&mapper_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&mapper_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&mapper_pixel_shader_obj)},
    {KS_ROM_QSTR(KS_QSTR_tilegrid), KS_ROM_PTR(&mapper_tilegrid_obj)},
};
static KS_DEFINE_CONST_DICT(mapper_locals_dict, mapper_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(tilepalettemapper_tilepalettemapper_type, KS_QSTR_TilePaletteMapper,
                         KS_TYPE_FLAG_SPECIAL_ACCESSORS, ks_slot::make_new(mapper_make_new),
                         ks_slot::subscr(mapper_subscr), ks_slot::locals_dict(&mapper_locals_dict));

static const ks_rom_map_elem_t tilepalettemapper_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_tilepalettemapper)},
    {KS_ROM_QSTR(KS_QSTR_TilePaletteMapper), KS_ROM_PTR(&tilepalettemapper_tilepalettemapper_type)},
};
static KS_DEFINE_CONST_DICT(tilepalettemapper_module_globals, tilepalettemapper_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_tilepalettemapper, tilepalettemapper_module_globals);
