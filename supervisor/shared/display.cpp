// The console terminal on the primary display: a scroll area and a one-line status bar over
// the built-in font, and the logo, in the read-only group `quillon_splash` that a display shows
// after construction and after every program run. Everything here is static, and the one tile
// array comes from the port's allocator, so console text needs no collected heap and outlives
// every program.
#include "supervisor/shared/display.h"

#include <string.h>

#include <array>

#include "py/print.h"
#include "py/seam.h"
#include "rtos.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/terminalio/Terminal.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/settings.h"

namespace {

// The console layout uses this size too: the status bar starts right of a square this wide plus
// one pixel, and its bottom edge sits level with the logo's.
constexpr int LOGO_SIZE = 12;
constexpr int LOGO_STRIDE = 2;   // words a row: 12 values of 4 bits

// The logo: a quill on a diagonal, 4 bits a pixel over `logo_colors` (0 transparent).
constexpr const char *logo_rows[LOGO_SIZE] = {
    "..........65", ".........654", "........654.", ".......654..", "......654...", ".....654....",
    "....654.....", "...654......", "..654.......", ".3.4........", "3.2.........", "11..........",
};

// Packs the rows at compile time. In row 0, x = 10 holds '6': byte 5 falls in the row's second
// word, shifted by 8 * 1 + 4 = 12, and the '5' at x = 11 is shifted by 8, so that word becomes
// 0x6500.
constexpr std::array<uint32_t, LOGO_STRIDE * LOGO_SIZE> logo_words() {
    std::array<uint32_t, LOGO_STRIDE * LOGO_SIZE> words{};
    for (int y = 0; y < LOGO_SIZE; y++) {
        for (int x = 0; x < LOGO_SIZE; x++) {
            char c = logo_rows[y][x];
            uint32_t v = c == '.' ? 0 : uint32_t(c - '0');
            // Two values a byte, the first in the high half; bytes little-endian in the word.
            int byte = x / 2, shift = (x % 2) ? 0 : 4;
            words[size_t(y * LOGO_STRIDE + byte / 4)] |= v << (8 * (byte % 4) + shift);
        }
    }
    return words;
}
constexpr std::array<uint32_t, LOGO_STRIDE * LOGO_SIZE> logo_data = logo_words();

// The const_cast only satisfies the field's type. The words are constant, so nothing may write
// through this bitmap.
const displayio_bitmap_t logo_bitmap = {
    {&displayio_bitmap_type}, LOGO_SIZE, LOGO_SIZE, const_cast<uint32_t *>(logo_data.data()), LOGO_STRIDE, 4, 1, 1,
    {0, 0, 0, 0, nullptr}, 15, true, false,
};

// The digits in `logo_rows` index this table. A digit above 6 needs a new entry here and a larger
// count in `logo_palette`.
_displayio_color_t logo_colors[7] = {
    {0x000000, nullptr, 0, 0, false, true},  {0x5A3A1A, nullptr, 0, 0, false, false},
    {0x8A5A2A, nullptr, 0, 0, false, false}, {0x303030, nullptr, 0, 0, false, false},
    {0xC0C0C0, nullptr, 0, 0, false, false}, {0xE0E0E0, nullptr, 0, 0, false, false},
    {0xFFFFFF, nullptr, 0, 0, false, false},
};
displayio_palette_t logo_palette = {{&displayio_palette_type}, logo_colors, 7, true, false};

_displayio_color_t terminal_colors[2] = {
    {0x000000, nullptr, 0, 0, false, false},
    {0xFFFFFF, nullptr, 0, 0, false, false},
};
displayio_palette_t supervisor_terminal_color = {{&displayio_palette_type}, terminal_colors, 2, true, false};

displayio_tilegrid_t supervisor_terminal_scroll_area_text_grid;
displayio_tilegrid_t supervisor_terminal_status_bar_text_grid;
displayio_tilegrid_t supervisor_logo_sprite;
terminalio_terminal_obj_t supervisor_terminal;
// One block serves both text grids: the first `columns` bytes belong to the status bar's line and
// the rest to the scroll area. Non-null also means that the terminal is running.
uint8_t *tilegrid_tiles;

ks_obj_t splash_items[3];
// The length stays 0 until supervisor_splash_group has filled the slots, so the list never shows
// empty entries.
ks_obj_list_t splash_members = {{&ks_type_list}, 3, 0, splash_items};

ks_obj_t font_obj(void) { return KS_OBJ_FROM_PTR(&supervisor_terminal_font); }

// Makes a one-tile grid. That is all the logo needs; the text grids get their real size and tiles
// when the terminal starts. The objects are static, so the type is set by hand.
void make_grid(displayio_tilegrid_t *grid, const displayio_bitmap_t *bitmap, ks_obj_t shader, uint16_t tw, uint16_t th) {
    common_hal_displayio_tilegrid_construct(grid, KS_OBJ_FROM_PTR(bitmap), bitmap->width, bitmap->height, shader, 1, 1,
                                            tw, th, 0, 0, 0);
    grid->base.type = &displayio_tilegrid_type;
}

// The scale the settings ask for, or 0 to compute it.
ks_int_t setting_scale(void) {
    ks_int_t scale = 0;
    if (settings_get_int("QUILLON_TERMINAL_SCALE", &scale) != SETTINGS_OK) return 0;
    // A value out of range is reported and then treated like a missing one, so the console still
    // starts, at the computed scale.
    if (scale < 1 || scale > ks_int_t(DISPLAYIO_MAX_SCALE)) {
        // Reported as the settings lookups report a malformed value.
        ks_printf(&ks_plat_print, "An error occurred while retrieving '%s':\r\nInvalid format\n",
                  "QUILLON_TERMINAL_SCALE");
        return 0;
    }
    return scale;
}

}  // namespace

// A group from the start (displayio offers it as QUILLON_TERMINAL), completed on first use.
displayio_group_t quillon_splash = {{&displayio_group_type}, &splash_members, {}, {}, 0, 0, 2,
                                    false, false, false, false, true};
// Never cleared: the grids are built once, and later terminal starts only change their storage,
// position and visibility.
static bool splash_built;

displayio_group_t *supervisor_splash_group(void) {
    if (!splash_built) {
        splash_built = true;
        make_grid(&supervisor_terminal_scroll_area_text_grid, &supervisor_terminal_font_bitmap,
                  KS_OBJ_FROM_PTR(&supervisor_terminal_color), 6, 12);
        make_grid(&supervisor_terminal_status_bar_text_grid, &supervisor_terminal_font_bitmap,
                  KS_OBJ_FROM_PTR(&supervisor_terminal_color), 6, 12);
        make_grid(&supervisor_logo_sprite, &logo_bitmap, KS_OBJ_FROM_PTR(&logo_palette), LOGO_SIZE, LOGO_SIZE);
        // Later members are drawn over earlier ones, so the logo and status bar stay visible where
        // a very short display makes the scroll area overlap them.
        splash_items[0] = KS_OBJ_FROM_PTR(&supervisor_terminal_scroll_area_text_grid);
        splash_items[1] = KS_OBJ_FROM_PTR(&supervisor_logo_sprite);
        splash_items[2] = KS_OBJ_FROM_PTR(&supervisor_terminal_status_bar_text_grid);
        splash_members.len = 3;
        displayio_group_construct(&quillon_splash, &splash_members, 2, 0, 0);
        displayio_group_update_transform(&quillon_splash, nullptr);
        quillon_splash.readonly = true;
    }
    return &quillon_splash;
}

bool supervisor_terminal_started(void) { return tilegrid_tiles != nullptr; }

// Clears each pointer into the freed block, in the grids and the terminal. The group itself stays
// built, so the logo can still be shown. A new display size needs this call first, because
// starting does nothing while the block exists.
void supervisor_stop_terminal(void) {
    if (tilegrid_tiles == nullptr) return;
    k_free(tilegrid_tiles);
    tilegrid_tiles = nullptr;
    supervisor_terminal_scroll_area_text_grid.tiles = nullptr;
    supervisor_terminal_status_bar_text_grid.tiles = nullptr;
    supervisor_terminal.scroll_area = nullptr;
    supervisor_terminal.status_bar = nullptr;
}

void supervisor_start_terminal(uint16_t width_px, uint16_t height_px) {
    if (tilegrid_tiles != nullptr) return;
    displayio_group_t *splash = supervisor_splash_group();
    const int gw = supervisor_terminal_font.width, gh = supervisor_terminal_font.height;
    // With glyphs 6 pixels wide, 720 pixels give 120 columns and keep scale 1; 726 give 121 and
    // double it. A valid setting overrides this.
    ks_int_t scale = width_px / gw <= 120 ? 1 : 2;
    if (ks_int_t s = setting_scale()) scale = s;
    // For 320 x 240 pixels, 6 x 12 glyphs and scale 1: 53 columns, 20 rows and (320 - 13) / 6 = 51
    // status cells. The scroll area then has 19 rows at x = 2, y = 12, and the bar sits at x = 14,
    // y = 0.
    int columns = width_px / (gw * scale), rows = height_px / (gh * scale);
    if (columns < 1) columns = 1;
    // One row goes to the status bar, so the scroll area needs a second to have any.
    if (rows < 2) rows = 2;
    int w = width_px / int(scale);
    // The status bar fills the top line right of the logo, within the columns there are.
    int status_cells = (w - (LOGO_SIZE + 1)) / gw;
    if (status_cells < 0) status_cells = 0;
    if (status_cells > columns) status_cells = columns;
    size_t cells = size_t(rows) * size_t(columns);
    tilegrid_tiles = static_cast<uint8_t *>(k_malloc(cells));
    // Nothing has been changed yet, so a failed allocation just leaves the terminal stopped and a
    // later start can try again.
    if (tilegrid_tiles == nullptr) return;
    // Read-only is lifted for this one change and must be restored right after it.
    splash->readonly = false;
    common_hal_displayio_group_set_scale(splash, uint32_t(scale));
    splash->readonly = true;
    uint16_t tiles = uint16_t(supervisor_terminal_font_bitmap.width / gw);
    displayio_tilegrid_t *bar = &supervisor_terminal_status_bar_text_grid;
    displayio_tilegrid_t *scroll = &supervisor_terminal_scroll_area_text_grid;
    displayio_tilegrid_set_storage(scroll, tilegrid_tiles + columns, uint16_t(columns), uint16_t(rows - 1), tiles, tiles);
    // Right-aligned and, below, bottom-aligned: leftover pixels go to the left edge and between
    // the top line and the text.
    common_hal_displayio_tilegrid_set_x(scroll, int16_t(w - columns * gw));
    common_hal_displayio_tilegrid_set_y(scroll, int16_t(height_px / scale - (rows - 1) * gh));
    displayio_tilegrid_t *status = nullptr;
    if (status_cells > 0) {
        displayio_tilegrid_set_storage(bar, tilegrid_tiles, uint16_t(status_cells), 1, tiles, tiles);
        common_hal_displayio_tilegrid_set_x(bar, int16_t(w - status_cells * gw));
        common_hal_displayio_tilegrid_set_y(bar, int16_t(LOGO_SIZE - gh));
        status = bar;
    }
    // Set on every start, since an earlier one on a narrower display may have hidden the bar.
    bar->hidden = status == nullptr;
    supervisor_terminal.base.type = &terminalio_terminal_type;
    common_hal_terminalio_terminal_construct(&supervisor_terminal, scroll, font_obj(), status);
}

uint32_t supervisor_terminal_write(const char *text, uint32_t len) {
    // Without a terminal the text is dropped but counted as written, so callers don't see a short
    // write.
    if (tilegrid_tiles == nullptr) return len;
    return uint32_t(common_hal_terminalio_terminal_write(&supervisor_terminal, reinterpret_cast<const uint8_t *>(text), len));
}

void supervisor_terminal_clear_status_bar(void) {
    displayio_tilegrid_t *bar = supervisor_terminal.status_bar;
    if (tilegrid_tiles == nullptr || bar == nullptr) return;
    bool full_width;
    uint16_t space = terminalio_terminal_get_glyph_index(font_obj(), ' ', &full_width);
    // Tiles hold glyph indexes, not character codes, hence the lookup of the space. The bar is one
    // row high, so row 0 is all of it.
    for (uint16_t x = 0; x < bar->width_in_tiles; x++) common_hal_displayio_tilegrid_set_tile(bar, x, 0, space);
}
