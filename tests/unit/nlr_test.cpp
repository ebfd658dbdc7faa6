// Non-local return: handlers catch jumps from any depth, nest, restore the Python-stack
// position and the handler's callee-saved registers, and run the clean-up callbacks that
// lie below the handler, newest first.
#include <string.h>

#include "tests/unit/interp_fixture.h"

#include "py/nlr.h"

namespace {

// The frames a jump crosses live in these functions; noinline keeps them real frames, so
// the callback nodes they register lie below the handler's buffer as in the firmware.
[[noreturn]] __attribute__((noinline)) void raise_at_depth(int depth, void *val) {
    if (depth > 0) {
        raise_at_depth(depth - 1, val);  // does not return; the jump after it keeps a frame a level
    }
    nlr_jump(val);
}

// Advances the Python stack at every level, as interpreter frames would.
[[noreturn]] __attribute__((noinline)) void use_pystack_and_raise(int depth, void *val) {
    KS_STATE_THREAD(pystack_cur) += 16;
    if (depth > 0) {
        use_pystack_and_raise(depth - 1, val);
    }
    nlr_jump(val);
}

// A callback node with the data it needs: which log it appends its tag to.
struct logged_node_t {
    nlr_jump_callback_node_t node;  // first, so the node's address is the record's
    char tag;
    char *log;
};

void append_tag(void *ctx) {
    logged_node_t *n = static_cast<logged_node_t *>(ctx);
    size_t len = strlen(n->log);
    n->log[len] = n->tag;
    n->log[len + 1] = 0;
}

// Registers one callback per level, tagged 'a' (outermost) onwards, then raises.
[[noreturn]] __attribute__((noinline)) void register_and_raise(int level, int levels, char *log, void *val) {
    logged_node_t n = {{nullptr, nullptr}, char('a' + level), log};
    nlr_push_jump_callback(&n.node, append_tag);
    if (level + 1 < levels) {
        register_and_raise(level + 1, levels, log, val);
    }
    nlr_jump(val);
}

// Catches a jump, then raises something else to the next handler out.
__attribute__((noinline)) void catch_and_reraise(int depth, void *inner, void *outer) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        raise_at_depth(depth, inner);
    }
    EXPECT_EQ(nlr.ret_val, inner);
    nlr_jump(outer);
}

// The shared fixture checks at the end that no handler or callback node was left linked.
class NlrTest : public interp::InterpTest {
protected:
    NlrTest() : InterpTest({.pystack_bytes = 1024}) {}
    void TearDown() override {
        KS_STATE_THREAD(pystack_cur) = pystack_;  // the tests move it by hand
        InterpTest::TearDown();
    }
    uint8_t *const pystack_ = interp::pystack_area;
    nlr_buf_t *const saved_top_ = nullptr;  // no handler is linked when a test starts
};

int token_a, token_b;

TEST_F(NlrTest, PushThenPopReturnsZeroAndUnlinks) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), &nlr);
        EXPECT_EQ(nlr.prev, saved_top_);
        nlr_pop();
    } else {
        ADD_FAILURE() << "no jump was made";
    }
}

TEST_F(NlrTest, JumpFromEveryDepthDeliversTheValue) {
    static const int depths[] = {0, 1, 2, 7, 50};
    for (int depth : depths) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            raise_at_depth(depth, &token_a);
            nlr_pop();
            ADD_FAILURE() << "returned from a jump at depth " << depth;
        } else {
            EXPECT_EQ(nlr.ret_val, &token_a) << "depth " << depth;
            EXPECT_EQ(KS_STATE_THREAD(nlr_top), saved_top_) << "depth " << depth;
        }
    }
}

// The values below are live across the push and are read after the jump: the compiler
// keeps some of them in callee-saved registers, which the jump must restore.
TEST_F(NlrTest, HandlerLocalsSurviveTheJump) {
    volatile int seed = 3;
    int a = seed * 7, b = seed * 11, c = seed * 13, d = seed * 17, e = seed * 19;
    nlr_buf_t nlr;
    unsigned result = nlr_push(&nlr);
    if (result == 0) {
        raise_at_depth(5, &token_b);
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(nlr.ret_val, &token_b);
    EXPECT_EQ(a + b + c + d + e, 3 * (7 + 11 + 13 + 17 + 19));
    EXPECT_EQ(a * b - c * d + e, 21 * 33 - 39 * 51 + 57);
}

TEST_F(NlrTest, NestedHandlersPassOnAReraise) {
    nlr_buf_t outer;
    if (nlr_push(&outer) == 0) {
        catch_and_reraise(3, &token_a, &token_b);
        nlr_pop();
        ADD_FAILURE() << "the re-raise returned";
    } else {
        EXPECT_EQ(outer.ret_val, &token_b);
    }
}

TEST_F(NlrTest, InnerHandlerPoppedLeavesOuterLinked) {
    nlr_buf_t outer;
    if (nlr_push(&outer) == 0) {
        nlr_buf_t inner;
        if (nlr_push(&inner) == 0) {
            EXPECT_EQ(inner.prev, &outer);
            nlr_pop();
        }
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), &outer);
        raise_at_depth(2, &token_a);
    } else {
        EXPECT_EQ(outer.ret_val, &token_a);
    }
}

TEST_F(NlrTest, JumpRestoresThePythonStackPosition) {
    static const int depths[] = {0, 4, 20};
    for (int depth : depths) {
        KS_STATE_THREAD(pystack_cur) = pystack_ + 64;
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            EXPECT_EQ(nlr.pystack, pystack_ + 64);
            use_pystack_and_raise(depth, &token_a);
        }
        EXPECT_EQ(KS_STATE_THREAD(pystack_cur), pystack_ + 64) << "depth " << depth;
    }
}

TEST_F(NlrTest, NestedHandlersEachRestoreTheirOwnPythonStackPosition) {
    nlr_buf_t outer;
    if (nlr_push(&outer) == 0) {
        KS_STATE_THREAD(pystack_cur) += 32;
        nlr_buf_t inner;
        if (nlr_push(&inner) == 0) {
            use_pystack_and_raise(3, &token_a);
        }
        EXPECT_EQ(KS_STATE_THREAD(pystack_cur), pystack_ + 32);
        use_pystack_and_raise(3, &token_b);
    }
    EXPECT_EQ(KS_STATE_THREAD(pystack_cur), pystack_);
}

// One handler per call, so no loop variable lives across the jump.
__attribute__((noinline)) void expect_callbacks_newest_first(int levels, const char *expected) {
    char log[16] = "";
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        register_and_raise(0, levels, log, &token_a);
    }
    EXPECT_STREQ(log, expected);
    EXPECT_EQ(nlr.ret_val, &token_a);
}

TEST_F(NlrTest, CallbacksBelowTheHandlerRunNewestFirst) {
    expect_callbacks_newest_first(1, "a");
    expect_callbacks_newest_first(2, "ba");
    expect_callbacks_newest_first(5, "edcba");
}

__attribute__((noinline)) void handle_two_level_raise(char *log) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        register_and_raise(0, 2, log, &token_a);
    }
}

// A node registered before the handler belongs to an outer frame: the jump leaves it.
TEST_F(NlrTest, CallbackAboveTheHandlerStaysLinked) {
    char log[8] = "";
    logged_node_t outer = {{nullptr, nullptr}, 'x', log};
    nlr_push_jump_callback(&outer.node, append_tag);
    handle_two_level_raise(log);
    EXPECT_STREQ(log, "ba");
    EXPECT_EQ(KS_STATE_THREAD(nlr_jump_callback_top), &outer.node);
    nlr_pop_jump_callback(true);
    EXPECT_STREQ(log, "bax");
}

TEST_F(NlrTest, PopJumpCallbackRunsOnlyWhenAsked) {
    char log[8] = "";
    logged_node_t first = {{nullptr, nullptr}, 'p', log};
    logged_node_t second = {{nullptr, nullptr}, 'q', log};
    nlr_push_jump_callback(&first.node, append_tag);
    nlr_push_jump_callback(&second.node, append_tag);
    EXPECT_EQ(second.node.prev, &first.node);
    nlr_pop_jump_callback(false);
    EXPECT_STREQ(log, "");
    nlr_pop_jump_callback(true);
    EXPECT_STREQ(log, "p");
}

// A callback that raises sends its own object to the same handler, and the callbacks
// still linked below the handler run before that jump completes.
void raise_from_callback(void *) { nlr_jump(&token_b); }

__attribute__((noinline)) void register_raising_then_raise(char *log) {
    logged_node_t logged = {{nullptr, nullptr}, 'l', log};
    nlr_push_jump_callback(&logged.node, append_tag);
    nlr_jump_callback_node_t raising;
    nlr_push_jump_callback(&raising, raise_from_callback);
    nlr_jump(&token_a);
}

TEST_F(NlrTest, RaisingCallbackReplacesTheValue) {
    char log[8] = "";
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        register_raising_then_raise(log);
    }
    EXPECT_EQ(nlr.ret_val, &token_b);
    EXPECT_STREQ(log, "l");
}

}  // namespace
