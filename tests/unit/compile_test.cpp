// The compiler: how each name of a source is reached (name, global, fast slot or cell) as
// the emitted code shows it, the code of the statement and expression forms that have a
// fixed shape, every compile-time error with its message, line and unit, operands that
// would not fit their byte (too many arguments, cells, blocks), and sources that must end
// in a clear exception (deep nesting, too many branches) with the heap still usable.
//
// Units are read back through the disassembler: a unit is found by its simple name along
// the child tables, and its instructions are listed in offset order, following jumps so
// that only reachable code is listed.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "py/emitglue.h"
#include "py/objfun.h"
#include "py/showbc.h"

namespace {

// ---- fixture ---------------------------------------------------------------------------------

using namespace interp;

// The suites and single tests below all derive from this class or use it directly, so each compile
// runs on an interpreter set up by InterpTest with the same heap setting.
class CompileTest : public InterpTest {
protected:
    // The size is 2 * 1024 * 1024 = 2097152 bytes. The largest generated source here has 16400
    // lines, so a smaller heap could turn an expected compile error into a memory error.
    CompileTest() : InterpTest({.heap_bytes = 2 * 1024 * 1024}) {}
};

// ---- compiling --------------------------------------------------------------------------------

// What compiling a source gave: the module's function, or the exception and where the
// traceback entry puts it.
struct outcome_t {
    // Stays KS_OBJ_NULL when the compile raises, which makes it the success flag that the tests
    // check before they read any unit.
    ks_obj_t fun = KS_OBJ_NULL;
    std::string error_type;
    std::string message;
    // Zero, like an empty block, means that the compile succeeded or that the exception carried no
    // complete traceback entry.
    size_t line = 0;
    std::string block;
};

// Runs one compile and turns either ending into plain values, so a test can compare an exception's
// type, text and place without touching the interpreter's objects. The source name is fixed to
// "<test>", which SourceFileIsFirstQstr relies on.
outcome_t compile_source(const std::string &src, bool is_repl = false, bool is_eval = false) {
    outcome_t out;
    // Eval wins when both flags are set. The flag is_repl is also handed on by itself, because the
    // input kind selects the grammar while the flag tells the compiler to print expression
    // statements, as the PromptPrintsExpression case shows.
    ks_parse_input_kind_t kind = is_eval ? KS_PARSE_EVAL_INPUT : is_repl ? KS_PARSE_SINGLE_INPUT : KS_PARSE_FILE_INPUT;
    // When the compile raises, control leaves the lambda before the assignment, so out.fun keeps
    // its null value and exactly one of the function and the exception is set.
    ks_obj_t exc = raised_by([&] { out.fun = compile_module(src, "<test>", kind, is_repl); });
    if (exc == KS_OBJ_NULL) {
        return out;
    }
    out.error_type = ks_obj_get_type_str(exc);
    out.message = message_of(exc);
    size_t n;
    size_t *values;
    ks_obj_exception_get_traceback(exc, &n, &values);
    // The traceback is a flat array in which one entry takes three values: here the line is read
    // from the second and the block's qstr from the third. The length check keeps both reads
    // within the array when no entry was added.
    if (n >= 3) {
        out.line = values[1];
        // A block qstr of 0 stands for no name and is reported as an empty string.
        out.block = values[2] ? qstr_str(values[2]) : "";
    }
    return out;
}

// ---- reading units back ---------------------------------------------------------------------------

struct unit_t {
    // Both pointers are borrowed from the compiled function or a child raw code. They must change
    // together, because the child operands in this code are indexes into this children table and
    // no other.
    const uint8_t *fun_data = nullptr;
    ks_raw_code_t *const *children = nullptr;
};

// The table belongs to the module's context and serves its nested units too. Callers therefore
// pass the module's function even when they decode an instruction or a prelude of an inner unit.
const uint16_t *qstr_table_of(ks_obj_t fun) {
    return KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(fun)->context->constants.qstr_table;
}
// Shared by the whole module in the same way as the qstr table: an object operand is an index into
// it, whichever unit holds the instruction.
const ks_obj_t *obj_table_of(ks_obj_t fun) { return KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(fun)->context->constants.obj_table; }

// The prelude stores an index into the module's qstr table and not the qstr itself, so the name
// cannot be read from the code bytes alone.
std::string simple_name(const uint8_t *fun_data, const uint16_t *qstr_table) {
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(fun_data, &pr);
    return qstr_str(qstr_table[pr.simple_name_index]);
}

// The instructions of a unit, by offset, with jump targets followed: only reachable code.
std::vector<ks_bc_insn_t> reachable_insns(const uint8_t *fun_data, std::vector<size_t> *offsets = nullptr) {
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(fun_data, &pr);
    // The map does two jobs: its keys mark the offsets already decoded, and its ordering returns
    // the instructions by offset although jumps make the walk visit them out of order.
    std::map<size_t, ks_bc_insn_t> found;
    // Offsets count from the first instruction after the prelude, so 0 is the entry of the unit.
    // Each further entry is a jump target waiting to be decoded.
    std::vector<size_t> todo = {0};
    while (!todo.empty()) {
        size_t at = todo.back();
        todo.pop_back();
        // Reaching an offset that is already decoded ends this run, since everything after it has
        // been or will be followed from there. This is what makes the walk finish on a loop's
        // backward jump.
        while (!found.count(at)) {
            ks_bc_insn_t insn;
            const uint8_t *next = ks_bc_decode_insn(pr.bytecode + at, &insn);
            // Recorded before the checks below, so an instruction that cannot be decoded still
            // appears in the listing, as INVALID, and a comparison shows it.
            found[at] = insn;
            // Without info there are no flags to test, so the walk of this path stops here;
            // targets already queued are still followed.
            if (insn.info == nullptr) {
                break;
            }
            // The target is queued before the test for an ending instruction. A jump that does not
            // fall through must still have its destination listed, and in the other order that
            // code would be missed.
            if (insn.target != nullptr) {
                todo.push_back(size_t(insn.target - pr.bytecode));
            }
            // Nothing runs on from an instruction with this flag, so the bytes after it are listed
            // only if some jump leads there. That is why dead code does not show up in the tables'
            // listings.
            if (insn.info->flags & KS_BC_ENDS) {
                break;
            }
            at = size_t(next - pr.bytecode);
        }
    }
    std::vector<ks_bc_insn_t> out;
    for (auto &kv : found) {
        out.push_back(kv.second);
        // When asked for, offsets is filled in step with the result, so entry i of one belongs to
        // entry i of the other. It is appended to and not cleared first.
        if (offsets) {
            offsets->push_back(kv.first);
        }
    }
    return out;
}

// An instruction as the tables below write it: fast loads and stores, small integers and
// operators without their one-byte forms' names, names and children by name.
std::string insn_text(const ks_bc_insn_t &insn, ks_obj_t module_fun, ks_raw_code_t *const *children) {
    const uint16_t *qstrs = qstr_table_of(module_fun);
    std::string name = insn.info ? insn.info->name : "INVALID";
    // Removes a suffix only when something is left in front of it. LOAD_CONST_SMALL_INT_MULTI
    // becomes LOAD_CONST_SMALL_INT, so the tables need not know whether the compiler picked the
    // short or the long encoding of the same operation.
    auto strip = [&](const char *suffix) {
        size_t n = strlen(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) {
            name.resize(name.size() - n);
        }
    };
    strip("_MULTI");
    strip("_N");
    if (!insn.info) {
        return name;
    }
    switch (insn.info->form) {
        // Jump distances are left out on purpose of comparison: the tables then state which jump
        // is made, and a change in the size of nearby code does not alter the expected text.
        case KS_BC_FORM_NONE:
        case KS_BC_FORM_JUMP_SIGNED:
        case KS_BC_FORM_JUMP_UNSIGNED:
            return name;
        case KS_BC_FORM_IN_OPCODE:
            // For these opcodes the value is recovered from the opcode itself by taking off the
            // bias, which lets the short form express negative numbers as well. Other opcodes of
            // this form have their number in insn.arg.
            if (insn.op >= KS_BC_LOAD_CONST_SMALL_INT_MULTI && insn.op <= KS_BC_LAST_LOAD_CONST_SMALL_INT_MULTI) {
                return name + " " + std::to_string(int(insn.op) - KS_BC_SMALL_INT_MULTI_BIAS);
            }
            return name + " " + std::to_string(insn.arg);
        case KS_BC_FORM_QSTR:
            // The operand is an index into the module's qstr table, so the printed name does not
            // depend on the order in which the names were entered.
            return name + " " + qstr_str(qstrs[insn.arg]);
        case KS_BC_FORM_OBJ:
            // The constant is printed through text_of, so a float constant reads as LOAD_CONST_OBJ
            // 5.5 and not as a table index.
            return name + " " + text_of(obj_table_of(module_fun)[insn.arg]);
        case KS_BC_FORM_SMALL_INT:
            return name + " " + std::to_string(insn.small_int);
        // The index is only meaningful in the children table of the unit that holds this
        // instruction, while the child's name comes from the module's shared qstr table. Passing
        // another unit's children would print a wrong name or read past the table.
        case KS_BC_FORM_CHILD:
            return name + " " + simple_name(children[insn.arg]->fun_data, qstrs);
        // The extra byte is the number of cells passed to the closure: MAKE_CLOSURE g 1 means that
        // g closes over one variable, which was pushed just before.
        case KS_BC_FORM_CHILD_BYTE:
            return name + " " + simple_name(children[insn.arg]->fun_data, qstrs) + " " + std::to_string(insn.extra);
        // Only the extra byte is printed, not the jump distance. Two hex digits give four
        // characters and the terminator, which fits the buffer; UNWIND_JUMP 0x81 is an example.
        case KS_BC_FORM_JUMP_BYTE: {
            char buf[8];
            snprintf(buf, sizeof(buf), "0x%02x", unsigned(insn.extra));
            return name + " " + buf;
        }
        default:
            // Packed operands are printed as one number. For a.m(1, k=2) the operand is 257 = 1 *
            // 256 + 1: one keyword pair in the high byte and one positional argument in the low
            // byte.
            return name + " " + std::to_string(insn.arg);
    }
}

// The unit at `path` ("" the module, "f.g" the unit g defined in f), found by simple name.
bool find_unit(ks_obj_t module_fun, const std::string &path, unit_t *unit) {
    const ks_obj_fun_bc_t *fun = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(module_fun);
    unit->fun_data = fun->bytecode;
    unit->children = fun->child_table;
    // Walks down one name at a time. For "f.g" the first round takes "f" and moves start to 2, the
    // second finds no further dot, takes "g" and sets start to 3, the path's size, which ends the
    // loop. An empty path skips the loop and leaves the module.
    size_t start = 0;
    while (start < path.size()) {
        size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        start = dot == std::string::npos ? path.size() : dot + 1;
        bool found = false;
        // Children are looked for through the instructions that create them, so a unit defined in
        // unreachable code is not found. If two children share a name, the one created at the
        // lower offset is taken.
        for (const ks_bc_insn_t &insn : reachable_insns(unit->fun_data)) {
            if (!insn.info || (insn.info->form != KS_BC_FORM_CHILD && insn.info->form != KS_BC_FORM_CHILD_BYTE)) {
                continue;
            }
            const ks_raw_code_t *rc = unit->children[insn.arg];
            if (simple_name(rc->fun_data, qstr_table_of(module_fun)) == part) {
                // The code and its children table are replaced together, and the loop is left at
                // once: the remaining instructions belong to the parent and must not be looked up
                // in the new table.
                unit->fun_data = rc->fun_data;
                unit->children = rc->children;
                found = true;
                break;
            }
        }
        // The unit is then left at the last ancestor that was found, so callers must check the
        // result before they use it.
        if (!found) {
            return false;
        }
    }
    return true;
}

// Uses the unit's own children for child names and the module's function for the shared tables,
// which is the pairing that insn_text needs.
std::vector<std::string> listing(ks_obj_t module_fun, const unit_t &unit) {
    std::vector<std::string> out;
    for (const ks_bc_insn_t &insn : reachable_insns(unit.fun_data)) {
        out.push_back(insn_text(insn, module_fun, unit.children));
    }
    return out;
}

// Builds the text shown when a listing test fails, one instruction to a line, so the whole unit
// can be read from the test's output.
std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) {
        s += "  " + l + "\n";
    }
    return s;
}

// Whether `want` occurs in `have` in order (not necessarily next to each other).
bool in_order(const std::vector<std::string> &have, const std::vector<std::string> &want) {
    // Taking the first match for each wanted entry is enough to decide whether the whole sequence
    // occurs. Each match uses up one instruction, so four POP_TOP entries in a row ask for at
    // least four in the code. An empty list holds for any unit.
    size_t j = 0;
    for (size_t i = 0; i < have.size() && j < want.size(); i++) {
        if (have[i] == want[j]) {
            j++;
        }
    }
    return j == want.size();
}

// The decoded prelude in a form that tests can compare directly. The field order matters, because
// prelude_of fills it by position.
struct prelude_t {
    size_t n_pos, n_kwonly, n_def_pos, flags;
    std::vector<std::string> arg_names;
    std::vector<unsigned> cells;
};

// Copies the names and cell slots out of the prelude, so the result does not point into the
// bytecode.
prelude_t prelude_of(ks_obj_t module_fun, const unit_t &unit) {
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(unit.fun_data, &pr);
    prelude_t out{pr.sig.n_pos_args, pr.sig.n_kwonly_args, pr.sig.n_def_pos_args, pr.sig.scope_flags, {}, {}};
    const uint8_t *p = pr.arg_names;
    // Each name is a variable-length index and the decoder moves p past it, so the names can only
    // be read from the front and in order. Positional names come first, then keyword-only ones;
    // the names of *args and **kwargs are not among them.
    for (size_t i = 0; i < pr.sig.n_pos_args + pr.sig.n_kwonly_args; i++) {
        out.arg_names.push_back(qstr_str(qstr_table_of(module_fun)[ks_bc_decode_uint(&p)]));
    }
    // Each entry is the number of a local slot that becomes a cell when the unit is entered, and
    // it is stored as a plain element, unlike the argument names above.
    for (size_t i = 0; i < pr.n_cell; i++) {
        out.cells.push_back(pr.cells[i]);
    }
    return out;
}

// ---- how names are reached, and code shapes -----------------------------------------------------------------

struct code_case_t {
    const char *name;
    const char *source;
    const char *unit;                   // path of the unit to read
    // Gaps are allowed between entries, so a case names the instructions that matter to it and
    // stays valid when unrelated ones appear in between.
    std::vector<std::string> in_order;  // instructions that occur in this order
    // Compared as whole texts including the operand: "LOAD_FAST 0" here says nothing about
    // LOAD_FAST 1.
    std::vector<std::string> absent;    // instructions that must not occur
    // Set for the prompt case alone, where an expression statement prints its value instead of
    // dropping it.
    bool is_repl = false;
};

// Operands are part of the text, so a changed encoding fails here. In f(a, *b, c=1, **d), 514 = 2
// * 256 + 2 counts two keyword entries and two positional ones, and the 2 loaded before it is 1 <<
// 1, a mask marking the star at index 1. In class C(*bases) the body function and the name come
// first, so the star is at index 2 and the mask is 1 << 2 = 4. UNPACK_EX 257 means one target
// after the star and one before it.
const code_case_t code_cases[] = {
    // Names: module and class bodies use name lookup, functions fast slots and globals.
    {"ModuleStoreIsName", "x = 1\nprint(x)\n", "", {"STORE_NAME x", "LOAD_NAME print", "LOAD_NAME x"}, {}},
    {"FunctionLocalIsFast", "def f():\n    x = 1\n    return x\n", "f", {"STORE_FAST 0", "LOAD_FAST 0"}, {"STORE_NAME x"}},
    {"FunctionReadsGlobal", "y = 2\ndef f():\n    return y\n", "f", {"LOAD_GLOBAL y"}, {"LOAD_NAME y"}},
    {"GlobalDeclarationStoresGlobal", "def f():\n    global x\n    x = 1\n", "f", {"STORE_GLOBAL x"}, {"STORE_FAST 0"}},
    {"GlobalAtModuleLevelToo", "global x\nx = 1\n", "", {"STORE_GLOBAL x"}, {"STORE_NAME x"}},
    {"ClassBodyUsesNames", "class C:\n    y = z\n", "C",
     {"LOAD_NAME __name__", "STORE_NAME __module__", "LOAD_CONST_STRING C", "STORE_NAME __qualname__", "LOAD_NAME z",
      "STORE_NAME y", "LOAD_CONST_NONE", "RETURN_VALUE"},
     {}},
    {"ClassVariableNotClosedOver", "class C:\n    v = 1\n    def m(self):\n        return v\n", "C.m", {"LOAD_GLOBAL v"},
     {"LOAD_DEREF 0"}},
    {"DeleteLocal", "def f():\n    x = 1\n    del x\n", "f", {"STORE_FAST 0", "DELETE_FAST 0"}, {}},
    {"DeleteName", "x = 1\ndel x\n", "", {"DELETE_NAME x"}, {}},
    {"AnnotationMakesLocal", "def f():\n    x: int\n    return x\n", "f", {"LOAD_FAST 0"}, {"LOAD_GLOBAL x"}},
    {"AnnotatedAssignment", "x: int = 5\n", "", {"LOAD_CONST_SMALL_INT 5", "STORE_NAME x"}, {"LOAD_NAME int"}},

    // Closures: the enclosing variable becomes a cell, passed as a hidden first argument.
    {"ClosureOwnerHasCell", "def f():\n    x = 1\n    def g():\n        return x\n    return g\n", "f",
     {"LOAD_CONST_SMALL_INT 1", "STORE_DEREF 1", "LOAD_FAST 1", "MAKE_CLOSURE g 1", "STORE_FAST 0"}, {}},
    {"ClosureReadsFreeVariable", "def f():\n    x = 1\n    def g():\n        return x\n    return g\n", "f.g",
     {"LOAD_DEREF 0", "RETURN_VALUE"}, {"LOAD_GLOBAL x"}},
    {"NonlocalStoresThroughCell", "def f():\n    x = 1\n    def g():\n        nonlocal x\n        x = 2\n    return g\n",
     "f.g", {"LOAD_CONST_SMALL_INT 2", "STORE_DEREF 0"}, {}},
    {"CellPassesThroughMiddleUnit",
     "def f():\n    x = 1\n    def g():\n        def h():\n            return x\n        return h\n    return g\n", "f.g",
     {"LOAD_FAST 0", "MAKE_CLOSURE h 1"}, {}},
    {"ParameterCellKeepsSlot", "def f(a, b):\n    def g():\n        return b\n    return g\n", "f",
     {"LOAD_FAST 1", "MAKE_CLOSURE g 1"}, {}},
    {"LambdaClosure", "def f(n):\n    return lambda x: x + n\n", "f.<lambda>", {"LOAD_FAST 1", "LOAD_DEREF 0"}, {}},
    {"ComprehensionClosesOverLocal", "def f(n):\n    return [x * n for x in range(3)]\n", "f.<listcomp>",
     {"LOAD_DEREF 0"}, {"LOAD_GLOBAL n"}},

    // Comprehensions: a unit of their own, called with the outermost iterable.
    {"ListComprehensionCall", "r = [x for x in y]\n", "",
     {"MAKE_FUNCTION <listcomp>", "LOAD_NAME y", "CALL_FUNCTION 1", "STORE_NAME r"}, {"STORE_NAME x"}},
    {"ListComprehensionBody", "r = [x for x in y]\n", "<listcomp>",
     {"BUILD_LIST 0", "LOAD_FAST 0", "GET_ITER_STACK", "FOR_ITER", "STORE_FAST 1", "LOAD_FAST 1", "STORE_COMP 20",
      "JUMP", "RETURN_VALUE"},
     {}},
    {"DictComprehensionStoresPairs", "r = {k: v for k, v in y}\n", "<dictcomp>", {"BUILD_MAP 0", "STORE_COMP 25"}, {}},
    {"SetComprehension", "r = {x for x in y}\n", "<setcomp>", {"BUILD_SET 0", "STORE_COMP 22"}, {}},
    {"NestedForsStoreDeeper", "r = [x for a in b for x in a]\n", "<listcomp>", {"GET_ITER_STACK", "STORE_COMP 36"}, {}},
    {"GeneratorExpressionGetsIterator", "g = (x for x in y)\n", "", {"LOAD_NAME y", "GET_ITER", "CALL_FUNCTION 1"},
     {"GET_ITER_STACK"}},
    {"GeneratorExpressionBody", "g = (x for x in y)\n", "<genexpr>",
     {"LOAD_NULL", "LOAD_FAST 0", "LOAD_NULL", "LOAD_NULL", "FOR_ITER", "YIELD_VALUE", "POP_TOP", "LOAD_CONST_NONE"},
     {}},
    {"WalrusInComprehensionAtModule", "r = [y := x for x in z]\n", "<listcomp>", {"STORE_GLOBAL y"}, {"STORE_FAST 2"}},
    {"WalrusInComprehensionInFunction", "def f(z):\n    r = [y := x for x in z]\n    return y\n", "f.<listcomp>",
     {"STORE_DEREF 0"}, {}},

    // super() and __class__: the class body owns the cell and returns it.
    {"SuperMethodCall", "class C:\n    def m(self):\n        return super().m()\n", "C.m",
     {"LOAD_GLOBAL super", "LOAD_DEREF 0", "LOAD_FAST 1", "LOAD_SUPER_METHOD m", "CALL_METHOD 0"}, {}},
    {"SuperClassBodyReturnsCell", "class C:\n    def m(self):\n        return super().m()\n", "C",
     {"LOAD_FAST 0", "MAKE_CLOSURE m 1", "STORE_NAME m", "LOAD_FAST 0", "RETURN_VALUE"}, {}},
    {"SuperWithoutMethodCallsSuper", "class C:\n    def m(self):\n        return super()\n", "C.m",
     {"LOAD_GLOBAL super", "LOAD_DEREF 0", "LOAD_FAST 1", "CALL_FUNCTION 2"}, {}},

    // Loops.
    {"RangeLoopCounts", "for i in range(10):\n    f(i)\n", "",
     {"LOAD_CONST_SMALL_INT 0", "JUMP", "DUP_TOP", "STORE_NAME i", "LOAD_CONST_SMALL_INT 1", "BINARY_OP 14", "DUP_TOP",
      "LOAD_CONST_SMALL_INT 10", "BINARY_OP 0", "POP_JUMP_IF_TRUE", "POP_TOP"},
     {"LOAD_NAME range", "GET_ITER_STACK"}},
    {"RangeLoopEndEvaluatedOnce", "for i in range(a, n, -2):\n    pass\n", "",
     {"LOAD_NAME n", "LOAD_NAME a", "JUMP", "DUP_TOP_TWO", "ROT_TWO", "BINARY_OP 1", "POP_JUMP_IF_TRUE", "POP_TOP",
      "POP_TOP"},
     {"LOAD_NAME range"}},
    {"RangeZeroStepIsGeneralLoop", "for i in range(0, 10, 0):\n    pass\n", "", {"LOAD_NAME range", "GET_ITER_STACK"}, {}},
    {"RangeStarArgsIsGeneralLoop", "for i in range(*a):\n    pass\n", "", {"LOAD_NAME range", "GET_ITER_STACK"}, {}},
    {"ForLoop", "for x in y:\n    f(x)\nelse:\n    g()\n", "",
     {"LOAD_NAME y", "GET_ITER_STACK", "FOR_ITER", "STORE_NAME x", "JUMP", "LOAD_NAME g"}, {}},
    {"BreakOutOfForPopsIterator", "for x in y:\n    break\n", "", {"FOR_ITER", "POP_TOP", "POP_TOP", "POP_TOP", "POP_TOP"},
     {}},
    {"BreakThroughFinallyUnwinds", "for x in y:\n    try:\n        break\n    finally:\n        f()\n", "",
     {"SETUP_FINALLY", "UNWIND_JUMP 0x81", "LOAD_NAME f", "END_FINALLY"}, {}},
    {"ContinueThroughWithUnwinds", "while x:\n    with a:\n        continue\n", "", {"SETUP_WITH", "UNWIND_JUMP 0x01"}, {}},
    {"WhileTrueHasNoTest", "while True:\n    f()\n", "", {"LOAD_NAME f", "JUMP"}, {"LOAD_CONST_TRUE", "POP_JUMP_IF_TRUE"}},
    {"WhileFalseKeepsElseOnly", "while False:\n    f()\nelse:\n    g()\n", "", {"LOAD_NAME g"}, {"LOAD_NAME f"}},

    // Conditions.
    {"IfFalseBranchDropped", "if False:\n    f()\nelse:\n    g()\n", "", {"LOAD_NAME g"}, {"LOAD_NAME f"}},
    {"IfTrueDropsRest", "if True:\n    f()\nelif x:\n    g()\nelse:\n    h()\n", "", {"LOAD_NAME f"},
     {"LOAD_NAME x", "LOAD_NAME g", "LOAD_NAME h"}},
    {"NotFlipsJump", "if not x:\n    f()\n", "", {"LOAD_NAME x", "POP_JUMP_IF_TRUE", "LOAD_NAME f"}, {"UNARY_OP 3"}},
    {"OrBecomesJumps", "if a or b:\n    f()\n", "",
     {"LOAD_NAME a", "POP_JUMP_IF_TRUE", "LOAD_NAME b", "POP_JUMP_IF_FALSE", "LOAD_NAME f"}, {"JUMP_IF_TRUE_OR_POP"}},
    {"OrValueKeepsOperand", "r = a or b\n", "", {"LOAD_NAME a", "JUMP_IF_TRUE_OR_POP", "LOAD_NAME b", "STORE_NAME r"}, {}},
    {"ChainedComparison", "r = a < b < c\n", "",
     {"LOAD_NAME a", "LOAD_NAME b", "DUP_TOP", "ROT_THREE", "BINARY_OP 0", "JUMP_IF_FALSE_OR_POP", "LOAD_NAME c",
      "BINARY_OP 0", "JUMP", "ROT_TWO", "POP_TOP", "STORE_NAME r"},
     {}},
    {"NotInAndIsNot", "r = (a not in b, a is not b)\n", "",
     {"BINARY_OP 6", "UNARY_OP 3", "BINARY_OP 7", "UNARY_OP 3", "BUILD_TUPLE 2"}, {}},
    {"ConditionalExpression", "r = x if c else y\n", "",
     {"LOAD_NAME c", "POP_JUMP_IF_FALSE", "LOAD_NAME x", "JUMP", "LOAD_NAME y", "STORE_NAME r"}, {}},
    {"AssertWithMessage", "assert x, 'm'\n", "",
     {"LOAD_NAME x", "POP_JUMP_IF_TRUE", "LOAD_GLOBAL AssertionError", "LOAD_CONST_STRING m", "CALL_FUNCTION 1",
      "RAISE_OBJ"},
     {}},

    // Assignments.
    {"ChainAssignment", "a = b = 1\n", "", {"LOAD_CONST_SMALL_INT 1", "DUP_TOP", "STORE_NAME a", "STORE_NAME b"}, {}},
    {"DoubleAssignmentSwaps", "a, b = c, d\n", "", {"LOAD_NAME c", "LOAD_NAME d", "ROT_TWO", "STORE_NAME a", "STORE_NAME b"},
     {"BUILD_TUPLE 2", "UNPACK_SEQUENCE 2"}},
    {"TripleAssignmentUnpacks", "a, b, c = d, e, f\n", "", {"BUILD_TUPLE 3", "UNPACK_SEQUENCE 3"}, {}},
    {"StarredTargetUnpacksEx", "a, *b, c = d\n", "", {"UNPACK_EX 257", "STORE_NAME a", "STORE_NAME b", "STORE_NAME c"}, {}},
    {"ListTargetUnpacks", "[a, (b, c)] = d\n", "", {"UNPACK_SEQUENCE 2", "STORE_NAME a", "UNPACK_SEQUENCE 2"}, {}},
    {"AugmentedAttribute", "a.b += 1\n", "",
     {"LOAD_NAME a", "DUP_TOP", "LOAD_ATTR b", "BINARY_OP 14", "ROT_TWO", "STORE_ATTR b"}, {}},
    {"AugmentedSubscript", "a[i] -= 1\n", "",
     {"LOAD_NAME a", "LOAD_NAME i", "DUP_TOP_TWO", "LOAD_SUBSCR", "BINARY_OP 15", "ROT_THREE", "STORE_SUBSCR"}, {}},
    {"AugmentedPowerOffset", "x **= 2\n", "", {"LOAD_NAME x", "BINARY_OP 21", "STORE_NAME x"}, {}},
    {"DeleteAttributeAndItem", "del a.b, c[d]\n", "",
     {"LOAD_NAME a", "LOAD_NULL", "ROT_TWO", "STORE_ATTR b", "LOAD_NAME c", "LOAD_NAME d", "LOAD_NULL", "ROT_THREE",
      "STORE_SUBSCR"},
     {}},
    {"DeleteTuple", "del (x, y)\n", "", {"DELETE_NAME x", "DELETE_NAME y"}, {}},
    {"WalrusDuplicates", "if (n := f()):\n    pass\n", "", {"CALL_FUNCTION 0", "DUP_TOP", "STORE_NAME n", "POP_JUMP_IF_FALSE"},
     {}},

    // Expression statements.
    {"ConstantStatementIsDropped", "x = 1\n5.5\n", "", {"STORE_NAME x", "LOAD_CONST_NONE"}, {"LOAD_CONST_OBJ 5.5"}},
    {"ExpressionStatementPops", "f()\n", "", {"LOAD_NAME f", "CALL_FUNCTION 0", "POP_TOP"}, {}},
    {"PromptPrintsExpression", "1 + 1\n", "", {"LOAD_NAME __repl_print__", "LOAD_CONST_SMALL_INT 2", "CALL_FUNCTION 1", "POP_TOP"},
     {}, true},

    // Displays and subscripts.
    {"DictDisplayValueBeforeKey", "d = {'k': v}\n", "", {"BUILD_MAP 1", "LOAD_NAME v", "LOAD_CONST_STRING k", "STORE_MAP"}, {}},
    {"SetDisplay", "s = {a, b}\n", "", {"LOAD_NAME a", "LOAD_NAME b", "BUILD_SET 2"}, {}},
    {"SliceWithStep", "r = a[1:2:3]\n", "", {"LOAD_CONST_SMALL_INT 1", "LOAD_CONST_SMALL_INT 2", "LOAD_CONST_SMALL_INT 3", "BUILD_SLICE 3", "LOAD_SUBSCR"}, {}},
    {"SliceMissingBounds", "r = a[:]\n", "", {"LOAD_CONST_NONE", "LOAD_CONST_NONE", "BUILD_SLICE 2", "LOAD_SUBSCR"}, {}},
    {"OrderedDictKeepsOrder", "d = OrderedDict({'b': 1, 'a': 2})\n", "",
     {"LOAD_NAME OrderedDict", "CALL_FUNCTION 0", "LOAD_CONST_SMALL_INT 1", "LOAD_CONST_STRING b", "STORE_MAP",
      "LOAD_CONST_SMALL_INT 2", "LOAD_CONST_STRING a", "STORE_MAP", "STORE_NAME d"},
     {"BUILD_MAP 2"}},

    // Calls.
    {"MethodCall", "a.m(1, k=2)\n", "", {"LOAD_NAME a", "LOAD_METHOD m", "LOAD_CONST_STRING k", "CALL_METHOD 257"}, {}},
    {"StarAndDoubleStarCall", "f(a, *b, c=1, **d)\n", "",
     {"LOAD_NAME a", "LOAD_NAME b", "LOAD_CONST_STRING c", "LOAD_NULL", "LOAD_NAME d", "LOAD_CONST_SMALL_INT 2",
      "CALL_FUNCTION_VAR_KW 514"},
     {}},
    // A * written after a keyword still comes before the keyword pairs (and marks value 0).
    {"StarAfterKeywordGoesFirst", "f(k=5, *b)\n", "",
     {"LOAD_NAME b", "LOAD_CONST_STRING k", "LOAD_CONST_SMALL_INT 5", "LOAD_CONST_SMALL_INT 1", "CALL_FUNCTION_VAR_KW 257"},
     {}},
    {"GeneratorArgument", "f(x for x in y)\n", "", {"MAKE_FUNCTION <genexpr>", "GET_ITER", "CALL_FUNCTION 1", "CALL_FUNCTION 1"},
     {}},

    // Definitions.
    {"DefaultsBuildTuple", "def f(a, b=1, c=2):\n    pass\n", "",
     {"LOAD_CONST_SMALL_INT 1", "LOAD_CONST_SMALL_INT 2", "BUILD_TUPLE 2", "LOAD_NULL", "MAKE_FUNCTION_DEFARGS f"}, {}},
    {"KeywordOnlyDefaultsBuildMap", "def f(a=1, *, b=2):\n    pass\n", "",
     {"LOAD_CONST_SMALL_INT 1", "BUILD_TUPLE 1", "BUILD_MAP 0", "LOAD_CONST_SMALL_INT 2", "LOAD_CONST_STRING b", "STORE_MAP",
      "MAKE_FUNCTION_DEFARGS f"},
     {}},
    {"DecoratorsCallInnermostFirst", "@a\n@b.c(1)\ndef f():\n    pass\n", "",
     {"LOAD_NAME a", "LOAD_NAME b", "LOAD_ATTR c", "CALL_FUNCTION 1", "MAKE_FUNCTION f", "CALL_FUNCTION 1",
      "CALL_FUNCTION 1", "STORE_NAME f"},
     {}},
    {"KestrelBytecodeDecoratorIsNoCall", "@kestrel.bytecode\ndef f():\n    pass\n", "", {"MAKE_FUNCTION f", "STORE_NAME f"},
     {"LOAD_NAME kestrel", "CALL_FUNCTION 1"}},
    {"ClassWithBase", "class C(B):\n    pass\n", "",
     {"LOAD_BUILD_CLASS", "MAKE_FUNCTION C", "LOAD_CONST_STRING C", "LOAD_NAME B", "CALL_FUNCTION 3", "STORE_NAME C"}, {}},
    {"ClassEmptyParens", "class C():\n    pass\n", "", {"LOAD_CONST_STRING C", "CALL_FUNCTION 2"}, {}},
    {"ClassStarBasesMarkTheirPosition", "class C(*bases):\n    pass\n", "", {"LOAD_CONST_SMALL_INT 4", "CALL_FUNCTION_VAR_KW 3"},
     {}},
    {"LambdaGeneratorReturnsNone", "f = lambda: (yield)\n", "<lambda>", {"YIELD_VALUE", "POP_TOP", "LOAD_CONST_NONE", "RETURN_VALUE"},
     {}},

    // Imports.
    {"ImportDotted", "import a.b.c\n", "", {"LOAD_CONST_SMALL_INT 0", "LOAD_CONST_NONE", "IMPORT_NAME a.b.c", "STORE_NAME a"}, {}},
    {"ImportDottedAs", "import a.b.c as d\n", "", {"IMPORT_NAME a.b.c", "LOAD_ATTR b", "LOAD_ATTR c", "STORE_NAME d"}, {}},
    {"ImportFromRelative", "from ..m import x, y as z\n", "",
     {"LOAD_CONST_SMALL_INT 2", "LOAD_CONST_STRING x", "LOAD_CONST_STRING y", "BUILD_TUPLE 2", "IMPORT_NAME m",
      "IMPORT_FROM x", "STORE_NAME x", "IMPORT_FROM y", "STORE_NAME z", "POP_TOP"},
     {}},
    {"ImportFromEllipsisCountsThree", "from ... import x\n", "", {"LOAD_CONST_SMALL_INT 3", "IMPORT_NAME "}, {}},
    {"ImportStar", "from m import *\n", "", {"LOAD_CONST_STRING *", "BUILD_TUPLE 1", "IMPORT_NAME m", "IMPORT_STAR"}, {}},

    // Exceptions.
    {"ExceptAsUnbindsName", "try:\n    f()\nexcept E as e:\n    g(e)\n", "",
     {"SETUP_EXCEPT", "POP_EXCEPT_JUMP", "DUP_TOP", "LOAD_NAME E", "BINARY_OP 8", "POP_JUMP_IF_FALSE", "STORE_NAME e",
      "SETUP_FINALLY", "LOAD_NAME g", "LOAD_CONST_NONE", "LOAD_CONST_NONE", "STORE_NAME e", "DELETE_NAME e", "END_FINALLY",
      "POP_EXCEPT_JUMP", "END_FINALLY"},
     {}},
    {"RaiseForms", "def f():\n    raise\n", "f", {"RAISE_LAST"}, {}},
    {"RaiseFrom", "raise a from b\n", "", {"LOAD_NAME a", "LOAD_NAME b", "RAISE_FROM"}, {}},
    {"WithStoresTarget", "with a as b, c:\n    pass\n", "",
     {"LOAD_NAME a", "SETUP_WITH", "STORE_NAME b", "LOAD_NAME c", "SETUP_WITH", "POP_TOP", "LOAD_CONST_NONE", "WITH_CLEANUP",
      "END_FINALLY", "LOAD_CONST_NONE", "WITH_CLEANUP", "END_FINALLY"},
     {}},

    // Generators and async.
    {"YieldFrom", "def f():\n    yield from g()\n", "f", {"CALL_FUNCTION 0", "GET_ITER", "LOAD_CONST_NONE", "YIELD_FROM"}, {}},
    {"AwaitCallsAwait", "async def f():\n    await g()\n", "f",
     {"CALL_FUNCTION 0", "LOAD_METHOD __await__", "CALL_METHOD 0", "LOAD_CONST_NONE", "YIELD_FROM"}, {}},
    {"AsyncForUsesAiter", "async def f():\n    async for x in y:\n        pass\n", "f",
     {"LOAD_GLOBAL y", "LOAD_METHOD __aiter__", "CALL_METHOD 0", "SETUP_EXCEPT", "DUP_TOP", "LOAD_METHOD __anext__",
      "LOAD_METHOD __await__", "YIELD_FROM", "STORE_FAST 0", "POP_EXCEPT_JUMP", "LOAD_GLOBAL StopAsyncIteration"},
     {}},
    {"AsyncWithEntersAndExits", "async def f():\n    async with a as b:\n        pass\n", "f",
     {"LOAD_METHOD __aenter__", "STORE_FAST 0", "SETUP_FINALLY", "LOAD_GLOBAL BaseException", "LOAD_METHOD __aexit__",
      "END_FINALLY"},
     {}},
};

class CompileCodeTest : public CompileTest, public ::testing::WithParamInterface<code_case_t> {};

// Compiles the row's source, goes to the unit it names and checks the listing in both directions:
// what must occur in order and what must not occur at all.
TEST_P(CompileCodeTest, Listing) {
    const code_case_t &c = GetParam();
    outcome_t out = compile_source(c.source, c.is_repl);
    // Has to stop the test, since find_unit reads through the function object. The message carries
    // the exception, which tells why a source that should compile was refused.
    ASSERT_NE(out.fun, KS_OBJ_NULL) << out.error_type << ": " << out.message << " line " << out.line;
    unit_t unit;
    ASSERT_TRUE(find_unit(out.fun, c.unit, &unit)) << "no unit " << c.unit;
    std::vector<std::string> have = listing(out.fun, unit);
    EXPECT_TRUE(in_order(have, c.in_order)) << joined(have);
    for (const std::string &a : c.absent) {
        // Compares with every listed instruction, so one occurrence anywhere in the unit fails the
        // case and prints the full listing.
        for (const std::string &h : have) {
            EXPECT_NE(h, a) << joined(have);
        }
    }
}

// The names that case_name supplies become part of the test names. GoogleTest wants them unique
// within the suite and made of letters, digits and underscores, so a new row needs a fresh name
// without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, CompileCodeTest, ::testing::ValuesIn(code_cases), case_name<code_case_t>);

// ---- preludes: argument counts, names and cells -----------------------------------------------------------------

struct prelude_case_t {
    const char *name;
    const char *source;
    const char *unit;
    // The count n_pos includes hidden arguments: g(a) that closes over x has 2. The flags add up:
    // a generator gives 0x01 and an async function 0x11, the generator bit plus 0x10. The rows
    // also show 0x02 for **kw, 0x04 for *args and 0x08 for keyword-only defaults.
    size_t n_pos, n_kwonly, n_def_pos, flags;
    // Hidden arguments are listed too: "*" for a closed-over variable, placed before the written
    // parameters, and an empty name for the iterable that a comprehension receives.
    std::vector<std::string> arg_names;
    // Slot numbers of the variables that this unit owns as cells. A unit that merely receives a
    // cell from outside, such as f.g in the table, has none.
    std::vector<unsigned> cells;
};

// In CellListOfOwner the plain local g takes slot 0 and the closed-over x comes after it, which
// gives the cell list {1}. A parameter has its slot fixed by the call, so in
// ParameterCellInCellList a stays in slot 0 and the list is {0}.
const prelude_case_t prelude_cases[] = {
    {"PlainParameters", "def f(a, b=1, *, c):\n    pass\n", "f", 2, 1, 1, 0, {"a", "b", "c"}, {}},
    {"StarArgsAfterKeywordOnly", "def f(a, *args, b):\n    return args\n", "f", 1, 1, 0, 0x04, {"a", "b"}, {}},
    {"KwargsFlag", "def f(**kw):\n    pass\n", "f", 0, 0, 0, 0x02, {}, {}},
    {"KeywordDefaultsFlag", "def f(*, a=1):\n    pass\n", "f", 0, 1, 0, 0x08, {"a"}, {}},
    {"GeneratorFlag", "def f():\n    yield 1\n", "f", 0, 0, 0, 0x01, {}, {}},
    {"AsyncFlags", "async def f():\n    pass\n", "f", 0, 0, 0, 0x11, {}, {}},
    {"FreeVariableIsHiddenArgument", "def f():\n    x = 1\n    def g(a):\n        return a + x\n    return g\n", "f.g", 2, 0,
     0, 0, {"*", "a"}, {}},
    {"CellListOfOwner", "def f():\n    x = 1\n    def g():\n        return x\n    return g\n", "f", 0, 0, 0, 0, {}, {1}},
    {"ParameterCellInCellList", "def f(a):\n    return lambda: a\n", "f", 1, 0, 0, 0, {"a"}, {0}},
    {"ComprehensionTakesIterable", "r = [x for x in y]\n", "<listcomp>", 1, 0, 0, 0, {""}, {}},
    {"ClassCell", "class C:\n    def m(self):\n        return __class__\n", "C", 0, 0, 0, 0, {}, {0}},
};

class CompilePreludeTest : public CompileTest, public ::testing::WithParamInterface<prelude_case_t> {};

// Reads the counts from the compiled prelude and not from a call, so a wrong field is reported
// directly and not as some later argument error.
TEST_P(CompilePreludeTest, Prelude) {
    const prelude_case_t &c = GetParam();
    outcome_t out = compile_source(c.source);
    ASSERT_NE(out.fun, KS_OBJ_NULL) << out.error_type << ": " << out.message;
    unit_t unit;
    ASSERT_TRUE(find_unit(out.fun, c.unit, &unit));
    prelude_t p = prelude_of(out.fun, unit);
    EXPECT_EQ(p.n_pos, c.n_pos);
    EXPECT_EQ(p.n_kwonly, c.n_kwonly);
    EXPECT_EQ(p.n_def_pos, c.n_def_pos);
    EXPECT_EQ(p.flags, c.flags);
    // The order is compared as well as the content, since positional and keyword-only names share
    // one list and are told apart by the counts alone.
    EXPECT_EQ(p.arg_names, c.arg_names);
    EXPECT_EQ(p.cells, c.cells);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompilePreludeTest, ::testing::ValuesIn(prelude_cases), case_name<prelude_case_t>);

// ---- compile-time errors ------------------------------------------------------------------------------------------

struct error_case_t {
    const char *name;
    // A string object and not a literal pointer, because the rows for operand limits build their
    // sources with the helpers below.
    std::string source;
    const char *message;
    // Counted from 1 in the source text, and taken from the traceback entry and not from the
    // message.
    size_t line;
    // The simple name of the unit in which the error is reported, with "<module>" for the
    // outermost one.
    const char *block;
    // A row that names no type expects SyntaxError, so another exception with the same text still
    // fails.
    const char *type = "SyntaxError";
};

// A call f(a0, a1, ...) with n arguments, each written by `arg`.
std::string call_with(size_t n, const std::string &(*arg)(size_t)) {
    std::string s = "f(";
    for (size_t i = 0; i < n; i++) {
        // The text is appended before the next call to arg, which matters because both argument
        // writers return a reference to a buffer they reuse.
        s += (i ? ", " : "") + arg(i);
    }
    return s + ")\n";
}
const std::string &positional(size_t i) {
    // Overwritten by the next call, so the returned reference holds good only until then. A caller
    // that kept two results would see the same text twice.
    static std::string s;
    s = "a" + std::to_string(i);
    return s;
}
const std::string &keyword(size_t i) {
    static std::string s;
    // The index makes each keyword different, so a call with many of them tests the number of
    // arguments and not a repeated name.
    s = "k" + std::to_string(i) + "=0";
    return s;
}
// f(a, a, ..., *s) with the star as argument number `n` (the last).
std::string call_with_star_last(size_t n) {
    std::string s = "f(";
    // Writes n - 1 plain arguments, so the star ends up at index n - 1. Comparing i + 1 with n
    // avoids the wraparound that n - 1 would have for zero. The star's position is kept as a bit
    // in a mask, hence a limit much lower than 255: index 29 compiles and index 30 is refused.
    for (size_t i = 0; i + 1 < n; i++) {
        s += "a, ";
    }
    return s + "*s)\n";
}

// A function with n locals and an inner function that closes over the last of them: the
// last becomes a cell after every other slot.
std::string many_locals(size_t n) {
    std::string s = "def f():\n";
    // For n = 255 the names v0 to v253 and g fill slots 0 to 254, and the cell v254 gets slot 255,
    // the last that fits in a byte. For n = 300 the cell lands on slot 300.
    for (size_t i = 0; i < n; i++) {
        s += "    v" + std::to_string(i) + " = 0\n";
    }
    // Needs n to be at least 1, since n - 1 wraps around for zero and g would then name a variable
    // that f does not have.
    return s + "    def g():\n        return v" + std::to_string(n - 1) + "\n    return g\n";
}

// h closes over n variables: 128 cells of f, passed through g, and the rest g's parameters
// (a parameter that becomes a cell keeps its low slot, so no cell slot passes 255).
std::string many_free(size_t n) {
    std::string s = "def f():\n";
    std::string names;
    for (size_t i = 0; i < 128; i++) {
        s += "    v" + std::to_string(i) + " = 0\n";
        names += "v" + std::to_string(i) + ", ";
    }
    s += "    def g(";
    // For n = 256 this adds p128 to p255. In g the 128 cells received from f take slots 0 to 127
    // and the parameters 128 to 255, so each slot fits a byte and what overflows is the count of
    // 256 cells passed to h.
    for (size_t i = 128; i < n; i++) {
        s += "p" + std::to_string(i) + ", ";
        names += "p" + std::to_string(i) + ", ";
    }
    return s + "):\n        def h():\n            return (" + names + ")\n        return h\n    return g\n";
}

// n try/finally blocks nested inside a loop, with a break in the middle.
std::string nested_tries(size_t n) {
    std::string s = "while x:\n";
    std::string indent = "    ";
    for (size_t i = 0; i < n; i++) {
        s += indent + "try:\n";
        // One space for each level is enough for a new block and keeps the line length, and so the
        // size of the source, small.
        indent += " ";
    }
    s += indent + "break\n";
    // Closes the blocks from the innermost outwards. The test and decrement in one step let an
    // unsigned counter run down through 0 without wrapping.
    for (size_t i = n; i-- > 0;) {
        // The indent is shortened first, so that each finally lines up with its own try.
        indent.pop_back();
        s += indent + "finally:\n" + indent + " pass\n";
    }
    return s;
}

// Puts n plain targets before the starred one: n = 2 gives "a0, a1, *b = c". The number before the
// star has one byte of the UNPACK_EX operand, so 255 fits and 256 does not.
std::string unpack_with_before(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += "a" + std::to_string(i) + ", ";
    }
    return s + "*b = c\n";
}

// The class body function and the class name are passed along with the bases, so 254 bases already
// make 254 + 2 = 256 positional arguments, one more than a byte holds.
std::string class_with_bases(size_t n) {
    std::string s = "class C(";
    for (size_t i = 0; i < n; i++) {
        s += (i ? ", b" : "b") + std::to_string(i);
    }
    return s + "):\n    pass\n";
}

const error_case_t error_cases[] = {
    {"ReturnOutsideFunction", "x = 1\nreturn x\n", "'return' outside function", 2, "<module>"},
    {"ReturnInClassBody", "class C:\n    return\n", "'return' outside function", 2, "C"},
    {"BreakOutsideLoop", "x = 1\n\nbreak\n", "'break'/'continue' outside loop", 3, "<module>"},
    {"ContinueInFunctionOutsideLoop", "def f():\n    continue\n", "'break'/'continue' outside loop", 2, "f"},
    {"BreakInLoopElse", "for x in y:\n    pass\nelse:\n    break\n", "'break'/'continue' outside loop", 4, "<module>"},
    {"YieldOutsideFunction", "yield 1\n", "'yield' outside function", 1, "<module>"},
    {"YieldInComprehension", "def f():\n    return [(yield x) for x in y]\n", "'yield' outside function", 2, "<listcomp>"},
    {"YieldFromInAsync", "async def f():\n    yield from g\n", "'yield from' inside async function", 2, "f"},
    {"AwaitOutsideFunction", "await x\n", "'await' outside function", 1, "<module>"},
    {"NonlocalAtModule", "nonlocal x\n", "can't declare nonlocal in outer code", 1, "<module>"},
    {"NonlocalWithoutBinding", "def f():\n    nonlocal x\n", "no binding for nonlocal found", 2, "f"},
    {"NonlocalOfGlobal", "x = 1\ndef f():\n    nonlocal x\n", "no binding for nonlocal found", 3, "f"},
    {"GlobalAfterAssignment", "def f():\n    x = 1\n    global x\n", "identifier redefined as global", 3, "f"},
    {"NonlocalAfterAssignment", "def f():\n    x = 1\n    def g():\n        x = 2\n        nonlocal x\n",
     "identifier redefined as nonlocal", 5, "g"},
    {"ArgumentReused", "def f(a, b, a):\n    pass\n", "argument name reused", 1, "f"},
    {"LambdaArgumentReused", "f = lambda a, a: 0\n", "argument name reused", 1, "<lambda>"},
    {"NonDefaultAfterDefault", "def f(a=1, b):\n    pass\n", "non-default argument follows default argument", 1, "<module>"},
    {"ParameterAfterKwargs", "def f(**k, a):\n    pass\n", "invalid syntax", 1, "f"},
    {"SecondStar", "def f(*a, *b):\n    pass\n", "invalid syntax", 1, "f"},
    {"AssignToCall", "f() = 1\n", "can't assign to expression", 1, "<module>"},
    {"AssignToLiteral", "1 = x\n", "can't assign to expression", 1, "<module>"},
    {"AssignToOperator", "x = 1\na + b = x\n", "can't assign to expression", 2, "<module>"},
    {"AugmentToTuple", "a, b += 1\n", "can't assign to expression", 1, "<module>"},
    {"AssignToComprehension", "[x for x in y] = z\n", "can't assign to expression", 1, "<module>"},
    {"WalrusToAttribute", "(a.b := 1)\n", "can't assign to expression", 1, "<module>"},
    {"DeleteCall", "del f()\n", "can't delete expression", 1, "<module>"},
    {"DeleteLiteral", "del 1\n", "can't delete expression", 1, "<module>"},
    {"TwoStarredTargets", "a, *b, *c = d\n", "multiple *x in assignment", 1, "<module>"},
    {"StarOutsideTarget", "x = 1\nprint(*a, *b)\ny = *a\n", "*x must be assignment target", 3, "<module>"},
    {"DictWithPlainItem", "d = {1: 2, 3}\n", "expecting key:value for dict", 1, "<module>"},
    {"SetWithPair", "s = {1, 2: 3}\n", "expecting just a value for set", 1, "<module>"},
    {"KeywordNotAName", "f(a.b=1)\n", "LHS of keyword arg must be an id", 1, "<module>"},
    {"PositionalAfterDoubleStar", "f(**k, a)\n", "positional arg after **", 1, "<module>"},
    {"PositionalAfterKeyword", "f(k=1, a)\n", "positional arg after keyword arg", 1, "<module>"},
    {"StarAfterDoubleStar", "f(**k, *a)\n", "* arg after **", 1, "<module>"},
    {"StarAt31stArgument", call_with_star_last(31), "too many args", 1, "<module>"},
    {"SuperWithoutSelf", "class C:\n    def m():\n        super()\n", "super() can't find self", 3, "m"},
    {"DefaultExceptNotLast", "try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass\n", "default 'except' must be last", 3,
     "<module>"},
    {"ImportStarInFunction", "def f():\n    from m import *\n", "import * not at module level", 2, "f"},
    {"AsyncForInPlainFunction", "def f():\n    async for x in y:\n        pass\n", "async for/with outside async function", 2,
     "f"},
    {"AsyncWithInPlainFunction", "def f():\n    async with a:\n        pass\n", "async for/with outside async function", 2, "f"},
    {"OtherKestrelDecorator", "@kestrel.native\ndef f():\n    pass\n", "invalid kestrel decorator", 1, "<module>"},
    {"ErrorInNestedUnitNamesIt", "def f():\n    def g():\n        x = 1\n        return\n        nonlocal y\n",
     "no binding for nonlocal found", 5, "g"},
    {"FirstErrorWins", "break\nreturn\n", "'break'/'continue' outside loop", 1, "<module>"},

    // Operands the bytecode keeps in one byte.
    {"CallWith256Positional", call_with(256, positional), "too many args", 1, "<module>"},
    {"CallWith256Keywords", call_with(256, keyword), "too many args", 1, "<module>"},
    {"ClassWith254Bases", class_with_bases(254), "too many args", 1, "<module>"},
    {"UnpackWith256Before", unpack_with_before(256), "too many args", 1, "<module>"},
    {"ClosureOver256Cells", many_free(256), "too many args", 131, "h"},
    {"CellSlotAbove255", many_locals(300), "too many args", 1, "f"},
    {"BreakThrough128Blocks", nested_tries(128), "too many args", 130, "<module>"},
};

class CompileErrorTest : public CompileTest, public ::testing::WithParamInterface<error_case_t> {};

// Checks all parts of the report separately, so a right message at a wrong line or in a wrong unit
// still fails and shows which part differs.
TEST_P(CompileErrorTest, Raises) {
    const error_case_t &c = GetParam();
    outcome_t out = compile_source(c.source);
    // Ends the test here when the source compiled, because the remaining fields would then all be
    // empty and add four misleading failures.
    ASSERT_EQ(out.fun, KS_OBJ_NULL) << "compiled without error";
    EXPECT_EQ(out.error_type, c.type);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.line, c.line);
    EXPECT_EQ(out.block, c.block);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileErrorTest, ::testing::ValuesIn(error_cases), case_name<error_case_t>);

// The largest operands that do fit compile.
TEST_F(CompileTest, LimitsThatFitCompile) {
    // These are the counterparts of the operand rows in error_cases. Together they pin a limit
    // from both sides: 255 arguments pass and 256 fail, and 127 blocks pass where 128 fail.
    EXPECT_NE(compile_source(call_with(255, positional)).fun, KS_OBJ_NULL);
    EXPECT_NE(compile_source(call_with(255, keyword)).fun, KS_OBJ_NULL);
    // The star is argument 30, at index 29, one place before the position that the
    // StarAt31stArgument row expects to be refused.
    EXPECT_NE(compile_source(call_with_star_last(30)).fun, KS_OBJ_NULL);
    EXPECT_NE(compile_source(unpack_with_before(255)).fun, KS_OBJ_NULL);
    EXPECT_NE(compile_source(many_free(255)).fun, KS_OBJ_NULL);
    // The closed-over variable gets slot 255 here, because g takes one of the slots before it.
    EXPECT_NE(compile_source(many_locals(255)).fun, KS_OBJ_NULL);
    // The unwind operand shares its byte with a flag, as 0x01 and 0x81 for a single block show in
    // the code cases, which leaves seven bits for the count and a largest value of 127.
    EXPECT_NE(compile_source(nested_tries(127)).fun, KS_OBJ_NULL);
}

// ---- sources that must end in a clear exception ----------------------------------------------------------------------

// Nesting deeper than the native stack allows is refused, and the heap and the handler chain
// are fine afterwards: the next compile works.
TEST_F(CompileTest, DeepNestingRaisesRecursionError) {
    // The limit is 49152 bytes, which leaves about 16 bytes for each of the 3000 levels below. A
    // recursive call needs more than that, so the limit is reached well before the nesting ends,
    // whatever the platform's real stack size.
    ks_stack_set_limit(48 * 1024);
    // A long run of unary minus signs, each of them an operand of the one before, with a name at
    // the end so that there is no constant to fold.
    std::string src = "x = " + std::string(3000, '-') + "y\n";
    outcome_t out = compile_source(src);
    EXPECT_EQ(out.error_type, "RuntimeError");
    EXPECT_EQ(out.message, "maximum recursion depth exceeded");
    // A second compile after the exception shows that the interpreter was left in a usable state
    // and that ordinary code still fits under the lowered limit.
    EXPECT_NE(compile_source("def f(a):\n    return a\n").fun, KS_OBJ_NULL);
}

// Conditions are compiled to jumps recursively; a nested operand that is not the last one
// cannot be a tail call.
TEST_F(CompileTest, DeepConditionRaisesRecursionError) {
    ks_stack_set_limit(48 * 1024);
    // With two levels in place of 3000 the source reads "if ((x and a) and a):". The nesting is in
    // the first operand, so work remains after each inner condition and the recursion cannot be
    // turned into a loop.
    std::string src = "if " + std::string(3000, '(') + "x";
    for (int i = 0; i < 3000; i++) {
        src += " and a)";
    }
    src += ":\n    pass\n";
    outcome_t out = compile_source(src);
    EXPECT_EQ(out.error_type, "RuntimeError");
    EXPECT_EQ(out.message, "maximum recursion depth exceeded");
}

// One unit with more branches than labels can number stops with a clear error, not a wrong
// jump.
TEST_F(CompileTest, TooManyBranchesRaises) {
    std::string src;
    // Each line needs at least one label, the place to go when x is false, so the module asks for
    // at least 16400 in a single unit. The condition is a name because a constant one would be
    // dropped together with its jump.
    for (int i = 0; i < 16400; i++) {
        src += "if x: pass\n";
    }
    outcome_t out = compile_source(src);
    // This limit is reported as a RuntimeError, unlike the operands that do not fit a byte, which
    // raise SyntaxError with "too many args".
    EXPECT_EQ(out.error_type, "RuntimeError");
    EXPECT_EQ(out.message, "bytecode overflow");
}

// An empty module and a prompt line with only a newline compile to `return None`.
TEST_F(CompileTest, EmptyInputs) {
    // The two rounds take different input kinds: an empty string as a file, and a lone newline as
    // a prompt line.
    for (bool repl : {false, true}) {
        outcome_t out = compile_source(repl ? "\n" : "", repl);
        ASSERT_NE(out.fun, KS_OBJ_NULL) << out.message;
        unit_t unit;
        ASSERT_TRUE(find_unit(out.fun, "", &unit));
        // Compared for equality and not with in_order, so any extra instruction fails, such as a
        // call that would print a value at the prompt.
        EXPECT_EQ(listing(out.fun, unit), (std::vector<std::string>{"LOAD_CONST_NONE", "RETURN_VALUE"}));
    }
}

// Eval input returns its expression's value, also when the input ends without a newline and
// the tree's root is the bare expression.
TEST_F(CompileTest, EvalInputReturnsValue) {
    // The second source is the letter q, a backslash and a newline once C++ has read the literal:
    // the backslash joins the lines, so no statement end follows the name. The third has no
    // newline at all.
    struct {
        const char *source;
        std::vector<std::string> code;
    } cases[] = {
        {"a + 1\n", {"LOAD_NAME a", "LOAD_CONST_SMALL_INT 1", "BINARY_OP 27", "RETURN_VALUE"}},
        {"q\\\n", {"LOAD_NAME q", "RETURN_VALUE"}},
        {"f(x)", {"LOAD_NAME f", "LOAD_NAME x", "CALL_FUNCTION 1", "RETURN_VALUE"}},
    };
    for (const auto &c : cases) {
        // The flags are is_repl = false and is_eval = true, so the value is neither printed nor
        // dropped but left for RETURN_VALUE.
        outcome_t out = compile_source(c.source, false, true);
        ASSERT_NE(out.fun, KS_OBJ_NULL) << c.source << ": " << out.message;
        unit_t unit;
        ASSERT_TRUE(find_unit(out.fun, "", &unit));
        // An exact match also proves that no LOAD_CONST_NONE comes before the return, which is
        // what a module body would end with.
        EXPECT_EQ(listing(out.fun, unit), c.code) << c.source;
    }
}

// The source file is entry 0 of the module's qstr table: tracebacks name it from there.
TEST_F(CompileTest, SourceFileIsFirstQstr) {
    outcome_t out = compile_source("x = y\n");
    ASSERT_NE(out.fun, KS_OBJ_NULL);
    // The expected text is the file name that compile_source passes for every source. The names x
    // and y of this module must therefore get later entries, even though the code refers to them.
    EXPECT_STREQ(qstr_str(qstr_table_of(out.fun)[0]), "<test>");
}

}  // namespace
