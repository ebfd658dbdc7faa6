// vectorio.Circle, Rectangle and Polygon: keyword-only constructors, their own geometry and
// colour index, and the shared properties of shared-bindings/vectorio/VectorShape.cpp.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/VectorShape.h"
#include "shared-module/vectorio/shapes.h"

// Gives Python the three vector shapes and the module that holds them. Each constructor parses its
// keywords, checks its geometry, fills a native record and then asks
// vectorio_vector_shape_make_new for the layer object that holds position and pixel shader. That
// object is kept in draw_protocol_instance, and the draw protocol hands it out whenever a shape is
// to be drawn. Setters for geometry and colour write the record first and then fire its on_dirty
// callback, while position, visibility, shader and hit testing go to the property objects the
// shapes share.
static ks_obj_t protocol_self(ks_obj_t shape);

// One table serves all three types. Its function turns a shape into the layer object that the
// shared draw implementation works on, so that implementation never needs to know which record it
// came from. The lambda captures nothing, which is what lets it stand in a constant table as a
// plain function pointer.
static const vectorio_draw_protocol_t shape_draw_protocol = {
    KS_QSTR_protocol_draw,
    [](ks_obj_t shape) -> void *{ return KS_OBJ_TO_PTR<void>(protocol_self(shape)); },
    &vectorio_vector_shape_draw_protocol_impl,
};

// The three records are different structs, so the exact type has to be known before
// draw_protocol_instance can be read from the right one. Circle and rectangle are tested, and
// whatever is left is read as a polygon. A fourth shape that uses this protocol therefore needs
// its own test above the last return, or its memory would be read with the polygon's layout.
static ks_obj_t protocol_self(ks_obj_t shape) {
    if (ks_obj_is_exact_type(shape, &vectorio_circle_type)) {
        return KS_OBJ_FROM_PTR(KS_OBJ_TO_PTR<vectorio_circle_t>(shape)->draw_protocol_instance);
    }
    if (ks_obj_is_exact_type(shape, &vectorio_rectangle_type)) {
        return KS_OBJ_FROM_PTR(KS_OBJ_TO_PTR<vectorio_rectangle_t>(shape)->draw_protocol_instance);
    }
    return KS_OBJ_FROM_PTR(KS_OBJ_TO_PTR<vectorio_polygon_t>(shape)->draw_protocol_instance);
}

// The arguments every shape takes after its own: x, y and color_index.
enum { ARG_PIXEL_SHADER, ARG_OWN1, ARG_OWN2 };

// A radius or side: at least 1, and within the 16-bit areas.
static ks_int_t shape_size(ks_int_t v, qstr name) {
    // The lower bound is checked on its own first, so 0 or -3 is reported as being below the
    // minimum, and the range check after it can only fail on the upper side, as with 40000.
    ks_arg_validate_int_min(v, 1, name);
    return ks_arg_validate_int_range(v, 1, 32767, name);
}

// The record holds the index plus one, in 16 bits. Index 0 is stored as 1 and index 5 as 6, and
// 65535 wraps to 0. The getter takes the one off again in the same width, so 65535 still reads
// back as 65535. Code that writes color_index must go through here to keep the two sides matched.
static uint16_t stored_color_index(ks_int_t v) { return uint16_t(uint16_t(v) + 1); }

// ---- Circle --------------------------------------------------------------------------------
static ks_obj_t circle_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // The order here fixes the numbers used on v below: 0 shader, 1 radius, 2 x, 3 y, 4 colour
    // index. The first entry is keyword-only, so a positional argument is refused at once, and
    // that makes the whole constructor keyword-only although the later entries do not carry the
    // flag.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_radius, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_x, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_color_index, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t v[5];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 5, allowed, v);
    // The size is checked before anything is allocated, so a bad radius raises without leaving a
    // half-made circle on the heap.
    ks_int_t radius = shape_size(v[1].u_int, KS_QSTR_radius);
    vectorio_circle_t *self = ks_obj_malloc<vectorio_circle_t>(type);
    self->radius = uint16_t(radius);
    self->color_index = stored_color_index(v[4].u_int);
    // The callback slot is emptied before its address is passed to vectorio_vector_shape_make_new.
    // Emptying it afterwards would wipe out anything that had been registered through that
    // address.
    self->on_dirty = {KS_OBJ_NULL, nullptr};
    // Cleared first because the call that supplies the value also takes this very record; until it
    // returns, the field must hold null and not leftover memory.
    self->draw_protocol_instance = nullptr;
    // The layer object gets both the shape and a pointer into it, and the shape keeps the layer
    // object in return. The two belong together from here on, and on_dirty has to stay at the same
    // address in the record.
    self->draw_protocol_instance =
        vectorio_vector_shape_make_new(KS_OBJ_FROM_PTR(self), &self->on_dirty, v[0].u_obj, v[2].u_int, v[3].u_int);
    return KS_OBJ_FROM_PTR(self);
}

static vectorio_circle_t *circle(ks_obj_t o) { return KS_OBJ_TO_PTR<vectorio_circle_t>(o); }

static ks_obj_t circle_get_radius(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(circle(self)->radius); }
static KS_DEFINE_CONST_FUN_OBJ_1(circle_get_radius_obj, circle_get_radius);
static ks_obj_t circle_set_radius(ks_obj_t self, ks_obj_t v) {
    // The sign is dropped, so assigning -5 gives a radius of 5. The value passes through a signed
    // 16-bit number first, which is what makes the sign test work before the result goes into the
    // unsigned field.
    int16_t r = int16_t(ks_obj_get_int(v));
    circle(self)->radius = uint16_t(r < 0 ? -r : r);
    // Fired after the write, so that whoever listens already finds the new radius in the record.
    vectorio_fire_dirty(&circle(self)->on_dirty);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(circle_set_radius_obj, circle_set_radius);
static KS_DEFINE_CONST_PROPERTY_GETSET(circle_radius_obj, &circle_get_radius_obj, &circle_set_radius_obj);

// The colour index lives at the same place relative to each record's on_dirty.
#define SHAPE_COLOR_INDEX(prefix, cast)                                                                        \
    static ks_obj_t prefix##_get_color_index(ks_obj_t self) {                                                 \
        return KS_OBJ_NEW_SMALL_INT(uint16_t(cast(self)->color_index - 1));                                   \
    }                                                                                                          \
    static KS_DEFINE_CONST_FUN_OBJ_1(prefix##_get_color_index_obj, prefix##_get_color_index);                 \
    static ks_obj_t prefix##_set_color_index(ks_obj_t self, ks_obj_t v) {                                     \
        cast(self)->color_index = stored_color_index(ks_obj_get_int(v));                                      \
        vectorio_fire_dirty(&cast(self)->on_dirty);                                                           \
        return ks_const_none;                                                                                  \
    }                                                                                                          \
    static KS_DEFINE_CONST_FUN_OBJ_2(prefix##_set_color_index_obj, prefix##_set_color_index);                 \
    static KS_DEFINE_CONST_PROPERTY_GETSET(prefix##_color_index_obj, &prefix##_get_color_index_obj,           \
                                           &prefix##_set_color_index_obj)

// Expands to the getter, setter and property for a circle's colour index. The first argument is
// the prefix of the generated names, and the second is the function that turns the Python object
// into the record. Setting 3 stores 4 and fires on_dirty, and reading then gives 4 - 1 = 3.
SHAPE_COLOR_INDEX(circle, circle);

// Only radius and color_index belong to the circle itself. The other entries point at objects
// shared by all the shapes, so a change made to one of those reaches Rectangle and Polygon too.
static const ks_rom_map_elem_t circle_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_contains), KS_ROM_PTR(&vectorio_vector_shape_contains_obj)},
    {KS_ROM_QSTR(KS_QSTR_radius), KS_ROM_PTR(&circle_radius_obj)},
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&vectorio_vector_shape_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&vectorio_vector_shape_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&vectorio_vector_shape_hidden_obj)},
    {KS_ROM_QSTR(KS_QSTR_color_index), KS_ROM_PTR(&circle_color_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_location), KS_ROM_PTR(&vectorio_vector_shape_location_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)},
};
static KS_DEFINE_CONST_DICT(circle_locals_dict, circle_locals_table);
// The accessor flag goes with the property objects in the locals table, whose getters and setters
// have to run when an attribute is read or assigned.
KS_DEFINE_CONST_OBJ_TYPE(vectorio_circle_type, KS_QSTR_Circle, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(circle_make_new), ks_slot::protocol(&shape_draw_protocol),
                         ks_slot::locals_dict(&circle_locals_dict));

// ---- Rectangle -----------------------------------------------------------------------------
static ks_obj_t rectangle_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // With two sides in place of one radius, the later entries move up by one compared with the
    // circle: x is v[3], y is v[4] and the colour index is v[5]. A new entry means changing these
    // numbers, the size of v and the count passed to the parser together.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_width, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_height, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_x, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_color_index, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t v[6];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 6, allowed, v);
    // Both sides are checked before the allocation, and each under its own name, so the error says
    // which of the two was wrong.
    ks_int_t w = shape_size(v[1].u_int, KS_QSTR_width);
    ks_int_t h = shape_size(v[2].u_int, KS_QSTR_height);
    vectorio_rectangle_t *self = ks_obj_malloc<vectorio_rectangle_t>(type);
    self->width = uint16_t(w);
    self->height = uint16_t(h);
    self->color_index = stored_color_index(v[5].u_int);
    // As with the circle, the callback and the layer pointer are emptied before the layer object
    // is made, since that call is given the address of on_dirty.
    self->on_dirty = {KS_OBJ_NULL, nullptr};
    self->draw_protocol_instance = nullptr;
    self->draw_protocol_instance =
        vectorio_vector_shape_make_new(KS_OBJ_FROM_PTR(self), &self->on_dirty, v[0].u_obj, v[3].u_int, v[4].u_int);
    return KS_OBJ_FROM_PTR(self);
}

static vectorio_rectangle_t *rectangle(ks_obj_t o) { return KS_OBJ_TO_PTR<vectorio_rectangle_t>(o); }

// Builds the getter, setter and property for one side. The argument is pasted into the function
// names and also used as the field name, so it must match a member of the record exactly. The
// setter drops the sign, making -20 a side of 20, and fires on_dirty once the field is written.
#define RECTANGLE_SIDE(name)                                                                              \
    static ks_obj_t rectangle_get_##name(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(rectangle(self)->name); } \
    static KS_DEFINE_CONST_FUN_OBJ_1(rectangle_get_##name##_obj, rectangle_get_##name);                 \
    static ks_obj_t rectangle_set_##name(ks_obj_t self, ks_obj_t v) {                                    \
        int16_t n = int16_t(ks_obj_get_int(v));                                                          \
        rectangle(self)->name = uint16_t(n < 0 ? -n : n);                                                \
        vectorio_fire_dirty(&rectangle(self)->on_dirty);                                                 \
        return ks_const_none;                                                                             \
    }                                                                                                     \
    static KS_DEFINE_CONST_FUN_OBJ_2(rectangle_set_##name##_obj, rectangle_set_##name);                 \
    static KS_DEFINE_CONST_PROPERTY_GETSET(rectangle_##name##_obj, &rectangle_get_##name##_obj,         \
                                           &rectangle_set_##name##_obj)

RECTANGLE_SIDE(width);
RECTANGLE_SIDE(height);
// The same colour index code as the circle's, generated again because the cast leads to a
// different record.
SHAPE_COLOR_INDEX(rectangle, rectangle);

static const ks_rom_map_elem_t rectangle_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_contains), KS_ROM_PTR(&vectorio_vector_shape_contains_obj)},
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&vectorio_vector_shape_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&vectorio_vector_shape_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&vectorio_vector_shape_hidden_obj)},
    {KS_ROM_QSTR(KS_QSTR_color_index), KS_ROM_PTR(&rectangle_color_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&rectangle_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&rectangle_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_location), KS_ROM_PTR(&vectorio_vector_shape_location_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)},
};
static KS_DEFINE_CONST_DICT(rectangle_locals_dict, rectangle_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(vectorio_rectangle_type, KS_QSTR_Rectangle, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(rectangle_make_new), ks_slot::protocol(&shape_draw_protocol),
                         ks_slot::locals_dict(&rectangle_locals_dict));

// ---- Polygon -------------------------------------------------------------------------------
static ks_obj_t polygon_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // The points take the place the radius has in a circle, so the numbering of v is the same: 1
    // for points, 2 and 3 for the position, 4 for the colour index.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_points, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_x, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_color_index, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t v[5];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 5, allowed, v);
    // Only a list is taken; a tuple of points raises here, before the record is allocated.
    ks_arg_validate_type(v[1].u_obj, &ks_type_list, KS_QSTR_points);
    vectorio_polygon_t *self = ks_obj_malloc<vectorio_polygon_t>(type);
    // The record starts out as a valid polygon without points. Should storing the points allocate
    // memory or raise, a null pointer and a zero length are all that can be found in it.
    self->points_list = nullptr;
    self->len = 0;
    self->color_index = stored_color_index(v[4].u_int);
    self->on_dirty = {KS_OBJ_NULL, nullptr};
    self->draw_protocol_instance = nullptr;
    // The points are stored before the layer object is made, so the shape already has its geometry
    // when vectorio_vector_shape_make_new receives it. No dirty callback is fired here, since
    // nothing has been registered yet.
    common_hal_vectorio_polygon_set_points(self, v[1].u_obj);
    self->draw_protocol_instance =
        vectorio_vector_shape_make_new(KS_OBJ_FROM_PTR(self), &self->on_dirty, v[0].u_obj, v[2].u_int, v[3].u_int);
    return KS_OBJ_FROM_PTR(self);
}

static vectorio_polygon_t *polygon(ks_obj_t o) { return KS_OBJ_TO_PTR<vectorio_polygon_t>(o); }

// Builds a new list on every read, so appending to the result does not alter the shape; the list
// has to be assigned back to points for that.
static ks_obj_t polygon_get_points(ks_obj_t self_in) {
    vectorio_polygon_t *self = polygon(self_in);
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    // The coordinates lie flat, x then y, and len counts numbers and not points. A stored 0, 0,
    // 10, 0, 5, 8 has len 6 and gives (0, 0), (10, 0) and (5, 8). The step of two reads i + 1 as
    // well, so len has to be even.
    for (uint16_t i = 0; i < self->len; i += 2) {
        ks_obj_t xy[2] = {KS_OBJ_NEW_SMALL_INT(self->points_list[i]), KS_OBJ_NEW_SMALL_INT(self->points_list[i + 1])};
        ks_obj_list_append(list, ks_obj_new_tuple(2, xy));
    }
    return list;
}
static KS_DEFINE_CONST_FUN_OBJ_1(polygon_get_points_obj, polygon_get_points);
static ks_obj_t polygon_set_points(ks_obj_t self, ks_obj_t points) {
    ks_arg_validate_type(points, &ks_type_list, KS_QSTR_points);
    // If storing the new points raises, the callback below is not reached and no redraw is asked
    // for.
    common_hal_vectorio_polygon_set_points(polygon(self), points);
    vectorio_fire_dirty(&polygon(self)->on_dirty);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(polygon_set_points_obj, polygon_set_points);
static KS_DEFINE_CONST_PROPERTY_GETSET(polygon_points_obj, &polygon_get_points_obj, &polygon_set_points_obj);
SHAPE_COLOR_INDEX(polygon, polygon);

// Points and colour index are the polygon's own entries, and the rest are the shared objects.
static const ks_rom_map_elem_t polygon_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_contains), KS_ROM_PTR(&vectorio_vector_shape_contains_obj)},
    {KS_ROM_QSTR(KS_QSTR_points), KS_ROM_PTR(&polygon_points_obj)},
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&vectorio_vector_shape_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&vectorio_vector_shape_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&vectorio_vector_shape_hidden_obj)},
    {KS_ROM_QSTR(KS_QSTR_color_index), KS_ROM_PTR(&polygon_color_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_location), KS_ROM_PTR(&vectorio_vector_shape_location_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)},
};
static KS_DEFINE_CONST_DICT(polygon_locals_dict, polygon_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(vectorio_polygon_type, KS_QSTR_Polygon, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(polygon_make_new), ks_slot::protocol(&shape_draw_protocol),
                         ks_slot::locals_dict(&polygon_locals_dict));

// ---- the module ----------------------------------------------------------------------------
static const ks_rom_map_elem_t vectorio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_vectorio)},
    {KS_ROM_QSTR(KS_QSTR_Circle), KS_ROM_PTR(&vectorio_circle_type)},
    {KS_ROM_QSTR(KS_QSTR_Polygon), KS_ROM_PTR(&vectorio_polygon_type)},
    {KS_ROM_QSTR(KS_QSTR_Rectangle), KS_ROM_PTR(&vectorio_rectangle_type)},
};
static KS_DEFINE_CONST_DICT(vectorio_module_globals, vectorio_module_globals_table);
// Makes the module object under which Python finds the three types.
KS_DEFINE_CONST_MODULE(ks_module_vectorio, vectorio_module_globals);
