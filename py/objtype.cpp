// type: the type of every type record, built-in or made by a class statement. Owns class
// creation (type(name, bases, dict) and the class statement's __build_class__), the
// lookup walk along a class and its bases, the subclass tests and the native-base count.
//
// The walk is depth first and left to right with the last base of each level continuing
// the loop (no linearisation); `object`'s table is never searched by it, so a class
// without bases is a plain record with no parent at all. A class reachable along two
// paths is searched only the first time (see the visit marks). The walk recurses only for
// multiple bases, so single inheritance costs one map lookup per level and no native stack.
#include "py/objtype.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"

// ---- the user class record ------------------------------------------------------------------
// Slot positions of every user class, fixed: index = position + 1.
enum : uint8_t {
    CLASS_SLOT_MAKE_NEW = 1,
    CLASS_SLOT_PRINT,
    CLASS_SLOT_CALL,
    CLASS_SLOT_UNARY_OP,
    CLASS_SLOT_BINARY_OP,
    CLASS_SLOT_ATTR,
    CLASS_SLOT_SUBSCR,
    CLASS_SLOT_ITER,
    CLASS_SLOT_BUFFER,
    CLASS_SLOT_LOCALS_DICT,
    CLASS_SLOT_PARENT,
    CLASS_SLOT_PROTOCOL,
    CLASS_SLOT_COUNT = CLASS_SLOT_PROTOCOL,
};

// The cached native base lives in the word after the twelve slots, the visit mark of the
// walks (below) in the two words after it; the record fills five heap blocks exactly.
constexpr size_t CLASS_RECORD_WORDS = CLASS_SLOT_COUNT + 3;
static_assert((sizeof(ks_obj_type_t) + CLASS_RECORD_WORDS * sizeof(ks_slot_t)) % 16 == 0);

static const ks_obj_type_t **native_base_word(const ks_obj_type_t *cls) {
    return reinterpret_cast<const ks_obj_type_t **>(const_cast<ks_slot_t *>(&cls->slots[CLASS_SLOT_COUNT]));
}

// ---- visit marks -------------------------------------------------------------------------------
// A class reachable along several paths (a diamond) is searched only the first time a walk
// reaches it: its whole subtree was searched right after it, in vain, so the order found
// is the same. A walk takes a new mark number when it first meets several bases and
// stamps each user class it enters; a class already bearing the number is passed over.
// Numbers never repeat (64 bits), so a walk nested inside another (run by a finaliser)
// only makes the outer one search some classes twice.
static uint64_t last_visit_mark;

static uint64_t *visit_word(const ks_obj_type_t *cls) {
    return reinterpret_cast<uint64_t *>(const_cast<ks_slot_t *>(&cls->slots[CLASS_SLOT_COUNT + 1]));
}

// Whether the walk marked `mark` (0: no mark yet) has already searched `type`; stamps it.
static bool visited_before(const ks_obj_type_t *type, uint64_t mark) {
    if (mark == 0 || !ks_type_is_user_class(type)) {
        return false;  // a built-in type's bases are one chain: no diamond below it
    }
    uint64_t *word = visit_word(type);
    if (*word == mark) {
        return true;
    }
    *word = mark;
    return false;
}

const ks_obj_type_t *ks_obj_class_native_base(const ks_obj_type_t *cls) {
    if (ks_type_is_user_class(cls)) {
        return *native_base_word(cls);
    }
    return cls == &ks_type_object ? nullptr : cls;
}

// ---- small helpers ----------------------------------------------------------------------------

static const ks_obj_type_t *as_type(ks_obj_t o) { return KS_OBJ_TO_PTR<const ks_obj_type_t>(o); }

static bool parent_is_tuple(const void *parent) {
    return static_cast<const ks_obj_base_t *>(parent)->type == &ks_type_tuple;
}

// The index byte of any slot kind: the twelve bytes are consecutive in kind order.
static_assert(offsetof(ks_obj_type_t, slot_index_locals_dict) - offsetof(ks_obj_type_t, slot_index_make_new) ==
              KS_SLOT_LOCALS_DICT);
static uint8_t slot_index(const ks_obj_type_t *type, ks_slot_kind_t kind) {
    return (&type->slot_index_make_new)[kind];
}

// A built-in type answers a probe for `slot` itself (an iterator type also by its flags).
static bool has_native_slot(const ks_obj_type_t *type, ks_slot_kind_t slot) {
    if (slot_index(type, slot) != 0) {
        return true;
    }
    return slot == KS_SLOT_ITER && (type->flags & KS_TYPE_FLAG_ITER_IS_STREAM) != 0;
}

// ---- the lookup walk ----------------------------------------------------------------------------

// What a member found in `type`'s table gives the lookup.
// The context-manager helpers a built-in type lists act on whatever they are given: `__enter__`
// returns its self and the default `__exit__` looks `deinit` up on it, so they are bound to the
// instance, where `with` binds the instance and a subclass's own `deinit` runs.
static bool acts_on_instance(ks_obj_t member) {
    return member == KS_OBJ_FROM_PTR(&ks_identity_obj) || member == KS_OBJ_FROM_PTR(&default___exit___obj);
}

static void convert_found(ks_class_lookup_t *lookup, const ks_obj_type_t *type, ks_obj_t member) {
    ks_obj_t *dest = lookup->dest;
    bool native = !ks_type_is_user_class(type) && type != &ks_type_object;
    uint16_t member_flags = ks_obj_type_of(member)->flags;
    if (lookup->is_type) {
        // Class methods bind the class looked up on; a native function of a built-in base
        // checks its first argument against that base, so it never meets a foreign object.
        const ks_obj_type_t *on = native && (member_flags & KS_TYPE_FLAG_NATIVE_FUN) ? type : as_type(lookup->obj);
        ks_convert_member_lookup(KS_OBJ_NULL, on, member, dest);
        return;
    }
    if (ks_obj_is_property(member)) {
        dest[0] = member;  // the caller evaluates it
        lookup->found_native = native;
        return;
    }
    ks_obj_t self = lookup->obj;
    if ((member_flags & KS_TYPE_FLAG_BIND_SELF) && !(member_flags & KS_TYPE_FLAG_NATIVE_FUN)) {
        dest[0] = member;  // the common case: a Python function becomes a method of self
        dest[1] = self;
        return;
    }
    if (native && self != KS_OBJ_NULL && (member_flags & KS_TYPE_FLAG_NATIVE_FUN) && !acts_on_instance(member)) {
        // A method of the built-in base works on the native object, never on the instance.
        self = KS_OBJ_TO_PTR<ks_obj_instance_t>(self)->subobj[0];
        ks_obj_assert_native_inited(self);
    }
    ks_convert_member_lookup(self, type, member, dest);
}

static bool lookup_in_table(ks_class_lookup_t *lookup, const ks_obj_type_t *type) {
    if (!KS_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        return false;
    }
    ks_map_t *map = const_cast<ks_map_t *>(&KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map);
    ks_map_elem_t *elem = ks_map_find_name(map, lookup->attr);
    if (elem == nullptr) {
        return false;
    }
    convert_found(lookup, type, elem->value);
    return true;
}

// An attribute that only the native object has (an attr slot of the built-in base). The
// placeholder has none: the native object does not exist yet.
static bool lookup_in_native_object(ks_class_lookup_t *lookup) {
    ks_obj_t native = KS_OBJ_TO_PTR<ks_obj_instance_t>(lookup->obj)->subobj[0];
    if (native == KS_OBJ_FROM_PTR(&ks_native_base_init_wrapper_obj)) {
        return false;
    }
    ks_load_method_maybe(native, lookup->attr, lookup->dest);
    return lookup->dest[0] != KS_OBJ_NULL;
}

void ks_obj_class_lookup(ks_class_lookup_t *lookup, const ks_obj_type_t *type) {
    ks_obj_t *dest = lookup->dest;
    for (;;) {
        if (visited_before(type, lookup->visit_mark)) {
            return;
        }
        bool user = ks_type_is_user_class(type);
        if (!user && lookup->slot != KS_SLOT_COUNT && has_native_slot(type, lookup->slot)) {
            dest[0] = KS_OBJ_SENTINEL;
            return;
        }
        if (lookup_in_table(lookup, type)) {
            return;
        }
        if (!user && type != &ks_type_object && lookup->obj != KS_OBJ_NULL && !lookup->is_type &&
            lookup_in_native_object(lookup)) {
            return;
        }
        const void *parent = KS_OBJ_TYPE_GET_SLOT_OR_NULL(type, parent);
        if (parent == nullptr) {
            return;
        }
        if (parent_is_tuple(parent)) {
            size_t n;
            ks_obj_t *bases;
            ks_obj_tuple_get(KS_OBJ_FROM_PTR(parent), &n, &bases);
            if (n == 0) {
                return;
            }
            if (lookup->visit_mark == 0) {
                lookup->visit_mark = ++last_visit_mark;
            }
            for (size_t i = 0; i + 1 < n; i++) {
                if (as_type(bases[i]) != &ks_type_object) {
                    ks_obj_class_lookup(lookup, as_type(bases[i]));
                    if (dest[0] != KS_OBJ_NULL) {
                        return;
                    }
                }
            }
            type = as_type(bases[n - 1]);
        } else {
            type = static_cast<const ks_obj_type_t *>(parent);
        }
        if (type == &ks_type_object) {
            return;
        }
    }
}

// ---- subclass tests -------------------------------------------------------------------------------

static bool derives_from(const ks_obj_type_t *type, const ks_obj_type_t *base, uint64_t *mark) {
    for (;;) {
        if (type == base) {
            return true;
        }
        if (visited_before(type, *mark)) {
            return false;
        }
        const void *parent = KS_OBJ_TYPE_GET_SLOT_OR_NULL(type, parent);
        if (parent == nullptr) {
            return false;
        }
        if (!parent_is_tuple(parent)) {
            type = static_cast<const ks_obj_type_t *>(parent);
            continue;
        }
        size_t n;
        ks_obj_t *bases;
        ks_obj_tuple_get(KS_OBJ_FROM_PTR(parent), &n, &bases);
        if (n == 0) {
            return false;
        }
        if (*mark == 0) {
            *mark = ++last_visit_mark;
        }
        for (size_t i = 0; i + 1 < n; i++) {
            if (derives_from(as_type(bases[i]), base, mark)) {
                return true;
            }
        }
        type = as_type(bases[n - 1]);
    }
}

bool ks_obj_is_subclass_fast(ks_obj_t object, ks_obj_t classinfo) {
    if (object == classinfo) {
        return true;
    }
    uint64_t mark = 0;
    return ks_obj_is_type(object) && ks_obj_is_type(classinfo) &&
           derives_from(as_type(object), as_type(classinfo), &mark);
}

bool ks_obj_is_subclass(ks_obj_t object, ks_obj_t classinfo) {
    size_t n = 1;
    ks_obj_t *items = &classinfo;
    if (ks_obj_is_exact_type(classinfo, &ks_type_tuple)) {
        ks_obj_tuple_get(classinfo, &n, &items);
    }
    for (size_t i = 0; i < n; i++) {
        if (!ks_obj_is_type(items[i])) {
            ks_raise_TypeError(KS_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
        }
        if (items[i] == KS_OBJ_FROM_PTR(&ks_type_object) || ks_obj_is_subclass_fast(object, items[i])) {
            return true;
        }
    }
    return false;
}

// ---- the type of types: its slots --------------------------------------------------------------

static void type_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_printf(print, "<class '%q'>", unsigned(as_type(self)->name));
}

// type(obj) or type(name, bases, dict).
static ks_obj_t type_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_kw == 0 && n_args == 1) {
        return KS_OBJ_FROM_PTR(ks_obj_get_type(args[0]));
    }
    if (n_kw == 0 && n_args == 3) {
        return ks_obj_new_type(args[0], args[1], args[2]);
    }
    ks_raise_TypeError(KS_ERROR_TEXT("type takes 1 or 3 arguments"));
}

// Calling a type object makes an instance through its constructor.
static ks_obj_t type_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_type_t *self = as_type(self_in);
    if (!KS_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't create '%q' instances"), unsigned(self->name));
    }
    return KS_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

// A store into a class dict that makes it need special accessors (a property, a
// descriptor, __setattr__ or __delattr__).
static bool is_special_accessor(ks_obj_t key, ks_obj_t value);

// __bases__: object has none; a class without bases shows object.
static ks_obj_t type_bases(const ks_obj_type_t *self) {
    if (self == &ks_type_object) {
        return ks_const_empty_tuple;
    }
    const void *parent = KS_OBJ_TYPE_GET_SLOT_OR_NULL(self, parent);
    if (parent != nullptr && parent_is_tuple(parent)) {
        return KS_OBJ_FROM_PTR(parent);
    }
    ks_obj_t base = KS_OBJ_FROM_PTR(parent ? parent : &ks_type_object);
    return ks_obj_new_tuple(1, &base);
}

// __dict__: the table itself when it cannot change, else a read-only copy.
static ks_obj_t type_dict(const ks_obj_type_t *self) {
    if (!KS_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        ks_obj_t empty = ks_obj_new_dict(0);
        KS_OBJ_TO_PTR<ks_obj_dict_t>(empty)->map.is_fixed = 1;
        return empty;
    }
    ks_obj_t dict = KS_OBJ_FROM_PTR(KS_OBJ_TYPE_GET_SLOT(self, locals_dict));
    if (KS_OBJ_TO_PTR<ks_obj_dict_t>(dict)->map.is_fixed) {
        return dict;
    }
    ks_obj_t copy = ks_obj_dict_copy(dict);
    KS_OBJ_TO_PTR<ks_obj_dict_t>(copy)->map.is_fixed = 1;
    return copy;
}

static void type_load_attr(const ks_obj_type_t *self, qstr attr, ks_obj_t *dest) {
    switch (attr) {
        case KS_QSTR___name__: dest[0] = KS_OBJ_NEW_QSTR(self->name); return;
        case KS_QSTR___bases__: dest[0] = type_bases(self); return;
        case KS_QSTR___dict__: dest[0] = type_dict(self); return;
        default: break;
    }
    ks_class_lookup_t lookup = {KS_OBJ_FROM_PTR(self), attr, KS_SLOT_COUNT, true, false, dest};
    ks_obj_class_lookup(&lookup, self);
}

// Stores and deletes change only a class's own table, never a built-in (fixed) one.
static void type_store_attr(ks_obj_type_t *self, qstr attr, ks_obj_t *dest) {
    if (!KS_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return;
    }
    ks_map_t *map = const_cast<ks_map_t *>(&KS_OBJ_TYPE_GET_SLOT(self, locals_dict)->map);
    if (map->is_fixed) {
        return;
    }
    ks_obj_t key = KS_OBJ_NEW_QSTR(attr);
    if (dest[1] == KS_OBJ_NULL) {
        if (ks_map_lookup(map, key, KS_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = KS_OBJ_NULL;
        }
        return;
    }
    if (!(self->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) && is_special_accessor(key, dest[1])) {
        // Subclasses copied the flags when they were made, so they would miss the accessor.
        if (self->flags & KS_TYPE_FLAG_HAS_SUBCLASS) {
            ks_raise_AttributeError(KS_ERROR_TEXT("can't add special method to already-subclassed class"));
        }
        self->flags |= KS_TYPE_FLAG_SPECIAL_ACCESSORS;
    }
    ks_map_lookup(map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = KS_OBJ_NULL;
}

static void type_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] == KS_OBJ_NULL) {
        type_load_attr(as_type(self_in), attr, dest);
    } else {
        type_store_attr(const_cast<ks_obj_type_t *>(as_type(self_in)), attr, dest);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_type, KS_QSTR_type, KS_TYPE_FLAG_NONE, ks_slot::make_new(type_make_new),
                         ks_slot::print(type_print), ks_slot::call(type_call), ks_slot::attr(type_attr));

// ---- class creation -----------------------------------------------------------------------------------

// An instance of a user class: the only kind of value that may carry descriptor methods
// (no built-in type has __get__, __set__, __delete__ or __set_name__).
static bool is_user_instance(ks_obj_t o) {
    return ks_obj_is_obj(o) && o != KS_OBJ_NULL && ks_type_is_user_class(ks_obj_get_type(o));
}

// Whether the class of `value` has `attr`, looked up on the class alone: no Python code runs.
static bool class_has(ks_obj_t value, qstr attr) {
    ks_obj_t dest[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_class_lookup_t lookup = {KS_OBJ_NULL, attr, KS_SLOT_COUNT, false, false, dest};
    ks_obj_class_lookup(&lookup, ks_obj_get_type(value));
    return dest[0] != KS_OBJ_NULL;
}

static bool is_special_accessor(ks_obj_t key, ks_obj_t value) {
    if (key == KS_OBJ_NEW_QSTR(KS_QSTR___setattr__) || key == KS_OBJ_NEW_QSTR(KS_QSTR___delattr__) ||
        ks_obj_is_property(value)) {
        return true;
    }
    return is_user_instance(value) &&
           (class_has(value, KS_QSTR___get__) || class_has(value, KS_QSTR___set__) ||
            class_has(value, KS_QSTR___delete__));
}

// What one base contributes to the native-base count; *found gets its native base.
static size_t native_bases_of(const ks_obj_type_t *base, const ks_obj_type_t **found) {
    const ks_obj_type_t *native = ks_obj_class_native_base(base);
    if (native == nullptr) {
        return 0;
    }
    *found = native;
    return 1;
}

// Every base must be a type with a constructor; returns the native base (the one found
// last), refusing two.
static const ks_obj_type_t *check_bases(size_t n_bases, const ks_obj_t *bases) {
    const ks_obj_type_t *native = nullptr;
    size_t n_native = 0;
    for (size_t i = 0; i < n_bases; i++) {
        if (!ks_obj_is_type(bases[i])) {
            ks_raise_TypeError(nullptr);
        }
        const ks_obj_type_t *base = as_type(bases[i]);
        if (!KS_OBJ_TYPE_HAS_SLOT(base, make_new)) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("type '%q' isn't an acceptable base type"), unsigned(base->name));
        }
        n_native += native_bases_of(base, &native);
    }
    if (n_native > 1) {
        ks_raise_TypeError(KS_ERROR_TEXT("multiple bases have instance lay-out conflict"));
    }
    return native;
}

// The record: fixed slots, the dict itself as the table, the bases as the parent.
static ks_obj_type_t *new_class_record(qstr name, uint16_t flags, size_t n_bases, ks_obj_t bases_in,
                                       ks_obj_t dict, const ks_obj_type_t *native) {
    size_t bytes = sizeof(ks_obj_type_t) + CLASS_RECORD_WORDS * sizeof(ks_slot_t);
    ks_obj_type_t *o = static_cast<ks_obj_type_t *>(ks_obj_malloc_helper(bytes, &ks_type_type));
    o->flags = flags;
    o->name = uint16_t(name);
    o->slot_index_make_new = CLASS_SLOT_MAKE_NEW;
    o->slot_index_print = CLASS_SLOT_PRINT;
    o->slot_index_call = CLASS_SLOT_CALL;
    o->slot_index_unary_op = CLASS_SLOT_UNARY_OP;
    o->slot_index_binary_op = CLASS_SLOT_BINARY_OP;
    o->slot_index_attr = CLASS_SLOT_ATTR;
    o->slot_index_subscr = CLASS_SLOT_SUBSCR;
    o->slot_index_iter = CLASS_SLOT_ITER;
    o->slot_index_buffer = CLASS_SLOT_BUFFER;
    o->slot_index_locals_dict = CLASS_SLOT_LOCALS_DICT;
    ks_slot_t *s = o->slots;
    s[CLASS_SLOT_MAKE_NEW - 1].make_new = ks_obj_instance_make_new;
    s[CLASS_SLOT_PRINT - 1].print = ks_obj_instance_print;
    s[CLASS_SLOT_CALL - 1].call = ks_obj_instance_call;
    s[CLASS_SLOT_UNARY_OP - 1].unary_op = ks_obj_instance_unary_op;
    s[CLASS_SLOT_BINARY_OP - 1].binary_op = ks_obj_instance_binary_op;
    s[CLASS_SLOT_ATTR - 1].attr = ks_obj_instance_attr;
    s[CLASS_SLOT_SUBSCR - 1].subscr = ks_obj_instance_subscr;
    s[CLASS_SLOT_ITER - 1].iter = ks_obj_instance_getiter;
    s[CLASS_SLOT_BUFFER - 1].buffer = ks_obj_instance_get_buffer;
    s[CLASS_SLOT_LOCALS_DICT - 1].locals_dict = KS_OBJ_TO_PTR<ks_obj_dict_t>(dict);
    if (n_bases > 0) {
        ks_obj_t *bases;
        ks_obj_tuple_get(bases_in, &n_bases, &bases);
        o->slot_index_parent = CLASS_SLOT_PARENT;
        s[CLASS_SLOT_PARENT - 1].parent = KS_OBJ_TO_PTR<void>(n_bases == 1 ? bases[0] : bases_in);
        const ks_obj_type_t *first = as_type(bases[0]);
        if (KS_OBJ_TYPE_HAS_SLOT(first, protocol)) {
            o->slot_index_protocol = CLASS_SLOT_PROTOCOL;
            s[CLASS_SLOT_PROTOCOL - 1].protocol = KS_OBJ_TYPE_GET_SLOT(first, protocol);
        }
    }
    *native_base_word(o) = native;
    return o;
}

// The entries that need something of the new class: special accessors set the flag;
// values with __set_name__ are remembered as (method, self, key) triples in `pending`.
static uint16_t scan_dict(ks_obj_dict_t *dict, uint16_t flags, ks_obj_t *pending) {
    size_t cur = 0;
    for (ks_map_elem_t *elem; (elem = ks_obj_dict_iter_next(dict, &cur)) != nullptr;) {
        ks_obj_t key = elem->key, value = elem->value;
        if (!(flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) && is_special_accessor(key, value)) {
            flags |= KS_TYPE_FLAG_SPECIAL_ACCESSORS;
        }
        if (!is_user_instance(value)) {
            continue;
        }
        ks_obj_t dest[2];
        ks_load_method_maybe(value, KS_QSTR___set_name__, dest);
        if (dest[0] != KS_OBJ_NULL) {
            if (*pending == KS_OBJ_NULL) {
                *pending = ks_obj_new_list(0, nullptr);
            }
            ks_obj_list_append(*pending, dest[0]);
            ks_obj_list_append(*pending, dest[1]);
            ks_obj_list_append(*pending, key);
        }
    }
    return flags;
}

// A plain function as __new__ is a static method: it receives the class explicitly.
static void wrap_new(ks_obj_dict_t *dict) {
    ks_map_elem_t *elem = ks_map_lookup(&dict->map, KS_OBJ_NEW_QSTR(KS_QSTR___new__), KS_MAP_LOOKUP);
    if (elem != nullptr && ks_obj_get_type(elem->value)->name == KS_QSTR_function) {
        ks_obj_t fun = elem->value;
        ks_obj_static_class_method_t *wrapped = ks_obj_malloc<ks_obj_static_class_method_t>(&ks_type_staticmethod);
        wrapped->fun = fun;
        ks_obj_dict_store(KS_OBJ_FROM_PTR(dict), KS_OBJ_NEW_QSTR(KS_QSTR___new__), KS_OBJ_FROM_PTR(wrapped));
    }
}

static void call_set_names(ks_obj_t cls, ks_obj_t pending) {
    if (pending == KS_OBJ_NULL) {
        return;
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_list_get(pending, &len, &items);
    for (size_t i = 0; i + 3 <= len; i += 3) {
        ks_obj_list_get(pending, &len, &items);  // a call may have run a collection: reread
        ks_obj_t call[4] = {items[i], items[i + 1], cls, items[i + 2]};
        ks_call_method_n_kw(2, 0, call);
    }
}

ks_obj_t ks_obj_new_type(ks_obj_t name_in, ks_obj_t bases_in, ks_obj_t dict_in) {
    if (!ks_obj_is_str(name_in) || !ks_obj_is_exact_type(bases_in, &ks_type_tuple) ||
        !ks_obj_is_dict_or_ordereddict(dict_in)) {
        ks_raise_TypeError(nullptr);
    }
    qstr name = ks_obj_str_get_qstr(name_in);
    if (KS_OBJ_TO_PTR<ks_obj_dict_t>(dict_in)->map.is_fixed) {
        dict_in = ks_obj_dict_copy(dict_in);  // the class's table must take stores
    }
    size_t n_bases;
    ks_obj_t *bases;
    ks_obj_tuple_get(bases_in, &n_bases, &bases);
    const ks_obj_type_t *native = check_bases(n_bases, bases);

    uint16_t flags = KS_USER_CLASS_FLAGS;
    for (size_t i = 0; i < n_bases; i++) {
        ks_obj_type_t *base = const_cast<ks_obj_type_t *>(as_type(bases[i]));
        flags |= base->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS;
        if (ks_type_is_user_class(base)) {
            base->flags |= KS_TYPE_FLAG_HAS_SUBCLASS;
        }
    }
    ks_obj_dict_t *dict = KS_OBJ_TO_PTR<ks_obj_dict_t>(dict_in);
    ks_obj_t pending = KS_OBJ_NULL;
    flags = scan_dict(dict, flags, &pending);
    wrap_new(dict);
    ks_obj_t cls = KS_OBJ_FROM_PTR(new_class_record(name, flags, n_bases, bases_in, dict_in, native));
    call_set_names(cls, pending);
    return cls;
}

// ---- the class statement ---------------------------------------------------------------------------------

// The caller's locals, put back when the class body returns or raises.
struct locals_restore_t {
    nlr_jump_callback_node_t node;  // first: the callback receives the node's address
    ks_obj_dict_t *locals;
};

static void restore_locals(void *ctx) { ks_locals_set(static_cast<locals_restore_t *>(ctx)->locals); }

// __build_class__(body, name, *bases): the body runs with a fresh dict as its locals; the
// metaclass is the type of the first base (type without bases). A body that uses
// __class__ or super() returns the cell that must hold the new class.
static ks_obj_t builtin___build_class__(size_t n_args, const ks_obj_t *args) {
    ks_obj_t bases = ks_obj_new_tuple(n_args - 2, args + 2);
    ks_obj_t dict = ks_obj_new_dict(0);
    locals_restore_t restore;
    restore.locals = ks_locals_get();
    nlr_push_jump_callback(&restore.node, restore_locals);
    ks_locals_set(KS_OBJ_TO_PTR<ks_obj_dict_t>(dict));
    ks_obj_t cell = ks_call_function_0(args[0]);
    nlr_pop_jump_callback(true);

    ks_obj_t meta = n_args > 2 ? KS_OBJ_FROM_PTR(ks_obj_get_type(args[2])) : KS_OBJ_FROM_PTR(&ks_type_type);
    ks_obj_t meta_args[3] = {args[1], bases, dict};
    ks_obj_t cls = ks_call_function_n_kw(meta, 3, 0, meta_args);
    if (ks_obj_is_exact_type(cell, &ks_type_cell)) {
        ks_obj_cell_set(cell, cls);
    }
    return cls;
}
KS_DEFINE_CONST_FUN_OBJ_VAR(ks_builtin___build_class___obj, 2, builtin___build_class__);
