// Maps, dictionaries and sets: the hashed and ordered map layouts, tombstones,
// growth through the capacity table, fixed tables, the all-interned fast path, sets, the
// dict, OrderedDict, view, set and frozenset types with their methods and operators, and
// the mended faults: Python code (__eq__, __hash__) that changes a map or set while a
// lookup or a rehash of it is under way.
//
// Each test runs on a fresh heap in a static buffer (no growth from an outer allocator) and
// a fresh pool chain.
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "py/map.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objset.h"
#include "py/objstr.h"
#include "py/objtuple.h"

namespace {

// ---- the test bed --------------------------------------------------------------------------------

using namespace interp;

class MapTest : public InterpTest {
protected:
    MapTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

ks_obj_t I(ks_int_t n) { return KS_OBJ_NEW_SMALL_INT(n); }
ks_obj_t Q(qstr q) { return KS_OBJ_NEW_QSTR(q); }
ks_obj_t heap_str(const char *s) {
    return ks_obj_new_str_copy(&ks_type_str, reinterpret_cast<const uint8_t *>(s), strlen(s));
}
ks_obj_t list_of(std::initializer_list<ks_obj_t> items) {
    std::vector<ks_obj_t> v(items);
    return ks_obj_new_list(v.size(), v.data());
}
ks_obj_t tuple_of(std::initializer_list<ks_obj_t> items) {
    std::vector<ks_obj_t> v(items);
    return ks_obj_new_tuple(v.size(), v.data());
}
ks_obj_t set_of(std::initializer_list<ks_obj_t> items) {
    std::vector<ks_obj_t> v(items);
    return ks_obj_new_set(v.size(), v.data());
}
ks_obj_t frozenset_of(std::initializer_list<ks_obj_t> items) {
    ks_obj_t s = set_of(items);
    KS_OBJ_TO_PTR<ks_obj_set_t>(s)->base.type = &ks_type_frozenset;
    return s;
}
// A set or frozenset holding exactly these items.
::testing::AssertionResult set_is(ks_obj_t s, std::initializer_list<ks_obj_t> items) {
    if (!ks_obj_is_set_or_frozenset(s)) {
        return ::testing::AssertionFailure() << "not a set";
    }
    const ks_set_t *set = &KS_OBJ_TO_PTR<ks_obj_set_t>(s)->set;
    if (set->used != items.size()) {
        return ::testing::AssertionFailure() << "holds " << set->used << " items, not " << items.size();
    }
    for (ks_obj_t item : items) {
        if (ks_set_lookup(const_cast<ks_set_t *>(set), item, KS_MAP_LOOKUP) == KS_OBJ_NULL) {
            return ::testing::AssertionFailure() << "lacks an item";
        }
    }
    return ::testing::AssertionSuccess();
}
ks_map_t *map_of(ks_obj_t dict) { return &KS_OBJ_TO_PTR<ks_obj_dict_t>(dict)->map; }
ks_set_t *set_table_of(ks_obj_t set) { return &KS_OBJ_TO_PTR<ks_obj_set_t>(set)->set; }

std::string json_of(ks_obj_t o, const char *item_sep = ", ", const char *key_sep = ": ") {
    std::string text;
    ks_print_ext_t ext = {string_printer(&text), item_sep, key_sep};
    ks_obj_print_helper(&ext.base, o, PRINT_JSON);
    return text;
}

size_t exception_arg_count(ks_obj_t exc) { return ks_obj_exception_get_native(exc)->args->len; }

#define EXPECT_RAISES(type, expr)                                                  \
    ([&] {                                                                         \
        ks_obj_t exc_ = raised_by([&] { (void)(expr); });                          \
        EXPECT_NE(exc_, KS_OBJ_NULL) << #expr " did not raise";                    \
        if (exc_ != KS_OBJ_NULL) {                                                 \
            EXPECT_TRUE(ks_obj_exception_match(exc_, &ks_type_##type)) << #expr;   \
        }                                                                          \
        return exc_;                                                               \
    }())

// The slot answers, without the runtime's fallbacks.
ks_obj_t binop(ks_binary_op_t op, ks_obj_t a, ks_obj_t b) {
    return KS_OBJ_TYPE_GET_SLOT(ks_obj_get_type(a), binary_op)(op, a, b);
}
ks_obj_t unop(ks_unary_op_t op, ks_obj_t a) { return KS_OBJ_TYPE_GET_SLOT(ks_obj_get_type(a), unary_op)(op, a); }
ks_obj_t make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    return KS_OBJ_TYPE_GET_SLOT(type, make_new)(type, n_args, n_kw, args);
}

// Every live slot counted once, and every key found where it is.
void expect_consistent(ks_map_t *map) {
    size_t filled = 0;
    bool all_qstrs = true;
    for (size_t i = 0; i < map->alloc; i++) {
        if (ks_map_slot_is_filled(map, i)) {
            filled++;
            all_qstrs = all_qstrs && ks_obj_is_qstr(map->table[i].key);
        }
    }
    EXPECT_EQ(filled, size_t(map->used));
    if (map->all_keys_are_qstrs) {
        EXPECT_TRUE(all_qstrs);
    }
    if (map->is_ordered) {
        for (size_t i = 0; i < map->used; i++) {
            EXPECT_TRUE(ks_map_slot_is_filled(map, i)) << i;
        }
    }
}

void expect_consistent(ks_set_t *set) {
    size_t filled = 0;
    for (size_t i = 0; i < set->alloc; i++) {
        filled += ks_set_slot_is_filled(set, i);
    }
    EXPECT_EQ(filled, set->used);
}

// Collects what an iterable yields.
std::vector<ks_obj_t> items_of(ks_obj_t iterable) {
    std::vector<ks_obj_t> out;
    ks_obj_iter_buf_t buf;
    ks_obj_t it = ks_getiter(iterable, &buf);
    for (ks_obj_t x; (x = ks_iternext(it)) != KS_OBJ_STOP_ITERATION;) {
        out.push_back(x);
    }
    return out;
}

// ---- the capacity table ------------------------------------------------------------------------

TEST_F(MapTest, CapacityTable) {
    static const size_t sizes[] = {0,   2,   4,   6,   8,    10,   12,   17,   23,   29,    37,    47,
                                   59,  73,  97,  127, 167,  223,  293,  389,  521,  691,   919,   1223,
                                   1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907};
    for (size_t i = 1; i < KS_ARRAY_SIZE(sizes); i++) {
        EXPECT_EQ(ks_map_hash_alloc_for(sizes[i - 1] + 1), sizes[i]);
        EXPECT_EQ(ks_map_hash_alloc_for(sizes[i]), sizes[i]);
    }
    EXPECT_EQ(ks_map_hash_alloc_for(0), 0u);
    EXPECT_EQ(ks_map_hash_alloc_for(54908), (54908u + 54908u / 2) | 1);
    EXPECT_EQ(ks_map_hash_alloc_for(100000), 150001u);
    // Never wraps.
    EXPECT_EQ(ks_map_hash_alloc_for(SIZE_MAX), SIZE_MAX);
    EXPECT_EQ(ks_map_hash_alloc_for(SIZE_MAX / 3 * 2 + 1), SIZE_MAX);
}

TEST_F(MapTest, ACapacityBeyondTheByteRangeIsAMemoryError) {
    ks_map_t map;
    EXPECT_RAISES(MemoryError, ks_map_init(&map, SIZE_MAX / 4));
    EXPECT_RAISES(MemoryError, ks_obj_new_dict(0x20000000));
    ks_set_t set;
    EXPECT_RAISES(MemoryError, ks_set_init(&set, SIZE_MAX / 2));
}

// ---- hashed maps ---------------------------------------------------------------------------------

TEST_F(MapTest, InitAndClearFlags) {
    ks_map_t map;
    ks_map_init(&map, 0);
    EXPECT_EQ(map.alloc, 0u);
    EXPECT_EQ(map.table, nullptr);
    EXPECT_EQ(size_t(map.used), 0u);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    EXPECT_FALSE(map.is_fixed);
    EXPECT_FALSE(map.is_ordered);
    EXPECT_EQ(ks_map_lookup(&map, I(1), KS_MAP_LOOKUP), nullptr);
    ks_map_init(&map, 5);
    EXPECT_EQ(map.alloc, 5u);
    ASSERT_NE(map.table, nullptr);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(map.table[i].key, KS_OBJ_NULL);
        EXPECT_EQ(map.table[i].value, KS_OBJ_NULL);
    }
    ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(30);
    EXPECT_FALSE(map.all_keys_are_qstrs);
    map.is_ordered = 1;  // clear keeps is_ordered, sets all_keys_are_qstrs, clears is_fixed
    ks_map_clear(&map);
    EXPECT_EQ(map.alloc, 0u);
    EXPECT_EQ(map.table, nullptr);
    EXPECT_EQ(size_t(map.used), 0u);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    EXPECT_TRUE(map.is_ordered);
    ks_map_init(&map, 2);
    ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(30);
    ks_map_deinit(&map);
    EXPECT_EQ(map.alloc, 0u);
    EXPECT_EQ(size_t(map.used), 0u);
    EXPECT_FALSE(map.all_keys_are_qstrs);  // deinit keeps the flags
}

TEST_F(MapTest, ThreeKeysIntoAnEmptyMapGrowThroughTwoAndFour) {
    ks_map_t map;
    ks_map_init(&map, 0);
    ks_map_lookup(&map, I(1), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(10);
    EXPECT_EQ(map.alloc, 2u);
    ks_map_lookup(&map, I(2), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(20);
    EXPECT_EQ(map.alloc, 2u);  // filled completely before it grows
    ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(30);
    EXPECT_EQ(map.alloc, 4u);
    EXPECT_EQ(size_t(map.used), 3u);
    for (int k = 1; k <= 3; k++) {
        ks_map_elem_t *e = ks_map_lookup(&map, I(k), KS_MAP_LOOKUP);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value, I(10 * k));
    }
    expect_consistent(&map);
}

TEST_F(MapTest, ADictDisplayOfThreeStartsAtThreeAndTheFourthGrowsToFour) {
    ks_obj_t d = ks_obj_new_dict(3);
    EXPECT_EQ(map_of(d)->alloc, 3u);
    for (int k = 0; k < 3; k++) {
        ks_obj_dict_store(d, I(k), I(k));
    }
    EXPECT_EQ(map_of(d)->alloc, 3u);
    ks_obj_dict_store(d, I(3), I(3));
    EXPECT_EQ(map_of(d)->alloc, 4u);
    expect_consistent(map_of(d));
}

TEST_F(MapTest, GrowthFollowsTheCapacityTableAndOnlyWhenFull) {
    ks_map_t map;
    ks_map_init(&map, 0);
    size_t alloc = 0;
    for (int k = 0; k < 1000; k++) {
        size_t used_before = map.used;
        ks_map_lookup(&map, I(k * 7919), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k);
        if (map.alloc != alloc) {
            EXPECT_EQ(used_before, alloc) << "grew before it was full";
            EXPECT_EQ(map.alloc, ks_map_hash_alloc_for(alloc + 1));
            alloc = map.alloc;
        }
    }
    EXPECT_EQ(map.alloc, 1223u);
    for (int k = 0; k < 1000; k++) {
        ks_map_elem_t *e = ks_map_lookup(&map, I(k * 7919), KS_MAP_LOOKUP);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value, I(k));
    }
    expect_consistent(&map);
}

TEST_F(MapTest, DeletionLeavesTombstonesOnlyWhenTheNextSlotIsUsed) {
    ks_map_t map;
    ks_map_init(&map, 4);
    // Small integers hash to themselves: 0, 4 and 8 all start at slot 0.
    for (int k : {0, 4, 8}) {
        ks_map_lookup(&map, I(k), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k + 1);
    }
    EXPECT_EQ(map.table[0].key, I(0));
    EXPECT_EQ(map.table[1].key, I(4));
    EXPECT_EQ(map.table[2].key, I(8));
    // Removing 8 (next slot empty) leaves an empty slot; the value is handed back.
    ks_map_elem_t *e = ks_map_lookup(&map, I(8), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(9));
    EXPECT_EQ(map.table[2].key, KS_OBJ_NULL);
    // Removing 0 (next slot used) leaves a tombstone, and 4 is still found past it.
    e = ks_map_lookup(&map, I(0), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(1));
    EXPECT_EQ(map.table[0].key, KS_OBJ_SENTINEL);
    EXPECT_EQ(size_t(map.used), 1u);
    ASSERT_NE(ks_map_lookup(&map, I(4), KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, I(0), KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, I(0), KS_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    // A new key on that probe path takes the first tombstone.
    ks_map_lookup(&map, I(12), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(13);
    EXPECT_EQ(map.table[0].key, I(12));
    EXPECT_EQ(size_t(map.used), 2u);
    expect_consistent(&map);
}

TEST_F(MapTest, AFullTableUsesATombstoneBeforeGrowingAndMissesVisitEverySlot) {
    ks_map_t map;
    ks_map_init(&map, 4);
    for (int k = 0; k < 4; k++) {
        ks_map_lookup(&map, I(k), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k);
    }
    // Full: a miss goes round once and gives null.
    EXPECT_EQ(ks_map_lookup(&map, I(9), KS_MAP_LOOKUP), nullptr);
    ks_map_lookup(&map, I(1), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(map.table[1].key, KS_OBJ_SENTINEL);
    EXPECT_EQ(ks_map_lookup(&map, I(9), KS_MAP_LOOKUP), nullptr);
    // No empty slot, one tombstone: the new key takes it and the table does not grow.
    ks_map_lookup(&map, I(6), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(6);
    EXPECT_EQ(map.alloc, 4u);
    EXPECT_EQ(map.table[1].key, I(6));
    // Now truly full: the next one grows the table to 6.
    ks_map_lookup(&map, I(7), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(7);
    EXPECT_EQ(map.alloc, 6u);
    EXPECT_EQ(size_t(map.used), 5u);
    expect_consistent(&map);
}

TEST_F(MapTest, KindThreeAddsAndDoesNotRemoveInAMap) {
    ks_map_t map;
    ks_map_init(&map, 0);
    ks_map_lookup(&map, I(1), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(10);  // not all interned now
    ks_map_elem_t *e = ks_map_lookup(&map, I(5), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    e->value = I(50);
    e = ks_map_lookup(&map, I(5), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(50));
    EXPECT_EQ(size_t(map.used), 2u);
}

TEST_F(MapTest, RehashReinsertsInOldSlotOrderAndDropsTombstones) {
    ks_map_t map;
    ks_map_init(&map, 2);
    ks_map_lookup(&map, I(0), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(100);
    ks_map_lookup(&map, I(2), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(102);
    ks_map_elem_t *old_table = map.table;
    ks_map_rehash(&map);
    EXPECT_NE(map.table, old_table);
    EXPECT_EQ(map.alloc, 4u);
    // 0 first (slot 0), then 2 (slot 2 of 4).
    EXPECT_EQ(map.table[0].key, I(0));
    EXPECT_EQ(map.table[2].key, I(2));
    EXPECT_EQ(map.table[2].value, I(102));
    expect_consistent(&map);
}

// ---- the all-interned fast path ----------------------------------------------------------------

TEST_F(MapTest, AllQstrFlagRules) {
    ks_map_t map;
    ks_map_init(&map, 0);
    ks_map_lookup(&map, Q(KS_QSTR_keys), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
    ks_map_lookup(&map, Q(KS_QSTR_items), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(2);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // A key that is not a str cannot be present: answered at once, even an unhashable one.
    ks_obj_t list = list_of({I(1)});
    EXPECT_EQ(ks_map_lookup(&map, list, KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, list, KS_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), nullptr);
    EXPECT_EQ(size_t(map.used), 2u);
    // A heap str equal to an interned key finds it.
    ks_map_elem_t *e = ks_map_lookup(&map, heap_str("keys"), KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(1));
    EXPECT_EQ(ks_map_lookup(&map, heap_str("nokey"), KS_MAP_LOOKUP), nullptr);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // Adding any other key clears the flag, and removing it again does not set it.
    ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(3);
    EXPECT_FALSE(map.all_keys_are_qstrs);
    ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_FALSE(map.all_keys_are_qstrs);
    ks_map_lookup(&map, Q(KS_QSTR_values), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(4);
    EXPECT_FALSE(map.all_keys_are_qstrs);
    // A rehash with only interned keys left sets it again.
    ks_map_rehash(&map);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // An interned key finds an equal heap str key (full comparison once the flag is clear).
    ks_map_t other;
    ks_map_init(&other, 0);
    ks_map_lookup(&other, heap_str("items"), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(7);
    EXPECT_FALSE(other.all_keys_are_qstrs);
    e = ks_map_lookup(&other, Q(KS_QSTR_items), KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(7));
    // And a rehash with a heap str key keeps it clear.
    ks_map_rehash(&other);
    EXPECT_FALSE(other.all_keys_are_qstrs);
}

// Small all-interned tables are searched by a scan and larger ones by the probe; both must
// find exactly the element that holds the key, or nothing, in tables with tombstones and
// in tables with no empty slot left. Insertions of a key already there change nothing.
TEST_F(MapTest, InternedNamesAreFoundByScanAndProbeAlike) {
    auto find_by_hand = [](const ks_map_t *map, ks_obj_t key) -> ks_map_elem_t * {
        for (size_t i = 0; i < map->alloc; i++) {
            if (map->table[i].key == key) {
                return &map->table[i];
            }
        }
        return nullptr;
    };
    for (size_t n = 0; n <= 40; n++) {
        ks_map_t map;
        ks_map_init(&map, 0);
        for (size_t i = 0; i < n; i++) {
            ks_map_lookup(&map, Q(qstr(2 + i)), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(ks_int_t(i));
        }
        for (size_t i = 0; i < n; i += 3) {
            ks_map_lookup(&map, Q(qstr(2 + i)), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
        }
        // Fill the tombstones and free slots with other names until no empty slot is left.
        for (size_t i = 0; size_t(map.used) + 1 < map.alloc; i++) {
            ks_map_lookup(&map, Q(qstr(100 + i)), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(-1);
        }
        ASSERT_TRUE(map.all_keys_are_qstrs);
        for (size_t q = 1; q < 160; q++) {
            ks_map_elem_t *expected = find_by_hand(&map, Q(qstr(q)));
            EXPECT_EQ(ks_map_find_interned(&map, Q(qstr(q))), expected) << n << " " << q;
            EXPECT_EQ(ks_map_lookup(&map, Q(qstr(q)), KS_MAP_LOOKUP), expected) << n << " " << q;
            if (expected != nullptr) {
                size_t used = map.used, alloc = map.alloc;
                EXPECT_EQ(ks_map_lookup(&map, Q(qstr(q)), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND), expected);
                EXPECT_EQ(size_t(map.used), used);
                EXPECT_EQ(map.alloc, alloc);
            }
        }
        expect_consistent(&map);
    }
}

TEST_F(MapTest, UnhashableKeysRaiseTypeError) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_dict_store(d, I(1), I(1));
    ks_obj_t exc = EXPECT_RAISES(TypeError, ks_obj_dict_store(d, list_of({}), I(2)));
    EXPECT_EQ(text_of(exc, PRINT_STR), "unsupported type for __hash__: 'list'");
    EXPECT_RAISES(TypeError, ks_obj_dict_store(d, ks_obj_new_dict(0), I(2)));
    EXPECT_RAISES(TypeError, ks_obj_dict_store(d, set_of({}), I(2)));
    EXPECT_EQ(ks_obj_dict_len(d), 1u);
}

// ---- ordered maps and fixed tables ---------------------------------------------------------------

TEST_F(MapTest, OrderedMapKeepsInsertionOrderAndGrowsByFour) {
    ks_map_t map;
    ks_map_init(&map, 0);
    map.is_ordered = 1;
    for (int k : {30, 10, 20, 50, 40}) {
        ks_map_lookup(&map, I(k), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k + 1);
        EXPECT_EQ(map.alloc, map.used <= 4 ? 4u : 8u);
    }
    EXPECT_FALSE(map.all_keys_are_qstrs);
    int order[] = {30, 10, 20, 50, 40};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(map.table[i].key, I(order[i]));
    }
    // Removal closes the gap; the slot just past the new end carries the removed value.
    ks_map_elem_t *e = ks_map_lookup(&map, I(10), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &map.table[4]);
    EXPECT_EQ(e->key, KS_OBJ_NULL);
    EXPECT_EQ(e->value, I(11));
    EXPECT_EQ(size_t(map.used), 4u);
    int after[] = {30, 20, 50, 40};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(map.table[i].key, I(after[i]));
    }
    EXPECT_EQ(ks_map_lookup(&map, I(10), KS_MAP_LOOKUP), nullptr);
    // Appended at the end.
    ks_map_lookup(&map, I(10), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(12);
    EXPECT_EQ(map.table[4].key, I(10));
    expect_consistent(&map);
}

TEST_F(MapTest, OrderedMapComparesByEqualityWhenNotAllInterned) {
    ks_map_t map;
    ks_map_init(&map, 0);
    map.is_ordered = 1;
    ks_map_lookup(&map, Q(KS_QSTR_keys), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    EXPECT_EQ(ks_map_lookup(&map, I(1), KS_MAP_LOOKUP), nullptr);
    ks_map_elem_t *e = ks_map_lookup(&map, heap_str("keys"), KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(1));
}

const ks_rom_map_elem_t rom_table[] = {
    {KS_ROM_QSTR(KS_QSTR_keys), KS_ROM_INT(1)},
    {KS_ROM_QSTR(KS_QSTR_items), KS_ROM_INT(2)},
    {KS_ROM_QSTR(KS_QSTR_values), KS_ROM_INT(3)},
};
KS_DEFINE_CONST_DICT(rom_dict, rom_table);

TEST_F(MapTest, FixedTables) {
    ks_map_t map;
    ks_map_init_fixed_table(&map, 3, reinterpret_cast<const ks_obj_t *>(rom_table));
    EXPECT_TRUE(map.is_fixed);
    EXPECT_TRUE(map.is_ordered);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    EXPECT_EQ(size_t(map.used), 3u);
    EXPECT_EQ(map.alloc, 3u);
    ks_map_elem_t *e = ks_map_lookup(&map, Q(KS_QSTR_values), KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(3));
    EXPECT_EQ(ks_map_lookup(&map, Q(KS_QSTR_get), KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, heap_str("items"), KS_MAP_LOOKUP)->value, I(2));
    // A constant dict in flash.
    ks_obj_t d = KS_OBJ_FROM_PTR(&rom_dict);
    EXPECT_TRUE(ks_obj_is_dict_or_ordereddict(d));
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
    EXPECT_EQ(ks_obj_dict_get(d, Q(KS_QSTR_items)), I(2));
    EXPECT_EQ(text_of(d), "{'keys': 1, 'items': 2, 'values': 3}");
    // Every mutation is a TypeError without message, and changes nothing.
    ks_obj_t exc = EXPECT_RAISES(TypeError, ks_obj_dict_store(d, Q(KS_QSTR_get), I(4)));
    EXPECT_EQ(exception_arg_count(exc), 0u);
    EXPECT_RAISES(TypeError, ks_obj_dict_delete(d, Q(KS_QSTR_keys)));
    EXPECT_RAISES(TypeError, ks_dict_method_clear(d));
    EXPECT_RAISES(TypeError, ks_dict_method_popitem(d));
    ks_obj_t args[3] = {d, Q(KS_QSTR_keys), I(0)};
    EXPECT_RAISES(TypeError, ks_dict_method_pop(2, args));
    EXPECT_RAISES(TypeError, ks_dict_method_setdefault(3, args));
    ks_obj_t up[2] = {d, ks_obj_new_dict(0)};
    EXPECT_RAISES(TypeError, ks_dict_method_update(2, up, nullptr));
    EXPECT_RAISES(TypeError, binop(KS_BINARY_OP_INPLACE_OR, d, up[1]));
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
    // Reading still works, and a copy is an ordinary, writable ordered dict.
    EXPECT_EQ(ks_dict_method_get(2, args), I(1));
    ks_obj_t c = ks_obj_dict_copy(d);
    EXPECT_FALSE(map_of(c)->is_fixed);
    EXPECT_TRUE(map_of(c)->is_ordered);
    ks_obj_dict_store(c, Q(KS_QSTR_get), I(4));
    EXPECT_EQ(ks_obj_dict_len(c), 4u);
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
}

TEST_F(MapTest, AddingToAFixedMapIsAFatalFault) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    ks_map_t map;
    ks_map_init_fixed_table(&map, 3, reinterpret_cast<const ks_obj_t *>(rom_table));
    EXPECT_DEATH(ks_map_lookup(&map, Q(KS_QSTR_get), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND), "");
}

// ---- sets ------------------------------------------------------------------------------------------

TEST_F(MapTest, SetLookupKindsAndGrowth) {
    ks_set_t set;
    ks_set_init(&set, 0);
    EXPECT_EQ(ks_set_lookup(&set, I(1), KS_MAP_LOOKUP), KS_OBJ_NULL);
    EXPECT_EQ(ks_set_lookup(&set, I(1), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(1));
    EXPECT_EQ(set.alloc, 2u);
    EXPECT_EQ(ks_set_lookup(&set, I(1), KS_MAP_LOOKUP), I(1));
    // Kind 3 toggles.
    EXPECT_EQ(ks_set_lookup(&set, I(2), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(2));
    EXPECT_EQ(set.used, 2u);
    EXPECT_EQ(ks_set_lookup(&set, I(2), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(2));
    EXPECT_EQ(set.used, 1u);
    EXPECT_EQ(ks_set_lookup(&set, I(2), KS_MAP_LOOKUP), KS_OBJ_NULL);
    for (int k = 0; k < 100; k++) {
        ks_set_lookup(&set, I(k), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    EXPECT_EQ(set.used, 100u);
    EXPECT_EQ(set.alloc, 127u);
    expect_consistent(&set);
    // Interned strings, heap strings and equal numbers.
    ks_set_lookup(&set, Q(KS_QSTR_keys), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(ks_set_lookup(&set, heap_str("keys"), KS_MAP_LOOKUP), Q(KS_QSTR_keys));
    EXPECT_EQ(ks_set_lookup(&set, ks_const_true, KS_MAP_LOOKUP), I(1));  // True == 1
    ks_set_clear(&set);
    EXPECT_EQ(set.alloc, 0u);
    EXPECT_EQ(set.used, 0u);
    EXPECT_EQ(set.table, nullptr);
}

TEST_F(MapTest, SetRemovalTombstonesAndRemoveFirst) {
    ks_set_t set;
    ks_set_init(&set, 4);
    for (int k : {0, 4, 8}) {
        ks_set_lookup(&set, I(k), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    EXPECT_EQ(ks_set_lookup(&set, I(0), KS_MAP_LOOKUP_REMOVE_IF_FOUND), I(0));
    EXPECT_EQ(set.table[0], KS_OBJ_SENTINEL);
    EXPECT_EQ(ks_set_lookup(&set, I(8), KS_MAP_LOOKUP_REMOVE_IF_FOUND), I(8));
    EXPECT_EQ(set.table[2], KS_OBJ_NULL);
    EXPECT_EQ(ks_set_lookup(&set, I(12), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(12));
    EXPECT_EQ(set.table[0], I(12));  // the first tombstone
    // remove_first takes slot order.
    EXPECT_EQ(ks_set_remove_first(&set), I(12));
    EXPECT_EQ(set.table[0], KS_OBJ_SENTINEL);  // slot 1 still used
    EXPECT_EQ(ks_set_remove_first(&set), I(4));
    EXPECT_EQ(set.table[1], KS_OBJ_NULL);
    EXPECT_EQ(ks_set_remove_first(&set), KS_OBJ_NULL);
    EXPECT_EQ(set.used, 0u);
}

// ---- dict --------------------------------------------------------------------------------------------

TEST_F(MapTest, DictStoreGetDeleteAndKeyError) {
    ks_obj_t d = ks_obj_new_dict(0);
    EXPECT_TRUE(ks_obj_is_dict_or_ordereddict(d));
    ks_obj_dict_store(d, I(1), I(2));
    ks_obj_dict_store(d, Q(KS_QSTR_keys), I(3));
    ks_obj_dict_store(d, I(1), I(4));  // replaces
    EXPECT_EQ(ks_obj_dict_len(d), 2u);
    EXPECT_EQ(ks_obj_dict_get(d, I(1)), I(4));
    ks_obj_t exc = EXPECT_RAISES(KeyError, ks_obj_dict_get(d, I(9)));
    EXPECT_EQ(ks_obj_exception_get_value(exc), I(9));
    EXPECT_EQ(exception_arg_count(exc), 1u);
    ks_obj_dict_delete(d, I(1));
    EXPECT_EQ(ks_obj_dict_len(d), 1u);
    exc = EXPECT_RAISES(KeyError, ks_obj_dict_delete(d, I(1)));
    EXPECT_EQ(ks_obj_exception_get_value(exc), I(1));
    // True and 1 are one key, and the first key object stays.
    ks_obj_dict_store(d, ks_const_true, Q(KS_QSTR_get));
    ks_obj_dict_store(d, I(1), Q(KS_QSTR_set));
    EXPECT_EQ(ks_obj_dict_len(d), 2u);
    EXPECT_EQ(ks_obj_dict_get(d, ks_const_true), Q(KS_QSTR_set));
    expect_consistent(map_of(d));
}

TEST_F(MapTest, DictSubscriptSlot) {
    ks_obj_t d = ks_obj_new_dict(0);
    EXPECT_EQ(ks_obj_subscr(d, I(1), I(10)), ks_const_none);
    EXPECT_EQ(ks_obj_subscr(d, I(1), KS_OBJ_SENTINEL), I(10));
    EXPECT_EQ(ks_obj_subscr(d, I(1), KS_OBJ_NULL), ks_const_none);
    ks_obj_t exc = EXPECT_RAISES(KeyError, ks_obj_subscr(d, I(1), KS_OBJ_SENTINEL));
    EXPECT_EQ(ks_obj_exception_get_value(exc), I(1));
    EXPECT_RAISES(KeyError, ks_obj_subscr(d, I(1), KS_OBJ_NULL));
    EXPECT_EQ(ks_dict_method_setitem(d, I(2), I(20)), ks_const_none);
    EXPECT_EQ(ks_dict_method_getitem(d, I(2)), I(20));
    EXPECT_EQ(ks_dict_method_delitem(d, I(2)), ks_const_none);
    EXPECT_RAISES(KeyError, ks_dict_method_getitem(d, I(2)));
}

TEST_F(MapTest, DictPrinting) {
    ks_obj_t d = ks_obj_new_dict(0);
    EXPECT_EQ(text_of(d), "{}");
    ks_obj_dict_store(d, I(1), I(2));
    EXPECT_EQ(text_of(d), "{1: 2}");
    EXPECT_EQ(text_of(d, PRINT_STR), "{1: 2}");
    ks_obj_dict_store(d, I(2), Q(KS_QSTR_keys));
    EXPECT_EQ(text_of(d), "{2: 'keys', 1: 2}");  // slot order in a table of 2
    // JSON: non-string keys quoted, separators from the printer's context.
    ks_obj_t j = ks_obj_new_dict(0);
    ks_obj_dict_store(j, I(1), I(2));
    EXPECT_EQ(json_of(j), "{\"1\": 2}");
    ks_obj_dict_store(j, Q(KS_QSTR_keys), ks_const_none);
    ks_obj_dict_store(j, ks_const_none, ks_const_true);
    std::string compact = json_of(j, ",", ":");
    EXPECT_NE(compact.find("\"1\":2"), std::string::npos) << compact;
    EXPECT_NE(compact.find("\"keys\":null"), std::string::npos) << compact;
    EXPECT_NE(compact.find("\"null\":true"), std::string::npos) << compact;
    // OrderedDict prints its name around the braces, but not in JSON.
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    EXPECT_EQ(text_of(od), "OrderedDict({})");
    ks_obj_dict_store(od, Q(KS_QSTR_keys), I(1));
    ks_obj_dict_store(od, Q(KS_QSTR_items), I(2));
    EXPECT_EQ(text_of(od), "OrderedDict({'keys': 1, 'items': 2})");
    EXPECT_EQ(json_of(od), "{\"keys\": 1, \"items\": 2}");
    // Nested values print in repr form.
    ks_obj_t outer = ks_obj_new_dict(0);
    ks_obj_dict_store(outer, I(0), list_of({I(1), Q(KS_QSTR_get)}));
    EXPECT_EQ(text_of(outer, PRINT_STR), "{0: [1, 'get']}");
}

TEST_F(MapTest, DictEquality) {
    ks_obj_t a = ks_obj_new_dict(0), b = ks_obj_new_dict(0);
    ks_obj_dict_store(a, I(1), I(2));
    ks_obj_dict_store(b, I(1), I(2));
    EXPECT_TRUE(ks_obj_equal(a, b));
    EXPECT_FALSE(ks_obj_is_true(ks_obj_equal_not_equal(KS_BINARY_OP_NOT_EQUAL, a, b)));
    ks_obj_dict_store(b, I(1), I(3));
    EXPECT_FALSE(ks_obj_equal(a, b));
    ks_obj_dict_store(b, I(1), I(2));
    ks_obj_dict_store(b, I(5), I(2));
    EXPECT_FALSE(ks_obj_equal(a, b));
    EXPECT_FALSE(ks_obj_equal(a, I(1)));
    EXPECT_EQ(binop(KS_BINARY_OP_EQUAL, a, list_of({})), ks_const_false);
    // Insertion order does not matter between dicts of different capacity.
    ks_obj_t c = ks_obj_new_dict(10), e = ks_obj_new_dict(0);
    for (int k = 0; k < 5; k++) {
        ks_obj_dict_store(c, I(k), I(k));
        ks_obj_dict_store(e, I(4 - k), I(4 - k));
    }
    EXPECT_TRUE(ks_obj_equal(c, e));
    // dict and OrderedDict with the same items are unequal both ways; OrderedDicts compare
    // their order.
    ks_obj_t od1 = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    ks_obj_t od2 = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    ks_obj_dict_store(od1, I(1), I(2));
    EXPECT_FALSE(ks_obj_equal(a, od1));
    EXPECT_FALSE(ks_obj_equal(od1, a));
    ks_obj_dict_store(od1, I(3), I(4));
    ks_obj_dict_store(od2, I(3), I(4));
    ks_obj_dict_store(od2, I(1), I(2));
    EXPECT_FALSE(ks_obj_equal(od1, od2));
    ks_obj_t od3 = ks_obj_dict_copy(od1);
    EXPECT_TRUE(ks_obj_equal(od1, od3));
    ks_obj_dict_store(od3, I(5), I(6));
    EXPECT_FALSE(ks_obj_equal(od1, od3));
}

TEST_F(MapTest, DictUnaryOperators) {
    ks_obj_t d = ks_obj_new_dict(0);
    EXPECT_EQ(unop(KS_UNARY_OP_BOOL, d), ks_const_false);
    EXPECT_EQ(unop(KS_UNARY_OP_LEN, d), I(0));
    EXPECT_FALSE(ks_obj_is_true(d));
    ks_obj_dict_store(d, I(1), I(1));
    EXPECT_EQ(unop(KS_UNARY_OP_BOOL, d), ks_const_true);
    EXPECT_EQ(ks_obj_len(d), I(1));
    EXPECT_EQ(unop(KS_UNARY_OP_HASH, d), KS_OBJ_NULL);
    EXPECT_EQ(unop(KS_UNARY_OP_NEGATIVE, d), KS_OBJ_NULL);
    EXPECT_RAISES(TypeError, ks_unary_op(KS_UNARY_OP_HASH, d));
}

TEST_F(MapTest, DictContainsAndOr) {
    ks_obj_t a = ks_obj_new_dict(0), b = ks_obj_new_dict(0);
    ks_obj_dict_store(a, I(1), I(1));
    ks_obj_dict_store(a, I(2), I(2));
    ks_obj_dict_store(b, I(2), I(20));
    ks_obj_dict_store(b, I(3), I(30));
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, a, I(1)), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, a, I(3)), ks_const_false);
    ks_obj_t c = binop(KS_BINARY_OP_OR, a, b);
    EXPECT_NE(c, a);
    EXPECT_EQ(ks_obj_dict_len(c), 3u);
    EXPECT_EQ(ks_obj_dict_get(c, I(2)), I(20));
    EXPECT_EQ(ks_obj_dict_len(a), 2u);
    EXPECT_EQ(binop(KS_BINARY_OP_INPLACE_OR, a, b), a);
    EXPECT_EQ(ks_obj_dict_len(a), 3u);
    EXPECT_EQ(ks_obj_dict_get(a, I(2)), I(20));
    EXPECT_EQ(binop(KS_BINARY_OP_ADD, a, b), KS_OBJ_NULL);
    EXPECT_EQ(binop(KS_BINARY_OP_LESS, a, b), KS_OBJ_NULL);
    // OrderedDict | dict keeps the left's type.
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_OR, od, b)), &ks_type_ordereddict);
}

TEST_F(MapTest, DictIterationYieldsKeysInSlotOrder) {
    ks_obj_t d = ks_obj_new_dict(4);
    for (int k : {3, 1, 2}) {
        ks_obj_dict_store(d, I(k), I(k * 10));
    }
    std::vector<ks_obj_t> keys = items_of(d);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], I(1));
    EXPECT_EQ(keys[1], I(2));
    EXPECT_EQ(keys[2], I(3));
    // Tombstones are skipped.
    ks_obj_dict_delete(d, I(2));
    keys = items_of(d);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], I(3));
    // A null buffer: the iterator is allocated.
    ks_obj_t it = KS_OBJ_TYPE_GET_SLOT(&ks_type_dict, iter)(d, nullptr);
    EXPECT_EQ(ks_iternext(it), I(1));
}

TEST_F(MapTest, DictViews) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_dict_store(d, I(1), Q(KS_QSTR_get));
    ks_obj_t items = ks_dict_method_items(d), keys = ks_dict_method_keys(d), values = ks_dict_method_values(d);
    EXPECT_EQ(text_of(items), "dict_items([(1, 'get')])");
    EXPECT_EQ(text_of(keys), "dict_keys([1])");
    EXPECT_EQ(text_of(values), "dict_values(['get'])");
    // A view sees later changes (no copy).
    ks_obj_dict_store(d, I(2), Q(KS_QSTR_set));
    EXPECT_EQ(text_of(keys), "dict_keys([2, 1])");
    EXPECT_EQ(ks_obj_len(values), I(2));
    EXPECT_TRUE(ks_obj_is_true(items));
    std::vector<ks_obj_t> pairs = items_of(items);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(text_of(pairs[0]), "(2, 'set')");
    std::vector<ks_obj_t> vals = items_of(values);
    ASSERT_EQ(vals.size(), 2u);
    EXPECT_EQ(vals[1], Q(KS_QSTR_get));
    // Only a keys view answers `in`; only a values view is hashable (by identity).
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, keys, I(2)), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, keys, I(3)), ks_const_false);
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, items, I(2)), KS_OBJ_NULL);
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, values, I(2)), KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_is_small_int(unop(KS_UNARY_OP_HASH, values)));
    EXPECT_EQ(unop(KS_UNARY_OP_HASH, values), unop(KS_UNARY_OP_HASH, values));
    EXPECT_EQ(unop(KS_UNARY_OP_HASH, keys), KS_OBJ_NULL);
    EXPECT_EQ(unop(KS_UNARY_OP_HASH, items), KS_OBJ_NULL);
    ks_dict_method_clear(d);
    EXPECT_FALSE(ks_obj_is_true(keys));
    EXPECT_EQ(text_of(items), "dict_items([])");
}

TEST_F(MapTest, DictConstructor) {
    ks_obj_t d = make_new(&ks_type_dict, 0, 0, nullptr);
    EXPECT_EQ(ks_obj_get_type(d), &ks_type_dict);
    EXPECT_EQ(ks_obj_dict_len(d), 0u);
    // From pairs, then keywords.
    ks_obj_t pairs = list_of({tuple_of({I(1), I(2)}), list_of({I(3), I(4)})});
    ks_obj_t args[5] = {pairs, Q(KS_QSTR_keys), I(5), Q(KS_QSTR_items), I(6)};
    d = make_new(&ks_type_dict, 1, 2, args);
    EXPECT_EQ(ks_obj_dict_len(d), 4u);
    EXPECT_EQ(ks_obj_dict_get(d, I(3)), I(4));
    EXPECT_EQ(ks_obj_dict_get(d, Q(KS_QSTR_keys)), I(5));
    // Only keywords.
    d = make_new(&ks_type_dict, 0, 2, args + 1);
    EXPECT_EQ(ks_obj_dict_len(d), 2u);
    // From a mapping.
    ks_obj_t copy = make_new(&ks_type_dict, 1, 0, &d);
    EXPECT_TRUE(ks_obj_equal(copy, d));
    EXPECT_NE(copy, d);
    // OrderedDict keeps the order of its arguments.
    ks_obj_t od = make_new(&ks_type_ordereddict, 1, 2, args);
    EXPECT_TRUE(map_of(od)->is_ordered);
    EXPECT_EQ(text_of(od), "OrderedDict({1: 2, 3: 4, 'keys': 5, 'items': 6})");
    // Too many positional arguments; a bad sequence.
    EXPECT_RAISES(TypeError, make_new(&ks_type_dict, 2, 0, args));
    ks_obj_t bad = list_of({tuple_of({I(1), I(2), I(3)})});
    ks_obj_t exc = EXPECT_RAISES(ValueError, make_new(&ks_type_dict, 1, 0, &bad));
    EXPECT_EQ(text_of(exc, PRINT_STR), "dict update sequence has wrong length");
    bad = list_of({tuple_of({I(1)})});
    EXPECT_RAISES(ValueError, make_new(&ks_type_dict, 1, 0, &bad));
    bad = list_of({I(1)});
    EXPECT_RAISES(TypeError, make_new(&ks_type_dict, 1, 0, &bad));  // 1 isn't iterable
}

// ---- dict methods --------------------------------------------------------------------------------------

TEST_F(MapTest, DictClearAndCopy) {
    ks_obj_t d = ks_obj_new_dict(5);
    ks_obj_dict_store(d, I(1), I(2));
    ks_obj_dict_store(d, Q(KS_QSTR_keys), I(3));
    ks_obj_t c = ks_dict_method_copy(d);
    EXPECT_EQ(ks_obj_get_type(c), &ks_type_dict);
    EXPECT_EQ(map_of(c)->alloc, 5u);
    EXPECT_EQ(map_of(c)->all_keys_are_qstrs, map_of(d)->all_keys_are_qstrs);
    EXPECT_NE(map_of(c)->table, map_of(d)->table);
    EXPECT_TRUE(ks_obj_equal(c, d));
    EXPECT_EQ(ks_dict_method_clear(d), ks_const_none);
    EXPECT_EQ(map_of(d)->alloc, 0u);
    EXPECT_EQ(map_of(d)->table, nullptr);
    EXPECT_EQ(ks_obj_dict_len(c), 2u);
    // A copy of an all-interned map keeps the fast path.
    ks_obj_t q = ks_obj_new_dict(0);
    ks_obj_dict_store(q, Q(KS_QSTR_keys), I(3));
    EXPECT_TRUE(map_of(ks_obj_dict_copy(q))->all_keys_are_qstrs);
    // Clearing an OrderedDict keeps it ordered.
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    ks_obj_dict_store(od, I(1), I(1));
    ks_dict_method_clear(od);
    EXPECT_TRUE(map_of(od)->is_ordered);
    ks_obj_dict_store(od, I(2), I(2));
    ks_obj_dict_store(od, I(1), I(1));
    EXPECT_EQ(text_of(od), "OrderedDict({2: 2, 1: 1})");
}

TEST_F(MapTest, DictFromkeys) {
    ks_obj_t keys = list_of({I(1), I(2), I(3)});
    ks_obj_t args[3] = {KS_OBJ_FROM_PTR(&ks_type_dict), keys, Q(KS_QSTR_get)};
    ks_obj_t d = ks_dict_method_fromkeys(2, args);
    EXPECT_EQ(ks_obj_get_type(d), &ks_type_dict);
    EXPECT_EQ(map_of(d)->alloc, 3u);  // the iterable's length
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
    EXPECT_EQ(ks_obj_dict_get(d, I(2)), ks_const_none);
    d = ks_dict_method_fromkeys(3, args);
    EXPECT_EQ(ks_obj_dict_get(d, I(3)), Q(KS_QSTR_get));
    args[0] = KS_OBJ_FROM_PTR(&ks_type_ordereddict);
    args[1] = tuple_of({I(9), I(8), I(7)});
    d = ks_dict_method_fromkeys(2, args);
    EXPECT_EQ(ks_obj_get_type(d), &ks_type_ordereddict);
    EXPECT_TRUE(map_of(d)->is_ordered);
    EXPECT_EQ(text_of(d), "OrderedDict({9: None, 8: None, 7: None})");
    args[1] = I(5);
    EXPECT_RAISES(TypeError, ks_dict_method_fromkeys(2, args));
}

TEST_F(MapTest, DictGetPopSetdefault) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_dict_store(d, I(1), I(10));
    ks_obj_t a2[2] = {d, I(1)};
    ks_obj_t a3[3] = {d, I(2), I(99)};
    EXPECT_EQ(ks_dict_method_get(2, a2), I(10));
    EXPECT_EQ(ks_dict_method_get(3, a3), I(99));
    ks_obj_t miss[2] = {d, I(2)};
    EXPECT_EQ(ks_dict_method_get(2, miss), ks_const_none);
    // setdefault stores the default only when missing.
    EXPECT_EQ(ks_dict_method_setdefault(3, a3), I(99));
    EXPECT_EQ(ks_obj_dict_get(d, I(2)), I(99));
    ks_obj_t a3b[3] = {d, I(2), I(100)};
    EXPECT_EQ(ks_dict_method_setdefault(3, a3b), I(99));
    ks_obj_t sd[2] = {d, I(3)};
    EXPECT_EQ(ks_dict_method_setdefault(2, sd), ks_const_none);
    EXPECT_EQ(ks_obj_dict_get(d, I(3)), ks_const_none);
    // pop with and without default.
    EXPECT_EQ(ks_dict_method_pop(2, a2), I(10));
    EXPECT_EQ(ks_obj_dict_len(d), 2u);
    ks_obj_t exc = EXPECT_RAISES(KeyError, ks_dict_method_pop(2, a2));
    EXPECT_EQ(ks_obj_exception_get_value(exc), I(1));
    ks_obj_t p3[3] = {d, I(1), I(7)};
    EXPECT_EQ(ks_dict_method_pop(3, p3), I(7));
    // The removed value is not kept by the table.
    ks_obj_t pv[2] = {d, I(2)};
    EXPECT_EQ(ks_dict_method_pop(2, pv), I(99));
    for (size_t i = 0; i < map_of(d)->alloc; i++) {
        if (!ks_map_slot_is_filled(map_of(d), i)) {
            EXPECT_NE(map_of(d)->table[i].value, I(99));
        }
    }
    expect_consistent(map_of(d));
}

TEST_F(MapTest, DictPopitem) {
    ks_obj_t d = ks_obj_new_dict(4);
    ks_obj_t exc = EXPECT_RAISES(KeyError, ks_dict_method_popitem(d));
    EXPECT_EQ(text_of(exc, PRINT_STR), "pop from empty dict");
    ks_obj_dict_store(d, I(2), I(20));
    ks_obj_dict_store(d, I(1), I(10));
    ks_obj_dict_store(d, I(3), I(30));
    // The first in slot order; its slot becomes a tombstone.
    EXPECT_EQ(text_of(ks_dict_method_popitem(d)), "(1, 10)");
    EXPECT_EQ(map_of(d)->table[1].key, KS_OBJ_SENTINEL);
    EXPECT_EQ(ks_obj_dict_len(d), 2u);
    expect_consistent(map_of(d));
    // An OrderedDict gives its most recent entry, also after deletions.
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    for (int k : {5, 6, 7, 8}) {
        ks_obj_dict_store(od, I(k), I(k));
    }
    ks_obj_dict_delete(od, I(8));
    ks_obj_dict_delete(od, I(5));
    EXPECT_EQ(text_of(od), "OrderedDict({6: 6, 7: 7})");
    EXPECT_EQ(text_of(ks_dict_method_popitem(od)), "(7, 7)");
    EXPECT_EQ(text_of(ks_dict_method_popitem(od)), "(6, 6)");
    exc = EXPECT_RAISES(KeyError, ks_dict_method_popitem(od));
    EXPECT_EQ(text_of(exc, PRINT_STR), "pop from empty dict");
    ks_obj_dict_store(od, I(1), I(1));
    EXPECT_EQ(text_of(od), "OrderedDict({1: 1})");
    expect_consistent(map_of(od));
}

TEST_F(MapTest, DictUpdate) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_dict_store(d, I(1), I(1));
    ks_obj_t other = ks_obj_new_dict(0);
    ks_obj_dict_store(other, I(1), I(100));
    ks_obj_dict_store(other, I(2), I(200));
    ks_obj_t args[2] = {d, other};
    EXPECT_EQ(ks_dict_method_update(2, args, nullptr), ks_const_none);
    EXPECT_EQ(ks_obj_dict_len(d), 2u);
    EXPECT_EQ(ks_obj_dict_get(d, I(1)), I(100));
    // d.update(d) leaves d unchanged.
    ks_map_elem_t *table = map_of(d)->table;
    std::string before = text_of(d);
    args[1] = d;
    ks_dict_method_update(2, args, nullptr);
    EXPECT_EQ(text_of(d), before);
    EXPECT_EQ(map_of(d)->table, table);
    // Pairs from any iterable, then keywords (which win).
    args[1] = list_of({tuple_of({I(3), I(300)}), set_of({I(4)})});
    ks_obj_t bad_pair_args[2] = {d, list_of({set_of({I(4)})})};
    EXPECT_RAISES(ValueError, ks_dict_method_update(2, bad_pair_args, nullptr));
    args[1] = list_of({tuple_of({I(3), I(300)}), tuple_of({Q(KS_QSTR_keys), I(1)})});
    ks_obj_t kw_table[4] = {Q(KS_QSTR_keys), I(2), Q(KS_QSTR_items), I(3)};
    ks_map_t kw;
    ks_map_init_fixed_table(&kw, 2, kw_table);
    ks_dict_method_update(2, args, &kw);
    EXPECT_EQ(ks_obj_dict_get(d, I(3)), I(300));
    EXPECT_EQ(ks_obj_dict_get(d, Q(KS_QSTR_keys)), I(2));
    EXPECT_EQ(ks_obj_dict_get(d, Q(KS_QSTR_items)), I(3));
    // Only keywords.
    ks_obj_t only[1] = {ks_obj_new_dict(0)};
    ks_dict_method_update(1, only, &kw);
    EXPECT_EQ(ks_obj_dict_len(only[0]), 2u);
    // From an OrderedDict, in its order.
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    ks_obj_dict_store(od, I(9), I(9));
    ks_obj_dict_store(od, I(8), I(8));
    ks_obj_t od2 = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    ks_obj_t oargs[2] = {od2, od};
    ks_dict_method_update(2, oargs, nullptr);
    EXPECT_EQ(text_of(od2), "OrderedDict({9: 9, 8: 8})");
}

TEST_F(MapTest, DictMoveToEnd) {
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    for (int k : {1, 2, 3, 4}) {
        ks_obj_dict_store(od, I(k), I(k * 10));
    }
    ks_obj_t args[3] = {od, I(2), ks_const_true};
    EXPECT_EQ(ks_dict_method_move_to_end(2, args, nullptr), ks_const_none);
    EXPECT_EQ(text_of(od), "OrderedDict({1: 10, 3: 30, 4: 40, 2: 20})");
    args[1] = I(4);
    args[2] = ks_const_false;
    ks_dict_method_move_to_end(3, args, nullptr);
    EXPECT_EQ(text_of(od), "OrderedDict({4: 40, 1: 10, 3: 30, 2: 20})");
    // last given by keyword.
    ks_obj_t kw_table[2] = {Q(KS_QSTR_last), ks_const_false};
    ks_map_t kw;
    ks_map_init_fixed_table(&kw, 1, kw_table);
    args[1] = I(2);
    ks_dict_method_move_to_end(2, args, &kw);
    EXPECT_EQ(text_of(od), "OrderedDict({2: 20, 4: 40, 1: 10, 3: 30})");
    // Moving the last to the end, or the first to the front, changes nothing.
    args[1] = I(3);
    ks_dict_method_move_to_end(2, args, nullptr);
    EXPECT_EQ(text_of(od), "OrderedDict({2: 20, 4: 40, 1: 10, 3: 30})");
    // A missing key; a plain dict; an unknown keyword.
    args[1] = I(9);
    ks_obj_t exc = EXPECT_RAISES(KeyError, ks_dict_method_move_to_end(2, args, nullptr));
    EXPECT_EQ(ks_obj_exception_get_value(exc), I(9));
    ks_obj_t plain[2] = {ks_obj_new_dict(0), I(1)};
    exc = EXPECT_RAISES(TypeError, ks_dict_method_move_to_end(2, plain, nullptr));
    EXPECT_EQ(text_of(exc, PRINT_STR), "self must be of type OrderedDict, not dict");
    ks_obj_t bad_table[2] = {Q(KS_QSTR_keys), ks_const_false};
    ks_map_init_fixed_table(&kw, 1, bad_table);
    args[1] = I(2);
    exc = EXPECT_RAISES(TypeError, ks_dict_method_move_to_end(2, args, &kw));
    EXPECT_EQ(text_of(exc, PRINT_STR), "unexpected keyword argument 'keys'");
    EXPECT_EQ(ks_obj_dict_len(od), 4u);
    expect_consistent(map_of(od));
}

// ---- set and frozenset ---------------------------------------------------------------------------------

TEST_F(MapTest, SetConstructorAndPrinting) {
    ks_obj_t s = make_new(&ks_type_set, 0, 0, nullptr);
    EXPECT_EQ(text_of(s), "set()");
    ks_obj_t f = make_new(&ks_type_frozenset, 0, 0, nullptr);
    EXPECT_EQ(ks_obj_get_type(f), &ks_type_frozenset);
    EXPECT_EQ(text_of(f), "frozenset()");
    ks_obj_t src = list_of({I(3), I(1), I(3), I(2)});
    s = make_new(&ks_type_set, 1, 0, &src);
    EXPECT_EQ(ks_obj_len(s), I(3));
    EXPECT_EQ(text_of(s), "{1, 2, 3}");
    f = make_new(&ks_type_frozenset, 1, 0, &src);
    EXPECT_EQ(text_of(f, PRINT_STR), "frozenset({1, 2, 3})");
    ks_obj_t from_dict = ks_obj_new_dict(0);
    ks_obj_dict_store(from_dict, Q(KS_QSTR_keys), I(1));
    EXPECT_EQ(text_of(make_new(&ks_type_set, 1, 0, &from_dict)), "{'keys'}");
    ks_obj_t two[2] = {src, src};
    EXPECT_RAISES(TypeError, make_new(&ks_type_set, 2, 0, two));
    EXPECT_RAISES(TypeError, make_new(&ks_type_set, 0, 1, two));
    ks_obj_t not_iterable = I(1);
    EXPECT_RAISES(TypeError, make_new(&ks_type_set, 1, 0, &not_iterable));
    // Iteration in slot order.
    std::vector<ks_obj_t> items = items_of(s);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], I(1));
}

TEST_F(MapTest, SetUnaryOperatorsAndHash) {
    ks_obj_t s = set_of({});
    EXPECT_FALSE(ks_obj_is_true(s));
    EXPECT_EQ(unop(KS_UNARY_OP_LEN, set_of({I(1), I(2)})), I(2));
    EXPECT_RAISES(TypeError, ks_unary_op(KS_UNARY_OP_HASH, s));
    ks_obj_t f12 = frozenset_of({I(1), I(2)});
    ks_obj_t f21 = frozenset_of({I(2), I(1)});
    ks_obj_t big = make_new(&ks_type_frozenset, 0, 0, nullptr);
    for (int k : {2, 40, 1}) {
        ks_set_lookup(set_table_of(big), I(k), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    ks_set_lookup(set_table_of(big), I(40), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_HASH, f12), ks_unary_op(KS_UNARY_OP_HASH, f21));
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_HASH, f12), ks_unary_op(KS_UNARY_OP_HASH, big));
    EXPECT_NE(ks_unary_op(KS_UNARY_OP_HASH, f12), ks_unary_op(KS_UNARY_OP_HASH, frozenset_of({I(1)})));
    // A frozenset is a usable key; equal frozensets find each other.
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_dict_store(d, f12, I(5));
    EXPECT_EQ(ks_obj_dict_get(d, f21), I(5));
}

TEST_F(MapTest, SetAlgebraAndResultTypes) {
    ks_obj_t a = set_of({I(1), I(2), I(3)});
    ks_obj_t b = set_of({I(2), I(3), I(4)});
    ks_obj_t fa = frozenset_of({I(1), I(2), I(3)});
    EXPECT_TRUE(set_is(binop(KS_BINARY_OP_OR, a, b), {I(1), I(2), I(3), I(4)}));
    EXPECT_TRUE(set_is(binop(KS_BINARY_OP_AND, a, b), {I(2), I(3)}));
    EXPECT_TRUE(set_is(binop(KS_BINARY_OP_SUBTRACT, a, b), {I(1)}));
    EXPECT_TRUE(set_is(binop(KS_BINARY_OP_XOR, a, b), {I(1), I(4)}));
    // Left operand's type for |, ^ and -; always set for &.
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_OR, fa, b)), &ks_type_frozenset);
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_XOR, fa, b)), &ks_type_frozenset);
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_SUBTRACT, fa, b)), &ks_type_frozenset);
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_AND, fa, b)), &ks_type_set);
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_AND, fa, fa)), &ks_type_set);
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_OR, b, fa)), &ks_type_set);
    ks_obj_t f1 = frozenset_of({I(1)});
    ks_obj_t s1 = set_of({I(1)});
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_AND, f1, s1)), &ks_type_set);
    // The right operand must be a set or frozenset, except for `in`.
    EXPECT_EQ(binop(KS_BINARY_OP_OR, a, list_of({I(1)})), KS_OBJ_NULL);
    EXPECT_EQ(binop(KS_BINARY_OP_LESS, a, I(1)), KS_OBJ_NULL);
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, a, I(1)), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_CONTAINS, a, I(9)), ks_const_false);
    EXPECT_EQ(binop(KS_BINARY_OP_ADD, a, b), KS_OBJ_NULL);
    // a - a and a ^ a are empty; a & a equals a.
    EXPECT_EQ(text_of(binop(KS_BINARY_OP_SUBTRACT, a, a)), "set()");
    EXPECT_EQ(text_of(binop(KS_BINARY_OP_XOR, a, a)), "set()");
    EXPECT_TRUE(ks_obj_equal(binop(KS_BINARY_OP_AND, a, a), a));
    EXPECT_TRUE(set_is(a, {I(1), I(2), I(3)}));
}

TEST_F(MapTest, SetInPlaceOperators) {
    ks_obj_t a = set_of({I(1), I(2)});
    ks_obj_t b = set_of({I(2), I(3)});
    EXPECT_EQ(binop(KS_BINARY_OP_INPLACE_OR, a, b), a);
    EXPECT_TRUE(set_is(a, {I(1), I(2), I(3)}));
    EXPECT_EQ(binop(KS_BINARY_OP_INPLACE_SUBTRACT, a, b), a);
    EXPECT_TRUE(set_is(a, {I(1)}));
    EXPECT_EQ(binop(KS_BINARY_OP_INPLACE_XOR, a, b), a);
    EXPECT_TRUE(set_is(a, {I(1), I(2), I(3)}));
    EXPECT_EQ(binop(KS_BINARY_OP_INPLACE_AND, a, b), a);
    EXPECT_TRUE(set_is(a, {I(2), I(3)}));
    EXPECT_EQ(binop(KS_BINARY_OP_INPLACE_SUBTRACT, a, a), a);
    EXPECT_EQ(text_of(a), "set()");
    // On a frozenset they make new objects and leave it alone.
    ks_obj_t f = frozenset_of({I(1), I(2)});
    for (ks_binary_op_t op : {KS_BINARY_OP_INPLACE_OR, KS_BINARY_OP_INPLACE_XOR, KS_BINARY_OP_INPLACE_AND,
                              KS_BINARY_OP_INPLACE_SUBTRACT}) {
        ks_obj_t r = binop(op, f, b);
        EXPECT_NE(r, f);
        EXPECT_TRUE(set_is(f, {I(1), I(2)}));
        EXPECT_EQ(ks_obj_get_type(f), &ks_type_frozenset);
    }
    ks_obj_t u = binop(KS_BINARY_OP_INPLACE_OR, f, b);
    EXPECT_TRUE(set_is(u, {I(1), I(2), I(3)}));
    EXPECT_EQ(ks_obj_get_type(u), &ks_type_frozenset);
    EXPECT_EQ(ks_obj_get_type(binop(KS_BINARY_OP_INPLACE_AND, f, b)), &ks_type_set);
}

TEST_F(MapTest, SetComparisons) {
    ks_obj_t a = set_of({I(1), I(2)});
    ks_obj_t b = set_of({I(1), I(2), I(3)});
    ks_obj_t c = set_of({I(2), I(1)});
    EXPECT_EQ(binop(KS_BINARY_OP_LESS, a, b), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_LESS, a, c), ks_const_false);
    EXPECT_EQ(binop(KS_BINARY_OP_LESS_EQUAL, a, c), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_MORE, b, a), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_MORE, a, b), ks_const_false);
    EXPECT_EQ(binop(KS_BINARY_OP_MORE_EQUAL, b, b), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_EQUAL, a, c), ks_const_true);
    EXPECT_EQ(binop(KS_BINARY_OP_EQUAL, a, b), ks_const_false);
    EXPECT_TRUE(ks_obj_equal(a, c));
    EXPECT_FALSE(ks_obj_equal(a, b));
    // set and frozenset compare equal in both orders (frozenset is asked for any type).
    ks_obj_t f = frozenset_of({I(1), I(2)});
    EXPECT_TRUE(ks_obj_equal(a, f));
    EXPECT_TRUE(ks_obj_equal(f, a));
    EXPECT_FALSE(ks_obj_equal(f, I(1)));
    EXPECT_FALSE(ks_obj_equal(a, list_of({I(1), I(2)})));
    // Disjoint sets of the same size.
    EXPECT_EQ(binop(KS_BINARY_OP_LESS_EQUAL, set_of({I(7)}), set_of({I(8)})), ks_const_false);
}

TEST_F(MapTest, SetMethods) {
    ks_obj_t s = set_of({});
    EXPECT_EQ(ks_set_method_add(s, I(1)), ks_const_none);
    ks_set_method_add(s, I(2));
    ks_set_method_add(s, I(1));
    EXPECT_EQ(ks_obj_len(s), I(2));
    EXPECT_EQ(ks_set_method_contains(s, I(2)), ks_const_true);
    EXPECT_EQ(ks_set_method_contains(s, I(3)), ks_const_false);
    ks_set_method_discard(s, I(9));
    ks_set_method_discard(s, I(2));
    EXPECT_EQ(text_of(s), "{1}");
    ks_obj_t exc = EXPECT_RAISES(KeyError, ks_set_method_remove(s, I(5)));
    EXPECT_EQ(ks_obj_exception_get_value(exc), I(5));
    EXPECT_EQ(ks_set_method_remove(s, I(1)), ks_const_none);
    exc = EXPECT_RAISES(KeyError, ks_set_method_pop(s));
    EXPECT_EQ(text_of(exc, PRINT_STR), "pop from empty set");
    ks_set_method_add(s, I(4));
    ks_set_method_add(s, I(6));
    EXPECT_EQ(ks_set_method_pop(s), I(4));  // first in slot order
    EXPECT_EQ(ks_set_method_clear(s), ks_const_none);
    EXPECT_EQ(set_table_of(s)->alloc, 0u);

    // copy keeps type and capacity.
    ks_obj_t f = frozenset_of({I(1), I(2), I(3)});
    ks_obj_t fc = ks_set_method_copy(f);
    EXPECT_EQ(ks_obj_get_type(fc), &ks_type_frozenset);
    EXPECT_EQ(set_table_of(fc)->alloc, set_table_of(f)->alloc);
    EXPECT_NE(set_table_of(fc)->table, set_table_of(f)->table);
    EXPECT_TRUE(ks_obj_equal(fc, f));

    // difference with several iterables, and with itself.
    ks_obj_t a = set_of({I(1), I(2), I(3), I(4)});
    ks_obj_t dargs[3] = {a, list_of({I(1)}), tuple_of({I(2), I(9)})};
    EXPECT_TRUE(set_is(ks_set_method_difference(3, dargs), {I(3), I(4)}));
    EXPECT_TRUE(set_is(a, {I(1), I(2), I(3), I(4)}));
    ks_obj_t self_diff[2] = {a, a};
    EXPECT_EQ(text_of(ks_set_method_difference(2, self_diff)), "set()");
    EXPECT_EQ(ks_obj_get_type(ks_set_method_difference(1, dargs)), &ks_type_set);
    ks_obj_t fdargs[2] = {f, list_of({I(1)})};
    ks_obj_t fd = ks_set_method_difference(2, fdargs);
    EXPECT_TRUE(set_is(fd, {I(2), I(3)}));
    EXPECT_EQ(ks_obj_get_type(fd), &ks_type_frozenset);
    EXPECT_EQ(ks_set_method_difference_update(3, dargs), ks_const_none);
    EXPECT_TRUE(set_is(a, {I(3), I(4)}));
    ks_set_method_difference_update(2, self_diff);
    EXPECT_EQ(text_of(a), "set()");

    // intersection with any iterable; its _update replaces the table.
    a = set_of({I(1), I(2), I(3)});
    EXPECT_TRUE(set_is(ks_set_method_intersection(a, list_of({I(3), I(1), I(7)})), {I(1), I(3)}));
    EXPECT_EQ(ks_obj_get_type(ks_set_method_intersection(f, list_of({I(1)}))), &ks_type_set);
    EXPECT_EQ(ks_set_method_intersection_update(a, tuple_of({I(2), I(3)})), ks_const_none);
    EXPECT_TRUE(set_is(a, {I(2), I(3)}));
    EXPECT_EQ(ks_set_method_intersection_update(a, a), ks_const_none);
    EXPECT_TRUE(set_is(a, {I(2), I(3)}));
    expect_consistent(set_table_of(a));

    // isdisjoint, issubset and issuperset take any iterable.
    EXPECT_EQ(ks_set_method_isdisjoint(a, list_of({I(1), I(4)})), ks_const_true);
    EXPECT_EQ(ks_set_method_isdisjoint(a, list_of({I(1), I(3)})), ks_const_false);
    EXPECT_EQ(ks_set_method_issubset(a, list_of({I(1), I(2), I(3)})), ks_const_true);
    EXPECT_EQ(ks_set_method_issubset(a, list_of({I(1), I(2)})), ks_const_false);
    EXPECT_EQ(ks_set_method_issuperset(a, list_of({I(3)})), ks_const_true);
    EXPECT_EQ(ks_set_method_issuperset(a, tuple_of({I(3), I(5)})), ks_const_false);
    EXPECT_EQ(ks_set_method_issuperset(a, list_of({})), ks_const_true);

    // symmetric_difference, union, update.
    EXPECT_TRUE(set_is(ks_set_method_symmetric_difference(a, list_of({I(3), I(4)})), {I(2), I(4)}));
    ks_obj_t fsd = ks_set_method_symmetric_difference(f, list_of({I(3), I(4)}));
    EXPECT_TRUE(set_is(fsd, {I(1), I(2), I(4)}));
    EXPECT_EQ(ks_obj_get_type(fsd), &ks_type_frozenset);
    EXPECT_EQ(ks_set_method_symmetric_difference_update(a, list_of({I(3), I(4), I(4)})), ks_const_none);
    EXPECT_TRUE(set_is(a, {I(2)}));
    EXPECT_TRUE(set_is(ks_set_method_union(a, tuple_of({I(5)})), {I(2), I(5)}));
    ks_obj_t fu = ks_set_method_union(f, tuple_of({I(5)}));
    EXPECT_TRUE(set_is(fu, {I(1), I(2), I(3), I(5)}));
    EXPECT_EQ(ks_obj_get_type(fu), &ks_type_frozenset);
    ks_obj_t uargs[3] = {a, list_of({I(7)}), set_of({I(8), I(2)})};
    EXPECT_EQ(ks_set_method_update(3, uargs), ks_const_none);
    EXPECT_TRUE(set_is(a, {I(8), I(2), I(7)}));
    EXPECT_EQ(ks_obj_len(a), I(3));
    expect_consistent(set_table_of(a));
}

TEST_F(MapTest, ObjNewSetAndStore) {
    ks_obj_t items[3] = {I(5), I(5), Q(KS_QSTR_keys)};
    ks_obj_t s = ks_obj_new_set(3, items);
    EXPECT_EQ(ks_obj_get_type(s), &ks_type_set);
    EXPECT_EQ(ks_obj_len(s), I(2));
    ks_obj_set_store(s, I(6));
    EXPECT_EQ(ks_obj_len(s), I(3));
    EXPECT_TRUE(ks_obj_is_set_or_frozenset(s));
    EXPECT_FALSE(ks_obj_is_set_or_frozenset(ks_obj_new_dict(0)));
    EXPECT_EQ(ks_obj_len(ks_obj_new_set(0, nullptr)), I(0));
}

TEST_F(MapTest, ContainersSurviveACollection) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_t s = set_of({});
    for (int k = 0; k < 200; k++) {
        ks_obj_dict_store(d, I(k), list_of({I(k)}));
        ks_set_method_add(s, heap_str(("key " + std::to_string(k)).c_str()));
    }
    gc_collect();
    for (int i = 0; i < 300; i++) {
        void *p = gc_alloc(32, 0);
        ASSERT_NE(p, nullptr);
        memset(p, 0xCC, 32);
    }
    for (int k = 0; k < 200; k++) {
        EXPECT_EQ(text_of(ks_obj_dict_get(d, I(k))), "[" + std::to_string(k) + "]");
    }
    EXPECT_EQ(ks_obj_len(s), I(200));
    expect_consistent(map_of(d));
    expect_consistent(set_table_of(s));
}

// ---- the mended faults: keys whose __eq__ and __hash__ change the container ------------------------
//
// A native key type standing for a Python class with __eq__ and __hash__: keys are equal
// when their ids are; each may run a one-shot action (standing for arbitrary Python code)
// on its next comparison or hash.

struct evil_key_t {
    ks_obj_base_t base;
    ks_int_t id;
    ks_int_t hash;
};

void (*on_eq)() = nullptr;    // run (once) by the next comparison
void (*on_hash)() = nullptr;  // run (once) by the next hash
int eq_calls = 0, hash_calls = 0;
ks_obj_t target = KS_OBJ_NULL;  // the container the actions change

void fire(void (*&action)()) {
    void (*a)() = action;
    action = nullptr;
    if (a) {
        a();
    }
}

ks_obj_t evil_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    if (op != KS_UNARY_OP_HASH) {
        return KS_OBJ_NULL;
    }
    hash_calls++;
    fire(on_hash);
    return KS_OBJ_NEW_SMALL_INT(KS_OBJ_TO_PTR<evil_key_t>(self_in)->hash);
}

ks_obj_t evil_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);

KS_DEFINE_CONST_OBJ_TYPE(evil_key_type, KS_QSTR_object, KS_TYPE_FLAG_NONE, ks_slot::unary_op(evil_unary_op),
                         ks_slot::binary_op(evil_binary_op));

ks_obj_t evil_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL) {
        return KS_OBJ_NULL;
    }
    eq_calls++;
    fire(on_eq);
    return ks_obj_new_bool(ks_obj_is_exact_type(rhs, &evil_key_type) &&
                           KS_OBJ_TO_PTR<evil_key_t>(lhs)->id == KS_OBJ_TO_PTR<evil_key_t>(rhs)->id);
}

ks_obj_t evil(ks_int_t id, ks_int_t hash) {
    evil_key_t *k = ks_obj_malloc<evil_key_t>(&evil_key_type);
    k->id = id;
    k->hash = hash;
    return KS_OBJ_FROM_PTR(k);
}

class MendedFaultTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        on_eq = on_hash = nullptr;
        eq_calls = hash_calls = 0;
        target = KS_OBJ_NULL;
    }
    void TearDown() override {
        on_eq = on_hash = nullptr;
        target = KS_OBJ_NULL;
        MapTest::TearDown();
    }
};

TEST_F(MendedFaultTest, EqGrowsTheDictDuringAnInsertion) {
    ks_obj_t d = ks_obj_new_dict(0);
    target = d;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 0);
    ks_obj_dict_store(d, e1, I(-1));
    ks_map_elem_t *old_table = map_of(d)->table;
    // The comparison of e2 with e1 adds ten keys: the table is rebuilt several times and
    // the old one freed while the insertion of e2 is looking at it.
    on_eq = [] {
        for (int k = 100; k < 110; k++) {
            ks_obj_dict_store(target, I(k), I(k));
        }
    };
    ks_obj_dict_store(d, e2, I(-2));
    EXPECT_EQ(on_eq, nullptr);
    EXPECT_NE(map_of(d)->table, old_table);
    EXPECT_EQ(ks_obj_dict_len(d), 12u);
    EXPECT_EQ(ks_obj_dict_get(d, e1), I(-1));
    EXPECT_EQ(ks_obj_dict_get(d, e2), I(-2));
    for (int k = 100; k < 110; k++) {
        EXPECT_EQ(ks_obj_dict_get(d, I(k)), I(k));
    }
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, EqClearsTheDictDuringAnInsertion) {
    ks_obj_t d = ks_obj_new_dict(0);
    target = d;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 0);
    ks_obj_dict_store(d, e1, I(-1));
    ks_obj_dict_store(d, I(2), I(2));
    on_eq = [] { ks_dict_method_clear(target); };
    ks_obj_dict_store(d, e2, I(-2));
    EXPECT_EQ(ks_obj_dict_len(d), 1u);
    EXPECT_EQ(ks_obj_dict_get(d, e2), I(-2));
    EXPECT_RAISES(KeyError, ks_obj_dict_get(d, e1));
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, EqFillsTheRememberedTombstone) {
    // Slot 0 a tombstone, slot 1 the evil key: an insertion probing from slot 0 remembers
    // the tombstone, and the comparison at slot 1 puts another key into it.
    ks_obj_t d = ks_obj_new_dict(4);
    target = d;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 0);
    ks_obj_dict_store(d, I(0), I(0));
    ks_obj_dict_store(d, e1, I(-1));
    ks_obj_dict_delete(d, I(0));
    ASSERT_EQ(map_of(d)->table[0].key, KS_OBJ_SENTINEL);
    ASSERT_EQ(map_of(d)->table[1].key, e1);
    on_eq = [] { ks_obj_dict_store(target, I(8), I(8)); };
    ks_obj_dict_store(d, e2, I(-2));
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
    EXPECT_EQ(ks_obj_dict_get(d, I(8)), I(8));  // not overwritten
    EXPECT_EQ(ks_obj_dict_get(d, e1), I(-1));
    EXPECT_EQ(ks_obj_dict_get(d, e2), I(-2));
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, EqRemovesTheComparedKeyDuringALookup) {
#if defined(QLN_GC_COLLECT_EVERY_ALLOC)
    GTEST_SKIP() << "the actions reach their keys through statics, which the collector does not scan";
#endif
    ks_obj_t d = ks_obj_new_dict(0);
    target = d;
    static ks_obj_t e1;
    e1 = evil(1, 0);
    ks_obj_t e2 = evil(2, 0), probe = evil(2, 0);
    ks_obj_dict_store(d, e1, I(-1));
    ks_obj_dict_store(d, e2, I(-2));
    on_eq = [] { ks_obj_dict_delete(target, e1); };
    EXPECT_EQ(ks_obj_dict_get(d, probe), I(-2));
    EXPECT_EQ(ks_obj_dict_len(d), 1u);
    expect_consistent(map_of(d));
    // And a removal whose comparison removes another entry.
    ks_obj_dict_store(d, e1, I(-1));
    on_eq = [] { ks_obj_dict_delete(target, e1); };
    ks_obj_t args[2] = {d, probe};
    EXPECT_EQ(ks_dict_method_pop(2, args), I(-2));
    EXPECT_EQ(ks_obj_dict_len(d), 0u);
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, EqShiftsAnOrderedDictDuringItsScan) {
#if defined(QLN_GC_COLLECT_EVERY_ALLOC)
    GTEST_SKIP() << "the actions reach their keys through statics, which the collector does not scan";
#endif
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    target = od;
    static ks_obj_t e1;
    e1 = evil(1, 0);
    ks_obj_t e2 = evil(2, 0), e3 = evil(3, 0), probe = evil(3, 0);
    ks_obj_dict_store(od, e1, I(-1));
    ks_obj_dict_store(od, e2, I(-2));
    ks_obj_dict_store(od, e3, I(-3));
    on_eq = [] { ks_obj_dict_delete(target, e1); };
    EXPECT_EQ(ks_obj_dict_get(od, probe), I(-3));
    EXPECT_EQ(ks_obj_dict_len(od), 2u);
    // Growing an ordered dict from a comparison during an insertion.
    on_eq = [] {
        for (int k = 0; k < 9; k++) {
            ks_obj_dict_store(target, I(k), I(k));
        }
    };
    ks_obj_dict_store(od, evil(4, 0), I(-4));
    EXPECT_EQ(ks_obj_dict_len(od), 12u);
    EXPECT_EQ(map_of(od)->table[11].value, I(-4));
    expect_consistent(map_of(od));
}

TEST_F(MendedFaultTest, HashChangesTheDictDuringItsRehash) {
    ks_obj_t d = ks_obj_new_dict(0);
    target = d;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 1);
    ks_obj_dict_store(d, e1, I(-1));
    ks_obj_dict_store(d, e2, I(-2));
    ASSERT_EQ(map_of(d)->alloc, 2u);
    // Inserting 7 fills the table up: the rehash hashes e1, whose __hash__ inserts 100
    // (a nested rehash of the same dict) before the outer rehash could install its table.
    on_hash = [] { ks_obj_dict_store(target, I(100), I(100)); };
    ks_obj_dict_store(d, I(7), I(7));
    EXPECT_EQ(on_hash, nullptr);
    EXPECT_EQ(ks_obj_dict_len(d), 4u);
    EXPECT_EQ(ks_obj_dict_get(d, e1), I(-1));
    EXPECT_EQ(ks_obj_dict_get(d, e2), I(-2));
    EXPECT_EQ(ks_obj_dict_get(d, I(100)), I(100));
    EXPECT_EQ(ks_obj_dict_get(d, I(7)), I(7));
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, HashClearsTheDictDuringItsRehash) {
    ks_obj_t d = ks_obj_new_dict(0);
    target = d;
    ks_obj_dict_store(d, evil(1, 0), I(-1));
    ks_obj_dict_store(d, evil(2, 1), I(-2));
    on_hash = [] { ks_dict_method_clear(target); };
    ks_obj_dict_store(d, I(7), I(7));
    EXPECT_EQ(ks_obj_dict_len(d), 1u);
    EXPECT_EQ(ks_obj_dict_get(d, I(7)), I(7));
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, AnExceptionInsideARehashKeepsTheOldTable) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 1);
    ks_obj_dict_store(d, e1, I(-1));
    ks_obj_dict_store(d, e2, I(-2));
    ks_map_elem_t *table = map_of(d)->table;
    on_hash = [] { ks_raise_ValueError(KS_ERROR_TEXT("hash failed")); };
    ks_obj_t exc = EXPECT_RAISES(ValueError, ks_obj_dict_store(d, I(7), I(7)));
    EXPECT_EQ(text_of(exc, PRINT_STR), "hash failed");
    EXPECT_EQ(map_of(d)->table, table);
    EXPECT_EQ(map_of(d)->alloc, 2u);
    EXPECT_EQ(ks_obj_dict_len(d), 2u);
    EXPECT_EQ(ks_obj_dict_get(d, e1), I(-1));
    EXPECT_EQ(ks_obj_dict_get(d, e2), I(-2));
    EXPECT_RAISES(KeyError, ks_obj_dict_get(d, I(7)));
    // An unhashable key making its way in the same way leaves the table too.
    ks_obj_dict_store(d, I(7), I(7));
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, HashChangesTheDictBeforeTheProbe) {
    // The key's own hash (computed before the probe) grows the dict.
    ks_obj_t d = ks_obj_new_dict(0);
    target = d;
    ks_obj_dict_store(d, I(1), I(1));
    on_hash = [] {
        for (int k = 10; k < 30; k++) {
            ks_obj_dict_store(target, I(k), I(k));
        }
    };
    ks_obj_t e = evil(5, 1);
    ks_obj_dict_store(d, e, I(-5));
    EXPECT_EQ(ks_obj_dict_len(d), 22u);
    EXPECT_EQ(ks_obj_dict_get(d, e), I(-5));
    expect_consistent(map_of(d));
}

TEST_F(MendedFaultTest, EqGrowsTheSetDuringAnInsertion) {
    ks_obj_t s = set_of({});
    target = s;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 0);
    ks_set_method_add(s, e1);
    on_eq = [] {
        for (int k = 100; k < 110; k++) {
            ks_set_method_add(target, I(k));
        }
    };
    ks_set_method_add(s, e2);
    EXPECT_EQ(ks_obj_len(s), I(12));
    EXPECT_EQ(ks_set_method_contains(s, e1), ks_const_true);
    EXPECT_EQ(ks_set_method_contains(s, e2), ks_const_true);
    expect_consistent(set_table_of(s));
    // Clearing from a comparison during a removal.
    on_eq = [] { ks_set_method_clear(target); };
    ks_set_method_discard(s, evil(2, 0));
    EXPECT_EQ(ks_obj_len(s), I(0));
    expect_consistent(set_table_of(s));
}

TEST_F(MendedFaultTest, EqFillsTheRememberedTombstoneOfASet) {
    ks_obj_t s = set_of({});
    ks_set_init(set_table_of(s), 4);
    target = s;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 0);
    ks_set_method_add(s, I(0));
    ks_set_method_add(s, e1);
    ks_set_method_discard(s, I(0));
    ASSERT_EQ(set_table_of(s)->table[0], KS_OBJ_SENTINEL);
    on_eq = [] { ks_set_method_add(target, I(8)); };
    ks_set_method_add(s, e2);
    EXPECT_EQ(ks_obj_len(s), I(3));
    EXPECT_EQ(ks_set_method_contains(s, I(8)), ks_const_true);
    EXPECT_EQ(ks_set_method_contains(s, e1), ks_const_true);
    EXPECT_EQ(ks_set_method_contains(s, e2), ks_const_true);
    expect_consistent(set_table_of(s));
}

TEST_F(MendedFaultTest, HashChangesTheSetDuringItsRehash) {
    ks_obj_t s = set_of({});
    target = s;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 1);
    ks_set_method_add(s, e1);
    ks_set_method_add(s, e2);
    ASSERT_EQ(set_table_of(s)->alloc, 2u);
    on_hash = [] { ks_set_method_add(target, I(100)); };
    ks_set_method_add(s, I(7));
    EXPECT_EQ(ks_obj_len(s), I(4));
    for (ks_obj_t k : {e1, e2, I(100), I(7)}) {
        EXPECT_EQ(ks_set_method_contains(s, k), ks_const_true);
    }
    expect_consistent(set_table_of(s));
    // An exception in the next rehash keeps the table.
    ks_set_method_add(s, I(3));
    ks_set_method_add(s, I(5));
    ASSERT_EQ(set_table_of(s)->used, set_table_of(s)->alloc);
    ks_obj_t *table = set_table_of(s)->table;
    on_hash = [] { ks_raise_ValueError(KS_ERROR_TEXT("hash failed")); };
    EXPECT_RAISES(ValueError, ks_set_method_add(s, I(9)));
    EXPECT_EQ(set_table_of(s)->table, table);
    EXPECT_EQ(ks_obj_len(s), I(6));
    for (ks_obj_t k : {e1, e2, I(100), I(7), I(3), I(5)}) {
        EXPECT_EQ(ks_set_method_contains(s, k), ks_const_true);
    }
    expect_consistent(set_table_of(s));
}

TEST_F(MendedFaultTest, ComparingAndUpdatingWhileTheSourceChanges) {
    // Values whose comparison clears the left dict: equality reads each entry afresh.
    ks_obj_t a = ks_obj_new_dict(0), b = ks_obj_new_dict(0);
    target = a;
    for (int k = 0; k < 4; k++) {
        ks_obj_dict_store(a, I(k), evil(k, 0));
        ks_obj_dict_store(b, I(k), evil(k, 0));
    }
    on_eq = [] { ks_dict_method_clear(target); };
    ks_obj_equal(a, b);  // any answer, but no stale entry is read
    EXPECT_EQ(ks_obj_dict_len(a), 0u);
    // Updating from a dict whose keys' comparisons empty that same source dict.
    ks_obj_t src = ks_obj_new_dict(0), dst = ks_obj_new_dict(0);
    target = src;
    for (int k = 0; k < 4; k++) {
        ks_obj_dict_store(src, evil(k, 0), I(k));
        ks_obj_dict_store(dst, evil(k + 10, 0), I(k));
    }
    on_eq = [] { ks_dict_method_clear(target); };
    ks_obj_t args[2] = {dst, src};
    ks_dict_method_update(2, args, nullptr);
    EXPECT_GE(ks_obj_dict_len(dst), 5u);
    expect_consistent(map_of(dst));
    // A subset test whose comparisons clear the set being iterated.
    ks_obj_t x = set_of({}), y = set_of({});
    target = x;
    for (int k = 0; k < 4; k++) {
        ks_set_method_add(x, evil(k, 0));
        ks_set_method_add(y, evil(k, 0));
    }
    on_eq = [] { ks_set_method_clear(target); };
    ks_set_method_issubset(x, y);
    EXPECT_EQ(ks_obj_len(x), I(0));
}

}  // namespace
