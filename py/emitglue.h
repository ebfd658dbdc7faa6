// What ties compiled function data to running code: the raw-code record of each compiled
// unit, the module context that all functions of one module share (its globals and its
// constant tables), and the glue that turns a raw code into a function or closure object.
//
// A raw code is made zeroed, of kind reserved, when the compiler creates the scope, so a
// parent can refer to it before the child is compiled; the emitter assigns its function
// data and child table once the code is final. Function data never holds an address: its
// qstr and constant operands index the module context's tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/obj.h"

#include "py/objmodule.h"

enum : uint8_t {
    KS_CODE_UNUSED = 0,
    KS_CODE_RESERVED = 1,   // created, not compiled yet
    KS_CODE_BYTECODE = 2,   // function data assigned
    // 3..5 name native code kinds, which this system never produces.
};

struct ks_raw_code_t {
    uint16_t proto_fun_indicator;  // always 0: function data never starts with a 0 byte
    uint8_t kind;
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const uint8_t *fun_data;
    ks_raw_code_t *const *children;  // the units defined directly inside, in MAKE_* order
};

// A proto-function is a raw code or bare function data; the first byte tells them apart.
typedef const void *ks_proto_fun_t;
inline bool ks_proto_fun_is_bytecode(ks_proto_fun_t p) { return static_cast<const uint8_t *>(p)[0] != 0; }

// The constant tables of one module: qstr operands index qstr_table (entry 0 is the
// source file's name), object operands index obj_table.
struct ks_module_constants_t {
    const uint16_t *qstr_table;
    const ks_obj_t *obj_table;
};

// The two tables of a module being filled (by the compiler or the .kpy loader).
struct ks_module_tables_t {
    uint16_t *qstr_table;
    ks_obj_t *obj_table;
};
// Both tables in one scanned block, the only record of its layout: the 16-bit qstr numbers
// rounded up to a word, the constant objects, and a spare word that keeps obj_table inside
// the block when it is empty. Entries are zero. MemoryError for counts whose block could not
// exist (a count read from a file may be anything).
ks_module_tables_t ks_module_tables_new(size_t n_qstr, size_t n_obj);

// One per compiled module, shared by every function in it.
struct ks_module_context_t {
    ks_obj_module_t module;        // module.globals: the globals when the module was compiled
    ks_module_constants_t constants;
};

ks_raw_code_t *ks_emit_glue_new_raw_code(void);
void ks_emit_glue_assign_bytecode(ks_raw_code_t *rc, const uint8_t *fun_data, ks_raw_code_t *const *children,
                                  uint16_t scope_flags);

// A function object for a compiled unit: the plain function type, or the generator- or
// coroutine-function type. `def_args` is null or points at two words: the positional
// defaults tuple (or null) and the keyword defaults dict (or null).
ks_obj_t ks_make_function_from_proto_fun(ks_proto_fun_t proto_fun, const ks_module_context_t *context,
                                         const ks_obj_t *def_args);
// A closure: bit 8 of n_closed_over says that `args` starts with the two default words;
// the low 8 bits count the cells that follow.
ks_obj_t ks_make_closure_from_proto_fun(ks_proto_fun_t proto_fun, const ks_module_context_t *context,
                                        size_t n_closed_over, const ks_obj_t *args);
constexpr size_t KS_CLOSURE_HAS_DEFARGS = 0x100;
