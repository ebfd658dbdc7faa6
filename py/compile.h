// The compiler: a parse tree to bytecode for every unit in it (module body, classes,
// functions, lambdas, comprehensions), returned as the module body's function.
//
// Each unit is walked four times: a scope pass that finds the units and classifies every
// name, a pass measuring the value stack, one measuring the code and the emitting pass
// (repeated while jump encodings shrink). Compile errors are SyntaxError located at a
// source line and the unit's name; the first one is kept and reported once the pass ends.
// Deep nesting is bounded by the native stack check (RuntimeError), never by a crash.
//
// What the compiler expects of the emitter (py/emitbc.h), beyond the operations' names:
// - every operation is ks_emit_bc_<name>(emit_t *emit, ...) with the arguments in the order
//   listed for it; kind arguments are small numbers: local operations fast 0 / deref 1,
//   global operations name 0 / global 1, attr and subscr load 0 / store 1 / delete 2,
//   build tuple 0 / list 1 / map 2 / set 3 / slice 4, setup_block with 0 / except 1 /
//   finally 2, yield value 0 / from 1, import name 0 / from 1 / star 2;
// - ks_emit_bc_unwind_jump(emit, label, depth): the low 7 bits of depth are the blocks to
//   leave; KS_BC_UNWIND_POP_ITER is or-ed in when a `break` leaves a `for` loop (with no
//   block to leave the emitter writes four POP_TOP and a JUMP);
// - ks_emit_bc_start_pass(emit, pass, scope) also starts the pass of the shared
//   ks_emit_common_t (its pass, the child counter, the child table from pass 3 on);
//   ks_emit_bc_end_pass(emit) answers whether the code sizes held still;
// - ks_emit_bc_new(emit_common), ks_emit_bc_set_max_num_labels(emit, n), ks_emit_bc_free(emit);
// - the qstr map of ks_emit_common_t maps a qstr word to its small-integer index (entered
//   by ks_emit_common_use_qstr); the constant list holds the constants in index order.
// Labels are numbered from 0 per unit and stay below 0x7FFF.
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
