/* The Mbed TLS configuration of both builds: only what the firmware uses.
 *
 * This file replaces the library's own configuration (MBEDTLS_CONFIG_FILE), so a feature that is
 * not named here is not built. Everything the firmware adds must come with its prerequisites;
 * the library's check_config.h, included at the end, stops the build when one is missing.
 * lib/mbedtls/README.md says what each group is for and how to add the TLS client and server.
 *
 * Used now: the PSA hash functions (SHA-1, SHA-256) for hashlib and the WebSocket handshake,
 * the AES block cipher with its CBC and CTR modes for aesio. */
#ifndef QLN_MBEDTLS_CONFIG_H
#define QLN_MBEDTLS_CONFIG_H

#include <stddef.h>

/* ---- platform: memory from the RTOS allocator, no C library allocator or stdio ---------------- */
#define MBEDTLS_PLATFORM_C
#define MBEDTLS_PLATFORM_MEMORY
#define MBEDTLS_PLATFORM_CALLOC_MACRO qln_mbedtls_calloc
#define MBEDTLS_PLATFORM_FREE_MACRO qln_mbedtls_free
#ifdef __cplusplus
extern "C" {
#endif
void *qln_mbedtls_calloc(size_t count, size_t size);
void qln_mbedtls_free(void *ptr);
#ifdef __cplusplus
}
#endif
/* No /dev/urandom, no clock: randomness comes from the RTOS through the PSA layer below. */
#define MBEDTLS_NO_PLATFORM_ENTROPY

/* ---- PSA Crypto: the API the firmware calls ---------------------------------------------------- */
#define MBEDTLS_PSA_CRYPTO_C
/* The random generator of PSA is the RTOS's (sys_csrand_get), through
 * mbedtls_psa_external_get_random in lib/mbedtls/entropy.cpp. */
#define MBEDTLS_PSA_CRYPTO_EXTERNAL_RNG
/* One key slot table of this size lives on the RTOS allocator after psa_crypto_init(). */
#define MBEDTLS_PSA_KEY_SLOT_COUNT 4

/* ---- hashes -------------------------------------------------------------------------------------- */
#define MBEDTLS_SHA1_C
#define MBEDTLS_SHA256_C
#define MBEDTLS_SHA256_SMALLER  /* a loop instead of the unrolled rounds: half the code */

/* ---- AES with the modes of aesio ------------------------------------------------------------- */
#define MBEDTLS_AES_C
#define MBEDTLS_AES_ROM_TABLES    /* the tables are constant data in flash, not built in RAM */
#define MBEDTLS_AES_FEWER_TABLES  /* 2 KB of tables instead of 8 KB, a few rotations per round */
#define MBEDTLS_CIPHER_MODE_CBC
#define MBEDTLS_CIPHER_MODE_CTR
#define MBEDTLS_CIPHER_C          /* the PSA layer reaches AES through the generic cipher layer */

#include "mbedtls/check_config.h"

#endif /* QLN_MBEDTLS_CONFIG_H */
