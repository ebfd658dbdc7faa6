// The polymorphic iterator: one iterator type whose objects carry their own step
// function, so that a sequence type needs no iterator type of its own.
//
// An iterator of this kind is a record that starts with the type word and the step
// function; the owner's state follows. List, tuple and deque iterators are built this way
// inside the caller's four-word iterator buffer. The variant with a finaliser also carries
// a release function, run by `__del__` when the collector sweeps an iterator that was
// dropped before it ended (a directory listing closing its handle).
#pragma once

#include "py/obj.h"

struct ks_obj_polymorph_iter_t {
    ks_obj_base_t base;  // ks_type_polymorph_iter
    ks_iternext_fun_t iternext;
};

struct ks_obj_polymorph_with_finaliser_iter_t {
    ks_obj_base_t base;  // ks_type_polymorph_iter_with_finaliser
    ks_iternext_fun_t iternext;
    ks_obj_t (*finaliser)(ks_obj_t self);  // releases what the iterator holds; result ignored
};

// Both print as `iterator`; their iternext calls the object's own `iternext`.
extern const ks_obj_type_t ks_type_polymorph_iter;
extern const ks_obj_type_t ks_type_polymorph_iter_with_finaliser;
