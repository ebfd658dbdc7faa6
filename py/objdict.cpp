// dict, OrderedDict, the dict views and their iterator.
//
// Entries are never held by pointer across anything that may run Python code (a key's
// __eq__, __hash__ or __repr__, or a collection's finalisers): the key and value are copied
// out first and every iteration goes by slot position, reading the table afresh each step.
//
// Method table (to be added as `dict_locals_dict_table` once the built-in function object
// types exist, in this order): clear, copy, fromkeys (class method), get, items, keys,
// values, move_to_end, pop, popitem, setdefault, update, __getitem__, __setitem__,
// __delitem__. OrderedDict shares the table.
#include "py/objdict.h"

#include <string.h>

#include "py/malloc.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/vstr.h"

// ---- helpers -----------------------------------------------------------------------------------

bool ks_obj_is_dict_or_ordereddict(ks_obj_t o) {
    // Both tests are for the exact type, so an instance of a user subclass fails here even though
    // it is a dict to Python code; dict_native is what handles that case.
    return ks_obj_is_exact_type(o, &ks_type_dict) || ks_obj_is_exact_type(o, &ks_type_ordereddict);
}

// The native dict of `self`: self itself, or the native dict of an instance of a user
// subclass of dict (the one place that asks the class layer for it).
static ks_obj_dict_t *dict_native(ks_obj_t self) {
    // The cast runs just for objects that are not themselves one of the two native types. The
    // assert then guards the pointer conversion, since reading the map out of any other object
    // would interpret unrelated memory as a table.
    if (!ks_obj_is_dict_or_ordereddict(self)) {
        self = ks_obj_cast_to_native_base(self, &ks_type_dict);
    }
    KS_ASSERT(ks_obj_is_dict_or_ordereddict(self));
    return KS_OBJ_TO_PTR<ks_obj_dict_t>(self);
}

// Every mutating operation refuses a fixed (constant) dict with a TypeError without message.
static void ensure_not_fixed(const ks_obj_dict_t *dict) {
    // Callers run this before their first change to the map, so a refused operation leaves the
    // dict as it was.
    if (dict->map.is_fixed) {
        ks_raise_TypeError(nullptr);
    }
}

// The arity rule of the built-in functions, for the constructors.
static void check_num_args(size_t n_args, size_t n_kw, size_t min, size_t max, bool takes_kw) {
    if (n_kw != 0 && !takes_kw) {
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    // When min equals max the message names the exact count; otherwise the two range tests follow.
    // dict_make_new passes 0 and 1, so dict(1, 2) ends in the last branch with "at most 1
    // arguments, got 2". The subtraction min - n_args can't wrap, because it is reached when
    // n_args is the smaller.
    if (min == max && n_args != min) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"), int(min),
                                int(n_args));
    } else if (n_args < min) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function missing %d required positional arguments"),
                                int(min - n_args));
    } else if (n_args > max) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function expected at most %d arguments, got %d"), int(max),
                                int(n_args));
    }
}

// Returns the next filled slot at or after *cur and leaves *cur one past it, or returns null at
// the end. With 4 slots of which 0 and 2 are filled, starting from 0, the calls give slot 0 (*cur
// 1), slot 2 (*cur 3), then null (*cur 4). The caller keeps a position and not a pointer, so a
// table replaced between two calls is still read correctly. A *cur beyond a table that has shrunk
// simply ends the walk.
ks_map_elem_t *ks_obj_dict_iter_next(ks_obj_dict_t *dict, size_t *cur) {
    const ks_map_t *map = &dict->map;
    for (size_t i = *cur; i < map->alloc; i++) {
        if (ks_map_slot_is_filled(map, i)) {
            *cur = i + 1;
            return &map->table[i];
        }
    }
    *cur = map->alloc;
    return nullptr;
}

// The pointer leads into the dict itself, not to a copy, so changes made through it are changes to
// the dict, and it bypasses the fixed check that the mutating operations make.
ks_map_t *ks_obj_dict_get_map(ks_obj_t self) {
    return &dict_native(self)->map;
}

// ---- the interfaces ----------------------------------------------------------------

ks_obj_t ks_obj_new_dict(size_t n_args) {
    // Here n_args is the number of entries to make room for, not an argument count. Zero is
    // accepted, and callers that need another type or an ordered map adjust the object while it is
    // still empty.
    ks_obj_dict_t *dict = ks_obj_malloc<ks_obj_dict_t>(&ks_type_dict);
    dict->map = {};  // a valid empty map while the table is allocated
    ks_map_init(&dict->map, n_args);
    return KS_OBJ_FROM_PTR(dict);
}

size_t ks_obj_dict_len(ks_obj_t self) {
    return dict_native(self)->map.used;
}

// Unlike ks_dict_method_get, a missing key raises KeyError, with the key itself as the exception's
// argument.
ks_obj_t ks_obj_dict_get(ks_obj_t self_in, ks_obj_t key) {
    ks_map_elem_t *elem = ks_map_lookup(&dict_native(self_in)->map, key, KS_MAP_LOOKUP);
    if (elem == nullptr) {
        ks_raise_type_arg(&ks_type_KeyError, key);
    }
    return elem->value;
}

ks_obj_t ks_obj_dict_store(ks_obj_t self_in, ks_obj_t key, ks_obj_t value) {
    ks_obj_dict_t *self = dict_native(self_in);
    ensure_not_fixed(self);
    // The lookup gives back an element whether the key was there or has just been added, so a
    // single assignment serves both insertion and overwriting. An existing entry keeps its place
    // and its original key object.
    ks_map_lookup(&self->map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

// get, pop and setdefault: args are self, key[, default].
static ks_obj_t dict_get_helper(size_t n_args, const ks_obj_t *args, ks_map_lookup_kind_t kind) {
    // The lookup kind selects the operation: a plain lookup is get, removal is pop, and adding is
    // setdefault. Plain lookup changes nothing and so is allowed on a fixed dict. The other two
    // are refused before the lookup, which means that pop on a fixed dict raises TypeError even
    // when the key is absent.
    ks_obj_dict_t *self = dict_native(args[0]);
    if (kind != KS_MAP_LOOKUP) {
        ensure_not_fixed(self);
    }
    ks_map_elem_t *elem = ks_map_lookup(&self->map, args[1], kind);
    ks_obj_t value;
    // Two results mean "not present". Plain lookup and removal give no element at all, while
    // adding gives a new element whose value is still null. Testing the value is what tells
    // setdefault that it must fill in the default.
    if (elem == nullptr || elem->value == KS_OBJ_NULL) {
        // Without a default, pop of a missing key raises KeyError, get returns None, and
        // setdefault both stores and returns None. So d.setdefault('k') on an empty dict leaves
        // {'k': None}.
        if (n_args < 3) {
            if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
                ks_raise_type_arg(&ks_type_KeyError, args[1]);
            }
            value = ks_const_none;
        } else {
            value = args[2];
        }
        if (kind == KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            elem->value = value;  // the element just added
        }
    } else {
        // After a removal the element still holds the old value, so it has to be read before the
        // slot is wiped below.
        value = elem->value;
        if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
            elem->value = KS_OBJ_NULL;  // so that the collector can reclaim the removed value
        }
    }
    return value;
}

ks_obj_t ks_obj_dict_delete(ks_obj_t self_in, ks_obj_t key) {
    ks_obj_t args[2] = {self_in, key};
    // Passing two arguments means no default, so deleting a missing key raises KeyError. The
    // removed value is dropped.
    dict_get_helper(2, args, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    return self_in;
}

ks_obj_t ks_obj_dict_copy(ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_native(self_in);
    // The copy gets the same number of slots as the source, because the table is duplicated slot
    // by slot below and a key's position in a hashed table depends on the table's size.
    ks_obj_t other_out = ks_obj_new_dict(self->map.alloc);
    ks_obj_dict_t *other = KS_OBJ_TO_PTR<ks_obj_dict_t>(other_out);
    // The allocation may have run Python code (finalisers): take the source as it is now.
    while (other->map.alloc != self->map.alloc) {
        // Allocating the replacement table can itself trigger a collection and change the source
        // again, which is why this is a loop and not a single retry. Once the sizes agree, nothing
        // below allocates, so they stay equal until the memcpy.
        ks_map_deinit(&other->map);
        ks_map_init(&other->map, self->map.alloc);
    }
    // The type comes from the native dict, so copying an OrderedDict gives an OrderedDict, while
    // copying an instance of a user subclass gives an object of its native dict's type.
    other->base.type = self->base.type;
    other->map.used = self->map.used;
    other->map.all_keys_are_qstrs = self->map.all_keys_are_qstrs;
    // The copy of a constant dict can be changed, which is also what lets the | operator work with
    // a constant dict on its left.
    other->map.is_fixed = 0;
    other->map.is_ordered = self->map.is_ordered;
    // An empty map need not have a valid table pointer, and memcpy requires valid pointers even
    // for zero bytes. Copying raw slots keeps the order of entries and any tombstones, and calls
    // no __hash__ or __eq__. The copy is shallow: both dicts refer to the same keys and values.
    if (self->map.alloc != 0) {
        memcpy(other->map.table, self->map.table, self->map.alloc * sizeof(ks_map_elem_t));
    }
    return other_out;
}

// ---- printing ----------------------------------------------------------------------------------

// A string key (interned, or an object of a type with the string operations) needs no
// quotes of its own in JSON.
static bool is_str_or_bytes(ks_obj_t o) {
    // Bytes count as strings here, so in JSON a bytes key goes straight to the print helper and
    // not through print_json_key.
    return ks_obj_is_str(o) || ks_obj_is_exact_type(o, &ks_type_bytes);
}

// A JSON key that is not a string becomes the string of its own JSON form (the key 1 gives
// "1", the key ('a', 1) gives "[\"a\", 1]"), so the output stays JSON for every key.
static void print_json_key(const ks_print_ext_t *print, ks_obj_t key) {
    // The extended printer is copied so that nested containers in the key keep the caller's
    // separators; vstr_init_print then redirects the copy's output into the text buffer. The
    // second step prints that text as a JSON string to the real output, which adds the outer
    // quotes and escapes the inner ones.
    ks_print_ext_t inner = *print;
    vstr_t text;
    vstr_init_print(&text, 16, &inner.base);
    ks_obj_print_helper(&inner.base, key, PRINT_JSON);
    ks_str_print_json(&print->base, reinterpret_cast<const uint8_t *>(text.buf), text.len);
    vstr_clear(&text);
}

static void dict_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_dict_t *self = dict_native(self_in);
    const char *item_separator = ", ";
    const char *key_separator = ": ";
    const bool json = kind == PRINT_JSON;
    // The cast to the extended printer holds only for PRINT_JSON, where callers must pass a
    // ks_print_ext_t. With any other kind, print may be a plain ks_print_t without separator
    // fields.
    if (json) {
        const ks_print_ext_t *ext = reinterpret_cast<const ks_print_ext_t *>(print);
        item_separator = ext->item_separator;
        key_separator = ext->key_separator;
    } else {
        // Entries are shown in repr form even when the dict is printed by str(), so a string key
        // keeps its quotes: str({'a': 1}) gives {'a': 1}.
        kind = PRINT_REPR;
    }
    // The type is taken from the object as passed, not from its native dict, so a subclass
    // instance prints under its own name. An OrderedDict holding one entry prints as
    // OrderedDict({'a': 1}). In JSON the wrapper is left out, since it would not be valid there.
    const ks_obj_type_t *type = ks_obj_get_type(self_in);
    const bool named = type != &ks_type_dict && !json;
    if (named) {
        ks_printf(print, "%q(", unsigned(type->name));
    }
    ks_print_str(print, "{");
    size_t cur = 0;
    bool first = true;
    for (ks_map_elem_t *next; (next = ks_obj_dict_iter_next(self, &cur)) != nullptr;) {
        ks_obj_t key = next->key, value = next->value;
        if (!first) {
            ks_print_str(print, item_separator);
        }
        first = false;
        if (json && !is_str_or_bytes(key)) {
            print_json_key(reinterpret_cast<const ks_print_ext_t *>(print), key);
        } else {
            ks_obj_print_helper(print, key, kind);
        }
        ks_print_str(print, key_separator);
        ks_obj_print_helper(print, value, kind);
    }
    ks_print_str(print, "}");
    if (named) {
        ks_print_str(print, ")");
    }
}

// ---- constructor and operators -----------------------------------------------------------------

static ks_obj_t dict_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    check_num_args(n_args, n_kw, 0, 1, true);
    ks_obj_t dict_out = ks_obj_new_dict(0);
    ks_obj_dict_t *dict = KS_OBJ_TO_PTR<ks_obj_dict_t>(dict_out);
    // ks_obj_new_dict gives a plain dict, so the requested type is set here. The ordered flag must
    // be set while the map is still empty, because it decides how entries are laid out as they are
    // added.
    dict->base.type = type;
    if (type == &ks_type_ordereddict) {
        dict->map.is_ordered = 1;
    }
    if (n_args > 0 || n_kw > 0) {
        // The keyword pairs follow the positional arguments as key, value, key, value, so a fixed
        // map laid over them avoids a copy. For dict([('a', 1)], b=2), n_args is 1 and n_kw is 1,
        // and update gets two arguments, self and the list, plus a one-entry map. With keywords
        // alone the count is 1, so the null in args2 is not read.
        ks_obj_t args2[2] = {dict_out, n_args > 0 ? args[0] : KS_OBJ_NULL};
        ks_map_t kwargs;
        ks_map_init_fixed_table(&kwargs, n_kw, args + n_args);
        ks_dict_method_update(n_args + 1, args2, &kwargs);
    }
    return dict_out;
}

static ks_obj_t dict_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_native(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            // Truth and length both come from used, which counts live entries and leaves out empty
            // slots and tombstones, so neither needs to walk the table.
            return ks_obj_new_bool(self->map.used != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->map.used));
        default:
            return KS_OBJ_NULL;  // unsupported (so a dict is unhashable)
    }
}

// Two OrderedDicts are compared in step, entry by entry, so order matters; every other accepted
// pair is compared by lookup, where it does not. In the second mode the right side must be exactly
// a dict.
static ks_obj_t dict_equal(ks_obj_t lhs_in, ks_obj_t rhs_in) {
    ks_obj_dict_t *lhs = dict_native(lhs_in);
    if (ks_obj_is_exact_type(lhs_in, &ks_type_ordereddict) && ks_obj_is_exact_type(rhs_in, &ks_type_ordereddict)) {
        // The same entries in the same order.
        ks_obj_dict_t *rhs = KS_OBJ_TO_PTR<ks_obj_dict_t>(rhs_in);
        size_t c1 = 0, c2 = 0;
        for (;;) {
            ks_map_elem_t *e1 = ks_obj_dict_iter_next(lhs, &c1);
            ks_map_elem_t *e2 = ks_obj_dict_iter_next(rhs, &c2);
            // Either walk may end first when the sizes differ, so the dicts are equal only if both
            // end on the same step. This takes the place of comparing the counts beforehand.
            if (e1 == nullptr || e2 == nullptr) {
                return ks_obj_new_bool(e1 == nullptr && e2 == nullptr);
            }
            ks_obj_t k1 = e1->key, v1 = e1->value, k2 = e2->key, v2 = e2->value;
            if (!ks_obj_equal(k1, k2) || !ks_obj_equal(v1, v2)) {
                return ks_const_false;
            }
        }
    }
    if (!ks_obj_is_exact_type(rhs_in, &ks_type_dict)) {
        return ks_const_false;  // a dict equals no object of another type
    }
    ks_obj_dict_t *rhs = KS_OBJ_TO_PTR<ks_obj_dict_t>(rhs_in);
    // Equal counts let a one-way check decide. Without this test {1: 1} would equal {1: 1, 2: 2},
    // because every entry of the left side is found in the right.
    if (lhs->map.used != rhs->map.used) {
        return ks_const_false;
    }
    size_t cur = 0;
    for (ks_map_elem_t *next; (next = ks_obj_dict_iter_next(lhs, &cur)) != nullptr;) {
        ks_obj_t key = next->key, value = next->value;
        ks_map_elem_t *elem = ks_map_lookup(&rhs->map, key, KS_MAP_LOOKUP);
        if (elem == nullptr) {
            return ks_const_false;
        }
        ks_obj_t other_value = elem->value;
        if (!ks_obj_equal(value, other_value)) {
            return ks_const_false;
        }
    }
    return ks_const_true;
}

static ks_obj_t dict_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    switch (op) {
        case KS_BINARY_OP_CONTAINS:
            // Only the key is looked up, so a key whose value is None still counts as contained.
            return ks_obj_new_bool(ks_map_lookup(&dict_native(lhs_in)->map, rhs_in, KS_MAP_LOOKUP) != nullptr);
        case KS_BINARY_OP_EQUAL:
            return dict_equal(lhs_in, rhs_in);
        case KS_BINARY_OP_OR: {
            // The left operand is copied and the right one is merged into the copy, so neither
            // operand changes and the right side wins for shared keys: {1: 'a'} | {1: 'b'} gives
            // {1: 'b'}. The result has the type that ks_obj_dict_copy gives.
            ks_obj_t args[2] = {ks_obj_dict_copy(lhs_in), rhs_in};
            ks_dict_method_update(2, args, nullptr);
            return args[0];
        }
        case KS_BINARY_OP_INPLACE_OR: {
            // The in-place form updates the left object and returns that same object, so other
            // references to it see the new entries. A fixed dict is refused inside update.
            ks_obj_t args[2] = {lhs_in, rhs_in};
            ks_dict_method_update(2, args, nullptr);
            return lhs_in;
        }
        default:
            return KS_OBJ_NULL;
    }
}

// One function serves all three subscript forms, told apart by value: null deletes the key, the
// sentinel reads it, and anything else is stored. The two markers must be tested before the store,
// or they would end up in the table as values.
static ks_obj_t dict_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value == KS_OBJ_NULL) {
        ks_obj_dict_delete(self_in, index);
        return ks_const_none;
    }
    if (value == KS_OBJ_SENTINEL) {
        return ks_obj_dict_get(self_in, index);
    }
    ks_obj_dict_store(self_in, index, value);
    return ks_const_none;
}

// ---- iteration ---------------------------------------------------------------------------------

static ks_obj_t dict_view_it_iternext(ks_obj_t self_in);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_dict_view_it, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(dict_view_it_iternext));

static ks_obj_t dict_view_it_iternext(ks_obj_t self_in) {
    ks_obj_dict_view_it_t *self = KS_OBJ_TO_PTR<ks_obj_dict_view_it_t>(self_in);
    // The dict is read through its current map at each step, so entries are not snapshotted when
    // iteration starts. At the end cur equals the slot count, so further calls keep stopping
    // unless the table grows.
    ks_map_elem_t *next = ks_obj_dict_iter_next(dict_native(self->dict), &self->cur);
    if (next == nullptr) {
        return KS_OBJ_STOP_ITERATION;
    }
    switch (self->kind) {
        case KS_DICT_VIEW_KEYS:
            return next->key;
        case KS_DICT_VIEW_VALUES:
            return next->value;
        case KS_DICT_VIEW_ITEMS:
        default: {
            // Key and value are copied to the local array first, because allocating the tuple can
            // run finalisers that replace the table and leave next pointing at the old one.
            ks_obj_t items[2] = {next->key, next->value};
            return ks_obj_new_tuple(2, items);
        }
    }
}

// An item as the key and value a `for k, v in d.items()` loop unpacks.
ks_iter_unpacked_t ks_obj_dict_view_it_iternext_unpacked(ks_obj_t self_in, size_t n, ks_obj_t *items) {
    ks_obj_dict_view_it_t *self = KS_OBJ_TO_PTR<ks_obj_dict_view_it_t>(self_in);
    // Refusal comes before the cursor moves, so a caller told KS_ITER_NOT_UNPACKED can fetch the
    // same item through the normal iterator step without losing it. Unpacking directly saves a
    // tuple allocation for each item.
    if (n != 2 || self->kind != KS_DICT_VIEW_ITEMS) {
        return KS_ITER_NOT_UNPACKED;
    }
    ks_map_elem_t *next = ks_obj_dict_iter_next(dict_native(self->dict), &self->cur);
    if (next == nullptr) {
        return KS_ITER_DONE;
    }
    // The targets are filled in reverse: the key goes to index 1 and the value to index 0.
    // Swapping them would exchange k and v in the loop.
    items[1] = next->key;
    items[0] = next->value;
    return KS_ITER_UNPACKED;
}

// With a buffer from the caller, the iterator lives inside it and is valid only as long as that
// buffer. Without one it is allocated on the heap at the full buffer size, so both forms offer the
// same room.
static ks_obj_t dict_iter_new(ks_obj_t dict, ks_dict_view_kind_t kind, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_dict_view_it_t *o = iter_buf != nullptr ? reinterpret_cast<ks_obj_dict_view_it_t *>(iter_buf)
                                                   : static_cast<ks_obj_dict_view_it_t *>(
                                                         m_malloc(sizeof(ks_obj_iter_buf_t)));
    o->base.type = &ks_type_dict_view_it;
    o->kind = kind;
    o->dict = dict;
    o->cur = 0;
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t dict_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    // Iterating a dict yields its keys. The iterator holds the native dict, so a subclass instance
    // is resolved once here.
    return dict_iter_new(KS_OBJ_FROM_PTR(dict_native(self_in)), KS_DICT_VIEW_KEYS, iter_buf);
}

// ---- methods -----------------------------------------------------------------------------------

ks_obj_t ks_dict_method_clear(ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_native(self_in);
    ensure_not_fixed(self);
    ks_map_clear(&self->map);
    return ks_const_none;
}

ks_obj_t ks_dict_method_copy(ks_obj_t self_in) {
    return ks_obj_dict_copy(self_in);
}

ks_obj_t ks_dict_method_fromkeys(size_t n_args, const ks_obj_t *args) {
    // The calling type: OrderedDict gives an ordered dict, every other a plain dict (an
    // instance of a user subclass needs the class layer's call machinery).
    const ks_obj_type_t *type = &ks_type_dict;
    if (ks_obj_is_obj(args[0]) && args[0] == KS_OBJ_FROM_PTR(&ks_type_ordereddict)) {
        type = &ks_type_ordereddict;
    }
    // args are the class, the iterable and optionally the value. The same value object is stored
    // under every key, so after fromkeys('ab', []) a change to one list shows under both keys.
    ks_obj_t value = n_args > 2 ? args[2] : ks_const_none;
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(args[1], &iter_buf);
    // The length is only a hint for the initial table size. An iterable without a length, or one
    // whose length is zero or not a small int, starts with no reserved room and the table grows as
    // needed: 'abc' reserves 3, a generator 0.
    ks_obj_t len = ks_obj_len_maybe(args[1]);
    size_t n = len != KS_OBJ_NULL && ks_obj_is_small_int(len) && KS_OBJ_SMALL_INT_VALUE(len) > 0
                   ? size_t(KS_OBJ_SMALL_INT_VALUE(len))
                   : 0;
    ks_obj_t self_out = ks_obj_new_dict(n);
    ks_obj_dict_t *self = KS_OBJ_TO_PTR<ks_obj_dict_t>(self_out);
    self->base.type = type;
    if (type == &ks_type_ordereddict) {
        self->map.is_ordered = 1;
    }
    for (ks_obj_t next; (next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        // A repeated key finds its existing entry and writes the same value again, so
        // fromkeys('aab') has two entries.
        ks_map_lookup(&self->map, next, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    }
    return self_out;
}

ks_obj_t ks_dict_method_get(size_t n_args, const ks_obj_t *args) {
    return dict_get_helper(n_args, args, KS_MAP_LOOKUP);
}

// A view stores a reference to the dict and a kind, with no entries of its own, so changes to the
// dict after d.keys() show in the view.
static ks_obj_t dict_view_new(ks_obj_t dict, ks_dict_view_kind_t kind) {
    ks_obj_dict_view_t *o = ks_obj_malloc<ks_obj_dict_view_t>(&ks_type_dict_view);
    o->dict = dict;
    o->kind = kind;
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_dict_method_items(ks_obj_t self_in) {
    return dict_view_new(KS_OBJ_FROM_PTR(dict_native(self_in)), KS_DICT_VIEW_ITEMS);
}

ks_obj_t ks_dict_method_keys(ks_obj_t self_in) {
    return dict_view_new(KS_OBJ_FROM_PTR(dict_native(self_in)), KS_DICT_VIEW_KEYS);
}

ks_obj_t ks_dict_method_values(ks_obj_t self_in) {
    return dict_view_new(KS_OBJ_FROM_PTR(dict_native(self_in)), KS_DICT_VIEW_VALUES);
}

// The type is checked here because plain dicts share the method table and so reach this method
// too. The shifting below depends on an ordered map, whose entries fill slots 0 to used - 1
// without gaps; in a hashed table it would put keys where lookups can't find them.
ks_obj_t ks_dict_method_move_to_end(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    ks_obj_t self_in = pos_args[0];
    if (!ks_obj_is_exact_type(self_in, &ks_type_ordereddict)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(KS_QSTR_self),
                                unsigned(KS_QSTR_OrderedDict), unsigned(ks_obj_get_type_qstr(self_in)));
    }
    // Parameters key and last=True, positional or by keyword (the rules of ks_arg_parse_all).
    size_t n_pos = n_args - 1;
    if (n_pos > 2) {
        ks_raise_TypeError(KS_ERROR_TEXT("extra positional arguments given"));
    }
    ks_obj_t key = n_pos > 0 ? pos_args[1] : KS_OBJ_NULL;
    ks_obj_t last = n_pos > 1 ? pos_args[2] : ks_const_true;
    size_t kw_found = 0;
    if (kw_args != nullptr && kw_args->used != 0) {
        ks_map_elem_t *elem;
        if (n_pos < 1 && (elem = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(KS_QSTR_key), KS_MAP_LOOKUP)) != nullptr) {
            key = elem->value;
            kw_found++;
        }
        // A keyword is looked up only if its parameter was not given by position; otherwise it
        // stays uncounted and is reported below.
        if (n_pos < 2 && (elem = ks_map_lookup(kw_args, KS_OBJ_NEW_QSTR(KS_QSTR_last), KS_MAP_LOOKUP)) != nullptr) {
            last = elem->value;
            kw_found++;
        }
        // Fewer matches than keywords means that some were not used. The scan names the first that
        // fits no open parameter: move_to_end('a', key='b') has n_pos 1, so key is no longer open
        // and is reported as unexpected.
        if (kw_found < kw_args->used) {
            for (size_t i = 0; i < kw_args->alloc; i++) {
                if (!ks_map_slot_is_filled(kw_args, i)) {
                    continue;
                }
                ks_obj_t name = kw_args->table[i].key;
                bool matches = (n_pos < 1 && name == KS_OBJ_NEW_QSTR(KS_QSTR_key)) ||
                               (n_pos < 2 && name == KS_OBJ_NEW_QSTR(KS_QSTR_last));
                if (!matches) {
                    ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"),
                                            unsigned(ks_obj_is_qstr(name) ? KS_OBJ_QSTR_VALUE(name) : 0));
                }
            }
            // Reached when every name fits an open parameter yet some are left over, as with the
            // same name twice: used is 2 and kw_found is 1.
            ks_raise_TypeError(KS_ERROR_TEXT("extra keyword arguments given"));
        }
    }
    if (key == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' argument required"), unsigned(KS_QSTR_key));
    }
    // The truth test may run Python code, so it has to come before the lookup whose element
    // pointer is used to shift the table.
    bool to_end = ks_obj_is_true(last);

    ks_obj_dict_t *self = KS_OBJ_TO_PTR<ks_obj_dict_t>(self_in);
    ks_map_t *map = &self->map;
    ks_map_elem_t *elem = ks_map_lookup(map, key, KS_MAP_LOOKUP);
    if (elem == nullptr) {
        ks_raise_type_arg(&ks_type_KeyError, key);
    }
    // No Python code runs from here on: the element pointer stays valid.
    size_t i = size_t(elem - map->table);
    // The entry is saved first, because the memmove overwrites its slot.
    ks_map_elem_t moved = *elem;
    if (to_end) {
        // With 4 entries and the key in slot 1, the 2 entries in slots 2 and 3 move down to 1 and
        // 2, and the saved entry goes into slot 3. If the key is already last, the count is 0 and
        // it is written back in place. The ranges overlap, which memmove allows and memcpy does
        // not.
        memmove(&map->table[i], &map->table[i + 1], (map->used - 1 - i) * sizeof(ks_map_elem_t));
        map->table[map->used - 1] = moved;
    } else {
        // The mirror case: with the key in slot 2, the entries in slots 0 and 1 move up to 1 and 2
        // and the saved entry takes slot 0.
        memmove(&map->table[1], &map->table[0], i * sizeof(ks_map_elem_t));
        map->table[0] = moved;
    }
    return ks_const_none;
}

ks_obj_t ks_dict_method_pop(size_t n_args, const ks_obj_t *args) {
    return dict_get_helper(n_args, args, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
}

ks_obj_t ks_dict_method_popitem(ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_native(self_in);
    ensure_not_fixed(self);
    if (self->map.used == 0) {
        ks_raise_msg_varg(&ks_type_KeyError, KS_ERROR_TEXT("pop from empty %q"), unsigned(KS_QSTR_dict));
    }
    // The result first, so that a MemoryError takes nothing out of the dict.
    ks_obj_t tuple_out = ks_obj_new_tuple(2, nullptr);
    ks_obj_tuple_t *tuple = KS_OBJ_TO_PTR<ks_obj_tuple_t>(tuple_out);
    tuple->items[0] = tuple->items[1] = ks_const_none;
    if (self->map.used == 0) {  // emptied by a finaliser that the allocation ran
        ks_raise_msg_varg(&ks_type_KeyError, KS_ERROR_TEXT("pop from empty %q"), unsigned(KS_QSTR_dict));
    }
    // An ordered map keeps its entries packed, so with 3 entries the walk starts at slot 2 and
    // returns the last one. A hashed map starts at slot 0 and takes the first filled slot,
    // whatever the order of insertion.
    size_t cur = self->map.is_ordered ? self->map.used - 1 : 0;
    ks_map_elem_t *next = ks_obj_dict_iter_next(self, &cur);
    KS_ASSERT(next != nullptr);
    tuple->items[0] = next->key;
    tuple->items[1] = next->value;
    // An ordered dict loses its last entry; a hashed one leaves a tombstone.
    next->key = self->map.is_ordered ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
    next->value = KS_OBJ_NULL;
    // Lowering used keeps length and truth correct, and in an ordered map it also keeps the
    // remaining entries exactly in slots 0 to used - 1.
    self->map.used = self->map.used - 1;
    return tuple_out;
}

ks_obj_t ks_dict_method_setdefault(size_t n_args, const ks_obj_t *args) {
    return dict_get_helper(n_args, args, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

// The positional source is merged first and the keywords after it, so a keyword wins over an equal
// key in the source: d.update({'a': 1}, a=2) leaves 2 under 'a'. The constructor and both |
// operators also merge through here.
ks_obj_t ks_dict_method_update(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_arg_check_num(n_args, 0, 1, 2, true);  // self and at most one other
    ks_obj_dict_t *self = dict_native(args[0]);
    ensure_not_fixed(self);
    if (n_args == 2) {
        ks_obj_t other = args[1];
        if (ks_obj_is_dict_or_ordereddict(other)) {
            // Every entry of the other dict; updating from itself changes nothing.
            if (other != args[0]) {
                ks_obj_dict_t *source = KS_OBJ_TO_PTR<ks_obj_dict_t>(other);
                size_t cur = 0;
                for (ks_map_elem_t *elem; (elem = ks_obj_dict_iter_next(source, &cur)) != nullptr;) {
                    // Key and value are copied out because the lookup may run a key's __eq__ or
                    // allocate, after which elem could point into a table that is gone.
                    ks_obj_t key = elem->key, value = elem->value;
                    ks_map_lookup(&self->map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
                }
            }
        } else {
            // An iterable of 2-item iterables.
            ks_obj_iter_buf_t iter_buf;
            ks_obj_t iter = ks_getiter(other, &iter_buf);
            for (ks_obj_t next; (next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
                ks_obj_iter_buf_t inner_buf;
                ks_obj_t inner = ks_getiter(next, &inner_buf);
                ks_obj_t key = ks_iternext(inner);
                // Each step is skipped once an earlier one has stopped, so an exhausted inner
                // iterator is not called again. The third call must find the end: 'ab' gives a and
                // b, while 'a' has no value and 'abc' still yields c, and both raise ValueError.
                // Pairs stored before a bad one stay in the dict.
                ks_obj_t value = key == KS_OBJ_STOP_ITERATION ? KS_OBJ_STOP_ITERATION : ks_iternext(inner);
                ks_obj_t stop = value == KS_OBJ_STOP_ITERATION ? KS_OBJ_STOP_ITERATION : ks_iternext(inner);
                if (key == KS_OBJ_STOP_ITERATION || value == KS_OBJ_STOP_ITERATION || stop != KS_OBJ_STOP_ITERATION) {
                    ks_raise_ValueError(KS_ERROR_TEXT("dict update sequence has wrong length"));
                }
                ks_map_lookup(&self->map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
            }
        }
    }
    // Then the keywords, in their order.
    if (kw_args != nullptr) {
        // The table is walked by slot, because a keyword map may have empty slots between or after
        // its filled ones.
        for (size_t i = 0; i < kw_args->alloc; i++) {
            if (ks_map_slot_is_filled(kw_args, i)) {
                ks_obj_t key = kw_args->table[i].key, value = kw_args->table[i].value;
                ks_map_lookup(&self->map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
            }
        }
    }
    return ks_const_none;
}

// This method, __setitem__ and __delitem__ go through the subscript function with its markers, so
// d.__getitem__(k) and d[k] behave alike, including the KeyError for a missing key.
ks_obj_t ks_dict_method_getitem(ks_obj_t self, ks_obj_t key) {
    return dict_subscr(self, key, KS_OBJ_SENTINEL);
}

ks_obj_t ks_dict_method_setitem(ks_obj_t self, ks_obj_t key, ks_obj_t value) {
    return dict_subscr(self, key, value);
}

ks_obj_t ks_dict_method_delitem(ks_obj_t self, ks_obj_t key) {
    return dict_subscr(self, key, KS_OBJ_NULL);
}

// ---- the dict types ------------------------------------------------------------------------------

// ---- method table, shared by dict and OrderedDict ---------------------------------------------------

static KS_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, ks_dict_method_clear);
static KS_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, ks_dict_method_copy);
// The bounds count the class and the iterable, so the optional third argument is the value.
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, ks_dict_method_fromkeys);
// The class method wrapper makes args[0] the class and not an instance, which is what
// ks_dict_method_fromkeys compares with the OrderedDict type.
static KS_DEFINE_CONST_CLASSMETHOD_OBJ(dict_fromkeys_obj, &dict_fromkeys_fun_obj);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, ks_dict_method_get);
static KS_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, ks_dict_method_items);
static KS_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, ks_dict_method_keys);
static KS_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, ks_dict_method_values);
static KS_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 2, ks_dict_method_move_to_end);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, ks_dict_method_pop);
static KS_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, ks_dict_method_popitem);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, ks_dict_method_setdefault);
// The minimum of 1 covers self alone; the upper bound is enforced inside ks_dict_method_update,
// which accepts one further positional argument.
static KS_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, ks_dict_method_update);
static KS_DEFINE_CONST_FUN_OBJ_2(dict_getitem_obj, ks_dict_method_getitem);
static KS_DEFINE_CONST_FUN_OBJ_3(dict_setitem_obj, ks_dict_method_setitem);
static KS_DEFINE_CONST_FUN_OBJ_2(dict_delitem_obj, ks_dict_method_delitem);

static const ks_rom_map_elem_t dict_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_PTR(&dict_clear_obj)},
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&dict_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_fromkeys), KS_ROM_PTR(&dict_fromkeys_obj)},
    {KS_ROM_QSTR(KS_QSTR_get), KS_ROM_PTR(&dict_get_obj)},
    {KS_ROM_QSTR(KS_QSTR_items), KS_ROM_PTR(&dict_items_obj)},
    {KS_ROM_QSTR(KS_QSTR_keys), KS_ROM_PTR(&dict_keys_obj)},
    {KS_ROM_QSTR(KS_QSTR_values), KS_ROM_PTR(&dict_values_obj)},
    {KS_ROM_QSTR(KS_QSTR_move_to_end), KS_ROM_PTR(&dict_move_to_end_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&dict_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_popitem), KS_ROM_PTR(&dict_popitem_obj)},
    {KS_ROM_QSTR(KS_QSTR_setdefault), KS_ROM_PTR(&dict_setdefault_obj)},
    {KS_ROM_QSTR(KS_QSTR_update), KS_ROM_PTR(&dict_update_obj)},
    {KS_ROM_QSTR(KS_QSTR___getitem__), KS_ROM_PTR(&dict_getitem_obj)},
    {KS_ROM_QSTR(KS_QSTR___setitem__), KS_ROM_PTR(&dict_setitem_obj)},
    {KS_ROM_QSTR(KS_QSTR___delitem__), KS_ROM_PTR(&dict_delitem_obj)},
};
static KS_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_dict, KS_QSTR_dict, KS_TYPE_FLAG_JSON_PRINTABLE, ks_slot::make_new(dict_make_new),
                         ks_slot::print(dict_print), ks_slot::unary_op(dict_unary_op),
                         ks_slot::binary_op(dict_binary_op), ks_slot::subscr(dict_subscr),
                         ks_slot::iter(dict_getiter), ks_slot::locals_dict(&dict_locals_dict));

// OrderedDict names dict as its parent and uses the same functions, which tell the two apart by
// the object's type or the map's is_ordered flag. Since exact-type tests ignore the parent, code
// that accepts both must test for both.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_ordereddict, KS_QSTR_OrderedDict, KS_TYPE_FLAG_JSON_PRINTABLE,
                         ks_slot::make_new(dict_make_new), ks_slot::print(dict_print),
                         ks_slot::unary_op(dict_unary_op), ks_slot::binary_op(dict_binary_op),
                         ks_slot::subscr(dict_subscr), ks_slot::iter(dict_getiter), ks_slot::parent(&ks_type_dict),
                         ks_slot::locals_dict(&dict_locals_dict));

// ---- dict views ------------------------------------------------------------------------------------

static const char *const dict_view_names[] = {"dict_items", "dict_keys", "dict_values"};

static void dict_view_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_dict_view_t *self = KS_OBJ_TO_PTR<ks_obj_dict_view_t>(self_in);
    // The kind is used directly as an index, so the order of the names must match the values of
    // ks_dict_view_kind_t: items, keys, values.
    ks_print_str(print, dict_view_names[self->kind]);
    ks_print_str(print, "([");
    ks_obj_iter_buf_t iter_buf;
    // The iterator sits in a buffer on this stack frame and is stepped by a direct call, so
    // printing needs no heap iterator. An items view allocates a tuple per entry and prints as
    // dict_items([('a', 1)]).
    ks_obj_t iter = dict_iter_new(self->dict, self->kind, &iter_buf);
    bool first = true;
    for (ks_obj_t next; (next = dict_view_it_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        if (!first) {
            ks_print_str(print, ", ");
        }
        first = false;
        ks_obj_print_helper(print, next, PRINT_REPR);
    }
    ks_print_str(print, "])");
}

static ks_obj_t dict_view_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_dict_view_t *self = KS_OBJ_TO_PTR<ks_obj_dict_view_t>(self_in);
    // Hash is answered here, before the dict's own operator function is asked. The other operators
    // go on to the dict, so len() and truth of a view reflect its current entries.
    if (op == KS_UNARY_OP_HASH) {
        // Only a values view is hashable, by identity.
        return self->kind == KS_DICT_VIEW_VALUES ? KS_OBJ_NEW_SMALL_INT(ks_int_t(self_in >> 1)) : KS_OBJ_NULL;
    }
    return dict_unary_op(op, self->dict);
}

static ks_obj_t dict_view_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    ks_obj_dict_view_t *self = KS_OBJ_TO_PTR<ks_obj_dict_view_t>(lhs_in);
    // A keys view can answer `in` with one lookup in the dict. For values a lookup by key would be
    // the wrong question, and an items view holds pairs, so both decline.
    if (self->kind != KS_DICT_VIEW_KEYS || op != KS_BINARY_OP_CONTAINS) {
        return KS_OBJ_NULL;  // `in` on other views falls back to iteration
    }
    return dict_binary_op(op, self->dict, rhs_in);
}

static ks_obj_t dict_view_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_dict_view_t *self = KS_OBJ_TO_PTR<ks_obj_dict_view_t>(self_in);
    // The iterator refers to the dict and not to the view, and each call starts at slot 0, so one
    // view can be iterated many times.
    return dict_iter_new(self->dict, self->kind, iter_buf);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_dict_view, KS_QSTR_dict_view, KS_TYPE_FLAG_NONE, ks_slot::print(dict_view_print),
                         ks_slot::unary_op(dict_view_unary_op), ks_slot::binary_op(dict_view_binary_op),
                         ks_slot::iter(dict_view_getiter));
