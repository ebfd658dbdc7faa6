// Fuzz target: damaged and arbitrary streams go through the decoder with zlib's inflate as the
// oracle. Any crash or sanitizer report (a read or write outside the exact-size buffers) fails;
// so does a verdict that differs from zlib's: both must accept the same streams with the same
// output, and a checksum error of ours must be zlib's "incorrect data check". zlib also compares
// the gzip size field, which we read but do not check, so a failure of zlib's for that alone is
// accepted.
//
// Input: framing (byte 0 mod 3: raw, zlib, gzip), the initial output capacity (byte 1), the
// growth step (byte 2, at least 1), then the stream. The output buffer is reallocated at its
// exact new size at every growth, so resumptions at every kind of point are exercised.
#include "lib/inflate/inflate.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t MAX_OUT = 1 << 18;

struct Oracle {
    int status;  // Z_STREAM_END, or the error
    const char *msg;
    size_t len;
};

Oracle zlib_inflate(const uint8_t *in, size_t len, int framing, uint8_t *out) {
    z_stream z = {};
    int bits = framing == INFLATE_RAW ? -15 : framing == INFLATE_ZLIB ? 15 : 31;
    if (inflateInit2(&z, bits) != Z_OK) {
        abort();
    }
    z.next_in = const_cast<uint8_t *>(in);
    z.avail_in = unsigned(len);
    z.next_out = out;
    z.avail_out = MAX_OUT;
    int status = inflate(&z, Z_FINISH);
    Oracle o = {status, z.msg, MAX_OUT - z.avail_out};
    inflateEnd(&z);
    return o;
}

// Our decoder; -1 when the output would pass MAX_OUT.
int ours(const uint8_t *in, size_t len, int framing, size_t capacity, size_t step, uint8_t **result, size_t *out_len) {
    inflate_state s;
    inflate_init(&s, inflate_format(framing), in, len);
    uint8_t *out = static_cast<uint8_t *>(malloc(capacity ? capacity : 1));
    inflate_status status;
    while ((status = inflate_run(&s, out, capacity)) == INFLATE_NEED_OUTPUT) {
        if (s.out_len != capacity) {
            fprintf(stderr, "asked for output with %zu of %zu bytes used\n", s.out_len, capacity);
            abort();
        }
        size_t grow = step + capacity / 4;  // small steps for small outputs, few copies for large ones
        if (capacity + grow > MAX_OUT) {
            free(out);
            return -1;
        }
        uint8_t *grown = static_cast<uint8_t *>(malloc(capacity + grow));
        memcpy(grown, out, capacity);
        free(out);
        out = grown;
        capacity += grow;
    }
    if (s.out_len > capacity) {
        abort();
    }
    *result = out;
    *out_len = s.out_len;
    return status;
}

uint8_t oracle_out[MAX_OUT];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) {
        return 0;
    }
    int framing = data[0] % 3;
    size_t capacity = data[1], step = data[2] ? data[2] : 1;
    // The stream in a block of its own exact size, so a read past its end is caught.
    size_t len = size - 3;
    uint8_t *in = static_cast<uint8_t *>(malloc(len ? len : 1));
    memcpy(in, data + 3, len);
    uint8_t *out = nullptr;
    size_t out_len = 0;
    int status = ours(in, len, framing, capacity, step, &out, &out_len);
    if (status != -1) {
        Oracle z = zlib_inflate(in, len, framing, oracle_out);
        bool z_ok = z.status == Z_STREAM_END;
        bool size_only = z.msg && strcmp(z.msg, "incorrect length check") == 0;
        if (status == INFLATE_DONE && !z_ok && !size_only) {
            fprintf(stderr, "accepted what zlib refuses (%d, %s)\n", z.status, z.msg ? z.msg : "");
            abort();
        }
        if (status != INFLATE_DONE && z_ok) {
            fprintf(stderr, "refused (%d) what zlib accepts\n", status);
            abort();
        }
        if (status == INFLATE_DONE && z_ok && (z.len != out_len || memcmp(out, oracle_out, out_len) != 0)) {
            fprintf(stderr, "output differs from zlib's: %zu and %zu bytes\n", out_len, z.len);
            abort();
        }
        if (status == INFLATE_CHECK_ERROR && !(z.msg && strcmp(z.msg, "incorrect data check") == 0)) {
            fprintf(stderr, "checksum error where zlib says %s\n", z.msg ? z.msg : "nothing");
            abort();
        }
        if (status != INFLATE_DONE && status != INFLATE_DATA_ERROR && status != INFLATE_CHECK_ERROR) {
            abort();
        }
    }
    free(out);
    free(in);
    return 0;
}
