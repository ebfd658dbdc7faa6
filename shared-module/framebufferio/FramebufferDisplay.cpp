// FramebufferDisplay: the refresh into the provider's frame buffer. Each refresh area is
// rendered slice by slice on the stack and its rows copied into the buffer, marking them in a
// bit mask; the provider then sends the marked rows (swapbuffers).
#include "shared-module/framebufferio/FramebufferDisplay.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/console_root.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

// Renders a display's dirty areas into a frame buffer owned by a provider object, reached through
// its protocol table. refresh_display fetches the buffer, refresh_area splits each area into
// slices that fit a stack buffer, and copy_slice moves the bytes and marks the touched rows for
// swapbuffers. A refresh starts from an explicit, optionally paced call or from the background
// pass when auto_refresh is on. The supervisor tick follows auto_refresh, so that flag should
// change through set_auto_refresh.
constexpr uint32_t BUFFER_WORDS = 128;

// Reads an optional protocol entry: a provider leaves the pointer null to accept the fallback.
template <typename T>
static T entry_or(T (*entry)(ks_obj_t), ks_obj_t obj, T fallback) {
    return entry != nullptr ? entry(obj) : fallback;
}

void common_hal_framebufferio_framebufferdisplay_construct(framebufferio_framebufferdisplay_obj_t *self,
                                                           ks_obj_t framebuffer, uint16_t rotation,
                                                           bool auto_refresh) {
    const framebuffer_p_t *p = framebufferio_protocol(framebuffer);
    self->framebuffer = framebuffer;
    self->framebuffer_protocol = p;
    // Starts as false so that set_auto_refresh at the end sees a change and enables the tick when
    // asked to.
    self->auto_refresh = false;
    self->last_refresh_call = 0;
    int width = p->get_width(framebuffer), height = p->get_height(framebuffer);
    ks_arg_validate_int_range(width, 1, 32767, KS_QSTR_width);
    // The row limit matches the dirty-row bitmap in refresh_display, which has one bit for each
    // possible row.
    ks_arg_validate_int_range(height, 1, FRAMEBUFFER_MAX_ROWS, KS_QSTR_height);
    int depth = entry_or(p->get_color_depth, framebuffer, 16);
    // Accepts 1, 2, 4, 8, 16, 24 and 32. A depth of 3 fails because 8 % 3 is 2, and 12 because it
    // is not whole bytes.
    if (depth < 1 || depth > 32 || (depth < 8 && 8 % depth != 0) || (depth > 8 && depth % 8 != 0)) {
        ks_arg_error_invalid(KS_QSTR_color_depth);
    }
    int bytes_per_cell = entry_or(p->get_bytes_per_cell, framebuffer, 2);
    displayio_display_core_construct(&self->core, uint16_t(width), uint16_t(height), 0, uint16_t(depth),
                                     entry_or(p->get_grayscale, framebuffer, depth < 8),
                                     entry_or(p->get_pixels_in_byte_share_row, framebuffer, false),
                                     uint8_t(bytes_per_cell), entry_or(p->get_reverse_pixels_in_byte, framebuffer, false),
                                     entry_or(p->get_reverse_pixels_in_word, framebuffer, false));
    int offset = entry_or(p->get_first_pixel_offset, framebuffer, 0);
    int stride = entry_or(p->get_row_stride, framebuffer, 0);
    // Rounds up to whole bytes: 10 pixels at depth 1 take 2 bytes. A provider without a stride
    // gets tightly packed rows.
    int row_bytes = (width * depth + 7) / 8;
    if (stride <= 0) stride = row_bytes;
    if (offset < 0 || offset > 0xFFFF || stride > 0xFFFF) ks_arg_error_invalid(KS_QSTR_framebuffer);
    self->first_pixel_offset = uint16_t(offset);
    self->row_stride = uint16_t(stride);
    p->get_bufinfo(framebuffer, &self->bufinfo);
    // The last row needs its pixels but not its padding. For 320 x 240 at depth 16 with a stride
    // of 656 and no offset, this is 656 * 239 + 640 = 157424 bytes.
    size_t need = size_t(stride) * size_t(height - 1) + size_t(offset) + size_t(row_bytes);
    if (self->bufinfo.buf == nullptr || self->bufinfo.len < need) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be >= %d"), unsigned(KS_QSTR_framebuffer), int(need));
    }
    self->first_manual_refresh = !auto_refresh;
    int fps = entry_or(p->get_native_frames_per_second, framebuffer, 60);
    // A rate outside 1 to 1000 falls back to 60. The limits keep the division below from hitting
    // zero and the result at 1 ms or more; 60 gives 16 ms.
    if (fps < 1 || fps > 1000) fps = 60;
    self->native_frames_per_second = uint16_t(fps);
    self->native_ms_per_frame = uint16_t(1000 / fps);
    // The core was built with rotation 0 and is turned here, before the console is shown.
    if (rotation != 0) common_hal_framebufferio_framebufferdisplay_set_rotation(self, rotation);
    displayio_display_core_show_console(&self->core);
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, auto_refresh);
}

// The tick is switched on a change of state and not on repeated calls, which keeps enables and
// disables in balance. Turning auto refresh off also lets the next manual refresh skip its pacing.
void common_hal_framebufferio_framebufferdisplay_set_auto_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                                  bool auto_refresh) {
    self->first_manual_refresh = !auto_refresh;
    if (auto_refresh != self->auto_refresh) {
        if (auto_refresh) supervisor_enable_tick();
        else supervisor_disable_tick();
    }
    self->auto_refresh = auto_refresh;
}

// The console is resized afterwards because a quarter turn swaps the width and height it has to
// fill.
void common_hal_framebufferio_framebufferdisplay_set_rotation(framebufferio_framebufferdisplay_obj_t *self,
                                                              int rotation) {
    displayio_display_core_set_rotation(&self->core, rotation);
    displayio_display_core_resize_console(&self->core);
}

// Returns -1 when the provider has no brightness control.
float common_hal_framebufferio_framebufferdisplay_get_brightness(framebufferio_framebufferdisplay_obj_t *self) {
    return entry_or(self->framebuffer_protocol->get_brightness, self->framebuffer, -1.0f);
}

// Returns false both when the provider lacks the entry and when it refuses the value.
bool common_hal_framebufferio_framebufferdisplay_set_brightness(framebufferio_framebufferdisplay_obj_t *self,
                                                                float brightness) {
    const framebuffer_p_t *p = self->framebuffer_protocol;
    return p->set_brightness != nullptr && p->set_brightness(self->framebuffer, brightness);
}

// Copies the rendered rows of `slice` into the frame buffer and marks them. A row the buffer
// cannot hold (the provider shrank it) is left out rather than written past its end.
static void copy_slice(framebufferio_framebufferdisplay_obj_t *self, const displayio_area_t *slice,
                       const uint8_t *rendered, uint8_t *dirty_rows) {
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    // Pixels sharing a byte down a column: each rendered line of bytes covers several rows.
    uint32_t rows_per_line = cs->depth < 8 && !cs->pixels_in_byte_share_row ? 8u / cs->depth : 1u;
    uint32_t width = uint32_t(displayio_area_width(slice));
    // When pixels are stacked down a column, a byte spans one pixel across, so widths and offsets
    // in bytes equal those in pixels. Packed along the row at depth 1, a slice starting at x 16
    // begins 2 bytes in.
    uint32_t line_bytes = rows_per_line > 1 ? width : width * cs->depth / 8;
    uint32_t x_offset = rows_per_line > 1 ? uint32_t(slice->x1) : uint32_t(slice->x1) * cs->depth / 8;
    // Whole-cell widening may reach past the panel's last pixel; the row ends there.
    uint32_t panel_bytes = rows_per_line > 1 ? uint32_t(self->core.area.x2)
                                             : (uint32_t(self->core.area.x2) * cs->depth + 7) / 8;
    // At depth 4 a 10-pixel panel row has 5 bytes, so a slice widened to 12 pixels, 6 bytes,
    // copies 5. A slice starting past the end copies none; testing first avoids an unsigned wrap.
    uint32_t copy_bytes = x_offset >= panel_bytes ? 0 : panel_bytes - x_offset;
    if (copy_bytes > line_bytes) copy_bytes = line_bytes;
    uint8_t *buf = static_cast<uint8_t *>(self->bufinfo.buf);
    for (uint32_t y = uint32_t(slice->y1), line = 0; y < uint32_t(slice->y2); y += rows_per_line, line++) {
        size_t at = self->first_pixel_offset + size_t(y / rows_per_line) * self->row_stride + x_offset;
        if (at + copy_bytes > self->bufinfo.len) continue;
        // The source advances by line_bytes even when fewer bytes are copied, since the rendered
        // lines keep their full width.
        memcpy(buf + at, rendered + line * line_bytes, copy_bytes);
        // Marks each pixel row the byte line covers. Row 19 is bit 3 of byte 2.
        for (uint32_t r = y; r < y + rows_per_line && r < FRAMEBUFFER_MAX_ROWS; r++) {
            dirty_rows[r / 8] = uint8_t(dirty_rows[r / 8] | (1u << (r % 8)));
        }
    }
}

static void refresh_area(framebufferio_framebufferdisplay_obj_t *self, const displayio_area_t *area,
                         uint8_t *dirty_rows) {
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    // The buffer holds 4096 bits, which is 256 pixels at depth 16 and 170 at depth 24.
    uint32_t buffer_pixels = BUFFER_WORDS * 32 / cs->depth;
    // row_unit and x_unit are the pixels sharing a byte down and across. Slices are cut in
    // multiples of them so that no byte is split between two slices.
    uint32_t row_unit = cs->depth < 8 && !cs->pixels_in_byte_share_row ? 8 / cs->depth : 1;
    uint32_t x_unit = cs->depth < 8 && cs->pixels_in_byte_share_row ? 8 / cs->depth : 1;
    // The widest slice that still leaves room for one row_unit of rows. At depth 1 with stacked
    // pixels this is 4096 / 8 = 512.
    uint32_t chunk_width = buffer_pixels / row_unit / x_unit * x_unit;
    uint32_t area_width = uint32_t(displayio_area_width(area));
    for (uint32_t x = uint32_t(area->x1); x < uint32_t(area->x2); x += chunk_width) {
        uint32_t w = area_width - (x - uint32_t(area->x1));
        if (w > chunk_width) w = chunk_width;
        // Narrow slices take more rows. At depth 16 a 320-pixel area becomes a 256-wide column
        // drawn 1 row at a time and a 64-wide one drawn 4 rows at a time. As w is at most
        // chunk_width, the result is at least row_unit and the loop advances.
        uint32_t rows = buffer_pixels / w / row_unit * row_unit;
        for (int32_t y = area->y1; y < area->y2; y += int32_t(rows)) {
            displayio_area_t slice = {int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + int32_t(rows)), nullptr};
            if (slice.y2 > area->y2) slice.y2 = area->y2;
            uint32_t buffer[BUFFER_WORDS], mask[BUFFER_WORDS];
            // Both are cleared for each slice so that pixels and mask bits of the previous one do
            // not carry over.
            memset(buffer, 0, sizeof(buffer));
            memset(mask, 0, sizeof(mask));
            displayio_display_core_fill_area(&self->core, &slice, mask, buffer);
            copy_slice(self, &slice, reinterpret_cast<const uint8_t *>(buffer), dirty_rows);
            background_callback_run_all();
        }
    }
}

static void refresh_display(framebufferio_framebufferdisplay_obj_t *self) {
    const framebuffer_p_t *p = self->framebuffer_protocol;
    // Fetched on each refresh because the provider may have moved or resized its buffer. Returning
    // on null comes before start_refresh, so there is nothing to close.
    p->get_bufinfo(self->framebuffer, &self->bufinfo);
    if (self->bufinfo.buf == nullptr) return;
    if (!displayio_display_core_start_refresh(&self->core)) return;
    // Without a group there is nothing to draw, but the refresh that was started still has to be
    // finished.
    if (self->core.current_group == nullptr) {
        displayio_display_core_finish_refresh(&self->core);
        return;
    }
    // With nothing changed the swap still happens, with no rows marked: a provider that
    // could not send earlier rows (its bus was busy) sends them now.
    const displayio_area_t *areas = displayio_display_core_get_refresh_areas(&self->core);
    uint8_t dirty_rows[FRAMEBUFFER_MAX_ROWS / 8];
    memset(dirty_rows, 0, sizeof(dirty_rows));
    // Read once more just before drawing, so copy_slice uses the current pointer and length.
    if (areas != nullptr) p->get_bufinfo(self->framebuffer, &self->bufinfo);
    for (const displayio_area_t *a = areas; a != nullptr; a = a->next) {
        displayio_area_t clipped;
        if (displayio_display_core_clip_area(&self->core, a, &clipped)) refresh_area(self, &clipped, dirty_rows);
    }
    p->swapbuffers(self->framebuffer, dirty_rows);
    displayio_display_core_finish_refresh(&self->core);
}

// Draws at once on the first manual call, with auto refresh on, or with target_ms 0, which also
// keeps the modulo below from dividing by zero. Otherwise the call is paced, and false means it
// came too late and the frame was skipped.
bool common_hal_framebufferio_framebufferdisplay_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                         uint32_t target_ms, uint32_t max_ms) {
    if (!self->auto_refresh && !self->first_manual_refresh && target_ms != 0) {
        uint64_t now = supervisor_ticks_ms64();
        uint64_t since_refresh = now - self->core.last_refresh;
        // A max_ms of 0 turns this check off.
        if (max_ms != 0 && since_refresh > max_ms) ks_raise_RuntimeError(KS_ERROR_TEXT("Below minimum frame rate"));
        uint64_t since_call = now - self->last_refresh_call;
        // Stored before the lateness test, so the call after a skipped one is measured from here.
        // With target_ms 50, calls 60 ms apart are skipped.
        self->last_refresh_call = now;
        if (since_call > target_ms) return false;
        // Waits for the next multiple of target_ms since the last refresh: after 120 ms with a
        // target of 50 it waits 50 - 20 = 30 ms. An exact multiple waits a whole period.
        ks_hal_delay_ms(target_ms - uint32_t(since_refresh % target_ms));
    }
    self->first_manual_refresh = false;
    refresh_display(self);
    return true;
}

// A provider written in Python may raise: the background refresh then stops instead of
// letting the error escape into whatever the program was doing.
void framebufferio_framebufferdisplay_background(framebufferio_framebufferdisplay_obj_t *self) {
    if (!self->auto_refresh) return;
    // Limits background refreshes to the panel's native rate; at 60 frames per second more than 16
    // ms must have passed.
    if (supervisor_ticks_ms64() - self->core.last_refresh <= self->native_ms_per_frame) return;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        refresh_display(self);
        nlr_pop();
    } else {
        // The raise jumped past finish_refresh, so the in-progress mark is cleared by hand.
        // Turning auto refresh off then keeps the same error from coming back on the next pass.
        self->core.refresh_in_progress = false;
        common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, false);
    }
}

void framebufferio_framebufferdisplay_reset(framebufferio_framebufferdisplay_obj_t *self) {
    // A provider on the collected heap goes with the program; one in a static slot stays.
    if (gc_ptr_on_heap(KS_OBJ_TO_PTR<void>(self->framebuffer))) {
        release_framebufferdisplay(self);
        // Marks the display slot as empty, since its provider has been released.
        self->base.type = nullptr;
        return;
    }
    // A provider that stays now serves the console, which has no program calling refresh for it,
    // so auto refresh is turned on and the screen drawn in full.
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, true);
    displayio_display_core_show_console(&self->core);
    self->core.full_refresh = true;
}

void release_framebufferdisplay(framebufferio_framebufferdisplay_obj_t *self) {
    // Done first: it gives back the tick and makes the background pass return early during the
    // teardown.
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, false);
    displayio_display_core_set_root_group(&self->core, nullptr);
    supervisor_stop_terminal();
    // Null after an earlier release, so the provider is not shut down twice.
    if (self->framebuffer_protocol != nullptr) {
        nlr_buf_t nlr;
        // An error raised by the provider's deinit is dropped, so the references below are cleared
        // either way.
        if (nlr_push(&nlr) == 0) {
            self->framebuffer_protocol->deinit(self->framebuffer);
            nlr_pop();
        }
    }
    self->framebuffer_protocol = nullptr;
    self->framebuffer = ks_const_none;
}

// Marks the group being shown and the provider, so a collection does not free them while the
// display still uses them.
void framebufferio_framebufferdisplay_collect_ptrs(framebufferio_framebufferdisplay_obj_t *self) {
    gc_collect_ptr(self->core.current_group);
    gc_collect_ptr(KS_OBJ_TO_PTR<void>(self->framebuffer));
}
