// Lines, polygons, circles, rectangles, flood fills and colour replacement.
#include "shared-module/bitmaptools/bitmaptools.h"

#include "py/malloc.h"
#include "py/runtime.h"
#include "py/seam.h"

// Draws shapes and replaces colours in a bitmap. The drawing entry points first check that the
// bitmap is writable, so a read-only one raises before anything changes. Outlines go through put,
// which drops pixels outside, while the fills keep their coordinates inside by themselves. Changed
// areas are reported through mark as half-open boxes, before drawing where the extent is known and
// afterwards where it has to be gathered.
void bitmaptools_check_writable(const displayio_bitmap_t *bm) {
    if (bm->read_only) ks_raise_RuntimeError(KS_ERROR_TEXT("Read-only"));
}

static int16_t clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

// Marks [x1, x2) x [y1, y2) dirty, clipped to the bitmap.
static void mark(displayio_bitmap_t *bm, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    displayio_area_t a = {clamp16(x1, 0, bm->width), clamp16(y1, 0, bm->height), clamp16(x2, 0, bm->width),
                          clamp16(y2, 0, bm->height), nullptr};
    // A shape wholly outside collapses here: columns -9 to -2 clamp to 0 and 0, and nothing is
    // marked.
    if (a.x1 < a.x2 && a.y1 < a.y2) displayio_bitmap_set_dirty_area(bm, &a);
}

static void put(displayio_bitmap_t *bm, int32_t x, int32_t y, uint32_t value) {
    // The test runs on 32-bit values because narrowing first would turn x = 65536 into 0, a valid
    // column.
    if (x >= 0 && y >= 0 && x < bm->width && y < bm->height) displayio_bitmap_write_pixel(bm, int16_t(x), int16_t(y), value);
}

void common_hal_bitmaptools_fill_region(displayio_bitmap_t *bm, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                        uint32_t value) {
    bitmaptools_check_writable(bm);
    // The corners may come in either order; after sorting, the larger one is exclusive, so 5 and 2
    // fill 2, 3 and 4.
    int32_t ax = x1 < x2 ? x1 : x2, bx = x1 < x2 ? x2 : x1, ay = y1 < y2 ? y1 : y2, by = y1 < y2 ? y2 : y1;
    ax = clamp16(ax, 0, bm->width), bx = clamp16(bx, 0, bm->width);
    ay = clamp16(ay, 0, bm->height), by = clamp16(by, 0, bm->height);
    mark(bm, ax, ay, bx, by);
    for (int32_t y = ay; y < by; y++) {
        for (int32_t x = ax; x < bx; x++) displayio_bitmap_write_pixel(bm, int16_t(x), int16_t(y), value);
    }
}

// Bresenham's line without marking: the major axis rises, the minor steps toward the end.
static void line(displayio_bitmap_t *bm, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value) {
    // This also draws a single point, as both ends are included. Limiting the loop to the bitmap
    // saves walking rows that put would drop.
    if (x1 == x2) {
        int32_t lo = y1 < y2 ? y1 : y2, hi = y1 < y2 ? y2 : y1;
        for (int32_t y = lo < 0 ? 0 : lo; y <= hi && y < bm->height; y++) put(bm, x1, y, value);
        return;
    }
    if (y1 == y2) {
        int32_t lo = x1 < x2 ? x1 : x2, hi = x1 < x2 ? x2 : x1;
        for (int32_t x = lo < 0 ? 0 : lo; x <= hi && x < bm->width; x++) put(bm, x, y1, value);
        return;
    }
    int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    // The roles of x and y are exchanged for steep lines, so the loop sets one pixel per step of
    // the longer axis and leaves no gaps.
    bool steep = dy > dx;
    int32_t a1 = steep ? y1 : x1, b1 = steep ? x1 : y1, a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    // Ordering the ends makes a line cover the same pixels whichever end is given first.
    if (a1 > a2) {
        int32_t t = a1; a1 = a2; a2 = t;
        t = b1; b1 = b2; b2 = t;
    }
    int32_t major = a2 - a1, minor = b2 > b1 ? b2 - b1 : b1 - b2, step = b2 > b1 ? 1 : -1;
    // Starting at half the major length centres the steps. From (0,0) to (4,2), err starts at 2
    // and falls by 2 per pixel, so b runs 0, 0, 1, 1, 2.
    int32_t err = major / 2, b = b1;
    for (int32_t a = a1; a <= a2; a++) {
        if (steep) put(bm, b, a, value);
        else put(bm, a, b, value);
        err -= minor;
        if (err < 0) {
            b += step;
            err += major;
        }
    }
}

void common_hal_bitmaptools_draw_line(displayio_bitmap_t *bm, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                      uint32_t value) {
    bitmaptools_check_writable(bm);
    // The line includes both ends while mark excludes the far one, hence the + 1.
    mark(bm, x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, (x1 < x2 ? x2 : x1) + 1, (y1 < y2 ? y2 : y1) + 1);
    line(bm, x1, y1, x2, y2, value);
}

static int32_t element(const void *data, size_t i, size_t size) {
    if (size == 1) return static_cast<const int8_t *>(data)[i];
    if (size == 2) return static_cast<const int16_t *>(data)[i];
    return static_cast<const int32_t *>(data)[i];
}

void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *bm, const void *xs, const void *ys, size_t count,
                                         size_t element_size, uint32_t value, bool close) {
    bitmaptools_check_writable(bm);
    if (count == 0) return;
    int32_t min_x = INT32_MAX, min_y = INT32_MAX, max_x = INT32_MIN, max_y = INT32_MIN;
    for (size_t i = 0; i < count; i++) {
        int32_t x = int16_t(element(xs, i, element_size)), y = int16_t(element(ys, i, element_size));
        min_x = x < min_x ? x : min_x, max_x = x > max_x ? x : max_x;
        min_y = y < min_y ? y : min_y, max_y = y > max_y ? y : max_y;
        // The last point joins the first only when closing; a lone point becomes a line to itself,
        // one pixel. Three points give two segments open and three closed.
        if (i + 1 < count || (close && count > 1) || count == 1) {
            size_t j = i + 1 < count ? i + 1 : 0;
            line(bm, x, y, int16_t(element(xs, j, element_size)), int16_t(element(ys, j, element_size)), value);
        }
    }
    mark(bm, min_x, min_y, max_x + 1, max_y + 1);
}

void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *bm, int16_t x, int16_t y, int16_t radius, uint32_t value) {
    bitmaptools_check_writable(bm);
    int32_t r = radius;
    mark(bm, x - r, y - r, x + r + 1, y + r + 1);
    // The loop walks one eighth of the circle and mirrors it. Radius 3 visits (0,3), (1,3) and
    // (2,2). Radius 0 sets the centre, and a negative radius neither draws nor marks.
    int32_t xb = 0, yb = r, d = 3 - 2 * r;
    while (xb <= yb) {
        static constexpr int8_t sign[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        for (const auto &s : sign) {
            put(bm, x + s[0] * xb, y + s[1] * yb, value);
            put(bm, x + s[0] * yb, y + s[1] * xb, value);
        }
        if (d > 0) {
            d += 4 * (xb - yb) + 10;
            yb--;
        } else {
            d += 4 * xb + 6;
        }
        xb++;
    }
}

// A first-in first-out queue of points on the collected heap, grown by doubling.
struct point_queue {
    // x is in the upper 16 bits and y in the lower. The live entries are the count slots from head
    // on, wrapping at capacity.
    uint32_t *items;
    size_t capacity, head, count;
};

static void push(point_queue *q, int32_t x, int32_t y) {
    if (q->count == q->capacity) {
        size_t grown = q->capacity * 2;
        uint32_t *items = static_cast<uint32_t *>(m_malloc_helper(m_array_bytes(grown, 4), M_MALLOC_RAISE_ERROR));
        // Copying oldest first unwraps the ring: with capacity 64 and head 10, slots 10 to 63 come
        // first, then 0 to 9, so head can restart at 0.
        for (size_t i = 0; i < q->count; i++) items[i] = q->items[(q->head + i) % q->capacity];
        m_free(q->items);
        q->items = items;
        q->capacity = grown;
        q->head = 0;
    }
    q->items[(q->head + q->count++) % q->capacity] = uint32_t(x) << 16 | uint32_t(y);
}

void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *bm, int16_t x, int16_t y, uint32_t fill, uint32_t replaced) {
    bitmaptools_check_writable(bm);
    // Without this exit a filled pixel would still match, its neighbours would be queued again,
    // and the loop would not end.
    if (fill == replaced) return;
    point_queue q = {static_cast<uint32_t *>(m_malloc_helper(64 * 4, M_MALLOC_RAISE_ERROR)), 64, 0, 0};
    int32_t min_x = x, max_x = x, min_y = y, max_y = y;
    push(&q, x, y);
    while (q.count > 0) {
        uint32_t p = q.items[q.head];
        q.head = (q.head + 1) % q.capacity;
        q.count--;
        int32_t px = int32_t(p >> 16), py = int32_t(p & 0xFFFF);
        // A point can be queued by several neighbours; the later copies find the fill value here
        // and are dropped. Diagonal neighbours are not queued, so the fill does not pass through a
        // diagonal line.
        if (common_hal_displayio_bitmap_get_pixel(bm, int16_t(px), int16_t(py)) == replaced) {
            displayio_bitmap_write_pixel(bm, int16_t(px), int16_t(py), fill);
            min_x = px < min_x ? px : min_x, max_x = px > max_x ? px : max_x;
            min_y = py < min_y ? py : min_y, max_y = py > max_y ? py : max_y;
            if (py > 0) push(&q, px, py - 1);
            if (px > 0) push(&q, px - 1, py);
            if (px + 1 < bm->width) push(&q, px + 1, py);
            if (py + 1 < bm->height) push(&q, px, py + 1);
        }
        // Large fills take long, so background work runs per point, and a pending exception ends
        // the fill after the queue is released.
        background_callback_run_all();
        if (ks_exception_pending()) {
            m_free(q.items);
            return;
        }
    }
    m_free(q.items);
    mark(bm, min_x, min_y, max_x + 1, max_y + 1);
}

void common_hal_bitmaptools_replace_color(displayio_bitmap_t *bm, uint32_t old_color, uint32_t new_color) {
    bitmaptools_check_writable(bm);
    for (int16_t x = 0; x < bm->width; x++) {
        for (int16_t y = 0; y < bm->height; y++) {
            if (common_hal_displayio_bitmap_get_pixel(bm, x, y) == old_color) {
                displayio_bitmap_write_pixel(bm, x, y, new_color);
                // Marking per changed pixel leaves a bitmap without old_color unmarked.
                mark(bm, x, y, x + 1, y + 1);
            }
        }
    }
}
