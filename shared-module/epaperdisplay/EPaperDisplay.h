// epaperdisplay.EPaperDisplay: an electrophoretic panel written rarely, in whole passes of a
// black plane and a colour plane, with a minimum time between refreshes and a busy line while
// the panel updates. The command sequences live in storage the display owns (the port's
// allocator), so they outlive the program that gave them.
#pragma once

#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/display_core.h"

struct epaperdisplay_epaperdisplay_obj_t {
    ks_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    digitalio_digitalinout_obj_t busy;   // type None without a busy pin
    uint32_t milliseconds_per_frame;
    uint8_t *start_sequence, *stop_sequence, *refresh_sequence;
    uint16_t start_sequence_len, stop_sequence_len, refresh_sequence_len;
    uint16_t start_up_time_ms, refresh_time;
    uint16_t write_black_ram_command, write_color_ram_command;
    uint8_t hue;
    bool busy_state, black_bits_inverted, color_bits_inverted, refreshing, grayscale, acep;
    bool two_byte_sequence_length;
    display_chip_select_behavior_t chip_select;
};

// The constructor's values, checked by the binding.
struct epaperdisplay_construct_args_t {
    ks_obj_t bus;
    const uint8_t *start_sequence, *stop_sequence, *refresh_sequence;
    uint32_t start_sequence_len, stop_sequence_len, refresh_sequence_len;
    uint16_t width, height, ram_width, ram_height;
    int16_t colstart, rowstart;
    uint16_t rotation;
    uint16_t set_column_window_command, set_row_window_command;
    uint16_t set_current_column_command, set_current_row_command;
    uint16_t write_black_ram_command, write_color_ram_command;
    bool black_bits_inverted, color_bits_inverted;
    uint32_t highlight_color, highlight_color2;
    uint32_t refresh_time_ms;
    const mcu_pin_obj_t *busy_pin;
    bool busy_state;
    uint32_t milliseconds_per_frame;
    bool always_toggle_chip_select, grayscale, acep, spectra6, two_byte_sequence_length;
    uint32_t start_up_time_ms;
    bool address_little_endian;
};

extern const ks_obj_type_t epaperdisplay_epaperdisplay_type;

// Checks a command sequence: each entry must fit inside it.
bool epaperdisplay_sequence_valid(const uint8_t *sequence, uint32_t len, bool two_byte_length);
void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t *self,
                                                      const epaperdisplay_construct_args_t *args);
bool common_hal_epaperdisplay_epaperdisplay_refresh(epaperdisplay_epaperdisplay_obj_t *self);
uint32_t common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(epaperdisplay_epaperdisplay_obj_t *self);
bool common_hal_epaperdisplay_epaperdisplay_get_busy(epaperdisplay_epaperdisplay_obj_t *self);
void common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(epaperdisplay_epaperdisplay_obj_t *self,
                                                                const uint8_t *start_sequence, uint32_t len,
                                                                uint32_t milliseconds_per_frame);
void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t *self);
void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t *self);
void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t *self);
void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t *self);
// For the supervisor: 0 unless an e-paper display shows the console; else the ms until it may
// refresh, or 0 after a refresh that worked and 1 after one that could not start.
uint32_t maybe_refresh_epaperdisplay(void);
