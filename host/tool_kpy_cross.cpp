// `quillon kpy-cross FILE.py [-o OUT.kpy]`: the cross-compiler. Compiles a source file as
// an imported module would be compiled and writes it as a precompiled module file, by
// default beside the source with .py replaced by .kpy. The source name recorded for
// tracebacks is FILE as given.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/objfun.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/vstr.h"
#include "host/tool_main.h"

// The output name: `source` with its .py suffix, if any, replaced by .kpy.
static void default_output(vstr_t *out, const char *source) {
    size_t len = strlen(source);
    if (len >= 3 && strcmp(source + len - 3, ".py") == 0) {
        len -= 3;
    }
    vstr_add_strn(out, source, len);
    vstr_add_str(out, ".kpy");
}

static bool write_file(const char *path, const vstr_t *data) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < data->len) {
        ssize_t n = write(fd, data->buf + done, data->len - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += size_t(n);
    }
    return close(fd) == 0;
}

int tool_kpy_cross(int argc, char **argv) {
    const char *source = nullptr, *output = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (!source) {
            source = argv[i];
        } else {
            source = nullptr;
            break;
        }
    }
    if (!source) {
        ks_print_str(&ks_plat_print, "usage: quillon kpy-cross FILE.py [-o OUT.kpy]\n");
        return 2;
    }
    vstr_t out_path;
    vstr_init(&out_path, 32);
    if (output) {
        vstr_add_str(&out_path, output);
    } else {
        default_output(&out_path, source);
    }

    // Errors (the file, a SyntaxError) reach the tool runner, which prints them.
    qstr source_name = qstr_from_str(source);
    ks_parse_tree_t tree = ks_parse(ks_lexer_new_from_file(source_name), KS_PARSE_FILE_INPUT);
    ks_obj_fun_bc_t *fun = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(ks_compile(&tree, source_name, false));
    ks_raw_code_t *rc = ks_emit_glue_new_raw_code();
    ks_emit_glue_assign_bytecode(rc, fun->bytecode, fun->child_table, 0);
    ks_compiled_module_t cm = {const_cast<ks_module_context_t *>(fun->context), rc};

    vstr_t data;
    ks_print_t data_print;
    vstr_init_print(&data, 256, &data_print);
    ks_raw_code_save(&cm, &data_print);
    if (!write_file(vstr_null_terminated_str(&out_path), &data)) {
        ks_printf(&ks_plat_print, "kpy-cross: can't write %s\n", out_path.buf);
        return 1;
    }
    return 0;
}
