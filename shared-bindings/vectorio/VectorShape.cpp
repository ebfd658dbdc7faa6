// Shared shape properties: x, y, location, hidden, pixel_shader and contains(x, y). Every
// shape record keeps its layer object in the same place, after its event record.
#include "shared-bindings/vectorio/VectorShape.h"

#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-module/vectorio/shapes.h"

// Gives circles, rectangles and polygons one common set of properties and a hit test. Each
// accessor first calls layer() to get from the Python shape to its draw_protocol_instance, which
// holds the position, visibility and shader. Getters read those fields directly, while setters go
// through the common_hal functions and should keep doing so. The polygon is the fallback of the
// type test, so these accessors may be attached only to the three shape types.
static vectorio_vector_shape_t *layer(ks_obj_t shape) {
    if (ks_obj_is_exact_type(shape, &vectorio_circle_type)) {
        return KS_OBJ_TO_PTR<vectorio_circle_t>(shape)->draw_protocol_instance;
    }
    if (ks_obj_is_exact_type(shape, &vectorio_rectangle_type)) {
        return KS_OBJ_TO_PTR<vectorio_rectangle_t>(shape)->draw_protocol_instance;
    }
    return KS_OBJ_TO_PTR<vectorio_polygon_t>(shape)->draw_protocol_instance;
}

static ks_obj_t shape_get_x(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(layer(self)->x); }
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_x_obj, shape_get_x);
static ks_obj_t shape_set_x(ks_obj_t self, ks_obj_t v) {
    common_hal_vectorio_vector_shape_set_x(layer(self), ks_obj_get_int(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_x_obj, shape_set_x);
KS_DEFINE_CONST_PROPERTY_GETSET(vectorio_vector_shape_x_obj, &shape_get_x_obj, &shape_set_x_obj);

static ks_obj_t shape_get_y(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(layer(self)->y); }
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_y_obj, shape_get_y);
static ks_obj_t shape_set_y(ks_obj_t self, ks_obj_t v) {
    common_hal_vectorio_vector_shape_set_y(layer(self), ks_obj_get_int(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_y_obj, shape_set_y);
KS_DEFINE_CONST_PROPERTY_GETSET(vectorio_vector_shape_y_obj, &shape_get_y_obj, &shape_set_y_obj);

static ks_obj_t shape_get_location(ks_obj_t self) {
    // Builds a new tuple on each read, so a shape is moved by assigning a whole location and not
    // by changing the result.
    ks_obj_t xy[2] = {KS_OBJ_NEW_SMALL_INT(layer(self)->x), KS_OBJ_NEW_SMALL_INT(layer(self)->y)};
    return ks_obj_new_tuple(2, xy);
}
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_location_obj, shape_get_location);
static ks_obj_t shape_set_location(ks_obj_t self, ks_obj_t v) {
    // A list is refused here even if it holds two integers.
    ks_arg_validate_type(v, &ks_type_tuple, KS_QSTR_location);
    size_t n;
    ks_obj_t *items;
    ks_obj_tuple_get(v, &n, &items);
    ks_arg_validate_length(n, 2, KS_QSTR_location);
    ks_int_t x = ks_arg_validate_type_int(items[0], KS_QSTR_x), y = ks_arg_validate_type_int(items[1], KS_QSTR_y);
    // Both coordinates are checked before either is stored, so assigning (5, 40000) raises and
    // leaves x as it was. The limits are those of a signed 16-bit integer.
    ks_arg_validate_int_range(x, -32768, 32767, KS_QSTR_x);
    ks_arg_validate_int_range(y, -32768, 32767, KS_QSTR_y);
    // The move is made in two steps: going from (0, 0) to (5, 7), the shape is briefly at (5, 0).
    common_hal_vectorio_vector_shape_set_x(layer(self), x);
    common_hal_vectorio_vector_shape_set_y(layer(self), y);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_location_obj, shape_set_location);
KS_DEFINE_CONST_PROPERTY_GETSET(vectorio_vector_shape_location_obj, &shape_get_location_obj, &shape_set_location_obj);

static ks_obj_t shape_get_hidden(ks_obj_t self) { return ks_obj_new_bool(layer(self)->hidden); }
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_hidden_obj, shape_get_hidden);
static ks_obj_t shape_set_hidden(ks_obj_t self, ks_obj_t v) {
    // Takes the truth value of any object, so 0, None and an empty string all make the shape
    // visible.
    common_hal_vectorio_vector_shape_set_hidden(layer(self), ks_obj_is_true(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_hidden_obj, shape_set_hidden);
KS_DEFINE_CONST_PROPERTY_GETSET(vectorio_vector_shape_hidden_obj, &shape_get_hidden_obj, &shape_set_hidden_obj);

// Returns the shader object itself and not a copy, so a change made to it through this reference
// is a change to the one the shape uses.
static ks_obj_t shape_get_pixel_shader(ks_obj_t self) { return layer(self)->pixel_shader; }
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_pixel_shader_obj, shape_get_pixel_shader);
static ks_obj_t shape_set_pixel_shader(ks_obj_t self, ks_obj_t v) {
    common_hal_vectorio_vector_shape_set_pixel_shader(layer(self), v);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_pixel_shader_obj, shape_set_pixel_shader);
KS_DEFINE_CONST_PROPERTY_GETSET(vectorio_vector_shape_pixel_shader_obj, &shape_get_pixel_shader_obj,
                                &shape_set_pixel_shader_obj);

// Neither the position nor the hidden flag is consulted at this level; the point goes to the
// common_hal test just as the caller gave it, as two integers.
static ks_obj_t shape_contains(ks_obj_t self, ks_obj_t x, ks_obj_t y) {
    return ks_obj_new_bool(
        common_hal_vectorio_vector_shape_contains(layer(self), int16_t(ks_obj_get_int(x)), int16_t(ks_obj_get_int(y))));
}
KS_DEFINE_CONST_FUN_OBJ_3(vectorio_vector_shape_contains_obj, shape_contains);
