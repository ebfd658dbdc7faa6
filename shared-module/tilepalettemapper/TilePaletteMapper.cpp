// Tile palette mappers: identity tables for a palette, zeros for a converter, made when the
// mapper is bound to its grid.
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

#include "py/malloc.h"
#include "py/runtime.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"

// Gives each grid cell its own table of source values and applies it ahead of the pixel shader.
// Binding must come first, as it sizes and fills the tables; shading then only reads them, and
// until then passes values through.
void tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, displayio_tilegrid_t *grid) {
    if (self->tilegrid != ks_const_none) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    size_t tiles = size_t(grid->width_in_tiles) * grid->height_in_tiles;
    // Computed in 64 bits so the limit check sees the true size: 20 x 10 tiles with 256 values
    // take 204800 bytes.
    uint64_t bytes = uint64_t(tiles) * self->input_color_count * sizeof(uint32_t);
    if (bytes > 0x7FFFFFFF) ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed"));
    uint32_t *maps = static_cast<uint32_t *>(m_malloc_without_collect(size_t(bytes)));
    bool identity = ks_obj_is_exact_type(self->pixel_shader, &displayio_palette_type);
    for (size_t t = 0; t < tiles; t++) {
        for (uint32_t i = 0; i < self->input_color_count; i++) maps[t * self->input_color_count + i] = identity ? i : 0;
    }
    // The fields are set last, so an error raised above leaves the mapper unbound.
    self->tile_mappings = maps;
    self->width_in_tiles = grid->width_in_tiles;
    self->height_in_tiles = grid->height_in_tiles;
    self->tilegrid = KS_OBJ_FROM_PTR(grid);
}

void tilepalettemapper_shade(tilepalettemapper_tilepalettemapper_t *self, uint16_t column, uint16_t row,
                             const _displayio_colorspace_t *cs, const displayio_input_pixel_t *input,
                             displayio_output_pixel_t *output) {
    displayio_input_pixel_t in = *input;
    if (self->tile_mappings != nullptr && column < self->width_in_tiles && row < self->height_in_tiles &&
        in.pixel < self->input_color_count) {
        // With 4 tiles a row and 16 values a tile, value 5 in column 2, row 1 reads entry (1 * 4 +
        // 2) * 16 + 5 = 101.
        in.pixel = self->tile_mappings[(size_t(row) * self->width_in_tiles + column) * self->input_color_count + in.pixel];
    }
    displayio_shade(self->pixel_shader, cs, &in, output);
}
