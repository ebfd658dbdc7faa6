// zlib.decompress: the output buffer is the decoder's history window, so it holds everything
// inflated so far; when it is full it grows and decoding resumes. It starts at the input's
// length rounded up to 16 bytes and grows by a quarter (at least 256 bytes), or by just 256 bytes
// when the heap has no room for more, so large outputs do not cost a copy every 256 bytes.
#include "shared-module/zlib/zlib.h"

#include "lib/inflate/inflate.h"
#include "py/malloc.h"
#include "py/objarray.h"
#include "py/runtime.h"

static constexpr size_t MIN_GROWTH = 256;

static uint8_t *grow(uint8_t *buf, size_t *capacity) {
    size_t wanted = *capacity / 4 > MIN_GROWTH ? *capacity + *capacity / 4 : *capacity + MIN_GROWTH;
    void *grown = m_realloc_maybe(buf, wanted, true);
    if (grown == nullptr) {
        wanted = *capacity + MIN_GROWTH;
        grown = m_realloc(buf, wanted);
    }
    *capacity = wanted;
    return static_cast<uint8_t *>(grown);
}

ks_obj_t common_hal_zlib_decompress(const uint8_t *data, size_t len, ks_int_t wbits) {
    inflate_format format = wbits >= 16 ? INFLATE_GZIP : wbits < 0 ? INFLATE_RAW : INFLATE_ZLIB;
    // Neither block holds heap pointers the collector must follow: the input stays alive
    // through the caller's argument.
    inflate_state *state = static_cast<inflate_state *>(m_malloc_unscanned(sizeof(inflate_state)));
    inflate_init(state, format, data, len);
    size_t capacity = (len + 15) & ~size_t(15);
    if (capacity == 0) {
        capacity = 16;
    }
    uint8_t *out = static_cast<uint8_t *>(m_malloc_unscanned(capacity));
    inflate_status status;
    while ((status = inflate_run(state, out, capacity)) == INFLATE_NEED_OUTPUT) {
        out = grow(out, &capacity);
    }
    if (status != INFLATE_DONE) {
        ks_raise_type_arg(&ks_type_ValueError, KS_OBJ_NEW_SMALL_INT(status));
    }
    size_t out_len = state->out_len;
    m_free(state);
    if (out_len < capacity) {
        out = static_cast<uint8_t *>(m_realloc(out, out_len == 0 ? 16 : out_len));
    }
    return ks_obj_new_bytearray_by_ref(out_len, out);
}
