// The grammar of the language: every rule with its id, kind, flags and arguments, in one
// list. The rule-id enumeration below, the parser's packed tables (parse.cpp) and the rule
// names of the debugging view (host/tree_view.cpp) are all expanded from KS_GRAMMAR, so they
// cannot drift apart.
//
// The compiler dispatches on ids 0..57 (each has a compile function) and inspects children
// by position; 58 is const_object, made only by constant folding; 59..175 appear only
// inside their parents. Never reorder rows: the ids are the row numbers.
//
// A row is X(name, kind, flags, arguments...):
//   kind   AND        every argument in order
//          OR         the first argument that matches
//          LIST       item (separator item)*                 arguments: item, separator
//          PLUS       item+                                  argument: item
//          LIST_TRAIL item (separator item)* [separator]     arguments: item, separator
//          NONE       no arguments (const_object)
//   flags  0, PASS (a match with a single present child stands for the rule: no node is
//          built) or BLANK (one null child is appended, a slot the compiler fills)
//   arguments  T(token) a token kind without KS_TOKEN_; R(rule) a rule; O(rule) an optional
//          rule, a null child when absent
// The consumer of the list defines T, R and O as it needs them.
#pragma once

#include <stdint.h>

#include "py/lexer.h"

// Describes the syntax as data: rows refer to tokens and to other rows, so a parse enters at
// file_input, single_input or eval_input, which no other row refers to, and descends until it
// reaches tokens. Operator precedence comes from the nesting alone, from or_test down to power. In
// a + b * c, arith_expr takes a as its first term, + as arith_op, and b * c as one term, because *
// is consumed inside term. The enumeration after the list numbers the same rows, and the
// assertions pin the numbers at the borders between groups of rows.
#define KS_GRAMMAR(X) \
    X(file_input, AND, PASS, O(file_input_2)) \
    X(file_input_2, PLUS, 0, R(file_input_3)) \
    X(decorated, AND, PASS, R(decorators), R(decorated_body)) \
    X(funcdef, AND, BLANK, T(KW_DEF), T(NAME), T(DEL_PAREN_OPEN), O(typedargslist), T(DEL_PAREN_CLOSE), \
      O(funcdefrettype), T(DEL_COLON), R(suite)) \
    X(simple_stmt_2, LIST_TRAIL, 0, R(small_stmt), T(DEL_SEMICOLON)) \
    X(expr_stmt, AND, 0, R(testlist_star_expr), O(expr_stmt_2)) \
    X(testlist_star_expr, LIST_TRAIL, 0, R(testlist_star_expr_2), T(DEL_COMMA)) \
    X(del_stmt, AND, 0, T(KW_DEL), R(exprlist)) \
    X(pass_stmt, AND, 0, T(KW_PASS)) \
    X(break_stmt, AND, 0, T(KW_BREAK)) \
    X(continue_stmt, AND, 0, T(KW_CONTINUE)) \
    X(return_stmt, AND, 0, T(KW_RETURN), O(testlist)) \
    X(yield_stmt, AND, 0, R(yield_expr)) \
    X(raise_stmt, AND, 0, T(KW_RAISE), O(raise_stmt_arg)) \
    X(import_name, AND, 0, T(KW_IMPORT), R(dotted_as_names)) \
    X(import_from, AND, 0, T(KW_FROM), R(import_from_2), T(KW_IMPORT), R(import_from_3)) \
    X(global_stmt, AND, 0, T(KW_GLOBAL), R(name_list)) \
    X(nonlocal_stmt, AND, 0, T(KW_NONLOCAL), R(name_list)) \
    X(assert_stmt, AND, 0, T(KW_ASSERT), R(test), O(assert_stmt_extra)) \
    X(async_stmt, AND, 0, T(KW_ASYNC), R(async_stmt_2)) \
    X(if_stmt, AND, 0, T(KW_IF), R(namedexpr_test), T(DEL_COLON), R(suite), O(if_stmt_elif_list), O(else_stmt)) \
    X(while_stmt, AND, 0, T(KW_WHILE), R(namedexpr_test), T(DEL_COLON), R(suite), O(else_stmt)) \
    X(for_stmt, AND, 0, T(KW_FOR), R(exprlist), T(KW_IN), R(testlist), T(DEL_COLON), R(suite), O(else_stmt)) \
    X(try_stmt, AND, 0, T(KW_TRY), T(DEL_COLON), R(suite), R(try_stmt_2)) \
    X(with_stmt, AND, 0, T(KW_WITH), R(with_stmt_list), T(DEL_COLON), R(suite)) \
    X(suite_block_stmts, PLUS, 0, R(stmt)) \
    X(namedexpr_test, AND, PASS, R(test), O(namedexpr_test_2)) \
    X(test_if_expr, AND, PASS, R(or_test), O(test_if_else)) \
    X(lambdef, AND, BLANK, T(KW_LAMBDA), O(varargslist), T(DEL_COLON), R(test)) \
    X(lambdef_nocond, AND, BLANK, T(KW_LAMBDA), O(varargslist), T(DEL_COLON), R(test_nocond)) \
    X(or_test, LIST, 0, R(and_test), T(KW_OR)) \
    X(and_test, LIST, 0, R(not_test), T(KW_AND)) \
    X(not_test_2, AND, 0, T(KW_NOT), R(not_test)) \
    X(comparison, LIST, 0, R(expr), R(comp_op)) \
    X(star_expr, AND, 0, T(OP_STAR), R(expr)) \
    X(expr, LIST, 0, R(xor_expr), T(OP_PIPE)) \
    X(xor_expr, LIST, 0, R(and_expr), T(OP_CARET)) \
    X(and_expr, LIST, 0, R(shift_expr), T(OP_AMPERSAND)) \
    X(shift_expr, LIST, 0, R(arith_expr), R(shift_op)) \
    X(arith_expr, LIST, 0, R(term), R(arith_op)) \
    X(term, LIST, 0, R(factor), R(term_op)) \
    X(factor_2, AND, PASS, R(factor_op), R(factor)) \
    X(power, AND, PASS, R(atom_expr), O(power_dbl_star)) \
    X(atom_expr_await, AND, 0, T(KW_AWAIT), R(atom), O(atom_expr_trailers)) \
    X(atom_expr_normal, AND, PASS, R(atom), O(atom_expr_trailers)) \
    X(atom_paren, AND, 0, T(DEL_PAREN_OPEN), O(atom_2b), T(DEL_PAREN_CLOSE)) \
    X(atom_bracket, AND, 0, T(DEL_BRACKET_OPEN), O(testlist_comp), T(DEL_BRACKET_CLOSE)) \
    X(atom_brace, AND, 0, T(DEL_BRACE_OPEN), O(dictorsetmaker), T(DEL_BRACE_CLOSE)) \
    X(trailer_paren, AND, 0, T(DEL_PAREN_OPEN), O(arglist), T(DEL_PAREN_CLOSE)) \
    X(trailer_bracket, AND, 0, T(DEL_BRACKET_OPEN), R(subscriptlist), T(DEL_BRACKET_CLOSE)) \
    X(trailer_period, AND, 0, T(DEL_PERIOD), T(NAME)) \
    X(subscriptlist, LIST_TRAIL, 0, R(subscript), T(DEL_COMMA)) \
    X(subscript_2, AND, PASS, R(test), O(subscript_3)) \
    X(subscript_3, AND, 0, T(DEL_COLON), O(subscript_3b)) \
    X(testlist, LIST_TRAIL, 0, R(test), T(DEL_COMMA)) \
    X(dictorsetmaker_item, AND, PASS, R(test), O(generic_colon_test)) \
    X(classdef, AND, BLANK, T(KW_CLASS), T(NAME), O(classdef_2), T(DEL_COLON), R(suite)) \
    X(yield_expr, AND, 0, T(KW_YIELD), O(yield_arg)) \
    X(const_object, NONE, 0) \
    X(generic_colon_test, AND, PASS, T(DEL_COLON), R(test)) \
    X(generic_equal_test, AND, PASS, T(DEL_EQUAL), R(test)) \
    X(single_input, OR, 0, T(NEWLINE), R(simple_stmt), R(compound_stmt)) \
    X(file_input_3, OR, 0, T(NEWLINE), R(stmt)) \
    X(eval_input, AND, PASS, R(testlist), O(eval_input_2)) \
    X(eval_input_2, AND, 0, T(NEWLINE)) \
    X(decorator, AND, 0, T(OP_AT), R(dotted_name), O(trailer_paren), T(NEWLINE)) \
    X(decorators, PLUS, 0, R(decorator)) \
    X(decorated_body, OR, 0, R(classdef), R(funcdef), R(async_funcdef)) \
    X(async_funcdef, AND, 0, T(KW_ASYNC), R(funcdef)) \
    X(funcdefrettype, AND, PASS, T(DEL_MINUS_MORE), R(test)) \
    X(typedargslist, LIST_TRAIL, 0, R(typedargslist_item), T(DEL_COMMA)) \
    X(typedargslist_item, OR, 0, R(typedargslist_name), R(typedargslist_star), R(typedargslist_dbl_star)) \
    X(typedargslist_name, AND, PASS, T(NAME), O(generic_colon_test), O(generic_equal_test)) \
    X(typedargslist_star, AND, 0, T(OP_STAR), O(tfpdef)) \
    X(typedargslist_dbl_star, AND, 0, T(OP_DBL_STAR), T(NAME), O(generic_colon_test)) \
    X(tfpdef, AND, 0, T(NAME), O(generic_colon_test)) \
    X(varargslist, LIST_TRAIL, 0, R(varargslist_item), T(DEL_COMMA)) \
    X(varargslist_item, OR, 0, R(varargslist_name), R(varargslist_star), R(varargslist_dbl_star)) \
    X(varargslist_name, AND, PASS, T(NAME), O(generic_equal_test)) \
    X(varargslist_star, AND, 0, T(OP_STAR), O(vfpdef)) \
    X(varargslist_dbl_star, AND, 0, T(OP_DBL_STAR), T(NAME)) \
    X(vfpdef, AND, PASS, T(NAME)) \
    X(stmt, OR, 0, R(compound_stmt), R(simple_stmt)) \
    X(simple_stmt, AND, PASS, R(simple_stmt_2), T(NEWLINE)) \
    X(small_stmt, OR, 0, R(del_stmt), R(pass_stmt), R(flow_stmt), R(import_stmt), R(global_stmt), \
      R(nonlocal_stmt), R(assert_stmt), R(expr_stmt)) \
    X(expr_stmt_2, OR, 0, R(annassign), R(expr_stmt_augassign), R(expr_stmt_assign_list)) \
    X(expr_stmt_augassign, AND, PASS, R(augassign), R(expr_stmt_6)) \
    X(expr_stmt_assign_list, PLUS, 0, R(expr_stmt_assign)) \
    X(expr_stmt_assign, AND, PASS, T(DEL_EQUAL), R(expr_stmt_6)) \
    X(expr_stmt_6, OR, 0, R(yield_expr), R(testlist_star_expr)) \
    X(testlist_star_expr_2, OR, 0, R(star_expr), R(test)) \
    X(annassign, AND, 0, T(DEL_COLON), R(test), O(expr_stmt_assign)) \
    X(augassign, OR, 0, T(DEL_PLUS_EQUAL), T(DEL_MINUS_EQUAL), T(DEL_STAR_EQUAL), T(DEL_AT_EQUAL), \
      T(DEL_SLASH_EQUAL), T(DEL_PERCENT_EQUAL), T(DEL_AMPERSAND_EQUAL), T(DEL_PIPE_EQUAL), T(DEL_CARET_EQUAL), \
      T(DEL_DBL_LESS_EQUAL), T(DEL_DBL_MORE_EQUAL), T(DEL_DBL_STAR_EQUAL), T(DEL_DBL_SLASH_EQUAL)) \
    X(flow_stmt, OR, 0, R(break_stmt), R(continue_stmt), R(return_stmt), R(raise_stmt), R(yield_stmt)) \
    X(raise_stmt_arg, AND, PASS, R(test), O(raise_stmt_from)) \
    X(raise_stmt_from, AND, PASS, T(KW_FROM), R(test)) \
    X(import_stmt, OR, 0, R(import_name), R(import_from)) \
    X(import_from_2, OR, 0, R(dotted_name), R(import_from_2b)) \
    X(import_from_2b, AND, PASS, R(one_or_more_period_or_ellipsis), O(dotted_name)) \
    X(import_from_3, OR, 0, T(OP_STAR), R(import_as_names_paren), R(import_as_names)) \
    X(import_as_names_paren, AND, PASS, T(DEL_PAREN_OPEN), R(import_as_names), T(DEL_PAREN_CLOSE)) \
    X(one_or_more_period_or_ellipsis, PLUS, 0, R(period_or_ellipsis)) \
    X(period_or_ellipsis, OR, 0, T(DEL_PERIOD), T(ELLIPSIS)) \
    X(import_as_name, AND, 0, T(NAME), O(as_name)) \
    X(dotted_as_name, AND, PASS, R(dotted_name), O(as_name)) \
    X(as_name, AND, PASS, T(KW_AS), T(NAME)) \
    X(import_as_names, LIST_TRAIL, 0, R(import_as_name), T(DEL_COMMA)) \
    X(dotted_as_names, LIST, 0, R(dotted_as_name), T(DEL_COMMA)) \
    X(dotted_name, LIST, 0, T(NAME), T(DEL_PERIOD)) \
    X(name_list, LIST, 0, T(NAME), T(DEL_COMMA)) \
    X(assert_stmt_extra, AND, PASS, T(DEL_COMMA), R(test)) \
    X(compound_stmt, OR, 0, R(if_stmt), R(while_stmt), R(for_stmt), R(try_stmt), R(with_stmt), R(funcdef), \
      R(classdef), R(decorated), R(async_stmt)) \
    X(async_stmt_2, OR, 0, R(funcdef), R(with_stmt), R(for_stmt)) \
    X(if_stmt_elif_list, PLUS, 0, R(if_stmt_elif)) \
    X(if_stmt_elif, AND, 0, T(KW_ELIF), R(namedexpr_test), T(DEL_COLON), R(suite)) \
    X(try_stmt_2, OR, 0, R(try_stmt_except_and_more), R(try_stmt_finally)) \
    X(try_stmt_except_and_more, AND, PASS, R(try_stmt_except_list), O(else_stmt), O(try_stmt_finally)) \
    X(try_stmt_except, AND, 0, T(KW_EXCEPT), O(try_stmt_as_name), T(DEL_COLON), R(suite)) \
    X(try_stmt_as_name, AND, PASS, R(test), O(as_name)) \
    X(try_stmt_except_list, PLUS, 0, R(try_stmt_except)) \
    X(try_stmt_finally, AND, 0, T(KW_FINALLY), T(DEL_COLON), R(suite)) \
    X(else_stmt, AND, PASS, T(KW_ELSE), T(DEL_COLON), R(suite)) \
    X(with_stmt_list, LIST, 0, R(with_item), T(DEL_COMMA)) \
    X(with_item, AND, PASS, R(test), O(with_item_as)) \
    X(with_item_as, AND, PASS, T(KW_AS), R(expr)) \
    X(suite, OR, 0, R(suite_block), R(simple_stmt)) \
    X(suite_block, AND, PASS, T(NEWLINE), T(INDENT), R(suite_block_stmts), T(DEDENT)) \
    X(namedexpr_test_2, AND, PASS, T(OP_ASSIGN), R(test)) \
    X(test, OR, 0, R(lambdef), R(test_if_expr)) \
    X(test_if_else, AND, 0, T(KW_IF), R(or_test), T(KW_ELSE), R(test)) \
    X(test_nocond, OR, 0, R(lambdef_nocond), R(or_test)) \
    X(not_test, OR, 0, R(not_test_2), R(comparison)) \
    X(comp_op, OR, 0, T(OP_LESS), T(OP_MORE), T(OP_DBL_EQUAL), T(OP_LESS_EQUAL), T(OP_MORE_EQUAL), \
      T(OP_NOT_EQUAL), T(KW_IN), R(comp_op_not_in), R(comp_op_is)) \
    X(comp_op_not_in, AND, 0, T(KW_NOT), T(KW_IN)) \
    X(comp_op_is, AND, 0, T(KW_IS), O(comp_op_is_not)) \
    X(comp_op_is_not, AND, 0, T(KW_NOT)) \
    X(shift_op, OR, 0, T(OP_DBL_LESS), T(OP_DBL_MORE)) \
    X(arith_op, OR, 0, T(OP_PLUS), T(OP_MINUS)) \
    X(term_op, OR, 0, T(OP_STAR), T(OP_AT), T(OP_SLASH), T(OP_PERCENT), T(OP_DBL_SLASH)) \
    X(factor, OR, 0, R(factor_2), R(power)) \
    X(factor_op, OR, 0, T(OP_PLUS), T(OP_MINUS), T(OP_TILDE)) \
    X(atom_expr, OR, 0, R(atom_expr_await), R(atom_expr_normal)) \
    X(atom_expr_trailers, PLUS, 0, R(trailer)) \
    X(power_dbl_star, AND, PASS, T(OP_DBL_STAR), R(factor)) \
    X(atom, OR, 0, T(NAME), T(INTEGER), T(FLOAT_OR_IMAG), T(STRING), T(BYTES), T(ELLIPSIS), T(KW_NONE), \
      T(KW_TRUE), T(KW_FALSE), R(atom_paren), R(atom_bracket), R(atom_brace)) \
    X(atom_2b, OR, 0, R(yield_expr), R(testlist_comp)) \
    X(testlist_comp, AND, PASS, R(testlist_comp_2), O(testlist_comp_3)) \
    X(testlist_comp_2, OR, 0, R(star_expr), R(namedexpr_test)) \
    X(testlist_comp_3, OR, 0, R(comp_for), R(testlist_comp_3b)) \
    X(testlist_comp_3b, AND, PASS, T(DEL_COMMA), O(testlist_comp_3c)) \
    X(testlist_comp_3c, LIST_TRAIL, 0, R(testlist_comp_2), T(DEL_COMMA)) \
    X(trailer, OR, 0, R(trailer_paren), R(trailer_bracket), R(trailer_period)) \
    X(subscript, OR, 0, R(subscript_3), R(subscript_2)) \
    X(subscript_3b, OR, 0, R(subscript_3c), R(subscript_3d)) \
    X(subscript_3c, AND, 0, T(DEL_COLON), O(test)) \
    X(subscript_3d, AND, PASS, R(test), O(sliceop)) \
    X(sliceop, AND, 0, T(DEL_COLON), O(test)) \
    X(exprlist, LIST_TRAIL, 0, R(exprlist_2), T(DEL_COMMA)) \
    X(exprlist_2, OR, 0, R(star_expr), R(expr)) \
    X(dictorsetmaker, AND, PASS, R(dictorsetmaker_item), O(dictorsetmaker_tail)) \
    X(dictorsetmaker_tail, OR, 0, R(comp_for), R(dictorsetmaker_list)) \
    X(dictorsetmaker_list, AND, 0, T(DEL_COMMA), O(dictorsetmaker_list2)) \
    X(dictorsetmaker_list2, LIST_TRAIL, 0, R(dictorsetmaker_item), T(DEL_COMMA)) \
    X(classdef_2, AND, PASS, T(DEL_PAREN_OPEN), O(arglist), T(DEL_PAREN_CLOSE)) \
    X(arglist, LIST_TRAIL, 0, R(arglist_2), T(DEL_COMMA)) \
    X(arglist_2, OR, 0, R(arglist_star), R(arglist_dbl_star), R(argument)) \
    X(arglist_star, AND, 0, T(OP_STAR), R(test)) \
    X(arglist_dbl_star, AND, 0, T(OP_DBL_STAR), R(test)) \
    X(argument, AND, PASS, R(test), O(argument_2)) \
    X(argument_2, OR, 0, R(comp_for), R(generic_equal_test), R(argument_3)) \
    X(argument_3, AND, 0, T(OP_ASSIGN), R(test)) \
    X(comp_iter, OR, 0, R(comp_for), R(comp_if)) \
    X(comp_for, AND, BLANK, T(KW_FOR), R(exprlist), T(KW_IN), R(or_test), O(comp_iter)) \
    X(comp_if, AND, 0, T(KW_IF), R(test_nocond), O(comp_iter)) \
    X(yield_arg, OR, 0, R(yield_arg_from), R(testlist)) \
    X(yield_arg_from, AND, 0, T(KW_FROM), R(test))

// Rule ids: KS_RULE_<name>, the row number in KS_GRAMMAR.
#define KS_GRAMMAR_RULE_ID(name, kind, flags, ...) KS_RULE_##name,
// The fixed one-byte type lets a rule id be stored in a single byte, and it also bounds the
// grammar: the closing count must fit too, so 255 rows is the limit and one more would not
// compile. The enumeration is unscoped, so the KS_RULE_ names are visible wherever this header is
// included and convert to plain integers, as KS_RULE_COMPILED_LAST relies on. A value read back
// from a byte may lie outside the rules, so compare it with KS_RULE_NUMBER_OF before using it as a
// table index.
enum ks_rule_id_t : uint8_t {
    // Each row shrinks to its name and a comma; the kind, flags and arguments are dropped
    // unexpanded, which is why T, R and O need no definition here. With no explicit values the
    // numbers follow the rows from zero: file_input is 0, file_input_2 is 1, decorated is 2 and
    // funcdef is 3. The comma after the last row lets KS_RULE_NUMBER_OF follow directly, and it
    // takes the next number, which equals the count of rows. The const_object row passes nothing
    // for the variadic part, which C++20 permits.
    KS_GRAMMAR(KS_GRAMMAR_RULE_ID)
    KS_RULE_NUMBER_OF,
};
#undef KS_GRAMMAR_RULE_ID

// The last id that has a compile function of its own.
constexpr unsigned KS_RULE_COMPILED_LAST = KS_RULE_yield_expr;

// Pins the border between the rules with compile functions, the folded constant and the inner
// rules. A row inserted after funcdef would push yield_expr from 57 to 58 and stop the build here,
// before code that relies on the ranges could read a wrong id. KS_RULE_COMPILED_LAST is defined by
// name and would move silently with such a row, so the literal numbers are what hold it in place.
// Swapping two rows inside the first group, say if_stmt and while_stmt, leaves all three numbers
// unchanged, so that order must be kept by hand.
static_assert(KS_RULE_yield_expr == 57 && KS_RULE_const_object == 58 && KS_RULE_generic_colon_test == 59);
// Splits the inner rules in two, so that changes which cancel out are still noticed. If a row were
// added between generic_equal_test and import_as_names_paren and another removed after it,
// yield_arg_from would stay at 175 and the total would not change, but import_as_names_paren would
// move to 101 and fail here. The second number pins the last row. When the grammar changes on
// purpose, renumber these together with the id ranges given at the top of the header and whatever
// depends on them.
static_assert(KS_RULE_import_as_names_paren == 100 && KS_RULE_yield_arg_from == 175);
// Ids start at zero, so the count is one more than the last id, 175. This is the check that
// catches a row appended after yield_arg_from: the ids before it keep their numbers and the two
// assertions above still hold, but the count becomes 177. Such a row also needs a backslash added
// to the yield_arg_from line, which now ends the macro. The count is an exclusive bound and not a
// rule itself, so a table with one entry per rule has exactly this many entries and is indexed by
// ids below it.
static_assert(KS_RULE_NUMBER_OF == 176, "the grammar has 176 rules");

// The rule's name as the grammar gives it ("expr_stmt"), for debugging views; "?" for a
// number that is not a rule.
const char *ks_rule_name(unsigned rule_id);
