// displayio.TileGrid: a grid of tiles cut from one bitmap, scrolled, flipped or transposed,
// coloured by a pixel shader, and its part of the refresh contract.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

// Holds the whole state of a tile grid, which the functions below change, place and render.
// Setters adjust fields and raise flags; a refresh turns these into a list of areas, draws them
// and then settles the flags. Three rectangles carry the change from one frame to the next: what
// was touched, where the grid was and where it is now.
struct displayio_tilegrid_t {
    ks_obj_base_t base;
    ks_obj_t bitmap;
    ks_obj_t pixel_shader;
    int16_t x, y;
    // Size before scaling and transposition: cells times tile size, so 10 tiles of 8 pixels make
    // 80.
    uint16_t pixel_width, pixel_height;
    uint16_t bitmap_width_in_tiles, tiles_in_bitmap;
    uint16_t width_in_tiles, height_in_tiles;
    uint16_t tile_width, tile_height;
    // The map cell shown in the upper left corner before any flip; cells beyond the edge wrap
    // round.
    uint16_t top_left_x, top_left_y;
    uint8_t *tiles;   // or the numbers themselves, when inline_tiles
    // Borrowed from the parent; null makes placement fall back to null_transform.
    const displayio_buffer_transform_t *absolute_transform;
    // In grid pixels while changes collect, then overwritten with display coordinates when the
    // refresh areas are gathered.
    displayio_area_t dirty_area;
    displayio_area_t previous_area;
    // Display coordinates with the parent's scale, direction and transposition already applied.
    displayio_area_t current_area;
    bool partial_change : 1;
    bool full_change : 1;
    bool moved : 1;
    bool inline_tiles : 1;
    bool in_group : 1;
    bool flip_x : 1;
    bool flip_y : 1;
    bool transpose_xy : 1;
    bool hidden : 1;
    // Separate from hidden, so that showing the parent again does not reveal a grid that was
    // hidden itself.
    bool hidden_by_parent : 1;
    bool rendered_hidden : 1;
};

extern const ks_obj_type_t displayio_tilegrid_type;

// Tile sizes are divisors and must not be zero. The bitmap must be at least one tile wide, because
// its width in tiles divides tile numbers during rendering.
void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, ks_obj_t bitmap, uint16_t bitmap_width,
                                             uint16_t bitmap_height, ks_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint16_t default_tile);
uint16_t common_hal_displayio_tilegrid_get_tile(const displayio_tilegrid_t *self, uint16_t x, uint16_t y);
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile);
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x);
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y);
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden);
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose);
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden);
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform);
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail);
// mask needs one bit and buffer room for each pixel of area; bits already set are skipped.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self);
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area);
// Gives the grid storage it does not own (the console's tile array) and a new size in tiles.
void displayio_tilegrid_set_storage(displayio_tilegrid_t *self, uint8_t *tiles, uint16_t width, uint16_t height,
                                    uint16_t bitmap_width_in_tiles, uint16_t tiles_in_bitmap);
