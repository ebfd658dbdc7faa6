// The properties every shape shares, read and written through its layer object.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/objtype.h"

extern const ks_obj_property_t vectorio_vector_shape_x_obj, vectorio_vector_shape_y_obj,
    vectorio_vector_shape_hidden_obj, vectorio_vector_shape_location_obj, vectorio_vector_shape_pixel_shader_obj;
extern const ks_obj_fun_builtin_fixed_t vectorio_vector_shape_contains_obj;
