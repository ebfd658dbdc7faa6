// Tile grids: placement from the parent's transform, the areas a frame must redraw, and
// rendering of an area pixel by pixel through the tile map and the shader.
#include "shared-module/displayio/TileGrid.h"

#include <string.h>

#include "py/malloc.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

// Places a grid of tiles on the display, reports the areas a frame must redraw and renders them
// into a pixel buffer. Setters record what happened in moved, full_change and partial_change,
// while current_area holds the present display rectangle and previous_area the one from the last
// finished frame. A frame calls displayio_tilegrid_get_refresh_areas first, then
// displayio_tilegrid_fill_area for the pieces to draw, and last displayio_tilegrid_finish_refresh,
// which clears the flags. Rendering walks display pixels back through scale, scroll and tile map
// to a bitmap pixel, then through the shader.
static bool wide_tiles(const displayio_tilegrid_t *self) { return self->tiles_in_bitmap > 255; }

// A map small enough to fit in the pointer field is stored in that field, so the field's own
// address is the storage. Otherwise the result is the pointer itself, which may be null.
static uint8_t *tile_bytes(displayio_tilegrid_t *self) {
    return self->inline_tiles ? reinterpret_cast<uint8_t *>(&self->tiles) : self->tiles;
}

static void update_current_x(displayio_tilegrid_t *self);
static void update_current_y(displayio_tilegrid_t *self);

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, ks_obj_t bitmap, uint16_t bitmap_width,
                                             uint16_t bitmap_height, ks_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint16_t default_tile) {
    self->bitmap = bitmap;
    self->pixel_shader = pixel_shader;
    self->bitmap_width_in_tiles = uint16_t(bitmap_width / tile_width);
    self->tiles_in_bitmap = uint16_t(self->bitmap_width_in_tiles * (bitmap_height / tile_height));
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->tile_width = tile_width;
    self->tile_height = tile_height;
    self->top_left_x = self->top_left_y = 0;
    uint32_t cells = uint32_t(width) * height;
    // Cells take two bytes once the bitmap holds more than 255 tiles. With 4-byte pointers, a 2 by
    // 2 map of one-byte cells needs 4 bytes and stays inline, while two-byte cells need 8 and are
    // allocated. inline_tiles must be settled before the loop below, because tile_bytes chooses
    // the storage by it.
    uint32_t bytes = cells * (wide_tiles(self) ? 2 : 1);
    self->inline_tiles = bytes <= sizeof(self->tiles);
    if (!self->inline_tiles) {
        self->tiles = static_cast<uint8_t *>(m_malloc_without_collect(bytes));
    }
    for (uint32_t i = 0; i < cells; i++) {
        if (wide_tiles(self)) reinterpret_cast<uint16_t *>(tile_bytes(self))[i] = default_tile;
        else tile_bytes(self)[i] = uint8_t(default_tile);
    }
    self->absolute_transform = nullptr;
    self->x = x;
    self->y = y;
    self->pixel_width = uint16_t(width * tile_width);
    self->pixel_height = uint16_t(height * tile_height);
    self->dirty_area = {0, 0, 0, 0, nullptr};
    // An empty previous_area means nothing has been drawn yet, which makes the first refresh
    // report the whole grid.
    self->previous_area = {0, 0, 0, 0, nullptr};
    self->partial_change = self->moved = self->in_group = false;
    self->flip_x = self->flip_y = self->transpose_xy = false;
    self->hidden = self->hidden_by_parent = self->rendered_hidden = false;
    self->full_change = true;
    // Both calls read the position, pixel size, transpose_xy and absolute_transform, so they must
    // follow all of those assignments.
    update_current_x(self);
    update_current_y(self);
}

static const displayio_buffer_transform_t *transform_of(const displayio_tilegrid_t *self) {
    return self->absolute_transform ? self->absolute_transform : &null_transform;
}

// Grid pixels to display pixels along one display axis.
static void place(int16_t origin, int16_t pos, uint16_t size, int8_t d, int16_t *lo, int16_t *hi) {
    // A negative d mirrors the axis and swaps the ends, so they are sorted afterwards. With origin
    // 100, pos 5, size 8 and d -1, a is 95 and b is 87, giving 87 to 95; with origin 10 and d 2
    // the result is 20 to 36.
    int16_t a = int16_t(origin + pos * d), b = int16_t(origin + (pos + size) * d);
    *lo = a < b ? a : b;
    *hi = a < b ? b : a;
}

// Writes just one display axis, and update_current_y the other. When the parent transposes, the
// grid's x runs along display y, so this fills y1 and y2 instead. After a change of transform or
// shape both must run, or one axis keeps its old extent.
static void update_current_x(displayio_tilegrid_t *self) {
    const displayio_buffer_transform_t *t = transform_of(self);
    // The grid's own transposition swaps its sides: a grid of 32 by 16 pixels then spans 16 along
    // x.
    uint16_t w = self->transpose_xy ? self->pixel_height : self->pixel_width;
    if (t->transpose_xy) place(t->y, self->x, w, t->dy, &self->current_area.y1, &self->current_area.y2);
    else place(t->x, self->x, w, t->dx, &self->current_area.x1, &self->current_area.x2);
}

static void update_current_y(displayio_tilegrid_t *self) {
    const displayio_buffer_transform_t *t = transform_of(self);
    uint16_t h = self->transpose_xy ? self->pixel_width : self->pixel_height;
    if (t->transpose_xy) place(t->x, self->y, h, t->dx, &self->current_area.x1, &self->current_area.x2);
    else place(t->y, self->y, h, t->dy, &self->current_area.y1, &self->current_area.y2);
}

// Takes map cells, not scrolled screen positions, and does no range check: an x past the width
// reads into a later row. Without storage each cell reads as tile 0.
uint16_t common_hal_displayio_tilegrid_get_tile(const displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    const uint8_t *t = self->inline_tiles ? reinterpret_cast<const uint8_t *>(&self->tiles) : self->tiles;
    if (t == nullptr) return 0;
    uint32_t i = uint32_t(y) * self->width_in_tiles + x;
    return self->tiles_in_bitmap > 255 ? reinterpret_cast<const uint16_t *>(t)[i] : t[i];
}

// Coordinates are map cells and must lie inside the grid, as nothing here checks them. The cell's
// width in bytes has to match the choice made in get_tile, so both depend on tiles_in_bitmap.
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile) {
    uint8_t *t = tile_bytes(self);
    if (t == nullptr) return;
    uint32_t i = uint32_t(y) * self->width_in_tiles + x;
    if (wide_tiles(self)) reinterpret_cast<uint16_t *>(t)[i] = tile;
    else t[i] = uint8_t(tile);
    displayio_tilegrid_mark_tile_dirty(self, x, y);
}

void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    // Turns a map cell into the column where scrolling shows it. With 10 columns and top_left_x 3,
    // cell 1 gives -2, since % keeps the sign, and adding 10 puts it at column 8; rendering goes
    // back by (8 + 3) % 10 = 1.
    int32_t col = (int32_t(x) - self->top_left_x) % self->width_in_tiles;
    int32_t row = (int32_t(y) - self->top_left_y) % self->height_in_tiles;
    if (col < 0) col += self->width_in_tiles;
    if (row < 0) row += self->height_in_tiles;
    displayio_area_t a = {int16_t(col * self->tile_width), int16_t(row * self->tile_height),
                          int16_t((col + 1) * self->tile_width), int16_t((row + 1) * self->tile_height), nullptr};
    // dirty_area keeps its old contents between frames and counts only while partial_change is
    // set, so the first change overwrites it and later ones widen it.
    if (self->partial_change) displayio_area_union(&self->dirty_area, &a, &self->dirty_area);
    else displayio_area_copy(&a, &self->dirty_area);
    self->partial_change = true;
}

void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x) {
    if (self->x == x) return;
    // previous_area is left alone so that the next refresh can also repaint the place the grid has
    // moved away from.
    self->moved = true;
    self->x = x;
    update_current_x(self);
}

void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y) {
    if (self->y == y) return;
    self->moved = true;
    self->y = y;
    update_current_y(self);
}

void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden) {
    self->hidden = hidden;
    self->rendered_hidden = false;
    // Only showing needs a flag. Hiding is noticed by get_refresh_areas, which reports the area
    // drawn before so that whatever lies beneath is repainted.
    if (!hidden) self->full_change = true;
}

void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden) {
    self->hidden_by_parent = hidden;
    self->rendered_hidden = false;
    if (!hidden) self->full_change = true;
}

void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose) {
    if (self->transpose_xy == transpose) return;
    self->transpose_xy = transpose;
    // A square grid covers the same display area either way, so only its contents need redrawing;
    // any other shape gets a new area and counts as moved.
    if (self->pixel_width == self->pixel_height) {
        self->full_change = true;
        return;
    }
    update_current_x(self);
    update_current_y(self);
    self->moved = true;
}

// Values past the grid's size are accepted and wrap round, because rendering and mark_tile_dirty
// take them modulo the size in tiles.
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    self->top_left_x = x;
    self->top_left_y = y;
    self->full_change = true;
}

void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform) {
    self->in_group = transform != nullptr;
    // The pointer is kept, not the contents, so the transform must outlive its use here. After
    // changing it in place the owner must call this again, since current_area is computed only at
    // such calls. Null leaves the last computed area standing.
    self->absolute_transform = transform;
    if (transform != nullptr) {
        self->moved = true;
        update_current_x(self);
        update_current_y(self);
    }
}

// The palette or converter behind the grid's shader (through a mapper, if there is one).
static ks_obj_t shader_of(const displayio_tilegrid_t *self) {
    if (ks_obj_is_exact_type(self->pixel_shader, &tilepalettemapper_tilepalettemapper_type)) {
        return KS_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(self->pixel_shader)->pixel_shader;
    }
    return self->pixel_shader;
}

static displayio_area_t *link(displayio_area_t *area, displayio_area_t *tail) {
    area->next = tail;
    return area;
}

// Puts this grid's areas in front of tail and returns the new head, or tail itself when nothing
// changed. The nodes are the grid's own fields, so the list is good only until they are next
// changed. The cases are tried from hidden through moved and full to partial, and the first that
// applies decides.
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail) {
    if (self->hidden || self->hidden_by_parent) {
        self->rendered_hidden = true;
        return displayio_area_empty(&self->previous_area) ? tail : link(&self->previous_area, tail);
    }
    if (self->moved && !displayio_area_empty(&self->previous_area)) {
        displayio_area_union(&self->previous_area, &self->current_area, &self->dirty_area);
        // One joined area is used unless it wastes too much. At scale 1, a 10 by 10 grid moved 5
        // to the right joins to 150 pixels, within the limit of 200; moved 30 it would join to
        // 400, so the old and new places are listed separately.
        if (displayio_area_size(&self->dirty_area) > 2u * self->pixel_width * self->pixel_height) {
            return link(&self->current_area, link(&self->previous_area, tail));
        }
        return link(&self->dirty_area, tail);
    }
    if (ks_obj_is_exact_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *bitmap = KS_OBJ_TO_PTR<displayio_bitmap_t>(self->bitmap);
        if (!bitmap->read_only && !displayio_area_empty(&bitmap->dirty_area)) {
            if (self->tiles_in_bitmap == 1) {
                displayio_area_t tile_local = bitmap->dirty_area;
                if (self->partial_change) displayio_area_union(&self->dirty_area, &tile_local, &self->dirty_area);
                else displayio_area_copy(&tile_local, &self->dirty_area);
                self->partial_change = true;
            } else {
                // With several tiles, one changed part of the bitmap may show in many cells, so
                // the whole grid is redrawn rather than tracing each use.
                self->full_change = true;
            }
        }
    }
    if (displayio_shader_needs_refresh(shader_of(self))) self->full_change = true;
    if (self->full_change || displayio_area_empty(&self->previous_area)) return link(&self->current_area, tail);
    if (!self->partial_change) return tail;

    // A tile-local rectangle in display coordinates.
    const displayio_buffer_transform_t *t = transform_of(self);
    // Position is stored along the parent's axes; after this swap x belongs to display x and y to
    // display y.
    int16_t x = self->x, y = self->y;
    if (t->transpose_xy) {
        int16_t s = x;
        x = y;
        y = s;
    }
    int16_t x1 = self->dirty_area.x1, x2 = self->dirty_area.x2, y1 = self->dirty_area.y1, y2 = self->dirty_area.y2;
    // Mirrors the range within the grid: at a width of 64, columns 8 to 16 become 48 to 56. The
    // old x1 is saved because x2 still needs it.
    if (self->flip_x) {
        int16_t s = x1;
        x1 = int16_t(self->pixel_width - x2);
        x2 = int16_t(self->pixel_width - s);
    }
    if (self->flip_y) {
        int16_t s = y1;
        y1 = int16_t(self->pixel_height - y2);
        y2 = int16_t(self->pixel_height - s);
    }
    // Two transpositions cancel out, so the axes swap only when exactly one of the grid and its
    // parent transposes.
    if (self->transpose_xy != t->transpose_xy) {
        int16_t s1 = x1, s2 = x2;
        x1 = y1;
        x2 = y2;
        y1 = s1;
        y2 = s2;
    }
    // From here dirty_area is in display coordinates although partial_change stays set. A second
    // call before finish_refresh would convert it again, so gather areas once per frame.
    self->dirty_area.x1 = int16_t(t->x + t->dx * (x + x1));
    self->dirty_area.x2 = int16_t(t->x + t->dx * (x + x2));
    self->dirty_area.y1 = int16_t(t->y + t->dy * (y + y1));
    self->dirty_area.y2 = int16_t(t->y + t->dy * (y + y2));
    // A negative dx or dy leaves the ends reversed: with t->x 100 and dx -1, 8 to 16 becomes 92 to
    // 84.
    displayio_area_canon(&self->dirty_area);
    return link(&self->dirty_area, tail);
}

// Whatever is not a bitmap object is read as an on-disk bitmap, so a grid's source must be one of
// these two.
static uint32_t source_value(ks_obj_t source, int16_t x, int16_t y) {
    if (ks_obj_is_exact_type(source, &displayio_bitmap_type)) {
        return common_hal_displayio_bitmap_get_pixel(KS_OBJ_TO_PTR<displayio_bitmap_t>(source), x, y);
    }
    return displayio_ondiskbitmap_source_pixel(source, x, y);
}

bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *cs,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    // The result is true only if this grid reaches all of the area and met no transparent pixel,
    // so nothing beneath can show there. Hidden, without storage or outside the area, it leaves
    // mask and buffer untouched and returns false.
    if (tile_bytes(self) == nullptr || self->hidden || self->hidden_by_parent) return false;
    // A deinitialised bitmap draws nothing.
    if (ks_obj_is_exact_type(self->bitmap, &displayio_bitmap_type) &&
        common_hal_displayio_bitmap_deinited(KS_OBJ_TO_PTR<displayio_bitmap_t>(self->bitmap))) {
        return false;
    }
    displayio_area_t overlap;
    if (!displayio_area_compute_overlap(area, &self->current_area, &overlap)) return false;
    const displayio_buffer_transform_t *t = transform_of(self);
    int16_t area_width = displayio_area_width(area);
    int32_t x_stride = 1, y_stride = area_width;
    bool flip_x = self->flip_x, flip_y = self->flip_y;
    bool transposed = self->transpose_xy != t->transpose_xy;
    // The grid's flips are named along its own axes, so an odd transposition exchanges them to
    // match the display's.
    if (transposed) {
        flip_x = self->flip_y;
        flip_y = self->flip_x;
    }
    int32_t start = 0;
    // A flip by the grid and a negative direction from the parent cancel each other; only one of
    // them alone reverses the walk.
    bool back_x = (t->dx < 0) != flip_x, back_y = (t->dy < 0) != flip_y;
    // Walking backwards starts at the far edge: in an area 8 wide and 4 high, back_x starts at 7,
    // and back_y adds 3 * 8 = 24.
    if (back_x) {
        start += area_width - 1;
        x_stride = -1;
    }
    if (back_y) {
        start += (displayio_area_height(area) - 1) * y_stride;
        y_stride = -y_stride;
    }
    bool full = displayio_area_equal(area, &overlap);
    displayio_area_t tr;
    // tr is the overlap with flips and transposition undone, so that subtracting the corner of
    // current_area gives ranges counted along the grid's own axes.
    displayio_area_transform_within(back_x, back_y, transposed, &overlap, &self->current_area, &tr);
    int16_t start_x = int16_t(tr.x1 - self->current_area.x1), end_x = int16_t(tr.x2 - self->current_area.x1);
    int16_t start_y = int16_t(tr.y1 - self->current_area.y1), end_y = int16_t(tr.y2 - self->current_area.y1);
    // Distance from the edge where the walk starts to the overlap. For an area of 0 to 16 and an
    // overlap of 4 to 10 it is 4 forwards and 6 backwards, where 15 - 6 = 9 is the overlap's last
    // column.
    int32_t x_shift = back_x ? area->x2 - overlap.x2 : overlap.x1 - area->x1;
    int32_t y_shift = back_y ? area->y2 - overlap.y2 : overlap.y1 - area->y1;
    // The inner loop follows the grid's x, which now runs down the buffer, so strides and shifts
    // trade places together.
    if (transposed) {
        int32_t s = x_stride;
        x_stride = y_stride;
        y_stride = s;
        s = x_shift;
        x_shift = y_shift;
        y_shift = s;
    }
    // A scale of zero is taken as 1, which keeps the divisions below defined.
    uint8_t scale = t->scale ? t->scale : 1;
    bool source_is_bitmap = ks_obj_is_exact_type(self->bitmap, &displayio_bitmap_type);
    displayio_input_pixel_t in = {0, 0, 0, 0, 0, 0};
    for (int16_t y = start_y; y < end_y; y++) {
        int32_t row = start + (y - start_y + y_shift) * y_stride;
        uint16_t local_y = uint16_t(y / scale);
        for (int16_t x = start_x; x < end_x; x++) {
            // The position is held in 16 bits, so an area must not have more than 32768 pixels.
            int16_t offset = int16_t(row + (x - start_x + x_shift) * x_stride);
            // A set bit means a layer drawn earlier owns this pixel, which is why layers must be
            // filled from front to back.
            if (mask[offset / 32] & (1u << (offset % 32))) continue;
            uint16_t local_x = uint16_t(x / scale);
            uint16_t col = uint16_t((local_x / self->tile_width + self->top_left_x) % self->width_in_tiles);
            uint16_t trow = uint16_t((local_y / self->tile_height + self->top_left_y) % self->height_in_tiles);
            uint16_t tile = common_hal_displayio_tilegrid_get_tile(self, col, trow);
            in.x = local_x;
            in.y = local_y;
            in.tile = tile;
            // Tile number to bitmap position. With 4 tiles of 8 by 8 per bitmap row, tile 6 lies
            // in column 2 of row 1; local_x 13 and local_y 3 then give tile_x 2 * 8 + 5 = 21 and
            // tile_y 8 + 3 = 11.
            in.tile_x = uint16_t((tile % self->bitmap_width_in_tiles) * self->tile_width + local_x % self->tile_width);
            in.tile_y = uint16_t((tile / self->bitmap_width_in_tiles) * self->tile_height + local_y % self->tile_height);
            in.pixel = source_is_bitmap ? common_hal_displayio_bitmap_get_pixel(
                                              KS_OBJ_TO_PTR<displayio_bitmap_t>(self->bitmap), int16_t(in.tile_x),
                                              int16_t(in.tile_y))
                                        : source_value(self->bitmap, int16_t(in.tile_x), int16_t(in.tile_y));
            displayio_output_pixel_t out = {0, true};
            if (ks_obj_is_exact_type(self->pixel_shader, &tilepalettemapper_tilepalettemapper_type)) {
                // The mapper is also given the map cell after scrolling, so its choice can depend
                // on the cell and not just on the tile number.
                tilepalettemapper_shade(KS_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(self->pixel_shader), col,
                                        trow, cs, &in, &out);
            } else {
                displayio_shade(self->pixel_shader, cs, &in, &out);
            }
            // The mask bit stays clear so that a layer beneath can still fill this pixel.
            if (!out.opaque) {
                full = false;
                continue;
            }
            mask[offset / 32] |= 1u << (offset % 32);
            displayio_store_pixel(cs, buffer, offset, area_width, out.pixel);
        }
    }
    return full;
}

void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self) {
    bool drew = !displayio_area_empty(&self->previous_area);
    if (drew && (self->hidden || self->hidden_by_parent)) {
        self->previous_area = {0, 0, 0, 0, nullptr};
    } else if (self->moved || !drew) {
        displayio_area_copy(&self->current_area, &self->previous_area);
    }
    // Cleared only after the test of moved above. dirty_area needs no reset, since without
    // partial_change it is ignored.
    self->moved = self->full_change = self->partial_change = false;
    // A shader or bitmap may be shared, and this clears its change mark for all users. Every grid
    // must have gathered its areas before the first one finishes, or the later ones miss the
    // change.
    displayio_shader_finish_refresh(shader_of(self));
    if (ks_obj_is_exact_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_finish_refresh(KS_OBJ_TO_PTR<displayio_bitmap_t>(self->bitmap));
    }
}

// On false, area is left as the caller had it.
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area) {
    if (displayio_area_empty(&self->previous_area)) return false;
    displayio_area_copy(&self->previous_area, area);
    return true;
}

void displayio_tilegrid_set_storage(displayio_tilegrid_t *self, uint8_t *tiles, uint16_t width, uint16_t height,
                                    uint16_t bitmap_width_in_tiles, uint16_t tiles_in_bitmap) {
    // Clearing inline_tiles makes tile_bytes use the given pointer. The array must hold width *
    // height cells, two bytes each when tiles_in_bitmap exceeds 255, and stay alive while the grid
    // uses it; its contents are taken as they are.
    self->inline_tiles = false;
    self->tiles = tiles;
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->bitmap_width_in_tiles = bitmap_width_in_tiles;
    self->tiles_in_bitmap = tiles_in_bitmap;
    // The tile size from construction still applies, so only the cell counts alter the pixel size.
    self->pixel_width = uint16_t(width * self->tile_width);
    self->pixel_height = uint16_t(height * self->tile_height);
    self->top_left_x = self->top_left_y = 0;
    self->full_change = true;
    update_current_x(self);
    update_current_y(self);
}
