// SHA-1 and SHA-256 through psa_hash_setup/update/clone/finish. The built-in software hashes
// need no psa_crypto_init() (that would seed the random generator, which hashing never uses),
// and with a valid operation and algorithm the calls fail only on misuse, which an assertion
// catches.
#include "shared-module/hashlib/Hash.h"

#include <assert.h>
#include <string.h>

psa_algorithm_t common_hal_hashlib_algorithm(const char *name, size_t len) {
    if (len == 4 && memcmp(name, "sha1", 4) == 0) {
        return PSA_ALG_SHA_1;
    }
    if (len == 6 && memcmp(name, "sha256", 6) == 0) {
        return PSA_ALG_SHA_256;
    }
    return 0;
}

void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, psa_algorithm_t alg) {
    self->hash_alg = alg;
    self->hash_op = psa_hash_operation_init();
    [[maybe_unused]] psa_status_t status = psa_hash_setup(&self->hash_op, alg);
    assert(status == PSA_SUCCESS && "hash setup of a supported algorithm");
}

void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len) {
    [[maybe_unused]] psa_status_t status = psa_hash_update(&self->hash_op, data, len);
    assert(status == PSA_SUCCESS && "hash update of an active operation");
}

void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out) {
    // The running operation goes on: its copy is finished instead.
    psa_hash_operation_t copy = psa_hash_operation_init();
    [[maybe_unused]] psa_status_t status = psa_hash_clone(&self->hash_op, &copy);
    assert(status == PSA_SUCCESS && "hash clone of an active operation");
    size_t length;
    status = psa_hash_finish(&copy, out, PSA_HASH_LENGTH(self->hash_alg), &length);
    assert(status == PSA_SUCCESS && length == PSA_HASH_LENGTH(self->hash_alg) && "hash finish");
}

size_t common_hal_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self) {
    return PSA_HASH_LENGTH(self->hash_alg);
}
