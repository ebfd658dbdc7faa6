// Scopes: one record per compiled unit (module body, class body, function, lambda,
// comprehension) with the table of every name the unit uses and how each is reached.
//
// The compiler fills the table in its first pass: parameters first (so they get the first
// slots), then every name as it is loaded, stored, deleted or declared. After that pass the
// close-over rule links names read in an inner function to the enclosing function's
// variable (the variable becomes a cell, the reader's name a free variable), and
// scope_compute_slots numbers the fast slots. The emitter reads the counts and the table to
// write the function prelude (argument names, cell list).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/qstr.h"

struct ks_raw_code_t;
typedef uintptr_t ks_parse_node_t;

typedef enum : uint8_t {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2,
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
} scope_kind_t;

// Kinds from the lambda on have fast locals and can own cells.
constexpr bool scope_is_func_like(scope_kind_t kind) { return kind >= SCOPE_LAMBDA; }
constexpr bool scope_is_comp_like(scope_kind_t kind) {
    return kind >= SCOPE_LIST_COMP && kind <= SCOPE_GEN_EXPR;
}

// The scope flags (KS_SCOPE_FLAG_*) are those of the function prelude, in py/bc.h.

// Emit options of a unit: only bytecode exists; @kestrel.bytecode names it explicitly.
enum : uint16_t {
    KS_EMIT_OPT_NONE = 0,
    KS_EMIT_OPT_BYTECODE = 1,
};

typedef enum : uint8_t {
    ID_INFO_KIND_UNDECIDED = 0,                // only while a declaration is processed
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,          // only read here: name lookup
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2, // bound in a module or class body: name lookup
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,          // declared global (or a function's global): global lookup
    ID_INFO_KIND_LOCAL = 4,                    // fast slot
    ID_INFO_KIND_CELL = 5,                     // fast slot holding a cell an inner unit shares
    ID_INFO_KIND_FREE = 6,                     // fast slot holding an enclosing unit's cell
} id_info_kind_t;

enum : uint8_t {
    ID_FLAG_IS_PARAM = 0x01,
    ID_FLAG_IS_STAR_PARAM = 0x02,
    ID_FLAG_IS_DBL_STAR_PARAM = 0x04,
};

struct id_info_t {
    uint8_t kind;        // id_info_kind_t
    uint8_t flags;
    uint16_t local_num;  // the slot of LOCAL, CELL and FREE names
    qstr qst;
};

struct scope_t {
    scope_kind_t kind;
    scope_t *parent;     // the enclosing unit; null for the module
    scope_t *next;       // the compiler's list, in discovery order
    ks_parse_node_t pn;  // the unit's parse node
    ks_raw_code_t *raw_code;  // made with the scope, so a parent can refer to it early
    qstr simple_name;
    uint16_t scope_flags;
    uint16_t emit_options;
    uint16_t num_pos_args;     // includes the hidden free-variable arguments
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;       // maximum value-stack depth, measured by the emitter
    uint16_t exc_stack_size;   // maximum number of active exception blocks
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
};

// A new scope for `pn`; the simple name is `name` for functions and classes, else the
// kind's fixed name. The raw code is left for the caller.
scope_t *scope_new(scope_kind_t kind, ks_parse_node_t pn, qstr name, uint16_t emit_options);
void scope_free(scope_t *scope);

id_info_t *scope_find(scope_t *scope, qstr qst);
// The entry of `qst`, added with `kind` when new; *added says which happened (may be null).
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind, bool *added = nullptr);
// The module scope's entry of `qst`, or null.
id_info_t *scope_find_global(scope_t *scope, qstr qst);

// A load: an unknown name is read through name lookup.
void scope_note_load(scope_t *scope, qstr qst);
// A store or delete: the name becomes local (function-like units) or assigned (module and
// class bodies) unless it is declared otherwise. Returns the entry.
id_info_t *scope_note_modification(scope_t *scope, qstr qst);

// The close-over rule for `id`, a GLOBAL_IMPLICIT name of `scope`: if an enclosing
// function-like unit binds the name, `id` becomes FREE and the binding a CELL, with every
// unit in between passing the cell on as FREE. Class bodies on the way are looked through:
// their attributes are no variables of the units inside them.
void scope_check_to_close_over(scope_t *scope, id_info_t *id);

// Numbers the slots after the first pass: parameters and locals, then cells, then free
// variables first of all (they arrive as hidden leading arguments). Returns the number of
// free variables.
size_t scope_compute_slots(scope_t *scope);
