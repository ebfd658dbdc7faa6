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

// The fixture fixes the interpreter heap at 256 KiB for the tests below. MendedFaultTest derives
// from it and adds the reset of its own globals.
class MapTest : public InterpTest {
protected:
    MapTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

// A small integer is encoded in the object word itself, so two calls with the same number give the
// same word. That is why EXPECT_EQ on keys and values can compare objects directly, with no call
// to the interpreter's equality.
ks_obj_t I(ks_int_t n) { return KS_OBJ_NEW_SMALL_INT(n); }
ks_obj_t Q(qstr q) { return KS_OBJ_NEW_QSTR(q); }
// Makes a str object that is not the interned one, even when its text equals an interned name. The
// tests of the all-interned flag and of comparison by text depend on this difference between
// heap_str("keys") and Q(KS_QSTR_keys).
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
    // Both types share the layout ks_obj_set_t, so a finished set becomes a frozenset by changing
    // its type word. Duplicates have already been dropped by then, in the same way as for a set.
    KS_OBJ_TO_PTR<ks_obj_set_t>(s)->base.type = &ks_type_frozenset;
    return s;
}
// A set or frozenset holding exactly these items.
::testing::AssertionResult set_is(ks_obj_t s, std::initializer_list<ks_obj_t> items) {
    if (!ks_obj_is_set_or_frozenset(s)) {
        return ::testing::AssertionFailure() << "not a set";
    }
    const ks_set_t *set = &KS_OBJ_TO_PTR<ks_obj_set_t>(s)->set;
    // The count is compared first. With the same number of items on both sides and each expected
    // item found, nothing else can be in the set. This holds if the expected items are distinct:
    // {1, 1} would ask for two items.
    if (set->used != items.size()) {
        return ::testing::AssertionFailure() << "holds " << set->used << " items, not " << items.size();
    }
    for (ks_obj_t item : items) {
        // The lookup takes a table that may be changed, hence the const_cast. The plain lookup
        // kind adds and removes nothing, and a missing item comes back as KS_OBJ_NULL.
        if (ks_set_lookup(const_cast<ks_set_t *>(set), item, KS_MAP_LOOKUP) == KS_OBJ_NULL) {
            return ::testing::AssertionFailure() << "lacks an item";
        }
    }
    return ::testing::AssertionSuccess();
}
// Points at the map inside the dict object, so it stays good when the map grows; it is the table
// pointer within it that changes. There is no type check, so the argument has to be a dict or an
// OrderedDict.
ks_map_t *map_of(ks_obj_t dict) { return &KS_OBJ_TO_PTR<ks_obj_dict_t>(dict)->map; }
ks_set_t *set_table_of(ks_obj_t set) { return &KS_OBJ_TO_PTR<ks_obj_set_t>(set)->set; }

std::string json_of(ks_obj_t o, const char *item_sep = ", ", const char *key_sep = ": ") {
    std::string text;
    // The separators travel with the printer: the print helper gets the address of the base
    // member, and the JSON form finds the separators in the structure around it. The printed text
    // is collected in the local string.
    ks_print_ext_t ext = {string_printer(&text), item_sep, key_sep};
    ks_obj_print_helper(&ext.base, o, PRINT_JSON);
    return text;
}

size_t exception_arg_count(ks_obj_t exc) { return ks_obj_exception_get_native(exc)->args->len; }

// A lambda called on the spot makes the check an expression, so a test can keep the exception and
// look at its text or value. The type name is pasted onto ks_type_. A missing or wrong exception
// is recorded as a failure without ending the test, and if nothing was raised the result is
// KS_OBJ_NULL.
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
ks_obj_t make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    return KS_OBJ_TYPE_GET_SLOT(type, make_new)(type, n_args, n_kw, args);
}

// Every live slot counted once, and every key found where it is.
void expect_consistent(ks_map_t *map) {
    size_t filled = 0;
    bool all_qstrs = true;
    for (size_t i = 0; i < map->alloc; i++) {
        // Empty slots and tombstones both count as not filled. The walk looks at slots directly
        // and runs no lookup, so it calls no key's comparison or hash and can be used between
        // steps of a test without disturbing them.
        if (ks_map_slot_is_filled(map, i)) {
            filled++;
            all_qstrs = all_qstrs && ks_obj_is_qstr(map->table[i].key);
        }
    }
    EXPECT_EQ(filled, size_t(map->used));
    // The flag is checked in one direction. If it is set, each key has to be interned; a clear
    // flag says nothing, since removing the last other key leaves it clear until a rehash.
    if (map->all_keys_are_qstrs) {
        EXPECT_TRUE(all_qstrs);
    }
    // An ordered map keeps its entries packed at the front, so slots 0 to used - 1 must be filled.
    // Together with the count above, this also means that nothing is filled beyond them.
    if (map->is_ordered) {
        for (size_t i = 0; i < map->used; i++) {
            EXPECT_TRUE(ks_map_slot_is_filled(map, i)) << i;
        }
    }
}

void expect_consistent(ks_set_t *set) {
    size_t filled = 0;
    for (size_t i = 0; i < set->alloc; i++) {
        // The test of a slot counts as 0 or 1 in the sum, and tombstones add nothing. A set has no
        // ordered layout or interned flag checked here.
        filled += ks_set_slot_is_filled(set, i);
    }
    EXPECT_EQ(filled, set->used);
}

// Collects what an iterable yields.
std::vector<ks_obj_t> items_of(ks_obj_t iterable) {
    std::vector<ks_obj_t> out;
    // The iterator may live in this buffer on the stack, so it must not be used after the function
    // returns. The end is signalled by the value KS_OBJ_STOP_ITERATION, which no item can be,
    // rather than by an exception.
    ks_obj_iter_buf_t buf;
    ks_obj_t it = ks_getiter(iterable, &buf);
    for (ks_obj_t x; (x = ks_iternext(it)) != KS_OBJ_STOP_ITERATION;) {
        out.push_back(x);
    }
    return out;
}

// ---- the capacity table ------------------------------------------------------------------------

TEST_F(MapTest, CapacityTable) {
    // The capacities a growing table steps through. Both ends of each interval are checked: after
    // 12 comes 17, so a request for 13 and a request for 17 both have to give 17. Changing an
    // entry of the real table must be matched here.
    static const size_t sizes[] = {0,   2,   4,   6,   8,    10,   12,   17,   23,   29,    37,    47,
                                   59,  73,  97,  127, 167,  223,  293,  389,  521,  691,   919,   1223,
                                   1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907};
    for (size_t i = 1; i < KS_ARRAY_SIZE(sizes); i++) {
        EXPECT_EQ(ks_map_hash_alloc_for(sizes[i - 1] + 1), sizes[i]);
        EXPECT_EQ(ks_map_hash_alloc_for(sizes[i]), sizes[i]);
    }
    EXPECT_EQ(ks_map_hash_alloc_for(0), 0u);
    // Past the last entry the capacity is the request plus half of it, made odd: 54908 + 27454 =
    // 82362, which becomes 82363. In the same way 100000 gives 150001.
    EXPECT_EQ(ks_map_hash_alloc_for(54908), (54908u + 54908u / 2) | 1);
    EXPECT_EQ(ks_map_hash_alloc_for(100000), 150001u);
    // Never wraps.
    EXPECT_EQ(ks_map_hash_alloc_for(SIZE_MAX), SIZE_MAX);
    // SIZE_MAX is a multiple of 3, so two thirds of it plus half of that is exactly SIZE_MAX. One
    // more is the smallest request whose sum would wrap to 0, and the answer has to stay at
    // SIZE_MAX.
    EXPECT_EQ(ks_map_hash_alloc_for(SIZE_MAX / 3 * 2 + 1), SIZE_MAX);
}

// The number of elements may fit in a size_t while their size in bytes does not. If the product
// wrapped, a small block would be allocated for a table believed to be huge, so the request has to
// be refused. With two 4-byte words an element, 0x20000000 elements would be exactly 2^32 bytes.
// Set tables hold one object a slot, hence the larger count there.
TEST_F(MapTest, ACapacityBeyondTheByteRangeIsAMemoryError) {
    ks_map_t map;
    EXPECT_RAISES(MemoryError, ks_map_init(&map, SIZE_MAX / 4));
    EXPECT_RAISES(MemoryError, ks_obj_new_dict(0x20000000));
    ks_set_t set;
    EXPECT_RAISES(MemoryError, ks_set_init(&set, SIZE_MAX / 2));
}

// ---- hashed maps ---------------------------------------------------------------------------------

TEST_F(MapTest, InitAndClearFlags) {
    // A map of capacity 0 has no table at all, so a lookup has to answer before it takes a hash
    // modulo the capacity. It starts with the interned flag set, which is true of an empty map,
    // and the first key that is not interned clears it.
    ks_map_t map;
    ks_map_init(&map, 0);
    EXPECT_EQ(map.alloc, 0u);
    EXPECT_EQ(map.table, nullptr);
    EXPECT_EQ(size_t(map.used), 0u);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    EXPECT_FALSE(map.is_fixed);
    EXPECT_FALSE(map.is_ordered);
    EXPECT_EQ(ks_map_lookup(&map, I(1), KS_MAP_LOOKUP), nullptr);
    // An initial capacity is taken as given: 5 stays 5 although the growth table has no 5.
    // Rounding to the table's sizes happens when a map grows.
    ks_map_init(&map, 5);
    EXPECT_EQ(map.alloc, 5u);
    ASSERT_NE(map.table, nullptr);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(map.table[i].key, KS_OBJ_NULL);
        EXPECT_EQ(map.table[i].value, KS_OBJ_NULL);
    }
    // An adding lookup places the key and returns its element; storing the value is the caller's
    // part. The pointer leads into the table, so it is to be used at once, before another
    // insertion can replace the table.
    ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(30);
    EXPECT_FALSE(map.all_keys_are_qstrs);
    // No lookup runs between setting this flag and the clear. The entries were placed by hash, and
    // an ordered scan expects them packed at the front.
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

// Growth happens when a new key finds no free slot. The first key takes the capacity from 0 to 2,
// the second fills it, and the third asks for at least 3 slots, which the capacity table rounds to
// 4. The values are read back to show that the rehash carried them over with their keys.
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

// A dict made for three entries has exactly three slots, a size that growth itself would not
// choose. The fourth key finds it full and asks for 4, which is in the capacity table, so the step
// from 3 is a single slot.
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

// The local alloc follows the map's capacity from step to step. Whenever it changes, the count
// before that insertion must have equalled the old capacity, and the new one must be the next
// table entry. A thousand keys pass 919 and end at 1223.
TEST_F(MapTest, GrowthFollowsTheCapacityTableAndOnlyWhenFull) {
    ks_map_t map;
    ks_map_init(&map, 0);
    size_t alloc = 0;
    for (int k = 0; k < 1000; k++) {
        size_t used_before = map.used;
        // Multiplying by 7919 leaves gaps between the keys, so they do not simply fill consecutive
        // slots.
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

// A probe starts at the hash modulo the capacity and walks to the next slot, and an empty slot
// ends it. So a removed entry can become empty only if the slot after it is empty; otherwise a key
// further along the path would be lost. In this table of 4 the three keys lie in slots 0, 1 and 2,
// all reached from slot 0.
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
    // The marker keeps the path open. With an empty slot 0 the next lookup of 4, which starts
    // there, would stop at once and report it missing.
    EXPECT_EQ(map.table[0].key, KS_OBJ_SENTINEL);
    EXPECT_EQ(size_t(map.used), 1u);
    ASSERT_NE(ks_map_lookup(&map, I(4), KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, I(0), KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, I(0), KS_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    // A new key on that probe path takes the first tombstone.
    ks_map_lookup(&map, I(12), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(13);
    // 12 starts at slot 0 too. The probe remembers the tombstone but goes on past 4 to the empty
    // slot 2, since 12 could still be stored further along. After that it goes back and uses slot
    // 0.
    EXPECT_EQ(map.table[0].key, I(12));
    EXPECT_EQ(size_t(map.used), 2u);
    expect_consistent(&map);
}

// With no empty slot to stop at, a probe has to end when it is back at its start. A miss for 9
// starts at slot 1 and visits 2, 3 and 0. Without that end condition the lookup would go round for
// ever.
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
    // 6 starts at slot 2, finds 2, 3 and 0 in the way, and comes last to the tombstone in slot 1.
    // By then the whole table has been seen, so 6 is known to be new and can take it.
    EXPECT_EQ(map.table[1].key, I(6));
    // Now truly full: the next one grows the table to 6.
    ks_map_lookup(&map, I(7), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(7);
    EXPECT_EQ(map.alloc, 6u);
    EXPECT_EQ(size_t(map.used), 5u);
    expect_consistent(&map);
}

// The same lookup kind toggles an item in a set, but in a map it acts as a plain add: the second
// call returns the entry for 5 with its 50 still there. The first key, an integer, clears the
// interned flag. With that flag set, this kind would give null for a key that is not a str.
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

// In a table of 2 both keys start at slot 0, so 2 is pushed to slot 1. The rehash doubles the
// table and hashes the keys again, and 2 then gets slot 2. Entries are placed in the order of the
// old slots, which decides who wins when keys collide in the new table.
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
    // The flag says that all keys are interned strings, for which equal text means the same object
    // word. A lookup may then compare words alone and skip hashing and equality for keys that are
    // no strings.
    ks_map_lookup(&map, Q(KS_QSTR_keys), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
    ks_map_lookup(&map, Q(KS_QSTR_items), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(2);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // A key that is not a str cannot be present: answered at once, even an unhashable one.
    ks_obj_t list = list_of({I(1)});
    // A list cannot be hashed, so a null answer instead of a TypeError shows that the flag is
    // checked before the hash is taken. Code that needs the TypeError for a bad key cannot rely on
    // a plain lookup.
    EXPECT_EQ(ks_map_lookup(&map, list, KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, list, KS_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    // The combined kind counts as a search here, not as an addition: it returns null and the count
    // stays 2. Adding the integer takes KS_MAP_LOOKUP_ADD_IF_NOT_FOUND, as below.
    EXPECT_EQ(ks_map_lookup(&map, I(3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), nullptr);
    EXPECT_EQ(size_t(map.used), 2u);
    // A heap str equal to an interned key finds it.
    ks_map_elem_t *e = ks_map_lookup(&map, heap_str("keys"), KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(1));
    EXPECT_EQ(ks_map_lookup(&map, heap_str("nokey"), KS_MAP_LOOKUP), nullptr);
    // Looking up a heap string, found or not, must leave the flag alone. It describes the stored
    // keys and not the ones asked for.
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
    // Removal does not examine the remaining keys, so the flag stays clear although they are all
    // interned by now. The rehash visits each key anyway and works the flag out again from keys,
    // items and values.
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // An interned key finds an equal heap str key (full comparison once the flag is clear).
    ks_map_t other;
    ks_map_init(&other, 0);
    ks_map_lookup(&other, heap_str("items"), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(7);
    // The flag is about the kind of object and not about its text. "items" is an interned name,
    // but this key is a heap string with its own object word, so comparing words would miss it.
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

// A slot can be chosen only once the key's hash is known, so an unhashable key fails before
// anything is placed. The three refused stores leave the one entry and the length as they were.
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
    // The keys are in no sorted order, so neither sorting nor slot positions by hash could give
    // the expected sequence by chance. Capacity goes 0, 4, 8: the fifth key finds four slots full
    // and adds four more.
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
    // After 10 leaves index 1, the entries 20, 50 and 40 move down one place and index 4 is free.
    // The removed value is put there with a null key so that the caller can still read it through
    // the returned pointer. The next insertion uses the same slot, so it has to be read before
    // that.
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

// The one stored key is interned and the flag is set, so an integer is answered with null at once.
// A heap string with the same text is a different object word, yet it has to find the entry.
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

// Each element is a key followed by its value, the same arrangement as a plain array of objects.
// This is what allows the cast to an object pointer when a fixed map is set up over it.
const ks_rom_map_elem_t rom_table[] = {
    {KS_ROM_QSTR(KS_QSTR_keys), KS_ROM_INT(1)},
    {KS_ROM_QSTR(KS_QSTR_items), KS_ROM_INT(2)},
    {KS_ROM_QSTR(KS_QSTR_values), KS_ROM_INT(3)},
};
KS_DEFINE_CONST_DICT(rom_dict, rom_table);

TEST_F(MapTest, FixedTables) {
    ks_map_t map;
    // The map uses the given table as it stands, with used and capacity both 3 and no slot to
    // spare. It is marked as ordered because the entries are in written order and not placed by
    // hash, so a lookup has to scan them.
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
    // The text shows the entries in the order in which the table is written, again because the map
    // is ordered.
    EXPECT_EQ(text_of(d), "{'keys': 1, 'items': 2, 'values': 3}");
    // Every mutation is a TypeError without message, and changes nothing.
    ks_obj_t exc = EXPECT_RAISES(TypeError, ks_obj_dict_store(d, Q(KS_QSTR_get), I(4)));
    EXPECT_EQ(exception_arg_count(exc), 0u);
    EXPECT_RAISES(TypeError, ks_obj_dict_delete(d, Q(KS_QSTR_keys)));
    EXPECT_RAISES(TypeError, ks_dict_method_clear(d));
    EXPECT_RAISES(TypeError, ks_dict_method_popitem(d));
    // One array serves several calls that take the first two or all three of its objects. For pop
    // it means the key 'keys', for setdefault the key with the default 0, and further down for get
    // the key alone.
    ks_obj_t args[3] = {d, Q(KS_QSTR_keys), I(0)};
    EXPECT_RAISES(TypeError, ks_dict_method_pop(2, args));
    EXPECT_RAISES(TypeError, ks_dict_method_setdefault(3, args));
    // The other dict is empty, so nothing would be stored. The TypeError still comes, which shows
    // that the target is checked before the source is looked at.
    ks_obj_t up[2] = {d, ks_obj_new_dict(0)};
    EXPECT_RAISES(TypeError, ks_dict_method_update(2, up, nullptr));
    EXPECT_RAISES(TypeError, binop(KS_BINARY_OP_INPLACE_OR, d, up[1]));
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
    // Reading still works, and a copy is an ordinary, writable ordered dict.
    EXPECT_EQ(ks_dict_method_get(2, args), I(1));
    // The copy has a table of its own on the heap, so it loses is_fixed but keeps is_ordered. A
    // fourth key can be added to it while the constant dict stays at three.
    ks_obj_t c = ks_obj_dict_copy(d);
    EXPECT_FALSE(map_of(c)->is_fixed);
    EXPECT_TRUE(map_of(c)->is_ordered);
    ks_obj_dict_store(c, Q(KS_QSTR_get), I(4));
    EXPECT_EQ(ks_obj_dict_len(c), 4u);
    EXPECT_EQ(ks_obj_dict_len(d), 3u);
}

// The dict functions turn a change to a fixed table into a TypeError, but the map layer below does
// not raise: an insertion there ends the program. The death is expected in a child process, and in
// the threadsafe style that child starts the test program anew. The name get is not in the table,
// so the lookup really has to add.
TEST_F(MapTest, AddingToAFixedMapIsAFatalFault) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    ks_map_t map;
    ks_map_init_fixed_table(&map, 3, reinterpret_cast<const ks_obj_t *>(rom_table));
    EXPECT_DEATH(ks_map_lookup(&map, Q(KS_QSTR_get), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND), "");
}

// ---- sets ------------------------------------------------------------------------------------------

TEST_F(MapTest, SetLookupKindsAndGrowth) {
    // A set lookup returns the stored object itself, where a map returns an element pointer, and
    // KS_OBJ_NULL means that it is absent.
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
    // The item 1 was already there and is not counted twice: 0 to 99 make 100 items. The capacity
    // table has no entry between 97 and 127, so the hundred items need 127 slots.
    EXPECT_EQ(set.used, 100u);
    EXPECT_EQ(set.alloc, 127u);
    expect_consistent(&set);
    // Interned strings, heap strings and equal numbers.
    ks_set_lookup(&set, Q(KS_QSTR_keys), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // The answer is the object held in the set, here the interned string, and not the equal heap
    // string that was asked for. In the same way True finds the stored integer 1.
    EXPECT_EQ(ks_set_lookup(&set, heap_str("keys"), KS_MAP_LOOKUP), Q(KS_QSTR_keys));
    EXPECT_EQ(ks_set_lookup(&set, ks_const_true, KS_MAP_LOOKUP), I(1));  // True == 1
    ks_set_clear(&set);
    EXPECT_EQ(set.alloc, 0u);
    EXPECT_EQ(set.used, 0u);
    EXPECT_EQ(set.table, nullptr);
}

// The keys 0, 4 and 8 all start at slot 0 and take slots 0, 1 and 2. Removing 0 has to leave a
// marker because slot 1 is in use. Removing 8 can leave slot 2 empty because slot 3 is empty. The
// rule is the same as in a map.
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
    // Taking the first item follows the same rule about the next slot. 12 leaves a tombstone since
    // 4 still lies after it on the path, and 4 then leaves an empty slot since slot 2 is empty.
    EXPECT_EQ(set.table[0], KS_OBJ_SENTINEL);  // slot 1 still used
    EXPECT_EQ(ks_set_remove_first(&set), I(4));
    EXPECT_EQ(set.table[1], KS_OBJ_NULL);
    // Slot 0 still holds a tombstone at this point. It must not be taken for an item, so the walk
    // goes past it and reports an empty set with KS_OBJ_NULL.
    EXPECT_EQ(ks_set_remove_first(&set), KS_OBJ_NULL);
    EXPECT_EQ(set.used, 0u);
}

// ---- the tables behind dict and set operations ---------------------------------------------------
// (What dict, OrderedDict, set and frozenset do for Python code is tested by the scripts of
// tests/dict/ and tests/set/; these are the layouts behind it.)

TEST_F(MapTest, DictSubscriptSlotFormsAndKeyIdentity) {
    ks_obj_t d = ks_obj_new_dict(0);
    EXPECT_EQ(ks_obj_subscr(d, I(1), I(10)), ks_const_none);
    EXPECT_EQ(ks_obj_subscr(d, I(1), KS_OBJ_SENTINEL), I(10));
    EXPECT_EQ(ks_obj_subscr(d, I(1), KS_OBJ_NULL), ks_const_none);
    ks_obj_t exc = EXPECT_RAISES(KeyError, ks_obj_subscr(d, I(1), KS_OBJ_SENTINEL));
    EXPECT_EQ(ks_obj_exception_get_value(exc), I(1));
    EXPECT_EQ(exception_arg_count(exc), 1u);
    EXPECT_RAISES(KeyError, ks_obj_subscr(d, I(1), KS_OBJ_NULL));
    // True and 1 are one key, and the first key object stays.
    ks_obj_dict_store(d, ks_const_true, Q(KS_QSTR_get));
    ks_obj_dict_store(d, I(1), Q(KS_QSTR_set));
    EXPECT_EQ(ks_obj_dict_len(d), 1u);
    EXPECT_EQ(map_of(d)->table[ks_map_slot_is_filled(map_of(d), 0) ? 0 : 1].key, ks_const_true);
    expect_consistent(map_of(d));
}

TEST_F(MapTest, DictPrintsInSlotOrderAndAsJson) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_dict_store(d, I(1), I(2));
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
    ks_obj_dict_store(od, Q(KS_QSTR_keys), I(1));
    ks_obj_dict_store(od, Q(KS_QSTR_items), I(2));
    EXPECT_EQ(json_of(od), "{\"keys\": 1, \"items\": 2}");
}

// Four slots hold the keys 3, 1 and 2 each at its own number, so iteration gives 1, 2, 3 whatever
// the order of insertion.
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
    // The key 2 was followed by a used slot, so its removal left a tombstone between the two
    // remaining keys. The iterator has to pass over it to reach 3.
    EXPECT_EQ(keys[1], I(3));
    // A null buffer: the iterator is allocated.
    ks_obj_t it = KS_OBJ_TYPE_GET_SLOT(&ks_type_dict, iter)(d, nullptr);
    // Callers such as items_of lend a stack buffer for the iterator. Without one it has to come
    // from the heap, and it must walk the dict in the same way.
    EXPECT_EQ(ks_iternext(it), I(1));
}

TEST_F(MapTest, DictCopyClearAndFromkeysCapacities) {
    ks_obj_t d = ks_obj_new_dict(5);
    ks_obj_dict_store(d, I(1), I(2));
    ks_obj_dict_store(d, Q(KS_QSTR_keys), I(3));
    ks_obj_t c = ks_dict_method_copy(d);
    EXPECT_EQ(map_of(c)->alloc, 5u);
    EXPECT_EQ(map_of(c)->all_keys_are_qstrs, map_of(d)->all_keys_are_qstrs);
    EXPECT_NE(map_of(c)->table, map_of(d)->table);
    ks_dict_method_clear(d);
    EXPECT_EQ(map_of(d)->alloc, 0u);
    EXPECT_EQ(map_of(d)->table, nullptr);
    // A copy of an all-interned map keeps the fast path.
    ks_obj_t q = ks_obj_new_dict(0);
    ks_obj_dict_store(q, Q(KS_QSTR_keys), I(3));
    EXPECT_TRUE(map_of(ks_obj_dict_copy(q))->all_keys_are_qstrs);
    // Clearing an OrderedDict keeps it ordered.
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    ks_obj_dict_store(od, I(1), I(1));
    ks_dict_method_clear(od);
    EXPECT_TRUE(map_of(od)->is_ordered);
    // fromkeys sizes the table by the iterable's length; an OrderedDict's is ordered.
    ks_obj_t args[2] = {KS_OBJ_FROM_PTR(&ks_type_dict), list_of({I(1), I(2), I(3)})};
    EXPECT_EQ(map_of(ks_dict_method_fromkeys(2, args))->alloc, 3u);
    args[0] = KS_OBJ_FROM_PTR(&ks_type_ordereddict);
    EXPECT_TRUE(map_of(ks_dict_method_fromkeys(2, args))->is_ordered);
}

TEST_F(MapTest, DictRemovalsLeaveNoValueAndPopitemATombstone) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_dict_store(d, I(1), I(10));
    ks_obj_dict_store(d, I(2), I(99));
    ks_obj_t pv[2] = {d, I(2)};
    EXPECT_EQ(ks_dict_method_pop(2, pv), I(99));
    for (size_t i = 0; i < map_of(d)->alloc; i++) {
        if (!ks_map_slot_is_filled(map_of(d), i)) {
            EXPECT_NE(map_of(d)->table[i].value, I(99));  // the removed value is not kept
        }
    }
    expect_consistent(map_of(d));
    // popitem takes the first in slot order; its slot becomes a tombstone.
    d = ks_obj_new_dict(4);
    ks_obj_dict_store(d, I(2), I(20));
    ks_obj_dict_store(d, I(1), I(10));
    ks_obj_dict_store(d, I(3), I(30));
    EXPECT_EQ(text_of(ks_dict_method_popitem(d)), "(1, 10)");
    EXPECT_EQ(map_of(d)->table[1].key, KS_OBJ_SENTINEL);
    expect_consistent(map_of(d));
    // An ordered dict stays dense after deletions and popitem.
    ks_obj_t od = make_new(&ks_type_ordereddict, 0, 0, nullptr);
    for (int k : {5, 6, 7, 8}) {
        ks_obj_dict_store(od, I(k), I(k));
    }
    ks_obj_dict_delete(od, I(8));
    ks_obj_dict_delete(od, I(5));
    ks_dict_method_popitem(od);
    ks_obj_dict_store(od, I(1), I(1));
    expect_consistent(map_of(od));
    // Updating a dict from itself touches nothing.
    ks_map_elem_t *table = map_of(d)->table;
    ks_obj_t self_update[2] = {d, d};
    ks_dict_method_update(2, self_update, nullptr);
    EXPECT_EQ(map_of(d)->table, table);
}

TEST_F(MapTest, SetTablesOfCopyClearAndUpdates) {
    ks_obj_t s = set_of({I(4), I(6)});
    EXPECT_EQ(ks_set_method_pop(s), I(4));  // first in slot order
    EXPECT_EQ(ks_set_method_clear(s), ks_const_none);
    EXPECT_EQ(set_table_of(s)->alloc, 0u);
    // copy keeps type and capacity.
    ks_obj_t f = frozenset_of({I(1), I(2), I(3)});
    ks_obj_t fc = ks_set_method_copy(f);
    EXPECT_EQ(ks_obj_get_type(fc), &ks_type_frozenset);
    EXPECT_EQ(set_table_of(fc)->alloc, set_table_of(f)->alloc);
    EXPECT_NE(set_table_of(fc)->table, set_table_of(f)->table);
    // The in-place forms leave consistent tables.
    ks_obj_t a = set_of({I(1), I(2), I(3)});
    ks_set_method_intersection_update(a, tuple_of({I(2), I(3)}));
    ks_set_method_intersection_update(a, a);
    EXPECT_TRUE(set_is(a, {I(2), I(3)}));
    expect_consistent(set_table_of(a));
    ks_obj_t uargs[3] = {a, list_of({I(7)}), set_of({I(8), I(2)})};
    ks_set_method_update(3, uargs);
    EXPECT_TRUE(set_is(a, {I(8), I(2), I(3), I(7)}));
    expect_consistent(set_table_of(a));
    // A frozenset's hash counts only live elements, not tombstones.
    ks_obj_t big = make_new(&ks_type_frozenset, 0, 0, nullptr);
    for (int k : {2, 40, 1}) {
        ks_set_lookup(set_table_of(big), I(k), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    ks_set_lookup(set_table_of(big), I(40), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_HASH, frozenset_of({I(1), I(2)})), ks_unary_op(KS_UNARY_OP_HASH, big));
}

// The C++ side can build and fill a set without the Python methods. The duplicate 5 is stored
// once, and a count of 0 allows a null pointer for the items.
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

// The lists and strings made here are reachable only through the two tables, so the collector has
// to follow the tables to keep them.
TEST_F(MapTest, ContainersSurviveACollection) {
    ks_obj_t d = ks_obj_new_dict(0);
    ks_obj_t s = set_of({});
    for (int k = 0; k < 200; k++) {
        ks_obj_dict_store(d, I(k), list_of({I(k)}));
        ks_set_method_add(s, heap_str(("key " + std::to_string(k)).c_str()));
    }
    gc_collect();
    // Memory wrongly given back by the collection would be handed out again here. Filling each
    // block with 0xCC destroys what was in it, so a lost list would show in the texts compared
    // below and not stay intact by luck.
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
    // The base has to come first, because an object pointer is read as a pointer to its base to
    // find the type.
    ks_obj_base_t base;
    ks_int_t id;
    // The hash is chosen apart from the id. Two keys with different ids and the same hash start at
    // the same slot, which forces the comparison that runs the action.
    ks_int_t hash;
};

// Plain function pointers, so an action can be a lambda only if it captures nothing. Whatever it
// needs has to be a global such as target or a static local.
void (*on_eq)() = nullptr;    // run (once) by the next comparison
void (*on_hash)() = nullptr;  // run (once) by the next hash
int eq_calls = 0, hash_calls = 0;
ks_obj_t target = KS_OBJ_NULL;  // the container the actions change

void fire(void (*&action)()) {
    // The action is copied and the global cleared before the call. The action itself causes
    // comparisons and hashes, and with the global still set those would start it again without
    // end.
    void (*a)() = action;
    action = nullptr;
    if (a) {
        a();
    }
}

ks_obj_t evil_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    // Other unary operators are reported as unsupported by KS_OBJ_NULL. Just the hash counts and
    // fires.
    if (op != KS_UNARY_OP_HASH) {
        return KS_OBJ_NULL;
    }
    hash_calls++;
    fire(on_hash);
    return KS_OBJ_NEW_SMALL_INT(KS_OBJ_TO_PTR<evil_key_t>(self_in)->hash);
}

// Declared ahead because the type below names this function, and the function body in turn
// compares against the type.
ks_obj_t evil_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);

KS_DEFINE_CONST_OBJ_TYPE(evil_key_type, KS_QSTR_object, KS_TYPE_FLAG_NONE, ks_slot::unary_op(evil_unary_op),
                         ks_slot::binary_op(evil_binary_op));

ks_obj_t evil_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL) {
        return KS_OBJ_NULL;
    }
    eq_calls++;
    fire(on_eq);
    // The other operand can be an ordinary key such as an integer, so its type is checked before
    // it is read as an evil_key_t. The ids are read after the action has run, and the action does
    // not change them.
    return ks_obj_new_bool(ks_obj_is_exact_type(rhs, &evil_key_type) &&
                           KS_OBJ_TO_PTR<evil_key_t>(lhs)->id == KS_OBJ_TO_PTR<evil_key_t>(rhs)->id);
}

// Makes a key on the interpreter heap. evil(1, 0) and evil(2, 0) are unequal but collide, and two
// calls of evil(2, 0) give different objects that are equal, so a lookup with one finds the other
// by comparison and not by its object word.
ks_obj_t evil(ks_int_t id, ks_int_t hash) {
    evil_key_t *k = ks_obj_malloc<evil_key_t>(&evil_key_type);
    k->id = id;
    k->hash = hash;
    return KS_OBJ_FROM_PTR(k);
}

class MendedFaultTest : public MapTest {
protected:
    void SetUp() override {
        // The base comes first because it sets up the heap. The globals are then reset, so a test
        // that ended early cannot leave an armed action for the next one.
        MapTest::SetUp();
        on_eq = on_hash = nullptr;
        eq_calls = hash_calls = 0;
        target = KS_OBJ_NULL;
    }
    void TearDown() override {
        // The target lies on the heap that the base is about to take down, so the reference and
        // the actions are dropped before that.
        on_eq = on_hash = nullptr;
        target = KS_OBJ_NULL;
        MapTest::TearDown();
    }
};

TEST_F(MendedFaultTest, EqGrowsTheDictDuringAnInsertion) {
    ks_obj_t d = ks_obj_new_dict(0);
    target = d;
    // The equal hashes make the insertion of e2 start at the slot of e1, so at least one
    // comparison is certain.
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
    // The count is e1, the ten keys from the action and e2. A smaller number would mean that an
    // entry was written into the old table and lost with it.
    EXPECT_EQ(ks_obj_dict_len(d), 12u);
    EXPECT_EQ(ks_obj_dict_get(d, e1), I(-1));
    EXPECT_EQ(ks_obj_dict_get(d, e2), I(-2));
    for (int k = 100; k < 110; k++) {
        EXPECT_EQ(ks_obj_dict_get(d, I(k)), I(k));
    }
    expect_consistent(map_of(d));
}

// Here the table disappears altogether during the probe. Both slots of the table of 2 are filled
// before, and the comparison of e2 with e1 in slot 0 clears the dict. The insertion has to begin
// again with an empty map and leave e2 as its only entry.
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
    // 8 starts at slot 0 as well. The nested store passes the tombstone, finds e1 unequal, stops
    // at the empty slot 2 and goes back to fill slot 0. The outer store still remembers slot 0 as
    // free, and writing e2 there without another look would lose 8.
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

// The two keys have hashes 0 and 1 and fill both slots without a comparison. The next insertion
// has to grow the table, and that means hashing the stored keys again in the middle of the
// rebuild.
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
    // If the outer rehash put in the table it had begun before the action ran, 100 would be
    // missing from it. All four keys have to be there, with 7 added last.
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
    // The clear happens while the rehash is moving entries from the old table. The moved ones must
    // not come back: after the store, 7 is the single entry.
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
    // The exception leaves from the middle of the rehash, after the new table was begun. The old
    // one may be given up only when the new one is complete, so the same pointer, capacity and
    // entries are expected afterwards.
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

// A slot number is the hash modulo the capacity, so the capacity has to be read after the key's
// hash has been computed. Here that computation adds twenty keys and rebuilds the table. With the
// first key and e that makes 22.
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

// The set has its own lookup code and so needs the same checks as the dict. The collision of e2
// with e1 runs the action, and the insertion has to end up in the table that exists afterwards,
// with 1 + 10 + 1 items.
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
    // The item to discard is equal to e2, but the first comparison empties the set. The removal
    // then finds nothing, and the count has to stay at 0 and not be lowered again.
    ks_set_method_discard(s, evil(2, 0));
    EXPECT_EQ(ks_obj_len(s), I(0));
    expect_consistent(set_table_of(s));
}

TEST_F(MendedFaultTest, EqFillsTheRememberedTombstoneOfASet) {
    ks_obj_t s = set_of({});
    // set_of has no parameter for the capacity, so the table of the empty set is set up again with
    // four slots. The slots used below depend on that size.
    ks_set_init(set_table_of(s), 4);
    target = s;
    ks_obj_t e1 = evil(1, 0), e2 = evil(2, 0);
    ks_set_method_add(s, I(0));
    ks_set_method_add(s, e1);
    ks_set_method_discard(s, I(0));
    ASSERT_EQ(set_table_of(s)->table[0], KS_OBJ_SENTINEL);
    // The sequence is the one of the dict test: 8 takes the tombstone in slot 0 during the
    // comparison at slot 1, and e2 must find another place.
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
    // The set is full with two items, so adding 7 starts a rehash, which hashes e1 and so inserts
    // 100 from within. Neither 100 nor 7 may be lost.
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
    // The exception below needs a rehash, and a rehash happens when the table is full. Four items
    // plus 3 and 5 make six, which is also a capacity in the table. If that were not so, the test
    // would end here.
    ASSERT_EQ(set_table_of(s)->used, set_table_of(s)->alloc);
    ks_obj_t *table = set_table_of(s)->table;
    on_hash = [] { ks_raise_ValueError(KS_ERROR_TEXT("hash failed")); };
    EXPECT_RAISES(ValueError, ks_set_method_add(s, I(9)));
    EXPECT_EQ(set_table_of(s)->table, table);
    // 9 did not get in, and the six items are still found through the old table.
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
        // The keys are integers and the values are evil keys, so it is the comparison of the
        // values that runs the action. Each pair of values has equal ids but different objects,
        // which makes the comparison necessary.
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
        // All hashes are 0, so a key from src meets the keys of dst when it is stored there, and
        // the first comparison empties src. The ids are shifted by 10 to keep the two groups
        // unequal.
        ks_obj_dict_store(dst, evil(k + 10, 0), I(k));
    }
    on_eq = [] { ks_dict_method_clear(target); };
    ks_obj_t args[2] = {dst, src};
    ks_dict_method_update(2, args, nullptr);
    // The entry being stored was read before src was cleared, so it arrives beside the four that
    // dst had. How many follow depends on when the clear takes effect, hence a lower bound and no
    // exact count.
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
    // Testing the first item of x against y compares it and so clears x during the walk over it.
    // The answer is not checked; what counts is that the walk ends and x is left empty.
    ks_set_method_issubset(x, y);
    EXPECT_EQ(ks_obj_len(x), I(0));
}

}  // namespace
