// gifio.OnDiskGif(filename, *, use_palette=False): a path or a file opened in binary mode.
#include "shared-module/gifio/OnDiskGif.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/stream.h"

// Lets Python play a GIF from a file. The constructor opens a path or takes an open binary file,
// checks it, and leaves reading the GIF to the shared module. next_frame moves the animation on,
// and the properties report the object's bitmap, palette, size and timing. All of these go through
// one guard that raises once the object has been deinited. Times are held in whole milliseconds
// and given to Python as float seconds.
static ks_obj_t ondiskgif_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_filename, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_use_palette, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t v[2];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed, v);
    ks_obj_t file = v[0].u_obj;
    // Records whether the file was opened here, and is passed to construct so that the shared
    // module knows whose file it is.
    bool own_file = ks_obj_is_str(file);
    if (own_file) {
        ks_obj_t open_args[2] = {file, KS_OBJ_NEW_QSTR(KS_QSTR_rb)};
        file = ks_call_function_n_kw(KS_OBJ_FROM_PTR(&ks_vfs_open_obj), 2, 0, open_args);
    }
    // A binary file of the drive (or of the simulator's host view): its type is FileIO.
    if (!ks_obj_is_obj(file) || ks_obj_get_type(file)->name != KS_QSTR_FileIO || ks_get_stream(file) == nullptr) {
        // Applies to a file opened from a path as well as to one passed in. The tests run from
        // left to right, so the type name is looked at only for a real object, and the stream
        // lookup is made only for a FileIO.
        ks_raise_TypeError(KS_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    // Allocated only after the file has been accepted, so a wrong argument costs no object.
    gifio_ondiskgif_t *self = ks_obj_malloc<gifio_ondiskgif_t>(type);
    common_hal_gifio_ondiskgif_construct(self, file, v[1].u_bool, own_file);
    return KS_OBJ_FROM_PTR(self);
}

// Returns the struct only while the GIF is open. The getters, next_frame and __enter__ go through
// it, so using them after deinit raises instead of reading released state.
static gifio_ondiskgif_t *live(ks_obj_t o) {
    gifio_ondiskgif_t *self = KS_OBJ_TO_PTR<gifio_ondiskgif_t>(o);
    if (common_hal_gifio_ondiskgif_deinited(self)) raise_deinited_error();
    return self;
}

// Divides as a float to keep the fraction: 1250 ms becomes 1.25 and 40 ms becomes 0.04.
static ks_obj_t seconds(int32_t ms) { return ks_obj_new_float(ks_float_t(ms) / 1000); }

// The size comes from the decoder's own state inside the object, not from the bitmap.
static ks_obj_t ondiskgif_get_width(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(live(self)->gif.width); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_width_obj, ondiskgif_get_width);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_width_obj, &ondiskgif_get_width_obj);
static ks_obj_t ondiskgif_get_height(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(live(self)->gif.height); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_height_obj, ondiskgif_get_height);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_height_obj, &ondiskgif_get_height_obj);
// Gives out the object's own bitmap, not a copy, so code that holds it shares its pixels with this
// GIF.
static ks_obj_t ondiskgif_get_bitmap(ks_obj_t self) { return KS_OBJ_FROM_PTR(live(self)->bitmap); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_bitmap_obj, ondiskgif_get_bitmap);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_bitmap_obj, &ondiskgif_get_bitmap_obj);
static ks_obj_t ondiskgif_get_palette(ks_obj_t self) {
    displayio_palette_t *palette = live(self)->palette;
    // A null palette is turned into None, since a null pointer is not a valid Python value.
    return palette ? KS_OBJ_FROM_PTR(palette) : ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_palette_obj, ondiskgif_get_palette);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_palette_obj, &ondiskgif_get_palette_obj);
// Held in milliseconds like the two delay limits below; each goes through seconds on its way out.
static ks_obj_t ondiskgif_get_duration(ks_obj_t self) { return seconds(live(self)->duration); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_duration_obj, ondiskgif_get_duration);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_duration_obj, &ondiskgif_get_duration_obj);
// A plain count, so it is returned as an int without the conversion used for times.
static ks_obj_t ondiskgif_get_frame_count(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(live(self)->frame_count); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_frame_count_obj, ondiskgif_get_frame_count);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_frame_count_obj, &ondiskgif_get_frame_count_obj);
static ks_obj_t ondiskgif_get_min_delay(ks_obj_t self) { return seconds(live(self)->min_delay); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_min_delay_obj, ondiskgif_get_min_delay);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_min_delay_obj, &ondiskgif_get_min_delay_obj);
static ks_obj_t ondiskgif_get_max_delay(ks_obj_t self) { return seconds(live(self)->max_delay); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_max_delay_obj, ondiskgif_get_max_delay);
static KS_DEFINE_CONST_PROPERTY_GETTER(ondiskgif_max_delay_obj, &ondiskgif_get_max_delay_obj);

// The shared module does the frame step and returns milliseconds. The guard runs first, so a
// closed GIF raises before any read from the file.
static ks_obj_t ondiskgif_next_frame(ks_obj_t self) {
    return seconds(common_hal_gifio_ondiskgif_next_frame(live(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_next_frame_obj, ondiskgif_next_frame);

// Skips the guard on purpose of order: the struct goes straight to the shared module, so a second
// deinit does not raise the deinited error from here.
static ks_obj_t ondiskgif_deinit(ks_obj_t self) {
    common_hal_gifio_ondiskgif_deinit(KS_OBJ_TO_PTR<gifio_ondiskgif_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_deinit_obj, ondiskgif_deinit);

// Goes through the guard, so a with statement on a closed GIF fails at entry. GifWriter uses a
// plain identity function at this point.
static ks_obj_t ondiskgif_enter(ks_obj_t self) { return KS_OBJ_FROM_PTR(live(self)); }
static KS_DEFINE_CONST_FUN_OBJ_1(ondiskgif_enter_obj, ondiskgif_enter);

static const ks_rom_map_elem_t ondiskgif_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ondiskgif_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&default___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR_bitmap), KS_ROM_PTR(&ondiskgif_bitmap_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&ondiskgif_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR_duration), KS_ROM_PTR(&ondiskgif_duration_obj)},
    {KS_ROM_QSTR(KS_QSTR_frame_count), KS_ROM_PTR(&ondiskgif_frame_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&ondiskgif_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_max_delay), KS_ROM_PTR(&ondiskgif_max_delay_obj)},
    {KS_ROM_QSTR(KS_QSTR_min_delay), KS_ROM_PTR(&ondiskgif_min_delay_obj)},
    {KS_ROM_QSTR(KS_QSTR_next_frame), KS_ROM_PTR(&ondiskgif_next_frame_obj)},
    {KS_ROM_QSTR(KS_QSTR_palette), KS_ROM_PTR(&ondiskgif_palette_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&ondiskgif_width_obj)},
};
static KS_DEFINE_CONST_DICT(ondiskgif_locals_dict, ondiskgif_locals_table);

// The accessor flag is needed because most entries in the table are properties.
KS_DEFINE_CONST_OBJ_TYPE(gifio_ondiskgif_type, KS_QSTR_OnDiskGif, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(ondiskgif_make_new), ks_slot::locals_dict(&ondiskgif_locals_dict));
