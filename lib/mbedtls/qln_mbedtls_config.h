/* The Mbed TLS configuration of both builds: only what the firmware uses.
 *
 * This file replaces the library's own configuration (MBEDTLS_CONFIG_FILE), so a feature that is
 * not named here is not built. Everything the firmware adds must come with its prerequisites;
 * the library's check_config.h, included at the end, stops the build when one is missing.
 * lib/mbedtls/README.md says what each group is for and how to add the TLS client and server.
 *
 * Used now: the PSA hash functions (SHA-1, SHA-256) for hashlib and the WebSocket handshake,
 * the AES block cipher with its CBC and CTR modes for aesio, and TLS 1.2 client and server with
 * X.509 certificates for the ssl module. */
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
/* The TLS configurations' random callback, over the RTOS's secure source (entropy.cpp). */
int qln_mbedtls_random(void *context, unsigned char *output, size_t len);
#ifdef __cplusplus
}
#endif
/* No /dev/urandom: randomness comes from the RTOS through the PSA layer below. */
#define MBEDTLS_NO_PLATFORM_ENTROPY
/* Certificate dates are checked against the network's wall-clock time (net_time_get) when it is
 * known, and not at all before (lib/mbedtls/platform.cpp). */
#define MBEDTLS_HAVE_TIME
#define MBEDTLS_HAVE_TIME_DATE
#define MBEDTLS_PLATFORM_TIME_MACRO qln_mbedtls_time
#define MBEDTLS_PLATFORM_GMTIME_R_ALT
#include <time.h>
#ifdef __cplusplus
extern "C" {
#endif
time_t qln_mbedtls_time(time_t *timer);
#ifdef __cplusplus
}
#endif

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

/* ---- TLS 1.2, client and server, for the ssl module ----------------------------------------------- */
#define MBEDTLS_SSL_TLS_C
#define MBEDTLS_SSL_CLI_C
#define MBEDTLS_SSL_SRV_C
#define MBEDTLS_SSL_PROTO_TLS1_2
#define MBEDTLS_SSL_SERVER_NAME_INDICATION
#define MBEDTLS_SSL_ENCRYPT_THEN_MAC
#define MBEDTLS_SSL_EXTENDED_MASTER_SECRET
/* A peer may send full 16 KB records unless told otherwise; what the board sends it cuts to 4 KB.
 * Both buffers live on the RTOS allocator only while a connection is open. */
#define MBEDTLS_SSL_IN_CONTENT_LEN 16384
#define MBEDTLS_SSL_OUT_CONTENT_LEN 4096
#define MBEDTLS_KEY_EXCHANGE_ECDHE_ECDSA_ENABLED
#define MBEDTLS_KEY_EXCHANGE_ECDHE_RSA_ENABLED
#define MBEDTLS_GCM_C
#define MBEDTLS_MD_C
#define MBEDTLS_SHA512_C          /* SHA-384 signatures of many authorities */
#define MBEDTLS_SHA512_SMALLER

/* ---- certificates and keys ------------------------------------------------------------------------ */
#define MBEDTLS_X509_USE_C
#define MBEDTLS_X509_CRT_PARSE_C
#define MBEDTLS_X509_RSASSA_PSS_SUPPORT
#define MBEDTLS_ASN1_PARSE_C
#define MBEDTLS_ASN1_WRITE_C
#define MBEDTLS_OID_C
#define MBEDTLS_PK_C
#define MBEDTLS_PK_PARSE_C
#define MBEDTLS_PK_WRITE_C        /* the PSA layer's RSA keys need it */
#define MBEDTLS_PEM_PARSE_C
#define MBEDTLS_BASE64_C
#define MBEDTLS_BIGNUM_C
#define MBEDTLS_RSA_C
#define MBEDTLS_PKCS1_V15
#define MBEDTLS_PKCS1_V21
#define MBEDTLS_ECP_C
#define MBEDTLS_ECP_DP_SECP256R1_ENABLED
#define MBEDTLS_ECP_DP_SECP384R1_ENABLED
#define MBEDTLS_ECP_NIST_OPTIM
#define MBEDTLS_ECP_NO_INTERNAL_RNG  /* blinding takes the caller's generator, the RTOS's */
#define MBEDTLS_ECDH_C
#define MBEDTLS_ECDSA_C

#include "mbedtls/check_config.h"

#endif /* QLN_MBEDTLS_CONFIG_H */
