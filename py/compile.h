// The compiler: a parse tree to bytecode for every unit in it (module body, classes,
// functions, lambdas, comprehensions), returned as the module body's function.
//
// Each unit is walked four times: a scope pass that finds the units and classifies every
// name, a pass measuring the value stack, one measuring the code and the emitting pass
// (repeated while jump encodings shrink). Compile errors are SyntaxError located at a
// source line and the unit's name; the first one is kept and reported once the pass ends.
// Deep nesting is bounded by the native stack check (RuntimeError), never by a crash.
//
// Agreed with the emitter (py/emitbc.h), where the operations leave it open:
// - a `break` out of a `for` loop passes KS_EMIT_BREAK_FROM_FOR in the label of
//   ks_emit_bc_unwind_jump; the depth is the number of try/with blocks to leave;
// - ks_emit_bc_start_pass also starts the pass of the shared ks_emit_common_t (its pass, the
//   child counter, the child table from the code-size pass on);
// - the compiler counts the exception blocks (scope->exc_stack_size) and resets both stack
//   sizes in the scope pass; the emitter measures stack_size in the stack-size pass;
// - code that runs with more or less on the stack than the instructions before it show (a
//   finally body above a pending return or jump, the next except clause, the paths of a
//   conditional, a comparison chain and the async-with exits) is accounted for by the
//   compiler with ks_emit_bc_adjust_stack_size;
// - the compiler enters the source file's name first (qstr index 0) and, after the emit
//   passes, builds the module's tables from the common record: qstr_map maps a qstr word to
//   its small-integer index, const_obj_list holds the constants in index order;
// - labels are numbered from 0 per unit and stay below KS_EMIT_BREAK_FROM_FOR; operands the
//   bytecode keeps in one byte are checked here first (SyntaxError "too many args").
#pragma once

#include "py/obj.h"
#include "py/parse.h"

// Compiles `tree` and frees it (in every case, also when an error is raised). Returns the
// module body's function, bound to a new module context over the current globals, or
// raises the first compile error (SyntaxError with a traceback entry naming `source_file`,
// the line and the unit), RuntimeError for nesting too deep or code too large, or
// MemoryError. With `is_repl`, an expression statement of the module body prints its
// value through __repl_print__.
ks_obj_t ks_compile(ks_parse_tree_t *tree, qstr source_file, bool is_repl);
