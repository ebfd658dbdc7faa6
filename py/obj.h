// The object word and the type record: how every Python value is represented.
//
// A ks_obj_t is one 32-bit word. Its low bits say what it holds, tested in this order:
//
//   bit pattern of w                 kind             value
//   ...............................1 small integer    w >> 1 (arithmetic), 31-bit range
//   ..............................00 pointer          address of an object; 0 is KS_OBJ_NULL
//   000000000 qqqqqqqqqqqqqqqqqqq 0110 interned string  qstr q = w >> 4 (19 bits)
//   000000000 ccccccccccccccccccc 1110 immediate        0 None (0x0E), 1 False (0x1E), 3 True (0x3E)
//   ..............................10 boxed float      single-precision bits, rotated (below)
//
// A float with bits b is stored as ((b & ~3) | 2) + 0x80800000. The offset moves the
// exponents of +inf and NaN to the top nine bits being zero, where the interned-string and
// immediate tests would look; every NaN is stored as the one word 0x00400002, whose bit 2
// is clear, so no float word passes either test. Reading back refills the two mantissa
// bits that the tag displaced with a copy of bits 3..2.
//
// Every object behind a pointer starts with ks_obj_base_t, a pointer to its type record.
// A type record holds twelve one-byte slot indexes and a compact array of only the slots
// the type has: index k > 0 means slots[k - 1]. Built-in type records are constant data,
// defined with KS_DEFINE_CONST_OBJ_TYPE so that a definition reads as the list of its slots.
#pragma once

#include <bit>
#include <initializer_list>
#include <stddef.h>
#include <stdint.h>

#include "py/qstr.h"

typedef uintptr_t ks_obj_t;
typedef intptr_t ks_int_t;
typedef uintptr_t ks_uint_t;
typedef float ks_float_t;

static_assert(sizeof(ks_obj_t) == 4, "the object word is 32 bits and holds pointers");

// ---- named words ---------------------------------------------------------------------
constexpr ks_obj_t KS_OBJ_NULL = 0;
constexpr ks_obj_t KS_OBJ_STOP_ITERATION = 0;
constexpr ks_obj_t KS_OBJ_SENTINEL = 4;
constexpr ks_obj_t ks_const_none = 0x0E;
constexpr ks_obj_t ks_const_false = 0x1E;
constexpr ks_obj_t ks_const_true = 0x3E;

// ---- small integers ----------------------------------------------------------------------
constexpr ks_int_t KS_SMALL_INT_MIN = -(ks_int_t(1) << 30);
constexpr ks_int_t KS_SMALL_INT_MAX = (ks_int_t(1) << 30) - 1;

constexpr bool ks_obj_is_small_int(ks_obj_t o) { return (o & 1) != 0; }
constexpr ks_int_t KS_OBJ_SMALL_INT_VALUE(ks_obj_t o) { return ks_int_t(o) >> 1; }
constexpr ks_obj_t KS_OBJ_NEW_SMALL_INT(ks_int_t n) { return (ks_obj_t(n) << 1) | 1; }
// A value fits when its two top bits are equal.
constexpr bool KS_SMALL_INT_FITS(ks_int_t n) { return ((n ^ (n << 1)) & ks_int_t(0x80000000u)) == 0; }

// ---- interned strings and immediates -------------------------------------------------------
constexpr bool ks_obj_is_qstr(ks_obj_t o) { return (o & 0xFF80000Fu) == 0x06; }
constexpr qstr KS_OBJ_QSTR_VALUE(ks_obj_t o) { return qstr(o >> 4); }
constexpr ks_obj_t KS_OBJ_NEW_QSTR(qstr q) { return (ks_obj_t(q) << 4) | 6; }

constexpr bool ks_obj_is_immediate_obj(ks_obj_t o) { return (o & 0xFF80000Fu) == 0x0E; }
constexpr ks_obj_t KS_OBJ_NEW_IMMEDIATE_OBJ(unsigned n) { return (ks_obj_t(n) << 4) | 0x0E; }
constexpr bool ks_obj_is_bool(ks_obj_t o) { return o == ks_const_false || o == ks_const_true; }
constexpr ks_obj_t ks_obj_new_bool(bool b) { return b ? ks_const_true : ks_const_false; }

// ---- pointers ------------------------------------------------------------------------------
constexpr bool ks_obj_is_obj(ks_obj_t o) { return (o & 3) == 0; }
template <typename T = void>
inline T *KS_OBJ_TO_PTR(ks_obj_t o) { return reinterpret_cast<T *>(o); }
inline ks_obj_t KS_OBJ_FROM_PTR(const void *p) { return reinterpret_cast<ks_obj_t>(p); }

// ---- boxed floats ---------------------------------------------------------------------------
constexpr ks_obj_t KS_OBJ_FLOAT_NAN_WORD = 0x00400002;

constexpr bool ks_obj_is_float(ks_obj_t o) {
    return (o & 3) == 2 && !ks_obj_is_qstr(o) && !ks_obj_is_immediate_obj(o);
}

constexpr ks_obj_t ks_obj_new_float(ks_float_t f) {
    uint32_t b = std::bit_cast<uint32_t>(f);
    if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0) {
        return KS_OBJ_FLOAT_NAN_WORD;
    }
    return ((b & ~3u) | 2u) + 0x80800000u;
}

constexpr ks_float_t ks_obj_float_get(ks_obj_t o) {
    uint32_t t = (uint32_t(o) + 0x7F800000u) & ~3u;
    return std::bit_cast<ks_float_t>(t | ((t >> 2) & 3u));
}

// ---- object heads and the type record ------------------------------------------------------
struct ks_obj_type_t;
struct ks_print_t;
struct ks_obj_dict_t;

struct ks_obj_base_t {
    const ks_obj_type_t *type;
};

typedef enum : uint8_t {
    KS_UNARY_OP_POSITIVE,
    KS_UNARY_OP_NEGATIVE,
    KS_UNARY_OP_INVERT,
    KS_UNARY_OP_NOT,
    KS_UNARY_OP_BOOL,
    KS_UNARY_OP_LEN,
    KS_UNARY_OP_HASH,
    KS_UNARY_OP_ABS,
    KS_UNARY_OP_INT_MAYBE,
    KS_UNARY_OP_FLOAT_MAYBE,
    KS_UNARY_OP_COMPLEX_MAYBE,
    KS_UNARY_OP_SIZEOF,
} ks_unary_op_t;

// In-place, plain and reversed forms of an operator are always 13 apart.
typedef enum : uint8_t {
    KS_BINARY_OP_LESS,
    KS_BINARY_OP_MORE,
    KS_BINARY_OP_EQUAL,
    KS_BINARY_OP_LESS_EQUAL,
    KS_BINARY_OP_MORE_EQUAL,
    KS_BINARY_OP_NOT_EQUAL,
    KS_BINARY_OP_IN,
    KS_BINARY_OP_IS,
    KS_BINARY_OP_EXCEPTION_MATCH,

    KS_BINARY_OP_INPLACE_OR,
    KS_BINARY_OP_INPLACE_XOR,
    KS_BINARY_OP_INPLACE_AND,
    KS_BINARY_OP_INPLACE_LSHIFT,
    KS_BINARY_OP_INPLACE_RSHIFT,
    KS_BINARY_OP_INPLACE_ADD,
    KS_BINARY_OP_INPLACE_SUBTRACT,
    KS_BINARY_OP_INPLACE_MULTIPLY,
    KS_BINARY_OP_INPLACE_MAT_MULTIPLY,
    KS_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    KS_BINARY_OP_INPLACE_TRUE_DIVIDE,
    KS_BINARY_OP_INPLACE_MODULO,
    KS_BINARY_OP_INPLACE_POWER,

    KS_BINARY_OP_OR,
    KS_BINARY_OP_XOR,
    KS_BINARY_OP_AND,
    KS_BINARY_OP_LSHIFT,
    KS_BINARY_OP_RSHIFT,
    KS_BINARY_OP_ADD,
    KS_BINARY_OP_SUBTRACT,
    KS_BINARY_OP_MULTIPLY,
    KS_BINARY_OP_MAT_MULTIPLY,
    KS_BINARY_OP_FLOOR_DIVIDE,
    KS_BINARY_OP_TRUE_DIVIDE,
    KS_BINARY_OP_MODULO,
    KS_BINARY_OP_POWER,

    KS_BINARY_OP_DIVMOD,
    KS_BINARY_OP_CONTAINS,

    KS_BINARY_OP_REVERSE_OR,
    KS_BINARY_OP_REVERSE_XOR,
    KS_BINARY_OP_REVERSE_AND,
    KS_BINARY_OP_REVERSE_LSHIFT,
    KS_BINARY_OP_REVERSE_RSHIFT,
    KS_BINARY_OP_REVERSE_ADD,
    KS_BINARY_OP_REVERSE_SUBTRACT,
    KS_BINARY_OP_REVERSE_MULTIPLY,
    KS_BINARY_OP_REVERSE_MAT_MULTIPLY,
    KS_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    KS_BINARY_OP_REVERSE_TRUE_DIVIDE,
    KS_BINARY_OP_REVERSE_MODULO,
    KS_BINARY_OP_REVERSE_POWER,

    KS_BINARY_OP_NOT_IN,
    KS_BINARY_OP_IS_NOT,
} ks_binary_op_t;

static_assert(KS_BINARY_OP_EXCEPTION_MATCH == 8 && KS_BINARY_OP_INPLACE_POWER == 21);
static_assert(KS_BINARY_OP_OR == 22 && KS_BINARY_OP_POWER == 34 && KS_BINARY_OP_DIVMOD == 35);
static_assert(KS_BINARY_OP_REVERSE_OR == 37 && KS_BINARY_OP_REVERSE_POWER == 49);
static_assert(KS_BINARY_OP_IS_NOT == 51);

typedef enum : uint8_t {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    PRINT_EXC_SUBCLASS = 0x80,
} ks_print_kind_t;

// Type flags.
enum : uint16_t {
    KS_TYPE_FLAG_NONE = 0x0000,
    KS_TYPE_FLAG_HAS_SUBCLASS = 0x0001,
    KS_TYPE_FLAG_SPECIAL_ACCESSORS = 0x0002,
    KS_TYPE_FLAG_IDENTITY_NOT_EQUAL = 0x0004,
    KS_TYPE_FLAG_EQ_ANY_TYPE = 0x0008,
    KS_TYPE_FLAG_HAS_NE_OP = 0x0010,
    KS_TYPE_FLAG_BIND_SELF = 0x0020,
    KS_TYPE_FLAG_NATIVE_FUN = 0x0040,
    KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT = 0x0080,
    KS_TYPE_FLAG_ITER_SLOT_IS_CUSTOM = 0x0100,
    KS_TYPE_FLAG_ITER_IS_STREAM = 0x0180,
    KS_TYPE_FLAG_USER_CLASS = 0x0200,
    KS_TYPE_FLAG_STACK_SLICE_OK = 0x0400,
    KS_TYPE_FLAG_JSON_PRINTABLE = 0x0800,
};

// The iterator buffer: room for an iterator that a for loop builds without allocating.
struct ks_obj_iter_buf_t {
    ks_obj_base_t base;
    ks_obj_t buf[3];
};

struct ks_buffer_info_t {
    void *buf;
    size_t len;
    int typecode;
};
enum : unsigned {
    KS_BUFFER_READ = 1,
    KS_BUFFER_WRITE = 2,
    KS_BUFFER_RW = 3,
    KS_BUFFER_RAISE_IF_UNSUPPORTED = 4,
};

typedef ks_obj_t (*ks_make_new_fun_t)(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args);
typedef void (*ks_print_fun_t)(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);
typedef ks_obj_t (*ks_call_fun_t)(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args);
typedef ks_obj_t (*ks_unary_op_fun_t)(ks_unary_op_t op, ks_obj_t o);
typedef ks_obj_t (*ks_binary_op_fun_t)(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
typedef void (*ks_attr_fun_t)(ks_obj_t self, qstr attr, ks_obj_t *dest);
typedef ks_obj_t (*ks_subscr_fun_t)(ks_obj_t self, ks_obj_t index, ks_obj_t value);
typedef ks_obj_t (*ks_getiter_fun_t)(ks_obj_t self, ks_obj_iter_buf_t *iter_buf);
typedef ks_obj_t (*ks_iternext_fun_t)(ks_obj_t self);
typedef int (*ks_buffer_fun_t)(ks_obj_t obj, ks_buffer_info_t *bufinfo, unsigned flags);

// The iter slot of a type with KS_TYPE_FLAG_ITER_SLOT_IS_CUSTOM.
struct ks_getiter_iternext_custom_t {
    ks_getiter_fun_t getiter;
    ks_iternext_fun_t iternext;
};

// One slot's value; which member is live follows from the slot it sits in.
union ks_slot_t {
    ks_make_new_fun_t make_new;
    ks_print_fun_t print;
    ks_call_fun_t call;
    ks_unary_op_fun_t unary_op;
    ks_binary_op_fun_t binary_op;
    ks_attr_fun_t attr;
    ks_subscr_fun_t subscr;
    ks_getiter_fun_t iter;
    ks_iternext_fun_t iternext;
    const ks_getiter_iternext_custom_t *iter_custom;
    ks_buffer_fun_t buffer;
    const void *protocol;
    const void *parent;
    const ks_obj_dict_t *locals_dict;
};
static_assert(sizeof(ks_slot_t) == sizeof(void *));

// Slot kinds, in the order of the index bytes.
enum ks_slot_kind_t : uint8_t {
    KS_SLOT_MAKE_NEW,
    KS_SLOT_PRINT,
    KS_SLOT_CALL,
    KS_SLOT_UNARY_OP,
    KS_SLOT_BINARY_OP,
    KS_SLOT_ATTR,
    KS_SLOT_SUBSCR,
    KS_SLOT_ITER,
    KS_SLOT_BUFFER,
    KS_SLOT_PROTOCOL,
    KS_SLOT_PARENT,
    KS_SLOT_LOCALS_DICT,
    KS_SLOT_COUNT,
};

// The five words before the slots, shared by the record and its sized form below.
#define KS_OBJ_TYPE_HEAD                                                     \
    ks_obj_base_t base; /* always the type of types */                      \
    uint16_t flags;                                                          \
    uint16_t name; /* qstr */                                                \
    uint8_t slot_index_make_new;                                             \
    uint8_t slot_index_print;                                                \
    uint8_t slot_index_call;                                                 \
    uint8_t slot_index_unary_op;                                             \
    uint8_t slot_index_binary_op;                                            \
    uint8_t slot_index_attr;                                                 \
    uint8_t slot_index_subscr;                                               \
    uint8_t slot_index_iter;                                                 \
    uint8_t slot_index_buffer;                                               \
    uint8_t slot_index_protocol;                                             \
    uint8_t slot_index_parent;                                               \
    uint8_t slot_index_locals_dict;

struct ks_obj_type_t {
    KS_OBJ_TYPE_HEAD
    ks_slot_t slots[];  // only the slots the type has, in the order its definition lists them
};
static_assert(offsetof(ks_obj_type_t, slots) == 20, "the type record's head is five words");

// A constant type record as it is stored: the same head, its slot array sized to the slots
// the definition lists. Compilers accept this as constant data, which they do not for an
// initialised flexible array; the record is reached only as a ks_obj_type_t (below).
template <size_t N>
struct ks_obj_type_record_t {
    KS_OBJ_TYPE_HEAD
    ks_slot_t slots[N];
};
static_assert(offsetof(ks_obj_type_record_t<1>, slots) == offsetof(ks_obj_type_t, slots));
static_assert(sizeof(ks_obj_type_record_t<3>) == sizeof(ks_obj_type_t) + 3 * sizeof(ks_slot_t));

// Slot access: a type has slot `s` when its index byte is non-zero.
#define KS_OBJ_TYPE_HAS_SLOT(t, s) ((t)->slot_index_##s != 0)
#define KS_OBJ_TYPE_GET_SLOT(t, s) ((t)->slots[(t)->slot_index_##s - 1].s)
// The iter slot read as its iternext or custom-record member, per the iteration flags.
#define KS_OBJ_TYPE_GET_ITER_SLOT_AS(t, member) ((t)->slots[(t)->slot_index_iter - 1].member)
#define KS_OBJ_TYPE_GET_SLOT_OR_NULL(t, s) (KS_OBJ_TYPE_HAS_SLOT(t, s) ? KS_OBJ_TYPE_GET_SLOT(t, s) : nullptr)

// ---- constant type definitions ---------------------------------------------------------------
// A slot as a definition lists it: its kind and its value.
struct ks_slot_entry_t {
    ks_slot_kind_t kind;
    ks_slot_t value;
    constexpr operator ks_slot_t() const { return value; }
};

namespace ks_slot {
constexpr ks_slot_entry_t make_new(ks_make_new_fun_t f) { return {KS_SLOT_MAKE_NEW, {.make_new = f}}; }
constexpr ks_slot_entry_t print(ks_print_fun_t f) { return {KS_SLOT_PRINT, {.print = f}}; }
constexpr ks_slot_entry_t call(ks_call_fun_t f) { return {KS_SLOT_CALL, {.call = f}}; }
constexpr ks_slot_entry_t unary_op(ks_unary_op_fun_t f) { return {KS_SLOT_UNARY_OP, {.unary_op = f}}; }
constexpr ks_slot_entry_t binary_op(ks_binary_op_fun_t f) { return {KS_SLOT_BINARY_OP, {.binary_op = f}}; }
constexpr ks_slot_entry_t attr(ks_attr_fun_t f) { return {KS_SLOT_ATTR, {.attr = f}}; }
constexpr ks_slot_entry_t subscr(ks_subscr_fun_t f) { return {KS_SLOT_SUBSCR, {.subscr = f}}; }
constexpr ks_slot_entry_t iter(ks_getiter_fun_t f) { return {KS_SLOT_ITER, {.iter = f}}; }
constexpr ks_slot_entry_t iternext(ks_iternext_fun_t f) { return {KS_SLOT_ITER, {.iternext = f}}; }
constexpr ks_slot_entry_t iter_custom(const ks_getiter_iternext_custom_t *c) { return {KS_SLOT_ITER, {.iter_custom = c}}; }
constexpr ks_slot_entry_t buffer(ks_buffer_fun_t f) { return {KS_SLOT_BUFFER, {.buffer = f}}; }
constexpr ks_slot_entry_t protocol(const void *p) { return {KS_SLOT_PROTOCOL, {.protocol = p}}; }
constexpr ks_slot_entry_t parent(const void *p) { return {KS_SLOT_PARENT, {.parent = p}}; }
constexpr ks_slot_entry_t locals_dict(const ks_obj_dict_t *d) { return {KS_SLOT_LOCALS_DICT, {.locals_dict = d}}; }

// The index byte of `kind` for a definition listing `slots`: its position plus one, or 0.
constexpr uint8_t index_of(ks_slot_kind_t kind, std::initializer_list<ks_slot_entry_t> slots) {
    uint8_t i = 0, found = 0;
    for (const ks_slot_entry_t &s : slots) {
        ++i;
        if (s.kind == kind) {
            found = found ? 0xFF : i;  // a slot listed twice is refused below
        }
    }
    return found;
}

constexpr size_t count(std::initializer_list<ks_slot_entry_t> slots) { return slots.size(); }

constexpr bool each_listed_once(std::initializer_list<ks_slot_entry_t> slots) {
    for (int k = 0; k < KS_SLOT_COUNT; k++) {
        if (index_of(ks_slot_kind_t(k), slots) == 0xFF) {
            return false;
        }
    }
    return true;
}
}  // namespace ks_slot

extern const ks_obj_type_t ks_type_type;

// Defines a constant type record `sym` from its name, flags and the slots it has, e.g.
//   KS_DEFINE_CONST_OBJ_TYPE(ks_type_bool, KS_QSTR_bool, KS_TYPE_FLAG_EQ_ANY_TYPE,
//       ks_slot::make_new(bool_make_new), ks_slot::print(bool_print));
// The storage is a sized record under the assembler name qln_type_record_<sym>; `sym` is
// the ks_obj_type_t every declaration names, an alias of that storage.
#define KS_DEFINE_CONST_OBJ_TYPE(sym, name_, flags_, ...)                                         \
    static_assert(ks_slot::each_listed_once({__VA_ARGS__}), #sym " lists a slot twice");          \
    [[maybe_unused]] constinit const ks_obj_type_record_t<ks_slot::count({__VA_ARGS__})>          \
        sym##_record __asm__("qln_type_record_" #sym) = {                                         \
        {&ks_type_type}, (flags_), (name_),                                                       \
        ks_slot::index_of(KS_SLOT_MAKE_NEW, {__VA_ARGS__}),                                       \
        ks_slot::index_of(KS_SLOT_PRINT, {__VA_ARGS__}),                                          \
        ks_slot::index_of(KS_SLOT_CALL, {__VA_ARGS__}),                                           \
        ks_slot::index_of(KS_SLOT_UNARY_OP, {__VA_ARGS__}),                                       \
        ks_slot::index_of(KS_SLOT_BINARY_OP, {__VA_ARGS__}),                                      \
        ks_slot::index_of(KS_SLOT_ATTR, {__VA_ARGS__}),                                           \
        ks_slot::index_of(KS_SLOT_SUBSCR, {__VA_ARGS__}),                                         \
        ks_slot::index_of(KS_SLOT_ITER, {__VA_ARGS__}),                                           \
        ks_slot::index_of(KS_SLOT_BUFFER, {__VA_ARGS__}),                                         \
        ks_slot::index_of(KS_SLOT_PROTOCOL, {__VA_ARGS__}),                                       \
        ks_slot::index_of(KS_SLOT_PARENT, {__VA_ARGS__}),                                         \
        ks_slot::index_of(KS_SLOT_LOCALS_DICT, {__VA_ARGS__}),                                    \
        {__VA_ARGS__}};                                                                           \
    extern const ks_obj_type_t sym __attribute__((alias("qln_type_record_" #sym)))

// A type record with no slots at all: only the fixed head.
#define KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(sym, name_, flags_) \
    constinit const ks_obj_type_t sym = {{&ks_type_type}, (flags_), (name_), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}

// ---- built-in types and constants of the object layer ---------------------------------------
extern const ks_obj_type_t ks_type_object;
extern const ks_obj_type_t ks_type_NoneType;
extern const ks_obj_type_t ks_type_bool;
extern const ks_obj_type_t ks_type_int;
extern const ks_obj_type_t ks_type_float;
extern const ks_obj_type_t ks_type_complex;
extern const ks_obj_type_t ks_type_str;
extern const ks_obj_type_t ks_type_bytes;
extern const ks_obj_type_t ks_type_tuple;
extern const ks_obj_type_t ks_type_list;
extern const ks_obj_type_t ks_type_singleton;
extern const ks_obj_type_t ks_type_iterator;

// Ellipsis and NotImplemented: an object with a name, printed as that name.
struct ks_obj_singleton_t {
    ks_obj_base_t base;
    qstr name;
};
extern const ks_obj_singleton_t ks_const_ellipsis_obj;
extern const ks_obj_singleton_t ks_const_notimplemented_obj;

// The empty tuple lives in flash; every empty tuple result is this one object.
struct ks_obj_empty_tuple_t {
    ks_obj_base_t base;
    size_t len;
};
extern const ks_obj_empty_tuple_t ks_const_empty_tuple_obj;

#define ks_const_ellipsis (KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj))
#define ks_const_notimplemented (KS_OBJ_FROM_PTR(&ks_const_notimplemented_obj))
#define ks_const_empty_tuple (KS_OBJ_FROM_PTR(&ks_const_empty_tuple_obj))

// ---- type tests ------------------------------------------------------------------------------
const ks_obj_type_t *ks_obj_get_type(ks_obj_t o);
const char *ks_obj_get_type_str(ks_obj_t o);
qstr ks_obj_get_type_qstr(ks_obj_t o);

inline bool ks_obj_is_exact_type(ks_obj_t o, const ks_obj_type_t *t) {
    return ks_obj_is_obj(o) && o != KS_OBJ_NULL && KS_OBJ_TO_PTR<ks_obj_base_t>(o)->type == t;
}
// Interned strings count as str wherever a str test is made.
inline bool ks_obj_is_str(ks_obj_t o) { return ks_obj_is_qstr(o) || ks_obj_is_exact_type(o, &ks_type_str); }
inline bool ks_obj_is_int(ks_obj_t o) { return ks_obj_is_small_int(o) || ks_obj_is_exact_type(o, &ks_type_int); }

// ---- generic operations -------------------------------------------------------------------------
bool ks_obj_is_true(ks_obj_t o);
bool ks_obj_equal(ks_obj_t a, ks_obj_t b);
ks_obj_t ks_obj_equal_not_equal(ks_binary_op_t op, ks_obj_t a, ks_obj_t b);
bool ks_obj_is_callable(ks_obj_t o);
ks_obj_t ks_obj_len_maybe(ks_obj_t o);
ks_obj_t ks_obj_len(ks_obj_t o);
bool ks_obj_get_int_maybe(ks_obj_t o, ks_int_t *value);
ks_int_t ks_obj_get_int(ks_obj_t o);
ks_int_t ks_obj_get_int_truncated(ks_obj_t o);
bool ks_obj_get_float_maybe(ks_obj_t o, ks_float_t *value);
ks_float_t ks_obj_get_float(ks_obj_t o);
bool ks_obj_get_complex_maybe(ks_obj_t o, ks_float_t *real, ks_float_t *imag);
void ks_obj_get_complex(ks_obj_t o, ks_float_t *real, ks_float_t *imag);
void ks_obj_get_array(ks_obj_t o, size_t *len, ks_obj_t **items);
void ks_obj_get_array_fixed_n(ks_obj_t o, size_t n, ks_obj_t **items);
size_t ks_get_index(const ks_obj_type_t *type, size_t len, ks_obj_t index, bool is_slice);
ks_obj_t ks_obj_subscr(ks_obj_t o, ks_obj_t index, ks_obj_t value);
ks_obj_t ks_obj_generic_subscript_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf);
bool ks_get_buffer(ks_obj_t o, ks_buffer_info_t *info, unsigned flags);
void ks_get_buffer_raise(ks_obj_t o, ks_buffer_info_t *info, unsigned flags);
void ks_obj_print_helper(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);
void ks_obj_print(ks_obj_t o, ks_print_kind_t kind);
ks_obj_t ks_obj_id(ks_obj_t o);
ks_obj_t ks_identity(ks_obj_t o);
const void *ks_proto_get(uint16_t name, ks_obj_t o);
const void *ks_proto_get_or_throw(uint16_t name, ks_obj_t o);

// New heap objects with their type set (the heap raises MemoryError when full).
void *ks_obj_malloc_helper(size_t num_bytes, const ks_obj_type_t *type);
void *ks_obj_malloc_with_finaliser_helper(size_t num_bytes, const ks_obj_type_t *type);
template <typename T>
inline T *ks_obj_malloc(const ks_obj_type_t *type) {
    return static_cast<T *>(ks_obj_malloc_helper(sizeof(T), type));
}
template <typename T>
inline T *ks_obj_malloc_var(size_t extra_bytes, const ks_obj_type_t *type) {
    return static_cast<T *>(ks_obj_malloc_helper(sizeof(T) + extra_bytes, type));
}
