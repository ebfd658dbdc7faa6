// Interned strings: the two build-time pools, lookup across the pool chain, the
// hash function, interning into run-time pools and chunks, and the failure rules.
//
// Each test runs on a fresh heap in a static buffer (no growth: the outer allocator gives
// nothing) and a freshly initialised pool chain.
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "py/objstr.h"

namespace {

using namespace interp;

class QstrTest : public InterpTest {
protected:
    size_t heap_used() {
        gc_info_t info;
        gc_info(&info);
        return info.used;
    }
};

// The reference hash: h = h * 33 ^ b from 5381, the low 8 bits, 0 becoming 1.
unsigned reference_hash(const std::string &s) {
    uint32_t h = 5381;
    for (unsigned char c : s) {
        h = (h * 33) ^ c;
    }
    return (h & 0xFF) ? (h & 0xFF) : 1;
}

qstr intern(const std::string &s) { return qstr_from_strn(s.data(), s.size()); }

// ---- the build-time pools ---------------------------------------------------------------------

TEST_F(QstrTest, ReservedNumbers) {
    EXPECT_EQ(unsigned(KS_QSTRnull), 0u);
    EXPECT_EQ(unsigned(KS_QSTR_), 1u);
    EXPECT_EQ(qstr_len(0), 0u);
    EXPECT_EQ(qstr_hash(0), 0u);
    EXPECT_STREQ(qstr_str(0), "");
    EXPECT_EQ(qstr_len(1), 0u);
    EXPECT_EQ(qstr_hash(1), 5u);
    EXPECT_STREQ(qstr_str(1), "");
    EXPECT_EQ(unsigned(KS_QSTRnumber_of_static), 217u);
}

TEST_F(QstrTest, StaticPoolOrderIsFixed) {
    EXPECT_EQ(unsigned(KS_QSTR___dir__), 2u);
    EXPECT_STREQ(qstr_str(2), "__dir__");
    EXPECT_STREQ(qstr_str(KS_QSTR__0x0a_), "\n");
    EXPECT_EQ(unsigned(KS_QSTR__0x0a_), 3u);
    EXPECT_STREQ(qstr_str(4), " ");
    EXPECT_STREQ(qstr_str(7), "<module>");
    EXPECT_STREQ(qstr_str(KS_QSTR_utf_hyphen_8), "utf-8");
    EXPECT_STREQ(qstr_str(KS_QSTR__lt_dictcomp_gt_), "<dictcomp>");
    EXPECT_EQ(unsigned(KS_QSTR___xor__), 216u);
    EXPECT_STREQ(qstr_str(216), "__xor__");
}

TEST_F(QstrTest, EveryBuildTimeNameIsFoundByItsText) {
    for (qstr q = 1; q < KS_QSTRnumber_of; q++) {
        size_t len;
        const char *s = reinterpret_cast<const char *>(qstr_data(q, &len));
        ASSERT_EQ(strlen(s), len) << q;
        EXPECT_EQ(qstr_find_strn(s, len), q) << s;
        EXPECT_EQ(qstr_hash(q), reference_hash(std::string(s, len))) << s;
    }
}

TEST_F(QstrTest, MainPoolIsSortedAndFollowsTheStaticPool) {
    ASSERT_GT(unsigned(KS_QSTRnumber_of), unsigned(KS_QSTRnumber_of_static));
    for (qstr q = KS_QSTRnumber_of_static + 1; q < KS_QSTRnumber_of; q++) {
        EXPECT_LT(strcmp(qstr_str(q - 1), qstr_str(q)), 0) << qstr_str(q);
    }
    const qstr_pool_t *main_pool = KS_STATE_VM(last_pool);
    EXPECT_TRUE(main_pool->is_sorted);
    EXPECT_EQ(main_pool->total_prev_len, 217u);
    EXPECT_EQ(main_pool->alloc, 10u);
    EXPECT_EQ(main_pool->total_prev_len + main_pool->len, size_t(KS_QSTRnumber_of));
    const qstr_pool_t *static_pool = main_pool->prev;
    ASSERT_NE(static_pool, nullptr);
    EXPECT_FALSE(static_pool->is_sorted);
    EXPECT_EQ(static_pool->total_prev_len, 0u);
    EXPECT_EQ(static_pool->len, 217u);
    EXPECT_EQ(static_pool->alloc, 10u);
    EXPECT_EQ(static_pool->prev, nullptr);
}

TEST_F(QstrTest, LookupOfMissingNamesAndPrefixes) {
    EXPECT_EQ(qstr_find_strn("", 0), unsigned(KS_QSTR_));
    EXPECT_EQ(qstr_find_strn("no_such_name_here", 17), 0u);
    // Prefixes and extensions of names in both pools are not those names.
    EXPECT_EQ(qstr_find_strn("__di", 4), 0u);
    EXPECT_EQ(qstr_find_strn("__dir__x", 8), 0u);
    EXPECT_EQ(qstr_find_strn("frozense", 8), 0u);
    EXPECT_EQ(qstr_find_strn("frozensets", 10), 0u);
    EXPECT_EQ(qstr_find_strn("frozenset", 9), unsigned(KS_QSTR_frozenset));
    // Bytes before the first and after the last entry of the sorted pool.
    EXPECT_EQ(qstr_find_strn("\x01", 1), 0u);
    EXPECT_EQ(qstr_find_strn("\x7f\x7f", 2), 0u);
    // The first and last entries of the sorted pool.
    qstr first = KS_QSTRnumber_of_static, last = KS_QSTRnumber_of - 1;
    EXPECT_EQ(qstr_find_strn(qstr_str(first), qstr_len(first)), first);
    EXPECT_EQ(qstr_find_strn(qstr_str(last), qstr_len(last)), last);
    // Only len bytes count.
    EXPECT_EQ(qstr_find_strn("keysXYZ", 4), unsigned(KS_QSTR_keys));
}

// ---- the hash ---------------------------------------------------------------------------------------

TEST_F(QstrTest, HashValues) {
    EXPECT_EQ(qstr_compute_hash(reinterpret_cast<const uint8_t *>(""), 0), 5u);
    for (const char *s : {"a", "ab", "__init__", "dict", "some longer text with spaces"}) {
        EXPECT_EQ(qstr_compute_hash(reinterpret_cast<const uint8_t *>(s), strlen(s)), reference_hash(s)) << s;
    }
    // 5381 * 33 = 177573 (0x2B5A5); ^ 'a' (0x61) = 0x2B5C4: low byte 0xC4.
    EXPECT_EQ(qstr_compute_hash(reinterpret_cast<const uint8_t *>("a"), 1), 0xC4u);
    // A text whose low 8 bits come out 0 hashes to 1; every hash lies in 1 … 255.
    bool found_zero = false;
    for (int a = 0; a < 256 && !found_zero; a++) {
        for (int b = 0; b < 256; b++) {
            uint8_t s[2] = {uint8_t(a), uint8_t(b)};
            uint32_t h = ((5381u * 33u) ^ s[0]) * 33u ^ s[1];
            qstr_hash_t got = qstr_compute_hash(s, 2);
            EXPECT_NE(got, 0u);
            if ((h & 0xFF) == 0) {
                EXPECT_EQ(got, 1u);
                found_zero = true;
                break;
            }
        }
    }
    EXPECT_TRUE(found_zero);
}

// ---- interning ----------------------------------------------------------------------------------------

TEST_F(QstrTest, InterningEmptyTouchesNothing) {
    size_t used = heap_used();
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    EXPECT_EQ(qstr_from_strn("", 0), unsigned(KS_QSTR_));
    EXPECT_EQ(qstr_from_str(""), unsigned(KS_QSTR_));
    EXPECT_EQ(KS_STATE_VM(last_pool), pool);
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), nullptr);
    EXPECT_EQ(heap_used(), used);
}

TEST_F(QstrTest, InterningABuildTimeNameAllocatesNothing) {
    size_t used = heap_used();
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    EXPECT_EQ(qstr_from_str("__init__"), unsigned(KS_QSTR___init__));
    EXPECT_EQ(qstr_from_str("frozenset"), unsigned(KS_QSTR_frozenset));
    EXPECT_EQ(qstr_from_strn("keys!", 4), unsigned(KS_QSTR_keys));
    EXPECT_EQ(KS_STATE_VM(last_pool), pool);
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), nullptr);
    EXPECT_EQ(heap_used(), used);
}

TEST_F(QstrTest, InterningNewTextTwiceGivesOneNumber) {
    qstr a = qstr_from_str("a_new_runtime_name");
    EXPECT_EQ(a, unsigned(KS_QSTRnumber_of));
    EXPECT_EQ(qstr_from_str("a_new_runtime_name"), a);
    EXPECT_EQ(qstr_find_strn("a_new_runtime_name", 18), a);
    EXPECT_STREQ(qstr_str(a), "a_new_runtime_name");
    EXPECT_EQ(qstr_len(a), 18u);
    EXPECT_EQ(qstr_hash(a), reference_hash("a_new_runtime_name"));
    size_t len;
    EXPECT_EQ(memcmp(qstr_data(a, &len), "a_new_runtime_name", 18), 0);
    EXPECT_EQ(len, 18u);
    // The first run-time pool: capacity 20, after the main pool.
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    EXPECT_EQ(pool->alloc, 20u);
    EXPECT_EQ(pool->len, 1u);
    EXPECT_FALSE(pool->is_sorted);
    EXPECT_EQ(pool->total_prev_len, size_t(KS_QSTRnumber_of));
    EXPECT_EQ(pool->prev->total_prev_len, 217u);
}

TEST_F(QstrTest, BytesWithZerosAndHighBytesIntern) {
    static const char text[] = {'a', 0, 'b', char(0xE9), 0};
    qstr q = qstr_from_strn(text, 4);
    EXPECT_EQ(qstr_len(q), 4u);
    EXPECT_EQ(qstr_find_strn(text, 4), q);
    EXPECT_EQ(qstr_find_strn(text, 1), 0u);  // "a" alone is another text
    EXPECT_EQ(memcmp(qstr_str(q), text, 5), 0);  // terminated
}

TEST_F(QstrTest, NameOf255BytesIsAcceptedAnd256Refused) {
    std::string ok(255, 'x');
    qstr q = intern(ok);
    EXPECT_EQ(qstr_len(q), 255u);
    EXPECT_EQ(std::string(qstr_str(q)), ok);
    EXPECT_EQ(intern(ok), q);

    std::string too_long(256, 'y');
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    size_t pool_len = pool->len;
    size_t chunk_used = KS_STATE_VM(qstr_last_used);
    ks_obj_t exc = raised_by([&] { intern(too_long); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_RuntimeError));
    EXPECT_EQ(message_of(exc), "name too long");
    // Nothing changed.
    EXPECT_EQ(KS_STATE_VM(last_pool), pool);
    EXPECT_EQ(pool->len, pool_len);
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), chunk_used);
    EXPECT_EQ(qstr_find_strn(too_long.data(), too_long.size()), 0u);
}

TEST_F(QstrTest, TwentyOneNamesMakeASecondPoolOfForty) {
    std::vector<qstr> numbers;
    for (int i = 0; i < 20; i++) {
        numbers.push_back(intern("runtime_name_" + std::to_string(i)));
        EXPECT_EQ(KS_STATE_VM(last_pool)->alloc, 20u);
    }
    const qstr_pool_t *first = KS_STATE_VM(last_pool);
    EXPECT_EQ(first->len, 20u);
    numbers.push_back(intern("runtime_name_20"));
    const qstr_pool_t *second = KS_STATE_VM(last_pool);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->alloc, 40u);
    EXPECT_EQ(second->len, 1u);
    EXPECT_EQ(second->prev, first);
    EXPECT_EQ(second->total_prev_len, first->total_prev_len + 20);
    EXPECT_FALSE(second->is_sorted);
    for (size_t i = 0; i < numbers.size(); i++) {
        EXPECT_EQ(numbers[i], KS_QSTRnumber_of + i) << i;
        std::string text = "runtime_name_" + std::to_string(i);
        EXPECT_EQ(std::string(qstr_str(numbers[i])), text);
        EXPECT_EQ(qstr_find_strn(text.data(), text.size()), numbers[i]);
    }
    // Beyond: 40 more fill the second pool, the next goes to a pool of 80.
    for (int i = 21; i < 61; i++) {
        intern("runtime_name_" + std::to_string(i));
    }
    EXPECT_EQ(KS_STATE_VM(last_pool)->alloc, 80u);
    EXPECT_EQ(KS_STATE_VM(last_pool)->len, 1u);
    // qstr_str of every number from 0 to the last one handed out.
    qstr last = intern("runtime_name_60");
    for (qstr q = 0; q <= last; q++) {
        const char *s = qstr_str(q);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(strlen(s), qstr_len(q)) << q;
    }
}

TEST_F(QstrTest, StringsArePackedInChunksThatGrowInPlaceOrAreReplaced) {
    // The first chunk: 128 bytes, strings end to end with their terminating zeros.
    qstr a = qstr_from_str("alpha");
    char *chunk1 = KS_STATE_VM(qstr_last_chunk);
    ASSERT_NE(chunk1, nullptr);
    EXPECT_EQ(KS_STATE_VM(qstr_last_alloc), 128u);
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), 6u);
    EXPECT_EQ(qstr_str(a), chunk1);
    qstr b = qstr_from_str("beta");
    EXPECT_EQ(qstr_str(b), chunk1 + 6);
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), 11u);
    // Fill it exactly.
    intern(std::string(128 - 11 - 1, 'f'));
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), 128u);
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), chunk1);
    // The first run-time pool lies right after the first chunk, so it cannot grow in
    // place: a new chunk is started.
    qstr c = qstr_from_str("gamma");
    char *chunk2 = KS_STATE_VM(qstr_last_chunk);
    EXPECT_NE(chunk2, chunk1);
    EXPECT_EQ(qstr_str(c), chunk2);
    EXPECT_EQ(KS_STATE_VM(qstr_last_alloc), 128u);
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), 6u);
    // Nothing lies after the second chunk: when full, it grows in place by what is needed.
    intern(std::string(128 - 6 - 1, 'g'));
    qstr d = qstr_from_str("delta");
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), chunk2);
    EXPECT_EQ(KS_STATE_VM(qstr_last_alloc), 134u);
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), 134u);
    EXPECT_EQ(qstr_str(d), chunk2 + 128);
    EXPECT_STREQ(qstr_str(a), "alpha");
    EXPECT_STREQ(qstr_str(b), "beta");
}

TEST_F(QstrTest, AChunkThatCannotGrowGivesItsTailBack) {
    // The first chunk is followed by the first pool; strings of 6 bytes use one block of it.
    qstr a = qstr_from_str("first");
    char *chunk1 = KS_STATE_VM(qstr_last_chunk);
    EXPECT_EQ(gc_nbytes(chunk1), 128u);
    // A name longer than what is left: the chunk cannot grow, so it is shrunk to the bytes
    // in use and a chunk of the name's own size (more than 128) is started.
    std::string long_name(200, 'L');
    qstr l = intern(long_name);
    EXPECT_EQ(gc_nbytes(chunk1), 16u);
    char *chunk2 = KS_STATE_VM(qstr_last_chunk);
    EXPECT_NE(chunk2, chunk1);
    EXPECT_EQ(qstr_str(l), chunk2);
    EXPECT_EQ(KS_STATE_VM(qstr_last_alloc), 201u);
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), 201u);
    EXPECT_EQ(std::string(qstr_str(l)), long_name);
    EXPECT_STREQ(qstr_str(a), "first");
}

TEST_F(QstrTest, RunTimePoolsAndChunksSurviveACollection) {
    std::vector<qstr> numbers;
    for (int i = 0; i < 50; i++) {
        numbers.push_back(intern("survivor_" + std::to_string(i) + std::string(size_t(i), 's')));
    }
    gc_collect();
    // Fresh allocations must not land on pool or string memory.
    for (int i = 0; i < 200; i++) {
        void *p = gc_alloc(48, 0);
        ASSERT_NE(p, nullptr);
        memset(p, 0xEE, 48);
    }
    for (int i = 0; i < 50; i++) {
        std::string text = "survivor_" + std::to_string(i) + std::string(size_t(i), 's');
        EXPECT_EQ(std::string(qstr_str(numbers[size_t(i)])), text);
        EXPECT_EQ(qstr_find_strn(text.data(), text.size()), numbers[size_t(i)]);
    }
}

TEST_F(QstrTest, MemoryErrorWhenTheHeapIsLockedLeavesTheChainConsistent) {
    qstr before = qstr_from_str("before_lock");
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    size_t len = pool->len;
    // Fill the current chunk so that the next name needs a new one.
    intern(std::string(KS_STATE_VM(qstr_last_alloc) - KS_STATE_VM(qstr_last_used) - 1, 'z'));
    len++;
    gc_lock();
    ks_obj_t exc = raised_by([&] { qstr_from_str("while_locked"); });
    gc_unlock();
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_MemoryError));
    EXPECT_EQ(message_of(exc), "memory allocation failed, heap is locked");
    EXPECT_EQ(KS_STATE_VM(last_pool), pool);
    EXPECT_EQ(pool->len, len);
    EXPECT_EQ(qstr_find_strn("while_locked", 12), 0u);
    EXPECT_STREQ(qstr_str(before), "before_lock");
    qstr after = qstr_from_str("while_locked");
    EXPECT_EQ(after, before + 2);
}

TEST_F(QstrTest, MemoryErrorForANewPoolDropsTheString) {
    for (int i = 0; i < 20; i++) {
        intern("fill_" + std::to_string(i));
    }
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    ASSERT_EQ(pool->len, pool->alloc);
    // Room for the bytes in the chunk, but the new pool cannot be had while locked.
    ASSERT_GT(KS_STATE_VM(qstr_last_alloc) - KS_STATE_VM(qstr_last_used), 10u);
    gc_lock();
    ks_obj_t exc = raised_by([&] { qstr_from_str("no_pool"); });
    gc_unlock();
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_MemoryError));
    EXPECT_EQ(KS_STATE_VM(last_pool), pool);
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), nullptr);
    EXPECT_EQ(qstr_find_strn("no_pool", 7), 0u);
    qstr q = qstr_from_str("no_pool");
    EXPECT_EQ(q, pool->total_prev_len + 20);
    EXPECT_STREQ(qstr_str(q), "no_pool");
}

TEST_F(QstrTest, ResetForgetsRunTimeNames) {
    qstr q = qstr_from_str("forgotten_after_reset");
    EXPECT_EQ(qstr_find_strn("forgotten_after_reset", 21), q);
    qstr_reset();
    EXPECT_EQ(qstr_find_strn("forgotten_after_reset", 21), 0u);
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), nullptr);
    EXPECT_EQ(KS_STATE_VM(last_pool)->total_prev_len, 217u);
    EXPECT_EQ(qstr_from_str("forgotten_after_reset"), q);  // the same number again
}

TEST_F(QstrTest, HeapStrObjectsUseTheSameHash) {
    ks_obj_t s = ks_obj_new_str_copy(&ks_type_str, reinterpret_cast<const uint8_t *>("keys"), 4);
    EXPECT_FALSE(ks_obj_is_qstr(s));
    EXPECT_EQ(ks_obj_str_get_hash(s), qstr_hash(KS_QSTR_keys));
}

}  // namespace
