// Memory for Mbed TLS: the RTOS allocator, never the C library's. Blocks that the library takes
// (the PSA key slots after psa_crypto_init, TLS buffers later) outlive a program run, so they do
// not belong on the collected heap.
#include <stddef.h>

#include "qln_mbedtls_config.h"
#include "rtos.h"

extern "C" void *qln_mbedtls_calloc(size_t count, size_t size) { return k_calloc(count, size); }

extern "C" void qln_mbedtls_free(void *ptr) { k_free(ptr); }
