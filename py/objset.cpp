// set and frozenset.
//
// Iteration goes by slot position and reads the table afresh each step, so a key's
// __eq__ or __hash__ that changes a set being iterated cannot make the code read freed
// memory (it may skip or repeat elements, as the set's contract allows).
#include "py/objset.h"

#include <string.h>

#include "py/malloc.h"
#include "py/objinstance.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// ---- helpers -----------------------------------------------------------------------------------

bool ks_obj_is_set_or_frozenset(ks_obj_t o) {
    // The test is on the exact type, so an instance of a user subclass gives false here; code that
    // accepts such instances goes through set_native or builds a temporary set from them.
    return ks_obj_is_exact_type(o, &ks_type_set) || ks_obj_is_exact_type(o, &ks_type_frozenset);
}

// The native set of `self`: self itself, or the native set of an instance of a user
// subclass of set or frozenset (the one place that asks the class layer for it).
static ks_obj_set_t *set_native(ks_obj_t self) {
    // The base set is tried first, and frozenset only when that cast gives KS_OBJ_NULL.
    if (!ks_obj_is_set_or_frozenset(self)) {
        ks_obj_t native = ks_obj_cast_to_native_base(self, &ks_type_set);
        self = native != KS_OBJ_NULL ? native : ks_obj_cast_to_native_base(self, &ks_type_frozenset);
    }
    // The second cast is not tested on its own, so this assertion is where an object with neither
    // native base shows up. Callers must pass a set, a frozenset or an instance built on one of
    // them.
    KS_ASSERT(ks_obj_is_set_or_frozenset(self));
    return KS_OBJ_TO_PTR<ks_obj_set_t>(self);
}

// Allocates an empty native object with room for n elements. The type is a parameter because set
// and frozenset share one layout and one construction path.
static ks_obj_t set_new_of_type(const ks_obj_type_t *type, size_t n) {
    ks_obj_set_t *o = ks_obj_malloc<ks_obj_set_t>(type);
    // The fields are emptied before ks_set_init asks for memory, so the object never carries
    // uninitialised contents while its table is being allocated.
    o->set = {};
    ks_set_init(&o->set, n);
    return KS_OBJ_FROM_PTR(o);
}

// n only sizes the table. Equal items collapse on insertion, so three items 1, 1, 2 leave a set
// with used at 2.
ks_obj_t ks_obj_new_set(size_t n, const ks_obj_t *items) {
    ks_obj_t out = set_new_of_type(&ks_type_set, n);
    ks_obj_set_t *o = KS_OBJ_TO_PTR<ks_obj_set_t>(out);
    for (size_t i = 0; i < n; i++) {
        ks_set_lookup(&o->set, items[i], KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return out;
}

// Nothing here refuses a frozenset, since set_native accepts one too; keeping a frozenset
// unchanged is up to the caller.
void ks_obj_set_store(ks_obj_t self, ks_obj_t item) {
    ks_set_lookup(&set_native(self)->set, item, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

// Applies `kind` to self's set for every item of `iterable`.
static void set_apply_iterable(ks_obj_set_t *self, ks_obj_t iterable, ks_map_lookup_kind_t kind) {
    // The iterator may be built inside this stack buffer, so it must not be kept beyond this call.
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(iterable, &iter_buf);
    // Items take effect one by one as they are drawn. If the iterable or a key's hash or
    // comparison raises, the items already handled stay applied to self.
    for (ks_obj_t next; (next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        ks_set_lookup(&self->set, next, kind);
    }
}

// ---- iteration ---------------------------------------------------------------------------------

static ks_obj_t set_it_iternext(ks_obj_t self_in) {
    // Scans from the saved position to the next filled slot. With four slots of which 1 and 3 are
    // filled, the first call returns slot 1 and saves 2, the second returns slot 3 and saves 4,
    // and the third stops.
    ks_obj_set_it_t *self = KS_OBJ_TO_PTR<ks_obj_set_it_t>(self_in);
    // Only the address of the set structure is held, not its table, so a table replaced between
    // two steps is picked up here together with its new size.
    const ks_set_t *set = &self->set->set;
    for (size_t i = self->cur; i < set->alloc; i++) {
        if (ks_set_slot_is_filled(set, i)) {
            self->cur = i + 1;
            return set->table[i];
        }
    }
    // Parks the position at the end of the table, so a further call has nothing to scan while the
    // table keeps its size.
    self->cur = set->alloc;
    return KS_OBJ_STOP_ITERATION;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_set_it, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(set_it_iternext));

// Builds the iterator in the caller's buffer when there is one, otherwise on the heap. The heap
// block has the size of a full iterator buffer, so ks_obj_set_it_t has to fit in that size in both
// cases.
static ks_obj_t set_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_set_it_t *o = iter_buf != nullptr
                             ? reinterpret_cast<ks_obj_set_it_t *>(iter_buf)
                             : static_cast<ks_obj_set_it_t *>(m_malloc(sizeof(ks_obj_iter_buf_t)));
    o->base.type = &ks_type_set_it;
    // The iterator refers to the native set rather than to an instance wrapping it, so the step
    // function needs no cast of its own.
    o->set = set_native(self_in);
    o->cur = 0;
    return KS_OBJ_FROM_PTR(o);
}

// ---- printing and the constructor --------------------------------------------------------------

static void set_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_set_t *self = set_native(self_in);
    // Decided by the type of the object passed in, not by its native base, so only an exact
    // frozenset gets the frozenset wrapping.
    bool is_frozen = ks_obj_is_exact_type(self_in, &ks_type_frozenset);
    // An empty set is written as a call because `{}` would read as an empty dict. With elements, a
    // set prints as `{1, 2}` and a frozenset as `frozenset({1, 2})`.
    if (self->set.used == 0) {
        ks_print_str(print, is_frozen ? "frozenset()" : "set()");
        return;
    }
    if (is_frozen) {
        ks_print_str(print, "frozenset(");
    }
    ks_print_str(print, "{");
    bool first = true;
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = set_getiter(self_in, &iter_buf);
    // The step function is called directly, since the iterator was just made by set_getiter and
    // its type is known.
    for (ks_obj_t next; (next = set_it_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        if (!first) {
            ks_print_str(print, ", ");
        }
        first = false;
        // Elements are printed in repr form whatever `kind` asks for, so strings inside a set keep
        // their quotes.
        ks_obj_print_helper(print, next, PRINT_REPR);
    }
    ks_print_str(print, "}");
    if (is_frozen) {
        ks_print_str(print, ")");
    }
}

// Serves as constructor for both types, and set_issubset_internal calls it to turn an arbitrary
// iterable into a temporary set.
static ks_obj_t set_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_kw != 0) {
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    if (n_args > 1) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function expected at most %d arguments, got %d"), 1, int(n_args));
    }
    // The table starts with no capacity because the length of the iterable is not known; it grows
    // as items are added. A frozenset is filled the same way, before a reference to it has been
    // handed out.
    ks_obj_t out = set_new_of_type(type, 0);
    if (n_args == 1) {
        set_apply_iterable(KS_OBJ_TO_PTR<ks_obj_set_t>(out), args[0], KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return out;
}

// ---- methods -----------------------------------------------------------------------------------

ks_obj_t ks_set_method_add(ks_obj_t self, ks_obj_t item) {
    // The lookup result is ignored, so adding an element that is already present changes nothing
    // and is not reported.
    ks_set_lookup(&set_native(self)->set, item, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    return ks_const_none;
}

ks_obj_t ks_set_method_clear(ks_obj_t self) {
    ks_set_clear(&set_native(self)->set);
    return ks_const_none;
}

// A copy of the given type with the source's capacity and elements.
static ks_obj_t set_copy_as(ks_obj_t self_in, const ks_obj_type_t *type) {
    // The table is copied slot for slot instead of inserting the elements again, so no `__hash__`
    // or `__eq__` runs. This needs both tables to have the same capacity.
    ks_obj_set_t *self = set_native(self_in);
    ks_obj_t out = set_new_of_type(type, self->set.alloc);
    ks_obj_set_t *other = KS_OBJ_TO_PTR<ks_obj_set_t>(out);
    // The allocation may have run a finaliser that changed the source: match it as it is now.
    while (other->set.alloc != self->set.alloc) {
        // The new allocation can itself change the source, hence a loop and not a single
        // correction. If the source grew from 8 to 16 slots, the copy is given 16 and the sizes
        // are compared again. The loop ends only because ks_set_init provides exactly the capacity
        // asked for.
        ks_set_clear(&other->set);
        ks_set_init(&other->set, self->set.alloc);
    }
    // From here to the memcpy nothing allocates, so the count and the table belong to the same
    // state of the source.
    other->set.used = self->set.used;
    // With no capacity there may be no table, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (self->set.alloc != 0) {
        memcpy(other->set.table, self->set.table, self->set.alloc * sizeof(ks_obj_t));
    }
    return out;
}

// Makes a new object even for a frozenset. The union, difference and symmetric difference methods
// depend on that, because they go on to modify the copy.
ks_obj_t ks_set_method_copy(ks_obj_t self) {
    return set_copy_as(self, ks_obj_get_type(self));
}

ks_obj_t ks_set_method_discard(ks_obj_t self, ks_obj_t item) {
    // A missing item is no error here, in contrast to ks_set_method_remove, which looks at the
    // lookup result.
    ks_set_lookup(&set_native(self)->set, item, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    return ks_const_none;
}

// self minus every element of each other iterable, in place or on a copy of self's type.
static ks_obj_t set_diff_int(size_t n_args, const ks_obj_t *args, bool update) {
    // args[0] is the set and the rest are the iterables to subtract. Without further arguments,
    // the result is the plain copy, or the untouched set when updating.
    ks_obj_t self = update ? args[0] : ks_set_method_copy(args[0]);
    ks_obj_set_t *self_set = set_native(self);
    for (size_t i = 1; i < n_args; i++) {
        ks_obj_t other = args[i];
        // Can only hold when updating, since a fresh copy is none of the arguments. Clearing at
        // once avoids removing elements from the set that is being iterated.
        if (self == other) {
            ks_set_clear(&self_set->set);
        } else {
            set_apply_iterable(self_set, other, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
        }
    }
    // The in-place operator needs this object as its result, while the update method drops it and
    // returns None.
    return self;
}

ks_obj_t ks_set_method_difference(size_t n_args, const ks_obj_t *args) {
    return set_diff_int(n_args, args, false);
}

ks_obj_t ks_set_method_difference_update(size_t n_args, const ks_obj_t *args) {
    set_diff_int(n_args, args, true);
    return ks_const_none;
}

// The elements of the iterable `other` that are in self, as a new `set`; with `update` the
// result's table replaces self's.
static ks_obj_t set_intersect_int(ks_obj_t self_in, ks_obj_t other, bool update) {
    ks_obj_set_t *self = set_native(self_in);
    // Intersecting a set with itself needs no lookups: an update leaves it as it is, and otherwise
    // a copy is enough.
    if (self_in == other) {
        return update ? ks_const_none : set_copy_as(self_in, &ks_type_set);
    }
    ks_obj_t out_obj = set_new_of_type(&ks_type_set, 0);
    ks_obj_set_t *out = KS_OBJ_TO_PTR<ks_obj_set_t>(out_obj);
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(other, &iter_buf);
    // Walks `other` and looks each item up in self, so `other` need not be a set. For self {1, 2,
    // 3} and the list [3, 3, 4], 3 is found and added once and 4 is skipped, which gives {3}.
    for (ks_obj_t next; (next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        if (ks_set_lookup(&self->set, next, KS_MAP_LOOKUP) != KS_OBJ_NULL) {
            ks_set_lookup(&out->set, next, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    if (!update) {
        return out_obj;
    }
    // self is changed only after the loop has finished, so an exception on the way leaves it
    // intact. The old table is read here and not earlier because key comparisons in the loop may
    // have replaced it.
    ks_obj_t *old_table = self->set.table;
    self->set = out->set;
    // Ownership of the new table has passed to self; emptying `out` keeps two sets from sharing
    // it. The old table is freed last, when self no longer points to it.
    out->set = {};
    m_free(old_table);
    return ks_const_none;
}

ks_obj_t ks_set_method_intersection(ks_obj_t self, ks_obj_t other) {
    return set_intersect_int(self, other, false);
}

ks_obj_t ks_set_method_intersection_update(ks_obj_t self, ks_obj_t other) {
    return set_intersect_int(self, other, true);
}

ks_obj_t ks_set_method_isdisjoint(ks_obj_t self_in, ks_obj_t other) {
    ks_obj_set_t *self = set_native(self_in);
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(other, &iter_buf);
    // Stops at the first common element, so the rest of `other` is not consumed. An empty `other`
    // is disjoint from everything.
    for (ks_obj_t next; (next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        if (ks_set_lookup(&self->set, next, KS_MAP_LOOKUP) != KS_OBJ_NULL) {
            return ks_const_false;
        }
    }
    return ks_const_true;
}

// Whether every element of `self_in` is in `other_in` (and, when `proper`, the sizes
// differ). Either may be any iterable: it is turned into a temporary set when it is not one.
static ks_obj_t set_issubset_internal(ks_obj_t self_in, ks_obj_t other_in, bool proper) {
    // These flags record which operands are temporaries made here, so that the clearing at the end
    // spares the caller's own sets.
    bool cleanup_self = false, cleanup_other = false;
    ks_obj_t self_obj = self_in, other_obj = other_in;
    if (!ks_obj_is_set_or_frozenset(self_obj)) {
        // The address of the parameter serves as a one-element argument array. Conversion also
        // removes duplicates, which the size comparisons below rely on: the list [1, 1] counts as
        // one element.
        self_obj = set_make_new(&ks_type_set, 1, 0, &self_in);
        cleanup_self = true;
    }
    if (!ks_obj_is_set_or_frozenset(other_obj)) {
        other_obj = set_make_new(&ks_type_set, 1, 0, &other_in);
        cleanup_other = true;
    }
    ks_obj_set_t *self = set_native(self_obj);
    ks_obj_set_t *other = set_native(other_obj);
    ks_obj_t out = ks_const_true;
    // Sizes can settle the answer without a lookup. {1, 2} is no proper subset of {1, 2} because
    // the counts are equal, and a set with more elements than the other cannot be a subset of it.
    if (proper && self->set.used == other->set.used) {
        out = ks_const_false;
    } else if (self->set.used > other->set.used) {
        out = ks_const_false;
    } else {
        ks_obj_iter_buf_t iter_buf;
        ks_obj_t iter = set_getiter(self_obj, &iter_buf);
        // Every element of self must be found in the other set. An empty self passes without a
        // lookup.
        for (ks_obj_t next; (next = set_it_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
            if (ks_set_lookup(&other->set, next, KS_MAP_LOOKUP) == KS_OBJ_NULL) {
                out = ks_const_false;
                // Leaves the loop rather than the function, so the temporaries are still cleared
                // below.
                break;
            }
        }
    }
    // Hands the memory of a temporary back at once instead of leaving it to the collector.
    if (cleanup_self) {
        ks_set_clear(&self->set);
    }
    if (cleanup_other) {
        ks_set_clear(&other->set);
    }
    return out;
}

ks_obj_t ks_set_method_issubset(ks_obj_t self, ks_obj_t other) {
    return set_issubset_internal(self, other, false);
}

ks_obj_t ks_set_method_issuperset(ks_obj_t self, ks_obj_t other) {
    // A superset test is the subset test with the operands exchanged; `other` may be any iterable
    // here as well.
    return set_issubset_internal(other, self, false);
}

ks_obj_t ks_set_method_pop(ks_obj_t self) {
    // Which element comes out follows from the table, not from insertion order. KS_OBJ_NULL means
    // that the set was empty.
    ks_obj_t obj = ks_set_remove_first(&set_native(self)->set);
    if (obj == KS_OBJ_NULL) {
        ks_raise_msg_varg(&ks_type_KeyError, KS_ERROR_TEXT("pop from empty %q"), unsigned(KS_QSTR_set));
    }
    return obj;
}

ks_obj_t ks_set_method_remove(ks_obj_t self, ks_obj_t item) {
    // One lookup both finds and removes the item; KS_OBJ_NULL reports that it was absent, and the
    // KeyError then carries the item itself.
    if (ks_set_lookup(&set_native(self)->set, item, KS_MAP_LOOKUP_REMOVE_IF_FOUND) == KS_OBJ_NULL) {
        ks_raise_type_arg(&ks_type_KeyError, item);
    }
    return ks_const_none;
}

ks_obj_t ks_set_method_symmetric_difference_update(ks_obj_t self, ks_obj_t other) {
    // Each item is toggled: present ones are removed and absent ones added. {1, 2} with {2, 3}
    // loses 2 and gains 3, giving {1, 3}.
    set_apply_iterable(set_native(self), other, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    return ks_const_none;
}

ks_obj_t ks_set_method_symmetric_difference(ks_obj_t self, ks_obj_t other) {
    // Working on a copy leaves self alone and gives the result self's type. The copy is returned
    // explicitly because the update method returns None.
    ks_obj_t out = ks_set_method_copy(self);
    ks_set_method_symmetric_difference_update(out, other);
    return out;
}

ks_obj_t ks_set_method_update(size_t n_args, const ks_obj_t *args) {
    ks_obj_set_t *self = set_native(args[0]);
    // Index 0 is the set itself. With no iterables after it the call does nothing.
    for (size_t i = 1; i < n_args; i++) {
        set_apply_iterable(self, args[i], KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return ks_const_none;
}

ks_obj_t ks_set_method_union(ks_obj_t self, ks_obj_t other) {
    ks_obj_t out = ks_set_method_copy(self);
    ks_obj_t args[2] = {out, other};
    ks_set_method_update(2, args);
    return out;
}

ks_obj_t ks_set_method_contains(ks_obj_t self, ks_obj_t item) {
    return ks_obj_new_bool(ks_set_lookup(&set_native(self)->set, item, KS_MAP_LOOKUP) != KS_OBJ_NULL);
}

// ---- operators ---------------------------------------------------------------------------------

static ks_obj_t set_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_set_t *self = set_native(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(self->set.used != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->set.used));
        case KS_UNARY_OP_HASH:
            // Hashing is offered only for an exact frozenset, whose elements do not change after
            // construction.
            if (ks_obj_is_exact_type(self_in, &ks_type_frozenset)) {
                // A fixed seed plus the elements' hashes: equal frozensets hash alike.
                // Nested frozensets recurse, hence the check.
                ks_cstack_check();
                ks_uint_t hash = ks_uint_t(reinterpret_cast<uintptr_t>(&ks_type_frozenset));
                // Addition makes the result independent of slot order: element hashes 5 and 9 add
                // 14 to the seed whichever comes first. The sum is unsigned, so it wraps on
                // overflow without undefined behaviour.
                for (size_t i = 0; i < self->set.alloc; i++) {
                    if (ks_set_slot_is_filled(&self->set, i)) {
                        hash += ks_map_key_hash(self->set.table[i]);
                    }
                }
                return KS_OBJ_NEW_SMALL_INT(ks_int_t(hash));
            }
            return KS_OBJ_NULL;  // a set is unhashable
        default:
            return KS_OBJ_NULL;
    }
}

// With equal counts, one subset test is enough to prove equality. {1, 2} and {2, 3} have the same
// size, but 1 is missing on the right, so they differ.
static ks_obj_t set_equal(ks_obj_t lhs, ks_obj_t rhs) {
    if (set_native(lhs)->set.used != set_native(rhs)->set.used) {
        return ks_const_false;
    }
    return set_issubset_internal(lhs, rhs, false);
}

static ks_obj_t set_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    // For `in` the right operand is the item to look for, which may be of any type.
    if (op != KS_BINARY_OP_CONTAINS && !ks_obj_is_set_or_frozenset(rhs)) {
        return KS_OBJ_NULL;  // every operator but `in` needs a set or frozenset on the right
    }
    // Only an exact set is modified by the in-place operators. For other left operands they build
    // a new object, so other references to a frozenset do not see a change.
    const bool update = ks_obj_is_exact_type(lhs, &ks_type_set);
    ks_obj_t args[2] = {lhs, rhs};
    switch (op) {
        case KS_BINARY_OP_OR:
            return ks_set_method_union(lhs, rhs);
        case KS_BINARY_OP_XOR:
            return ks_set_method_symmetric_difference(lhs, rhs);
        case KS_BINARY_OP_AND:
            return set_intersect_int(lhs, rhs, false);
        case KS_BINARY_OP_SUBTRACT:
            return set_diff_int(2, args, false);
        case KS_BINARY_OP_INPLACE_OR:
            if (update) {
                // The update methods return None, but an in-place operator must yield the object
                // to assign, hence the separate return of lhs.
                ks_set_method_update(2, args);
                return lhs;
            }
            return ks_set_method_union(lhs, rhs);
        case KS_BINARY_OP_INPLACE_XOR:
            if (update) {
                ks_set_method_symmetric_difference_update(lhs, rhs);
                return lhs;
            }
            return ks_set_method_symmetric_difference(lhs, rhs);
        case KS_BINARY_OP_INPLACE_AND:
            if (update) {
                set_intersect_int(lhs, rhs, true);
                return lhs;
            }
            return set_intersect_int(lhs, rhs, false);
        case KS_BINARY_OP_INPLACE_SUBTRACT:
            return set_diff_int(2, args, update);
        case KS_BINARY_OP_LESS:
            return set_issubset_internal(lhs, rhs, true);
        case KS_BINARY_OP_MORE:
            // `>` and `>=` are `<` and `<=` with the operands exchanged.
            return set_issubset_internal(rhs, lhs, true);
        case KS_BINARY_OP_EQUAL:
            return set_equal(lhs, rhs);
        case KS_BINARY_OP_LESS_EQUAL:
            return set_issubset_internal(lhs, rhs, false);
        case KS_BINARY_OP_MORE_EQUAL:
            return set_issubset_internal(rhs, lhs, false);
        case KS_BINARY_OP_CONTAINS:
            return ks_set_method_contains(lhs, rhs);
        default:
            return KS_OBJ_NULL;
    }
}

// ---- the types ---------------------------------------------------------------------------------

// ---- method tables --------------------------------------------------------------------------------

static KS_DEFINE_CONST_FUN_OBJ_2(set_add_obj, ks_set_method_add);
static KS_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, ks_set_method_clear);
static KS_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, ks_set_method_copy);
static KS_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, ks_set_method_discard);
// The minimum of 1 counts the set itself, so `difference()` may be called without any other
// iterable and then gives a copy.
static KS_DEFINE_CONST_FUN_OBJ_VAR(set_difference_obj, 1, ks_set_method_difference);
static KS_DEFINE_CONST_FUN_OBJ_VAR(set_difference_update_obj, 1, ks_set_method_difference_update);
static KS_DEFINE_CONST_FUN_OBJ_2(set_intersection_obj, ks_set_method_intersection);
static KS_DEFINE_CONST_FUN_OBJ_2(set_intersection_update_obj, ks_set_method_intersection_update);
static KS_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, ks_set_method_isdisjoint);
static KS_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, ks_set_method_issubset);
static KS_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, ks_set_method_issuperset);
static KS_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, ks_set_method_pop);
static KS_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, ks_set_method_remove);
static KS_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, ks_set_method_symmetric_difference);
static KS_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, ks_set_method_symmetric_difference_update);
static KS_DEFINE_CONST_FUN_OBJ_2(set_union_obj, ks_set_method_union);
static KS_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, ks_set_method_update);
static KS_DEFINE_CONST_FUN_OBJ_2(set_contains_obj, ks_set_method_contains);

static const ks_rom_map_elem_t set_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_add), KS_ROM_PTR(&set_add_obj)},
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_PTR(&set_clear_obj)},
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&set_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_discard), KS_ROM_PTR(&set_discard_obj)},
    {KS_ROM_QSTR(KS_QSTR_difference), KS_ROM_PTR(&set_difference_obj)},
    {KS_ROM_QSTR(KS_QSTR_difference_update), KS_ROM_PTR(&set_difference_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_intersection), KS_ROM_PTR(&set_intersection_obj)},
    {KS_ROM_QSTR(KS_QSTR_intersection_update), KS_ROM_PTR(&set_intersection_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_isdisjoint), KS_ROM_PTR(&set_isdisjoint_obj)},
    {KS_ROM_QSTR(KS_QSTR_issubset), KS_ROM_PTR(&set_issubset_obj)},
    {KS_ROM_QSTR(KS_QSTR_issuperset), KS_ROM_PTR(&set_issuperset_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&set_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&set_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_symmetric_difference), KS_ROM_PTR(&set_symmetric_difference_obj)},
    {KS_ROM_QSTR(KS_QSTR_symmetric_difference_update), KS_ROM_PTR(&set_symmetric_difference_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_union), KS_ROM_PTR(&set_union_obj)},
    {KS_ROM_QSTR(KS_QSTR_update), KS_ROM_PTR(&set_update_obj)},
    {KS_ROM_QSTR(KS_QSTR___contains__), KS_ROM_PTR(&set_contains_obj)},
};
static KS_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

// A frozenset has only the methods that leave it unchanged.
static const ks_rom_map_elem_t frozenset_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&set_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_difference), KS_ROM_PTR(&set_difference_obj)},
    {KS_ROM_QSTR(KS_QSTR_intersection), KS_ROM_PTR(&set_intersection_obj)},
    {KS_ROM_QSTR(KS_QSTR_isdisjoint), KS_ROM_PTR(&set_isdisjoint_obj)},
    {KS_ROM_QSTR(KS_QSTR_issubset), KS_ROM_PTR(&set_issubset_obj)},
    {KS_ROM_QSTR(KS_QSTR_issuperset), KS_ROM_PTR(&set_issuperset_obj)},
    {KS_ROM_QSTR(KS_QSTR_symmetric_difference), KS_ROM_PTR(&set_symmetric_difference_obj)},
    {KS_ROM_QSTR(KS_QSTR_union), KS_ROM_PTR(&set_union_obj)},
    {KS_ROM_QSTR(KS_QSTR___contains__), KS_ROM_PTR(&set_contains_obj)},
};
// The methods themselves do not check for a frozenset, so leaving the modifying ones out of this
// table is what keeps scripts from calling them on it. Check any entry added here for that.
static KS_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_set, KS_QSTR_set, KS_TYPE_FLAG_NONE, ks_slot::make_new(set_make_new),
                         ks_slot::print(set_print), ks_slot::unary_op(set_unary_op),
                         ks_slot::binary_op(set_binary_op), ks_slot::iter(set_getiter),
                         ks_slot::locals_dict(&set_locals_dict));

// Uses the same slot functions as set. Those tell the two types apart by the object's exact type
// where it matters: in printing, hashing and the in-place operators.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_frozenset, KS_QSTR_frozenset, KS_TYPE_FLAG_EQ_ANY_TYPE,
                         ks_slot::make_new(set_make_new), ks_slot::print(set_print),
                         ks_slot::unary_op(set_unary_op), ks_slot::binary_op(set_binary_op),
                         ks_slot::iter(set_getiter), ks_slot::locals_dict(&frozenset_locals_dict));
