// A randomised run of allocations, frees, resizes and collections, checked against a model
// of the live objects.
//
// Every object starts with {type, id, child0, child1} and a pattern over the rest. Roots are
// a table on the heap held by a root field of the VM state. Scanned objects keep their
// children alive; the child slots of unscanned objects hold stale pointers that must keep
// nothing alive. Automatic collections (inside allocations) may retain garbage through
// register words; after each explicit collection, which sees only the interpreter state, the
// heap holds exactly the objects that the model reaches, each intact, and every unreachable
// object with a finaliser has had it run exactly once (explicitly freed ones never).
#include "tests/unit/gc_test_support.h"

#include <algorithm>
#include <random>
#include <set>

#include "py/modgc.h"

namespace gc_test {

namespace {

constexpr size_t ROOT_SLOTS = 48;

struct obj_t {
    ks_obj_base_t base;
    int id;
    obj_t *child[2];
};

// Kept outside the object: a dead object's memory may already be reused or given back.
struct model_obj_t {
    int id;
    size_t bytes;
    bool scanned;
    bool finaliser;
};

struct stress_t {
    std::mt19937 rng;
    finaliser_log &log;
    obj_t **roots;                        // the root table on the heap
    std::map<obj_t *, model_obj_t> live;  // reachable at the last look
    std::map<int, bool> dead_finalised;   // id → explicitly freed (no finaliser expected)
    int next_id = 1;
    int collections = 0;
    int moves = 0;
    int refusals = 0;
    size_t max_areas = 1;

    stress_t(unsigned seed, finaliser_log &l) : rng(seed), log(l) {}

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return int(pick(100)) < percent; }

    static uint32_t pattern(int id, size_t word) { return ((uint32_t(id) << 12) ^ uint32_t(word * 2654435761u)) | 1u; }

    void fill(obj_t *o, const model_obj_t &m) {
        uint32_t *w = reinterpret_cast<uint32_t *>(o);
        for (size_t i = 4; i < m.bytes / 4; i++) {
            w[i] = pattern(m.id, i);
        }
    }

    void verify(obj_t *o, const model_obj_t &m) {
        ASSERT_EQ(gc_nbytes(o), (m.bytes + 15) / 16 * 16) << "object " << m.id;
        ASSERT_EQ(o->base.type, m.finaliser ? &counted_type : &plain_type);
        ASSERT_EQ(o->id, m.id);
        const uint32_t *w = reinterpret_cast<const uint32_t *>(o);
        for (size_t i = 4; i < m.bytes / 4; i++) {
            ASSERT_EQ(w[i], pattern(m.id, i)) << "object " << m.id << " word " << i;
        }
    }

    obj_t *random_live(void) {
        if (live.empty()) {
            return nullptr;
        }
        auto it = live.begin();
        std::advance(it, pick(live.size()));
        return it->first;
    }

    // A slot that holds a reference: a root slot, or a child slot of a live object.
    obj_t **random_slot(void) {
        obj_t *o = random_live();
        if (o == nullptr || chance(40)) {
            return &roots[pick(ROOT_SLOTS)];
        }
        return &o->child[pick(2)];
    }

    // The objects reached from the roots through scanned objects.
    std::set<obj_t *> reachable(void) {
        std::set<obj_t *> seen;
        std::vector<obj_t *> todo;
        for (size_t i = 0; i < ROOT_SLOTS; i++) {
            if (roots[i]) {
                todo.push_back(roots[i]);
            }
        }
        while (!todo.empty()) {
            obj_t *o = todo.back();
            todo.pop_back();
            if (!seen.insert(o).second) {
                continue;
            }
            auto it = live.find(o);
            EXPECT_NE(it, live.end()) << "a reference to an object the model lost";
            if (it != live.end() && it->second.scanned) {
                for (obj_t *c : o->child) {
                    if (c) {
                        todo.push_back(c);
                    }
                }
            }
        }
        return seen;
    }

    // Drops what is no longer reachable from the model; it may be freed at any collection.
    void forget_unreachable(void) {
        std::set<obj_t *> r = reachable();
        for (auto it = live.begin(); it != live.end();) {
            if (r.count(it->first)) {
                ++it;
                continue;
            }
            if (it->second.finaliser) {
                dead_finalised[it->second.id] = false;
            }
            it = live.erase(it);
        }
    }

    // Points every reference to `from` at `to` (null: clears it), in the model's objects and
    // the roots, scanned or not.
    void redirect(obj_t *from, obj_t *to) {
        for (size_t i = 0; i < ROOT_SLOTS; i++) {
            if (roots[i] == from) {
                roots[i] = to;
            }
        }
        for (auto &e : live) {
            for (obj_t *&c : e.first->child) {
                if (c == from) {
                    c = to;
                }
            }
        }
    }

    void op_alloc(void) {
        model_obj_t m;
        m.bytes = chance(90) ? 16 + pick(80) : 16 + pick(1500);
        m.bytes &= ~size_t(3);
        m.scanned = chance(75);
        m.finaliser = chance(30);
        unsigned flags = 0;
        if (!m.scanned) {
            flags |= GC_ALLOC_FLAG_NO_SCAN;
        }
        if (m.finaliser) {
            flags |= GC_ALLOC_FLAG_HAS_FINALISER;
        }
        obj_t **slot = random_slot();
        obj_t *o = static_cast<obj_t *>(gc_alloc(m.bytes, flags));
        if (o == nullptr) {
            return;  // full: everything live is reachable
        }
        // The slot's owner was reachable before the allocation, so a collection inside it
        // kept the owner.
        m.id = next_id++;
        o->base.type = m.finaliser ? &counted_type : &plain_type;
        o->id = m.id;
        fill(o, m);
        if (!m.scanned && !live.empty()) {
            o->child[0] = random_live();  // a stale-to-be pointer that keeps nothing alive
        }
        live[o] = m;
        *slot = o;
        forget_unreachable();
    }

    void op_drop(void) {
        *random_slot() = nullptr;
        forget_unreachable();
    }

    void op_free(void) {
        obj_t *o = random_live();
        if (o == nullptr) {
            return;
        }
        model_obj_t m = live[o];
        int id = m.id;
        redirect(o, nullptr);
        live.erase(o);
        if (m.finaliser) {
            dead_finalised[id] = true;
        }
        gc_free(o);
        forget_unreachable();
    }

    void op_realloc(void) {
        obj_t *o = random_live();
        if (o == nullptr) {
            return;
        }
        model_obj_t m = live[o];
        size_t bytes = (chance(50) ? 16 + pick(96) : 16 + pick(1200)) & ~size_t(3);
        bool allow_move = chance(60);
        obj_t *n = static_cast<obj_t *>(gc_realloc(o, bytes, allow_move));
        if (n == nullptr) {
            // Refused: the old object is untouched (and a collection may have run).
            ASSERT_TRUE(allow_move || (bytes + 15) / 16 > (m.bytes + 15) / 16);
            refusals++;
            forget_unreachable();
            return;
        }
        if (n != o) {
            ASSERT_TRUE(allow_move);
            moves++;
            live.erase(o);
            redirect(o, n);
        }
        m.bytes = bytes;
        live[n] = m;
        fill(n, m);
        forget_unreachable();
    }

    void check(void) {
        collect_with_roots(nullptr, 0);
        collections++;
        forget_unreachable();
        size_t expect_used = gc_nbytes(roots);
        for (auto &e : live) {
            verify(e.first, e.second);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
            expect_used += (e.second.bytes + 15) / 16 * 16;
            if (e.second.finaliser) {
                ASSERT_EQ(log.calls(e.second.id), 0) << "a live object was finalised";
            }
        }
        gc_info_t info;
        gc_info(&info);
        ASSERT_EQ(info.used, expect_used) << "the heap keeps exactly what the model reaches";
        for (auto &d : dead_finalised) {
            ASSERT_EQ(log.calls(d.first), d.second ? 0 : 1) << "finaliser of object " << d.first;
        }
        check_heap();
    }

    void run(int steps) {
        roots = static_cast<obj_t **>(gc_alloc(ROOT_SLOTS * sizeof(obj_t *), 0));
        ASSERT_NE(roots, nullptr);
        KS_STATE_VM(ks_sys_argv_obj) = KS_OBJ_FROM_PTR(roots);
        for (int step = 0; step < steps && !testing::Test::HasFatalFailure(); step++) {
            size_t r = pick(100);
            if (r < 45) {
                op_alloc();
            } else if (r < 65) {
                op_drop();
            } else if (r < 75) {
                op_free();
            } else if (r < 92) {
                op_realloc();
            } else if (r < 97) {
                check();
            } else {
                // Toggle automatic collection now and then: growth without collecting.
                if (KS_STATE_MEM(gc_auto_collect_enabled)) {
                    ks_gc_disable();
                } else {
                    ks_gc_enable();
                }
            }
            max_areas = std::max(max_areas, area_count());
            // Catches a lost object at the step that lost it, not at the next check.
            for (auto &e : live) {
                ASSERT_NE(gc_nbytes(e.first), 0u) << "step " << step << " lost object " << e.second.id;
            }
        }
        check();
        ks_gc_enable();
        // Everything unreachable: every finaliser runs, then the root table goes too.
        memset(roots, 0, ROOT_SLOTS * sizeof(obj_t *));
        check();
        EXPECT_TRUE(live.empty());
        KS_STATE_VM(ks_sys_argv_obj) = KS_OBJ_NULL;
        collect_with_roots(nullptr, 0);
        gc_info_t info;
        gc_info(&info);
        EXPECT_EQ(info.used, 0u);
    }
};

}  // namespace

void stress_run(unsigned seed, int steps, finaliser_log &log) {
    stress_t s(seed, log);
    s.run(steps);
    // The run must have reached the paths it is for.
    EXPECT_GT(s.collections, 10);
    EXPECT_GT(s.moves, 10);
    EXPECT_GT(s.refusals, 10);
    EXPECT_GT(s.max_areas, 2u);
    EXPECT_GT(s.log.total(), 10);
    printf("stress seed %u: %d collections, %d moves, %d refused resizes, up to %u areas, %d finalisers\n", seed,
           s.collections, s.moves, s.refusals, unsigned(s.max_areas), s.log.total());
}

TEST_F(GcTest, RandomisedStressAgainstAModel) {
    for (unsigned seed : {20260u, 7u, 99991u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        use_heap(4096);
        fake_outer::budget = 96 * 1024;
        {
            finaliser_log log;
            stress_run(seed, 5000, log);
        }
        // Everything was unreachable at the end: every added area went back.
        EXPECT_GT(fake_outer::frees, 1) << "added areas were returned during the run";
        EXPECT_EQ(area_count(), 1u);
        EXPECT_EQ(fake_outer::live(), 0u);
        EXPECT_GT(fake_outer::mallocs, 0) << "the run never grew the heap";
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace gc_test
