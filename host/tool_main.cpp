// Tool commands of the simulator. Each runs in a fresh interpreter on the firmware's main
// thread, as a program run would, and writes to the console without line-ending changes.
#include "host/tool_main.h"

#include <string.h>

#include "main.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/serial.h"

static void raw_strn(void *, const char *str, size_t len) { ks_hal_stdout_tx_strn(str, len); }
const ks_print_t tool_print = {nullptr, raw_strn};

// The commands, in the order --help lists them.
int tool_run_file(int argc, char **argv);
int tool_run_code(int argc, char **argv);
int tool_kpy_cross(int argc, char **argv);
int ks_tool_dump_tokens(int argc, char **argv);
int ks_tool_dump_parse(int argc, char **argv);

const tool_command_t tool_commands[] = {
    {"run", "run FILE.py           run one program as the board runs code.py", tool_run_file},
    {"-c", "-c CODE               run the program given as text", tool_run_code},
    {"tokens", "tokens FILE           print the tokens of a source file", ks_tool_dump_tokens},
    {"parse", "parse FILE            print the parse tree of a source file", ks_tool_dump_parse},
    {"kpy-cross", "kpy-cross FILE.py [-o OUT.kpy]\n"
                  "                        compile a module into a precompiled .kpy file", tool_kpy_cross},
    {nullptr, nullptr, nullptr},
};

// What a program must leave behind however it ended (the tests make its allocations fail
// one by one): no handler or clean-up linked, the Python stack at its base, the heap
// unlocked, the main module's namespaces, and a heap whose blocks add up after a
// collection. Null when all holds, else what does not.
static const char *unsound_state(void) {
    if (KS_STATE_THREAD(nlr_top) != nullptr || KS_STATE_THREAD(nlr_jump_callback_top) != nullptr) {
        return "a handler or clean-up callback was left linked";
    }
    if (ks_pystack_usage() != 0) {
        return "the Python stack was left in use";
    }
    if (gc_is_locked()) {
        return "the heap was left locked";
    }
    if (KS_STATE_THREAD(dict_globals) != &KS_STATE_VM(dict_main) ||
        KS_STATE_THREAD(dict_locals) != &KS_STATE_VM(dict_main)) {
        return "the namespaces were left switched";
    }
    gc_collect();
    gc_info_t info;
    gc_info(&info);
    return info.used + info.free == info.total ? nullptr : "the heap's blocks do not add up";
}


extern "C" int quillon_tool_main(int argc, char **argv) {
    port_init();
    port_heap_init();
    serial_early_init();
    const tool_command_t *command = nullptr;
    for (const tool_command_t *c = tool_commands; c->name; c++) {
        if (strcmp(c->name, argv[0]) == 0) {
            command = c;
        }
    }
    if (!command) {
        return 2;
    }
    // The board's drive (fresh, in memory, unless --flash names a file), writable by the
    // program; a directory of the computer is the current one.
    filesystem_init(true, false);
    start_ks(SAFE_MODE_NONE);
    // A program is run in its own directory, as the board runs code.py in the drive's.
    bool runs_a_file = command->run == tool_run_file && argc > 1;
    const char *program = tool_mount_host_view(runs_a_file ? argv[1] : nullptr);
    if (runs_a_file) {
        argv[1] = const_cast<char *>(program);
    }
    int status;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        status = command->run(argc, argv);
        nlr_pop();
    } else {
        ks_obj_print_exception(&ks_plat_print, ks_obj_t(nlr.ret_val));
        status = 1;
    }
    if (const char *problem = unsound_state()) {
        ks_printf(&ks_plat_print, "quillon: %s\n", problem);
        status = 3;
    }
    cleanup_after_vm(KS_OBJ_SENTINEL);
    return status;
}
