// AES modes as FIPS 197 and SP 800-38A give them: ECB one block, CBC with the chaining value
// kept in `iv` across calls, CTR with a fresh key-stream block at the start of every call (the
// unused bytes of a call's last block are dropped, the counter having moved on).
#include "shared-module/aesio/aes.h"

#include <assert.h>
#include <string.h>

// The round keys for `direction`, expanded from the stored key when the last use needed the other.
static void use_schedule(aesio_aes_obj_t *self, int direction) {
    if (self->schedule == direction) {
        return;
    }
    mbedtls_aes_free(&self->ctx);
    mbedtls_aes_init(&self->ctx);
    unsigned bits = unsigned(self->key_length) * 8;
    [[maybe_unused]] int r = direction == MBEDTLS_AES_ENCRYPT ? mbedtls_aes_setkey_enc(&self->ctx, self->key, bits)
                                                              : mbedtls_aes_setkey_dec(&self->ctx, self->key, bits);
    assert(r == 0 && "AES key of a checked length");
    self->schedule = int8_t(direction);
}

void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_length, const uint8_t *iv) {
    mbedtls_aes_free(&self->ctx);
    memset(self->key, 0, sizeof self->key);
    memcpy(self->key, key, key_length);
    self->key_length = uint8_t(key_length);
    self->schedule = -1;
    if (iv) {
        memcpy(self->iv, iv, sizeof self->iv);
    } else {
        memset(self->iv, 0, sizeof self->iv);
    }
    use_schedule(self, MBEDTLS_AES_ENCRYPT);
}

void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, size_t key_length, const uint8_t *iv,
                                    AES_MODE mode, ks_obj_t counter) {
    self->mode = mode;
    self->counter = counter;
    common_hal_aesio_aes_rekey(self, key, key_length, iv);
}

void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, AES_MODE mode) { self->mode = mode; }

static void crypt_ctr(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    use_schedule(self, MBEDTLS_AES_ENCRYPT);
    size_t offset = 0;
    uint8_t stream[16];
    mbedtls_aes_crypt_ctr(&self->ctx, len, &offset, self->iv, stream, buf, buf);
}

void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    if (self->mode == AES_MODE_CTR) {
        crypt_ctr(self, buf, len);
        return;
    }
    use_schedule(self, MBEDTLS_AES_ENCRYPT);
    if (self->mode == AES_MODE_ECB) {
        mbedtls_aes_crypt_ecb(&self->ctx, MBEDTLS_AES_ENCRYPT, buf, buf);
    } else {
        mbedtls_aes_crypt_cbc(&self->ctx, MBEDTLS_AES_ENCRYPT, len, self->iv, buf, buf);
    }
}

void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    if (self->mode == AES_MODE_CTR) {
        crypt_ctr(self, buf, len);
        return;
    }
    use_schedule(self, MBEDTLS_AES_DECRYPT);
    if (self->mode == AES_MODE_ECB) {
        mbedtls_aes_crypt_ecb(&self->ctx, MBEDTLS_AES_DECRYPT, buf, buf);
    } else {
        mbedtls_aes_crypt_cbc(&self->ctx, MBEDTLS_AES_DECRYPT, len, self->iv, buf, buf);
    }
}
