// framebufferio.FramebufferDisplay: renders into a frame buffer in memory that another object
// offers through the frame-buffer protocol, then asks that object to send the changed rows.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/display_core.h"

// The frame-buffer protocol. A null optional entry takes its default: 2 bytes a cell, depth
// 16, first pixel at 0, grayscale below depth 8, 60 frames a second, pixels in a byte in one
// column, no reversal, row stride width x depth / 8, brightness not adjustable.
struct framebuffer_p_t {
    uint16_t name;   // KS_QSTR_protocol_framebuffer
    void (*get_bufinfo)(ks_obj_t obj, ks_buffer_info_t *bufinfo);
    // Bit y % 8 of byte y / 8 is set for each row y that changed; every refresh with a root
    // group swaps, with no bit set when nothing changed.
    void (*swapbuffers)(ks_obj_t obj, const uint8_t *dirty_row_bitmask);
    void (*deinit)(ks_obj_t obj);
    int (*get_width)(ks_obj_t obj);
    int (*get_height)(ks_obj_t obj);
    int (*get_bytes_per_cell)(ks_obj_t obj);
    int (*get_color_depth)(ks_obj_t obj);
    int (*get_first_pixel_offset)(ks_obj_t obj);
    bool (*get_grayscale)(ks_obj_t obj);
    int (*get_native_frames_per_second)(ks_obj_t obj);
    bool (*get_pixels_in_byte_share_row)(ks_obj_t obj);
    bool (*get_reverse_pixels_in_byte)(ks_obj_t obj);
    bool (*get_reverse_pixels_in_word)(ks_obj_t obj);
    int (*get_row_stride)(ks_obj_t obj);
    float (*get_brightness)(ks_obj_t obj);
    bool (*set_brightness)(ks_obj_t obj, float value);
};

// A frame-buffer display keeps one bit a panel row for the rows a refresh changed.
constexpr uint32_t FRAMEBUFFER_MAX_ROWS = 2048;

struct framebufferio_framebufferdisplay_obj_t {
    ks_obj_base_t base;
    displayio_display_core_t core;
    ks_obj_t framebuffer;
    const framebuffer_p_t *framebuffer_protocol;
    ks_buffer_info_t bufinfo;
    uint64_t last_refresh_call;
    uint16_t native_frames_per_second, native_ms_per_frame, first_pixel_offset, row_stride;
    bool auto_refresh, first_manual_refresh;
};

extern const ks_obj_type_t framebufferio_framebufferdisplay_type;

// The protocol of `framebuffer`: its type's, else the one that calls a Python object's
// methods of the same names. Raises TypeError when it has neither.
const framebuffer_p_t *framebufferio_protocol(ks_obj_t framebuffer);
void common_hal_framebufferio_framebufferdisplay_construct(framebufferio_framebufferdisplay_obj_t *self,
                                                           ks_obj_t framebuffer, uint16_t rotation, bool auto_refresh);
bool common_hal_framebufferio_framebufferdisplay_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                         uint32_t target_ms_per_frame,
                                                         uint32_t maximum_ms_per_real_frame);
void common_hal_framebufferio_framebufferdisplay_set_auto_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                                  bool auto_refresh);
// Negative when the provider cannot say.
float common_hal_framebufferio_framebufferdisplay_get_brightness(framebufferio_framebufferdisplay_obj_t *self);
bool common_hal_framebufferio_framebufferdisplay_set_brightness(framebufferio_framebufferdisplay_obj_t *self,
                                                                float brightness);
void common_hal_framebufferio_framebufferdisplay_set_rotation(framebufferio_framebufferdisplay_obj_t *self,
                                                              int rotation);
void framebufferio_framebufferdisplay_background(framebufferio_framebufferdisplay_obj_t *self);
void framebufferio_framebufferdisplay_reset(framebufferio_framebufferdisplay_obj_t *self);
void release_framebufferdisplay(framebufferio_framebufferdisplay_obj_t *self);
void framebufferio_framebufferdisplay_collect_ptrs(framebufferio_framebufferdisplay_obj_t *self);
