// The frame-buffer protocol for a provider written in Python: each entry calls the object's
// method of the same name (get_bufinfo() returns a writable buffer, swapbuffers(rows) gets the
// dirty rows as bytes); an optional method the object lacks takes the protocol's default.
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-module/framebufferio/FramebufferDisplay.h"

// Calls obj.name(*args); null when the object has no such method.
static ks_obj_t call_maybe(ks_obj_t obj, qstr name, size_t n_args = 0, ks_obj_t arg = KS_OBJ_NULL) {
    ks_obj_t call[3];
    ks_load_method_maybe(obj, name, call);
    // A missing method comes back as KS_OBJ_NULL, which differs from a Python None, so callers can
    // tell "not offered" from "offered and returned None".
    if (call[0] == KS_OBJ_NULL) return KS_OBJ_NULL;
    call[2] = arg;
    return ks_call_method_n_kw(n_args, 0, call);
}

// Uses the same array layout as call_maybe: method, self, then the one argument, which counts only
// when n_args is 1. The lookup here raises for a missing method, so callers need no null check.
static ks_obj_t call_required(ks_obj_t obj, qstr name, size_t n_args = 0, ks_obj_t arg = KS_OBJ_NULL) {
    ks_obj_t call[3];
    ks_load_method(obj, name, call);
    call[2] = arg;
    return ks_call_method_n_kw(n_args, 0, call);
}

// The fallback stands in for a missing method alone; whatever an existing method returns goes
// through the integer conversion, so returning None does not select the default.
static int int_or(ks_obj_t obj, qstr name, int fallback) {
    ks_obj_t v = call_maybe(obj, name);
    return v == KS_OBJ_NULL ? fallback : int(ks_obj_get_int(v));
}

static bool bool_or(ks_obj_t obj, qstr name, bool fallback) {
    ks_obj_t v = call_maybe(obj, name);
    return v == KS_OBJ_NULL ? fallback : ks_obj_is_true(v);
}

// Asking for write access refuses read-only objects such as bytes, since the display renders
// straight into this memory.
static void get_bufinfo(ks_obj_t obj, ks_buffer_info_t *bufinfo) {
    ks_get_buffer_raise(call_required(obj, KS_QSTR_get_bufinfo), bufinfo, KS_BUFFER_WRITE);
}

static void swapbuffers(ks_obj_t obj, const uint8_t *dirty_rows) {
    // The bitmask arrives without a length, so the height is asked for again on every swap to size
    // the bytes object. 100 rows give (100 + 7) / 8 = 13 bytes.
    int rows = int(ks_obj_get_int(call_required(obj, KS_QSTR_get_height)));
    // A negative or oversized height is replaced by the row limit, so at most 2048 / 8 = 256 bytes
    // of the mask are read.
    if (rows < 0 || uint32_t(rows) > FRAMEBUFFER_MAX_ROWS) rows = FRAMEBUFFER_MAX_ROWS;
    call_required(obj, KS_QSTR_swapbuffers, 1, ks_obj_new_bytes(dirty_rows, size_t(rows + 7) / 8));
}

static void deinit(ks_obj_t obj) { call_required(obj, KS_QSTR_deinit); }
static int get_width(ks_obj_t obj) { return int(ks_obj_get_int(call_required(obj, KS_QSTR_get_width))); }
static int get_height(ks_obj_t obj) { return int(ks_obj_get_int(call_required(obj, KS_QSTR_get_height))); }
static int get_bytes_per_cell(ks_obj_t obj) { return int_or(obj, KS_QSTR_get_bytes_per_cell, 2); }
static int get_color_depth(ks_obj_t obj) { return int_or(obj, KS_QSTR_get_color_depth, 16); }
static int get_first_pixel_offset(ks_obj_t obj) { return int_or(obj, KS_QSTR_get_first_pixel_offset, 0); }
// The fallback is an argument, so the colour depth is queried first even when the object has
// get_grayscale. Without that method, depth 4 gives true and depth 8 gives false.
static bool get_grayscale(ks_obj_t obj) { return bool_or(obj, KS_QSTR_get_grayscale, get_color_depth(obj) < 8); }
static int get_native_fps(ks_obj_t obj) { return int_or(obj, KS_QSTR_get_native_frames_per_second, 60); }
static bool get_share_row(ks_obj_t obj) { return bool_or(obj, KS_QSTR_get_pixels_in_byte_share_row, false); }
static bool get_reverse_in_byte(ks_obj_t obj) { return bool_or(obj, KS_QSTR_get_reverse_pixels_in_byte, false); }
static bool get_reverse_in_word(ks_obj_t obj) { return bool_or(obj, KS_QSTR_get_reverse_pixels_in_word, false); }
// The result is 0 when the method is missing; no stride is computed here.
static int get_row_stride(ks_obj_t obj) { return int_or(obj, KS_QSTR_get_row_stride, 0); }

static float get_brightness(ks_obj_t obj) {
    ks_obj_t v = call_maybe(obj, KS_QSTR_get_brightness);
    // None is treated like a missing method, and both give the negative value that means the
    // brightness is unknown.
    return v == KS_OBJ_NULL || v == ks_const_none ? -1.0f : float(ks_obj_get_float(v));
}

static bool set_brightness(ks_obj_t obj, float value) {
    ks_obj_t v = call_maybe(obj, KS_QSTR_set_brightness, 1, ks_obj_new_float(ks_float_t(value)));
    // Only an explicit False or a missing method reports failure; a method that ends without a
    // return statement yields None and counts as success.
    return v != KS_OBJ_NULL && v != ks_const_false;
}

// The initialisers are positional and must stay in the field order of framebuffer_p_t. No entry is
// null, so the optional defaults have to come from the functions above.
static const framebuffer_p_t python_framebuffer_p = {
    KS_QSTR_protocol_framebuffer, get_bufinfo, swapbuffers, deinit, get_width, get_height, get_bytes_per_cell,
    get_color_depth, get_first_pixel_offset, get_grayscale, get_native_fps, get_share_row, get_reverse_in_byte,
    get_reverse_in_word, get_row_stride, get_brightness, set_brightness,
};

const framebuffer_p_t *framebufferio_protocol(ks_obj_t framebuffer) {
    const void *p = ks_proto_get(KS_QSTR_protocol_framebuffer, framebuffer);
    if (p != nullptr) return static_cast<const framebuffer_p_t *>(p);
    ks_obj_t method[2];
    // get_bufinfo alone marks an object as a Python provider; another required method that is
    // absent shows up only when it is called. The final lookup is there to raise the error.
    ks_load_method_maybe(framebuffer, KS_QSTR_get_bufinfo, method);
    if (method[0] != KS_OBJ_NULL) return &python_framebuffer_p;
    return static_cast<const framebuffer_p_t *>(ks_proto_get_or_throw(KS_QSTR_protocol_framebuffer, framebuffer));
}
