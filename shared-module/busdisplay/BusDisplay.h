// busdisplay.BusDisplay: a panel with its own frame memory behind a display bus, refreshed
// area by area in small slices, in the background at its frame rate or on demand.
#pragma once

#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/display_core.h"

struct busdisplay_busdisplay_obj_t {
    ks_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    digitalio_digitalinout_obj_t backlight_inout;   // type None without a backlight pin
    uint64_t last_refresh_call;
    float current_brightness;
    uint16_t brightness_command;
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint8_t write_ram_command;
    bool auto_refresh;
    bool first_manual_refresh;
    bool backlight_on_high;
};

extern const ks_obj_type_t busdisplay_busdisplay_type;

// Checks the initialisation sequence: each entry must fit inside it. False when one does not.
bool busdisplay_init_sequence_valid(const uint8_t *sequence, uint32_t len);
void common_hal_busdisplay_busdisplay_construct(busdisplay_busdisplay_obj_t *self, ks_obj_t bus, uint16_t width,
                                                uint16_t height, int16_t colstart, int16_t rowstart,
                                                uint16_t rotation, uint16_t color_depth, bool grayscale,
                                                bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                                bool reverse_pixels_in_byte, bool reverse_bytes_in_word,
                                                uint8_t set_column_command, uint8_t set_row_command,
                                                uint8_t write_ram_command, const uint8_t *init_sequence,
                                                uint32_t init_sequence_len, const mcu_pin_obj_t *backlight_pin,
                                                uint16_t brightness_command, float brightness,
                                                bool single_byte_bounds, bool data_as_commands, bool auto_refresh,
                                                uint16_t native_frames_per_second, bool backlight_on_high,
                                                bool SH1107_addressing);
bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms, uint32_t max_ms);
void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh);
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, float brightness);
void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int rotation);
bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t *self, displayio_group_t *group);
// Renders row y of the panel into a buffer of 16-bit pixels.
void common_hal_busdisplay_busdisplay_fill_row(busdisplay_busdisplay_obj_t *self, uint16_t y, uint32_t *buffer,
                                               uint32_t words);
void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_release(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self);
