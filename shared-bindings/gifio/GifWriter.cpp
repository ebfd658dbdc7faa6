// gifio.GifWriter(file, width, height, colorspace, loop=True, dither=False).
#include "shared-module/gifio/GifWriter.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/seam.h"

// Lets Python write GIF files frame by frame. The constructor accepts a path or an open file and
// passes both the file and a note of who opened it to the shared module, which does the encoding.
// Frames are then added from any readable buffer until deinit or garbage collection closes the
// writer, after which add_frame raises.
extern const ks_obj_type_t displayio_colorspace_type;

static ks_obj_t gifwriter_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_file, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_width, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_height, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_colorspace, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_loop, KS_ARG_BOOL, {.u_bool = true}},
        {KS_QSTR_dither, KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t v[6];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 6, allowed, v);
    // Done before the file is opened, so a wrong colorspace does not create or empty a file.
    int colorspace = qln_enum_value(&displayio_colorspace_type, v[3].u_obj, KS_QSTR_colorspace);
    ks_obj_t file = v[0].u_obj;
    // A str is taken as a path and opened here for writing; any other object is passed on as the
    // file itself, with own_file false.
    bool own_file = ks_obj_is_str(file);
    if (own_file) {
        ks_obj_t open_args[2] = {file, KS_OBJ_NEW_QSTR(KS_QSTR_wb)};
        file = ks_call_function_n_kw(KS_OBJ_FROM_PTR(&ks_vfs_open_obj), 2, 0, open_args);
    }
    // Allocated with a finaliser, so that __del__ runs when the object is collected.
    gifio_gifwriter_t *self = static_cast<gifio_gifwriter_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(gifio_gifwriter_t), type));
    // The finaliser can run even if construct raises, so the field must hold a defined value
    // before that call.
    self->file = KS_OBJ_NULL;
    common_hal_gifio_gifwriter_construct(self, file, v[1].u_int, v[2].u_int, colorspace, v[4].u_bool, v[5].u_bool,
                                         own_file);
    return KS_OBJ_FROM_PTR(self);
}

// Guard for methods that need an open writer. deinit and __del__ do not use it, so they do not
// raise the deinited error on a closed writer.
static gifio_gifwriter_t *live(ks_obj_t o) {
    gifio_gifwriter_t *self = KS_OBJ_TO_PTR<gifio_gifwriter_t>(o);
    if (common_hal_gifio_gifwriter_deinited(self)) raise_deinited_error();
    return self;
}

static ks_obj_t gifwriter_add_frame(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bitmap, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_delay, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t v[2];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, v);
    gifio_gifwriter_t *self = live(args[0]);
    // An omitted delay arrives as KS_OBJ_NULL, with 0.1 seconds supplied as the default.
    ks_float_t delay = ks_arg_validate_obj_float_non_negative(v[1].u_obj, ks_float_t(0.1), KS_QSTR_delay);
    // The delay is stored in hundredths of a second in 16 bits: 655 gives 65500, which fits below
    // 65535, while 656 would give 65600.
    if (delay > 655) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be <= %d"), unsigned(KS_QSTR_delay), 655);
    ks_buffer_info_t buf;
    ks_get_buffer_raise(v[0].u_obj, &buf, KS_BUFFER_READ);
    // The cast drops what is left below a hundredth; 0.25 seconds becomes 25.
    common_hal_gifio_gifwriter_add_frame(self, &buf, uint16_t(delay * 100));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(gifwriter_add_frame_obj, 1, gifwriter_add_frame);

static ks_obj_t gifwriter_deinit(ks_obj_t self) {
    common_hal_gifio_gifwriter_deinit(KS_OBJ_TO_PTR<gifio_gifwriter_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(gifwriter_deinit_obj, gifwriter_deinit);

// Collection closes the file as deinit does, but nothing may raise out of the collector: a
// failure (a stream that allocates while the heap is locked, a write error) only forgets the file.
static ks_obj_t gifwriter_del(ks_obj_t self_in) {
    gifio_gifwriter_t *self = KS_OBJ_TO_PTR<gifio_gifwriter_t>(self_in);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_gifio_gifwriter_deinit(self);
        // The handler must be removed on the normal path; after a raise it has already been taken
        // off.
        nlr_pop();
    } else {
        self->file = KS_OBJ_NULL;
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(gifwriter_del_obj, gifwriter_del);

static const ks_rom_map_elem_t gifwriter_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&gifwriter_del_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&default___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR_add_frame), KS_ROM_PTR(&gifwriter_add_frame_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&gifwriter_deinit_obj)},
};
static KS_DEFINE_CONST_DICT(gifwriter_locals_dict, gifwriter_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(gifio_gifwriter_type, KS_QSTR_GifWriter, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(gifwriter_make_new), ks_slot::locals_dict(&gifwriter_locals_dict));
