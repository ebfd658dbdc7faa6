// Rectangle arithmetic of the display engine.
#include "shared-module/displayio/area.h"

const displayio_buffer_transform_t null_transform = {0, 0, 1, 1, 1, 0, 0, false, false, false};

// Copies only the four coordinates: dst keeps its own next link, so an area that sits in a refresh
// list stays linked.
void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst) {
    dst->x1 = src->x1;
    dst->y1 = src->y1;
    dst->x2 = src->x2;
    dst->y2 = src->y2;
}

void displayio_area_shift(displayio_area_t *a, int16_t dx, int16_t dy) {
    a->x1 = int16_t(a->x1 + dx);
    a->x2 = int16_t(a->x2 + dx);
    a->y1 = int16_t(a->y1 + dy);
    a->y2 = int16_t(a->y2 + dy);
}

static int16_t max16(int16_t a, int16_t b) { return a > b ? a : b; }
static int16_t min16(int16_t a, int16_t b) { return a < b ? a : b; }

// The edges are exclusive, so touching areas do not overlap: 0..10 and 10..20 give x1 = x2 = 10
// and false. out is written even then and may hold an inverted rectangle. It may be the same
// object as a or b, because each edge depends only on the same edge of the inputs.
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *out) {
    out->x1 = max16(a->x1, b->x1);
    out->x2 = min16(a->x2, b->x2);
    out->y1 = max16(a->y1, b->y1);
    out->y2 = min16(a->y2, b->y2);
    return out->x1 < out->x2 && out->y1 < out->y2;
}

void displayio_area_canon(displayio_area_t *a) {
    if (a->x1 > a->x2) {
        int16_t t = a->x1;
        a->x1 = a->x2;
        a->x2 = t;
    }
    if (a->y1 > a->y2) {
        int16_t t = a->y1;
        a->y1 = a->y2;
        a->y2 = t;
    }
}

void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *out) {
    // An empty area must not take part in the min and max, or its position would stretch the
    // result.
    if (displayio_area_empty(a)) {
        displayio_area_copy(b, out);
        return;
    }
    if (displayio_area_empty(b)) {
        displayio_area_copy(a, out);
        return;
    }
    out->x1 = min16(a->x1, b->x1);
    out->y1 = min16(a->y1, b->y1);
    out->x2 = max16(a->x2, b->x2);
    out->y2 = max16(a->y2, b->y2);
}

void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *source,
                                     const displayio_area_t *whole, displayio_area_t *out) {
    displayio_area_copy(source, out);
    if (mirror_x) {
        // Reflects within whole, and the two ends trade places so that x1 stays the smaller:
        // 10..30 within 0..100 becomes 70..90. The second line still reads source->x1, so out must
        // not be the same object as source.
        out->x1 = int16_t(whole->x1 + whole->x2 - source->x2);
        out->x2 = int16_t(whole->x1 + whole->x2 - source->x1);
    }
    if (mirror_y) {
        out->y1 = int16_t(whole->y1 + whole->y2 - source->y2);
        out->y2 = int16_t(whole->y1 + whole->y2 - source->y1);
    }
    if (transpose_xy) {
        // The x edges are saved because the next two lines overwrite them before the y edges are
        // derived.
        int16_t x1 = out->x1, x2 = out->x2;
        out->x1 = int16_t(out->y1 - whole->y1 + whole->x1);
        out->x2 = int16_t(out->y2 - whole->y1 + whole->x1);
        out->y1 = int16_t(x1 - whole->x1 + whole->y1);
        out->y2 = int16_t(x2 - whole->x1 + whole->y1);
    }
}
