// array.array, bytearray and memoryview: construction, element and slice access, the
// operators, iteration, the buffer slot and the methods (see py/objarray.h).
//
// Storage is never read through a pointer fetched before something that can run Python
// code (an __int__ of a value, a slice bound's __index__, an iterator): every access takes
// the storage afresh from its owner just before it reads or writes, and a value is
// converted into a scratch element before the storage is fetched. A memoryview asks its
// object for the storage at every access and refuses (IndexError) when the object no
// longer holds the view's elements, so it can never reach released storage.
#include "py/objarray.h"

#include "py/misc.h"

#include <string.h>

#include "py/malloc.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/sequence.h"

// ---- element codes and storage ------------------------------------------------------------------------

static ks_obj_array_t *as_array(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_array_t>(o); }
static bool is_view(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_memoryview); }
// A view keeps its writable flag in the same field as its element code, so the code must be read
// through this mask and not from typecode directly.
static char code_of(const ks_obj_array_t *a) { return char(a->typecode & 0x7F); }
static size_t size_of(char code) { return ks_binary_get_size('@', code, nullptr); }

[[noreturn]] static void raise_bad_typecode(void) { ks_raise_ValueError(KS_ERROR_TEXT("bad typecode")); }
[[noreturn]] static void raise_incompatible(void) { ks_raise_ValueError(KS_ERROR_TEXT("lhs and rhs should be compatible")); }
[[noreturn]] static void raise_out_of_range(void) {
    ks_raise_IndexError_varg(KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_index));
}

// The elements of an array, bytearray or view as they are now.
struct elements_t {
    uint8_t *items;
    // Counted in elements; the byte length is len * size.
    size_t len;
    char code;
    size_t size;
};

// A view's elements: through its object's buffer, which must still hold all of them.
static uint8_t *view_items(const ks_obj_memoryview_t *v, size_t size) {
    // In a view the free field is not spare room but the offset of its first element, counted in
    // elements: free 3 with 4-byte elements starts 12 bytes in.
    size_t offset_bytes = v->array.free * size;
    // A view made over a bare pointer has no object to ask, so there is no length to check
    // against: whoever made it must keep that memory alive and large enough.
    if (v->obj == KS_OBJ_NULL) {
        return static_cast<uint8_t *>(v->array.items) + offset_bytes;
    }
    ks_buffer_info_t info;
    ks_get_buffer_raise(v->obj, &info, KS_BUFFER_READ);
    // The offset is compared first so that the subtraction cannot wrap, and dividing avoids a
    // product that could overflow. With a 10-byte buffer, offset 4 and 2-byte elements, (10 - 4) /
    // 2 leaves room for 3: a view of 3 passes and one of 4 raises.
    if (info.len < offset_bytes || (info.len - offset_bytes) / size < v->array.len) {
        raise_out_of_range();
    }
    return static_cast<uint8_t *>(info.buf) + offset_bytes;
}

// For a view this can raise, since view_items checks the object again. The result is a snapshot: a
// later resize of the owner leaves items stale, so callers take it again after such a step. For an
// empty array items may be null.
static elements_t elements(ks_obj_t o) {
    ks_obj_array_t *a = as_array(o);
    char code = code_of(a);
    size_t size = size_of(code);
    uint8_t *items = is_view(o) ? view_items(KS_OBJ_TO_PTR<ks_obj_memoryview_t>(o), size)
                                : static_cast<uint8_t *>(a->items);
    return {items, a->len, code, size};
}

// Storage for exactly n elements; the array's contents up to min(len, n) stay.
static void resize_storage(ks_obj_array_t *a, size_t n) {
    size_t bytes = m_array_bytes(n, size_of(code_of(a)));
    // An array created empty has no storage yet, so its first growth allocates instead of
    // reallocating.
    a->items = a->items == nullptr ? m_malloc_unscanned(bytes) : m_realloc(a->items, bytes);
}

// The spare count, which must fit its 24 bits: beyond them the spare room is given back.
static void set_free(ks_obj_array_t *a, size_t spare) {
    if (spare > KS_MEMORYVIEW_MAX_OFFSET) {
        resize_storage(a, a->len);
        spare = 0;
    }
    a->free = spare;
}

ks_obj_t ks_obj_new_array(char typecode, size_t n) {
    // The size lookup lets 'x' through, so it has to be refused by name.
    if (typecode == 'x') {
        raise_bad_typecode();
    }
    size_t bytes = m_array_bytes(n, size_of(typecode));
    // The code alone decides the Python type of the result, which is why slices, sums and repeats
    // of a bytearray come out as bytearrays without a case of their own.
    const ks_obj_type_t *type = typecode == KS_BYTEARRAY_TYPECODE ? &ks_type_bytearray : &ks_type_array;
    // With no elements there is no allocation and items stays null, a state resize_storage
    // expects.
    void *items = bytes > 0 ? m_malloc_unscanned(bytes) : nullptr;  // zeroed
    ks_obj_array_t *a = ks_obj_malloc<ks_obj_array_t>(type);
    a->typecode = uint8_t(typecode);
    a->free = 0;
    a->len = n;
    a->items = items;
    return KS_OBJ_FROM_PTR(a);
}

ks_obj_t ks_obj_new_bytearray_of_zeros(size_t n) { return ks_obj_new_array(KS_BYTEARRAY_TYPECODE, n); }

ks_obj_t ks_obj_new_bytearray(size_t n, const void *data) {
    ks_obj_t o = ks_obj_new_array(KS_BYTEARRAY_TYPECODE, n);
    if (n > 0) {
        ks_copy_bytes(as_array(o)->items, data, n);
    }
    return o;
}

ks_obj_t ks_obj_new_bytearray_by_ref(size_t n, void *data) {
    ks_obj_array_t *a = ks_obj_malloc<ks_obj_array_t>(&ks_type_bytearray);
    a->typecode = uint8_t(KS_BYTEARRAY_TYPECODE);
    // Nothing is known of the memory past n, so no spare is claimed and an append has to resize
    // before it writes. The data itself is used in place, not copied.
    a->free = 0;
    a->len = n;
    a->items = data;
    return KS_OBJ_FROM_PTR(a);
}

// Offset and n count elements, and typecode carries the writable flag along with the code. When
// obj is set, the elements are found through obj at each access and items is not consulted.
static ks_obj_memoryview_t *new_view(size_t typecode, size_t offset, size_t n, void *items, ks_obj_t obj) {
    // The offset goes into the 24-bit field that arrays use for their spare count; a larger value
    // would be cut off and the view would point at the wrong elements.
    if (offset > KS_MEMORYVIEW_MAX_OFFSET) {
        ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("memoryview offset too large"));
    }
    ks_obj_memoryview_t *v = ks_obj_malloc<ks_obj_memoryview_t>(&ks_type_memoryview);
    v->array.typecode = typecode;
    v->array.free = offset;
    v->array.len = n;
    v->array.items = items;
    v->obj = obj;
    return v;
}

ks_obj_t ks_obj_new_memoryview(char typecode, size_t n, void *items) {
    size_of(char(typecode & 0x7F));  // ValueError for an unknown code
    // The cast through uint8_t keeps a set top bit from being sign-extended into size_t where char
    // is signed.
    return KS_OBJ_FROM_PTR(new_view(uint8_t(typecode), 0, n, items, KS_OBJ_NULL));
}

// ---- element values -----------------------------------------------------------------------------------

// A value converted into one element's bytes before any storage is fetched.
struct scratch_elem_t {
    // Room for the widest element, such as an 8-byte double under 'd'.
    uint8_t bytes[8];
};

static scratch_elem_t convert_value(char code, ks_obj_t value) {
    scratch_elem_t e = {};
    // The scratch bytes serve as a one-element array, hence index 0. If the conversion raises, no
    // container has been touched yet.
    ks_binary_set_val_array(code, e.bytes, 0, value);
    return e;
}

// Appends one already converted element.
static void append_elem(ks_obj_array_t *a, const scratch_elem_t *e) {
    size_t size = size_of(code_of(a));
    // Growing by eight elements at a time spares a reallocation on most appends. From len 3 and
    // free 0 the storage becomes 11 elements, and after the append len is 4 and free is 7.
    if (a->free == 0) {
        constexpr size_t APPEND_SPARE = 8;
        resize_storage(a, a->len + APPEND_SPARE);
        // The whole new tail is cleared, so the spare elements do not hold leftover heap contents.
        memset(static_cast<uint8_t *>(a->items) + a->len * size, 0, APPEND_SPARE * size);
        a->free = APPEND_SPARE;
    }
    ks_copy_bytes(static_cast<uint8_t *>(a->items) + a->len * size, e->bytes, size);
    // len + free is the capacity, so the two move in opposite directions here.
    a->len++;
    a->free--;
}

static void append_value(ks_obj_t self, ks_obj_t value) {
    ks_obj_array_t *a = as_array(self);
    // The conversion may run code that appends to this very array. That is harmless because a
    // points at the object and not at its storage, and append_elem reads items, len and free only
    // afterwards.
    scratch_elem_t e = convert_value(code_of(a), value);
    append_elem(a, &e);
}

// ---- construction ---------------------------------------------------------------------------------------

// Fills a new array from the initializer: raw bytes from a buffer (for a bytearray, or
// from bytes and bytearray), otherwise its items.
static ks_obj_t array_from_initializer(char code, ks_obj_t init) {
    ks_buffer_info_t info;
    // The raw path reinterprets bytes, the other converts values: with 2-byte elements, four bytes
    // in a bytes object make two elements, while a list of four integers makes four. An array
    // given to array() is not raw, so its values are converted to the new code.
    bool raw = code == KS_BYTEARRAY_TYPECODE || ks_obj_is_exact_type(init, &ks_type_bytes) ||
               ks_obj_is_exact_type(init, &ks_type_bytearray);
    if (raw && ks_get_buffer(init, &info, KS_BUFFER_READ)) {
        size_t size = size_of(code);
        // A partial element is an error here, unlike in extend and +: 5 bytes for 2-byte elements
        // leave a remainder of 1 and raise.
        if (info.len % size != 0) {
            ks_raise_ValueError(KS_ERROR_TEXT("bytes length not a multiple of item size"));
        }
        ks_obj_t o = ks_obj_new_array(code, info.len / size);
        ks_get_buffer_raise(init, &info, KS_BUFFER_READ);  // afresh after the allocation
        ks_copy_bytes(as_array(o)->items, info.buf, as_array(o)->len * size);
        return o;
    }
    // The length is only a hint used to size the storage in advance. An object that has none
    // yields null and the array starts empty.
    ks_obj_t len_obj = ks_obj_len_maybe(init);
    ks_obj_iter_buf_t iter_buf;
    // The iterator may be built inside iter_buf, so that buffer has to live in this frame until
    // the loop is done.
    ks_obj_t iter = ks_getiter(init, &iter_buf);
    size_t n = len_obj != KS_OBJ_NULL ? size_t(KS_OBJ_SMALL_INT_VALUE(len_obj)) : 0;
    ks_obj_t o = ks_obj_new_array(code, n);
    ks_obj_array_t *a = as_array(o);
    size_t i = 0;
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION; i++) {
        scratch_elem_t e = convert_value(code, item);
        // Once i reaches len, each append raises len by one and i follows, so the rest of the
        // items also go to the append branch. With a stated length of 2, the third item has i = 2
        // and len = 2 and is appended, making len 3.
        if (i < a->len) {
            ks_copy_bytes(static_cast<uint8_t *>(a->items) + i * size_of(code), e.bytes, size_of(code));
        } else {
            append_elem(a, &e);  // more items than the length said
        }
    }
    return o;
}

// array(code[, initializer]).
static ks_obj_t array_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 2, false);
    char code = ks_obj_str_get_str(args[0])[0];
    // Checked before the initializer is touched, so an unknown code raises without running any
    // iterator.
    size_of(code);  // ValueError for an unknown code; 'x' is refused by ks_obj_new_array
    return n_args == 1 ? ks_obj_new_array(code, 0) : array_from_initializer(code, args[1]);
}

// bytearray(), bytearray(n), bytearray(source[, encoding[, errors]]).
static ks_obj_t bytearray_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return ks_obj_new_bytearray_of_zeros(0);
    }
    // Integers are taken first because they mean a count of zero bytes, not contents.
    if (ks_obj_is_int(args[0])) {
        if (n_args != 1) {
            ks_raise_TypeError(KS_ERROR_TEXT("wrong number of arguments"));
        }
        ks_int_t n = ks_obj_get_int(args[0]);
        if (n < 0) {
            m_malloc_fail(size_t(n));  // the count as an unsigned size: always refused
        }
        return ks_obj_new_bytearray_of_zeros(size_t(n));
    }
    if (ks_obj_is_str(args[0]) && n_args == 1) {
        ks_raise_TypeError(KS_ERROR_TEXT("string argument without an encoding"));
    }
    return array_from_initializer(KS_BYTEARRAY_TYPECODE, args[0]);
}

// memoryview(obj): a view of obj's buffer, writable when obj's buffer is.
static ks_obj_t memoryview_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_obj_t obj = args[0];
    ks_buffer_info_t info;
    // This request has to succeed, as it supplies the code and length; the write request further
    // down may fail and only decides the flag.
    ks_get_buffer_raise(obj, &info, KS_BUFFER_READ);
    if (is_view(obj)) {
        // Both describe the same elements of the same object.
        const ks_obj_memoryview_t *inner = KS_OBJ_TO_PTR<ks_obj_memoryview_t>(obj);
        // Copying the inner view's fields, instead of viewing the view, keeps every chain one
        // level deep and carries over its offset and writable flag.
        return KS_OBJ_FROM_PTR(new_view(inner->array.typecode, inner->array.free, inner->array.len,
                                        inner->array.items, inner->obj));
    }
    // Saved now because the write request reuses info.
    char code = char(info.typecode);
    size_t typecode = uint8_t(code);
    if (ks_get_buffer(obj, &info, KS_BUFFER_WRITE)) {
        typecode |= KS_MEMORYVIEW_WRITABLE;
    }
    // info.len is in bytes: three 2-byte elements report 6, and 6 / 2 gives the view its length of
    // 3. items is null because the storage is looked up through obj.
    return KS_OBJ_FROM_PTR(new_view(typecode, 0, info.len / size_of(code), nullptr, obj));
}

// ---- printing -------------------------------------------------------------------------------------------

static void array_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_obj_array_t *a = as_array(self);
    if (code_of(a) == KS_BYTEARRAY_TYPECODE) {
        // The bytes repr of the contents, through a bytes object on the stack.
        ks_obj_str_t bytes = {{&ks_type_bytes}, 0, a->len, static_cast<const uint8_t *>(a->items)};
        ks_print_str(print, "bytearray(");
        // The temporary bytes object borrows the array's storage and must not outlive this call.
        ks_obj_print_helper(print, KS_OBJ_FROM_PTR(&bytes), PRINT_REPR);
        ks_print_str(print, ")");
        return;
    }
    // An empty array prints without a list, as array('H'); otherwise the elements follow in
    // brackets, as array('H', [1, 2]).
    ks_printf(print, "array('%c'", code_of(a));
    // Element reprs never run Python code, but the length is read afresh all the same.
    for (size_t i = 0; i < as_array(self)->len; i++) {
        ks_print_str(print, i == 0 ? ", [" : ", ");
        ks_obj_print_helper(print, ks_binary_get_val_array(code_of(a), a->items, i), PRINT_REPR);
    }
    ks_print_str(print, a->len > 0 ? "])" : ")");
}

// ---- subscripts --------------------------------------------------------------------------------------------

// The source of a slice store: its elements, copied aside when they lie in `dest`'s
// storage (a view of the same object), so that moving dest's tail cannot change them.
static elements_t slice_source(ks_obj_t value, size_t dest_size, const ks_obj_array_t *dest, bool *copied) {
    // For a bytes source the code field stays unset; the callers use only items and len.
    elements_t src;
    if (ks_obj_is_exact_type(value, &ks_type_array) || ks_obj_is_exact_type(value, &ks_type_bytearray) ||
        is_view(value)) {
        src = elements(value);
        // Only the element sizes have to agree, since the bytes are copied unconverted: 'b'
        // elements may be stored into a 'B' array.
        if (src.size != dest_size) {
            raise_incompatible();
        }
    } else if (ks_obj_is_exact_type(value, &ks_type_bytes)) {
        if (dest_size != 1) {
            raise_incompatible();
        }
        size_t len;
        src.items = const_cast<uint8_t *>(ks_obj_str_get_data(value, &len));
        src.len = len;
        src.size = 1;
    } else {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("array/bytes required on right side"));
    }
    *copied = false;
    const uint8_t *lo = static_cast<const uint8_t *>(dest->items);
    // An array's spare room counts as part of the destination because growth writes into it: len 4
    // and free 2 with 2-byte elements cover 12 bytes. A view's free is an offset and must be left
    // out.
    const uint8_t *hi = lo + (dest->len + (is_view(KS_OBJ_FROM_PTR(dest)) ? 0 : dest->free)) * dest_size;
    size_t bytes = src.len * src.size;
    // Two half-open ranges overlap when each begins before the other ends. An empty source has
    // nothing to protect.
    if (bytes > 0 && src.items < hi && src.items + bytes > lo) {
        uint8_t *copy = static_cast<uint8_t *>(m_malloc_unscanned(bytes));
        ks_copy_bytes(copy, src.items, bytes);
        src.items = copy;
        *copied = true;
    }
    return src;
}

// a[s:t] = value for an array or bytearray: the storage grows or shrinks to fit.
static void array_store_slice(ks_obj_t self, const ks_bound_slice_t *b, ks_obj_t value) {
    ks_obj_array_t *a = as_array(self);
    size_t size = size_of(code_of(a));
    bool copied;
    elements_t src = slice_source(value, size, a, &copied);
    size_t s = size_t(b->start), t = size_t(b->stop), m = src.len;
    size_t tail = a->len - t;
    // Growing example: with len 5, a[1:2] = three items gives grow 2 and a tail of 3. The tail
    // moves from index 2 to 4, the items fill 1 to 3, and len becomes 7.
    if (m > t - s) {
        size_t grow = m - (t - s);
        if (a->free < grow) {
            resize_storage(a, a->len + grow);
            // The storage now fits the new length exactly; free briefly holds grow so that the
            // shared subtraction below brings it to 0.
            a->free = grow;
        }
        uint8_t *items = static_cast<uint8_t *>(a->items);
        // The tail has to move before the new items are written, or they would overwrite its first
        // elements.
        ks_move_bytes(items + (s + m) * size, items + t * size, tail * size);
        ks_copy_bytes(items + s * size, src.items, m * size);
        a->free -= grow;
        a->len += grow;
    } else {
        // Shrinking example: with len 6, a[1:4] = one item gives shrink 2 and a tail of 2, which
        // moves from index 4 to 2, and len becomes 4. Equal lengths also come here, with shrink 0.
        size_t shrink = (t - s) - m;
        uint8_t *items = static_cast<uint8_t *>(a->items);
        // Writing first is fine in this branch: there are no more new items than replaced ones, so
        // they cannot reach the tail.
        ks_copy_bytes(items + s * size, src.items, m * size);
        ks_move_bytes(items + (s + m) * size, items + t * size, tail * size);
        // len is lowered before set_free, which may cut the storage down to it.
        a->len -= shrink;
        set_free(a, a->free + shrink);
    }
    if (copied) {
        m_free(src.items);
    }
}

// v[s:t] = value for a writable view: same length, written in place.
static void view_store_slice(ks_obj_t self, const ks_bound_slice_t *b, ks_obj_t value) {
    elements_t dest = elements(self);
    bool copied;
    // A stand-alone header describing the view's own window, so that slice_source can test for
    // overlap. The memoryview type keeps its free field out of the range; it is not a full view
    // and has no obj to follow.
    ks_obj_array_t header = {{&ks_type_memoryview}, 0, 0, dest.len, dest.items};
    elements_t src = slice_source(value, dest.size, &header, &copied);
    size_t s = size_t(b->start), t = size_t(b->stop);
    // A view cannot resize the storage it looks at, so a source of another length is refused
    // before anything is written.
    if (src.len != t - s) {
        raise_incompatible();
    }
    dest = elements(self);  // afresh: taking the source may have run code
    ks_move_bytes(dest.items + s * dest.size, src.items, src.len * dest.size);
}

static ks_obj_t load_slice(ks_obj_t self, const ks_bound_slice_t *b) {
    ks_obj_array_t *a = as_array(self);
    size_t n = size_t(b->stop - b->start);
    // Slicing a view shares the storage and only adjusts offset and length, whereas slicing an
    // array or bytearray copies the elements.
    if (is_view(self)) {
        const ks_obj_memoryview_t *v = KS_OBJ_TO_PTR<ks_obj_memoryview_t>(self);
        // Written as a subtraction so that the sum cannot wrap; new_view keeps free within the
        // limit, so the right side is never negative.
        if (size_t(b->start) > KS_MEMORYVIEW_MAX_OFFSET - a->free) {
            ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("memoryview offset too large"));
        }
        // Offsets add up: slicing [2:5] from a view at offset 4 gives offset 6 and length 3.
        // Passing typecode whole keeps the writable flag.
        return KS_OBJ_FROM_PTR(new_view(a->typecode, a->free + size_t(b->start), n, a->items, v->obj));
    }
    ks_obj_t copy = ks_obj_new_array(code_of(a), n);
    elements_t src = elements(self);
    ks_copy_bytes(as_array(copy)->items, src.items + size_t(b->start) * src.size, n * src.size);
    return copy;
}

// Also answers for arrays and bytearrays, which are writable in every case, so callers need not
// tell the types apart.
static bool view_writable(ks_obj_t self) {
    return !is_view(self) || (as_array(self)->typecode & KS_MEMORYVIEW_WRITABLE) != 0;
}

// Bounds taken for the length now, checked again against the length after everything
// that may have run code.
static void check_still_inside(ks_obj_t self, size_t end) {
    if (end > as_array(self)->len) {
        raise_out_of_range();
    }
}

static ks_obj_t subscr_slice(ks_obj_t self, ks_obj_t index, ks_obj_t value) {
    ks_bound_slice_t b;
    // Turning the slice into bounds may call __index__ on them, which can shorten the array after
    // its length was passed in; hence the check that follows.
    if (!ks_seq_get_fast_slice_indexes(as_array(self)->len, index, &b)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
    }
    check_still_inside(self, size_t(b.stop));
    if (value == KS_OBJ_SENTINEL) {
        return load_slice(self, &b);
    }
    if (!view_writable(self)) {
        // Null tells the caller that the operation is not supported; the same answer is given for
        // a single element of a read-only view.
        return KS_OBJ_NULL;
    }
    if (is_view(self)) {
        view_store_slice(self, &b, value);
    } else {
        array_store_slice(self, &b, value);
    }
    return ks_const_none;
}

// One slot serves three operations, told apart by value: null deletes, the sentinel loads, and
// anything else is stored.
static ks_obj_t array_subscr(ks_obj_t self, ks_obj_t index, ks_obj_t value) {
    if (value == KS_OBJ_NULL) {
        return KS_OBJ_NULL;  // no deletion
    }
    if (ks_obj_is_exact_type(index, &ks_type_slice)) {
        return subscr_slice(self, index, value);
    }
    const ks_obj_type_t *type = ks_obj_get_type(self);
    size_t i = ks_get_index(type, as_array(self)->len, index, false);
    char code = code_of(as_array(self));
    if (value == KS_OBJ_SENTINEL) {
        elements_t e = elements(self);
        return ks_binary_get_val_array(code, e.items, i);
    }
    if (!view_writable(self)) {
        return KS_OBJ_NULL;
    }
    // Conversion comes first because it may run code that shortens the array. The index is then
    // checked again, i + 1 being the exclusive end, and only after that is the storage fetched.
    scratch_elem_t conv = convert_value(code, value);
    check_still_inside(self, i + 1);
    elements_t e = elements(self);
    ks_copy_bytes(e.items + i * e.size, conv.bytes, e.size);
    return ks_const_none;
}

// ---- operators ----------------------------------------------------------------------------------------------

static ks_obj_t array_unary_op(ks_unary_op_t op, ks_obj_t self) {
    size_t len = as_array(self)->len;
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(len != 0);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(len));
        default: return KS_OBJ_NULL;  // unhashable
    }
}

// A comparison code: the bytearray's counts as 'B'; upper case is unsigned.
static char comparison_code(int code, bool *is_unsigned) {
    if (code == KS_BYTEARRAY_TYPECODE) {
        code = 'B';
    }
    *is_unsigned = code >= 'A' && code <= 'Z';
    // Folding case lets codes of one width match whatever their sign: 'H' gives 'h' and unsigned,
    // 'h' gives 'h' and signed, and a bytearray gives 'b' and unsigned.
    return char(*is_unsigned ? code - 'A' + 'a' : code);
}

static ks_obj_t compare(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_buffer_info_t rinfo;
    // Something without a buffer compares as False instead of raising.
    if (!ks_get_buffer(rhs, &rinfo, KS_BUFFER_READ)) {
        return ks_const_false;
    }
    elements_t l = elements(lhs);
    bool l_unsigned, r_unsigned;
    char lc = comparison_code(l.code, &l_unsigned), rc = comparison_code(rinfo.typecode, &r_unsigned);
    // The comparison works on raw bytes, which does not suit every code. Among floats 0.0 and -0.0
    // are equal but differ in their bytes, and a NaN would equal itself. For order, a signed -1 is
    // the byte 0xFF and would sort above 1.
    if (lc != rc || lc == 'f' || lc == 'd' || (op != KS_BINARY_OP_EQUAL && !l_unsigned)) {
        ks_raise_NotImplementedError(nullptr);
    }
    return ks_obj_new_bool(ks_seq_cmp_bytes(op, l.items, l.len * l.size, static_cast<const uint8_t *>(rinfo.buf),
                                            rinfo.len));
}

// self + buffer: the buffer's bytes as whole elements of self's size.
static ks_obj_t concat(ks_obj_t lhs, ks_obj_t rhs) {
    ks_buffer_info_t rinfo;
    ks_get_buffer_raise(rhs, &rinfo, KS_BUFFER_READ | KS_BUFFER_RAISE_IF_UNSUPPORTED);
    elements_t l = elements(lhs);
    // Rounds down, so trailing bytes that do not fill an element are dropped: 5 bytes added to
    // 2-byte elements give 2 more.
    size_t r_count = rinfo.len / l.size;
    // The result takes its type and code from the left operand alone.
    ks_obj_t result = ks_obj_new_array(l.code, l.len + r_count);
    l = elements(lhs);  // afresh after the allocation
    ks_get_buffer_raise(rhs, &rinfo, KS_BUFFER_READ);
    uint8_t *out = static_cast<uint8_t *>(as_array(result)->items);
    ks_copy_bytes(out, l.items, l.len * l.size);
    ks_copy_bytes(out + l.len * l.size, rinfo.buf, r_count * l.size);
    return result;
}

// The repetition count of `*`: an integer, negative counting as none.
static bool repeat_count(ks_obj_t rhs, size_t *times) {
    if (!ks_obj_is_int(rhs)) {
        return false;
    }
    ks_int_t n = ks_obj_get_int(rhs);
    *times = n < 0 ? 0 : size_t(n);
    return true;
}

// A view may come here too. The result is then a new array or bytearray, chosen by the view's
// code, and not another view.
static ks_obj_t repeat(ks_obj_t lhs, size_t times) {
    elements_t l = elements(lhs);
    size_t n = ks_seq_multiply_len(l.len, times);
    ks_obj_t result = ks_obj_new_array(l.code, n);
    l = elements(lhs);
    ks_seq_multiply(l.items, l.size, l.len, times, as_array(result)->items);
    return result;
}

// a *= n in place for an array or bytearray: storage of exactly the new length.
static ks_obj_t repeat_in_place(ks_obj_t lhs, size_t times) {
    ks_obj_array_t *a = as_array(lhs);
    size_t len = a->len, size = size_of(code_of(a));
    size_t n = ks_seq_multiply_len(len, times);
    // The resize keeps the original elements at the front, so the loop starts with the second
    // copy. Two elements times 3 give n = 6, with copies written at 2 and 4. A count of 0 leaves
    // the loop unused and the array empty.
    resize_storage(a, n);
    uint8_t *items = static_cast<uint8_t *>(a->items);
    for (size_t i = 1; i < times; i++) {
        ks_copy_bytes(items + i * len * size, items, len * size);
    }
    a->len = n;
    a->free = 0;
    return lhs;
}

// Declared ahead because += is carried out by extend.
static ks_obj_t array_extend(ks_obj_t self, ks_obj_t src);

// `needle in container`.
static ks_obj_t contains(ks_obj_t container, ks_obj_t needle) {
    ks_buffer_info_t ninfo;
    if (ks_get_buffer(needle, &ninfo, KS_BUFFER_READ)) {
        // Only a bytearray is searched for a run of bytes; arrays and views answer False to a
        // needle that has a buffer.
        if (!ks_obj_is_exact_type(container, &ks_type_bytearray)) {
            return ks_const_false;
        }
        elements_t c = elements(container);
        if (ninfo.len == 0) {
            return ks_const_true;
        }
        const uint8_t *needle_bytes = static_cast<const uint8_t *>(ninfo.buf);
        // Adding on the left avoids an underflow when the needle is longer than the contents. With
        // 5 bytes and a needle of 2, i runs from 0 to 3.
        for (size_t i = 0; i + ninfo.len <= c.len; i++) {
            if (memcmp(c.items + i, needle_bytes, ninfo.len) == 0) {
                return ks_const_true;
            }
        }
        return ks_const_false;
    }
    if (ks_obj_is_int(needle) || ks_obj_is_float(needle)) {
        ks_raise_NotImplementedError(nullptr);
    }
    return ks_const_false;
}

// Null as a result means that the operator is not supported for these operands.
static ks_obj_t array_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    size_t times;
    switch (op) {
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE_EQUAL: return compare(op, lhs, rhs);
        case KS_BINARY_OP_ADD: return is_view(lhs) ? KS_OBJ_NULL : concat(lhs, rhs);
        case KS_BINARY_OP_INPLACE_ADD:
            if (is_view(lhs)) {
                return KS_OBJ_NULL;
            }
            array_extend(lhs, rhs);
            // The same object is returned, so other references to it see the added elements.
            return lhs;
        case KS_BINARY_OP_MULTIPLY: return repeat_count(rhs, &times) ? repeat(lhs, times) : KS_OBJ_NULL;
        case KS_BINARY_OP_INPLACE_MULTIPLY:
            return !is_view(lhs) && repeat_count(rhs, &times) ? repeat_in_place(lhs, times) : KS_OBJ_NULL;
        // The container is the left operand here, although it stands on the right of `in`.
        case KS_BINARY_OP_CONTAINS: return contains(lhs, rhs);
        default: return KS_OBJ_NULL;
    }
}

// ---- iteration ---------------------------------------------------------------------------------------------

// Built in the caller's buffer; the length is read afresh at every step.
struct ks_obj_array_it_t {
    // Has to come first, so that a pointer to the iterator can be used as an object pointer.
    ks_obj_base_t base;
    ks_obj_t array;
    size_t cur;
};
// array_getiter places the iterator in the caller's buffer without allocating, so it must not be
// larger than that buffer.
static_assert(sizeof(ks_obj_array_it_t) <= sizeof(ks_obj_iter_buf_t));

static ks_obj_t array_it_iternext(ks_obj_t self_in) {
    ks_obj_array_it_t *it = KS_OBJ_TO_PTR<ks_obj_array_it_t>(self_in);
    // Elements appended during the loop are still visited, and an array that shrank below cur
    // simply ends it. A view's length is fixed, so if its object has shrunk the loop raises in
    // elements() instead.
    if (it->cur >= as_array(it->array)->len) {
        return KS_OBJ_STOP_ITERATION;
    }
    elements_t e = elements(it->array);
    return ks_binary_get_val_array(e.code, e.items, it->cur++);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_array_it, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(array_it_iternext));

static ks_obj_t array_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_array_it_t *it = reinterpret_cast<ks_obj_array_it_t *>(iter_buf);
    it->base.type = &ks_type_array_it;
    // The container is held, not its storage, so a resize between two steps does no harm.
    it->array = self;
    it->cur = 0;
    return KS_OBJ_FROM_PTR(it);
}

// ---- the buffer --------------------------------------------------------------------------------------------

static int array_get_buffer(ks_obj_t self, ks_buffer_info_t *info, unsigned flags) {
    if ((flags & KS_BUFFER_WRITE) && !view_writable(self)) {
        return 1;
    }
    elements_t e = elements(self);
    info->buf = e.items;
    info->len = e.len * e.size;
    // The code goes out without the writable flag, which consumers would not recognise as part of
    // an element code.
    info->typecode = e.code;
    return 0;
}

// ---- methods ---------------------------------------------------------------------------------------------

static ks_obj_t array_append(ks_obj_t self, ks_obj_t value) {
    append_value(self, value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(array_append_obj, array_append);

// extend: the raw bytes of a buffer as whole elements (trailing bytes are ignored), else
// the items of an iterable.
static ks_obj_t array_extend(ks_obj_t self, ks_obj_t src) {
    ks_obj_array_t *a = as_array(self);
    size_t size = size_of(code_of(a));
    ks_buffer_info_t info;
    if (!ks_get_buffer(src, &info, KS_BUFFER_READ)) {
        ks_obj_iter_buf_t iter_buf;
        ks_obj_t iter = ks_getiter(src, &iter_buf);
        for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
            // Items are appended as they arrive, so those before a failing one stay in the array.
            append_value(self, item);
        }
        return ks_const_none;
    }
    size_t count = info.len / size;
    // Growth here is exact and leaves no spare. len is raised only at the end, so when the source
    // is this same array, fetching its buffer again still reports the length that count was taken
    // from.
    if (a->free < count) {
        resize_storage(a, a->len + count);
        a->free = 0;
        ks_get_buffer_raise(src, &info, KS_BUFFER_READ);  // the source may be this array
    } else {
        a->free -= count;
    }
    // The destination is computed from a->items after any resize, just past the current last
    // element.
    ks_move_bytes(static_cast<uint8_t *>(a->items) + a->len * size, info.buf, count * size);
    a->len += count;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(array_extend_obj, array_extend);

// cast(code): the same bytes as elements of another size.
static ks_obj_t memoryview_cast(ks_obj_t self, ks_obj_t code_obj) {
    const ks_obj_memoryview_t *v = KS_OBJ_TO_PTR<ks_obj_memoryview_t>(self);
    char code = ks_obj_str_get_str(code_obj)[0];
    if (code == 'x') {
        raise_bad_typecode();
    }
    size_t new_size = size_of(code), old_size = size_of(code_of(&v->array));
    // Both are turned into bytes so that they can be divided by the new size. Three 4-byte
    // elements at offset 2 are 12 bytes at byte 8; cast to 2-byte elements they become 6 at offset
    // 4.
    size_t total = v->array.len * old_size, offset_bytes = v->array.free * old_size;
    if (total % new_size != 0) {
        ks_raise_TypeError(KS_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    // An offset that is no whole number of new elements cannot be expressed.
    if (offset_bytes % new_size != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("memoryview: offset is not a multiple of itemsize"));
    }
    // The cast view is writable exactly when the original was.
    size_t typecode = uint8_t(code) | (v->array.typecode & KS_MEMORYVIEW_WRITABLE);
    return KS_OBJ_FROM_PTR(new_view(typecode, offset_bytes / new_size, total / new_size, v->array.items, v->obj));
}
static KS_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);

// The bytes methods, applied to the buffer (their results are bytes).
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_hex_obj, 1, 2, ks_bytes_hex);
// The two numbers bound the argument count with self included, so decode takes up to two arguments
// of its own.
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_decode_obj, 1, 3, ks_bytes_decode);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_find_obj, 2, 4, ks_str_find);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_rfind_obj, 2, 4, ks_str_rfind);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_index_obj, 2, 4, ks_str_index);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_rindex_obj, 2, 4, ks_str_rindex);
static KS_DEFINE_CONST_FUN_OBJ_2(array_join_obj, ks_str_join);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_split_obj, 1, 3, ks_str_split);
// Registered in the keyword form, so that arguments may also be given by name; the 1 is the
// required self.
static KS_DEFINE_CONST_FUN_OBJ_KW(array_splitlines_obj, 1, ks_str_splitlines);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_rsplit_obj, 1, 3, ks_str_rsplit);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_startswith_obj, 2, 4, ks_str_startswith);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_endswith_obj, 2, 4, ks_str_endswith);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_strip_obj, 1, 2, ks_str_strip);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_lstrip_obj, 1, 2, ks_str_lstrip);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_rstrip_obj, 1, 2, ks_str_rstrip);
static KS_DEFINE_CONST_FUN_OBJ_KW(array_format_obj, 1, ks_str_format);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_replace_obj, 3, 4, ks_str_replace);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_count_obj, 2, 4, ks_str_count);
static KS_DEFINE_CONST_FUN_OBJ_2(array_partition_obj, ks_str_partition);
static KS_DEFINE_CONST_FUN_OBJ_2(array_rpartition_obj, ks_str_rpartition);
static KS_DEFINE_CONST_FUN_OBJ_2(array_center_obj, ks_str_center);
static KS_DEFINE_CONST_FUN_OBJ_1(array_lower_obj, ks_str_lower);
static KS_DEFINE_CONST_FUN_OBJ_1(array_upper_obj, ks_str_upper);
static KS_DEFINE_CONST_FUN_OBJ_1(array_isspace_obj, ks_str_isspace);
static KS_DEFINE_CONST_FUN_OBJ_1(array_isalpha_obj, ks_str_isalpha);
static KS_DEFINE_CONST_FUN_OBJ_1(array_isdigit_obj, ks_str_isdigit);
static KS_DEFINE_CONST_FUN_OBJ_1(array_isupper_obj, ks_str_isupper);
static KS_DEFINE_CONST_FUN_OBJ_1(array_islower_obj, ks_str_islower);

// bytearray.fromhex(string): the bytes of the hex digits, as a bytearray.
static ks_obj_t bytearray_fromhex(ks_obj_t type, ks_obj_t string) {
    // The parsing is left to the bytes version; its result is then copied, so the mutable
    // bytearray shares no storage with the bytes object.
    ks_obj_t bytes = ks_bytes_fromhex(type, string);
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(bytes, &len);
    return ks_obj_new_bytearray(len, data);
}
static KS_DEFINE_CONST_FUN_OBJ_2(bytearray_fromhex_fun_obj, bytearray_fromhex);
// As a class method it receives the type as its first argument, not an instance.
static KS_DEFINE_CONST_CLASSMETHOD_OBJ(bytearray_fromhex_obj, &bytearray_fromhex_fun_obj);

// ---- the types ----------------------------------------------------------------------------------------------

static const ks_rom_map_elem_t array_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&array_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&array_extend_obj)},
};
static KS_DEFINE_CONST_DICT(array_locals_dict, array_locals_dict_table);

// append and extend are the same function objects as for array, since they take the element size
// from the code at run time.
static const ks_rom_map_elem_t bytearray_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&array_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&array_extend_obj)},
    {KS_ROM_QSTR(KS_QSTR_hex), KS_ROM_PTR(&array_hex_obj)},
    {KS_ROM_QSTR(KS_QSTR_fromhex), KS_ROM_PTR(&bytearray_fromhex_obj)},
    {KS_ROM_QSTR(KS_QSTR_decode), KS_ROM_PTR(&array_decode_obj)},
    {KS_ROM_QSTR(KS_QSTR_find), KS_ROM_PTR(&array_find_obj)},
    {KS_ROM_QSTR(KS_QSTR_rfind), KS_ROM_PTR(&array_rfind_obj)},
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&array_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_rindex), KS_ROM_PTR(&array_rindex_obj)},
    {KS_ROM_QSTR(KS_QSTR_join), KS_ROM_PTR(&array_join_obj)},
    {KS_ROM_QSTR(KS_QSTR_split), KS_ROM_PTR(&array_split_obj)},
    {KS_ROM_QSTR(KS_QSTR_splitlines), KS_ROM_PTR(&array_splitlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_rsplit), KS_ROM_PTR(&array_rsplit_obj)},
    {KS_ROM_QSTR(KS_QSTR_startswith), KS_ROM_PTR(&array_startswith_obj)},
    {KS_ROM_QSTR(KS_QSTR_endswith), KS_ROM_PTR(&array_endswith_obj)},
    {KS_ROM_QSTR(KS_QSTR_strip), KS_ROM_PTR(&array_strip_obj)},
    {KS_ROM_QSTR(KS_QSTR_lstrip), KS_ROM_PTR(&array_lstrip_obj)},
    {KS_ROM_QSTR(KS_QSTR_rstrip), KS_ROM_PTR(&array_rstrip_obj)},
    {KS_ROM_QSTR(KS_QSTR_format), KS_ROM_PTR(&array_format_obj)},
    {KS_ROM_QSTR(KS_QSTR_replace), KS_ROM_PTR(&array_replace_obj)},
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&array_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_partition), KS_ROM_PTR(&array_partition_obj)},
    {KS_ROM_QSTR(KS_QSTR_rpartition), KS_ROM_PTR(&array_rpartition_obj)},
    {KS_ROM_QSTR(KS_QSTR_center), KS_ROM_PTR(&array_center_obj)},
    {KS_ROM_QSTR(KS_QSTR_lower), KS_ROM_PTR(&array_lower_obj)},
    {KS_ROM_QSTR(KS_QSTR_upper), KS_ROM_PTR(&array_upper_obj)},
    {KS_ROM_QSTR(KS_QSTR_isspace), KS_ROM_PTR(&array_isspace_obj)},
    {KS_ROM_QSTR(KS_QSTR_isalpha), KS_ROM_PTR(&array_isalpha_obj)},
    {KS_ROM_QSTR(KS_QSTR_isdigit), KS_ROM_PTR(&array_isdigit_obj)},
    {KS_ROM_QSTR(KS_QSTR_isupper), KS_ROM_PTR(&array_isupper_obj)},
    {KS_ROM_QSTR(KS_QSTR_islower), KS_ROM_PTR(&array_islower_obj)},
};
static KS_DEFINE_CONST_DICT(bytearray_locals_dict, bytearray_locals_dict_table);

// No append or extend: a view has a fixed length, and its free field is an offset that append_elem
// would take for spare room.
static const ks_rom_map_elem_t memoryview_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_cast), KS_ROM_PTR(&memoryview_cast_obj)},
    {KS_ROM_QSTR(KS_QSTR_hex), KS_ROM_PTR(&array_hex_obj)},
};
static KS_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_array, KS_QSTR_array, KS_TYPE_FLAG_NONE, ks_slot::make_new(array_make_new),
                         ks_slot::print(array_print), ks_slot::unary_op(array_unary_op),
                         ks_slot::binary_op(array_binary_op), ks_slot::subscr(array_subscr),
                         ks_slot::iter(array_getiter), ks_slot::buffer(array_get_buffer),
                         ks_slot::locals_dict(&array_locals_dict));

// array_subscr copies the bounds out of a slice and keeps no reference to it, which a slice living
// on the stack requires.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_bytearray, KS_QSTR_bytearray, KS_TYPE_FLAG_EQ_ANY_TYPE | KS_TYPE_FLAG_STACK_SLICE_OK,
                         ks_slot::make_new(bytearray_make_new), ks_slot::print(array_print),
                         ks_slot::unary_op(array_unary_op), ks_slot::binary_op(array_binary_op),
                         ks_slot::subscr(array_subscr), ks_slot::iter(array_getiter),
                         ks_slot::buffer(array_get_buffer), ks_slot::locals_dict(&bytearray_locals_dict));

// The handlers are shared with the other two types and branch on is_view where views differ. There
// is no print slot: array_print reads items directly, and that is null in a view made over an
// object.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_memoryview, KS_QSTR_memoryview, KS_TYPE_FLAG_EQ_ANY_TYPE | KS_TYPE_FLAG_STACK_SLICE_OK,
                         ks_slot::make_new(memoryview_make_new), ks_slot::unary_op(array_unary_op),
                         ks_slot::binary_op(array_binary_op), ks_slot::subscr(array_subscr),
                         ks_slot::iter(array_getiter), ks_slot::buffer(array_get_buffer),
                         ks_slot::locals_dict(&memoryview_locals_dict));
