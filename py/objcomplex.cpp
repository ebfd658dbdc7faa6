// Making complex objects: a pair of single-precision floats on the heap, of the complex type
// (whose record, and the reading of the parts, live with the float type). The layout below
// is the one the complex type reads.
#include "py/objint.h"

struct ks_obj_complex_t {
    ks_obj_base_t base;
    ks_float_t real;
    ks_float_t imag;
};

ks_obj_t ks_obj_new_complex(ks_float_t real, ks_float_t imag) {
    ks_obj_complex_t *o = ks_obj_malloc<ks_obj_complex_t>(&ks_type_complex);
    o->real = real;
    o->imag = imag;
    return KS_OBJ_FROM_PTR(o);
}
