// Scopes and their name tables: creation, lookup, the close-over rule that turns captured
// variables into cells and free variables, and the numbering of fast slots.
//
// Name tables are short (a handful of names per unit), so they are plain arrays searched
// linearly, grown in small steps on the collected heap.
#include "py/scope.h"

#include "py/malloc.h"
#include "py/misc.h"

namespace {

constexpr uint16_t ID_INFO_ALLOC_INIT = 4;
constexpr uint16_t ID_INFO_ALLOC_STEP = 6;

// The fixed simple names, by scope kind; functions and classes are named by their source.
constexpr qstr scope_simple_name_table[] = {
    KS_QSTR__lt_module_gt_,
    0,
    KS_QSTR__lt_lambda_gt_,
    KS_QSTR__lt_listcomp_gt_,
    KS_QSTR__lt_dictcomp_gt_,
    KS_QSTR__lt_setcomp_gt_,
    KS_QSTR__lt_genexpr_gt_,
    0,
};
static_assert(KS_ARRAY_SIZE(scope_simple_name_table) == SCOPE_FUNCTION + 1);

// A new entry at the end of the table, which grows in small steps.
id_info_t *scope_add_id(scope_t *scope, qstr qst, id_info_kind_t kind) {
    if (scope->id_info_len >= scope->id_info_alloc) {
        if (scope->id_info_alloc > UINT16_MAX - ID_INFO_ALLOC_STEP) {
            m_malloc_fail(sizeof(id_info_t) * (size_t(scope->id_info_alloc) + ID_INFO_ALLOC_STEP));
        }
        scope->id_info = m_renew<id_info_t>(scope->id_info, scope->id_info_alloc + ID_INFO_ALLOC_STEP);
        scope->id_info_alloc += ID_INFO_ALLOC_STEP;
    }
    id_info_t *id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    return id;
}

bool is_variable(const id_info_t *id) {
    return id->kind == ID_INFO_KIND_LOCAL || id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE;
}

// What an inner unit finds of `qst` in the enclosing unit `s`. A class body's names are
// attributes of the class, which the units inside it never see: there only a variable
// counts (__class__, or a cell the body reads or passes on), and an attribute of the same
// name neither binds the name nor hides an enclosing function's variable. So a method
// reading x, in a class that has an attribute x, reaches the x of the function around
// the class.
id_info_t *find_for_inner_unit(scope_t *s, qstr qst) {
    for (size_t i = 0; i < s->id_info_len; i++) {
        id_info_t *id = &s->id_info[i];
        if (id->qst == qst && (s->kind != SCOPE_CLASS || is_variable(id))) {
            return id;
        }
    }
    return nullptr;
}

// The walk outward from `scope`'s parent after a name of `scope` became FREE: each unit on
// the way passes the cell through, up to the unit that owns the variable. A class body
// with an attribute of that name passes the cell in a second entry of the name, which only
// the closures it makes use; its own statements keep reaching the attribute.
void scope_close_over_in_parents(scope_t *scope, qstr qst) {
    for (scope_t *s = scope->parent; s != nullptr && s->parent != nullptr; s = s->parent) {
        id_info_t *id = find_for_inner_unit(s, qst);
        if (id == nullptr) {
            scope_add_id(s, qst, ID_INFO_KIND_FREE);
        } else if (id->kind == ID_INFO_KIND_LOCAL) {
            id->kind = ID_INFO_KIND_CELL;
            return;
        } else {
            // already a cell here, or already passed through from further out
            return;
        }
    }
}

// The *args parameter goes after every plain parameter, even keyword-only ones declared
// after it, so that slots and the prelude's name table list plain parameters first.
void move_star_param_last(scope_t *scope) {
    id_info_t *last_plain = nullptr;
    for (size_t i = scope->id_info_len; i-- > 0;) {
        id_info_t *id = &scope->id_info[i];
        if (id->flags & ID_FLAG_IS_STAR_PARAM) {
            if (last_plain != nullptr) {
                id_info_t tmp = *last_plain;
                *last_plain = *id;
                *id = tmp;
            }
            return;
        }
        if (last_plain == nullptr && id->flags == ID_FLAG_IS_PARAM) {
            last_plain = id;
        }
    }
}

// Free variables take slots 0, 1, ... in the parent's order of its cells and free names,
// which is the order in which the parent pushes them when it makes the closure.
size_t number_free_vars(scope_t *scope) {
    if (scope->parent == nullptr) {
        return 0;
    }
    size_t num_free = 0;
    scope_t *parent = scope->parent;
    for (size_t i = 0; i < parent->id_info_len; i++) {
        const id_info_t *pid = &parent->id_info[i];
        if (pid->kind != ID_INFO_KIND_CELL && pid->kind != ID_INFO_KIND_FREE) {
            continue;
        }
        for (size_t j = 0; j < scope->id_info_len; j++) {
            id_info_t *id = &scope->id_info[j];
            if (id->kind == ID_INFO_KIND_FREE && id->qst == pid->qst) {
                id->local_num = uint16_t(num_free++);
            }
        }
    }
    return num_free;
}

}  // namespace

scope_t *scope_new(scope_kind_t kind, ks_parse_node_t pn, qstr name, uint16_t emit_options) {
    scope_t *scope = m_new<scope_t>(1);
    scope->kind = kind;
    scope->pn = pn;
    scope->simple_name = (kind == SCOPE_FUNCTION || kind == SCOPE_CLASS) ? name : scope_simple_name_table[kind];
    scope->emit_options = emit_options;
    scope->id_info_alloc = ID_INFO_ALLOC_INIT;
    scope->id_info = m_new<id_info_t>(ID_INFO_ALLOC_INIT);
    return scope;
}

void scope_free(scope_t *scope) {
    m_free(scope->id_info);
    m_free(scope);
}

id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind, bool *added) {
    id_info_t *id = scope_find(scope, qst);
    if (added != nullptr) {
        *added = id == nullptr;
    }
    if (id != nullptr) {
        return id;
    }
    return scope_add_id(scope, qst, kind);
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

void scope_note_load(scope_t *scope, qstr qst) {
    scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
}

id_info_t *scope_note_modification(scope_t *scope, qstr qst) {
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        // An assigned name of a module or class body is never closed over by inner units.
        id->kind = scope_is_func_like(scope->kind) ? ID_INFO_KIND_LOCAL : ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
    }
    return id;
}

void scope_check_to_close_over(scope_t *scope, id_info_t *id) {
    if (scope->parent == nullptr) {
        return;
    }
    // The module scope is not searched: its names are reached by name lookup.
    for (scope_t *s = scope->parent; s->parent != nullptr; s = s->parent) {
        const id_info_t *found = find_for_inner_unit(s, id->qst);
        if (found == nullptr) {
            continue;
        }
        if (is_variable(found)) {
            id->kind = ID_INFO_KIND_FREE;
            scope_close_over_in_parents(scope, id->qst);
        }
        return;
    }
}

size_t scope_compute_slots(scope_t *scope) {
    if (scope->scope_flags & KS_SCOPE_FLAG_VARARGS) {
        move_star_param_last(scope);
    }

    scope->num_locals = 0;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (scope->kind == SCOPE_CLASS && id->qst == KS_QSTR___class__) {
            continue;  // a slot only if some method made it a cell (below)
        }
        if (scope_is_func_like(scope->kind) && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        // A parameter keeps its slot when it becomes a cell: arguments arrive in order.
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    size_t num_free = number_free_vars(scope);
    if (num_free > 0) {
        for (size_t i = 0; i < scope->id_info_len; i++) {
            id_info_t *id = &scope->id_info[i];
            if (id->kind != ID_INFO_KIND_FREE) {
                id->local_num = uint16_t(id->local_num + num_free);
            }
        }
        scope->num_pos_args = uint16_t(scope->num_pos_args + num_free);
        scope->num_locals = uint16_t(scope->num_locals + num_free);
    }
    return num_free;
}
