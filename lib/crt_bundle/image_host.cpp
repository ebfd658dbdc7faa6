// The simulator's bundle: the built-in one, or the file of --crt-bundle, read once.
#include "lib/crt_bundle/crt_bundle.h"
#include "rtos/host/host.h"

#include <stdio.h>
#include <stdlib.h>

// Serves the bundle from the configured file, held in function statics across calls, or from the
// linked-in image when no path is set.
extern "C" const uint8_t _binary_x509_crt_bundle_start[];
extern "C" const uint8_t *const _binary_x509_crt_bundle_end;

void crt_bundle_image(const uint8_t **data, size_t *size) {
    static uint8_t *file_data;
    static size_t file_size;
    if (host_opts.crt_bundle_path && !file_data) {
        FILE *f = fopen(host_opts.crt_bundle_path, "rb");
        if (f) {
            fseek(f, 0, SEEK_END);
            long n = ftell(f);
            fseek(f, 0, SEEK_SET);
            // An empty file still gets one byte, so file_data becomes non-null and later calls
            // skip the reading.
            file_data = static_cast<uint8_t *>(malloc(n > 0 ? size_t(n) : 1));
            // A short read gives size 0, never a partial bundle.
            file_size = n > 0 && fread(file_data, 1, size_t(n), f) == size_t(n) ? size_t(n) : 0;
            fclose(f);
        }
    }
    // A file that could not be opened yields null and size 0 here, not the built-in bundle.
    if (host_opts.crt_bundle_path) {
        *data = file_data;
        *size = file_size;
        return;
    }
    *data = _binary_x509_crt_bundle_start;
    *size = size_t(_binary_x509_crt_bundle_end - _binary_x509_crt_bundle_start);
}
