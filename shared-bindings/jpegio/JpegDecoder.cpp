// jpegio.JpegDecoder(): open(data_source) and decode(bitmap, scale=0, x=0, y=0, x1=0, y1=0,
// x2=None, y2=None, *, skip_source_index=None, skip_dest_index=None).
#include "shared-module/jpegio/JpegDecoder.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/seam.h"

// Gives scripts a JPEG decoder object and turns their arguments into checked values for the shared
// decoding code. A new object has no source: data_obj starts as null, and decode() refuses to run
// while it is still null, so open() has to come first. open() accepts a path or a source object
// and returns the image size, and decode() draws into a bitmap. Type and range errors in the
// bitmap, scale, position and window are raised here, before the shared code is entered.
static ks_obj_t jpegdecoder_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 0, false);
    jpegio_jpegdecoder_obj_t *self = ks_obj_malloc<jpegio_jpegdecoder_obj_t>(type);
    self->data_obj = KS_OBJ_NULL;
    return KS_OBJ_FROM_PTR(self);
}

static jpegio_jpegdecoder_obj_t *jd(ks_obj_t o) { return KS_OBJ_TO_PTR<jpegio_jpegdecoder_obj_t>(o); }

static ks_obj_t jpegdecoder_open(ks_obj_t self_in, ks_obj_t source) {
    jpegio_jpegdecoder_obj_t *self = jd(self_in);
    // A string is taken as a path and opened here for binary reading. own_file tells the shared
    // code that the stream was opened by this method and not handed in by the script.
    bool own_file = ks_obj_is_str(source);
    if (own_file) {
        ks_obj_t open_args[2] = {source, KS_OBJ_NEW_QSTR(KS_QSTR_rb)};
        source = ks_call_function_n_kw(KS_OBJ_FROM_PTR(&ks_vfs_open_obj), 2, 0, open_args);
    }
    // A false result becomes a TypeError that names the type of the rejected source.
    if (!common_hal_jpegio_jpegdecoder_open(self, source, own_file)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, %q, or %q, not %q"), unsigned(KS_QSTR_data_source),
                                unsigned(KS_QSTR_str), unsigned(KS_QSTR_BytesIO), unsigned(KS_QSTR_ReadableBuffer),
                                unsigned(ks_obj_get_type_qstr(source)));
    }
    // Read after a successful open, so a script can create a bitmap of fitting size before it
    // calls decode().
    ks_obj_t size[2] = {KS_OBJ_NEW_SMALL_INT(self->decoder.width), KS_OBJ_NEW_SMALL_INT(self->decoder.height)};
    return ks_obj_new_tuple(2, size);
}
static KS_DEFINE_CONST_FUN_OBJ_2(jpegdecoder_open_obj, jpegdecoder_open);

// None, or an integer `low` .. `high`; None gives `high`.
static int16_t window_edge(ks_obj_t value, ks_int_t low, ks_int_t high, qstr name) {
    // None skips both checks and takes the bitmap's full width or height, which the callers pass
    // as `high`.
    if (value == ks_const_none) return int16_t(high);
    return int16_t(ks_arg_validate_int_range(ks_arg_validate_type_int(value, name), low, high, name));
}

static ks_obj_t jpegdecoder_decode(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // These values index v, so their order must match the rows of the table below.
    enum { ARG_bitmap, ARG_scale, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source, ARG_skip_dest };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_scale, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_x, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_x1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_x2, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_y2, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_skip_source_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_skip_dest_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[10];
    // args[0] is the decoder itself and is left out of parsing. The function object requires at
    // least one positional argument, so n_args - 1 cannot wrap.
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 10, allowed, v);
    jpegio_jpegdecoder_obj_t *self = jd(args[0]);
    auto *bitmap = static_cast<displayio_bitmap_t *>(
        KS_OBJ_TO_PTR<displayio_bitmap_t>(ks_arg_validate_type(v[ARG_bitmap].u_obj, &displayio_bitmap_type, KS_QSTR_bitmap)));
    int scale = int(ks_arg_validate_int_range(v[ARG_scale].u_int, 0, 3, KS_QSTR_scale));
    // The upper limit is inclusive: x may equal the width, and y the height.
    int16_t x = int16_t(ks_arg_validate_int_range(v[ARG_x].u_int, 0, bitmap->width, KS_QSTR_x));
    int16_t y = int16_t(ks_arg_validate_int_range(v[ARG_y].u_int, 0, bitmap->height, KS_QSTR_y));
    jpegio_window_t window;
    window.x1 = int16_t(ks_arg_validate_int_range(ks_arg_validate_type_int(v[ARG_x1].u_obj, KS_QSTR_x1), 0,
                                                  bitmap->width, KS_QSTR_x1));
    // x1 must be validated first because it is the lower limit here. On a bitmap 160 wide with x1
    // = 40, x2 may be 40 to 160, and None gives 160.
    window.x2 = window_edge(v[ARG_x2].u_obj, window.x1, bitmap->width, KS_QSTR_x2);
    window.y1 = int16_t(ks_arg_validate_int_range(ks_arg_validate_type_int(v[ARG_y1].u_obj, KS_QSTR_y1), 0,
                                                  bitmap->height, KS_QSTR_y1));
    window.y2 = window_edge(v[ARG_y2].u_obj, window.y1, bitmap->height, KS_QSTR_y2);
    // The separate flag keeps "no index to skip" apart from index 0, since None also stores 0
    // below. All four fields are set again on each call, so nothing carries over from an earlier
    // decode().
    self->skip_source_index_none = v[ARG_skip_source].u_obj == ks_const_none;
    self->skip_source_index = self->skip_source_index_none ? 0 : uint32_t(ks_obj_get_int(v[ARG_skip_source].u_obj));
    self->skip_dest_index_none = v[ARG_skip_dest].u_obj == ks_const_none;
    self->skip_dest_index = self->skip_dest_index_none ? 0 : uint32_t(ks_obj_get_int(v[ARG_skip_dest].u_obj));
    // Tested after the arguments, so a bad argument is reported first even on a decoder that was
    // never opened.
    if (self->data_obj == KS_OBJ_NULL) {
        ks_raise_RuntimeError_varg(KS_ERROR_TEXT("%q() without %q()"), unsigned(KS_QSTR_decode), unsigned(KS_QSTR_open));
    }
    common_hal_jpegio_jpegdecoder_decode(self, bitmap, scale, x, y, &window);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(jpegdecoder_decode_obj, 1, jpegdecoder_decode);

static const ks_rom_map_elem_t jpegdecoder_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_decode), KS_ROM_PTR(&jpegdecoder_decode_obj)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&jpegdecoder_open_obj)},
};
static KS_DEFINE_CONST_DICT(jpegdecoder_locals_dict, jpegdecoder_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(jpegio_jpegdecoder_type, KS_QSTR_JpegDecoder, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(jpegdecoder_make_new), ks_slot::locals_dict(&jpegdecoder_locals_dict));
