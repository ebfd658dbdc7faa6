// terminalio.Terminal: UTF-8 text with a few escape sequences turned into the tile numbers of a
// tile grid over a font's glyphs, scrolling by moving the grid's top-left cell.
#pragma once

#include "shared-module/displayio/TileGrid.h"

struct terminalio_terminal_obj_t {
    ks_obj_base_t base;
    ks_obj_t font;
    uint16_t cursor_x, cursor_y;         // cell in the scroll area's ring of rows
    displayio_tilegrid_t *scroll_area;   // null: stopped
    displayio_tilegrid_t *status_bar;
    uint16_t status_x, status_y;
    uint16_t vt_scroll_top, vt_scroll_end;
    uint16_t osc_command;
    bool in_osc_command;
};

extern const ks_obj_type_t terminalio_terminal_type;

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
                                              ks_obj_t font, displayio_tilegrid_t *status_bar);
// Consumes `len` bytes (all of them) and returns `len`.
size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t len);
inline bool common_hal_terminalio_terminal_ready_to_tx(const terminalio_terminal_obj_t *self) {
    return self->scroll_area != nullptr;
}
// The tile of a code point in `font`, 0xFFFF when there is none.
uint16_t terminalio_terminal_get_glyph_index(ks_obj_t font, uint32_t codepoint, bool *is_full_width);
