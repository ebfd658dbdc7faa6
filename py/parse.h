// Parse nodes and parse trees: what the parser hands to the compiler, and the parser's entry.
//
// A parse node is one word, tagged by its low bits:
//
//   pattern of the word      meaning
//   0                        null node: an absent optional part
//   ...............1         small-integer leaf: value = word >> 1 (signed); the same bits as
//                            the small-integer object, so conversion is free
//   ............0010         identifier leaf: qstr = word >> 4
//   ............0110         string leaf: an interned str constant, qstr = word >> 4
//   ............1010         token leaf: token kind = word >> 4
//   ..............00         pointer to a structure node
//
// A structure node holds its source line, its rule id (py/grammar.h) and its children. The
// rule const_object is the exception: its one child word is an object (a big int, a float,
// a long str, bytes, a folded tuple), not a parse node.
//
// Structure nodes are carved from chunks on the collected heap that the tree owns; a tree
// stays valid until ks_parse_tree_clear, independent of the lexer it came from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/grammar.h"
#include "py/lexer.h"
#include "py/obj.h"
#include "py/qstr.h"

struct ks_print_t;

typedef uintptr_t ks_parse_node_t;
static_assert(sizeof(ks_parse_node_t) == sizeof(ks_obj_t), "a const_object child is an object in a node's place");

constexpr ks_parse_node_t KS_PARSE_NODE_NULL = 0;

// Leaf kinds: the low four bits of a leaf word (small integers only need bit 0).
enum : uintptr_t {
    KS_PARSE_NODE_SMALL_INT = 0x1,
    KS_PARSE_NODE_ID = 0x2,
    KS_PARSE_NODE_STRING = 0x6,
    KS_PARSE_NODE_TOKEN = 0xA,
};

struct ks_parse_node_struct_t {
    uint32_t source_line;
    uint32_t kind_num_nodes;    // rule id in bits 0-7, number of children in bits 8-31
    ks_parse_node_t nodes[];
};

// ---- tests and accessors -------------------------------------------------------------------
constexpr bool ks_parse_node_is_null(ks_parse_node_t pn) { return pn == KS_PARSE_NODE_NULL; }
constexpr bool ks_parse_node_is_leaf(ks_parse_node_t pn) { return (pn & 3) != 0; }
constexpr bool ks_parse_node_is_struct(ks_parse_node_t pn) { return pn != KS_PARSE_NODE_NULL && (pn & 3) == 0; }
constexpr bool ks_parse_node_is_small_int(ks_parse_node_t pn) { return (pn & 1) != 0; }
constexpr bool ks_parse_node_is_id(ks_parse_node_t pn) { return (pn & 0xF) == KS_PARSE_NODE_ID; }
constexpr bool ks_parse_node_is_string(ks_parse_node_t pn) { return (pn & 0xF) == KS_PARSE_NODE_STRING; }
constexpr bool ks_parse_node_is_token(ks_parse_node_t pn) { return (pn & 0xF) == KS_PARSE_NODE_TOKEN; }
constexpr bool ks_parse_node_is_token_kind(ks_parse_node_t pn, unsigned kind) {
    return pn == ((uintptr_t(kind) << 4) | KS_PARSE_NODE_TOKEN);
}

// The kind of a leaf that is not a small integer (ID, STRING or TOKEN) and its argument
// (the qstr or the token kind).
constexpr uintptr_t ks_parse_node_leaf_kind(ks_parse_node_t pn) { return pn & 0xF; }
constexpr uintptr_t ks_parse_node_leaf_arg(ks_parse_node_t pn) { return pn >> 4; }
constexpr ks_int_t ks_parse_node_leaf_small_int(ks_parse_node_t pn) { return ks_int_t(pn) >> 1; }

constexpr ks_parse_node_t ks_parse_node_new_leaf(uintptr_t kind, uintptr_t arg) { return kind | (arg << 4); }
constexpr ks_parse_node_t ks_parse_node_new_small_int(ks_int_t value) {
    return (ks_parse_node_t(value) << 1) | KS_PARSE_NODE_SMALL_INT;
}

inline ks_parse_node_struct_t *ks_parse_node_to_struct(ks_parse_node_t pn) {
    return reinterpret_cast<ks_parse_node_struct_t *>(pn);
}
constexpr unsigned ks_parse_node_struct_kind(const ks_parse_node_struct_t *pns) { return pns->kind_num_nodes & 0xFF; }
constexpr size_t ks_parse_node_struct_num_nodes(const ks_parse_node_struct_t *pns) { return pns->kind_num_nodes >> 8; }
inline bool ks_parse_node_is_struct_kind(ks_parse_node_t pn, unsigned rule_id) {
    return ks_parse_node_is_struct(pn) && ks_parse_node_struct_kind(ks_parse_node_to_struct(pn)) == rule_id;
}
// The object a const_object node holds.
inline ks_obj_t ks_parse_node_const_object(const ks_parse_node_struct_t *pns) { return ks_obj_t(pns->nodes[0]); }

// A compile-time constant: a small-integer or string leaf, the token leaf of ..., False,
// None or True, a const_object node, or () (an atom_paren node whose only child is null).
bool ks_parse_node_is_const(ks_parse_node_t pn);
// A constant whose object is false / true.
bool ks_parse_node_is_const_false(ks_parse_node_t pn);
bool ks_parse_node_is_const_true(ks_parse_node_t pn);
// The object of a constant node (see ks_parse_node_is_const).
ks_obj_t ks_parse_node_convert_to_obj(ks_parse_node_t pn);

// Treats one item and a list of items alike: for a structure node of `rule_id` its child
// count and array; for a null node 0; for anything else 1 with *nodes pointing at *pn.
size_t ks_parse_node_extract_list(ks_parse_node_t *pn, unsigned rule_id, ks_parse_node_t **nodes);

// ---- trees ------------------------------------------------------------------------------------
// Chunks of structure nodes. While a chunk is being carved `used` counts its handed-out
// bytes; once finished it is trimmed to that size and `next` links it into the tree's list.
struct ks_parse_chunk_t {
    size_t alloc;
    union {
        size_t used;
        ks_parse_chunk_t *next;
    } union_;
    uint8_t data[];
};

struct ks_parse_tree_t {
    ks_parse_node_t root;
    ks_parse_chunk_t *chunk;   // every chunk holding the tree's structure nodes
};

enum ks_parse_input_kind_t : uint8_t {
    KS_PARSE_SINGLE_INPUT = 0,   // one statement typed at the prompt
    KS_PARSE_FILE_INPUT = 1,     // a whole module
    KS_PARSE_EVAL_INPUT = 2,     // an expression for eval
};

// Parses the whole input of `lex`, which must stand on its first token (as ks_lexer_new
// leaves it). The parser owns the lexer from here on: it is freed when parsing ends, by a
// return or by an exception. Raises SyntaxError, IndentationError or MemoryError.
ks_parse_tree_t ks_parse(ks_lexer_t *lex, ks_parse_input_kind_t input_kind);
// Frees every chunk of the tree; the root is then no longer valid.
void ks_parse_tree_clear(ks_parse_tree_t *tree);
