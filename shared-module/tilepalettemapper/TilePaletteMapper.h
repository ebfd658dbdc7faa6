// tilepalettemapper.TilePaletteMapper: per-tile remapping of source values before a palette or
// colour converter colours them. Values at or beyond `input_color_count` have no mapping and
// reach the shader unchanged.
#pragma once

#include "shared-module/displayio/colorspace.h"
#include "py/obj.h"

struct displayio_tilegrid_t;

struct tilepalettemapper_tilepalettemapper_t {
    ks_obj_base_t base;
    ks_obj_t pixel_shader;
    ks_obj_t tilegrid;             // None until bound
    uint16_t width_in_tiles, height_in_tiles;
    uint16_t input_color_count;
    uint32_t *tile_mappings;       // input_color_count values a tile, row-major
};

extern const ks_obj_type_t tilepalettemapper_tilepalettemapper_type;

// Binds the mapper to a grid (once), sizing its tables to the grid.
void tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, displayio_tilegrid_t *grid);
// The shader step for a pixel of grid cell (column, row).
void tilepalettemapper_shade(tilepalettemapper_tilepalettemapper_t *self, uint16_t column, uint16_t row,
                             const _displayio_colorspace_t *colorspace, const displayio_input_pixel_t *input,
                             displayio_output_pixel_t *output);
