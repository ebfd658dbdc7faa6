// The import machinery behind __import__: relative names resolved against the importing
// module, then a walk down the dotted name that finds each level among the loaded
// modules, the built-in modules, the files along sys.path and the extensible modules,
// loading files into new modules as it goes.
//
// A module being loaded is in sys.modules from its start, so a circular import sees it
// partly initialised; if its body raises, a jump callback takes it out again, so the next
// import runs it afresh. Module files are found through the virtual filesystem's import
// stat; paths are assembled in one heap buffer per import.
#include "py/modbuiltins.h"

#include "py/gc.h"
#include "py/lexer.h"
#include "py/malloc.h"
#include "py/modules.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "py/seam.h"

// ---- finding a candidate ---------------------------------------------------------------------------

enum candidate_kind_t {
    CANDIDATE_NONE,
    CANDIDATE_FILE,            // path.py or path.kpy
    CANDIDATE_PACKAGE,         // path/ with path/__init__.py or path/__init__.kpy
    CANDIDATE_NAMESPACE,       // path/ without an initialiser: an empty package
};

// `suffix` appended to the path for one stat, then taken off again.
static ks_import_stat_t stat_with(vstr_t *path, const char *suffix) {
    size_t len = path->len;
    vstr_add_str(path, suffix);
    ks_import_stat_t st = ks_vfs_import_stat(vstr_null_terminated_str(path));
    path->len = len;
    return st;
}

// The first of the suffixes `source` and `precompiled` that names a file, or null.
static const char *file_with(vstr_t *path, const char *source, const char *precompiled) {
    if (stat_with(path, source) == KS_IMPORT_STAT_FILE) {
        return source;
    }
    return stat_with(path, precompiled) == KS_IMPORT_STAT_FILE ? precompiled : nullptr;
}

// What the candidate path names, and in *file the suffix of the file to run (null for
// none): a directory with an initialiser is a package; otherwise a module file of that name
// wins over a bare directory. A source file wins over a precompiled one.
static candidate_kind_t find_candidate(vstr_t *path, const char **file) {
    bool is_dir = ks_vfs_import_stat(vstr_null_terminated_str(path)) == KS_IMPORT_STAT_DIR;
    if (is_dir && (*file = file_with(path, "/__init__.py", "/__init__.kpy")) != nullptr) {
        return CANDIDATE_PACKAGE;
    }
    if ((*file = file_with(path, ".py", ".kpy")) != nullptr) {
        return CANDIDATE_FILE;
    }
    return is_dir ? CANDIDATE_NAMESPACE : CANDIDATE_NONE;
}

// The candidate for `component` under `dir` ("" means the current directory).
static void set_candidate_path(vstr_t *path, const uint8_t *dir, size_t dir_len, qstr component) {
    vstr_reset(path);
    if (dir_len > 0) {
        vstr_add_strn(path, reinterpret_cast<const char *>(dir), dir_len);
        if (dir[dir_len - 1] != '/') {
            vstr_add_byte(path, '/');  // the root entry "/" already ends with one
        }
    }
    vstr_add_str(path, qstr_str(component));
}

// ---- loading -----------------------------------------------------------------------------------------

// Takes a module whose loading failed out of sys.modules.
struct import_guard_t {
    nlr_jump_callback_node_t node;  // first: the node's address is the record's
    qstr name;
};

static void forget_module(void *ctx) {
    qstr name = static_cast<import_guard_t *>(ctx)->name;
    ks_map_lookup(&KS_STATE_VM(ks_loaded_modules_dict).map, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
}

static void store_global(ks_obj_t module, qstr name, ks_obj_t value) {
    ks_obj_dict_store(KS_OBJ_FROM_PTR(ks_obj_module_get_globals(module)), KS_OBJ_NEW_QSTR(name), value);
}

// Loads the precompiled `file` into a context over the module's globals and runs its
// top-level function with those globals as globals and locals.
static void exec_precompiled_file(ks_obj_dict_t *globals, qstr file) {
    ks_module_context_t *context = m_new<ks_module_context_t>(1);
    context->module.base.type = &ks_type_module;
    context->module.globals = globals;
    ks_compiled_module_t cm = {context, nullptr};
    ks_raw_code_load_file(file, &cm);
    ks_obj_t module_fun = ks_make_function_from_proto_fun(cm.rc, context, nullptr);
    ks_call_function_0_with_namespaces(module_fun, globals, globals);
}

// Runs the module file at `path` as the body of `module`: a .kpy file is precompiled, any
// other is source.
static void exec_module_file(ks_obj_t module, vstr_t *path) {
    qstr file = qstr_from_strn(path->buf, path->len);
    store_global(module, KS_QSTR___file__, KS_OBJ_NEW_QSTR(file));
    ks_obj_dict_t *globals = ks_obj_module_get_globals(module);
    size_t len = path->len;
    if (len >= 4 && __builtin_memcmp(path->buf + len - 4, ".kpy", 4) == 0) {
        exec_precompiled_file(globals, file);
        return;
    }
    ks_lexer_t *lex = ks_lexer_new_from_file(file);
    ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, globals, globals);
}

// A new module `full_name` from the candidate at `path` (running the file with suffix
// `file`, when not null), entered as `component` of `outer` (null at the top level).
static ks_obj_t load_candidate(candidate_kind_t kind, const char *file, vstr_t *path, qstr full_name, ks_obj_t outer,
                               qstr component) {
    ks_obj_t module = ks_obj_new_module(full_name);
    import_guard_t guard;
    guard.name = full_name;
    nlr_push_jump_callback(&guard.node, forget_module);
    if (kind != CANDIDATE_FILE) {
        store_global(module, KS_QSTR___path__, KS_OBJ_NEW_QSTR(qstr_from_strn(path->buf, path->len)));
    }
    if (file != nullptr) {
        vstr_add_str(path, file);
        exec_module_file(module, path);
    }
    gc_collect();
    if (outer != KS_OBJ_NULL && !ks_obj_module_is_builtin(outer)) {
        store_global(outer, component, module);
    }
    nlr_pop_jump_callback(false);
    return module;
}

// ---- the walk ---------------------------------------------------------------------------------------------

[[noreturn]] static void raise_not_found(qstr full_name) {
    ks_raise_msg_varg(&ks_type_ImportError, KS_ERROR_TEXT("no module named '%q'"), unsigned(full_name));
}

// A top-level module: built-in, then a file along sys.path, then extensible.
static ks_obj_t import_top(qstr name, size_t n_path, const ks_obj_t *path_items, vstr_t *path) {
    ks_obj_t module = ks_module_get_builtin(name, false);
    if (module != KS_OBJ_NULL) {
        return module;
    }
    for (size_t i = 0; i < n_path; i++) {
        size_t dir_len;
        const uint8_t *dir = ks_obj_str_get_data(path_items[i], &dir_len);
        set_candidate_path(path, dir, dir_len, name);
        const char *file;
        candidate_kind_t kind = find_candidate(path, &file);
        if (kind != CANDIDATE_NONE) {
            return load_candidate(kind, file, path, name, KS_OBJ_NULL, name);
        }
    }
    module = ks_module_get_builtin(name, true);
    if (module == KS_OBJ_NULL) {
        raise_not_found(name);
    }
    return module;
}

// A module inside `outer`: an attribute of a built-in module, or a file in the package.
static ks_obj_t import_sub(ks_obj_t outer, qstr full_name, qstr component, vstr_t *path) {
    ks_obj_dict_t *outer_globals = ks_obj_module_get_globals(outer);
    if (outer_globals->map.is_fixed) {
        ks_map_elem_t *elem = ks_map_lookup(&outer_globals->map, KS_OBJ_NEW_QSTR(component), KS_MAP_LOOKUP);
        if (elem != nullptr && ks_obj_is_exact_type(elem->value, &ks_type_module)) {
            return elem->value;
        }
    }
    ks_map_elem_t *pkg_path = ks_map_lookup(&outer_globals->map, KS_OBJ_NEW_QSTR(KS_QSTR___path__), KS_MAP_LOOKUP);
    if (pkg_path == nullptr) {
        raise_not_found(full_name);
    }
    size_t dir_len;
    const uint8_t *dir = ks_obj_str_get_data(pkg_path->value, &dir_len);
    set_candidate_path(path, dir, dir_len, component);
    const char *file;
    candidate_kind_t kind = find_candidate(path, &file);
    if (kind == CANDIDATE_NONE) {
        raise_not_found(full_name);
    }
    return load_candidate(kind, file, path, full_name, outer, component);
}

// One level of the walk: the module named by the first `len` bytes of `name`.
static ks_obj_t import_level(const char *name, size_t start, size_t len, ks_obj_t outer, vstr_t *path) {
    qstr full_name = qstr_from_strn(name, len);
    if (start == len) {
        raise_not_found(full_name);  // an empty component: "a..b", "a."
    }
    qstr component = qstr_from_strn(name + start, len - start);
    // sys.path is read as a sequence at every level: Python code may have replaced it.
    size_t n_path;
    ks_obj_t *path_items;
    ks_obj_get_array(KS_STATE_VM(ks_sys_path_obj), &n_path, &path_items);
    // An empty sys.path ignores what is loaded and finds only built-in modules.
    if (n_path > 0) {
        ks_map_elem_t *elem =
            ks_map_lookup(&KS_STATE_VM(ks_loaded_modules_dict).map, KS_OBJ_NEW_QSTR(full_name), KS_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    if (outer == KS_OBJ_NULL) {
        return import_top(full_name, n_path, path_items, path);
    }
    return import_sub(outer, full_name, component, path);
}

// ---- relative names -------------------------------------------------------------------------------------

// The absolute name of a relative import: the importing module's name with one trailing
// component removed per level (a package counts as its own first level), then `name`.
static qstr resolve_relative(ks_obj_t globals_arg, const uint8_t *name, size_t name_len, ks_int_t level) {
    ks_obj_dict_t *globals = ks_globals_get();
    if (globals_arg != ks_const_none) {
        if (!ks_obj_is_exact_type(globals_arg, &ks_type_dict)) {
            ks_raise_TypeError(nullptr);
        }
        globals = KS_OBJ_TO_PTR<ks_obj_dict_t>(globals_arg);
    }
    ks_map_elem_t *this_name = ks_map_lookup(&globals->map, KS_OBJ_NEW_QSTR(KS_QSTR___name__), KS_MAP_LOOKUP);
    if (ks_map_lookup(&globals->map, KS_OBJ_NEW_QSTR(KS_QSTR___path__), KS_MAP_LOOKUP) != nullptr) {
        level--;
    }
    size_t base_len = 0;
    const uint8_t *base = nullptr;
    if (this_name != nullptr) {
        base = ks_obj_str_get_data(this_name->value, &base_len);
    }
    for (; level > 0 && base_len > 0; level--) {
        while (base_len > 0 && base[base_len - 1] != '.') {
            base_len--;
        }
        if (base_len > 0) {
            base_len--;  // the dot
        }
    }
    if (base_len == 0) {
        ks_raise_msg(&ks_type_ImportError, KS_ERROR_TEXT("can't perform relative import"));
    }
    size_t len = base_len + (name_len > 0 ? 1 + name_len : 0);
    char *full = static_cast<char *>(ks_pystack_alloc(len));
    __builtin_memcpy(full, base, base_len);
    if (name_len > 0) {
        full[base_len] = '.';
        __builtin_memcpy(full + base_len + 1, name, name_len);
    }
    qstr q = qstr_from_strn(full, len);
    ks_pystack_free(full);
    return q;
}

// ---- __import__ -----------------------------------------------------------------------------------------------

ks_obj_t ks_builtin___import___default(size_t n_args, const ks_obj_t *args) {
    ks_obj_t globals_arg = n_args > 1 ? args[1] : ks_const_none;
    ks_obj_t fromlist = n_args > 3 ? args[3] : ks_const_none;
    ks_int_t level = n_args > 4 ? ks_obj_get_int(args[4]) : 0;
    if (level < 0) {
        ks_raise_ValueError(nullptr);
    }
    size_t name_len;
    const uint8_t *name_data = ks_obj_str_get_data(args[0], &name_len);
    ks_obj_str_get_str(args[0]);  // TypeError unless a str
    qstr name = level > 0 ? resolve_relative(globals_arg, name_data, name_len, level)
                          : ks_obj_str_get_qstr(args[0]);
    size_t len;
    const char *text = reinterpret_cast<const char *>(qstr_data(name, &len));
    if (len == 0) {
        ks_raise_ValueError(nullptr);
    }
    vstr_t path;
    vstr_init(&path, 32);
    ks_obj_t top = KS_OBJ_NULL, module = KS_OBJ_NULL;
    for (size_t start = 0; start <= len;) {
        size_t end = start;
        while (end < len && text[end] != '.') {
            end++;
        }
        module = import_level(text, start, end, module, &path);
        if (top == KS_OBJ_NULL) {
            top = module;
        }
        start = end + 1;
    }
    vstr_clear(&path);
    return fromlist != ks_const_none ? module : top;
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin___import___obj, 1, 5, ks_builtin___import___default);
