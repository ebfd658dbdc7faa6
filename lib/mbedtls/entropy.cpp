// Randomness for the PSA layer (MBEDTLS_PSA_CRYPTO_EXTERNAL_RNG) and the TLS layer: the RTOS's cryptographically
// secure source. Where the board has none, the call fails and so does psa_crypto_init(); nothing
// ever falls back to predictable bytes.
#include "mbedtls/entropy.h"
#include "psa/crypto.h"
#include "rtos.h"

extern "C" psa_status_t mbedtls_psa_external_get_random(mbedtls_psa_external_random_context_t *, uint8_t *output,
                                                        size_t output_size, size_t *output_length) {
    *output_length = 0;
    if (sys_csrand_get(output, output_size) != 0) {
        return PSA_ERROR_INSUFFICIENT_ENTROPY;
    }
    *output_length = output_size;
    return PSA_SUCCESS;
}

// The random callback of TLS configurations (mbedtls_ssl_conf_rng), from the same source.
extern "C" int qln_mbedtls_random(void *, unsigned char *output, size_t len) {
    return sys_csrand_get(output, len) == 0 ? 0 : MBEDTLS_ERR_ENTROPY_SOURCE_FAILED;
}
