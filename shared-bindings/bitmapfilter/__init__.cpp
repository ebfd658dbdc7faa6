// The bitmapfilter module: argument checks, the weight records and the tables built from
// Python callables, then the fixed-point filters of shared-module/bitmapfilter.
#include <math.h>
#include <string.h>

#include "shared-module/bitmapfilter/bitmapfilter.h"

#include "py/argcheck.h"
#include "py/malloc.h"
#include "py/modules.h"
#include "py/objarray.h"
#include "py/objnamedtuple.h"
#include "py/runtime.h"
#include "shared-module/displayio/Palette.h"

// Gives Python a set of filters for 16-bit bitmaps. Each filter parses its arguments, checks the
// bitmap and the optional mask, turns floats, records or callables into fixed-point numbers or
// small tables, and passes these to the pixel code. It then returns the bitmap object it was
// given, so calls can be nested. Callables run while a table is being built, before the pixel code
// starts, so an exception from one ends the call before filtering. The named tuples declared first
// are the weight records of mix, which tells them apart by type.
KS_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_scale_type, KS_QSTR_ChannelScale, 3, KS_QSTR_r, KS_QSTR_g, KS_QSTR_b);
KS_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_scale_offset_type, KS_QSTR_ChannelScaleOffset, 6, KS_QSTR_r,
                                KS_QSTR_g, KS_QSTR_b, KS_QSTR_r_add, KS_QSTR_g_add, KS_QSTR_b_add);
KS_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_mixer_type, KS_QSTR_ChannelMixer, 9, KS_QSTR_rr, KS_QSTR_rg,
                                KS_QSTR_rb, KS_QSTR_gr, KS_QSTR_gg, KS_QSTR_gb, KS_QSTR_br, KS_QSTR_bg, KS_QSTR_bb);
KS_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_mixer_offset_type, KS_QSTR_ChannelMixerOffset, 12, KS_QSTR_rr,
                                KS_QSTR_rg, KS_QSTR_rb, KS_QSTR_r_add, KS_QSTR_gr, KS_QSTR_gg, KS_QSTR_gb, KS_QSTR_g_add,
                                KS_QSTR_br, KS_QSTR_bg, KS_QSTR_bb, KS_QSTR_b_add);

// lroundf rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain cast would
// cut both towards zero.
static int32_t round_fixed(ks_float_t v) { return int32_t(lroundf(v)); }

// A 16-bit image bitmap.
static displayio_bitmap_t *image_arg(ks_obj_t obj, qstr name) {
    // The type check has to come first: only then is the pointer known to be a bitmap whose depth
    // can be read.
    auto *bm = KS_OBJ_TO_PTR<displayio_bitmap_t>(ks_arg_validate_type(obj, &displayio_bitmap_type, name));
    if (bm->bits_per_value != 16) ks_raise_ValueError(KS_ERROR_TEXT("unsupported bitmap depth"));
    return bm;
}

// None becomes a null pointer, which the filters receive when there is no mask. Unlike image_arg,
// this accepts a bitmap of any depth.
static const displayio_bitmap_t *mask_arg(ks_obj_t obj) {
    if (obj == ks_const_none) return nullptr;
    return KS_OBJ_TO_PTR<displayio_bitmap_t>(ks_arg_validate_type(obj, &displayio_bitmap_type, KS_QSTR_mask));
}

// An integer goes through the truncating conversion and a float loses its fraction towards zero:
// 2.9 gives 2 and -2.9 gives -2.
static int32_t integer_of(ks_obj_t obj) {
    if (ks_obj_is_int(obj)) return int32_t(ks_obj_get_int_truncated(obj));
    return int32_t(ks_obj_get_float(obj));
}

static ks_obj_t bitmapfilter_morph(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // These names index the parsed values, so their order must stay the same as that of the table
    // below.
    enum { ARG_bitmap, ARG_weights, ARG_mul, ARG_add, ARG_threshold, ARG_offset, ARG_invert, ARG_mask };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_weights, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mul, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_add, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_threshold, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_offset, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_invert, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[8];
    ks_arg_parse_all(n_args, args, kw_args, 8, allowed, v);
    displayio_bitmap_t *bm = image_arg(v[ARG_bitmap].u_obj, KS_QSTR_bitmap);
    const displayio_bitmap_t *mask = mask_arg(v[ARG_mask].u_obj);
    ks_obj_t weights = v[ARG_weights].u_obj;
    // This form of len gives null instead of raising when the object has no length, so the error
    // below can name the weights parameter.
    ks_obj_t len_obj = ks_obj_len_maybe(weights);
    if (len_obj == KS_OBJ_NULL || !ks_obj_is_small_int(len_obj)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(KS_QSTR_weights),
                                unsigned(KS_QSTR_Sequence), unsigned(ks_obj_get_type_qstr(weights)));
    }
    ks_int_t n = ks_obj_get_int(len_obj);
    // Finds the smallest k whose square reaches n: 9 gives 3 and passes, 10 gives 4 and fails
    // because 16 is not 10, and 16 gives 4 and fails as even. An empty sequence leaves k at 1 and
    // fails too. The loop stops at 64, which is even, so the largest kernel accepted is 63 by 63.
    int k = 1;
    while (k * k < n && k < 64) k++;
    if (k * k != n || k % 2 == 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("weights must be a sequence with an odd square number of elements (usually 9 or 25)"));
    }
    // The check above limits n to 3969, so the size is at most 15876 bytes and the multiplication
    // cannot overflow.
    int32_t *kernel = static_cast<int32_t *>(m_malloc_helper(size_t(n) * 4, M_MALLOC_RAISE_ERROR));
    int32_t sum = 0;
    for (ks_int_t i = 0; i < n; i++) {
        // Items are read through the generic subscript call, where the sentinel asks for a load,
        // so the weights need not be a list or tuple.
        kernel[i] = integer_of(ks_obj_subscr(weights, KS_OBJ_NEW_SMALL_INT(i), KS_OBJ_SENTINEL));
        sum += kernel[i];
    }
    // Without an explicit mul the kernel is normalised by its sum, which keeps the overall
    // brightness: nine weights of 1 give 1/9. A kernel that sums to zero, such as an edge
    // detector, uses 1 to avoid dividing by zero.
    ks_float_t mul = v[ARG_mul].u_obj != ks_const_none ? ks_obj_get_float(v[ARG_mul].u_obj)
                     : sum != 0                       ? ks_float_t(1) / ks_float_t(sum)
                                                      : ks_float_t(1);
    // Both become fixed-point numbers with 16 fraction bits. A mul of 1/9 gives 7282. The add
    // value is a fraction of 63, the top of a six-bit channel, so 0.5 gives 0.5 * 63 * 65536 =
    // 2064384.
    int32_t m = round_fixed(mul * 65536), b = round_fixed(ks_obj_get_float(v[ARG_add].u_obj) * 63 * 65536);
    common_hal_bitmapfilter_morph(bm, mask, kernel, int(n), m, b, v[ARG_threshold].u_bool,
                                  integer_of(v[ARG_offset].u_obj), v[ARG_invert].u_bool);
    // The kernel is scratch memory for this one call and is released once the filter has returned.
    m_free(kernel);
    return v[ARG_bitmap].u_obj;
}
// No positional argument is demanded here, so the bitmap may also be given by keyword; the
// required flags in the table make sure it is present.
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_morph_obj, 0, bitmapfilter_morph);

// The weight matrix of a record: positions per type, the rest 0; then each in its fixed-point form.
static void mix_weights(ks_obj_t weights, int32_t out[12]) {
    // The matrix has three rows of four, one row per output channel: the weights of red, green and
    // blue, then an offset. Plain scales therefore sit on the diagonal at 0, 5 and 10, and offsets
    // at 3, 7 and 11. In a ChannelScaleOffset, g_add is item 4 and lands at position 7.
    static const int8_t scale_pos[3] = {0, 5, 10};
    static const int8_t scale_offset_pos[6] = {0, 5, 10, 3, 7, 11};
    static const int8_t mixer_pos[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    static const int8_t mixer_offset_pos[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const ks_obj_type_t *type = ks_obj_get_type(weights);
    const int8_t *pos;
    size_t count;
    // The type must be one of these four exactly. A plain tuple with the right number of items is
    // rejected, since its length alone would not say where the values belong.
    if (type == ks_namedtuple_as_type(&bitmapfilter_channel_scale_type)) pos = scale_pos, count = 3;
    else if (type == ks_namedtuple_as_type(&bitmapfilter_channel_scale_offset_type)) pos = scale_offset_pos, count = 6;
    else if (type == ks_namedtuple_as_type(&bitmapfilter_channel_mixer_type)) pos = mixer_pos, count = 9;
    else if (type == ks_namedtuple_as_type(&bitmapfilter_channel_mixer_offset_type)) pos = mixer_offset_pos, count = 12;
    else {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("weights must be an object of type %q, %q, %q, or %q, not %q "),
                                 unsigned(KS_QSTR_ChannelScale), unsigned(KS_QSTR_ChannelScaleOffset),
                                 unsigned(KS_QSTR_ChannelMixer), unsigned(KS_QSTR_ChannelMixerOffset),
                                 unsigned(ks_obj_get_type_qstr(weights)));
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(weights, &len, &items);
    // Starts from zeros, so positions that the record type doesn't fill add nothing to the mix.
    ks_float_t w[12] = {};
    for (size_t i = 0; i < count && i < len; i++) w[pos[i]] = ks_obj_get_float(items[i]);
    // The base is 65536 for 1.0, corrected for green having six bits and red and blue five. Green
    // feeding red or blue is halved, and red or blue feeding green is doubled. An rg weight of 0.5
    // becomes 16384, so full green, 63, adds 63 * 16384 / 65536 = 15.75, about half of red's 31.
    // Offsets are fractions of the channel's top; the factor 65535 makes an offset of 1 in red
    // 2031585, just under 31 * 65536.
    static const ks_float_t factor[12] = {65536, 32768, 65536, 31 * 65535.0f, 131072, 65536,
                                          131072, 63 * 65535.0f, 65536, 32768, 65536, 31 * 65535.0f};
    for (int i = 0; i < 12; i++) out[i] = round_fixed(w[i] * factor[i]);
}

static ks_obj_t bitmapfilter_mix(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_weights, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, v);
    displayio_bitmap_t *bm = image_arg(v[0].u_obj, KS_QSTR_bitmap);
    int32_t w[12];
    mix_weights(v[1].u_obj, w);
    // mask_arg runs before the call it is an argument of, so a bad mask raises before any pixel is
    // changed.
    common_hal_bitmapfilter_mix(bm, mask_arg(v[2].u_obj), w);
    return v[0].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_mix_obj, 0, bitmapfilter_mix);

static ks_obj_t bitmapfilter_solarize(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_threshold, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, v);
    displayio_bitmap_t *bm = image_arg(v[0].u_obj, KS_QSTR_bitmap);
    // The threshold is a brightness fraction scaled by 256: the default of 0.5 is passed as 128
    // and 1.0 as 256.
    ks_float_t t = v[1].u_obj == ks_const_none ? ks_float_t(0.5) : ks_obj_get_float(v[1].u_obj);
    common_hal_bitmapfilter_solarize(bm, mask_arg(v[2].u_obj), round_fixed(t * 256));
    return v[0].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_solarize_obj, 0, bitmapfilter_solarize);

// entries[i] = round(top * f(i / top)), clamped into the channel's range.
static void fill_curve(ks_obj_t f, uint8_t *entries, int top) {
    // The bound is inclusive, so the table gets top + 1 entries, 32 for red and blue and 64 for
    // green, and the callable sees both 0.0 and 1.0.
    for (int i = 0; i <= top; i++) {
        ks_float_t y = ks_obj_get_float(ks_call_function_1(f, ks_obj_new_float(ks_float_t(i) / ks_float_t(top))));
        int32_t v = round_fixed(y * ks_float_t(top));
        // Clamps while the value is still a signed integer. With top 31, a result of -0.1 rounds
        // to -3, which would wrap to 253 in a byte, and 1.2 rounds to 37 and is held at 31.
        entries[i] = uint8_t(v < 0 ? 0 : v > top ? top : v);
    }
}

static ks_obj_t bitmapfilter_lookup(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_lookup, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, v);
    displayio_bitmap_t *bm = image_arg(v[0].u_obj, KS_QSTR_bitmap);
    // A single callable serves all three channels. It is still called separately for each table,
    // 32 + 64 + 32 = 128 times in all.
    ks_obj_t f[3] = {v[1].u_obj, v[1].u_obj, v[1].u_obj};
    // Anything that can't be called must be an array of exactly three items, taken as the curves
    // for red, green and blue in that order.
    if (!ks_obj_is_callable(v[1].u_obj)) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(v[1].u_obj, &len, &items);
        if (len != 3) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), unsigned(KS_QSTR_lookup), 3);
        f[0] = items[0], f[1] = items[1], f[2] = items[2];
    }
    bitmapfilter_lookup_table_t table;
    fill_curve(f[0], table.r, 31);
    fill_curve(f[1], table.g, 63);
    fill_curve(f[2], table.b, 31);
    common_hal_bitmapfilter_lookup(bm, mask_arg(v[2].u_obj), &table);
    return v[0].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_lookup_obj, 0, bitmapfilter_lookup);

static ks_obj_t bitmapfilter_false_color(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_palette, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, v);
    displayio_bitmap_t *bm = image_arg(v[0].u_obj, KS_QSTR_bitmap);
    auto *palette = KS_OBJ_TO_PTR<displayio_palette_t>(ks_arg_validate_type(v[1].u_obj, &displayio_palette_type, KS_QSTR_palette));
    // The loop below reads entries 0 to 255 without a further bounds check, so the palette must
    // have exactly that many.
    if (palette->color_count != 256) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), unsigned(KS_QSTR_palette), 256);
    uint16_t table[256];
    for (int i = 0; i < 256; i++) {
        uint32_t c = palette->colors[i].rgb888;
        // Keeps the top five bits of red, the top six of green and the top five of blue. Red is
        // not masked here; the next line cuts it to five bits.
        uint32_t r = c >> 19, g = (c >> 10) & 0x3F, b = (c >> 3) & 0x1F;
        // Packs RGB565 with its two bytes swapped: the low byte holds red and the upper three bits
        // of green, the high byte the lower three bits of green and blue. Pure red, 0xFF0000,
        // gives 0x00F8 instead of 0xF800, and pure green gives 0xE007 instead of 0x07E0.
        table[i] = uint16_t(((r & 0x1F) << 3) | ((g >> 3) & 7) | ((g & 7) << 13) | ((b & 0x1F) << 8));
    }
    common_hal_bitmapfilter_false_color(bm, mask_arg(v[2].u_obj), table);
    return v[0].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_false_color_obj, 0, bitmapfilter_false_color);

// Samples a two-argument callable on a 64 by 64 grid, so that blending can look results up instead
// of calling Python per pixel. It either fills the caller's table or makes a new bytearray, and
// returns whichever it used.
static ks_obj_t blend_precompute(ks_obj_t lookup, ks_obj_t table) {
    ks_buffer_info_t buf;
    if (table == ks_const_none) {
        table = ks_obj_new_array(KS_BYTEARRAY_TYPECODE, 4096);
        ks_get_buffer_raise(table, &buf, KS_BUFFER_WRITE);
        memset(buf.buf, 0, buf.len);
    }
    // 4096 is 64 * 64, one byte per pair of levels. A table made above passes through the same
    // test as one from the caller.
    if (!ks_get_buffer(table, &buf, KS_BUFFER_WRITE) || buf.len != 4096) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), unsigned(KS_QSTR_table),
                                unsigned(KS_QSTR_NoneType), unsigned(KS_QSTR_WritableBuffer),
                                unsigned(ks_obj_get_type_qstr(table)));
    }
    for (int i = 0; i < 64; i++) {
        for (int j = 0; j < 64; j++) {
            // The first argument selects the row and the second the column. Dividing by 63 makes
            // the grid run from 0.0 to 1.0 with both ends included.
            ks_float_t value = ks_obj_get_float(ks_call_function_2(lookup, ks_obj_new_float(ks_float_t(i) / 63),
                                                                   ks_obj_new_float(ks_float_t(j) / 63)));
            // The buffer is fetched again: the callable may have resized or moved it.
            ks_get_buffer_raise(table, &buf, KS_BUFFER_WRITE);
            // The last write goes to index 63 * 64 + 63 = 4095, so a buffer the callable has
            // shortened must be refused before the store.
            if (buf.len != 4096) ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_table));
            // The range is tested on the float, before rounding: -0.2 gives 0, 1.7 gives 63, and
            // 0.5 gives 31.5, which rounds to 32.
            static_cast<uint8_t *>(buf.buf)[i * 64 + j] =
                uint8_t(value < 0 ? 0 : value > 1 ? 63 : round_fixed(value * 63));
        }
    }
    return table;
}

static ks_obj_t bitmapfilter_blend_precompute(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_lookup, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_table, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[2];
    ks_arg_parse_all(n_args, args, kw_args, 2, allowed, v);
    return blend_precompute(v[0].u_obj, v[1].u_obj);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_precompute_obj, 0, bitmapfilter_blend_precompute);

static ks_obj_t bitmapfilter_blend(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_dest, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_src1, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_src2, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_lookup, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[5];
    ks_arg_parse_all(n_args, args, kw_args, 5, allowed, v);
    // All three images must be 16-bit bitmaps, so the size comparison further down has only width
    // and height left to check.
    displayio_bitmap_t *dest = image_arg(v[0].u_obj, KS_QSTR_dest);
    displayio_bitmap_t *src1 = image_arg(v[1].u_obj, KS_QSTR_src1);
    displayio_bitmap_t *src2 = image_arg(v[2].u_obj, KS_QSTR_src2);
    const displayio_bitmap_t *mask = mask_arg(v[4].u_obj);
    ks_obj_t lookup = v[3].u_obj;
    // A callable is sampled anew on each blend, at the cost of 4096 Python calls. Passing a table
    // made once by blend_precompute avoids that.
    if (ks_obj_is_callable(lookup)) lookup = blend_precompute(lookup, ks_const_none);
    ks_buffer_info_t table;
    // Reading is enough here, so a constant bytes object works as a table as well. The pointer is
    // fetched after the callable has finished, so it refers to the completed table.
    if (!ks_get_buffer(lookup, &table, KS_BUFFER_READ) || table.len != 4096) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), unsigned(KS_QSTR_lookup),
                                unsigned(KS_QSTR_callable), unsigned(KS_QSTR_ReadableBuffer),
                                unsigned(ks_obj_get_type_qstr(lookup)));
    }
    // Source and destination pixels are paired by position, so both sources must have exactly the
    // width and height of the destination; nothing is scaled or cropped.
    if (dest->width != src1->width || dest->width != src2->width || dest->height != src1->height ||
        dest->height != src2->height) {
        ks_raise_ValueError(KS_ERROR_TEXT("bitmap size and depth must match"));
    }
    common_hal_bitmapfilter_blend(dest, src1, src2, mask, static_cast<const uint8_t *>(table.buf));
    return v[0].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_obj, 0, bitmapfilter_blend);

// The record types are published as they are, so a script builds its weights from the same type
// objects that mix_weights compares with.
static const ks_rom_map_elem_t bitmapfilter_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_bitmapfilter)},
    {KS_ROM_QSTR(KS_QSTR_morph), KS_ROM_PTR(&bitmapfilter_morph_obj)},
    {KS_ROM_QSTR(KS_QSTR_mix), KS_ROM_PTR(&bitmapfilter_mix_obj)},
    {KS_ROM_QSTR(KS_QSTR_solarize), KS_ROM_PTR(&bitmapfilter_solarize_obj)},
    {KS_ROM_QSTR(KS_QSTR_false_color), KS_ROM_PTR(&bitmapfilter_false_color_obj)},
    {KS_ROM_QSTR(KS_QSTR_lookup), KS_ROM_PTR(&bitmapfilter_lookup_obj)},
    {KS_ROM_QSTR(KS_QSTR_ChannelScale), KS_ROM_PTR(&bitmapfilter_channel_scale_type)},
    {KS_ROM_QSTR(KS_QSTR_ChannelScaleOffset), KS_ROM_PTR(&bitmapfilter_channel_scale_offset_type)},
    {KS_ROM_QSTR(KS_QSTR_ChannelMixer), KS_ROM_PTR(&bitmapfilter_channel_mixer_type)},
    {KS_ROM_QSTR(KS_QSTR_ChannelMixerOffset), KS_ROM_PTR(&bitmapfilter_channel_mixer_offset_type)},
    {KS_ROM_QSTR(KS_QSTR_blend), KS_ROM_PTR(&bitmapfilter_blend_obj)},
    {KS_ROM_QSTR(KS_QSTR_blend_precompute), KS_ROM_PTR(&bitmapfilter_blend_precompute_obj)},
};
static KS_DEFINE_CONST_DICT(bitmapfilter_module_globals, bitmapfilter_module_globals_table);

KS_DEFINE_CONST_MODULE(ks_module_bitmapfilter, bitmapfilter_module_globals);
