// list: a growable array of object words.
#include "py/objlist.h"

#include "py/malloc.h"
#include "py/print.h"
#include "py/runtime.h"

static void list_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_list_t *self = KS_OBJ_TO_PTR<ks_obj_list_t>(self_in);
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    ks_print_str(print, "[");
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ks_print_str(print, ", ");
        }
        ks_obj_print_helper(print, self->items[i], kind);
    }
    ks_print_str(print, "]");
}

static ks_obj_t list_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_list_t *self = KS_OBJ_TO_PTR<ks_obj_list_t>(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(self->len != 0);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->len));
        default: return KS_OBJ_NULL;
    }
}

static ks_obj_t list_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    ks_obj_list_t *self = KS_OBJ_TO_PTR<ks_obj_list_t>(self_in);
    if (value == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    size_t i = ks_get_index(&ks_type_list, self->len, index, false);
    if (value == KS_OBJ_SENTINEL) {
        return self->items[i];
    }
    self->items[i] = value;
    return ks_const_none;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_list, KS_QSTR_list, KS_TYPE_FLAG_JSON_PRINTABLE, ks_slot::print(list_print),
                         ks_slot::unary_op(list_unary_op), ks_slot::subscr(list_subscr),
                         ks_slot::iter(ks_obj_generic_subscript_getiter));

ks_obj_t ks_obj_new_list(size_t n, const ks_obj_t *items) {
    ks_obj_list_t *list = ks_obj_malloc<ks_obj_list_t>(&ks_type_list);
    list->alloc = n < 4 ? 4 : n;
    list->len = n;
    list->items = static_cast<ks_obj_t *>(m_malloc(list->alloc * sizeof(ks_obj_t)));
    for (size_t i = 0; i < n; i++) {
        list->items[i] = items ? items[i] : KS_OBJ_NULL;
    }
    return KS_OBJ_FROM_PTR(list);
}

void ks_obj_list_get(ks_obj_t self_in, size_t *len, ks_obj_t **items) {
    ks_obj_list_t *self = KS_OBJ_TO_PTR<ks_obj_list_t>(self_in);
    *len = self->len;
    *items = self->items;
}

ks_obj_t ks_obj_list_append(ks_obj_t self_in, ks_obj_t item) {
    ks_obj_list_t *self = KS_OBJ_TO_PTR<ks_obj_list_t>(self_in);
    if (self->len >= self->alloc) {
        self->items = static_cast<ks_obj_t *>(m_realloc(self->items, self->alloc * 2 * sizeof(ks_obj_t)));
        self->alloc *= 2;
    }
    self->items[self->len++] = item;
    return ks_const_none;
}
