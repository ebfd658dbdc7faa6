// A running SHA-1 or SHA-256 digest over the PSA hash functions of Mbed TLS. The operation
// state lives inside the object (no pointers, nothing to release), so the collected heap holds it
// like any other data.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "psa/crypto.h"
#include "py/obj.h"

struct hashlib_hash_obj_t {
    ks_obj_base_t base;
    psa_hash_operation_t hash_op;
    psa_algorithm_t hash_alg;
};

// The algorithm for "sha1" or "sha256" (exact, lower case), or 0 for any other name.
psa_algorithm_t common_hal_hashlib_algorithm(const char *name, size_t len);
void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, psa_algorithm_t alg);
void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len);
// Writes the digest of everything fed so far into `out` (digest_size bytes); the object can go on.
void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out);
size_t common_hal_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self);
