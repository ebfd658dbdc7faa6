// The polymorphic iterator types: their step slot forwards to the step function that each
// iterator object carries, and the finalising variant's `__del__` forwards to its release
// function.
#include "py/objpolyiter.h"

#include "py/map.h"
#include "py/objfun.h"

static ks_obj_t polymorph_it_iternext(ks_obj_t self_in) {
    return KS_OBJ_TO_PTR<ks_obj_polymorph_iter_t>(self_in)->iternext(self_in);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_polymorph_iter, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(polymorph_it_iternext));

// Runs the release function once: an explicit `__del__()` call followed by the collector's
// must not release the same resource twice.
static ks_obj_t polymorph_it_del(ks_obj_t self_in) {
    ks_obj_polymorph_with_finaliser_iter_t *self = KS_OBJ_TO_PTR<ks_obj_polymorph_with_finaliser_iter_t>(self_in);
    ks_obj_t (*finaliser)(ks_obj_t) = self->finaliser;
    if (finaliser != nullptr) {
        self->finaliser = nullptr;
        finaliser(self_in);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(polymorph_it_del_obj, polymorph_it_del);

static const ks_rom_map_elem_t polymorph_it_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&polymorph_it_del_obj)},
};
static KS_DEFINE_CONST_DICT(polymorph_it_locals_dict, polymorph_it_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_polymorph_iter_with_finaliser, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(polymorph_it_iternext), ks_slot::locals_dict(&polymorph_it_locals_dict));
