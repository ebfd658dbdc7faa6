// What the collected heap's tests share: the interpreter fixture in its white-box form (a
// zeroed state, no native stack scan, a small heap that grows from a fake outer allocator),
// the fake outer allocator that counts what it hands out, a
// native type whose finaliser calls are counted, explicit-root collections and a checker of
// the heap's invariants.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <map>
#include <vector>

#include "py/gc.h"
#include "py/malloc.h"
#include "py/pystack.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "tests/unit/interp_fixture.h"

namespace gc_test {

// The outer allocator: blocks from the C library, 8-aligned like the port's allocator,
// never more than `budget` bytes at once.
struct fake_outer {
    static size_t budget;     // what largest_free_size reports and malloc allows
    static bool fail_next;    // the next malloc fails although the budget allows it
    static int mallocs;
    static int frees;
    static size_t last_size;  // the size of the last successful malloc
    static std::map<void *, void *> blocks;  // handed out → underlying C block
    static size_t live(void) { return blocks.size(); }
    static void reset(void);
    static const gc_outer_allocator_t allocator;
};

// A native object whose finaliser the tests count.
struct counted_obj_t {
    ks_obj_base_t base;
    int id;
    void *child;
};
extern const ks_obj_type_t counted_type;
// A type without finaliser for other objects.
extern const ks_obj_type_t plain_type;

// Counts finaliser calls by object id while alive; installs itself as the collector's
// finaliser hook (standing in for the runtime's `__del__` lookup) and restores the old one.
struct finaliser_log {
    std::map<int, int> by_id;
    void (*on_call)(counted_obj_t *obj) = nullptr;
    gc_finaliser_fun_t saved;
    finaliser_log();
    ~finaliser_log();
    int calls(int id) const {
        auto it = by_id.find(id);
        return it == by_id.end() ? 0 : it->second;
    }
    int total(void) const;
};

counted_obj_t *new_counted(int id);

// A fresh heap of `size` bytes in a static buffer (the previous test heap is torn down).
void use_heap(size_t size);
// A collection whose only roots are the interpreter state and `roots`: no stack scan.
void collect_with_roots(void **roots, size_t n);
size_t area_count(void);
size_t free_blocks(const ks_state_mem_area_t *area);
// Takes every free block of the first area with single-block allocations (no collection
// and no growth happens: each finds a free block); returns them in address order.
std::vector<void *> fill_first_area(void);
// Checks the allocation table, the bit tables and the free-search hints of every area.
void check_heap(void);

// The randomised run of gc_stress_test.cpp.
void stress_run(unsigned seed, int steps, finaliser_log &log);

class GcTest : public interp::InterpTest {
protected:
    GcTest()
        : InterpTest({.heap_bytes = 16 * 1024, .fresh_state_without_stack_scan = true, .outer = &fake_outer::allocator}) {}
    void SetUp() override;
    void TearDown() override;

private:
    gc_finaliser_fun_t saved_hook_;
};

}  // namespace gc_test
