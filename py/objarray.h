// Packed arrays: array.array, bytearray and memoryview, and the buffer they give bindings.
//
// An array or bytearray owns unscanned storage of len + free elements. A memoryview keeps
// the object it views and its own element code, offset and length; at every access it
// asks that object for its storage afresh and checks that the object still holds the
// view's elements (IndexError otherwise). So a view can never reach storage its object has
// since reallocated or released: after a bytearray grows, a view taken before sees the
// same elements in the new storage. A view made natively over raw memory (no object) is
// trusted to stay valid by whoever made it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/binary.h"
#include "py/obj.h"

struct ks_obj_array_t {
    ks_obj_base_t base;
    size_t typecode : 8;  // element code; for a memoryview bit 7 is the writable flag
    size_t free : 24;     // array, bytearray: spare elements; memoryview: offset in elements
    size_t len;           // elements
    void *items;          // storage; for a memoryview over an object, unused
};

// The view's object, after the array header (null for a view over raw memory).
struct ks_obj_memoryview_t {
    ks_obj_array_t array;
    ks_obj_t obj;
};

constexpr size_t KS_MEMORYVIEW_WRITABLE = 0x80;
constexpr size_t KS_MEMORYVIEW_MAX_OFFSET = 0xFFFFFF;

extern const ks_obj_type_t ks_type_array;
extern const ks_obj_type_t ks_type_bytearray;
extern const ks_obj_type_t ks_type_memoryview;

// A bytearray holding a copy of n bytes / n zero bytes.
ks_obj_t ks_obj_new_bytearray(size_t n, const void *data);
ks_obj_t ks_obj_new_bytearray_of_zeros(size_t n);
// A bytearray taking over `data` (a heap block of n bytes) as its storage, without copying.
ks_obj_t ks_obj_new_bytearray_by_ref(size_t n, void *data);
// A view of n elements at `items` (offset 0); `typecode` may carry the writable bit.
ks_obj_t ks_obj_new_memoryview(char typecode, size_t n, void *items);
// array(code) with n zero elements (a bytearray for code 1).
ks_obj_t ks_obj_new_array(char typecode, size_t n);
