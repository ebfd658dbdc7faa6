// Bounding boxes and inside tests of circles, rectangles and polygons.
#include "shared-module/vectorio/shapes.h"

#include "py/argcheck.h"
#include "py/malloc.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Gives each kind of shape a bounding box and an inside test in its own coordinates, and hands the
// matching pair to the layer object. Boxes are half-open, and each has to enclose all pixels its
// inside test accepts, since pixels outside the box are not drawn. Changes to a shape reach its
// layer through the dirty event, which does nothing until a layer has registered.
void vectorio_fire_dirty(vectorio_event_t *on_dirty) {
    if (on_dirty->obj != KS_OBJ_NULL) on_dirty->event(KS_OBJ_TO_PTR<void>(on_dirty->obj));
}

// The centre is the origin and the test accepts -r to r, so the exclusive end is r + 1; the low
// side has one spare row and column.
static void circle_area(ks_obj_t o, displayio_area_t *out) {
    int16_t r = int16_t(KS_OBJ_TO_PTR<vectorio_circle_t>(o)->radius);
    *out = {int16_t(-r - 1), int16_t(-r - 1), int16_t(r + 1), int16_t(r + 1), nullptr};
}

uint32_t common_hal_vectorio_circle_get_pixel(ks_obj_t o, int16_t x, int16_t y) {
    const vectorio_circle_t *self = KS_OBJ_TO_PTR<vectorio_circle_t>(o);
    int32_t r = self->radius, a = x < 0 ? -x : x, b = y < 0 ? -y : y;
    // The sum test accepts the inner diamond without multiplying, and the side tests reject far
    // points before squaring. For r 5, (3, 4) passes with 25 >= 25 and (4, 4) fails with 32.
    bool inside = r >= a + b || (r >= a && r >= b && r * r >= a * a + b * b);
    return inside ? self->color_index : 0;
}

static void rectangle_area(ks_obj_t o, displayio_area_t *out) {
    const vectorio_rectangle_t *self = KS_OBJ_TO_PTR<vectorio_rectangle_t>(o);
    *out = {0, 0, int16_t(self->width), int16_t(self->height), nullptr};
}

uint32_t common_hal_vectorio_rectangle_get_pixel(ks_obj_t o, int16_t x, int16_t y) {
    const vectorio_rectangle_t *self = KS_OBJ_TO_PTR<vectorio_rectangle_t>(o);
    return x >= 0 && y >= 0 && x < self->width && y < self->height ? self->color_index : 0;
}

static void polygon_area(ks_obj_t o, displayio_area_t *out) {
    const vectorio_polygon_t *self = KS_OBJ_TO_PTR<vectorio_polygon_t>(o);
    *out = {0, 0, 0, 0, nullptr};
    for (uint16_t i = 0; i < self->len; i += 2) {
        int16_t x = self->points_list[i], y = self->points_list[i + 1];
        // The first point seeds the box, so the origin is not drawn in. The maxima serve as
        // exclusive ends because the winding test leaves out points at the greatest x or y.
        if (i == 0 || x < out->x1) out->x1 = x;
        if (i == 0 || x > out->x2) out->x2 = x;
        if (i == 0 || y < out->y1) out->y1 = y;
        if (i == 0 || y > out->y2) out->y2 = y;
    }
}

// The winding number of the closed outline around (x, y): inside when not 0.
uint32_t common_hal_vectorio_polygon_get_pixel(ks_obj_t o, int16_t x, int16_t y) {
    const vectorio_polygon_t *self = KS_OBJ_TO_PTR<vectorio_polygon_t>(o);
    if (self->len == 0) return 0;
    int winding = 0;
    for (uint16_t i = 0; i < self->len; i += 2) {
        int32_t x1 = self->points_list[i], y1 = self->points_list[i + 1];
        uint16_t j = uint16_t((i + 2) % self->len);
        int32_t x2 = self->points_list[j], y2 = self->points_list[j + 1];
        // An edge counts only if it crosses row y strictly to the right of the point. In the
        // square (0,0), (4,0), (4,4), (0,4), point (3, 2) has e = -4 < d = 0 on the right edge and
        // winds to 1; (4, 2) has 0 and 0 there and stays outside.
        int32_t d = (y - y1) * (x2 - x1), e = (x - x1) * (y2 - y1);
        if (y1 <= y) {
            if (y2 > y && e < d) winding++;
        } else if (y2 <= y && e > d) {
            winding--;
        }
    }
    return winding != 0 ? self->color_index : 0;
}

void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, ks_obj_t points) {
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(points, &n, &items);
    if (n < 3) ks_raise_TypeError(KS_ERROR_TEXT("Polygon needs at least 3 points"));
    // len holds twice the points in 16 bits: 32767 points give 65534, the largest even value that
    // fits.
    if (n > 32767) ks_arg_error_invalid(KS_QSTR_points);
    int16_t *list = static_cast<int16_t *>(m_malloc_without_collect(n * 2 * sizeof(int16_t)));
    if (self->points_list != nullptr) m_free(self->points_list);
    // Parsing below can raise, so the polygon is left empty rather than pointing at the freed
    // list; the new list is attached only when complete.
    self->points_list = nullptr;
    self->len = 0;
    for (size_t i = 0; i < n; i++) {
        ks_arg_validate_type(items[i], &ks_type_tuple, KS_QSTR_point);
        size_t m;
        ks_obj_t *xy;
        ks_obj_tuple_get(items[i], &m, &xy);
        ks_arg_validate_length(m, 2, KS_QSTR_point);
        list[2 * i] = int16_t(ks_arg_validate_int_range(ks_arg_validate_type_int(xy[0], KS_QSTR_x), -32768, 32767, KS_QSTR_x));
        list[2 * i + 1] =
            int16_t(ks_arg_validate_int_range(ks_arg_validate_type_int(xy[1], KS_QSTR_y), -32768, 32767, KS_QSTR_y));
    }
    self->points_list = list;
    self->len = uint16_t(2 * n);
}

void vectorio_shape_functions(ks_obj_t shape, vectorio_ishape_t *ishape) {
    if (ks_obj_is_exact_type(shape, &vectorio_circle_type)) {
        ishape->get_area = circle_area;
        ishape->get_pixel = common_hal_vectorio_circle_get_pixel;
    } else if (ks_obj_is_exact_type(shape, &vectorio_rectangle_type)) {
        ishape->get_area = rectangle_area;
        ishape->get_pixel = common_hal_vectorio_rectangle_get_pixel;
    } else {
        ishape->get_area = polygon_area;
        ishape->get_pixel = common_hal_vectorio_polygon_get_pixel;
    }
}
