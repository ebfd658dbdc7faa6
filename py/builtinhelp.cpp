// help(): the welcome text, the list of built-in modules, and the members of any object
// (a module's globals, a type's methods, or the methods of an object's type).
//
// Everything goes to sys.stdout. The module list is sorted at each call from the two
// constant module tables and laid out in four columns down the page.
#include "py/modbuiltins.h"

#include "py/malloc.h"
#include "py/modules.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/seam.h"

#ifndef QLN_WEBSITE
#define QLN_WEBSITE "https://wrenfield.org/quillon"
#endif

static const ks_print_t *out(void) { return &ks_sys_stdout_print; }

// ---- the module list ------------------------------------------------------------------------------

constexpr size_t HELP_COLUMNS = 4;
constexpr size_t HELP_COLUMN_WIDTH = 18;

static size_t collect_names(const ks_obj_dict_t *table, qstr *names, size_t n) {
    for (size_t i = 0; i < table->map.used; i++) {
        names[n++] = KS_OBJ_QSTR_VALUE(table->map.table[i].key);
    }
    return n;
}

static bool name_less(qstr a, qstr b) { return __builtin_strcmp(qstr_str(a), qstr_str(b)) < 0; }

static void sort_names(qstr *names, size_t n) {
    for (size_t i = 1; i < n; i++) {
        qstr q = names[i];
        size_t j = i;
        for (; j > 0 && name_less(q, names[j - 1]); j--) {
            names[j] = names[j - 1];
        }
        names[j] = q;
    }
}

// Row r holds names r, r + rows, r + 2 rows and r + 3 rows; each but the last of a row is
// padded with spaces to the next multiple of the column width.
static void print_columns(const qstr *names, size_t n) {
    size_t rows = (n + HELP_COLUMNS - 1) / HELP_COLUMNS;
    for (size_t r = 0; r < rows; r++) {
        size_t col = 0;
        for (size_t c = 0; c < HELP_COLUMNS && r + c * rows < n; c++) {
            if (c > 0) {
                size_t pad = HELP_COLUMN_WIDTH - col % HELP_COLUMN_WIDTH;
                ks_print_padding(out(), ' ', int(pad));
                col += pad;
            }
            col += size_t(ks_print_str(out(), qstr_str(names[r + c * rows])));
        }
        ks_print_str(out(), "\n");
    }
}

static void help_modules(void) {
    size_t n = ks_builtin_module_table.map.used + ks_builtin_extensible_module_table.map.used;
    qstr *names = m_new<qstr>(n);
    size_t count = collect_names(&ks_builtin_module_table, names, 0);
    count = collect_names(&ks_builtin_extensible_module_table, names, count);
    sort_names(names, count);
    print_columns(names, count);
    m_del(names);
    ks_cprintf(out(), KS_ERROR_TEXT("Plus any modules on the filesystem\n"));
}

// ---- members of an object -----------------------------------------------------------------------------

static void print_members(ks_obj_dict_t *dict) {
    size_t cur = 0;
    for (ks_map_elem_t *elem; (elem = ks_obj_dict_iter_next(dict, &cur)) != nullptr;) {
        ks_print_str(out(), "  ");
        ks_obj_print_helper(out(), elem->key, PRINT_STR);
        ks_print_str(out(), " -- ");
        ks_obj_print_helper(out(), elem->value, PRINT_STR);
        ks_print_str(out(), "\n");
    }
}

static ks_obj_dict_t *method_table(const ks_obj_type_t *type) {
    return KS_OBJ_TYPE_HAS_SLOT(type, locals_dict) ? const_cast<ks_obj_dict_t *>(KS_OBJ_TYPE_GET_SLOT(type, locals_dict))
                                                   : nullptr;
}

static void help_object(ks_obj_t obj) {
    ks_print_str(out(), "object ");
    ks_obj_print_helper(out(), obj, PRINT_STR);
    ks_printf(out(), " is of type %q\n", unsigned(ks_obj_get_type_qstr(obj)));
    ks_obj_dict_t *members;
    if (ks_obj_is_exact_type(obj, &ks_type_module)) {
        members = ks_obj_module_get_globals(obj);
    } else if (ks_obj_is_exact_type(obj, &ks_type_type)) {
        members = method_table(KS_OBJ_TO_PTR<ks_obj_type_t>(obj));
    } else {
        members = method_table(ks_obj_get_type(obj));
    }
    if (members != nullptr) {
        print_members(members);
    }
}

// ---- help ------------------------------------------------------------------------------------------------

static ks_obj_t builtin_help(size_t n_args, const ks_obj_t *args) {
    if (n_args == 0) {
        ks_cprintf(out(), KS_ERROR_TEXT("Welcome to Wrenfield Quillon %s!\n\n"
                                        "Visit %s for project information.\n\n"
                                        "To list built-in modules type `help(\"modules\")`.\n"),
                   QLN_VERSION, QLN_WEBSITE);
    } else if (ks_obj_is_str(args[0]) && ks_obj_str_equal(args[0], KS_OBJ_NEW_QSTR(KS_QSTR_modules))) {
        help_modules();
    } else {
        help_object(args[0]);
    }
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_help_obj, 0, 1, builtin_help);
