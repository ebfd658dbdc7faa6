// EPaperDisplay: command sequences, the two-plane refresh, and the wait for the panel.
//
// An update is: reset the bus, send the start sequence (waiting for busy after each entry),
// write the black plane then the colour plane of each area, send the refresh sequence. The
// panel then stays busy for its refresh time; the stop sequence follows once it is done, from
// the background pass or from the next refresh.
#include "shared-module/epaperdisplay/EPaperDisplay.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/console_root.h"
#include "supervisor/shared/display.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

// Drives an e-paper panel with byte-coded command sequences and renders the dirty areas slice by
// slice into its RAM planes. A refresh goes through start_update, write_plane and finish_update;
// the last sets `refreshing` and stamps core.last_refresh, and later calls poll the panel until
// end_update can send the stop sequence. The flag also pairs the supervisor tick, which
// finish_update enables and end_update disables, so the two have to alternate. Waits for the bus
// or the busy line keep background callbacks running and give up on an interrupt.
constexpr uint32_t BUFFER_WORDS = 128;
// Top bit of the byte after the command: when set, one delay byte follows the entry's data.
constexpr uint8_t DELAY_FLAG = 0x80;

// One entry of a command sequence: where its data starts, how long it is, the whole entry.
struct sequence_entry_t {
    // data_offset counts from the start of the sequence, not of the entry; size includes the
    // header and the delay byte, so adding it to the entry's offset gives the next entry.
    uint32_t data_offset, data_len, size;
    bool delay;
};

// Decodes the entry at offset i, which must not be past len, and returns false if its header, data
// or delay byte would cross the end. In the one-byte form the hex bytes 12 80 0A have the delay
// flag and no data: data_len is 0, data_offset is i + 2, size is 3, and the delay value 10 lies at
// data_offset + data_len.
static bool read_entry(const uint8_t *seq, uint32_t len, uint32_t i, bool two_byte, sequence_entry_t *e) {
    uint32_t header = two_byte ? 3 : 2;
    if (len - i < header) return false;
    e->delay = (seq[i + 1] & DELAY_FLAG) != 0;
    e->data_len = two_byte ? seq[i + 2] : uint32_t(seq[i + 1] & 0x7F);
    e->data_offset = i + header;
    e->size = header + e->data_len + (e->delay ? 1 : 0);
    return e->size <= len - i;
}

// Walks from entry to entry by e.size, which is at least 2, so the loop ends. An empty sequence is
// valid; a longer one has to end exactly at len.
bool epaperdisplay_sequence_valid(const uint8_t *seq, uint32_t len, bool two_byte) {
    sequence_entry_t e;
    for (uint32_t i = 0; i < len; i += e.size) {
        if (!read_entry(seq, len, i, two_byte, &e)) return false;
    }
    return true;
}

// A copy of a sequence in storage the display owns: the program's buffer goes with its heap.
static uint8_t *own_copy(const uint8_t *seq, uint32_t len) {
    // An empty sequence still asks for one byte, so a null result can be read as out of memory.
    uint8_t *copy = static_cast<uint8_t *>(port_malloc(len ? len : 1, false));
    if (copy == nullptr) ks_raise_msg(&ks_type_MemoryError, nullptr);
    memcpy(copy, seq, len);
    return copy;
}

// May be called again: a freed pointer becomes null and is skipped the next time.
static void free_sequences(epaperdisplay_epaperdisplay_obj_t *self) {
    uint8_t **seqs[] = {&self->start_sequence, &self->stop_sequence, &self->refresh_sequence};
    for (uint8_t **s : seqs) {
        if (*s != nullptr) port_free(*s);
        *s = nullptr;
    }
}

// Without the pin, wait_for_busy returns at once and still_refreshing goes by the clock.
static bool has_busy_pin(const epaperdisplay_epaperdisplay_obj_t *self) {
    return self->busy.base.type != nullptr && self->busy.pin != nullptr;
}

// Needs a busy pin, so callers test has_busy_pin first. busy_state is the level that means busy,
// which covers both polarities.
static bool panel_busy(epaperdisplay_epaperdisplay_obj_t *self) {
    return common_hal_digitalio_digitalinout_get_value(&self->busy) == self->busy_state;
}

// Waits until the busy line says the panel is done; an interrupt ends the wait.
static void wait_for_busy(epaperdisplay_epaperdisplay_obj_t *self) {
    if (!has_busy_pin(self)) return;
    while (panel_busy(self) && !ks_hal_is_interrupted()) background_callback_run_all();
}

// Retries until the bus is had. On true the caller holds the transaction and must end it; on false
// an interrupt came and nothing is held.
static bool wait_for_transaction(epaperdisplay_epaperdisplay_obj_t *self) {
    while (!displayio_display_bus_begin_transaction(&self->bus)) {
        if (ks_hal_is_interrupted()) return false;
        background_callback_run_all();
    }
    return true;
}

// Sends the entries in order and stops early on an interrupt, a malformed entry or a bus that
// could not be had. It returns nothing, so callers cannot tell a partly sent sequence from a whole
// one.
static void send_command_sequence(epaperdisplay_epaperdisplay_obj_t *self, bool wait_busy, const uint8_t *seq,
                                  uint32_t len) {
    sequence_entry_t e;
    for (uint32_t i = 0; i < len && !ks_hal_is_interrupted(); i += e.size) {
        if (!read_entry(seq, len, i, self->two_byte_sequence_length, &e)) return;
        if (!wait_for_transaction(self)) return;
        // The command byte and its data share one transaction, so no other user of the bus gets in
        // between.
        self->bus.send(self->bus.bus, DISPLAY_COMMAND, self->chip_select, seq + i, 1);
        self->bus.send(self->bus.bus, DISPLAY_DATA, self->chip_select, seq + e.data_offset, e.data_len);
        displayio_display_bus_end_transaction(&self->bus);
        if (e.delay) {
            // The delay byte comes right after the data. Its top value stands for a longer pause:
            // 254 waits 254 ms, 255 waits 500 ms.
            uint32_t ms = seq[e.data_offset + e.data_len];
            ks_hal_delay_ms(ms == 255 ? 500 : ms);
        }
        // The wait comes after the transaction has ended, so the bus is free for others while the
        // panel works.
        if (wait_busy) wait_for_busy(self);
    }
}

void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t *self,
                                                      const epaperdisplay_construct_args_t *a) {
    // The default is one gray bit per pixel and plane. Six- and seven-colour panels pack 4 bits
    // per pixel; a highlight colour without a colour RAM command packs 2 bits into a single plane.
    // With a colour RAM command the highlight keeps depth 1 and uses the second plane.
    uint16_t depth = 1;
    bool core_grayscale = true;
    self->grayscale = a->grayscale;
    self->acep = a->acep || a->spectra6;
    if (self->acep) {
        depth = 4;
        core_grayscale = false;
        self->grayscale = false;
    } else if (a->highlight_color != 0 && a->write_color_ram_command == NO_COMMAND) {
        depth = 2;
        core_grayscale = false;
        self->grayscale = false;
    }
    displayio_display_core_construct(&self->core, a->width, a->height, a->rotation, depth, core_grayscale, true, 1,
                                     true, true);
    _displayio_colorspace_t *cs = &self->core.colorspace;
    if (a->highlight_color != 0) {
        // tricolor_hue holds the first highlight in both branches; self->hue takes the last one
        // given, so the second when there are two.
        if (a->highlight_color2 != 0) {
            cs->fourcolor = true;
            cs->tricolor_hue = displayio_colorconverter_compute_hue(a->highlight_color);
            cs->fourcolor_hue = displayio_colorconverter_compute_hue(a->highlight_color2);
            self->hue = cs->fourcolor_hue;
        } else {
            cs->tricolor = true;
            cs->tricolor_hue = displayio_colorconverter_compute_hue(a->highlight_color);
            self->hue = cs->tricolor_hue;
        }
    }
    // If both acep and spectra6 are given, spectra6 wins, so the two flags are not set together.
    cs->sevencolor = a->acep && !a->spectra6;
    cs->sixcolor = a->spectra6;
    displayio_display_bus_construct(&self->bus, a->bus, a->ram_width, a->ram_height, a->colstart, a->rowstart,
                                    a->set_column_window_command, a->set_row_window_command,
                                    a->set_current_column_command, a->set_current_row_command, false,
                                    a->always_toggle_chip_select, false, a->address_little_endian);
    self->chip_select = a->always_toggle_chip_select ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    self->two_byte_sequence_length = a->two_byte_sequence_length;
    // Copied because the caller's arrays need not outlive this call; free_sequences gives the
    // copies back.
    self->start_sequence = own_copy(a->start_sequence, a->start_sequence_len);
    self->stop_sequence = own_copy(a->stop_sequence, a->stop_sequence_len);
    self->refresh_sequence = own_copy(a->refresh_sequence, a->refresh_sequence_len);
    self->start_sequence_len = uint16_t(a->start_sequence_len);
    self->stop_sequence_len = uint16_t(a->stop_sequence_len);
    self->refresh_sequence_len = uint16_t(a->refresh_sequence_len);
    self->write_black_ram_command = a->write_black_ram_command;
    self->write_color_ram_command = a->write_color_ram_command;
    self->black_bits_inverted = a->black_bits_inverted;
    self->color_bits_inverted = a->color_bits_inverted;
    self->milliseconds_per_frame = a->milliseconds_per_frame;
    self->refresh_time = uint16_t(a->refresh_time_ms);
    self->start_up_time_ms = uint16_t(a->start_up_time_ms);
    self->busy_state = a->busy_state;
    self->refreshing = false;
    // Cleared first, so has_busy_pin reports no pin unless the branch below sets one up.
    self->busy.base.type = nullptr;
    if (a->busy_pin != nullptr) {
        self->busy.base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_construct(&self->busy, a->busy_pin);
        common_hal_never_reset_pin(a->busy_pin);
    }
    displayio_display_core_show_console(&self->core);
}

void common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(epaperdisplay_epaperdisplay_obj_t *self,
                                                                const uint8_t *start_sequence, uint32_t len,
                                                                uint32_t milliseconds_per_frame) {
    // The copy is made before the old sequence is freed, so a MemoryError leaves the display with
    // its old sequence and timing.
    uint8_t *copy = own_copy(start_sequence, len);
    if (self->start_sequence != nullptr) port_free(self->start_sequence);
    self->start_sequence = copy;
    self->start_sequence_len = uint16_t(len);
    self->milliseconds_per_frame = milliseconds_per_frame;
}

// Resets the panel if the bus offers a reset, gives it start_up_time_ms to come up, then
// configures it. The busy wait after each entry holds back the next command until the panel has
// taken the last.
static void start_update(epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->bus.bus_reset != nullptr) self->bus.bus_reset(self->bus.bus);
    ks_hal_delay_ms(self->start_up_time_ms);
    send_command_sequence(self, true, self->start_sequence, self->start_sequence_len);
}

// Does not wait for busy: the panel now updates by itself, and `refreshing` hands the rest to the
// background pass or the next refresh. The tick stays on until end_update, and last_refresh starts
// both the refresh-time and the minimum-interval clocks.
static void finish_update(epaperdisplay_epaperdisplay_obj_t *self) {
    send_command_sequence(self, false, self->refresh_sequence, self->refresh_sequence_len);
    supervisor_enable_tick();
    self->refreshing = true;
    self->core.last_refresh = supervisor_ticks_ms64();
}

// `refreshing` is cleared before the stop sequence goes out, because waiting for the bus there
// runs background callbacks; a background call for this display then returns at once instead of
// ending the update twice.
static void end_update(epaperdisplay_epaperdisplay_obj_t *self) {
    supervisor_disable_tick();
    self->refreshing = false;
    send_command_sequence(self, false, self->stop_sequence, self->stop_sequence_len);
}

// Whether the panel is still showing its last update: by the busy line, else by the time.
static bool still_refreshing(epaperdisplay_epaperdisplay_obj_t *self) {
    if (has_busy_pin(self)) return panel_busy(self);
    return supervisor_ticks_ms64() - self->core.last_refresh < self->refresh_time;
}

// Sends the low byte of the command; the caller must already hold the transaction.
static void send_command(epaperdisplay_epaperdisplay_obj_t *self, uint16_t command) {
    uint8_t c = uint8_t(command);
    self->bus.send(self->bus.bus, DISPLAY_COMMAND, self->chip_select, &c, 1);
}

// Seven- and six-colour panels are cleared to white (0x77 a byte pair of pixels) first.
static bool clear_acep(epaperdisplay_epaperdisplay_obj_t *self) {
    start_update(self);
    // On failure finish_update has not run, so the tick is off and `refreshing` is still false.
    if (!wait_for_transaction(self)) return false;
    send_command(self, self->write_black_ram_command);
    uint8_t row[64];
    memset(row, 0x77, sizeof(row));
    // Two pixels share a byte. A 600-pixel row is 300 bytes, sent as four blocks of 64 and one of
    // 44.
    uint32_t row_bytes = uint32_t(self->core.area.x2) / 2;
    for (int16_t y = 0; y < self->core.area.y2; y++) {
        for (uint32_t sent = 0; sent < row_bytes; sent += sizeof(row)) {
            uint32_t n = row_bytes - sent < sizeof(row) ? row_bytes - sent : sizeof(row);
            self->bus.send(self->bus.bus, DISPLAY_DATA, self->chip_select, row, n);
        }
    }
    displayio_display_bus_end_transaction(&self->bus);
    finish_update(self);
    // The image cannot be written until the clearing has finished, so this blocks. It polls the
    // display itself, which also sends the stop sequence; after an interrupt `refreshing` may stay
    // set and is dealt with later.
    while (self->refreshing && !ks_hal_is_interrupted()) {
        epaperdisplay_epaperdisplay_background(self);
        background_callback_run_all();
    }
    return !ks_hal_is_interrupted();
}

// Renders one slice for a pass into `buffer`; the colour space is switched for the plane.
static void render_slice(epaperdisplay_epaperdisplay_obj_t *self, const displayio_area_t *slice, int pass,
                         uint32_t *mask, uint32_t *buffer, uint32_t words) {
    _displayio_colorspace_t *cs = &self->core.colorspace;
    // The plane settings below are temporary; restoring the saved copy lets the next slice start
    // from the panel's own colour space.
    _displayio_colorspace_t saved = *cs;
    uint32_t pixels = displayio_area_size(slice);
    // One mask bit per pixel, rounded up to whole words: 40 pixels clear 8 bytes.
    memset(mask, 0, (pixels + 31) / 32 * 4);
    memset(buffer, 0, words * 4);
    // When this turns false the plane is still sent, as zeros, or as ones if color_bits_inverted
    // is set.
    bool render = true;
    if (!self->acep) {
        // Without 4-bit colour the first pass renders gray using bit 7. The second uses bit 6 on a
        // grayscale panel, or switches gray off on a tricolour one so that the highlight is
        // rendered.
        cs->grayscale = true;
        cs->grayscale_bit = 7;
        if (pass == 1) {
            if (self->grayscale) cs->grayscale_bit = 6;
            else if (cs->tricolor) cs->grayscale = false;
            else render = cs->sixcolor || cs->sevencolor;
        }
    }
    if (render) displayio_display_core_fill_area(&self->core, slice, mask, buffer);
    *cs = saved;
    bool inverted = pass == 0 ? self->black_bits_inverted : self->color_bits_inverted;
    if (inverted) {
        for (uint32_t i = 0; i < words; i++) buffer[i] = ~buffer[i];
    }
}

// Writes one plane of a clipped area; false when the bus could not be had (area abandoned).
static bool write_plane(epaperdisplay_epaperdisplay_obj_t *self, const displayio_area_t *area, int pass) {
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    // The window is set again for each plane, so both start at the same corner. Panels without a
    // row command get the whole screen instead, as chosen in refresh.
    if (self->bus.row_command != NO_COMMAND) displayio_display_bus_set_region_to_update(&self->bus, &self->core, area);
    if (!wait_for_transaction(self)) return false;
    send_command(self, pass == 0 ? self->write_black_ram_command : self->write_color_ram_command);
    displayio_display_bus_end_transaction(&self->bus);
    // Slices of whole rows; a row wider than the buffer goes in pieces, in order, which the
    // panel's address counter joins up again.
    uint32_t buffer_pixels = BUFFER_WORDS * 32 / cs->depth;
    // The buffer holds 4096 bits. At depth 1 a 200-pixel row allows 4096 / 200 = 20 rows per
    // slice; at depth 4 it holds 1024 pixels, so a 1200-pixel row goes out as pieces of 1024 and
    // 176.
    uint32_t width = uint32_t(displayio_area_width(area));
    uint32_t piece = width < buffer_pixels ? width : buffer_pixels;
    uint32_t rows = width < buffer_pixels ? buffer_pixels / width : 1;
    for (int32_t y = area->y1; y < area->y2; y += int32_t(rows)) {
        for (uint32_t x = uint32_t(area->x1); x < uint32_t(area->x2); x += piece) {
            displayio_area_t slice = {int16_t(x), int16_t(y), int16_t(x + piece), int16_t(y + int32_t(rows)), nullptr};
            if (slice.x2 > area->x2) slice.x2 = area->x2;
            if (slice.y2 > area->y2) slice.y2 = area->y2;
            // The division rounds down, so a slice has to cover whole bytes for its last pixels to
            // be sent.
            uint32_t bytes = displayio_area_size(&slice) * cs->depth / 8;
            uint32_t buffer[BUFFER_WORDS], mask[BUFFER_WORDS];
            render_slice(self, &slice, pass, mask, buffer, (bytes + 3) / 4);
            // Unlike the command above this does not wait: if another user took the bus between
            // slices, the rest of the plane is dropped and refresh schedules a full redraw.
            if (!displayio_display_bus_begin_transaction(&self->bus)) return false;
            self->bus.send(self->bus.bus, DISPLAY_DATA, self->chip_select, reinterpret_cast<uint8_t *>(buffer),
                           bytes);
            displayio_display_bus_end_transaction(&self->bus);
            // Runs with the transaction released, so callbacks can use the bus between slices.
            background_callback_run_all();
        }
    }
    return true;
}

bool common_hal_epaperdisplay_epaperdisplay_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    // A panel still showing its last update refuses a new one; a finished one first gets the stop
    // sequence it is owed.
    if (self->refreshing) {
        if (still_refreshing(self)) return false;
        end_update(self);
    }
    // Nothing to show counts as success, unlike the false results, which ask the caller to try
    // again.
    if (self->core.current_group == nullptr) return true;
    if (common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(self) != 0) return false;
    // A busy bus keeps the pending work: nothing is started, the areas stay dirty.
    if (!displayio_display_bus_is_free(&self->bus)) return false;
    const displayio_area_t *areas;
    // Without a row command no window can be set, so the whole screen is written. `next` is
    // cleared to make the area a list of one.
    if (self->core.full_refresh || self->bus.row_command == NO_COMMAND) {
        self->core.area.next = nullptr;
        areas = &self->core.area;
    } else {
        areas = displayio_display_core_get_refresh_areas(&self->core);
        if (areas == nullptr) return true;
    }
    // Clearing runs a complete update of its own, before the core's refresh is started, so a
    // cut-off clear needs no finish_refresh.
    if (self->acep && !clear_acep(self)) return true;
    if (!displayio_display_core_start_refresh(&self->core)) return false;
    start_update(self);
    bool abandoned = false;
    // Without a colour RAM command there is no second plane to address.
    int passes = self->write_color_ram_command == NO_COMMAND ? 1 : 2;
    for (const displayio_area_t *a = areas; a != nullptr; a = a->next) {
        displayio_area_t clipped;
        // An area with nothing left after clipping is skipped.
        if (!displayio_display_core_clip_area(&self->core, a, &clipped)) continue;
        for (int pass = 0; pass < passes; pass++) {
            // A failed black plane also skips the colour plane of that area; the loop still tries
            // the remaining areas.
            if (!write_plane(self, &clipped, pass)) {
                abandoned = true;
                break;
            }
        }
    }
    // Runs even after an abandoned area, because the panel has been started and has to be brought
    // back to its stop sequence.
    finish_update(self);
    // Must come before full_refresh is set below, so that closing this refresh cannot undo the
    // request for the next one.
    displayio_display_core_finish_refresh(&self->core);
    // What could not be written is drawn again next time.
    if (abandoned) self->core.full_refresh = true;
    return true;
}

// A last_refresh of 0 means no refresh yet, so no wait. With 180000 ms per frame and 50000 ms
// elapsed it returns 130000.
uint32_t common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->core.last_refresh == 0) return 0;
    uint64_t elapsed = supervisor_ticks_ms64() - self->core.last_refresh;
    if (elapsed >= self->milliseconds_per_frame) return 0;
    return uint32_t(self->milliseconds_per_frame - elapsed);
}

// Runs the background step first, so a panel that has just finished is reported as idle and gets
// its stop sequence.
bool common_hal_epaperdisplay_epaperdisplay_get_busy(epaperdisplay_epaperdisplay_obj_t *self) {
    epaperdisplay_epaperdisplay_background(self);
    return self->refreshing;
}

// Cheap to call often: it does nothing until a running update has finished.
void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t *self) {
    if (!self->refreshing || still_refreshing(self)) return;
    end_update(self);
}

// Keeps the display, its bus and its sequences; the console replaces the program's content and is
// drawn in full.
void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t *self) {
    displayio_display_core_show_console(&self->core);
    self->core.full_refresh = true;
}

void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t *self) {
    // Ending a pending update also turns off the tick that finish_update enabled.
    if (self->refreshing) {
        wait_for_busy(self);
        end_update(self);
    }
    displayio_display_core_set_root_group(&self->core, nullptr);
    supervisor_stop_terminal();
    if (has_busy_pin(self)) {
        common_hal_reset_pin(self->busy.pin);
        common_hal_digitalio_digitalinout_deinit(&self->busy);
    }
    self->busy.base.type = nullptr;
    // Freed last, since end_update above still reads the stop sequence.
    free_sequences(self);
}

// The command sequences come from port_malloc rather than the collected heap, so they are not
// marked here.
void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t *self) {
    gc_collect_ptr(self->core.current_group);
}

uint32_t maybe_refresh_epaperdisplay(void) {
    // The type is checked before the slot is used as an e-paper display.
    if (displays.base.type != &epaperdisplay_epaperdisplay_type) return 0;
    epaperdisplay_epaperdisplay_obj_t *self = &displays.epaper_display;
    // A program's own content is left to its explicit refresh calls.
    if (!displayio_display_core_shows_console(&self->core)) return 0;
    uint32_t ms = common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(self);
    if (ms != 0) return ms;
    return common_hal_epaperdisplay_epaperdisplay_refresh(self) ? 0 : 1;
}
