// The supervisor's run cycle: what other parts of the firmware read and set in it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/run_reason.h"
#include "supervisor/shared/safe_mode.h"

// Heap and Python stack of a run, unless the settings file asks for other sizes.
constexpr size_t QLN_DEFAULT_HEAP_SIZE = 8192;
constexpr size_t QLN_DEFAULT_PYSTACK_SIZE = 2048;

// How often the wait after a program looks again when nothing else wakes it (1/1024 s).
constexpr uint32_t WAIT_POLL_TICKS = 10;

#define QLN_BANNER "Wrenfield Quillon " QLN_VERSION " on " QLN_BUILD_DATE "; Raspberry Pi Pico with rp2040"
#define QLN_BOARD_ID "raspberrypi_rpi_pico_w_zephyr"

// The program to run next, set by supervisor.set_next_code_file.
enum : uint8_t {
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS = 0x01,
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR = 0x02,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS = 0x04,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR = 0x08,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD = 0x10,
    SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET = 0x20,
};

struct supervisor_next_code_info_t {
    uint8_t options;
    const char *working_directory;  // may be null
    const char *filename;           // empty: the normal choice of main program
};

extern supervisor_next_code_info_t *next_code_configuration;
extern char *prev_traceback_string;

int quillon_main(void);
void start_ks(safe_mode_t safe_mode);
void cleanup_after_vm(ks_obj_t exception);
bool maybe_run_list(const char *const *filenames, size_t n);
// The program file lists, searched in order: the first regular file wins.
extern const char *const boot_files[2];
extern const char *const main_files[4];
extern const char *const double_extension_files[8];
extern const char *const repl_files[1];
const char *supervisor_first_existing_file(const char *const *filenames, size_t n, bool (*is_file)(const char *));
bool supervisor_set_next_code(const char *filename, const char *working_directory, uint8_t options);
void supervisor_clear_next_code(void);
void supervisor_execution_status(void);
bool vm_is_running(void);
const pyexec_result_t *supervisor_last_exec_result(void);
const char *supervisor_current_executing_filename(void);
