// Vector-shape layers: the box placed through the transform, the areas to redraw, and
// rendering by the shape's inside test.
#include "shared-module/vectorio/VectorShape.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/vectorio/shapes.h"

// Keeps a layer object for a shape that knows where the shape sits on the display, which areas
// need redrawing and how to paint them. Setters, geometry changes and a new group transform end in
// the same dirty routine, which recomputes the placed box and remembers the area it left. A
// refresh collects the areas, fills them through the shape's inside test and the shader, then
// clears the dirty state. Placing the box and mapping pixels back to the shape are inverse
// calculations, so a change to one needs the matching change to the other.
void vectorio_check_shader(ks_obj_t shader) {
    if (!ks_obj_is_exact_type(shader, &displayio_palette_type) &&
        !ks_obj_is_exact_type(shader, &displayio_colorconverter_type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), unsigned(KS_QSTR_pixel_shader));
    }
}

// The pointer is null until a group sets a transform; null_transform then stands in, so callers
// can dereference the result unchecked.
static const displayio_buffer_transform_t *transform_of(const vectorio_vector_shape_t *self) {
    return self->absolute_transform ? self->absolute_transform : &null_transform;
}

// Only the position is multiplied by dx and dy; the box is not scaled. On a mirrored axis the
// half-open range x1..x2 has to become -x2..-x1. With a box of 0..10, x 5, t->x 100 and dx -1, sx
// is 95, the box turns into -9..1, sx drops to 94, and the result is 85..95.
static void place_box(vectorio_vector_shape_t *self, displayio_area_t *box) {
    self->ishape.get_area(self->ishape.shape, box);
    const displayio_buffer_transform_t *t = transform_of(self);
    int16_t sx, sy;
    if (!t->transpose_xy) {
        sx = int16_t(t->x + self->x * t->dx);
        sy = int16_t(t->y + self->y * t->dy);
        if (t->dx < 1) {
            int16_t x1 = box->x1;
            box->x1 = int16_t(1 - box->x2);
            box->x2 = int16_t(1 - x1);
            sx = int16_t(sx - 1);
        }
        if (t->dy < 1) {
            int16_t y1 = box->y1;
            box->y1 = int16_t(1 - box->y2);
            box->y2 = int16_t(1 - y1);
            sy = int16_t(sy - 1);
        }
    } else {
        // With the axes swapped the shape's y runs along display x, so dx places and mirrors the y
        // range. The ranges trade places only after mirroring.
        sx = int16_t(t->x + self->y * t->dx);
        sy = int16_t(t->y + self->x * t->dy);
        if (t->dx < 1) {
            int16_t y1 = box->y1;
            box->y1 = int16_t(1 - box->y2);
            box->y2 = int16_t(1 - y1);
            sx = int16_t(sx - 1);
        }
        if (t->dy < 1) {
            int16_t x1 = box->x1;
            box->x1 = int16_t(1 - box->x2);
            box->x2 = int16_t(1 - x1);
            sy = int16_t(sy - 1);
        }
        int16_t a = box->x1, b = box->x2;
        box->x1 = box->y1;
        box->x2 = box->y2;
        box->y1 = a;
        box->y2 = b;
    }
    displayio_area_canon(box);
    displayio_area_shift(box, sx, sy);
}

void common_hal_vectorio_vector_shape_set_dirty(void *obj) {
    vectorio_vector_shape_t *self = static_cast<vectorio_vector_shape_t *>(obj);
    displayio_area_t box;
    place_box(self, &box);
    if (!displayio_area_equal(&box, &self->current_area)) {
        // The old area is saved before it is overwritten, because the pixels the shape has left
        // need redrawing too; several moves between refreshes add up here.
        displayio_area_union(&self->current_area, &self->ephemeral_dirty_area, &self->ephemeral_dirty_area);
        displayio_area_copy(&box, &self->current_area);
    }
    // Set even when the box is unchanged: a new shader or outline can alter pixels without moving
    // the box.
    self->current_area_dirty = true;
}

static int16_t check16(ks_int_t v, qstr name) { return int16_t(ks_arg_validate_int_range(v, -32768, 32767, name)); }

vectorio_vector_shape_t *vectorio_vector_shape_make_new(ks_obj_t shape, vectorio_event_t *on_dirty,
                                                        ks_obj_t pixel_shader, ks_int_t x, ks_int_t y) {
    vectorio_check_shader(pixel_shader);
    int16_t x16 = check16(x, KS_QSTR_x), y16 = check16(y, KS_QSTR_y);
    // The shape has a single event slot, so an occupied one means it already has a layer object.
    if (on_dirty->obj != KS_OBJ_NULL) ks_raise_TypeError(KS_ERROR_TEXT("can only have one parent"));
    vectorio_vector_shape_t *self = ks_obj_malloc<vectorio_vector_shape_t>(&vectorio_vector_shape_type);
    self->ishape.shape = shape;
    vectorio_shape_functions(shape, &self->ishape);
    self->pixel_shader = pixel_shader;
    self->x = x16;
    self->y = y16;
    self->absolute_transform = nullptr;
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->current_area = {0, 0, 0, 0, nullptr};
    self->hidden = self->in_group = false;
    common_hal_vectorio_vector_shape_set_dirty(self);
    // The call above may have merged the placeholder area at the origin into this one. Nothing has
    // been drawn yet, so only the current area should stay dirty.
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    on_dirty->obj = KS_OBJ_FROM_PTR(self);
    on_dirty->event = common_hal_vectorio_vector_shape_set_dirty;
    return self;
}

void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, ks_int_t x) {
    // Compared before narrowing, so an out-of-range x cannot match by wrapping and reaches the
    // range check.
    if (self->x == x) return;
    self->x = check16(x, KS_QSTR_x);
    common_hal_vectorio_vector_shape_set_dirty(self);
}

void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, ks_int_t y) {
    if (self->y == y) return;
    self->y = check16(y, KS_QSTR_y);
    common_hal_vectorio_vector_shape_set_dirty(self);
}

void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden) {
    self->hidden = hidden;
    common_hal_vectorio_vector_shape_set_dirty(self);
}

void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, ks_obj_t shader) {
    vectorio_check_shader(shader);
    self->pixel_shader = shader;
    common_hal_vectorio_vector_shape_set_dirty(self);
}

// Display coordinates to the shape's own, in 16-bit arithmetic.
static void to_shape(const vectorio_vector_shape_t *self, int16_t x, int16_t y, int16_t *sx, int16_t *sy) {
    const displayio_buffer_transform_t *t = transform_of(self);
    if (!t->transpose_xy) {
        *sx = int16_t(x - t->x - self->x * t->dx);
        *sy = int16_t(y - t->y - self->y * t->dy);
        // Undoes the one-pixel offset of a mirrored axis. In place_box's example display x 94
        // gives 94 - 100 + 5 = -1, which becomes column 0, and 85 gives -10, column 9.
        if (t->dx <= 0) *sx = int16_t(-*sx - 1);
        if (t->dy <= 0) *sy = int16_t(-*sy - 1);
    } else {
        *sx = int16_t(y - t->y - self->x * t->dy);
        *sy = int16_t(x - t->x - self->y * t->dx);
        if (t->dx <= 0) *sy = int16_t(-*sy - 1);
        if (t->dy <= 0) *sx = int16_t(-*sx - 1);
    }
}

// Takes display coordinates and tests the outline alone, so a hidden shape still contains its
// points.
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y) {
    int16_t sx, sy;
    to_shape(self, x, y, &sx, &sy);
    return self->ishape.get_pixel(self->ishape.shape, sx, sy) != 0;
}

// Returns true only when every pixel of the area is covered, by this shape or by mask bits already
// set; a hidden shape covers nothing.
static bool vector_shape_fill_area(void *obj, const _displayio_colorspace_t *cs, const displayio_area_t *area,
                                   uint32_t *mask, uint32_t *buffer) {
    vectorio_vector_shape_t *self = static_cast<vectorio_vector_shape_t *>(obj);
    displayio_area_t overlap;
    if (self->hidden || !displayio_area_compute_overlap(area, &self->current_area, &overlap)) return false;
    bool full = displayio_area_equal(&overlap, area);
    int16_t area_width = displayio_area_width(area);
    for (int16_t y = overlap.y1; y < overlap.y2; y++) {
        for (int16_t x = overlap.x1; x < overlap.x2; x++) {
            // Mask bits count row by row from the area's corner: in an area 20 wide, the pixel 3
            // right and 2 down is index 43, so word 1, bit 11.
            int32_t index = (y - area->y1) * area_width + (x - area->x1);
            if (mask[index / 32] & (1u << (index % 32))) continue;
            int16_t sx, sy;
            to_shape(self, x, y, &sx, &sy);
            uint32_t v = self->ishape.get_pixel(self->ishape.shape, sx, sy);
            if (v == 0) {
                full = false;
                continue;
            }
            displayio_input_pixel_t in = {v - 1, uint16_t(x), uint16_t(y), 0, 0, 0};
            displayio_output_pixel_t out = {0, true};
            displayio_shade(self->pixel_shader, cs, &in, &out);
            // A transparent pixel keeps its mask bit clear, so another layer can still fill it.
            if (!out.opaque) {
                full = false;
                continue;
            }
            mask[index / 32] |= 1u << (index % 32);
            displayio_store_pixel(cs, buffer, index, area_width, out.pixel);
        }
    }
    return full;
}

static bool vector_shape_get_dirty_area(void *obj, displayio_area_t *out) {
    vectorio_vector_shape_t *self = static_cast<vectorio_vector_shape_t *>(obj);
    displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, out);
    return true;
}

static void vector_shape_update_transform(void *obj, const displayio_buffer_transform_t *t) {
    vectorio_vector_shape_t *self = static_cast<vectorio_vector_shape_t *>(obj);
    // Keeps the pointer, not a copy, so the transform has to stay alive while the shape uses it.
    self->absolute_transform = t;
    common_hal_vectorio_vector_shape_set_dirty(self);
}

static void vector_shape_finish_refresh(void *obj) {
    vectorio_vector_shape_t *self = static_cast<vectorio_vector_shape_t *>(obj);
    if (displayio_area_empty(&self->ephemeral_dirty_area) && !self->current_area_dirty) return;
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->current_area_dirty = false;
    self->current_area.next = nullptr;
    displayio_shader_finish_refresh(self->pixel_shader);
}

static displayio_area_t *vector_shape_get_refresh_areas(void *obj, displayio_area_t *tail) {
    vectorio_vector_shape_t *self = static_cast<vectorio_vector_shape_t *>(obj);
    displayio_area_t *e = &self->ephemeral_dirty_area, *c = &self->current_area;
    if (!self->current_area_dirty && !displayio_shader_needs_refresh(self->pixel_shader)) {
        if (displayio_area_empty(e)) return tail;
        e->next = tail;
        return e;
    }
    if (displayio_area_empty(e)) {
        // Perhaps only the shader has changed; without this flag vector_shape_finish_refresh would
        // return early and not finish the shader's refresh.
        self->current_area_dirty = true;
        c->next = tail;
        return c;
    }
    displayio_area_t overlap, u;
    uint32_t o = displayio_area_compute_overlap(e, c, &overlap) ? displayio_area_size(&overlap) : 0;
    displayio_area_union(e, c, &u);
    uint32_t a = displayio_area_size(c), es = displayio_area_size(e);
    // The areas stay separate when merging would redraw more extra pixels than the smaller one
    // holds. Two 10x10 areas starting 30 pixels apart have a 40x10 union, and 400 - 200 = 200
    // exceeds 100. Starting 5 apart, 150 + 50 - 200 = 0, so they merge.
    if (int64_t(displayio_area_size(&u)) + o - es - a > int64_t(a < es ? a : es)) {
        c->next = tail;
        e->next = c;
        return e;
    }
    // The union goes into the ephemeral area, which the end of the refresh empties; current_area
    // must keep the exact box.
    displayio_area_copy(&u, e);
    e->next = tail;
    return e;
}

static bool vector_shape_set_in_group(void *obj, bool in_group) {
    vectorio_vector_shape_t *self = static_cast<vectorio_vector_shape_t *>(obj);
    bool was = self->in_group;
    self->in_group = in_group;
    return was;
}

const displayio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl = {
    vector_shape_fill_area,        vector_shape_get_dirty_area,    vector_shape_update_transform,
    vector_shape_finish_refresh,   vector_shape_get_refresh_areas, common_hal_vectorio_vector_shape_set_dirty,
    vector_shape_set_in_group,
};

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(vectorio_vector_shape_type, KS_QSTR_VectorShape, KS_TYPE_FLAG_NONE);
