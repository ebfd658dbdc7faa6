// AES in the ECB, CBC and CTR modes over the block cipher of Mbed TLS. The object keeps the key,
// so it can expand the schedule its next operation needs: encryption (also CTR decryption) and
// ECB/CBC decryption use different round keys, and only one set lives in the object at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "mbedtls/aes.h"
#include "py/obj.h"

enum AES_MODE : uint8_t { AES_MODE_ECB = 1, AES_MODE_CBC = 2, AES_MODE_CTR = 6 };

struct aesio_aes_obj_t {
    ks_obj_base_t base;
    // The round keys of `schedule`; its `rk` points into the record itself, so it never moves.
    mbedtls_aes_context ctx;
    uint8_t key[32];
    uint8_t key_length;  // 16, 24 or 32
    int8_t schedule;     // MBEDTLS_AES_ENCRYPT, MBEDTLS_AES_DECRYPT, or -1 before the first use
    uint8_t mode;        // AES_MODE
    uint8_t iv[16];      // CBC: the chaining value; CTR: the counter block
    ks_obj_t counter;    // the constructor's `counter`, kept and otherwise unused
};

// Keys with `key` (16, 24 or 32 bytes) and `iv` (16 bytes, or null for zeros): restarts the
// CBC chain and the CTR counter.
void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_length, const uint8_t *iv);
void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, size_t key_length, const uint8_t *iv,
                                    AES_MODE mode, ks_obj_t counter);
void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, AES_MODE mode);
// Transforms `len` bytes of `buf` in place; the length suits the mode (checked by the caller).
void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
