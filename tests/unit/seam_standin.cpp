// py/seam.h for the core's own test program: see seam_standin.h for what each part does.
#include "tests/unit/seam_standin.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "py/modules.h"
#include "py/print.h"
#include "py/reader.h"
#include "py/runtime.h"

// Lets the interpreter core run as an ordinary process: output gathers in memory, source files
// come through POSIX calls, and deferred work waits in a linked list threaded through the callers'
// own records. The add, reset and run functions share the head and tail of that list, and the
// queued flag in a record keeps it from being linked twice. A source file is checked by path, then
// opened, and its descriptor travels as a pointer value to the read and close callbacks.
std::string seam_standin::console_text;

// ---- background work ------------------------------------------------------------------------

background_callback_t *volatile background_callback_head;
// Meaningful only while the head is non-null; an add to an empty list sets it afresh.
static background_callback_t *background_tail;

void background_callback_add(background_callback_t *cb, void (*fun)(void *data), void *data) {
    // Linking a waiting record again would clear its next pointer and cut off whatever follows it.
    // The first fun and data stay in force.
    if (cb->queued) {
        return;
    }
    cb->fun = fun;
    cb->data = data;
    cb->next = nullptr;
    cb->queued = true;
    if (background_callback_head == nullptr) {
        background_callback_head = cb;
    } else {
        background_tail->next = cb;
    }
    background_tail = cb;
}

void background_callback_reset(void) {
    // The flags must be cleared as well as the list, or a later add of one of these records would
    // be ignored. The walk reads every record, so each must still exist.
    for (background_callback_t *cb = background_callback_head; cb != nullptr; cb = cb->next) {
        cb->queued = false;
    }
    background_callback_head = nullptr;
    background_tail = nullptr;
}

// Runs what was queued before the call; work queued while running waits for the next one.
void background_callback_run_all_queued(void) {
    background_callback_t *cb = background_callback_head;
    // Detaching the list first sends new adds to a fresh one. With A and B queued and A adding
    // itself again, this pass runs A then B, and A waits alone for the next call.
    background_callback_head = nullptr;
    background_tail = nullptr;
    while (cb != nullptr) {
        // Read before the callback runs, because a callback that queues its own record again
        // resets next to null.
        background_callback_t *next = cb->next;
        // Cleared before the call so that the callback can queue the same record again.
        cb->queued = false;
        cb->fun(cb->data);
        cb = next;
    }
}

void port_wake_main_task_from_isr(void) {}

// ---- memory ---------------------------------------------------------------------------------

void *port_malloc(size_t, bool) { return nullptr; }
void port_free(void *) {}
size_t port_heap_get_largest_free_size(void) { return 0; }
void gc_collect_port_roots(void) {}

// This thread's stack, as the host layer would give the firmware's main thread.
static void this_threads_stack(char **low, char **high) {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    // Yields the lowest address and the size, so the upper end is their sum.
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    *low = static_cast<char *>(addr);
    *high = *low + size;
}
uint32_t *port_stack_get_top(void) {
    char *low, *high;
    this_threads_stack(&low, &high);
    return reinterpret_cast<uint32_t *>(high);
}
uint32_t *port_stack_get_limit(void) {
    char *low, *high;
    this_threads_stack(&low, &high);
    return reinterpret_cast<uint32_t *>(low);
}

void ks_fatal_reset(ks_fatal_t why) {
    fprintf(stderr, "fatal reset: %s\n",
            why == KS_FATAL_NLR_JUMP_FAIL ? "a raise without a handler" : "heap allocation outside the VM");
    abort();
}

// ---- standard streams -----------------------------------------------------------------------

static void console_strn(void *, const char *str, size_t len) { seam_standin::console_text.append(str, len); }
const ks_print_t ks_plat_print = {nullptr, console_strn};
const ks_print_t ks_sys_stdout_print = {nullptr, console_strn};

struct ks_sys_stdio_obj_t {
    ks_obj_base_t base;
    int fd;
};
KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(standin_textio_type, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_NONE);
const ks_sys_stdio_obj_t ks_sys_stdin_obj = {{&standin_textio_type}, 0};
const ks_sys_stdio_obj_t ks_sys_stdout_obj = {{&standin_textio_type}, 1};
const ks_sys_stdio_obj_t ks_sys_stderr_obj = {{&standin_textio_type}, 2};

int readline(vstr_t *, const char *) { return 4; }  // Ctrl-D on an empty line: the end of input

// ---- files ----------------------------------------------------------------------------------

static ks_obj_t standin_open(size_t, const ks_obj_t *) { ks_raise_OSError(RTOS_ENODEV); }
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_vfs_open_obj, 1, 4, standin_open);

ks_import_stat_t ks_vfs_import_stat(const char *path) {
    struct stat st;
    // Any failure of stat counts as a missing path, and anything that is not a directory counts as
    // a file.
    if (stat(path, &st) != 0) {
        return KS_IMPORT_STAT_NO_EXIST;
    }
    return S_ISDIR(st.st_mode) ? KS_IMPORT_STAT_DIR : KS_IMPORT_STAT_FILE;
}

static int fd_read(void *file, uint8_t *buf, size_t len) {
    ssize_t n = read(int(reinterpret_cast<intptr_t>(file)), buf, len);
    // A failed read becomes a negative code, which keeps it distinct from 0, the end of the file.
    return n < 0 ? -RTOS_EIO : int(n);
}
static void fd_close(void *file) { close(int(reinterpret_cast<intptr_t>(file))); }
static const ks_reader_file_ops_t fd_ops = {fd_read, fd_close};

void ks_reader_new_file(ks_reader_t *reader, qstr filename) {
    // The raising cases need no break because a raise does not return; only a plain file goes on
    // to be opened.
    switch (ks_vfs_import_stat(qstr_str(filename))) {
        case KS_IMPORT_STAT_NO_EXIST: ks_raise_OSError(RTOS_ENOENT);
        case KS_IMPORT_STAT_DIR: ks_raise_OSError(RTOS_EISDIR);
        case KS_IMPORT_STAT_FILE: break;
    }
    int fd = open(qstr_str(filename), O_RDONLY);
    if (fd < 0) {
        ks_raise_OSError(RTOS_EACCES);
    }
    // The descriptor itself is stored in the pointer, so nothing is allocated for it; fd_read and
    // fd_close cast it back.
    ks_reader_new_buffered(reader, reinterpret_cast<void *>(intptr_t(fd)), &fd_ops, 0);
}

// ---- modules --------------------------------------------------------------------------------

// The core's own modules, as the firmware's table lists them (py/modules.h).
#define ENTRY(q, module) {KS_ROM_QSTR(q), KS_ROM_PTR(&(module))},
// ENTRY supplies its own trailing comma, so entries follow one another without separators.
static const ks_rom_map_elem_t builtin_module_table[] = {
    ENTRY(KS_QSTR_builtins, ks_module_builtins) ENTRY(KS_QSTR_gc, ks_module_gc)
    ENTRY(KS_QSTR_kestrel, ks_module_kestrel) ENTRY(KS_QSTR_sys, ks_module_sys)
    ENTRY(KS_QSTR_traceback, ks_module_traceback) ENTRY(KS_QSTR___future__, ks_module___future__)
    ENTRY(KS_QSTR___main__, ks_module___main__)};
KS_DEFINE_CONST_DICT(ks_builtin_module_table, builtin_module_table);
static const ks_rom_map_elem_t builtin_extensible_module_table[] = {
    ENTRY(KS_QSTR_array, ks_module_array) ENTRY(KS_QSTR_collections, ks_module_collections)
    ENTRY(KS_QSTR_errno, ks_module_errno) ENTRY(KS_QSTR_io, ks_module_io)};
KS_DEFINE_CONST_DICT(ks_builtin_extensible_module_table, builtin_extensible_module_table);
#undef ENTRY
