// Buffer slices for the bus bindings: element bounds from the buffer's type code.
#include "shared-bindings/util.h"

#include "py/binary.h"
#include "py/runtime.h"

buffer_slice_t buffer_slice(ks_obj_t buffer, ks_int_t start, ks_int_t end, unsigned flags) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(buffer, &info, flags);
    size_t size = ks_binary_get_size('@', info.typecode, nullptr);
    ks_int_t n = ks_int_t(info.len / (size ? size : 1));
    if (end < 0) end += n;
    if (end > n) end = n;
    if (start < 0) {
        start += n;
        if (start < 0) start = 0;
    }
    size_t len = end > start ? size_t(end - start) : 0;
    return {static_cast<uint8_t *>(info.buf) + size_t(start) * size, len * size};
}
