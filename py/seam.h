// What the language core takes from the firmware around it: every call the core makes out
// of py/ is declared here, and nowhere else in py/. The supervisor, the console, the
// virtual filesystem and the port implement them; a build of the core alone (the unit
// suites' interpreter) links against a stand-in of this header and nothing more.
//
// Besides these calls the core takes two things from outside: the firmware's module tables
// (below), and the RTOS's error numbers, which OSError and the errno module carry
// (rtos/include/rtos_errno.h, a list of names and numbers only).
//
// The calls are few and coarse on purpose, and a check point costs one load when no
// background work is queued. Only the main thread calls into the core; of these calls only
// port_wake_main_task_from_isr may be made from elsewhere.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/objfun.h"
#include "rtos_errno.h"

struct background_callback_t;
struct ks_reader_t;
struct ks_sys_stdio_obj_t;
struct vstr_t;

// ---- background work and check points ------------------------------------------------------

// The head of the background work queue; other threads and interrupts add to it.
extern background_callback_t *volatile background_callback_head;
// Runs every queued callback, in the order queued; not re-entered while running.
void background_callback_run_all_queued(void);
// The interpreter's check points call this: an empty queue costs one load.
inline void background_callback_run_all(void) {
    if (background_callback_head) {
        background_callback_run_all_queued();
    }
}

// Wakes the main thread out of its idle wait, so that a pending exception set from an
// interrupt or another thread is seen at once; callable from both.
void port_wake_main_task_from_isr(void);

// ---- memory ---------------------------------------------------------------------------------

// The general allocator outside the collected heap: the collector takes its areas from it
// and gives them back; dma_capable is ignored on this board.
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
size_t port_heap_get_largest_free_size(void);

// The main thread's stack: its top (the first address above the frames) and its lowest
// usable address, for the collector's stack scan and the depth limit (ks_stack_ctrl_init).
uint32_t *port_stack_get_top(void);
uint32_t *port_stack_get_limit(void);

// Marks the callee-saved registers and every native stack word up to the thread state's
// stack top (between gc_collect_start and gc_collect_end).
void gc_helper_collect_regs_and_stack(void);
// Marks the firmware's own roots outside the collected heap; gc_collect calls it after the
// native stack.
void gc_collect_port_roots(void);

// ---- the fatal reset -----------------------------------------------------------------------

// States the core cannot go on from. The firmware restarts into safe mode for them.
enum ks_fatal_t : uint8_t {
    KS_FATAL_GC_ALLOC_OUTSIDE_VM,  // the collected heap was asked for memory while it was down
    KS_FATAL_NLR_JUMP_FAIL,        // an exception was raised with no handler to land in
};
[[noreturn]] void ks_fatal_reset(ks_fatal_t why);

// ---- standard streams ----------------------------------------------------------------------

// The console as a printer: works without an interpreter or heap; lone "\n" become "\r\n".
extern const ks_print_t ks_plat_print;
// sys.stdout as a printer (print(), the prompt's values, tracebacks).
extern const ks_print_t ks_sys_stdout_print;
// sys.stdin, sys.stdout and sys.stderr.
extern const ks_sys_stdio_obj_t ks_sys_stdin_obj;
extern const ks_sys_stdio_obj_t ks_sys_stdout_obj;
extern const ks_sys_stdio_obj_t ks_sys_stderr_obj;

// Edits one line appended to `line` on the console (input()): 0 when Enter ended it; 1 to 5
// when Ctrl-A to Ctrl-E was typed on an empty line; 3 for Ctrl-C.
int readline(vstr_t *line, const char *prompt);

// ---- modules --------------------------------------------------------------------------------

// The built-in modules by name, the core's and the firmware's, in the order py/modules.h
// lists them: those that always win over files, and those that a file of sys.path replaces.
extern const ks_obj_dict_t ks_builtin_module_table;
extern const ks_obj_dict_t ks_builtin_extensible_module_table;

// ---- files ----------------------------------------------------------------------------------

// The built-in open(file, mode="r", buffering=-1, encoding=None).
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_vfs_open_obj);

// What a path names, for import: nothing, a directory or a file.
typedef enum : uint8_t {
    KS_IMPORT_STAT_NO_EXIST,
    KS_IMPORT_STAT_DIR,
    KS_IMPORT_STAT_FILE,
} ks_import_stat_t;
ks_import_stat_t ks_vfs_import_stat(const char *path);

// A reader over the file `filename`; raises OSError when it cannot be opened or read.
void ks_reader_new_file(ks_reader_t *reader, qstr filename);
