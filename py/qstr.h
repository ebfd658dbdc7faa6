// Interned strings: each distinct byte string is stored once and named by a small number.
//
// Numbers 0 … KS_QSTRnumber_of_static - 1 are the static pool (fixed order), then the main
// build-time pool (sorted), then pools made at run time on the collected heap, newest
// first in the chain. Run-time numbers are valid for one interpreter run only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "genhdr/qstrdefs.generated.h"

typedef size_t qstr;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;

constexpr size_t QSTR_MAX_LEN = 255;

// A pool of interned strings; entry i is number total_prev_len + i.
struct qstr_pool_t {
    const qstr_pool_t *prev;
    size_t total_prev_len : 31;
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    qstr_hash_t *hashes;
    qstr_len_t *lengths;
    const char *qstrs[];
};

void qstr_init(void);
void qstr_reset(void);
qstr_hash_t qstr_compute_hash(const uint8_t *data, size_t len);
qstr qstr_find_strn(const char *str, size_t len);
// As qstr_find_strn, for a caller that has the text's qstr_compute_hash already.
qstr qstr_find_strn_hashed(const char *str, size_t len, qstr_hash_t hash);
qstr qstr_from_strn(const char *str, size_t len);
qstr qstr_from_str(const char *str);
qstr_hash_t qstr_hash(qstr q);
size_t qstr_len(qstr q);
const char *qstr_str(qstr q);
const uint8_t *qstr_data(qstr q, size_t *len);
