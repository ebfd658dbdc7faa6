// Definitions: def, async def, lambda, class and decorators in the enclosing unit (the
// defaults, the cells a closure captures, the function or class object), the parameters a
// new unit declares in its scope pass, and the call that runs a comprehension's unit.
//
// A unit's scope is stored in its node's blank child during the scope pass, so later passes
// find the same scope. Default values are compiled in the enclosing unit and may contain
// lambdas that define units of their own: the parameter state is saved around them.
#include "py/compile_internal.h"

namespace {

// ---- defaults ---------------------------------------------------------------------------------------

// The parts of one parameter node: its name and default (either may be null).
struct param_parts_t {
    ks_parse_node_t name;
    ks_parse_node_t default_value;
};

param_parts_t named_param_parts(ks_parse_node_t pn) {
    if (ks_parse_node_is_id(pn)) {
        return {pn, KS_PARSE_NODE_NULL};
    }
    ks_parse_node_t *nodes = pn_nodes(pn);
    if (ks_parse_node_is_struct_kind(pn, KS_RULE_typedargslist_name)) {
        return {nodes[0], nodes[2]};  // name, annotation, default
    }
    return {nodes[0], nodes[1]};  // varargslist_name: name, default
}

// One parameter's default in the enclosing unit: positional defaults stay on the stack for
// a tuple; keyword-only ones go into a dict, started (after the tuple, or null) at the first.
void compile_param_default(compiler_t *comp, ks_parse_node_t pn) {
    emit_t *e = comp->emit;
    if (ks_parse_node_is_struct_kind(pn, KS_RULE_typedargslist_star) || ks_parse_node_is_struct_kind(pn, KS_RULE_varargslist_star)) {
        comp->have_star = true;
        return;
    }
    if (ks_parse_node_is_struct_kind(pn, KS_RULE_typedargslist_dbl_star) ||
        ks_parse_node_is_struct_kind(pn, KS_RULE_varargslist_dbl_star)) {
        return;
    }
    param_parts_t p = named_param_parts(pn);
    if (ks_parse_node_is_null(p.default_value)) {
        if (!comp->have_star && comp->num_default_params != 0) {
            compile_syntax_error(comp, pn, KS_ERROR_TEXT("non-default argument follows default argument"));
        }
        return;
    }
    if (!comp->have_star) {
        comp->num_default_params++;
        compile_node(comp, p.default_value);
        return;
    }
    if (++comp->num_dict_params == 1) {
        if (comp->num_default_params > 0) {
            ks_emit_bc_build(e, comp->num_default_params, KS_EMIT_BUILD_TUPLE);
        } else {
            ks_emit_bc_load_null(e);
        }
        ks_emit_bc_build(e, 0, KS_EMIT_BUILD_MAP);
    }
    compile_node(comp, p.default_value);
    ks_emit_bc_load_const_str(e, pn_qstr(p.name));
    ks_emit_bc_store_map(e);
}

// The function or closure object for `scope`, its defaults already on the stack. A closure
// receives the cells of the names it shares with this unit, in this unit's order.
void close_over_variables_etc(compiler_t *comp, scope_t *this_scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (n_kw_defaults > 0) {
        this_scope->scope_flags |= KS_SCOPE_FLAG_DEFKWARGS;
    }
    this_scope->num_def_pos_args = uint16_t(n_pos_defaults);

    size_t n_free = 0;
    scope_t *cur = comp->scope_cur;
    if (cur->kind != SCOPE_MODULE) {
        for (size_t i = 0; i < cur->id_info_len; i++) {
            const id_info_t *id = &cur->id_info[i];
            if (id->kind != ID_INFO_KIND_CELL && id->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < this_scope->id_info_len; j++) {
                const id_info_t *id2 = &this_scope->id_info[j];
                if (id2->kind == ID_INFO_KIND_FREE && id2->qst == id->qst) {
                    ks_emit_bc_load_local(comp->emit, id->qst, id->local_num, KS_EMIT_IDOP_LOCAL_FAST);
                    n_free++;
                }
            }
        }
    }
    if (n_free == 0) {
        ks_emit_bc_make_function(comp->emit, this_scope, n_pos_defaults, n_kw_defaults);
    } else {
        ks_emit_bc_make_closure(comp->emit, this_scope, n_free, n_pos_defaults, n_kw_defaults);
    }
}

// Defaults, then the function object, for a def or lambda of `scope`.
void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, ks_parse_node_t pn_params, unsigned list_rule) {
    bool orig_have_star = comp->have_star;
    size_t orig_num_dict_params = comp->num_dict_params;
    size_t orig_num_default_params = comp->num_default_params;

    comp->have_star = false;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    apply_to_single_or_list(comp, pn_params, list_rule, compile_param_default);
    if (comp->compile_error == KS_OBJ_NULL) {
        if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
            ks_emit_bc_build(comp->emit, comp->num_default_params, KS_EMIT_BUILD_TUPLE);
            ks_emit_bc_load_null(comp->emit);  // no keyword-only defaults
        }
        close_over_variables_etc(comp, scope, comp->num_default_params, comp->num_dict_params);
    }

    comp->have_star = orig_have_star;
    comp->num_dict_params = orig_num_dict_params;
    comp->num_default_params = orig_num_default_params;
}

// ---- parameters, in the new unit's scope pass -------------------------------------------------------------

struct param_rules_t {
    unsigned list, name, star, dbl_star;
};
constexpr param_rules_t funcdef_param_rules = {KS_RULE_typedargslist, KS_RULE_typedargslist_name,
                                               KS_RULE_typedargslist_star, KS_RULE_typedargslist_dbl_star};
constexpr param_rules_t lambda_param_rules = {KS_RULE_varargslist, KS_RULE_varargslist_name,
                                              KS_RULE_varargslist_star, KS_RULE_varargslist_dbl_star};

// The name of `*args` (a leaf, or a tfpdef with an annotation), or 0 for a bare `*`.
qstr star_param_name(ks_parse_node_t pn_star) {
    ks_parse_node_t pn = pn_nodes(pn_star)[0];
    if (ks_parse_node_is_null(pn)) {
        return 0;
    }
    return pn_qstr(ks_parse_node_is_id(pn) ? pn : pn_nodes(pn)[0]);
}

void compile_scope_param(compiler_t *comp, ks_parse_node_t pn) {
    scope_t *scope = comp->scope_cur;
    const param_rules_t &rules = scope->kind == SCOPE_LAMBDA ? lambda_param_rules : funcdef_param_rules;
    if (scope->scope_flags & KS_SCOPE_FLAG_VARKEYWORDS) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));  // nothing follows **kwargs
        return;
    }
    qstr name = 0;
    uint8_t flags = ID_FLAG_IS_PARAM;
    if (ks_parse_node_is_id(pn) || ks_parse_node_is_struct_kind(pn, rules.name)) {
        name = pn_qstr(named_param_parts(pn).name);
        if (comp->have_star) {
            scope->num_kwonly_args++;
        } else {
            scope->num_pos_args++;
        }
    } else if (ks_parse_node_is_struct_kind(pn, rules.star)) {
        if (comp->have_star) {
            compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));
            return;
        }
        comp->have_star = true;
        name = star_param_name(pn);
        if (name != 0) {
            scope->scope_flags |= KS_SCOPE_FLAG_VARARGS;
            flags = ID_FLAG_IS_PARAM | ID_FLAG_IS_STAR_PARAM;
        }
    } else {
        name = pn_qstr(pn_nodes(pn)[0]);  // **kwargs
        scope->scope_flags |= KS_SCOPE_FLAG_VARKEYWORDS;
        flags = ID_FLAG_IS_PARAM | ID_FLAG_IS_DBL_STAR_PARAM;
    }
    if (name == 0) {
        return;
    }
    id_info_t *id = scope_find_or_add_id(scope, name, ID_INFO_KIND_UNDECIDED);
    if (id->kind != ID_INFO_KIND_UNDECIDED) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("argument name reused"));
        return;
    }
    id->kind = ID_INFO_KIND_LOCAL;
    id->flags = flags;
}

// ---- functions and classes -------------------------------------------------------------------------------

// funcdef children: name, parameters, return annotation, body, the scope slot.
scope_t *compile_funcdef_helper(compiler_t *comp, ks_parse_node_struct_t *pns, uint16_t emit_options) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_FUNCTION, ks_parse_node_t(pns), pn_qstr(pns->nodes[0]), emit_options);
        pns->nodes[4] = ks_parse_node_t(s);
    }
    scope_t *fscope = reinterpret_cast<scope_t *>(pns->nodes[4]);
    compile_funcdef_lambdef(comp, fscope, pns->nodes[1], KS_RULE_typedargslist);
    return fscope;
}

// classdef children: name, bases (an arglist, one argument, or an empty classdef_2 for
// `()`), body, the scope slot. The class builder is called with the body's function, the
// name and the bases as in a call.
scope_t *compile_classdef_helper(compiler_t *comp, ks_parse_node_struct_t *pns, uint16_t emit_options) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_CLASS, ks_parse_node_t(pns), pn_qstr(pns->nodes[0]), emit_options);
        pns->nodes[3] = ks_parse_node_t(s);
    }
    scope_t *cscope = reinterpret_cast<scope_t *>(pns->nodes[3]);
    ks_emit_bc_load_build_class(comp->emit);
    close_over_variables_etc(comp, cscope, 0, 0);
    ks_emit_bc_load_const_str(comp->emit, cscope->simple_name);
    ks_parse_node_t bases = pns->nodes[1];
    if (ks_parse_node_is_struct_kind(bases, KS_RULE_classdef_2)) {
        bases = KS_PARSE_NODE_NULL;
    }
    compile_trailer_paren_helper(comp, bases, false, 2);
    return cscope;
}

void mark_async(scope_t *fscope) { fscope->scope_flags |= KS_SCOPE_FLAG_GENERATOR | KS_SCOPE_FLAG_ASYNC; }

// @kestrel.bytecode only names the emitter there is; other @kestrel decorators are refused.
// Returns whether the decorator was one of these.
bool compile_built_in_decorator(compiler_t *comp, size_t name_len, ks_parse_node_t *name_nodes, uint16_t *emit_options) {
    if (pn_qstr(name_nodes[0]) != KS_QSTR_kestrel) {
        return false;
    }
    if (name_len != 2 || pn_qstr(name_nodes[1]) != KS_QSTR_bytecode) {
        compile_syntax_error(comp, name_nodes[name_len > 1 ? 1 : 0], KS_ERROR_TEXT("invalid kestrel decorator"));
        return true;
    }
    *emit_options = KS_EMIT_OPT_BYTECODE;
    return true;
}

}  // namespace

void compile_scope_params(compiler_t *comp, scope_t *scope) {
    ks_parse_node_struct_t *pns = ks_parse_node_to_struct(scope->pn);
    comp->have_star = false;
    if (scope->kind == SCOPE_LAMBDA) {
        apply_to_single_or_list(comp, pns->nodes[0], lambda_param_rules.list, compile_scope_param);
    } else {
        apply_to_single_or_list(comp, pns->nodes[1], funcdef_param_rules.list, compile_scope_param);
    }
}

void compile_funcdef(compiler_t *comp, ks_parse_node_struct_t *pns) {
    scope_t *fscope = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, fscope->simple_name);
}

void compile_async_funcdef(compiler_t *comp, ks_parse_node_struct_t *pns_funcdef) {
    scope_t *fscope = compile_funcdef_helper(comp, pns_funcdef, comp->scope_cur->emit_options);
    mark_async(fscope);
    compile_store_id(comp, fscope->simple_name);
}

// lambdef children: parameters, body, the scope slot.
void compile_lambdef(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_LAMBDA, ks_parse_node_t(pns), 0, comp->scope_cur->emit_options);
        pns->nodes[2] = ks_parse_node_t(s);
    }
    scope_t *lscope = reinterpret_cast<scope_t *>(pns->nodes[2]);
    compile_funcdef_lambdef(comp, lscope, pns->nodes[0], KS_RULE_varargslist);
}

void compile_classdef(compiler_t *comp, ks_parse_node_struct_t *pns) {
    scope_t *cscope = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, cscope->simple_name);
}

// Decorators (dotted names, optionally called) are evaluated first, then the definition,
// then one call per decorator, innermost first.
void compile_decorated(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    ks_parse_node_t *decorators;
    size_t n = ks_parse_node_extract_list(&pns->nodes[0], KS_RULE_decorators, &decorators);
    uint16_t emit_options = comp->scope_cur->emit_options;
    size_t n_built_in = 0;
    for (size_t i = 0; i < n; i++) {
        ks_parse_node_struct_t *dec = ks_parse_node_to_struct(decorators[i]);  // dotted name, call
        ks_parse_node_t *name_nodes;
        size_t name_len = ks_parse_node_extract_list(&dec->nodes[0], KS_RULE_dotted_name, &name_nodes);
        if (compile_built_in_decorator(comp, name_len, name_nodes, &emit_options)) {
            n_built_in++;
            continue;
        }
        compile_node(comp, name_nodes[0]);
        for (size_t j = 1; j < name_len; j++) {
            ks_emit_bc_attr(e, pn_qstr(name_nodes[j]), KS_EMIT_ATTR_LOAD);
        }
        if (!ks_parse_node_is_null(dec->nodes[1])) {
            compile_node(comp, dec->nodes[1]);
        }
    }

    ks_parse_node_struct_t *body = ks_parse_node_to_struct(pns->nodes[1]);
    scope_t *defined;
    switch (ks_parse_node_struct_kind(body)) {
        case KS_RULE_funcdef:
            defined = compile_funcdef_helper(comp, body, emit_options);
            break;
        case KS_RULE_async_funcdef:
            defined = compile_funcdef_helper(comp, ks_parse_node_to_struct(body->nodes[0]), emit_options);
            mark_async(defined);
            break;
        default:
            defined = compile_classdef_helper(comp, body, emit_options);
            break;
    }
    for (size_t i = 0; i < n - n_built_in; i++) {
        ks_emit_bc_call_function(e, 1, 0, 0);
    }
    compile_store_id(comp, defined->simple_name);
}

// pns children: the element (or key: value), then comp_for, whose blank child holds the
// comprehension's scope. The outermost iterable is evaluated here, in the enclosing unit.
void compile_comprehension(compiler_t *comp, ks_parse_node_struct_t *pns, scope_kind_t kind) {
    ks_parse_node_struct_t *pns_comp_for = ks_parse_node_to_struct(pns->nodes[1]);
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, kind, ks_parse_node_t(pns), 0, comp->scope_cur->emit_options);
        pns_comp_for->nodes[3] = ks_parse_node_t(s);
    }
    scope_t *this_scope = reinterpret_cast<scope_t *>(pns_comp_for->nodes[3]);
    close_over_variables_etc(comp, this_scope, 0, 0);
    compile_node(comp, pns_comp_for->nodes[1]);
    if (kind == SCOPE_GEN_EXPR) {
        ks_emit_bc_get_iter(comp->emit, false);
    }
    ks_emit_bc_call_function(comp->emit, 1, 0, 0);
}
