// What every display kind shares: geometry, rotation, colour space and root group (the
// display core), and the bus-neutral command layer that sets the panel's memory window.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

// One above the largest byte, so it cannot collide with a real command. It is kept in 16-bit
// fields, because a cast to a byte would turn it into command 0.
constexpr uint16_t NO_COMMAND = 0x100;

enum display_byte_type_t : uint8_t { DISPLAY_COMMAND = 0, DISPLAY_DATA = 1 };
enum display_chip_select_behavior_t : uint8_t { CHIP_SELECT_UNTOUCHED = 0, CHIP_SELECT_TOGGLE_EVERY_BYTE = 1 };

// State shared by the refresh steps: start_refresh claims the display, get_refresh_areas lists
// what to redraw, clip_area and fill_area prepare each piece, and finish_refresh releases the
// display.
struct displayio_display_core_t {
    displayio_group_t *current_group;
    // Milliseconds from the supervisor's tick count, written when a refresh starts and again when
    // it ends.
    uint64_t last_refresh;
    displayio_buffer_transform_t transform;
    // The whole panel in unrotated coordinates. It doubles as the list returned for a full
    // refresh, so callers must not keep that pointer across a rotation.
    displayio_area_t area;
    // Size as the program sees it, swapped against area at 90 and 270 degrees.
    uint16_t width, height;
    uint16_t rotation;
    _displayio_colorspace_t colorspace;
    // Set by construction, rotation and a change of root; cleared by finish_refresh.
    bool full_refresh;
    bool refresh_in_progress;
};

typedef bool (*display_bus_bus_reset)(ks_obj_t bus);
typedef bool (*display_bus_bus_free)(ks_obj_t bus);
typedef bool (*display_bus_begin_transaction)(ks_obj_t bus);
// A transfer belongs between begin_transaction, once that has returned true, and end_transaction.
typedef void (*display_bus_send)(ks_obj_t bus, display_byte_type_t byte_type,
                                 display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t len);
typedef void (*display_bus_end_transaction)(ks_obj_t bus);
typedef void (*display_bus_collect_ptrs)(ks_obj_t bus);

// Connects the command layer to a concrete bus: each callback receives the bus field as its first
// argument, so the code above needs no knowledge of the wiring.
struct displayio_display_bus_t {
    ks_obj_t bus;
    display_bus_bus_reset bus_reset;
    display_bus_bus_free bus_free;
    display_bus_begin_transaction begin_transaction;
    display_bus_send send;
    display_bus_end_transaction end_transaction;
    // Optional: a null pointer makes the flush call do nothing.
    void (*flush)(ks_obj_t bus);
    display_bus_collect_ptrs collect_ptrs;
    // These sizes also choose the width of an address: below 256 a bound takes one byte, otherwise
    // two.
    uint16_t ram_width, ram_height;
    // Offset of the panel's first visible pixel within its memory, added to both bounds.
    int16_t colstart, rowstart;
    uint16_t column_command, row_command;
    // Either may be NO_COMMAND, which skips the extra command that sets the start address after
    // the window.
    uint16_t set_current_column_command, set_current_row_command;
    bool data_as_commands;
    // Affects the window parameters, not the command byte before them. Setting data_as_commands
    // implies the same toggling.
    bool always_toggle_chip_select;
    bool SH1107_addressing;
    bool address_little_endian;
};

void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height,
                                      uint16_t rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word);
void displayio_display_core_set_rotation(displayio_display_core_t *self, int rotation);
// Returns false, changing nothing, when the group already sits inside another.
bool displayio_display_core_set_root_group(displayio_display_core_t *self, displayio_group_t *root_group);
bool displayio_display_core_start_refresh(displayio_display_core_t *self);
void displayio_display_core_finish_refresh(displayio_display_core_t *self);
const displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *self);
bool displayio_display_core_fill_area(displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer);
// Returns false when the area misses the panel; clipped is then not usable.
bool displayio_display_core_clip_area(displayio_display_core_t *self, const displayio_area_t *area,
                                      displayio_area_t *clipped);
inline uint16_t displayio_display_core_get_width(const displayio_display_core_t *self) { return self->width; }
inline uint16_t displayio_display_core_get_height(const displayio_display_core_t *self) { return self->height; }

void displayio_display_bus_construct(displayio_display_bus_t *self, ks_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart,
                                     uint16_t set_column_command, uint16_t set_row_command,
                                     uint16_t set_current_column_command, uint16_t set_current_row_command,
                                     bool data_as_commands, bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian);
bool displayio_display_bus_is_free(displayio_display_bus_t *self);
bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self);
void displayio_display_bus_end_transaction(displayio_display_bus_t *self);
// Sends the column window before the row window, each in a transaction of its own, so the bus must
// be free when this is called.
void displayio_display_bus_set_region_to_update(displayio_display_bus_t *self, displayio_display_core_t *core,
                                                const displayio_area_t *area);
void displayio_display_bus_flush(displayio_display_bus_t *self);
