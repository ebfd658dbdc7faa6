// The parser: a table-driven, backtracking recursive-descent parser over the grammar of
// py/grammar.h, with an explicit rule stack instead of recursion, so that deeply nested
// source costs heap memory and never native stack. Here: the packed grammar tables, the two
// stacks, node memory in chunks, tokens turned into leaves, the main loop over OR, AND and
// LIST rules, syntax errors, and the node helpers the compiler uses. What a completed rule
// becomes (simplifications, constant folding) is parse_fold.cpp.
//
// Backtracking is only ever over rules that have consumed no token: once an AND rule has
// matched an argument, a later mismatch is a syntax error at the current token. So the
// current token at any error is the furthest one read, which is what the message names.
#include "py/parse.h"

#include <string.h>

#include "py/malloc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/parse_internal.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// ---- the packed grammar tables -----------------------------------------------------------------
// rule_act_table: bits 0-3 the argument count (for LIST rules the form: 1 separated list,
// 2 one or more, 3 separated with optional trailing separator), bits 4-5 the kind, bit 6
// pass-through, bit 7 blank. rule_arg_combined_table: 16-bit arguments, bits 12-15 the
// argument kind, bits 0-11 the token kind or rule id. rule_arg_offset_table: a rule's first
// argument, less 256 for ids from 100 on (the table is too long for a byte otherwise).

enum : uint8_t {
    ACT_ARGS_MASK = 0x0F,
    ACT_KIND_MASK = 0x30,
    ACT_KIND_OR = 0x10,
    ACT_KIND_AND = 0x20,
    ACT_KIND_LIST = 0x30,
    ACT_PASS = 0x40,
    ACT_BLANK = 0x80,
};

enum : uint16_t {
    ARG_KIND_MASK = 0xF000,
    ARG_TOK = 0x1000,
    ARG_RULE = 0x2000,
    ARG_OPT_RULE = 0x3000,
    ARG_ARG_MASK = 0x0FFF,
};

constexpr unsigned RULE_OFFSET_HIGH_FROM = 100;  // ids from here on store offset - 256

namespace grammar {

constexpr uint8_t count(std::initializer_list<uint16_t> args) { return uint8_t(args.size()); }

// The act byte of each kind, given the number of arguments listed.
constexpr uint8_t act_AND(uint8_t n) { return ACT_KIND_AND | n; }
constexpr uint8_t act_OR(uint8_t n) { return ACT_KIND_OR | n; }
constexpr uint8_t act_LIST(uint8_t n) { return n == 2 ? ACT_KIND_LIST | 1 : 0xFF; }
constexpr uint8_t act_PLUS(uint8_t n) { return n == 1 ? ACT_KIND_LIST | 2 : 0xFF; }
constexpr uint8_t act_LIST_TRAIL(uint8_t n) { return n == 2 ? ACT_KIND_LIST | 3 : 0xFF; }
constexpr uint8_t act_NONE(uint8_t n) { return n == 0 ? 0 : 0xFF; }
constexpr uint8_t flag_0 = 0;
constexpr uint8_t flag_PASS = ACT_PASS;
constexpr uint8_t flag_BLANK = ACT_BLANK;

#define T(tok) uint16_t(ARG_TOK | unsigned(KS_TOKEN_##tok))
#define R(rule) uint16_t(ARG_RULE | unsigned(KS_RULE_##rule))
#define O(rule) uint16_t(ARG_OPT_RULE | unsigned(KS_RULE_##rule))

#define KS_GRAMMAR_ACT(name, kind, flags, ...) uint8_t(act_##kind(count({__VA_ARGS__})) | flag_##flags),
constexpr uint8_t rule_act_table[] = {KS_GRAMMAR(KS_GRAMMAR_ACT)};
#undef KS_GRAMMAR_ACT

#define KS_GRAMMAR_NARGS(name, kind, flags, ...) count({__VA_ARGS__}),
constexpr uint8_t rule_num_args[] = {KS_GRAMMAR(KS_GRAMMAR_NARGS)};
#undef KS_GRAMMAR_NARGS

#define KS_GRAMMAR_ARGS(name, kind, flags, ...) __VA_OPT__(__VA_ARGS__, )
constexpr uint16_t rule_arg_combined_table[] = {KS_GRAMMAR(KS_GRAMMAR_ARGS)};
#undef KS_GRAMMAR_ARGS

#undef T
#undef R
#undef O

struct offsets_t {
    uint8_t offset[KS_RULE_NUMBER_OF];
    bool fits;  // every offset fits its byte
};

constexpr offsets_t make_offsets() {
    offsets_t t{};
    t.fits = true;
    unsigned pos = 0;
    for (unsigned r = 0; r < KS_RULE_NUMBER_OF; r++) {
        unsigned stored = r >= RULE_OFFSET_HIGH_FROM ? pos - 256 : pos;
        t.fits = t.fits && stored < 256 && (r < RULE_OFFSET_HIGH_FROM || pos >= 256);
        t.offset[r] = uint8_t(stored);
        pos += rule_num_args[r];
    }
    return t;
}
constexpr offsets_t offsets = make_offsets();

constexpr bool every_act_valid() {
    for (uint8_t act : rule_act_table) {
        if (act == 0xFF) {
            return false;
        }
    }
    return true;
}

static_assert(sizeof(rule_act_table) == KS_RULE_NUMBER_OF, "one act byte a rule");
static_assert(sizeof(rule_arg_combined_table) / sizeof(uint16_t) == 452, "the grammar has 452 arguments");
static_assert(offsets.fits, "argument offsets must fit a byte (plus 256 from rule 100 on)");
static_assert(every_act_valid(), "LIST and LIST_TRAIL rules take item and separator, PLUS only the item");

}  // namespace grammar

static const uint16_t *rule_args(unsigned rule_id) {
    unsigned offset = grammar::offsets.offset[rule_id] + (rule_id >= RULE_OFFSET_HIGH_FROM ? 256 : 0);
    return &grammar::rule_arg_combined_table[offset];
}

// ---- stacks ------------------------------------------------------------------------------------

constexpr size_t RULE_STACK_INIT = 64;
constexpr size_t RESULT_STACK_INIT = 32;
constexpr size_t STACK_GROWTH = 16;
constexpr size_t CHUNK_MIN_BYTES = 16;

// An initial stack of up to `want` entries of `size` bytes, halving the request while the
// heap refuses it; null when even 2 entries cannot be had.
static void *alloc_stack(size_t want, size_t size, size_t *got) {
    for (size_t n = want; n >= 2; n /= 2) {
        void *p = m_malloc_maybe(n * size);
        if (p != nullptr) {
            *got = n;
            return p;
        }
    }
    return nullptr;
}

static void push_rule(ks_parser_t *parser, size_t src_line, unsigned rule_id, size_t arg_i) {
    if (parser->rule_stack_top == parser->rule_stack_alloc) {
        parser->rule_stack = m_renew(parser->rule_stack, parser->rule_stack_alloc + STACK_GROWTH);
        parser->rule_stack_alloc += STACK_GROWTH;
    }
    ks_rule_stack_t *frame = &parser->rule_stack[parser->rule_stack_top++];
    frame->src_line_and_rule = (src_line & KS_PARSE_SRC_LINE_MASK) | (size_t(rule_id) << 24);
    frame->arg_i = arg_i;
}

// A child rule starts at the current token's line.
static void push_rule_from_arg(ks_parser_t *parser, uint16_t arg) {
    push_rule(parser, parser->lexer->tok_line, arg & ARG_ARG_MASK, 0);
}

unsigned ks_parser_peek_rule(const ks_parser_t *parser, size_t pos) {
    if (pos >= parser->rule_stack_top) {
        return KS_RULE_NUMBER_OF;
    }
    return ks_parser_frame_rule(&parser->rule_stack[parser->rule_stack_top - 1 - pos]);
}

void ks_parser_drop_rules(ks_parser_t *parser, size_t n) { parser->rule_stack_top -= n; }

void ks_parser_push_result(ks_parser_t *parser, ks_parse_node_t pn) {
    if (parser->result_stack_top == parser->result_stack_alloc) {
        parser->result_stack = m_renew(parser->result_stack, parser->result_stack_alloc + STACK_GROWTH);
        parser->result_stack_alloc += STACK_GROWTH;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

ks_parse_node_t ks_parser_pop_result(ks_parser_t *parser) {
    KS_ASSERT(parser->result_stack_top > 0);
    return parser->result_stack[--parser->result_stack_top];
}

// ---- node memory ---------------------------------------------------------------------------------

static size_t chunk_head_bytes(void) { return offsetof(ks_parse_chunk_t, data); }

// Trims the current chunk to what it handed out and links it into the tree's list.
static void finish_chunk(ks_parser_t *parser) {
    ks_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk == nullptr) {
        return;
    }
    size_t used = chunk->union_.used;
    (void)m_realloc_maybe(chunk, chunk_head_bytes() + used, false);  // shrinking stays in place
    chunk->alloc = used;
    chunk->union_.next = parser->tree.chunk;
    parser->tree.chunk = chunk;
    parser->cur_chunk = nullptr;
}

// `num_bytes` (a multiple of the word size) from the current chunk. A chunk that is full is
// first grown in place by exactly the request, since nodes already carved must not move.
static void *parser_alloc(ks_parser_t *parser, size_t num_bytes) {
    ks_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        size_t grown = chunk->alloc + num_bytes;
        if (m_realloc_maybe(chunk, chunk_head_bytes() + grown, false) != nullptr) {
            chunk->alloc = grown;
        } else {
            finish_chunk(parser);
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        size_t alloc = num_bytes > CHUNK_MIN_BYTES ? num_bytes : CHUNK_MIN_BYTES;
        chunk = static_cast<ks_parse_chunk_t *>(m_malloc(chunk_head_bytes() + alloc));
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    void *p = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return p;
}

static size_t struct_bytes(size_t num_nodes) {
    return sizeof(ks_parse_node_struct_t) + num_nodes * sizeof(ks_parse_node_t);
}

void ks_parser_give_back(ks_parser_t *parser, ks_parse_node_t pn) {
    ks_parse_chunk_t *chunk = parser->cur_chunk;
    if (!ks_parse_node_is_struct(pn) || chunk == nullptr) {
        return;
    }
    ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
    size_t bytes = struct_bytes(ks_parse_node_struct_num_nodes(pns));
    if (reinterpret_cast<uint8_t *>(pns) + bytes == chunk->data + chunk->union_.used) {
        chunk->union_.used -= bytes;
    }
}

static ks_parse_node_struct_t *new_struct(ks_parser_t *parser, size_t src_line, unsigned rule_id, size_t num_nodes) {
    auto *pns = static_cast<ks_parse_node_struct_t *>(parser_alloc(parser, struct_bytes(num_nodes)));
    pns->source_line = uint32_t(src_line);
    pns->kind_num_nodes = uint32_t(rule_id | (num_nodes << 8));
    return pns;
}

void ks_parser_build_struct(ks_parser_t *parser, size_t src_line, unsigned rule_id, size_t num_nodes) {
    ks_parse_node_struct_t *pns = new_struct(parser, src_line, rule_id, num_nodes);
    for (size_t i = num_nodes; i > 0; i--) {
        pns->nodes[i - 1] = ks_parser_pop_result(parser);
    }
    ks_parser_push_result(parser, ks_parse_node_t(pns));
}

ks_parse_node_t ks_parser_node_from_obj(ks_parser_t *parser, size_t src_line, ks_obj_t obj) {
    if (ks_obj_is_small_int(obj)) {
        return ks_parse_node_t(obj);  // the same bits
    }
    ks_parse_node_struct_t *pns = new_struct(parser, src_line, KS_RULE_const_object, 1);
    pns->nodes[0] = ks_parse_node_t(obj);
    return ks_parse_node_t(pns);
}

static ks_parse_node_t const_object_node(ks_parser_t *parser, size_t src_line, ks_obj_t obj) {
    ks_parse_node_struct_t *pns = new_struct(parser, src_line, KS_RULE_const_object, 1);
    pns->nodes[0] = ks_parse_node_t(obj);
    return ks_parse_node_t(pns);
}

// ---- errors ----------------------------------------------------------------------------------------

void ks_parser_raise_at(ks_parser_t *parser, const ks_obj_type_t *type, ks_rom_error_text_t msg, size_t line) {
    ks_obj_t exc = ks_obj_new_exception_msg(type, msg);
    ks_obj_exception_add_traceback(exc, parser->lexer->source_name, line, 0);
    ks_raise_o(exc);
}

// The error named by the current token: the furthest one read.
[[noreturn]] static void raise_syntax_error(ks_parser_t *parser) {
    const ks_lexer_t *lex = parser->lexer;
    if (lex->tok_kind == KS_TOKEN_INDENT) {
        ks_parser_raise_at(parser, &ks_type_IndentationError, KS_ERROR_TEXT("unexpected indent"), lex->tok_line);
    }
    if (lex->tok_kind == KS_TOKEN_DEDENT_MISMATCH) {
        ks_parser_raise_at(parser, &ks_type_IndentationError,
                           KS_ERROR_TEXT("unindent doesn't match any outer indent level"), lex->tok_line);
    }
    ks_parser_raise_at(parser, &ks_type_SyntaxError, KS_ERROR_TEXT("invalid syntax"), lex->tok_line);
}

// ---- tokens to leaves --------------------------------------------------------------------------------

// A NAME: its identifier leaf, or, as an atom, the constant a const() assignment bound to it.
static ks_parse_node_t name_leaf(ks_parser_t *parser, unsigned rule_id) {
    ks_lexer_t *lex = parser->lexer;
    qstr id = qstr_from_strn(lex->vstr.buf, lex->vstr.len);
    if (rule_id == KS_RULE_atom && parser->consts.used != 0) {
        ks_map_elem_t *elem = ks_map_lookup(&parser->consts, KS_OBJ_NEW_QSTR(id), KS_MAP_LOOKUP);
        if (elem != nullptr) {
            return ks_parser_node_from_obj(parser, lex->tok_line, elem->value);
        }
    }
    return ks_parse_node_new_leaf(KS_PARSE_NODE_ID, id);
}

// Short texts are interned (names, keys and the like repeat); a long one becomes a string leaf
// only if it is interned already, else a str object.
constexpr size_t STRING_INTERN_MAX = 10;

static ks_parse_node_t string_leaf(ks_parser_t *parser) {
    ks_lexer_t *lex = parser->lexer;
    if (lex->vstr.len <= STRING_INTERN_MAX) {
        return ks_parse_node_new_leaf(KS_PARSE_NODE_STRING, qstr_from_strn(lex->vstr.buf, lex->vstr.len));
    }
    qstr q = qstr_find_strn(lex->vstr.buf, lex->vstr.len);
    if (q != 0) {
        return ks_parse_node_new_leaf(KS_PARSE_NODE_STRING, q);
    }
    ks_obj_t s = ks_obj_new_str_copy(&ks_type_str, reinterpret_cast<const uint8_t *>(lex->vstr.buf), lex->vstr.len);
    return const_object_node(parser, lex->tok_line, s);
}

static void push_result_token(ks_parser_t *parser, unsigned rule_id) {
    ks_lexer_t *lex = parser->lexer;
    ks_parse_node_t pn;
    switch (lex->tok_kind) {
        case KS_TOKEN_NAME:
            pn = name_leaf(parser, rule_id);
            break;
        case KS_TOKEN_INTEGER:
            pn = ks_parser_node_from_obj(parser, lex->tok_line,
                                         ks_parse_num_integer(lex->vstr.buf, lex->vstr.len, 0, lex));
            break;
        case KS_TOKEN_FLOAT_OR_IMAG:
            pn = const_object_node(parser, lex->tok_line,
                                   ks_parse_num_decimal(lex->vstr.buf, lex->vstr.len, true, false, lex));
            break;
        case KS_TOKEN_STRING:
            pn = string_leaf(parser);
            break;
        case KS_TOKEN_BYTES:
            pn = const_object_node(parser, lex->tok_line,
                                   ks_obj_new_bytes(reinterpret_cast<const uint8_t *>(lex->vstr.buf), lex->vstr.len));
            break;
        default:
            pn = ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    ks_parser_push_result(parser, pn);
}

// ---- the three kinds of rule ---------------------------------------------------------------------------
// Each is entered with the frame just popped (rule, next argument i, source line) and
// whether the child it pushed last has failed; each returns whether this rule failed.

struct frame_t {
    unsigned rule_id;
    size_t arg_i;
    size_t src_line;
};

static bool token_is(const ks_parser_t *parser, uint16_t arg) {
    return parser->lexer->tok_kind == (arg & ARG_ARG_MASK);
}

// The first argument that matches is the rule's result; no node is built.
static bool parse_or(ks_parser_t *parser, const frame_t &f, bool backtrack) {
    if (f.arg_i > 0 && !backtrack) {
        return false;  // the alternative pushed last matched
    }
    const uint16_t *args = rule_args(f.rule_id);
    size_t n = grammar::rule_act_table[f.rule_id] & ACT_ARGS_MASK;
    for (size_t i = f.arg_i; i < n; i++) {
        if ((args[i] & ARG_KIND_MASK) == ARG_TOK) {
            if (token_is(parser, args[i])) {
                push_result_token(parser, f.rule_id);
                ks_lexer_to_next(parser->lexer);
                return false;
            }
        } else {
            if (i + 1 < n) {
                push_rule(parser, f.src_line, f.rule_id, i + 1);  // to resume if this one fails
            }
            push_rule_from_arg(parser, args[i]);
            return false;
        }
    }
    return true;
}

// A module or eval input that only evaluates a constant (a docstring, a bare number)
// compiles to nothing; at the prompt the value is still printed.
static bool is_constant_statement(const ks_parser_t *parser, unsigned rule_id) {
    if (parser->input_kind == KS_PARSE_SINGLE_INPUT || rule_id != KS_RULE_expr_stmt ||
        ks_parser_peek_result(parser, 0) != KS_PARSE_NODE_NULL) {
        return false;
    }
    ks_parse_node_t pn = ks_parser_peek_result(parser, 1);
    return (ks_parse_node_is_leaf(pn) && !ks_parse_node_is_id(pn)) || ks_parse_node_is_struct_kind(pn, KS_RULE_const_object);
}

// Every argument matched: the node, its single present child, or a pass statement.
static void finish_and(ks_parser_t *parser, const frame_t &f) {
    if (is_constant_statement(parser, f.rule_id)) {
        ks_parser_pop_result(parser);
        ks_parser_pop_result(parser);
        ks_parser_push_rule_node(parser, f.src_line, KS_RULE_pass_stmt, 0);
        return;
    }
    // Rule arguments always left a child (maybe null); of the tokens only NAMEs did.
    const uint16_t *args = rule_args(f.rule_id);
    uint8_t act = grammar::rule_act_table[f.rule_id];
    size_t n = act & ACT_ARGS_MASK;
    // Count from the top of the stack downwards, matching arguments last to first.
    size_t num_children = 0, num_present = 0;
    for (size_t x = n; x > 0; x--) {
        uint16_t arg = args[x - 1];
        if ((arg & ARG_KIND_MASK) == ARG_TOK) {
            if ((arg & ARG_ARG_MASK) == KS_TOKEN_NAME) {
                num_children++;
                num_present++;
            }
        } else {
            num_present += ks_parser_peek_result(parser, num_children) != KS_PARSE_NODE_NULL;
            num_children++;
        }
    }
    if (num_present == 1 && (act & ACT_PASS)) {
        ks_parse_node_t present = KS_PARSE_NODE_NULL;
        for (size_t x = 0; x < num_children; x++) {
            ks_parse_node_t pn = ks_parser_pop_result(parser);
            if (pn != KS_PARSE_NODE_NULL) {
                present = pn;
            }
        }
        ks_parser_push_result(parser, present);
        return;
    }
    if (act & ACT_BLANK) {
        ks_parser_push_result(parser, KS_PARSE_NODE_NULL);
        num_children++;
    }
    ks_parser_push_rule_node(parser, f.src_line, f.rule_id, num_children);
}

static bool parse_and(ks_parser_t *parser, const frame_t &f, bool backtrack) {
    const uint16_t *args = rule_args(f.rule_id);
    size_t n = grammar::rule_act_table[f.rule_id] & ACT_ARGS_MASK;
    size_t i = f.arg_i;
    if (backtrack) {
        if ((args[i - 1] & ARG_KIND_MASK) == ARG_OPT_RULE) {
            ks_parser_push_result(parser, KS_PARSE_NODE_NULL);  // absent optional part
        } else if (i > 1) {
            raise_syntax_error(parser);  // tokens were consumed: no way back
        } else {
            return true;
        }
    }
    for (; i < n; i++) {
        uint16_t arg = args[i];
        if ((arg & ARG_KIND_MASK) == ARG_TOK) {
            if (!token_is(parser, arg)) {
                if (i > 0) {
                    raise_syntax_error(parser);
                }
                return true;
            }
            if ((arg & ARG_ARG_MASK) == KS_TOKEN_NAME) {
                push_result_token(parser, f.rule_id);
            }
            ks_lexer_to_next(parser->lexer);
        } else {
            push_rule(parser, f.src_line, f.rule_id, i + 1);
            push_rule_from_arg(parser, arg);
            return false;
        }
    }
    finish_and(parser, f);
    return false;
}

// Items at even argument positions, separators at odd ones (form 2 has items only).
static bool parse_list(ks_parser_t *parser, const frame_t &f, bool backtrack) {
    const uint16_t *args = rule_args(f.rule_id);
    size_t form = grammar::rule_act_table[f.rule_id] & ACT_ARGS_MASK;
    size_t i = f.arg_i;
    if (!backtrack) {
        for (;;) {
            bool is_separator = form != 2 && (i & 1);
            uint16_t arg = args[is_separator ? 1 : 0];
            if ((arg & ARG_KIND_MASK) != ARG_TOK) {
                push_rule(parser, f.src_line, f.rule_id, i + 1);
                push_rule_from_arg(parser, arg);
                return false;
            }
            i++;
            if (!token_is(parser, arg)) {
                break;  // as if a child had failed at position i - 1
            }
            if (!is_separator) {
                push_result_token(parser, f.rule_id);  // separators that are tokens leave no trace
            }
            ks_lexer_to_next(parser->lexer);
        }
    }
    if (i == 1) {
        return true;  // not even the first item
    }
    bool trailing_separator = false;
    if (form != 2 && (i & 1)) {
        // An item failed after a separator.
        if (form == 1) {
            raise_syntax_error(parser);
        }
        trailing_separator = true;
    }
    size_t count = i - 1;
    if ((form & 1) && (args[1] & ARG_KIND_MASK) == ARG_TOK) {
        count = (count + 1) / 2;  // token separators were not pushed
    }
    if (count != 1 || trailing_separator) {
        ks_parser_push_rule_node(parser, f.src_line, f.rule_id, count);
    }
    return false;
}

// ---- the main loop -------------------------------------------------------------------------------------

struct parse_cleanup_t {
    nlr_jump_callback_node_t node;  // first: the callback receives its address
    ks_lexer_t *lexer;
};

static void free_lexer(void *ctx) { ks_lexer_free(static_cast<parse_cleanup_t *>(ctx)->lexer); }

// Indexed by the input kind.
static const uint8_t start_rule[] = {KS_RULE_single_input, KS_RULE_file_input, KS_RULE_eval_input};
static_assert(KS_PARSE_SINGLE_INPUT == 0 && KS_PARSE_FILE_INPUT == 1 && KS_PARSE_EVAL_INPUT == 2);

static void parser_init(ks_parser_t *parser, ks_lexer_t *lex, ks_parse_input_kind_t input_kind) {
    memset(parser, 0, sizeof(*parser));
    parser->lexer = lex;
    parser->input_kind = input_kind;
    parser->rule_stack = static_cast<ks_rule_stack_t *>(
        alloc_stack(RULE_STACK_INIT, sizeof(ks_rule_stack_t), &parser->rule_stack_alloc));
    parser->result_stack = static_cast<ks_parse_node_t *>(
        alloc_stack(RESULT_STACK_INIT, sizeof(ks_parse_node_t), &parser->result_stack_alloc));
    if (parser->rule_stack == nullptr || parser->result_stack == nullptr) {
        ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("Unable to init parser"));
    }
    ks_map_init(&parser->consts, 0);
}

static void parser_run(ks_parser_t *parser) {
    bool backtrack = false;
    while (parser->rule_stack_top > 0) {
        const ks_rule_stack_t *top = &parser->rule_stack[--parser->rule_stack_top];
        frame_t f = {ks_parser_frame_rule(top), top->arg_i, top->src_line_and_rule & KS_PARSE_SRC_LINE_MASK};
        switch (grammar::rule_act_table[f.rule_id] & ACT_KIND_MASK) {
            case ACT_KIND_OR:
                backtrack = parse_or(parser, f, backtrack);
                break;
            case ACT_KIND_AND:
                backtrack = parse_and(parser, f, backtrack);
                break;
            default:
                backtrack = parse_list(parser, f, backtrack);
                break;
        }
    }
}

ks_parse_tree_t ks_parse(ks_lexer_t *lex, ks_parse_input_kind_t input_kind) {
    parse_cleanup_t cleanup;
    cleanup.lexer = lex;
    nlr_push_jump_callback(&cleanup.node, free_lexer);

    KS_ASSERT(input_kind <= KS_PARSE_EVAL_INPUT);
    ks_parser_t parser;
    parser_init(&parser, lex, input_kind);
    push_rule(&parser, lex->tok_line, start_rule[input_kind], 0);
    parser_run(&parser);
    finish_chunk(&parser);
    if (lex->tok_kind != KS_TOKEN_END || parser.result_stack_top != 1) {
        raise_syntax_error(&parser);
    }
    parser.tree.root = parser.result_stack[0];

    m_free(parser.rule_stack);
    m_free(parser.result_stack);
    ks_map_deinit(&parser.consts);
    nlr_pop_jump_callback(true);  // frees the lexer
    return parser.tree;
}

void ks_parse_tree_clear(ks_parse_tree_t *tree) {
    ks_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        ks_parse_chunk_t *next = chunk->union_.next;
        m_free(chunk);
        chunk = next;
    }
    tree->chunk = nullptr;
    tree->root = KS_PARSE_NODE_NULL;
}

// ---- node helpers for the compiler ----------------------------------------------------------------------

bool ks_parse_node_is_const(ks_parse_node_t pn) {
    if (ks_parse_node_is_small_int(pn) || ks_parse_node_is_string(pn)) {
        return true;
    }
    if (ks_parse_node_is_token(pn)) {
        uintptr_t tok = ks_parse_node_leaf_arg(pn);
        return tok == KS_TOKEN_ELLIPSIS || tok == KS_TOKEN_KW_FALSE || tok == KS_TOKEN_KW_NONE || tok == KS_TOKEN_KW_TRUE;
    }
    if (!ks_parse_node_is_struct(pn)) {
        return false;
    }
    const ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
    switch (ks_parse_node_struct_kind(pns)) {
        case KS_RULE_const_object:
            return true;
        case KS_RULE_atom_paren:
            return pns->nodes[0] == KS_PARSE_NODE_NULL;  // ()
        default:
            return false;
    }
}

ks_obj_t ks_parse_node_convert_to_obj(ks_parse_node_t pn) {
    KS_ASSERT(ks_parse_node_is_const(pn));
    if (ks_parse_node_is_small_int(pn)) {
        return ks_obj_t(pn);
    }
    if (ks_parse_node_is_string(pn)) {
        return KS_OBJ_NEW_QSTR(ks_parse_node_leaf_arg(pn));
    }
    if (ks_parse_node_is_token(pn)) {
        switch (ks_parse_node_leaf_arg(pn)) {
            case KS_TOKEN_ELLIPSIS: return ks_const_ellipsis;
            case KS_TOKEN_KW_FALSE: return ks_const_false;
            case KS_TOKEN_KW_NONE: return ks_const_none;
            default: return ks_const_true;
        }
    }
    const ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
    if (ks_parse_node_struct_kind(pns) == KS_RULE_const_object) {
        return ks_parse_node_const_object(pns);
    }
    return ks_const_empty_tuple;
}

bool ks_parse_node_is_const_false(ks_parse_node_t pn) {
    return ks_parse_node_is_const(pn) && !ks_obj_is_true(ks_parse_node_convert_to_obj(pn));
}

bool ks_parse_node_is_const_true(ks_parse_node_t pn) {
    return ks_parse_node_is_const(pn) && ks_obj_is_true(ks_parse_node_convert_to_obj(pn));
}

size_t ks_parse_node_extract_list(ks_parse_node_t *pn, unsigned rule_id, ks_parse_node_t **nodes) {
    if (ks_parse_node_is_null(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (ks_parse_node_is_struct_kind(*pn, rule_id)) {
        ks_parse_node_struct_t *pns = ks_parse_node_to_struct(*pn);
        *nodes = pns->nodes;
        return ks_parse_node_struct_num_nodes(pns);
    }
    *nodes = pn;
    return 1;
}
