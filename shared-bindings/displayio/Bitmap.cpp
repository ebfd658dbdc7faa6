// displayio.Bitmap: construction, indexing by [i] or [x, y], fill, dirty, deinit and the
// buffer protocol.
#include "shared-module/displayio/Bitmap.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"

static ks_obj_t bitmap_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 3, 3, false);
    uint32_t width = uint32_t(ks_arg_validate_int_range(ks_obj_get_int(args[0]), 0, 32767, KS_QSTR_width));
    uint32_t height = uint32_t(ks_arg_validate_int_range(ks_obj_get_int(args[1]), 0, 32767, KS_QSTR_height));
    uint32_t count = uint32_t(ks_arg_validate_int_range(ks_obj_get_int(args[2]), 1, 65536, KS_QSTR_value_count));
    uint32_t bits = 1;
    while ((count - 1) >> bits) bits = bits < 8 ? bits * 2 : bits + 8;
    displayio_bitmap_t *self = ks_obj_malloc<displayio_bitmap_t>(type);
    common_hal_displayio_bitmap_construct(self, width, height, bits);
    return KS_OBJ_FROM_PTR(self);
}

static displayio_bitmap_t *live(ks_obj_t o) {
    displayio_bitmap_t *self = KS_OBJ_TO_PTR<displayio_bitmap_t>(o);
    if (common_hal_displayio_bitmap_deinited(self)) raise_deinited_error();
    return self;
}

static ks_obj_t bitmap_get_width(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(live(self)->width); }
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_get_width_obj, bitmap_get_width);
static KS_DEFINE_CONST_PROPERTY_GETTER(bitmap_width_obj, &bitmap_get_width_obj);

static ks_obj_t bitmap_get_height(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(live(self)->height); }
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_get_height_obj, bitmap_get_height);
static KS_DEFINE_CONST_PROPERTY_GETTER(bitmap_height_obj, &bitmap_get_height_obj);

static ks_obj_t bitmap_get_bits_per_value(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(live(self)->bits_per_value); }
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_get_bits_per_value_obj, bitmap_get_bits_per_value);
static KS_DEFINE_CONST_PROPERTY_GETTER(bitmap_bits_per_value_obj, &bitmap_get_bits_per_value_obj);

static uint32_t checked_value(const displayio_bitmap_t *self, ks_obj_t value) {
    ks_int_t max = self->bits_per_value >= 32 ? 0x7FFFFFFF : (ks_int_t(1) << self->bits_per_value) - 1;
    if (self->bits_per_value >= 32) return uint32_t(ks_obj_get_int_truncated(value));
    return uint32_t(ks_arg_validate_int_range(ks_obj_get_int(value), 0, max, KS_QSTR_value));
}

static ks_obj_t bitmap_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    displayio_bitmap_t *self = live(self_in);
    if (value == KS_OBJ_NULL || value == ks_const_none) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Cannot delete values"));
    }
    if (ks_obj_is_exact_type(index, &ks_type_slice)) ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    int32_t x, y;
    if (ks_obj_is_int(index)) {
        ks_int_t i = ks_obj_get_int(index);
        ks_int_t total = ks_int_t(self->width) * self->height;
        if (i < 0 || i >= total) {
            ks_raise_IndexError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_index), 0, int(total - 1));
        }
        x = int32_t(i % self->width);
        y = int32_t(i / self->width);
    } else {
        ks_obj_t *items;
        ks_obj_get_array_fixed_n(index, 2, &items);
        x = int32_t(ks_obj_get_int(items[0]));
        y = int32_t(ks_obj_get_int(items[1]));
        if (x < 0 || x >= self->width) {
            ks_raise_IndexError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_x), 0, int(self->width) - 1);
        }
        if (y < 0 || y >= self->height) {
            ks_raise_IndexError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_y), 0, int(self->height) - 1);
        }
    }
    if (value == KS_OBJ_SENTINEL) {
        return ks_obj_new_int_from_uint(common_hal_displayio_bitmap_get_pixel(self, int16_t(x), int16_t(y)));
    }
    common_hal_displayio_bitmap_set_pixel(self, int16_t(x), int16_t(y), checked_value(self, value));
    return ks_const_none;
}

static ks_obj_t bitmap_fill(ks_obj_t self_in, ks_obj_t value) {
    displayio_bitmap_t *self = live(self_in);
    common_hal_displayio_bitmap_fill(self, checked_value(self, value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(bitmap_fill_obj, bitmap_fill);

static ks_obj_t bitmap_dirty(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_x1, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_y1, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_x2, KS_ARG_INT, {.u_int = -1}},
        {KS_QSTR_y2, KS_ARG_INT, {.u_int = -1}},
    };
    ks_arg_val_t v[4];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 4, allowed, v);
    displayio_bitmap_t *self = live(args[0]);
    auto clamp = [](ks_int_t n) { return int16_t(n < -32768 ? -32768 : n > 32767 ? 32767 : n); };
    displayio_area_t a = {clamp(v[0].u_int), clamp(v[1].u_int), clamp(v[2].u_int == -1 ? self->width : v[2].u_int),
                          clamp(v[3].u_int == -1 ? self->height : v[3].u_int), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmap_dirty_obj, 1, bitmap_dirty);

static ks_obj_t bitmap_deinit(ks_obj_t self) {
    common_hal_displayio_bitmap_deinit(KS_OBJ_TO_PTR<displayio_bitmap_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_deinit_obj, bitmap_deinit);

static int bitmap_get_buffer(ks_obj_t self_in, ks_buffer_info_t *info, unsigned flags) {
    displayio_bitmap_t *self = live(self_in);
    if ((flags & KS_BUFFER_WRITE) && self->read_only) return 1;
    info->buf = self->data;
    info->len = size_t(self->stride) * self->height * 4;
    info->typecode = self->bits_per_value == 16 ? 'H' : self->bits_per_value == 32 ? 'I' : 'B';
    return 0;
}

static const ks_rom_map_elem_t bitmap_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&bitmap_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&bitmap_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_bits_per_value), KS_ROM_PTR(&bitmap_bits_per_value_obj)},
    {KS_ROM_QSTR(KS_QSTR_fill), KS_ROM_PTR(&bitmap_fill_obj)},
    {KS_ROM_QSTR(KS_QSTR_dirty), KS_ROM_PTR(&bitmap_dirty_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&bitmap_deinit_obj)},
};
static KS_DEFINE_CONST_DICT(bitmap_locals_dict, bitmap_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(displayio_bitmap_type, KS_QSTR_Bitmap, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(bitmap_make_new), ks_slot::subscr(bitmap_subscr),
                         ks_slot::buffer(bitmap_get_buffer), ks_slot::locals_dict(&bitmap_locals_dict));
