// The opcode table: the one list of every instruction of the bytecode, its number, its
// operand form, its fixed stack effect, its flow flags and a line on what it does.
//
// Everything else about opcodes is derived from this list: the KS_BC_<name> numbers, the
// disassembler's names and operand decoding, the emitter's stack-depth bookkeeping and
// dead-code suppression, and the interpreter's dispatch table. An entry covers `count`
// consecutive opcode values starting at `value` (the *_MULTI forms carry their operand in
// the opcode byte). Values that no entry covers are invalid opcodes.
//
// The stack column is the part of an instruction's effect on the value-stack depth that
// does not depend on its operand; the emitter adds the operand's part (for example -n for
// the n items that BUILD_TUPLE n consumes), as the comment column says.
//
// Flags: KS_BC_ENDS  an unconditional transfer: code after it is dead until the next label;
//        KS_BC_CHECK a check point: background work runs and a pending exception is raised
//                    once the instruction has done its work.
#pragma once

#include <stddef.h>
#include <stdint.h>

// How an instruction's operand is encoded after its opcode byte.
enum ks_bc_form_t : uint8_t {
    KS_BC_FORM_NONE,           // no operand
    KS_BC_FORM_IN_OPCODE,      // the operand is the opcode minus the entry's base
    KS_BC_FORM_QSTR,           // var-uint index into the module's qstr table
    KS_BC_FORM_OBJ,            // var-uint index into the module's constant table
    KS_BC_FORM_CHILD,          // var-uint index into the function's child table
    KS_BC_FORM_UINT,           // var-uint count, slot or packed counts
    KS_BC_FORM_SMALL_INT,      // signed var-int
    KS_BC_FORM_JUMP_SIGNED,    // 1 byte (offset + 64) or 2 bytes (offset + 0x4000)
    KS_BC_FORM_JUMP_UNSIGNED,  // 1 byte 0..127 or 2 bytes 0..32767, forward only
    KS_BC_FORM_CHILD_BYTE,     // child index, then one byte (the number of closed cells)
    KS_BC_FORM_JUMP_BYTE,      // signed jump, then one byte (blocks to unwind | 0x80 for an iterator)
};

enum : uint8_t {
    KS_BC_FLOW = 0,    // falls through to the next instruction
    KS_BC_ENDS = 1,    // never falls through
    KS_BC_CHECK = 2,   // a check point follows the instruction's work
};

// X(name, value, count, form, stack, flags, meaning); KS_BC_FOR_EACH_OPCODE_ARG(X, a) passes
// `a` first: X(a, name, value, ...).
#define KS_BC_FOR_EACH_OPCODE(X) KS_BC_FOR_EACH_OPCODE_ARG(KS_BC_CALL_WITHOUT_ARG, X)
#define KS_BC_CALL_WITHOUT_ARG(X, ...) X(__VA_ARGS__)
#define KS_BC_FOR_EACH_OPCODE_ARG(X, a) KS_BC_OPCODE_LIST(X, a)
#define KS_BC_OPCODE_LIST(X, a)                                                                                   \
    X(a, LOAD_CONST_STRING, 0x10, 1, KS_BC_FORM_QSTR, +1, KS_BC_FLOW, "push the interned string")                    \
    X(a, LOAD_NAME, 0x11, 1, KS_BC_FORM_QSTR, +1, KS_BC_FLOW, "push the name from locals, globals or builtins")      \
    X(a, LOAD_GLOBAL, 0x12, 1, KS_BC_FORM_QSTR, +1, KS_BC_FLOW, "push the name from globals or builtins")            \
    X(a, LOAD_ATTR, 0x13, 1, KS_BC_FORM_QSTR, 0, KS_BC_FLOW, "TOS = TOS.name")                                       \
    X(a, LOAD_METHOD, 0x14, 1, KS_BC_FORM_QSTR, +1, KS_BC_FLOW, "TOS becomes the callable and self (or null)")       \
    X(a, LOAD_SUPER_METHOD, 0x15, 1, KS_BC_FORM_QSTR, -1, KS_BC_FLOW, "super, class, self become callable, self")    \
    X(a, STORE_NAME, 0x16, 1, KS_BC_FORM_QSTR, -1, KS_BC_FLOW, "pop into the local namespace")                       \
    X(a, STORE_GLOBAL, 0x17, 1, KS_BC_FORM_QSTR, -1, KS_BC_FLOW, "pop into the global namespace")                    \
    X(a, STORE_ATTR, 0x18, 1, KS_BC_FORM_QSTR, -2, KS_BC_FLOW, "value, obj: obj.name = value (null deletes)")        \
    X(a, DELETE_NAME, 0x19, 1, KS_BC_FORM_QSTR, 0, KS_BC_FLOW, "delete from the local namespace")                    \
    X(a, DELETE_GLOBAL, 0x1A, 1, KS_BC_FORM_QSTR, 0, KS_BC_FLOW, "delete from the global namespace")                 \
    X(a, IMPORT_NAME, 0x1B, 1, KS_BC_FORM_QSTR, -1, KS_BC_FLOW, "level, fromlist: the imported module")              \
    X(a, IMPORT_FROM, 0x1C, 1, KS_BC_FORM_QSTR, +1, KS_BC_FLOW, "push the name from the module at TOS")              \
    X(a, MAKE_CLOSURE, 0x20, 1, KS_BC_FORM_CHILD_BYTE, +1, KS_BC_FLOW, "n cells become a closure (-n)")              \
    X(a, MAKE_CLOSURE_DEFARGS, 0x21, 1, KS_BC_FORM_CHILD_BYTE, -1, KS_BC_FLOW, "defaults and n cells: closure (-n)") \
    X(a, LOAD_CONST_SMALL_INT, 0x22, 1, KS_BC_FORM_SMALL_INT, +1, KS_BC_FLOW, "push the small integer")              \
    X(a, LOAD_CONST_OBJ, 0x23, 1, KS_BC_FORM_OBJ, +1, KS_BC_FLOW, "push the constant object")                        \
    X(a, LOAD_FAST_N, 0x24, 1, KS_BC_FORM_UINT, +1, KS_BC_FLOW, "push the local slot")                               \
    X(a, LOAD_DEREF, 0x25, 1, KS_BC_FORM_UINT, +1, KS_BC_FLOW, "push the content of the slot's cell")                \
    X(a, STORE_FAST_N, 0x26, 1, KS_BC_FORM_UINT, -1, KS_BC_FLOW, "pop into the local slot")                          \
    X(a, STORE_DEREF, 0x27, 1, KS_BC_FORM_UINT, -1, KS_BC_FLOW, "pop into the slot's cell")                          \
    X(a, DELETE_FAST, 0x28, 1, KS_BC_FORM_UINT, 0, KS_BC_FLOW, "unbind the local slot")                              \
    X(a, DELETE_DEREF, 0x29, 1, KS_BC_FORM_UINT, 0, KS_BC_FLOW, "unbind the slot's cell")                            \
    X(a, BUILD_TUPLE, 0x2A, 1, KS_BC_FORM_UINT, +1, KS_BC_FLOW, "n items become a tuple (-n)")                       \
    X(a, BUILD_LIST, 0x2B, 1, KS_BC_FORM_UINT, +1, KS_BC_FLOW, "n items become a list (-n)")                         \
    X(a, BUILD_MAP, 0x2C, 1, KS_BC_FORM_UINT, +1, KS_BC_FLOW, "push a new dict sized for n entries")                 \
    X(a, BUILD_SET, 0x2D, 1, KS_BC_FORM_UINT, +1, KS_BC_FLOW, "n items become a set (-n)")                           \
    X(a, BUILD_SLICE, 0x2E, 1, KS_BC_FORM_UINT, +1, KS_BC_FLOW, "2 or 3 bounds become a slice (-n)")                 \
    X(a, STORE_COMP, 0x2F, 1, KS_BC_FORM_UINT, -1, KS_BC_FLOW, "add TOS to the comprehension's collection (dict -2)") \
    X(a, UNPACK_SEQUENCE, 0x30, 1, KS_BC_FORM_UINT, -1, KS_BC_FLOW, "TOS becomes its n items, first on top (+n)")    \
    X(a, UNPACK_EX, 0x31, 1, KS_BC_FORM_UINT, 0, KS_BC_FLOW, "TOS becomes before, a list, after (+before+after)")    \
    X(a, MAKE_FUNCTION, 0x32, 1, KS_BC_FORM_CHILD, +1, KS_BC_FLOW, "push a function for the child")                  \
    X(a, MAKE_FUNCTION_DEFARGS, 0x33, 1, KS_BC_FORM_CHILD, -1, KS_BC_FLOW, "the two defaults become a function")     \
    X(a, CALL_FUNCTION, 0x34, 1, KS_BC_FORM_UINT, 0, KS_BC_FLOW, "fun, args, kw pairs: the result (-pos-2kw)")       \
    X(a, CALL_FUNCTION_VAR_KW, 0x35, 1, KS_BC_FORM_UINT, -1, KS_BC_FLOW, "as above with * and ** (-pos-2kw)")        \
    X(a, CALL_METHOD, 0x36, 1, KS_BC_FORM_UINT, -1, KS_BC_CHECK, "fun, self, args, kw pairs: result (-pos-2kw)")     \
    X(a, CALL_METHOD_VAR_KW, 0x37, 1, KS_BC_FORM_UINT, -2, KS_BC_FLOW, "as above with * and ** (-pos-2kw)")          \
    X(a, UNWIND_JUMP, 0x40, 1, KS_BC_FORM_JUMP_BYTE, 0, KS_BC_ENDS | KS_BC_CHECK, "leave blocks, then jump")         \
    X(a, JUMP, 0x42, 1, KS_BC_FORM_JUMP_SIGNED, 0, KS_BC_ENDS | KS_BC_CHECK, "jump")                                 \
    X(a, POP_JUMP_IF_TRUE, 0x43, 1, KS_BC_FORM_JUMP_SIGNED, -1, KS_BC_CHECK, "pop; jump if true")                    \
    X(a, POP_JUMP_IF_FALSE, 0x44, 1, KS_BC_FORM_JUMP_SIGNED, -1, KS_BC_CHECK, "pop; jump if false")                  \
    X(a, JUMP_IF_TRUE_OR_POP, 0x45, 1, KS_BC_FORM_JUMP_UNSIGNED, -1, KS_BC_CHECK, "jump keeping TOS if true, else pop") \
    X(a, JUMP_IF_FALSE_OR_POP, 0x46, 1, KS_BC_FORM_JUMP_UNSIGNED, -1, KS_BC_CHECK, "jump keeping TOS if false, else pop") \
    X(a, SETUP_WITH, 0x47, 1, KS_BC_FORM_JUMP_UNSIGNED, +2, KS_BC_FLOW, "enter the context manager at TOS")          \
    X(a, SETUP_EXCEPT, 0x48, 1, KS_BC_FORM_JUMP_UNSIGNED, 0, KS_BC_FLOW, "push an except block")                     \
    X(a, SETUP_FINALLY, 0x49, 1, KS_BC_FORM_JUMP_UNSIGNED, 0, KS_BC_FLOW, "push a finally block")                    \
    X(a, POP_EXCEPT_JUMP, 0x4A, 1, KS_BC_FORM_JUMP_UNSIGNED, 0, KS_BC_ENDS | KS_BC_CHECK, "pop the top block; jump") \
    X(a, FOR_ITER, 0x4B, 1, KS_BC_FORM_JUMP_UNSIGNED, +1, KS_BC_FLOW, "push the next item, or drop the iterator and jump") \
    X(a, LOAD_CONST_FALSE, 0x50, 1, KS_BC_FORM_NONE, +1, KS_BC_FLOW, "push False")                                   \
    X(a, LOAD_CONST_NONE, 0x51, 1, KS_BC_FORM_NONE, +1, KS_BC_FLOW, "push None")                                     \
    X(a, LOAD_CONST_TRUE, 0x52, 1, KS_BC_FORM_NONE, +1, KS_BC_FLOW, "push True")                                     \
    X(a, LOAD_NULL, 0x53, 1, KS_BC_FORM_NONE, +1, KS_BC_FLOW, "push null")                                           \
    X(a, LOAD_BUILD_CLASS, 0x54, 1, KS_BC_FORM_NONE, +1, KS_BC_FLOW, "push the class builder")                       \
    X(a, LOAD_SUBSCR, 0x55, 1, KS_BC_FORM_NONE, -1, KS_BC_FLOW, "obj, index: the item")                              \
    X(a, STORE_SUBSCR, 0x56, 1, KS_BC_FORM_NONE, -3, KS_BC_FLOW, "value, obj, index: store (null deletes)")          \
    X(a, DUP_TOP, 0x57, 1, KS_BC_FORM_NONE, +1, KS_BC_FLOW, "push TOS again")                                        \
    X(a, DUP_TOP_TWO, 0x58, 1, KS_BC_FORM_NONE, +2, KS_BC_FLOW, "push the two top slots again")                      \
    X(a, POP_TOP, 0x59, 1, KS_BC_FORM_NONE, -1, KS_BC_FLOW, "drop TOS")                                              \
    X(a, ROT_TWO, 0x5A, 1, KS_BC_FORM_NONE, 0, KS_BC_FLOW, "swap the two top slots")                                 \
    X(a, ROT_THREE, 0x5B, 1, KS_BC_FORM_NONE, 0, KS_BC_FLOW, "x, y, z become z, x, y")                               \
    X(a, WITH_CLEANUP, 0x5C, 1, KS_BC_FORM_NONE, +2, KS_BC_FLOW, "call __exit__ for the with block (then -4)")      \
    X(a, END_FINALLY, 0x5D, 1, KS_BC_FORM_NONE, -1, KS_BC_FLOW, "end a finally or handler: resume or re-raise")     \
    X(a, GET_ITER, 0x5E, 1, KS_BC_FORM_NONE, 0, KS_BC_FLOW, "TOS = iter(TOS) on the heap")                           \
    X(a, GET_ITER_STACK, 0x5F, 1, KS_BC_FORM_NONE, +3, KS_BC_FLOW, "TOS becomes a 4-slot iterator")                  \
    X(a, STORE_MAP, 0x62, 1, KS_BC_FORM_NONE, -2, KS_BC_FLOW, "dict, value, key: store")                             \
    X(a, RETURN_VALUE, 0x63, 1, KS_BC_FORM_NONE, -1, KS_BC_ENDS, "return TOS, through pending finally blocks")      \
    X(a, RAISE_LAST, 0x64, 1, KS_BC_FORM_NONE, 0, KS_BC_ENDS, "re-raise the exception being handled")               \
    X(a, RAISE_OBJ, 0x65, 1, KS_BC_FORM_NONE, -1, KS_BC_ENDS, "raise TOS")                                           \
    X(a, RAISE_FROM, 0x66, 1, KS_BC_FORM_NONE, -2, KS_BC_ENDS, "exc, cause: raise exc from cause")                   \
    X(a, YIELD_VALUE, 0x67, 1, KS_BC_FORM_NONE, 0, KS_BC_FLOW, "yield TOS; the sent value replaces it")             \
    X(a, YIELD_FROM, 0x68, 1, KS_BC_FORM_NONE, -1, KS_BC_FLOW, "delegate, sent: run the delegate to its end")       \
    X(a, IMPORT_STAR, 0x69, 1, KS_BC_FORM_NONE, -1, KS_BC_FLOW, "copy the module's public names")                    \
    X(a, LOAD_CONST_SMALL_INT_MULTI, 0x70, 64, KS_BC_FORM_IN_OPCODE, +1, KS_BC_FLOW, "push opcode - 0x80")         \
    X(a, LOAD_FAST_MULTI, 0xB0, 16, KS_BC_FORM_IN_OPCODE, +1, KS_BC_FLOW, "push local slot opcode - 0xB0")          \
    X(a, STORE_FAST_MULTI, 0xC0, 16, KS_BC_FORM_IN_OPCODE, -1, KS_BC_FLOW, "pop into local slot opcode - 0xC0")     \
    X(a, UNARY_OP_MULTI, 0xD0, 4, KS_BC_FORM_IN_OPCODE, 0, KS_BC_FLOW, "TOS = unary op (opcode - 0xD0) of TOS")     \
    X(a, BINARY_OP_MULTI, 0xD7, 35, KS_BC_FORM_IN_OPCODE, -1, KS_BC_FLOW, "a, b: binary op (opcode - 0xD7)")

// The opcode numbers: KS_BC_<name> is the entry's first value.
// KS_BC_LAST_<name> is its last value (the same for a one-value entry).
#define KS_BC_NUMBER(name, value, count, form, stack, flags, meaning) \
    constexpr uint8_t KS_BC_##name = value;                          \
    constexpr uint8_t KS_BC_LAST_##name = value + count - 1;
KS_BC_FOR_EACH_OPCODE(KS_BC_NUMBER)
#undef KS_BC_NUMBER

// The *_MULTI entries' operand ranges, as the bytecode defines them.
constexpr int KS_BC_SMALL_INT_MULTI_BIAS = 0x80;  // LOAD_CONST_SMALL_INT_MULTI pushes opcode - 0x80
constexpr int KS_BC_SMALL_INT_MULTI_MIN = -16;
constexpr int KS_BC_SMALL_INT_MULTI_MAX = 47;
constexpr unsigned KS_BC_FAST_MULTI_COUNT = 16;   // slots 0..15 have one-byte loads and stores
constexpr unsigned KS_BC_UNARY_OP_MULTI_COUNT = 4;
constexpr unsigned KS_BC_BINARY_OP_MULTI_COUNT = 35;

// One entry as a record, for code that walks the table (the disassembler, the tests).
struct ks_bc_opcode_info_t {
    const char *name;
    uint8_t value;
    uint8_t count;
    ks_bc_form_t form;
    int8_t stack;
    uint8_t flags;
};

inline constexpr ks_bc_opcode_info_t ks_bc_opcode_table[] = {
#define KS_BC_INFO(name, value, count, form, stack, flags, meaning) {#name, value, count, form, stack, flags},
    KS_BC_FOR_EACH_OPCODE(KS_BC_INFO)
#undef KS_BC_INFO
};

// The table is sorted, its ranges do not overlap and stay within a byte.
constexpr bool ks_bc_opcode_table_is_sound() {
    unsigned next = 0;
    for (const ks_bc_opcode_info_t &e : ks_bc_opcode_table) {
        if (e.value < next || e.count == 0 || unsigned(e.value) + e.count > 256) {
            return false;
        }
        next = unsigned(e.value) + e.count;
    }
    return true;
}
static_assert(ks_bc_opcode_table_is_sound(), "opcode entries must be sorted and disjoint");
static_assert(KS_BC_SMALL_INT_MULTI_MAX - KS_BC_SMALL_INT_MULTI_MIN + 1 == 64);
static_assert(KS_BC_LOAD_CONST_SMALL_INT_MULTI == KS_BC_SMALL_INT_MULTI_BIAS + KS_BC_SMALL_INT_MULTI_MIN);
static_assert(KS_BC_LOAD_CONST_FALSE + 2 == KS_BC_LOAD_CONST_TRUE && KS_BC_LOAD_CONST_NONE == 0x51);

// The entry covering `op`, or null for an invalid opcode.
constexpr const ks_bc_opcode_info_t *ks_bc_opcode_info(unsigned op) {
    for (const ks_bc_opcode_info_t &e : ks_bc_opcode_table) {
        if (op >= e.value && op < unsigned(e.value) + e.count) {
            return &e;
        }
    }
    return nullptr;
}
