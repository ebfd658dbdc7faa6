// The display core (rotation, root group, clipping to the panel) and the command layer.
#include "shared-module/displayio/display_core.h"

#include <string.h>

#include "py/runtime.h"
#include "supervisor/shared/tick.h"

// Width and height are those of the unrotated panel: rotation is set to 0 before set_rotation
// reads them, so 240 x 320 constructed with 90 degrees ends up 320 wide and 240 high.
void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height,
                                      uint16_t rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word) {
    // Also clears the flags and hues that have no parameter here, such as tricolor and sevencolor,
    // so they have to be set after this call.
    memset(&self->colorspace, 0, sizeof(self->colorspace));
    self->colorspace.depth = uint8_t(color_depth);
    self->colorspace.grayscale = grayscale;
    // Leaves the top color_depth bits of the luma: depth 1 shifts by 7, depth 4 by 4.
    self->colorspace.grayscale_bit = uint8_t(color_depth >= 8 ? 0 : 8 - color_depth);
    self->colorspace.pixels_in_byte_share_row = pixels_in_byte_share_row;
    self->colorspace.bytes_per_cell = bytes_per_cell;
    self->colorspace.reverse_pixels_in_byte = reverse_pixels_in_byte;
    self->colorspace.reverse_bytes_in_word = reverse_bytes_in_word;
    // Must be null before set_rotation runs below, which would otherwise pass a transform to
    // whatever the field held.
    self->current_group = nullptr;
    self->last_refresh = 0;
    self->full_refresh = true;
    self->refresh_in_progress = false;
    self->width = width;
    self->height = height;
    self->rotation = 0;
    displayio_display_core_set_rotation(self, rotation);
}

void displayio_display_core_set_rotation(displayio_display_core_t *self, int rotation) {
    // The logical size is the caller's; the panel area follows the quarter turn.
    int r = rotation % 360;
    // The remainder keeps the sign of the dividend in C++, so -90 stays -90 and becomes 270 here.
    if (r < 0) r += 360;
    uint16_t panel_w = self->width, panel_h = self->height;
    // Recovers the panel's own size by undoing the swap of the previous rotation. This needs the
    // old value of rotation, so it must stay ahead of the assignment below.
    if (self->rotation == 90 || self->rotation == 270) {
        panel_w = self->height;
        panel_h = self->width;
    }
    self->rotation = uint16_t(r);
    displayio_buffer_transform_t *t = &self->transform;
    *t = {0, 0, 1, 1, 1, 0, 0, false, false, false};
    if (r == 180) {
        t->mirror_x = t->mirror_y = true;
    } else if (r == 270) {
        t->transpose_xy = t->mirror_y = true;
    } else if (r != 0) {
        t->transpose_xy = t->mirror_x = true;
    }
    // The area keeps the unrotated panel size. Clipping against it therefore works in panel
    // coordinates, after the transform, while width and height describe what the program sees.
    self->area = {0, 0, int16_t(panel_w), int16_t(panel_h), nullptr};
    self->width = r == 90 || r == 270 ? panel_h : panel_w;
    self->height = r == 90 || r == 270 ? panel_w : panel_h;
    t->width = panel_w;
    t->height = panel_h;
    if (t->mirror_x) {
        // A mirrored axis starts at the far edge and runs backwards, hence the panel size as
        // offset and a step of -1.
        t->x = int16_t(panel_w);
        t->dx = -1;
    }
    if (t->mirror_y) {
        t->y = int16_t(panel_h);
        t->dy = -1;
    }
    // Everything on the panel moves with the rotation, so partial refresh areas would leave old
    // pixels behind.
    self->full_refresh = true;
    if (self->current_group != nullptr) displayio_group_update_transform(self->current_group, &self->transform);
}

bool displayio_display_core_set_root_group(displayio_display_core_t *self, displayio_group_t *root) {
    // Checked before anything changes, so a refused group leaves the current root in place. A null
    // root is accepted and leaves the display without a group.
    if (root != nullptr && root->in_group) return false;
    // The old root gets a null transform before the new one receives the display's, since from
    // here on it no longer belongs to this display.
    if (self->current_group != nullptr) displayio_group_update_transform(self->current_group, nullptr);
    if (root != nullptr) displayio_group_update_transform(root, &self->transform);
    self->current_group = root;
    self->full_refresh = true;
    return true;
}

bool displayio_display_core_start_refresh(displayio_display_core_t *self) {
    // Guards against a refresh inside a refresh. After a true result finish_refresh has to follow,
    // or every later start is refused.
    if (self->refresh_in_progress) return false;
    self->refresh_in_progress = true;
    self->last_refresh = supervisor_ticks_ms64();
    return true;
}

void displayio_display_core_finish_refresh(displayio_display_core_t *self) {
    if (self->current_group != nullptr) displayio_group_finish_refresh(self->current_group);
    self->full_refresh = false;
    self->refresh_in_progress = false;
    // Replaces the time stored at the start, so an interval measured from last_refresh counts from
    // the end of the refresh.
    self->last_refresh = supervisor_ticks_ms64();
}

const displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *self) {
    // Tested before the group, so a display whose root was just removed still gets its whole panel
    // redrawn once. The link is cleared so that the list holds this one area only.
    if (self->full_refresh) {
        self->area.next = nullptr;
        return &self->area;
    }
    if (self->current_group == nullptr) return nullptr;
    return displayio_group_get_refresh_areas(self->current_group, nullptr);
}

bool displayio_display_core_fill_area(displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer) {
    // Without a root group nothing is drawn, and mask and buffer stay as the caller left them.
    if (self->current_group == nullptr) return false;
    return displayio_group_fill_area(self->current_group, &self->colorspace, area, mask, buffer);
}

bool displayio_display_core_clip_area(displayio_display_core_t *self, const displayio_area_t *area,
                                      displayio_area_t *clipped) {
    if (!displayio_area_compute_overlap(&self->area, area, clipped)) return false;
    const _displayio_colorspace_t *cs = &self->colorspace;
    // Below 8 bits the panel takes whole bytes, so the packed axis is widened outwards to byte
    // limits: at depth 1 with one byte per cell, x 3..13 becomes 0..16. The result can pass the
    // panel edge, as 122 rounds up to 128, so buffers must be sized from clipped.
    if (cs->depth < 8) {
        int16_t ppb = int16_t((8 / cs->depth) * (cs->bytes_per_cell ? cs->bytes_per_cell : 1));
        if (cs->pixels_in_byte_share_row) {
            clipped->x1 = int16_t(clipped->x1 / ppb * ppb);
            clipped->x2 = int16_t((clipped->x2 + ppb - 1) / ppb * ppb);
        } else {
            clipped->y1 = int16_t(clipped->y1 / ppb * ppb);
            clipped->y2 = int16_t((clipped->y2 + ppb - 1) / ppb * ppb);
        }
    }
    return true;
}

// ---- the command layer ------------------------------------------------------------------

void displayio_display_bus_construct(displayio_display_bus_t *self, ks_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart,
                                     uint16_t set_column_command, uint16_t set_row_command,
                                     uint16_t set_current_column_command, uint16_t set_current_row_command,
                                     bool data_as_commands, bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian) {
    // Stores the settings only; the callbacks are left alone and have to be filled in by the
    // caller before the first transaction.
    self->bus = bus;
    self->ram_width = ram_width;
    self->ram_height = ram_height;
    self->colstart = colstart;
    self->rowstart = rowstart;
    self->column_command = set_column_command;
    self->row_command = set_row_command;
    self->set_current_column_command = set_current_column_command;
    self->set_current_row_command = set_current_row_command;
    self->data_as_commands = data_as_commands;
    self->always_toggle_chip_select = always_toggle_chip_select;
    self->SH1107_addressing = SH1107_addressing;
    self->address_little_endian = address_little_endian;
}

bool displayio_display_bus_is_free(displayio_display_bus_t *self) { return self->bus_free(self->bus); }

bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self) {
    return self->begin_transaction(self->bus);
}

void displayio_display_bus_end_transaction(displayio_display_bus_t *self) { self->end_transaction(self->bus); }

void displayio_display_bus_flush(displayio_display_bus_t *self) {
    if (self->flush != nullptr) self->flush(self->bus);
}

// Puts the two bounds into `data` after `start` bytes: one byte each below 256 memory cells,
// else two. Returns the bytes written.
static uint8_t put_bounds(const displayio_display_bus_t *self, uint8_t *data, uint16_t ram, uint16_t lo, uint16_t hi) {
    if (ram < 256) {
        data[0] = uint8_t(lo);
        data[1] = uint8_t(hi);
        return 2;
    }
    uint16_t v[2] = {lo, hi};
    for (int i = 0; i < 2; i++) {
        // High byte first unless the panel wants little endian: 0x0123 goes out as 01 23, or as 23
        // 01.
        data[2 * i] = self->address_little_endian ? uint8_t(v[i]) : uint8_t(v[i] >> 8);
        data[2 * i + 1] = self->address_little_endian ? uint8_t(v[i] >> 8) : uint8_t(v[i]);
    }
    return 4;
}

static void send_window_command(displayio_display_bus_t *self, uint16_t command, const uint8_t *params, uint8_t n,
                                display_chip_select_behavior_t cs) {
    // If the bus cannot be claimed, the command is dropped without a retry, and no end_transaction
    // is due.
    if (!displayio_display_bus_begin_transaction(self)) return;
    if (self->data_as_commands) {
        // Room for the command byte and the at most four bytes that put_bounds writes.
        uint8_t buf[5];
        buf[0] = uint8_t(command);
        memcpy(buf + 1, params, n);
        // Here the parameters travel as command bytes too, in a single transfer with the command.
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, buf, uint32_t(n + 1));
    } else {
        uint8_t c = uint8_t(command);
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, &c, 1);
        self->send(self->bus, DISPLAY_DATA, cs, params, n);
    }
    displayio_display_bus_end_transaction(self);
}

static void send_current(displayio_display_bus_t *self, uint16_t command, const uint8_t *params, uint8_t n) {
    // The comparison comes first so that a panel without this command never opens a transaction.
    if (command == NO_COMMAND || !displayio_display_bus_begin_transaction(self)) return;
    uint8_t c = uint8_t(command);
    self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, &c, 1);
    // Of a pair of bounds only the first half is sent, the start address: one byte of two, or two
    // of four.
    self->send(self->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, params, uint32_t(n / 2));
    displayio_display_bus_end_transaction(self);
}

void displayio_display_bus_set_region_to_update(displayio_display_bus_t *self, displayio_display_core_t *core,
                                                const displayio_area_t *area) {
    // The start offsets are added before the division below, so they count pixels even on packed
    // displays.
    int32_t x1 = area->x1 + self->colstart, x2 = area->x2 + self->colstart;
    int32_t y1 = area->y1 + self->rowstart, y2 = area->y2 + self->rowstart;
    const _displayio_colorspace_t *cs = &core->colorspace;
    // Turns pixels into bytes along the packed axis. The bounds must already be byte aligned, as
    // clip_area leaves them, or the division cuts off the end: x 8..24 at 8 pixels a byte becomes
    // 1..3.
    if (cs->depth < 8) {
        int32_t ppb = (8 / cs->depth) * (cs->bytes_per_cell ? cs->bytes_per_cell : 1);
        if (cs->pixels_in_byte_share_row) {
            x1 /= ppb;
            x2 /= ppb;
        } else {
            y1 /= ppb;
            y2 /= ppb;
        }
    }
    display_chip_select_behavior_t chip_select =
        self->always_toggle_chip_select || self->data_as_commands ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    uint8_t params[4];
    uint8_t n;
    if (self->SH1107_addressing) {
        // The column start is split into nibbles, the high one tagged with 0x10: column 0x25
        // becomes 0x12 and 0x05. No end is sent in this mode.
        params[0] = uint8_t(0x10 | ((x1 >> 4) & 0x0F));
        params[1] = uint8_t(x1 & 0x0F);
        n = 2;
    } else {
        // Areas exclude their end while the panel's window includes it, so 0..240 is sent as 0 and
        // 239.
        n = put_bounds(self, params, self->ram_width, uint16_t(x1), uint16_t(x2 - 1));
    }
    send_window_command(self, self->column_command, params, n, chip_select);
    send_current(self, self->set_current_column_command, params, n);
    if (self->SH1107_addressing) {
        // With vertical packing y1 is a page number by now, and page 3 gives 0xB3. Only pages 0 to
        // 15 fit beside the 0xB0 prefix.
        params[0] = uint8_t(0xB0 | y1);
        n = 1;
    } else {
        n = put_bounds(self, params, self->ram_height, uint16_t(y1), uint16_t(y2 - 1));
    }
    send_window_command(self, self->row_command, params, n, chip_select);
    send_current(self, self->set_current_row_command, params, n);
}
