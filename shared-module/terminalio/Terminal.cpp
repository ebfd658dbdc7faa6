// The terminal's writer. Bytes are decoded as UTF-8 strictly within the given length: a
// truncated or invalid sequence is dropped, never completed from bytes beyond it. Escape
// sequences are parsed within one write too.
#include "shared-module/terminalio/Terminal.h"

#include "shared-module/fontio/BuiltinFont.h"

// Turns a byte stream into tile numbers in a scroll area and an optional status bar. The write
// loop decodes one code point at a time and sends it to the status bar while an OSC string is
// open, to the escape parser after ESC, or to the cursor and tile code. Cursor rows are rows of
// the grid, not lines of the screen: screen line d shows row (top_left_y + d) % height. Scrolling
// therefore moves the top-left row and blanks one row instead of copying tiles. Cursor, scroll
// position and open OSC state persist between writes.
uint16_t terminalio_terminal_get_glyph_index(ks_obj_t font, uint32_t codepoint, bool *is_full_width) {
    *is_full_width = false;
    if (ks_obj_is_exact_type(font, &fontio_builtinfont_type)) {
        uint8_t i = fontio_builtinfont_get_glyph_index(KS_OBJ_TO_PTR<fontio_builtinfont_t>(font), codepoint);
        // The font's 8-bit "no glyph" answer, 255, is widened to 0xFFFF, the value set_tile tests
        // for.
        return i == 255 ? 0xFFFF : i;
    }
    return 0xFFFF;
}

// Carries a column past the right edge into the next row, then folds the row back into the ring.
// In a grid 20 wide and 4 high, x = 20, y = 3 becomes x = 0, y = 4 and then y = 0.
static void wrap(displayio_tilegrid_t *grid, uint16_t *x, uint16_t *y) {
    if (*x >= grid->width_in_tiles) {
        *y = uint16_t(*y + *x / grid->width_in_tiles);
        *x = uint16_t(*x % grid->width_in_tiles);
    }
    if (*y >= grid->height_in_tiles) *y = uint16_t(*y % grid->height_in_tiles);
}

// Puts one character at the cursor of the status bar or the scroll area and advances it.
static void set_tile(terminalio_terminal_obj_t *self, bool status, uint32_t character) {
    displayio_tilegrid_t *grid = status ? self->status_bar : self->scroll_area;
    uint16_t *x = status ? &self->status_x : &self->cursor_x;
    uint16_t *y = status ? &self->status_y : &self->cursor_y;
    bool full_width;
    uint16_t tile = terminalio_terminal_get_glyph_index(self->font, character, &full_width);
    // A character without a glyph leaves both the grid and the cursor as they were.
    if (tile == 0xFFFF || grid == nullptr) return;
    if (full_width && *x == grid->width_in_tiles - 1) {
        uint16_t space = terminalio_terminal_get_glyph_index(self->font, ' ', &full_width);
        common_hal_displayio_tilegrid_set_tile(grid, *x, *y, space);
        (*x)++;
        wrap(grid, x, y);
        full_width = true;
    }
    common_hal_displayio_tilegrid_set_tile(grid, *x, *y, tile);
    (*x)++;
    wrap(grid, x, y);
    if (full_width) {
        common_hal_displayio_tilegrid_set_tile(grid, *x, *y, uint16_t(tile + 1));
        (*x)++;
        wrap(grid, x, y);
    }
}

// Blanks from column `from` to the right edge with the font's own space tile, since a blank need
// not be tile 0. The cursor is not moved.
static void clear_row(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t y, uint16_t from) {
    bool full_width;
    uint16_t space = terminalio_terminal_get_glyph_index(self->font, ' ', &full_width);
    for (uint16_t x = from; x < grid->width_in_tiles; x++) common_hal_displayio_tilegrid_set_tile(grid, x, y, space);
}

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
                                              ks_obj_t font, displayio_tilegrid_t *status_bar) {
    self->font = font;
    self->scroll_area = scroll_area;
    self->status_bar = status_bar;
    self->cursor_x = self->cursor_y = self->status_x = self->status_y = 0;
    self->vt_scroll_top = 0;
    self->vt_scroll_end = uint16_t(scroll_area->height_in_tiles - 1);
    self->osc_command = 0;
    self->in_osc_command = false;
    for (uint16_t y = 0; y < scroll_area->height_in_tiles; y++) clear_row(self, scroll_area, y, 0);
    if (status_bar != nullptr) {
        for (uint16_t y = 0; y < status_bar->height_in_tiles; y++) clear_row(self, status_bar, y, 0);
    }
    // With row 1 on top, row 0, where the cursor starts, is the bottom screen line, so text begins
    // there and the first line feed already scrolls.
    common_hal_displayio_tilegrid_set_top_left(scroll_area, 0, 1);
}

// The next code point of data[*i .. len), or 0xFFFFFFFF for a byte that starts no complete
// sequence within the bytes given (it is skipped).
static uint32_t next_code_point(const uint8_t *data, size_t len, size_t *i) {
    uint8_t b = data[(*i)++];
    if (b < 0x80) return b;
    int n = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    // Only the lead byte has been consumed here and below, so the bytes after it are decoded
    // afresh: C3 41 drops C3 and still yields 'A'.
    if (n < 0 || *i + size_t(n) > len) return 0xFFFFFFFF;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for n = 1, 2 or 3. E2 82 AC gives 2,
    // then 0x82, then 0x20AC.
    uint32_t cp = b & (0x3F >> n);
    for (int k = 0; k < n; k++) {
        uint8_t c = data[*i + size_t(k)];
        if ((c & 0xC0) != 0x80) return 0xFFFFFFFF;
        cp = cp << 6 | (c & 0x3F);
    }
    *i += size_t(n);
    return cp;
}

// ESC sequences: returns the bytes consumed after the ESC (0: only the ESC).
static size_t escape(terminalio_terminal_obj_t *self, const uint8_t *data, size_t len, size_t i) {
    displayio_tilegrid_t *grid = self->scroll_area;
    if (i >= len) return 0;
    uint8_t kind = data[i];
    if (kind != '[' && kind != ']') return 0;
    uint16_t n[3] = {0, 0, 0};
    int count = 0;
    size_t j = i + 1;
    for (; count < 3; count++) {
        int digits = 0;
        while (j < len && j < i + 12 && data[j] >= '0' && data[j] <= '9' && digits < 5) {
            n[count] = uint16_t(n[count] * 10 + (data[j] - '0'));
            j++;
            digits++;
        }
        if (j < len && data[j] == ';' && kind == '[' && count < 2) {
            j++;
            continue;
        }
        break;
    }
    // The sequence is cut off by the end of the data. Nothing is remembered for the next write;
    // the ESC is dropped and the bytes after it are written as ordinary text.
    if (j >= len) return 0;
    uint8_t final_byte = data[j];
    if (kind == ']') {
        if (final_byte != ';') return 0;
        // From here the write loop takes the bytes as OSC text, across several writes if need be,
        // until ESC and a backslash arrive together.
        self->in_osc_command = true;
        self->osc_command = n[0];
        return j + 1 - i;
    }
    switch (final_byte) {
        case 'D': self->cursor_x = self->cursor_x > n[0] ? uint16_t(self->cursor_x - n[0]) : 0; break;
        case 'H': {
            // Parameters count from 1, and a missing or zero one means the first line or column.
            uint16_t row = n[0] > 0 ? uint16_t(n[0] - 1) : 0, col = n[1] > 0 ? uint16_t(n[1] - 1) : 0;
            if (row > grid->height_in_tiles - 1) row = uint16_t(grid->height_in_tiles - 1);
            if (col > grid->width_in_tiles - 1) col = uint16_t(grid->width_in_tiles - 1);
            self->cursor_y = uint16_t((row + grid->top_left_y) % grid->height_in_tiles);
            self->cursor_x = col;
            break;
        }
        case 'J':
            if (n[0] == 2) {
                // Resetting the top-left cell makes grid rows and screen lines coincide again, so
                // cursor row 0 is the top line.
                common_hal_displayio_tilegrid_set_top_left(grid, 0, 0);
                self->cursor_x = self->cursor_y = 0;
                for (uint16_t y = 0; y < grid->height_in_tiles; y++) clear_row(self, grid, y, 0);
            }
            break;
        case 'K': clear_row(self, grid, self->cursor_y, self->cursor_x); break;
        case '?': return 0;
        // Other final bytes are consumed without effect, so a colour sequence such as ESC [31m
        // leaves no stray characters.
        default: break;
    }
    return j + 1 - i;
}

size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t len) {
    displayio_tilegrid_t *grid = self->scroll_area;
    if (grid == nullptr) return len;
    size_t i = 0;
    while (i < len) {
        uint16_t start_y = self->cursor_y;
        if (self->in_osc_command) {
            if (data[i] == 0x1B && i + 1 < len && data[i + 1] == '\\') {
                self->in_osc_command = false;
                self->status_x = self->status_y = 0;
                i += 2;
                continue;
            }
            uint32_t c = next_code_point(data, len, &i);
            displayio_tilegrid_t *bar = self->status_bar;
            // Only the text of OSC command 0 is shown; that of other commands is still decoded,
            // and so consumed, but dropped.
            if (c != 0xFFFFFFFF && self->osc_command == 0 && bar != nullptr && self->status_y < bar->height_in_tiles) {
                // The old text is blanked when the first new character arrives, so a shorter line
                // leaves no tail of the longer one before it.
                if (self->status_x == 0 && self->status_y == 0) {
                    for (uint16_t y = 0; y < bar->height_in_tiles; y++) clear_row(self, bar, y, 0);
                }
                set_tile(self, true, c);
            }
            continue;
        }
        uint32_t c = next_code_point(data, len, &i);
        if (c == 0xFFFFFFFF) continue;
        if (c == 0x1B) {
            // An escape keeps the cursor on the screen and never scrolls: after ESC [2J line
            // feeds move down from the top line without scrolling.
            i += escape(self, data, len, i);
            continue;
        } else if (c == 8) {
            // Backspace only moves the cursor; it erases nothing and stops at column 0.
            if (self->cursor_x > 0) self->cursor_x--;
        } else if (c == 9) {
            for (int k = 0; k < 4; k++) set_tile(self, false, ' ');
        } else if (c == 10) {
            // A line feed keeps the column unless it scrolls. The row may now equal the grid
            // height, which the wrap below folds to 0.
            self->cursor_y++;
        } else if (c == 13) {
            self->cursor_x = 0;
        } else if (c >= 32) {
            set_tile(self, false, c);
        }
        wrap(grid, &self->cursor_x, &self->cursor_y);
        // Passing the bottom line scrolls: the top-left row moves down one, and the new
        // bottom line starts empty.
        uint16_t h = grid->height_in_tiles;
        // True when the cursor has just left the bottom line. With 4 rows and top_left_y 1 the
        // bottom is row (3 + 1) % 4 = 0; a line feed moves to row 1, whose predecessor is 0, so
        // row 2 becomes the top and row 1 the bottom. The start_y test is needed because the top
        // line also follows the bottom one in the ring: without it, each character typed there
        // would scroll.
        if (self->cursor_y != start_y &&
            (self->cursor_y + h - 1) % h == (self->vt_scroll_end + grid->top_left_y) % h) {
            common_hal_displayio_tilegrid_set_top_left(grid, 0, uint16_t((self->cursor_y + 1) % h));
            clear_row(self, grid, self->cursor_y, 0);
            self->cursor_x = 0;
        }
    }
    return len;
}
