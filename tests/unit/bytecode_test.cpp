// The bytecode format and its emitter: the var-uint, signed, signature, size and line-table
// encodings against exact bytes and back; the emitter's instruction forms, label
// resolution with jumps that need their longer encodings (and the repeated emit pass that
// settles them), stack-depth measurement, dead-code suppression, the prelude, the limits
// it refuses; and the opcode table's own soundness.
//
// The emitter is driven directly, as the compiler drives it, through `assemble`, which runs
// the four passes over a body of emit calls and returns the finished function data.
#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "py/bc.h"
#include "py/emitbc.h"
#include "py/emitglue.h"
#include "py/objstr.h"
#include "py/showbc.h"

namespace {

using Bytes = std::vector<uint8_t>;

using namespace interp;

// Asks the fixture for a 256 KiB heap; the longest body assembled on it is the overflow test's,
// with 34000 filler instructions.
class BytecodeTest : public InterpTest {
protected:
    BytecodeTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

// ---- the encodings ------------------------------------------------------------------------------

struct UintCase {
    const char *name;
    size_t value;
    Bytes bytes;
};

// The values sit on either side of each change in length. Seven bits go into a byte, and bit 7
// marks that more follow: 16384 is 1 << 14, so its groups are 1, 0, 0 and the bytes 0x81, 0x80,
// 0x00. The largest 32-bit word leaves four bits for its first group, hence 0x8F rather than 0xFF.
const UintCase uint_cases[] = {
    {"zero", 0, {0x00}},
    {"one group", 127, {0x7F}},
    {"two groups", 128, {0x81, 0x00}},
    {"two full groups", 16383, {0xFF, 0x7F}},
    {"three groups", 16384, {0x81, 0x80, 0x00}},
    {"the largest word", 0xFFFFFFFFu, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST_F(BytecodeTest, VarUintEncodesMostSignificantGroupFirstAndDecodesBack) {
    for (const UintCase &c : uint_cases) {
        uint8_t buf[KS_BC_UINT_MAX_BYTES];
        size_t n = ks_bc_encode_uint(buf, c.value);
        EXPECT_EQ(Bytes(buf, buf + n), c.bytes) << c.name;
        // With a null buffer the encoder just measures, and the length it reports has to match
        // what it writes, or space reserved from it would be wrong.
        EXPECT_EQ(ks_bc_encode_uint(nullptr, c.value), n) << c.name;
        const uint8_t *p = buf;
        EXPECT_EQ(ks_bc_decode_uint(&p), c.value) << c.name;
        // The decoder moves the caller's pointer past what it read. Operands are stored back to
        // back, so stopping one byte off would misread the field after this one.
        EXPECT_EQ(p, buf + n) << c.name;
    }
}

struct SmallIntCase {
    const char *name;
    ks_int_t value;
    Bytes bytes;
};

// Bit 6 of the first group is the sign, so a value whose own top group shows the wrong sign gets a
// group in front of it. The low seven bits of 64 are 0x40, which alone would read as -64, so a
// zero group precedes them: 0x80, 0x40. The low seven bits of -65 are 0x3F, which alone would read
// as 63, so a group of ones precedes them: 0xFF, 0x3F.
const SmallIntCase small_int_cases[] = {
    {"zero", 0, {0x00}},
    {"48, bit 6 clear", 48, {0x30}},
    {"63, the largest one-group positive", 63, {0x3F}},
    {"64 needs a leading zero group", 64, {0x80, 0x40}},
    {"-1", -1, {0x7F}},
    {"-17", -17, {0x6F}},
    {"-64, the smallest one-group negative", -64, {0x40}},
    {"-65 needs a leading 0x7F group", -65, {0xFF, 0x3F}},
    {"8191", 8191, {0xBF, 0x7F}},
    {"8192", 8192, {0x80, 0xC0, 0x00}},
    {"the largest small int", KS_SMALL_INT_MAX, {0x83, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"the smallest small int", KS_SMALL_INT_MIN, {0xFC, 0x80, 0x80, 0x80, 0x00}},
};

TEST_F(BytecodeTest, SignedSmallIntTakesItsSignFromBitSixOfTheFirstGroup) {
    for (const SmallIntCase &c : small_int_cases) {
        // One byte more than an unsigned value can take, as room for a leading group that carries
        // nothing but the sign.
        uint8_t buf[KS_BC_UINT_MAX_BYTES + 1];
        size_t n = ks_bc_encode_small_int(buf, c.value);
        EXPECT_EQ(Bytes(buf, buf + n), c.bytes) << c.name;
        const uint8_t *p = buf;
        EXPECT_EQ(ks_bc_decode_small_int(&p), c.value) << c.name;
        EXPECT_EQ(p, buf + n) << c.name;
    }
}

struct SignatureCase {
    const char *name;
    ks_bc_signature_t sig;  // n_state, n_exc_stack, flags, pos, kwonly, def_pos
    Bytes bytes;
};

// The first byte holds four bits of n_state - 1, one bit of n_exc_stack and two of n_pos_args;
// what is left spills into later bytes. For def f(a, b=1, *, c) with 4 slots, 3 << 3 plus 2
// arguments gives 0x1A, and the continuation bit makes it 0x9A. The second byte then adds 0x08 for
// the keyword-only argument and 0x01 for the default.
const SignatureCase signature_cases[] = {
    {"two slots, nothing else", {2, 0, 0, 0, 0, 0}, {0x08}},
    {"16 slots, one block, three args", {16, 1, 0, 3, 0, 0}, {0x7F}},
    {"17 slots spill into a second byte", {17, 0, 0, 0, 0, 0}, {0x80, 0x10}},
    {"a generator", {2, 0, 0x01, 0, 0, 0}, {0x88, 0x40}},
    {"def f(a, b=1, *, c)", {4, 0, 0, 2, 1, 1}, {0x9A, 0x09}},
    {"many slots", {1000, 2, 0x04, 5, 0, 2}, {0xB9, 0xA6, 0xB1, 0x70}},
};

TEST_F(BytecodeTest, SignaturePacksTheCountsAndDecodesBack) {
    for (const SignatureCase &c : signature_cases) {
        uint8_t buf[KS_BC_SIGNATURE_MAX_BYTES];
        size_t n = ks_bc_encode_signature(buf, &c.sig);
        EXPECT_EQ(Bytes(buf, buf + n), c.bytes) << c.name;
        ks_bc_signature_t back;
        // The decoder returns the position after the signature, where the next part of the prelude
        // begins, so it is checked as strictly as the fields.
        EXPECT_EQ(ks_bc_decode_signature(buf, &back), buf + n) << c.name;
        EXPECT_EQ(back.n_state, c.sig.n_state) << c.name;
        EXPECT_EQ(back.n_exc_stack, c.sig.n_exc_stack) << c.name;
        EXPECT_EQ(back.scope_flags, c.sig.scope_flags) << c.name;
        EXPECT_EQ(back.n_pos_args, c.sig.n_pos_args) << c.name;
        EXPECT_EQ(back.n_kwonly_args, c.sig.n_kwonly_args) << c.name;
        EXPECT_EQ(back.n_def_pos_args, c.sig.n_def_pos_args) << c.name;
        EXPECT_NE(buf[0], 0) << c.name << ": function data must never start with 0";
    }
}

struct SizeCase {
    const char *name;
    size_t n_info, n_cell;
    Bytes bytes;
};

// A byte is laid out as a continuation bit, six bits of n_info, then one bit of n_cell, low bits
// first. For 100 and 3, the low six bits of 100 are 36, so the first byte is 36 << 1 | 1 with bit
// 7 set, 0xC9; the remaining 1 and 1 give 0x03. Two cells already need a second byte, because the
// first has room for one cell bit.
const SizeCase size_cases[] = {
    {"empty", 0, 0, {0x00}},
    {"63 bytes of info", 63, 0, {0x7E}},
    {"64 bytes of info", 64, 0, {0x80, 0x02}},
    {"one cell", 0, 1, {0x01}},
    {"two cells", 0, 2, {0x80, 0x01}},
    {"both", 100, 3, {0xC9, 0x03}},
};

TEST_F(BytecodeTest, SizeBytesCarrySixInfoBitsAndOneCellBitEach) {
    for (const SizeCase &c : size_cases) {
        uint8_t buf[KS_BC_SIZE_MAX_BYTES];
        size_t n = ks_bc_encode_size(buf, c.n_info, c.n_cell);
        EXPECT_EQ(Bytes(buf, buf + n), c.bytes) << c.name;
        size_t info, cell;
        EXPECT_EQ(ks_bc_decode_size(buf, &info, &cell), buf + n) << c.name;
        EXPECT_EQ(info, c.n_info) << c.name;
        EXPECT_EQ(cell, c.n_cell) << c.name;
    }
}

struct LineStepCase {
    const char *name;
    size_t bytes, lines;
    Bytes entries;
};

// A one-byte entry holds up to 3 lines in bits 5 and 6 and up to 31 bytes below them: 5 bytes and
// 2 lines give 2 << 5 | 5, or 0x45. A two-byte entry has bit 7 set, 3 high line bits, 4 byte bits
// and then 8 low line bits, so it reaches 2047 lines but just 15 bytes: 4 bytes and 300 lines
// (0x12C) give 0x94, 0x2C. Where a step is split by bytes, as 40 is into 31 and 9, the line goes
// into the later entry so that it doesn't start too early.
const LineStepCase line_step_cases[] = {
    {"nothing", 0, 0, {}},
    {"small step", 5, 2, {0x45}},
    {"bytes beyond one entry", 40, 1, {0x1F, 0x29}},
    {"lines beyond three, few of them", 2, 5, {0x62, 0x40}},
    {"a 300-line gap takes a two-byte entry", 4, 300, {0x94, 0x2C}},
    {"lines beyond one two-byte entry", 0, 3000, {0xF0, 0xFF, 0xB0, 0xB9}},
    {"bytes beyond a two-byte entry take their lines first", 20, 100, {0x74, 0x80, 0x61}},
};

TEST_F(BytecodeTest, LineStepsUseTheShortestEntriesTheRuleAllows) {
    for (const LineStepCase &c : line_step_cases) {
        uint8_t buf[64];
        size_t n = ks_bc_encode_line_step(buf, c.bytes, c.lines);
        EXPECT_EQ(Bytes(buf, buf + n), c.entries) << c.name;
        // Summed back, the entries cover the whole step.
        EXPECT_EQ(ks_bc_get_line(buf, buf + n, c.bytes), 1 + c.lines) << c.name;
    }
}

TEST_F(BytecodeTest, LineLookupTakesEveryEntryThatDoesNotPassTheOffset) {
    // line 10 from offset 0, line 11 from 4, line 311 from 9
    uint8_t table[16];
    size_t n = ks_bc_encode_line_step(table, 0, 9);
    n += ks_bc_encode_line_step(table + n, 4, 1);
    n += ks_bc_encode_line_step(table + n, 5, 300);
    // Probes fall on each boundary and just before it, since an entry counts as soon as its offset
    // is reached. Offset 500 lies past the table and keeps the last line.
    const struct {
        size_t offset, line;
    } probes[] = {{0, 10}, {3, 10}, {4, 11}, {8, 11}, {9, 311}, {500, 311}};
    for (const auto &p : probes) {
        EXPECT_EQ(ks_bc_get_line(table, table + n, p.offset), p.line) << "offset " << p.offset;
    }
}

TEST_F(BytecodeTest, OpcodeTableCoversTheNumberingOfTheFormat) {
    // The probes include both ends of several opcode ranges. The multi forms carry their operand
    // in the opcode itself, so a whole range shares one name: 0x70 to 0xAF is 64 small integers.
    const struct {
        uint8_t op;
        const char *name;
    } probes[] = {{0x10, "LOAD_CONST_STRING"}, {0x1C, "IMPORT_FROM"},   {0x20, "MAKE_CLOSURE"},
                  {0x37, "CALL_METHOD_VAR_KW"}, {0x40, "UNWIND_JUMP"},  {0x4B, "FOR_ITER"},
                  {0x5F, "GET_ITER_STACK"},     {0x62, "STORE_MAP"},    {0x69, "IMPORT_STAR"},
                  {0x70, "LOAD_CONST_SMALL_INT_MULTI"}, {0xAF, "LOAD_CONST_SMALL_INT_MULTI"},
                  {0xBF, "LOAD_FAST_MULTI"},    {0xC0, "STORE_FAST_MULTI"}, {0xD3, "UNARY_OP_MULTI"},
                  {0xD7, "BINARY_OP_MULTI"},    {0xF9, "BINARY_OP_MULTI"}};
    for (const auto &p : probes) {
        const ks_bc_opcode_info_t *info = ks_bc_opcode_info(p.op);
        // The lookup returns null for a number that is no opcode, so this must stop the test
        // before info->name is read.
        ASSERT_NE(info, nullptr) << int(p.op);
        EXPECT_STREQ(info->name, p.name) << int(p.op);
    }
    // These lie outside or next to the defined ranges. 0x00 has to stay undefined as well, just as
    // a signature may not begin with it.
    const uint8_t invalid[] = {0x00, 0x0F, 0x1D, 0x38, 0x41, 0x4C, 0x60, 0x61, 0x6A, 0x6F, 0xD4, 0xD6, 0xFA, 0xFF};
    for (uint8_t op : invalid) {
        EXPECT_EQ(ks_bc_opcode_info(op), nullptr) << int(op);
    }
}

// ---- the emitter ----------------------------------------------------------------------------------

struct Assembled {
    // Points into the function data held by the scope's raw code, not into a copy, which is why it
    // is still readable after assemble has freed the emitter.
    const uint8_t *fun_data = nullptr;
    size_t len = 0;
    const uint8_t *code = nullptr;   // the first instruction
    // How many times the emit pass had to run again; 0 means the first one settled.
    unsigned emit_repeats = 0;
    std::vector<size_t> labels;      // final bytecode offsets
    scope_t *scope = nullptr;

    // Decodes from the first instruction to the end of the function data. The decoder returns the
    // start of the next instruction, so a wrong length for one instruction would shift those after
    // it.
    std::vector<ks_bc_insn_t> insns() const {
        std::vector<ks_bc_insn_t> out;
        for (const uint8_t *ip = code; ip < fun_data + len;) {
            ks_bc_insn_t insn;
            ip = ks_bc_decode_insn(ip, &insn);
            out.push_back(insn);
        }
        return out;
    }
    Bytes code_bytes() const { return Bytes(code, fun_data + len); }
    // Turns a decoded jump target, which is a pointer, into the form in which labels are kept: an
    // offset from the first instruction.
    size_t offset(const uint8_t *p) const { return size_t(p - code); }
};

qstr q(const char *s) { return qstr_from_str(s); }

scope_t *new_function_scope() {
    scope_t *scope = scope_new(SCOPE_FUNCTION, 0, q("f"), KS_EMIT_OPT_BYTECODE);
    // The raw code has to be attached before the passes run, because assemble reads the finished
    // function data back through it.
    scope->raw_code = ks_emit_glue_new_raw_code();
    return scope;
}

// Runs the compiler's pass sequence over `body`, which issues the unit's emit calls.
template <typename F>
Assembled assemble(scope_t *scope, size_t n_labels, F body) {
    ks_emit_common_t common;
    ks_emit_common_init(&common);
    // Registering the source file first fixes its index at 0, so the function's own name follows
    // at 1 and parameter names after that. The prelude test depends on this numbering.
    ks_emit_common_use_qstr(&common, KS_QSTR__lt_module_gt_);  // the source file, index 0
    emit_t *emit = ks_emit_bc_new(&common);
    // Labels are plain indexes below n_labels, and this call precedes the first pass because the
    // passes record an offset for each label.
    ks_emit_bc_set_max_num_labels(emit, n_labels);
    for (ks_pass_kind_t pass : {KS_PASS_SCOPE, KS_PASS_STACK_SIZE, KS_PASS_CODE_SIZE}) {
        ks_emit_bc_start_pass(emit, pass, scope);
        // The body runs again in each pass and must issue the same calls each time, since label
        // offsets found in one pass are used by the next.
        body(emit);
        // The earlier passes have to end settled; the request to run again is accepted from the
        // emit pass alone.
        EXPECT_TRUE(ks_emit_bc_end_pass(emit));
    }
    // A false result from end_pass means that labels moved, so jumps written in this pass may hold
    // old distances. The same pass is then repeated over the new label offsets.
    do {
        ks_emit_bc_start_pass(emit, KS_PASS_EMIT, scope);
        body(emit);
    } while (!ks_emit_bc_end_pass(emit));
    Assembled a;
    a.fun_data = scope->raw_code->fun_data;
    // The function data is the code info followed by the bytecode, so its length is the sum of
    // both sizes.
    a.len = emit->code_info_size + emit->bytecode_size;
    a.code = ks_bc_get_bytecode_start(a.fun_data);
    a.emit_repeats = emit->emit_repeats;
    // The offsets and sizes are copied out here because they belong to the emitter, which is freed
    // before this function returns.
    a.labels.assign(emit->label_offsets, emit->label_offsets + n_labels);
    a.scope = scope;
    EXPECT_EQ(scope->raw_code->kind, KS_CODE_BYTECODE);
    ks_emit_bc_free(emit);
    return a;
}

TEST_F(BytecodeTest, ConstantsAndLocalsTakeTheirShortestForms) {
    const struct {
        const char *name;
        void (*body)(emit_t *);
        Bytes first;  // the instruction's bytes
    } cases[] = {
        {"x = 47: one byte", [](emit_t *e) { ks_emit_bc_load_const_small_int(e, 47); }, {0xAF}},
        {"x = -16: one byte", [](emit_t *e) { ks_emit_bc_load_const_small_int(e, -16); }, {0x70}},
        {"x = 48", [](emit_t *e) { ks_emit_bc_load_const_small_int(e, 48); }, {0x22, 0x30}},
        {"x = -17", [](emit_t *e) { ks_emit_bc_load_const_small_int(e, -17); }, {0x22, 0x6F}},
        {"x = 64", [](emit_t *e) { ks_emit_bc_load_const_small_int(e, 64); }, {0x22, 0x80, 0x40}},
        {"slot 15", [](emit_t *e) { ks_emit_bc_load_local(e, q("x"), 15, KS_EMIT_IDOP_LOCAL_FAST); }, {0xBF}},
        {"slot 16", [](emit_t *e) { ks_emit_bc_load_local(e, q("x"), 16, KS_EMIT_IDOP_LOCAL_FAST); }, {0x24, 0x10}},
        {"deref", [](emit_t *e) { ks_emit_bc_load_local(e, q("x"), 2, KS_EMIT_IDOP_LOCAL_DEREF); }, {0x25, 0x02}},
        {"True", [](emit_t *e) { ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_TRUE); }, {0x52}},
        {"None", [](emit_t *e) { ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE); }, {0x51}},
        {"Ellipsis is a constant object", [](emit_t *e) { ks_emit_bc_load_const_tok(e, KS_TOKEN_ELLIPSIS); }, {0x23, 0x00}},
    };
    // Small integers from -16 to 47 fit in the opcode as 0x70 + value + 16, so 47 gives 0xAF,
    // while 48 and -17 fall just outside and need 0x22 with an encoded operand. Slots up to 15 fit
    // in the same way; slot 16 takes an operand byte.
    for (const auto &c : cases) {
        scope_t *scope = new_function_scope();
        // The cases go up to slot 16, so 17 locals are needed for that slot to exist.
        scope->num_locals = 17;
        Assembled a = assemble(scope, 1, [&](emit_t *e) {
            c.body(e);
            // Uses up the one value each case pushes, so the stack is empty at the end, and adds a
            // single known byte after the bytes under test.
            ks_emit_bc_return_value(e);
        });
        Bytes expected = c.first;
        expected.push_back(KS_BC_RETURN_VALUE);
        EXPECT_EQ(a.code_bytes(), expected) << c.name;
    }
}

TEST_F(BytecodeTest, NotInAndIsNotBecomeTheirOperatorFollowedByNot) {
    scope_t *scope = new_function_scope();
    Assembled a = assemble(scope, 1, [](emit_t *e) {
        ks_emit_bc_load_null(e);
        ks_emit_bc_load_null(e);
        // This takes two values and leaves one, so one more null is enough to feed the second
        // comparison.
        ks_emit_bc_binary_op(e, KS_BINARY_OP_NOT_IN);
        ks_emit_bc_load_null(e);
        ks_emit_bc_binary_op(e, KS_BINARY_OP_IS_NOT);
        ks_emit_bc_return_value(e);
    });
    // Binary operators are encoded as 0xD7 plus the operator number, and 0xD3 is the unary not.
    // Neither negated operator has an opcode of its own here.
    EXPECT_EQ(a.code_bytes(), (Bytes{0x53, 0x53, 0xD7 + KS_BINARY_OP_IN, 0xD3, 0x53, 0xD7 + KS_BINARY_OP_IS, 0xD3, 0x63}));
}

// A loop `top: body (n filler bytes); JUMP top` with a forward exit jump over it.
void loop_with_exit(emit_t *e, size_t filler) {
    ks_emit_bc_label_assign(e, 0);
    ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_TRUE);
    // Label 1 is not assigned yet when this is emitted, so its distance can come only from an
    // earlier pass.
    ks_emit_bc_pop_jump_if(e, false, 1);
    // A pair is two one-byte instructions that leave the stack unchanged, so the filler lengthens
    // the loop by exactly 2 bytes per pair without affecting its depth.
    for (size_t i = 0; i < filler; i++) {
        ks_emit_bc_load_null(e);
        ks_emit_bc_pop_top(e);
    }
    ks_emit_bc_jump(e, 0);
    // The jump before this ends the reachable code, and assigning the label makes the code after
    // it count again.
    ks_emit_bc_label_assign(e, 1);
    ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    ks_emit_bc_return_value(e);
}

TEST_F(BytecodeTest, JumpsTakeTwoOrThreeBytesByDistanceAndReachTheirLabels) {
    // With 29 pairs the loop takes 1 + 2 + 58 + 2 = 63 bytes: the back jump goes 63 bytes back
    // from its end, and the exit jump goes 60 forward. One more pair pushes both past what a
    // signed seven-bit operand can hold, and each grows to three bytes.
    const struct {
        const char *name;
        size_t filler_pairs;
        size_t exit_jump_len, back_jump_len;
    } cases[] = {
        {"short loop", 5, 2, 2},
        {"both just fit one operand byte", 29, 2, 2},
        {"both need two operand bytes", 30, 3, 3},
        {"a loop body of 200 bytes", 100, 3, 3},
    };
    for (const auto &c : cases) {
        scope_t *scope = new_function_scope();
        Assembled a = assemble(scope, 2, [&](emit_t *e) { loop_with_exit(e, c.filler_pairs); });
        std::vector<ks_bc_insn_t> insns = a.insns();
        const ks_bc_insn_t &exit_jump = insns[1];
        // Instruction 0 loads True and instruction 1 is the exit jump. Two instructions per filler
        // pair follow, and the back jump comes right after them.
        const ks_bc_insn_t &back_jump = insns[2 + 2 * c.filler_pairs];
        ASSERT_EQ(exit_jump.op, KS_BC_POP_JUMP_IF_FALSE) << c.name;
        ASSERT_EQ(back_jump.op, KS_BC_JUMP) << c.name;
        EXPECT_EQ(exit_jump.length, c.exit_jump_len) << c.name;
        EXPECT_EQ(back_jump.length, c.back_jump_len) << c.name;
        EXPECT_EQ(a.offset(back_jump.target), a.labels[0]) << c.name;
        EXPECT_EQ(a.offset(exit_jump.target), a.labels[1]) << c.name;
        EXPECT_EQ(a.labels[0], 0u) << c.name;
    }
}

// A chain of forward jumps, each over the next one and 124 other bytes: each can take its
// short form only once the next one has, so every emit pass shortens one more and moves
// labels, and the pass runs again until none moves.
TEST_F(BytecodeTest, EmitPassRepeatsUntilShrinkingJumpsSettle) {
    const size_t n_chain = 6;
    scope_t *scope = new_function_scope();
    Assembled a = assemble(scope, n_chain, [&](emit_t *e) {
        // Two values for rot_two to exchange; the two pops after the last label remove them again.
        ks_emit_bc_load_null(e);
        ks_emit_bc_load_null(e);
        for (size_t i = 0; i < n_chain; i++) {
            ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_TRUE);
            ks_emit_bc_jump_if_or_pop(e, true, i);
            for (size_t k = 0; k < 61; k++) {
                ks_emit_bc_rot_two(e);
            }
            // Label i - 1 is placed after jump i and its 61 fillers, which makes jump i - 1 span
            // jump i. It passes 61 + 1 + 1 + 61 bytes plus that jump: 127 while the jump is long,
            // 126 once it is short.
            if (i > 0) {
                ks_emit_bc_label_assign(e, i - 1);
            }
            ks_emit_bc_rot_two(e);
        }
        ks_emit_bc_label_assign(e, n_chain - 1);
        ks_emit_bc_pop_top(e);
        ks_emit_bc_pop_top(e);
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        ks_emit_bc_return_value(e);
    });
    // The last jump passes just 62 bytes and waits for no other. Each of the five before it
    // depends on its successor, which gives five repeats.
    EXPECT_EQ(a.emit_repeats, n_chain - 1);
    size_t seen = 0;
    for (const ks_bc_insn_t &insn : a.insns()) {
        if (insn.op == KS_BC_JUMP_IF_TRUE_OR_POP) {
            EXPECT_EQ(a.offset(insn.target), a.labels[seen]) << "jump " << seen;
            EXPECT_EQ(insn.length, 2u) << "jump " << seen << " should have settled short";
            seen++;
        }
    }
    // Guards against a loop that matched no jump at all and so checked nothing.
    EXPECT_EQ(seen, n_chain);
}

TEST_F(BytecodeTest, JumpBeyondFifteenBitsIsBytecodeOverflow) {
    scope_t *big = new_function_scope();
    ks_obj_t exc = raised_by([&] {
        assemble(big, 1, [](emit_t *e) {
            ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_TRUE);
            ks_emit_bc_pop_jump_if(e, true, 0);
            // 17000 pairs are 34000 bytes, more than the 32767 that fifteen bits can express even
            // without a sign.
            for (size_t i = 0; i < 17000; i++) {
                ks_emit_bc_load_null(e);
                ks_emit_bc_pop_top(e);
            }
            ks_emit_bc_label_assign(e, 0);
            ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
            ks_emit_bc_return_value(e);
        });
    });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_RuntimeError));
    EXPECT_EQ(message_of(exc), "bytecode overflow");
}

TEST_F(BytecodeTest, StackDepthIsTheDeepestPointOfEveryPath) {
    scope_t *scope = new_function_scope();
    scope->num_locals = 3;
    Assembled a = assemble(scope, 1, [](emit_t *e) {
        ks_emit_bc_load_const_small_int(e, 1);            // 1
        ks_emit_bc_load_const_small_int(e, 2);            // 2
        ks_emit_bc_dup_top_two(e);                        // 4
        ks_emit_bc_build(e, 4, KS_EMIT_BUILD_TUPLE);      // 1
        ks_emit_bc_unpack_sequence(e, 5);                 // 5
        ks_emit_bc_build(e, 5, KS_EMIT_BUILD_LIST);       // 1
        ks_emit_bc_get_iter(e, true);                     // 4
        // The running iterator occupies four slots and the item goes on top, so the peak of 5 is
        // reached here a second time, after the unpacking.
        ks_emit_bc_for_iter(e, 0);                        // 5
        ks_emit_bc_pop_top(e);                            // 4
        ks_emit_bc_label_assign(e, 0);
        ks_emit_bc_for_iter_end(e);                       // 0
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);   // 1
        ks_emit_bc_return_value(e);                       // 0
    });
    EXPECT_EQ(a.scope->stack_size, 5u);
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(a.fun_data, &pr);
    // A frame's state holds its locals and its stack together, so the prelude must carry 3 + 5 =
    // 8.
    EXPECT_EQ(pr.sig.n_state, 3u + 5u);
}

TEST_F(BytecodeTest, CodeAfterAnUnconditionalTransferIsNotWrittenUntilTheNextLabel) {
    scope_t *scope = new_function_scope();
    Assembled a = assemble(scope, 1, [](emit_t *e) {
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        ks_emit_bc_return_value(e);
        ks_emit_bc_load_const_small_int(e, 5);   // dead
        ks_emit_bc_pop_top(e);                   // dead
        // This jump is dropped along with the rest of the dead code, yet label 0 still has to get
        // a correct offset.
        ks_emit_bc_jump(e, 0);                   // dead
        ks_emit_bc_label_assign(e, 0);
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_TRUE);
        ks_emit_bc_return_value(e);
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);  // dead: the compiler's trailing return
        ks_emit_bc_return_value(e);
    });
    EXPECT_EQ(a.code_bytes(), (Bytes{0x51, 0x63, 0x52, 0x63}));
    // None and return take one byte each, and the dead instructions add nothing, so the label
    // falls at offset 2.
    EXPECT_EQ(a.labels[0], 2u);
}

TEST_F(BytecodeTest, PreludeNamesEveryParameterSlotAndListsTheCells) {
    // def f(a, b=1, *, c) with a closed over (a cell) and one more cell local d
    scope_t *scope = new_function_scope();
    scope->num_pos_args = 2;
    scope->num_kwonly_args = 1;
    scope->num_def_pos_args = 1;
    scope->num_locals = 4;
    const struct {
        qstr q;
        uint8_t kind;
        uint16_t slot;
    } ids[] = {{q("a"), ID_INFO_KIND_CELL, 0}, {q("b"), ID_INFO_KIND_LOCAL, 1}, {q("c"), ID_INFO_KIND_LOCAL, 2},
               {q("d"), ID_INFO_KIND_CELL, 3}};
    for (const auto &id : ids) {
        // The entry is found or created first and then overwritten, since the slot and flags that
        // scope analysis would normally assign are set by hand here.
        id_info_t *info = scope_find_or_add_id(scope, id.q, id_info_kind_t(id.kind));
        info->kind = id.kind;
        info->local_num = id.slot;
        // d is a cell but not a parameter, so it must appear in the cell list and stay out of the
        // argument names.
        info->flags = id.q == q("d") ? 0 : ID_FLAG_IS_PARAM;
    }
    Assembled a = assemble(scope, 1, [](emit_t *e) {
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        ks_emit_bc_return_value(e);
    });
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(a.fun_data, &pr);
    EXPECT_EQ(pr.sig.n_pos_args, 2u);
    EXPECT_EQ(pr.sig.n_kwonly_args, 1u);
    EXPECT_EQ(pr.sig.n_def_pos_args, 1u);
    EXPECT_EQ(pr.n_cell, 2u);
    // Cells are listed by local slot number: a is in slot 0 and d in slot 3.
    EXPECT_EQ(pr.cells[0], 0);
    EXPECT_EQ(pr.cells[1], 3);
    // The names are qstr-table indexes: <module> 0, then f, a, b, c in order of first use.
    const uint8_t *p = pr.arg_names;
    EXPECT_EQ(pr.simple_name_index, 1u);
    // Positional and keyword-only parameters are named in slot order by consecutive var-uints,
    // read here with one moving pointer.
    for (size_t expected : {2u, 3u, 4u}) {
        EXPECT_EQ(ks_bc_decode_uint(&p), expected);
    }
    // The prelude decoder and ks_bc_get_bytecode_start find the first instruction separately and
    // must agree on it.
    EXPECT_EQ(pr.bytecode, a.code);
}

TEST_F(BytecodeTest, SourceLinesAreRecordedOnlyWhenTheyGrow) {
    scope_t *scope = new_function_scope();
    Assembled a = assemble(scope, 1, [](emit_t *e) {
        ks_emit_bc_set_source_line(e, 3);
        ks_emit_bc_load_const_small_int(e, 1);   // offset 0: line 3
        ks_emit_bc_pop_top(e);
        ks_emit_bc_set_source_line(e, 2);        // ignored: not greater
        ks_emit_bc_load_const_small_int(e, 2);   // offset 2: line 3
        ks_emit_bc_pop_top(e);
        ks_emit_bc_set_source_line(e, 303);      // a 300-line gap
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);  // offset 4: line 303
        ks_emit_bc_return_value(e);
    });
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(a.fun_data, &pr);
    EXPECT_EQ(ks_bc_get_line(pr.line_info, pr.line_info_top, 0), 3u);
    EXPECT_EQ(ks_bc_get_line(pr.line_info, pr.line_info_top, 2), 3u);
    EXPECT_EQ(ks_bc_get_line(pr.line_info, pr.line_info_top, 4), 303u);
    EXPECT_EQ(pr.line_info_top - pr.line_info, 3) << "one entry for line 3, one two-byte entry for the gap";
}

TEST_F(BytecodeTest, OperandsThatDoNotFitTheirByteAreRefused) {
    const struct {
        const char *name;
        void (*body)(emit_t *);
        const char *message;
    } cases[] = {
        {"256 positional arguments", [](emit_t *e) { ks_emit_bc_call_function(e, 256, 0, 0); }, "too many args"},
        {"256 keyword arguments", [](emit_t *e) { ks_emit_bc_call_method(e, 0, 256, 0); }, "too many args"},
        {"256 names before a star", [](emit_t *e) { ks_emit_bc_unpack_ex(e, 256, 0); }, "too many args"},
    };
    // Each body passes 256, the first count that no longer fits in one byte, and must raise rather
    // than write a count cut down to 0.
    for (const auto &c : cases) {
        scope_t *scope = new_function_scope();
        ks_obj_t exc = raised_by([&] { assemble(scope, 1, [&](emit_t *e) { c.body(e); }); });
        ASSERT_NE(exc, KS_OBJ_NULL) << c.name;
        EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_SyntaxError)) << c.name;
        EXPECT_EQ(message_of(exc), c.message) << c.name;
    }
}

// The cases run in order against one constant table, so an expected index depends on the rows
// before it. Plain equality would be too loose for sharing: True == 1.0 and 0.0 == -0.0 both hold
// in Python, yet merging them would change what a program sees. The same rule applies inside
// tuples, which is why (True, 1.0) gets index 5 instead of sharing 4 with (1, 1.0).
TEST_F(BytecodeTest, ConstantsAreSharedOnlyWhenTheSameValueOfTheSameType) {
    ks_emit_common_t common;
    ks_emit_common_init(&common);
    ks_obj_t one_float = ks_obj_new_float(1.0f);
    const ks_obj_t int_and_float[] = {KS_OBJ_NEW_SMALL_INT(1), one_float};
    // A separate but equal float object, so that the tuples can match only by comparing contents
    // and not by the identity of their items.
    const ks_obj_t int_and_float_again[] = {KS_OBJ_NEW_SMALL_INT(1), ks_obj_new_float(1.0f)};
    const ks_obj_t bool_and_float[] = {ks_const_true, one_float};
    const struct {
        const char *name;
        ks_obj_t obj;
        size_t index;
    } cases[] = {
        {"a float", one_float, 0},
        {"the same float again", ks_obj_new_float(1.0f), 0},
        {"True is not 1.0", ks_const_true, 1},
        {"0.0", ks_obj_new_float(0.0f), 2},
        {"-0.0 stays apart from 0.0", ks_obj_new_float(-0.0f), 3},
        {"a tuple", ks_obj_new_tuple(2, int_and_float), 4},
        {"an equal tuple", ks_obj_new_tuple(2, int_and_float_again), 4},
        {"a tuple equal only by value", ks_obj_new_tuple(2, bool_and_float), 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ks_emit_common_use_const_obj(&common, c.obj), c.index) << c.name;
    }
}

}  // namespace
