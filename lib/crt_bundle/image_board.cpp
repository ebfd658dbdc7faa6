// The bundle built into the image.
#include "lib/crt_bundle/crt_bundle.h"

// Hands out the linked-in bundle in place, sized from the start array to the address stored in the
// end pointer.
extern "C" const uint8_t _binary_x509_crt_bundle_start[];
extern "C" const uint8_t *const _binary_x509_crt_bundle_end;

void crt_bundle_image(const uint8_t **data, size_t *size) {
    *data = _binary_x509_crt_bundle_start;
    *size = size_t(_binary_x509_crt_bundle_end - _binary_x509_crt_bundle_start);
}
