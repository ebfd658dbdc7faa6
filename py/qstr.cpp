// Interned strings: the two build-time pools in flash, lookup across the pool
// chain, and interning into run-time pools and string chunks on the collected heap.
//
// The chain runs newest first: run-time pools (capacities 20, 40, 80, ...), then the main
// build-time pool (sorted, searched by bisection), then the static pool (numbers 0..216,
// fixed order). Both build-time pools carry `alloc` 10, which only seeds the doubling of
// the first run-time pool: they are always "full", so nothing is ever written into them.
//
// String bytes of run-time names are packed end to end in chunks (heap blocks that the
// collector does not scan). The current chunk is a root through `qstr_last_chunk`; an older
// chunk stays alive because the pool entry of the first string placed in it points at its
// first byte.
#include "py/qstr.h"

#include <string.h>

#include <utility>

#include "py/gc.h"
#include "py/malloc.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "py/state.h"

#include "genhdr/qstrpool.generated.h"

namespace {

// The seed capacity of the build-time pools: the first run-time pool has twice as many.
constexpr size_t QSTR_BUILD_TIME_POOL_ALLOC = 10;
// The smallest chunk of string bytes taken from the heap.
constexpr size_t QSTR_BYTES_IN_CHUNK = 128;

// A build-time pool as constant data: the layout of qstr_pool_t with the entry array sized.
// `prev` is held as a plain pointer so that the record can be built in a constant
// expression; it is read back through qstr_pool_t, whose first field it is.
template <size_t N>
struct qstr_pool_const_t {
    const void *prev;
    size_t total_prev_len : 31;
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    qstr_hash_t *hashes;
    qstr_len_t *lengths;
    const char *qstrs[N];
};

static_assert(offsetof(qstr_pool_const_t<1>, alloc) == offsetof(qstr_pool_t, alloc));
static_assert(offsetof(qstr_pool_const_t<1>, hashes) == offsetof(qstr_pool_t, hashes));
static_assert(offsetof(qstr_pool_const_t<1>, qstrs) == offsetof(qstr_pool_t, qstrs));

template <size_t N, size_t... I>
constexpr qstr_pool_const_t<N> make_pool(const void *prev, size_t total_prev_len, bool sorted, size_t len,
                                         const qstr_hash_t *hashes, const qstr_len_t *lengths,
                                         const char *const (&strings)[N], std::index_sequence<I...>) {
    return {prev,
            total_prev_len,
            sorted ? 1u : 0u,
            QSTR_BUILD_TIME_POOL_ALLOC,
            len,
            const_cast<qstr_hash_t *>(hashes),
            const_cast<qstr_len_t *>(lengths),
            {strings[I]...}};
}

constexpr size_t STATIC_N = KS_ARRAY_SIZE(qstr_static_strings);
constexpr size_t MAIN_N = KS_ARRAY_SIZE(qstr_main_strings);
static_assert(STATIC_N == KS_QSTRnumber_of_static, "the static pool holds numbers 0..216");
static_assert(STATIC_N == 217, "precompiled files rely on the 217 static names");
static_assert(KS_QSTRnumber_of_static + qstr_main_count == KS_QSTRnumber_of);

constinit const qstr_pool_const_t<STATIC_N> qstr_static_pool =
    make_pool(nullptr, 0, false, STATIC_N, qstr_static_hashes, qstr_static_lengths, qstr_static_strings,
              std::make_index_sequence<STATIC_N>());

constinit const qstr_pool_const_t<MAIN_N> qstr_main_pool =
    make_pool(&qstr_static_pool, STATIC_N, true, qstr_main_count, qstr_main_hashes, qstr_main_lengths,
              qstr_main_strings, std::make_index_sequence<MAIN_N>());

// The static pool indexed by hash, built at compile time: the entries with hash h are
// order[start[h]] … order[start[h + 1] - 1]. Its order is fixed and not sorted, so without
// the index every lookup that misses (most new strings) would scan all 217 entries.
struct static_hash_index_t {
    uint8_t start[257];
    uint8_t order[STATIC_N];
};
static_assert(STATIC_N <= 255, "entry numbers and bucket starts fit a byte");

constexpr static_hash_index_t make_static_hash_index() {
    static_hash_index_t index{};
    for (size_t i = 0; i < STATIC_N; i++) {
        index.start[qstr_static_hashes[i] + 1]++;
    }
    for (size_t h = 0; h < 256; h++) {
        index.start[h + 1] = uint8_t(index.start[h + 1] + index.start[h]);
    }
    uint8_t filled[256] = {};
    for (size_t i = 0; i < STATIC_N; i++) {
        size_t h = qstr_static_hashes[i];
        index.order[index.start[h] + filled[h]++] = uint8_t(i);
    }
    return index;
}

constinit const static_hash_index_t static_hash_index = make_static_hash_index();

// The main pool's entries by first byte, for the printable bytes that names start with:
// below[k] counts the entries whose first byte is below FIRST_INDEXED + k. A lookup then
// bisects only among the entries that share its first byte (and a text whose first byte
// starts no name, such as a number, is known absent at once); a first byte outside the
// printable range bisects among all entries outside it.
constexpr unsigned FIRST_INDEXED = 0x20, PAST_INDEXED = 0x80;
struct main_first_byte_index_t {
    uint16_t below[PAST_INDEXED - FIRST_INDEXED + 1];
};
static_assert(MAIN_N < 65536, "entry numbers fit 16 bits");

constexpr main_first_byte_index_t make_main_first_byte_index() {
    main_first_byte_index_t index{};
    for (size_t k = 0; k <= PAST_INDEXED - FIRST_INDEXED; k++) {
        for (size_t i = 0; i < qstr_main_count; i++) {
            index.below[k] += uint8_t(qstr_main_strings[i][0]) < FIRST_INDEXED + k;
        }
    }
    return index;
}

// The index presumes the pool's byte order; the bisection relies on it too.
constexpr bool main_pool_sorted_by_first_byte() {
    for (size_t i = 1; i < qstr_main_count; i++) {
        if (uint8_t(qstr_main_strings[i - 1][0]) > uint8_t(qstr_main_strings[i][0])) {
            return false;
        }
    }
    return true;
}
static_assert(main_pool_sorted_by_first_byte());

constinit const main_first_byte_index_t main_first_byte_index = make_main_first_byte_index();

inline qstr_pool_t *main_pool() {
    return const_cast<qstr_pool_t *>(reinterpret_cast<const qstr_pool_t *>(&qstr_main_pool));
}

// The pool holding number q (an internal fault when q is outside every pool).
const qstr_pool_t *find_pool(qstr q) {
    // Build-time names, the common case of every attribute and global lookup, need no walk.
    if (q < KS_QSTRnumber_of) {
        return q < KS_QSTRnumber_of_static ? reinterpret_cast<const qstr_pool_t *>(&qstr_static_pool) : main_pool();
    }
    for (const qstr_pool_t *pool = KS_STATE_VM(last_pool); pool != nullptr; pool = pool->prev) {
        if (q >= pool->total_prev_len) {
            KS_ASSERT(q - pool->total_prev_len < pool->len);
            return pool;
        }
    }
    ks_assert_fail("qstr number outside every pool", __FILE__, __LINE__);
}

// Byte-wise comparison of `len` bytes against a zero-terminated entry, as strncmp does.
int compare_prefix(const char *str, const char *entry, size_t len) {
    for (size_t i = 0; i < len; i++) {
        unsigned char a = static_cast<unsigned char>(str[i]);
        unsigned char b = static_cast<unsigned char>(entry[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        if (b == 0) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

void qstr_init(void) {
    KS_STATE_VM(last_pool) = main_pool();
    KS_STATE_VM(qstr_last_chunk) = nullptr;
    KS_STATE_VM(qstr_last_alloc) = 0;
    KS_STATE_VM(qstr_last_used) = 0;
}

void qstr_reset(void) {
    qstr_init();
}

qstr_hash_t qstr_compute_hash(const uint8_t *data, size_t len) {
    // Only the low 8 bits of h = h * 33 ^ b (from 5381) ever matter.
    uint32_t h = 5381;
    for (size_t i = 0; i < len; i++) {
        h = (h * 33) ^ data[i];
    }
    h &= 0xFF;
    return qstr_hash_t(h == 0 ? 1 : h);
}

namespace {

constexpr size_t NOT_IN_POOL = SIZE_MAX;

inline bool entry_matches(const qstr_pool_t *pool, size_t i, const char *str, size_t len, qstr_hash_t hash) {
    return pool->hashes[i] == hash && pool->lengths[i] == len && memcmp(pool->qstrs[i], str, len) == 0;
}

size_t find_in_static_pool(const qstr_pool_t *pool, const char *str, size_t len, qstr_hash_t hash) {
    for (size_t k = static_hash_index.start[hash]; k < static_hash_index.start[hash + 1]; k++) {
        size_t i = static_hash_index.order[k];
        if (entry_matches(pool, i, str, len, hash)) {
            return i;
        }
    }
    return NOT_IN_POOL;
}

// Entries lo … end - 1 of a sorted pool: bisection narrows them to two, which are compared.
size_t find_in_sorted_range(const qstr_pool_t *pool, size_t lo, size_t end, const char *str, size_t len,
                            qstr_hash_t hash) {
    if (lo == end) {
        return NOT_IN_POOL;
    }
    size_t hi = end - 1;
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (compare_prefix(str, pool->qstrs[mid], len) <= 0) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    for (size_t i = lo; i <= hi; i++) {
        if (entry_matches(pool, i, str, len, hash)) {
            return i;
        }
    }
    return NOT_IN_POOL;
}

// Whether none of the four hash bytes at the aligned p is the one that `pattern` repeats
// (a zero byte in p's word XOR the pattern marks a match).
inline bool word_lacks_hash(const qstr_hash_t *p, uint32_t pattern) {
    uint32_t w;
    memcpy(&w, __builtin_assume_aligned(p, 4), sizeof(w));
    w ^= pattern;
    return ((w - 0x01010101u) & ~w & 0x80808080u) == 0;
}

// The first entry from i on (below len) whose stored hash is `hash`, or len. A run-time
// pool is scanned whole on every lookup that misses, so its hash bytes are compared four
// at a time once aligned; the word that holds a match is then read byte by byte.
size_t next_with_hash(const qstr_hash_t *hashes, size_t i, size_t len, qstr_hash_t hash) {
    for (; i < len && (uintptr_t(hashes + i) & 3) != 0; i++) {
        if (hashes[i] == hash) {
            return i;
        }
    }
    const uint32_t pattern = hash * 0x01010101u;
    for (; len - i >= 4 && word_lacks_hash(hashes + i, pattern); i += 4) {
    }
    for (; i < len; i++) {
        if (hashes[i] == hash) {
            return i;
        }
    }
    return len;
}

size_t find_in_pool(const qstr_pool_t *pool, const char *str, size_t len, qstr_hash_t hash) {
    if (pool->len == 0) {
        return NOT_IN_POOL;
    }
    if (pool == reinterpret_cast<const qstr_pool_t *>(&qstr_static_pool)) {
        return find_in_static_pool(pool, str, len, hash);
    }
    if (pool == main_pool()) {
        unsigned first = uint8_t(str[0]);
        const uint16_t *below = main_first_byte_index.below;
        size_t lo = first < FIRST_INDEXED ? 0 : below[(first < PAST_INDEXED ? first : PAST_INDEXED) - FIRST_INDEXED];
        size_t end = first < FIRST_INDEXED ? below[0] : first < PAST_INDEXED ? below[first + 1 - FIRST_INDEXED] : pool->len;
        return find_in_sorted_range(pool, lo, end, str, len, hash);
    }
    if (pool->is_sorted) {
        return find_in_sorted_range(pool, 0, pool->len, str, len, hash);
    }
    for (size_t i = next_with_hash(pool->hashes, 0, pool->len, hash); i < pool->len;
         i = next_with_hash(pool->hashes, i + 1, pool->len, hash)) {
        if (pool->lengths[i] == len && memcmp(pool->qstrs[i], str, len) == 0) {
            return i;
        }
    }
    return NOT_IN_POOL;
}

}  // namespace

qstr qstr_find_strn(const char *str, size_t len) {
    if (len > QSTR_MAX_LEN) {
        return 0;  // longer than any entry: long strings skip the hash
    }
    return qstr_find_strn_hashed(str, len, qstr_compute_hash(reinterpret_cast<const uint8_t *>(str), len));
}

qstr qstr_find_strn_hashed(const char *str, size_t len, qstr_hash_t hash) {
    if (len == 0) {
        return KS_QSTR_;
    }
    if (len > QSTR_MAX_LEN) {
        return 0;
    }
    for (const qstr_pool_t *pool = KS_STATE_VM(last_pool); pool != nullptr; pool = pool->prev) {
        size_t i = find_in_pool(pool, str, len, hash);
        if (i != NOT_IN_POOL) {
            return pool->total_prev_len + i;
        }
    }
    return 0;
}

qstr qstr_from_str(const char *str) {
    return qstr_from_strn(str, strlen(str));
}

qstr qstr_from_strn(const char *str, size_t len) {
    qstr q = qstr_find_strn(str, len);
    if (q != 0) {
        return q;
    }
    if (len > QSTR_MAX_LEN) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("name too long"));
    }

    // Place the bytes and their terminating zero.
    size_t n = len + 1;
    char *chunk = KS_STATE_VM(qstr_last_chunk);
    if (chunk != nullptr && KS_STATE_VM(qstr_last_used) + n > KS_STATE_VM(qstr_last_alloc)) {
        // Try to grow the chunk in place; otherwise give its unused tail back and forget it.
        if (m_realloc_maybe(chunk, KS_STATE_VM(qstr_last_alloc) + n, false) != nullptr) {
            KS_STATE_VM(qstr_last_alloc) += n;
        } else {
            if (KS_STATE_VM(qstr_last_used) != 0) {
                m_realloc_maybe(chunk, KS_STATE_VM(qstr_last_used), false);
            }
            KS_STATE_VM(qstr_last_chunk) = chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        size_t al = n < QSTR_BYTES_IN_CHUNK ? QSTR_BYTES_IN_CHUNK : n;
        chunk = static_cast<char *>(m_malloc_maybe_unscanned(al));
        if (chunk == nullptr) {
            al = n;
            chunk = static_cast<char *>(m_malloc_maybe_unscanned(al));
            if (chunk == nullptr) {
                m_malloc_fail(n);
            }
        }
        KS_STATE_VM(qstr_last_chunk) = chunk;
        KS_STATE_VM(qstr_last_alloc) = al;
        KS_STATE_VM(qstr_last_used) = 0;
    }
    char *stored = chunk + KS_STATE_VM(qstr_last_used);
    memcpy(stored, str, len);
    stored[len] = '\0';
    KS_STATE_VM(qstr_last_used) += n;

    qstr_hash_t hash = qstr_compute_hash(reinterpret_cast<const uint8_t *>(stored), len);

    // A full newest pool: chain a new one of twice its capacity (head, pointers, hashes,
    // lengths in one scanned block).
    qstr_pool_t *pool = KS_STATE_VM(last_pool);
    if (pool->len >= pool->alloc) {
        size_t new_alloc = pool->alloc * 2;
        size_t bytes = sizeof(qstr_pool_t) + new_alloc * (sizeof(const char *) + sizeof(qstr_hash_t) + sizeof(qstr_len_t));
        qstr_pool_t *new_pool = static_cast<qstr_pool_t *>(m_malloc_maybe(bytes));
        if (new_pool == nullptr) {
            // The string is not interned; its bytes are dropped with the chunk.
            KS_STATE_VM(qstr_last_chunk) = nullptr;
            m_malloc_fail(bytes);
        }
        // The allocation may have collected: read the newest pool again.
        pool = KS_STATE_VM(last_pool);
        new_pool->prev = pool;
        new_pool->total_prev_len = pool->total_prev_len + pool->len;
        new_pool->is_sorted = 0;
        new_pool->alloc = new_alloc;
        new_pool->len = 0;
        new_pool->hashes = reinterpret_cast<qstr_hash_t *>(new_pool->qstrs + new_alloc);
        new_pool->lengths = new_pool->hashes + new_alloc;
        KS_STATE_VM(last_pool) = new_pool;
        pool = new_pool;
    }

    size_t at = pool->len++;
    pool->hashes[at] = hash;
    pool->lengths[at] = qstr_len_t(len);
    pool->qstrs[at] = stored;
    return pool->total_prev_len + at;
}

qstr_hash_t qstr_hash(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->hashes[q - pool->total_prev_len];
}

size_t qstr_len(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->lengths[q - pool->total_prev_len];
}

const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->qstrs[q - pool->total_prev_len];
}

const uint8_t *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = find_pool(q);
    *len = pool->lengths[q - pool->total_prev_len];
    return reinterpret_cast<const uint8_t *>(pool->qstrs[q - pool->total_prev_len]);
}
