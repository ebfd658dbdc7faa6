// BusDisplay: initialisation, brightness, and the refresh engine. An area is cut into column
// chunks no wider than the pixel buffer and each chunk into slices of whole rows, so neither
// the buffer nor the mask can overflow whatever the panel's width; each slice is rendered on
// the stack and streamed into the panel's memory window.
#include "shared-module/busdisplay/BusDisplay.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "rtos.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/tick.h"

// Runs a panel that keeps its own frame memory: sends its start-up commands, sets its brightness
// and keeps its picture current. A refresh comes from the background hook once a frame time has
// passed, or from an explicit call with optional pacing. Either way refresh_display takes the
// changed areas from the display core, refresh_area renders them piece by piece, and send_slice
// passes each piece on in its own bus transaction. The start-up sequence is walked without bounds
// checks, so it has to pass busdisplay_init_sequence_valid before construction.
constexpr uint32_t BUFFER_WORDS = 128;   // 512 bytes of pixels a slice
constexpr uint8_t DELAY_FLAG = 0x80;

// Walks the entries as send_init_sequence does: a command byte, a byte with the parameter count in
// its low 7 bits and the delay flag on top, the parameters, then a delay byte if flagged. An empty
// sequence is valid.
bool busdisplay_init_sequence_valid(const uint8_t *seq, uint32_t len) {
    uint32_t i = 0;
    while (i < len) {
        if (len - i < 2) return false;
        uint32_t n = seq[i + 1] & 0x7F;
        // For example 0x11, 0x80, 120 has no parameters but a delay, so the entry takes 2 + 0 + 1
        // = 3 bytes; without the last byte it would be refused.
        uint32_t entry = 2 + n + ((seq[i + 1] & DELAY_FLAG) ? 1 : 0);
        // Compared with the bytes left rather than by adding to i, so the sum cannot wrap.
        if (entry > len - i) return false;
        i += entry;
    }
    return true;
}

// Spins until the bus is granted, running background work meanwhile so that whatever holds it can
// finish. An interrupt from the user breaks the wait by raising.
static void wait_for_transaction(busdisplay_busdisplay_obj_t *self) {
    while (!displayio_display_bus_begin_transaction(&self->bus)) {
        background_callback_run_all();
        if (ks_hal_is_interrupted()) {
            ks_raise_RuntimeError_varg(KS_ERROR_TEXT("%q init failed"), unsigned(KS_QSTR_display));
        }
    }
}

static void send_init_sequence(busdisplay_busdisplay_obj_t *self, const uint8_t *seq, uint32_t len) {
    for (uint32_t i = 0; i < len;) {
        const uint8_t *cmd = seq + i;
        uint8_t n = cmd[1] & 0x7F;
        bool delay = (cmd[1] & DELAY_FLAG) != 0;
        const uint8_t *params = cmd + 2;
        wait_for_transaction(self);
        if (self->bus.data_as_commands) {
            // One command byte plus at most 127 parameters, since the count has 7 bits, so 128
            // bytes are enough.
            uint8_t full[129];
            full[0] = cmd[0];
            memcpy(full + 1, params, n);
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, full, uint32_t(n + 1));
        } else {
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, n > 0 ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED,
                           cmd, 1);
            self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, params, n);
        }
        // Give the bus back before the delay, so that other users are not held up while the panel
        // settles.
        displayio_display_bus_end_transaction(&self->bus);
        // Every command is followed by a pause: 10 ms by default, or the entry's own delay byte,
        // where 255 means 500 ms.
        uint32_t ms = 10;
        if (delay) {
            ms = params[n];
            if (ms == 255) ms = 500;
        }
        ks_hal_delay_ms(ms);
        // The step has to match the entry size computed in busdisplay_init_sequence_valid, or
        // parameters would be read as commands.
        i += 2u + n + (delay ? 1u : 0u);
    }
}

// Sets up core and bus, then runs the start-up sequence, then backlight, console and refreshing.
// The bus must exist before the sequence is sent, and auto refresh comes last so that no
// background refresh meets a half-built object.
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
                                                bool SH1107_addressing) {
    displayio_display_core_construct(&self->core, width, height, rotation, color_depth, grayscale,
                                     pixels_in_byte_share_row, bytes_per_cell, reverse_pixels_in_byte,
                                     reverse_bytes_in_word);
    uint16_t ram = single_byte_bounds ? 255 : 256;
    displayio_display_bus_construct(&self->bus, bus, ram, ram, colstart, rowstart, set_column_command,
                                    set_row_command, NO_COMMAND, NO_COMMAND, data_as_commands, false,
                                    SH1107_addressing && color_depth == 1, false);
    self->write_ram_command = write_ram_command;
    self->brightness_command = brightness_command;
    self->backlight_on_high = backlight_on_high;
    self->native_frames_per_second = native_frames_per_second;
    // The frame rate must not be 0. Integer division shortens the period: 60 frames a second give
    // 16 ms.
    self->native_ms_per_frame = uint16_t(1000 / native_frames_per_second);
    self->first_manual_refresh = !auto_refresh;
    // Starts as false whatever was asked, so that the set_auto_refresh call at the end sees a
    // change and enables the tick.
    self->auto_refresh = false;
    self->last_refresh_call = 0;
    send_init_sequence(self, init_sequence, init_sequence_len);
    // A null type is how has_backlight learns that there is no pin, so it is set before the pin is
    // looked at.
    self->backlight_inout.base.type = nullptr;
    if (backlight_pin != nullptr) {
        self->backlight_inout.base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_construct(&self->backlight_inout, backlight_pin);
        common_hal_digitalio_digitalinout_switch_to_output(&self->backlight_inout, true, DRIVE_MODE_PUSH_PULL);
        // Keeps the backlight on when pins are reset at the end of a run;
        // busdisplay_busdisplay_release resets the pin explicitly.
        common_hal_never_reset_pin(backlight_pin);
    }
    // Stays at -1 if the brightness cannot be set, since the result of the next call is ignored.
    self->current_brightness = -1.0f;
    (void)common_hal_busdisplay_busdisplay_set_brightness(self, brightness);
    supervisor_start_terminal(self->core.width, self->core.height);
    displayio_group_t *splash = supervisor_splash_group();
    // A console group already placed in another group is left there, and this display then starts
    // without a root group.
    if (!splash->in_group) displayio_display_core_set_root_group(&self->core, splash);
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, auto_refresh);
}

static bool has_backlight(const busdisplay_busdisplay_obj_t *self) {
    return self->backlight_inout.base.type != nullptr && self->backlight_inout.pin != nullptr;
}

// Expects 0 to 1. A backlight pin takes precedence over the brightness command. Returns false when
// there is neither, or when the bus is busy.
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, float brightness) {
    if (!self->backlight_on_high) brightness = 1.0f - brightness;
    if (has_backlight(self)) {
        // The pin is plain on or off. Active high, it is lit only above 0.99; active low, full
        // brightness was turned into 0 above and drives the pin low.
        common_hal_digitalio_digitalinout_set_value(&self->backlight_inout, brightness > 0.99f);
    } else {
        if (self->brightness_command == NO_COMMAND) return false;
        if (!displayio_display_bus_begin_transaction(&self->bus)) return false;
        // The fraction is cut, not rounded: 0.5 becomes 127.
        uint8_t b[2] = {uint8_t(self->brightness_command), uint8_t(brightness * 255.0f)};
        if (self->bus.data_as_commands) {
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, b, 2);
        } else {
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, b, 1);
            self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, b + 1, 1);
        }
        displayio_display_bus_end_transaction(&self->bus);
    }
    self->current_brightness = brightness;
    return true;
}

// The tick is switched only on a real change, so repeated calls with the same value keep enables
// and disables paired.
void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh) {
    // After auto refresh is turned off, the first manual refresh goes out without pacing.
    self->first_manual_refresh = !auto_refresh;
    if (auto_refresh != self->auto_refresh) {
        if (auto_refresh) supervisor_enable_tick();
        else supervisor_disable_tick();
    }
    self->auto_refresh = auto_refresh;
}

void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int rotation) {
    displayio_display_core_set_rotation(&self->core, rotation);
    // The console follows the new size.
    supervisor_stop_terminal();
    supervisor_start_terminal(self->core.width, self->core.height);
}

bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t *self, displayio_group_t *group) {
    return displayio_display_core_set_root_group(&self->core, group);
}

// Sends one rendered slice into the panel's window.
static bool send_slice(busdisplay_busdisplay_obj_t *self, const displayio_area_t *slice, const uint32_t *buffer,
                       uint32_t bytes) {
    // The window has to be set before the pixel data, which carries no position of its own.
    displayio_display_bus_set_region_to_update(&self->bus, &self->core, slice);
    if (!displayio_display_bus_begin_transaction(&self->bus)) return false;
    if (!self->bus.data_as_commands) {
        self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, &self->write_ram_command, 1);
    }
    self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, reinterpret_cast<const uint8_t *>(buffer),
                   bytes);
    displayio_display_bus_end_transaction(&self->bus);
    return true;
}

// Pixels of a slice in bytes, for the colour depth.
static uint32_t slice_bytes(const _displayio_colorspace_t *cs, uint32_t pixels) {
    // Below 8 bits several pixels share a byte: 4096 pixels of depth 1 take 512 bytes. From 8 bits
    // up, 256 pixels of depth 16 take 512 as well.
    return cs->depth < 8 ? pixels / (8 / cs->depth) : pixels * cs->depth / 8;
}

// Renders and sends one clipped area: column chunks that fit the buffer, then row slices.
static void refresh_area(busdisplay_busdisplay_obj_t *self, const displayio_area_t *area) {
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    uint32_t buffer_pixels = BUFFER_WORDS * 32 / cs->depth;
    // Page-addressed panels take 8 rows (or 8 / depth) at a time; others whole rows.
    uint32_t row_unit = 1;
    if (self->bus.SH1107_addressing) row_unit = 8;
    else if (cs->depth < 8 && !cs->pixels_in_byte_share_row) row_unit = 8 / cs->depth;
    // Where neighbours in a row share a byte, chunks must begin on whole bytes, so their width is
    // kept to a multiple of this.
    uint32_t x_unit = cs->depth < 8 && cs->pixels_in_byte_share_row ? 8 / cs->depth : 1;
    // Leaves room for at least one row_unit of rows at full chunk width. At depth 16 the buffer
    // holds 256 pixels, so an area 320 wide becomes chunks of 256 and 64.
    uint32_t chunk_width = buffer_pixels / row_unit / x_unit * x_unit;
    uint32_t area_width = uint32_t(displayio_area_width(area));
    for (uint32_t x = uint32_t(area->x1); x < uint32_t(area->x2); x += chunk_width) {
        uint32_t w = area_width - (x - uint32_t(area->x1));
        if (w > chunk_width) w = chunk_width;
        // Never 0, because w is at most chunk_width; a 0 would keep the row loop from advancing.
        // The chunks of 256 and 64 above take 1 and 4 rows a slice.
        uint32_t rows = buffer_pixels / w / row_unit * row_unit;
        for (int32_t y = area->y1; y < area->y2; y += int32_t(rows)) {
            displayio_area_t slice = {int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + int32_t(rows)), nullptr};
            if (slice.y2 > area->y2) slice.y2 = area->y2;
            uint32_t pixels = displayio_area_size(&slice);
            uint32_t buffer[BUFFER_WORDS];
            uint32_t mask[BUFFER_WORDS * 32 / 32];   // one bit a pixel: at most 4096 pixels
            uint32_t words = (slice_bytes(cs, pixels) + 3) / 4;
            // Both arrays sit on the stack with leftover contents, so the words this slice uses
            // are cleared before rendering.
            memset(buffer, 0, words * 4);
            memset(mask, 0, (pixels + 31) / 32 * 4);
            displayio_display_core_fill_area(&self->core, &slice, mask, buffer);
            if (!send_slice(self, &slice, buffer, slice_bytes(cs, pixels))) return;
            // The transaction has ended by now, so background work gets its turn between slices of
            // a long refresh.
            background_callback_run_all();
        }
    }
}

static void refresh_display(busdisplay_busdisplay_obj_t *self) {
    // With the bus taken, leave before start_refresh, so that the changed areas stay pending for a
    // later call.
    if (!displayio_display_bus_is_free(&self->bus)) return;
    if (!displayio_display_core_start_refresh(&self->core)) return;
    for (const displayio_area_t *a = displayio_display_core_get_refresh_areas(&self->core); a != nullptr; a = a->next) {
        displayio_area_t clipped;
        // Areas with nothing on the panel are passed over.
        if (!displayio_display_core_clip_area(&self->core, a, &clipped)) continue;
        refresh_area(self, &clipped);
        displayio_display_bus_flush(&self->bus);
    }
    displayio_display_core_finish_refresh(&self->core);
}

// Pacing applies only to manual refreshes after the first one and with a nonzero target_ms. True
// means that pacing let the call through; refresh_display may still have found the bus busy and
// drawn nothing.
bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms, uint32_t max_ms) {
    if (!self->auto_refresh && !self->first_manual_refresh && target_ms != 0) {
        uint64_t now = supervisor_ticks_ms64();
        uint64_t since_refresh = now - self->core.last_refresh;
        if (max_ms != 0 && since_refresh > max_ms) ks_raise_RuntimeError(KS_ERROR_TEXT("Below minimum frame rate"));
        uint64_t since_call = now - self->last_refresh_call;
        // Stored before the test below, so after one late call the next is measured from here and
        // can succeed.
        self->last_refresh_call = now;
        // The caller has fallen behind by more than a frame; skip this one and let it catch up.
        if (since_call > target_ms) return false;
        // Wait for the next multiple of target_ms after the last refresh: with a target of 20 and
        // 50 ms gone, 50 % 20 = 10 leaves 10 ms.
        ks_hal_delay_ms(target_ms - uint32_t(since_refresh % target_ms));
    }
    self->first_manual_refresh = false;
    refresh_display(self);
    return true;
}

// The buffer needs room for a full row of 16-bit pixels, and words has to cover it, since only
// that much is cleared.
void common_hal_busdisplay_busdisplay_fill_row(busdisplay_busdisplay_obj_t *self, uint16_t y, uint32_t *buffer,
                                               uint32_t words) {
    displayio_area_t row = {0, int16_t(y), int16_t(self->core.width), int16_t(y + 1), nullptr};
    memset(buffer, 0, words * 4);
    // The mask is as long as the row: a row of a 16-bit panel is at most 32767 pixels, so
    // chunks of 1024 pixels keep it small.
    for (int16_t x = 0; x < int16_t(self->core.width); x = int16_t(x + 1024)) {
        displayio_area_t part = row;
        part.x1 = x;
        part.x2 = int16_t(x + 1024 > self->core.width ? self->core.width : x + 1024);
        uint32_t mask[1024 / 32];
        memset(mask, 0, sizeof(mask));
        // The offset counts 16-bit pixels. As x is a multiple of 1024, it is also a whole number
        // of words and the pointer stays aligned.
        displayio_display_core_fill_area(&self->core, &part, mask,
                                         reinterpret_cast<uint32_t *>(reinterpret_cast<uint16_t *>(buffer) + x));
    }
}

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self) {
    if (!self->auto_refresh) return;
    if (supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) refresh_display(self);
}

// Auto refresh goes first, which stops background refreshes and gives back the tick before group,
// console and pin are taken away.
void busdisplay_busdisplay_release(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, false);
    displayio_display_core_set_root_group(&self->core, nullptr);
    supervisor_stop_terminal();
    if (has_backlight(self)) {
        common_hal_reset_pin(self->backlight_inout.pin);
        common_hal_digitalio_digitalinout_deinit(&self->backlight_inout);
    }
    // has_backlight is false from now on, so a second release does not touch the pin.
    self->backlight_inout.base.type = nullptr;
}

// End of a run: the program's groups go with its heap, and the console comes back.
void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, true);
    displayio_group_t *splash = supervisor_splash_group();
    // The console group is unlocked just while it is moved back to the origin.
    splash->readonly = false;
    common_hal_displayio_group_set_x(splash, 0);
    common_hal_displayio_group_set_y(splash, 0);
    splash->readonly = true;
    supervisor_start_terminal(self->core.width, self->core.height);
    if (self->core.current_group != splash) {
        // Let go of the program's group first, so the core no longer refers to it when the console
        // group takes its place.
        displayio_display_core_set_root_group(&self->core, nullptr);
        if (splash->in_group) {
            // The console group sat inside a group of the program: take it out.
            splash->in_group = false;
        }
        displayio_display_core_set_root_group(&self->core, splash);
    }
}

void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self) {
    // The root group is marked here so that the collector keeps it while the display refers to it.
    gc_collect_ptr(self->core.current_group);
}
