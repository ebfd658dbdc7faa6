// Start-up and the run cycle: the spine of the firmware.
//
// quillon_main brings up the port, decides on safe mode, mounts the drive, runs boot.py
// once and then loops for ever: a fresh interpreter runs the main program, is torn down,
// the board waits for a key, a reload or Ctrl-D, and either runs the program again or
// gives the prompt in another fresh interpreter. Nothing made by Python code survives a
// run except what is copied out here: the last traceback's text, the next-program record
// and the run reason.
#include "main.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "rtos.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/network.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/usb.h"
#include "supervisor/shared/workflow.h"

// ---- supervisor state (static: none of it lives on the collected heap) ----------------------

static supervisor_run_reason_t run_reason;
static pyexec_result_t exec_result;
static const char *current_executing_filename;
static bool vm_running;
char *prev_traceback_string;
supervisor_next_code_info_t *next_code_configuration;
static void *run_heap;
static void *run_pystack;

// Terminal escapes: erase the whole line, then return the cursor to its start, so new output does
// not run on from a half-written line.
static const char LINE_CLEAR[] = "\x1b[2K\x1b[0G";

supervisor_run_reason_t supervisor_get_run_reason(void) { return run_reason; }
void supervisor_set_run_reason(supervisor_run_reason_t reason) { run_reason = reason; }
bool vm_is_running(void) { return vm_running; }
const pyexec_result_t *supervisor_last_exec_result(void) { return &exec_result; }
const char *supervisor_current_executing_filename(void) { return current_executing_filename; }

void supervisor_execution_status(void) {
    if (current_executing_filename) {
        serial_write(current_executing_filename);
    } else {
        serial_write_compressed(KS_ERROR_TEXT("Done"));
    }
}

// ---- the next-program record ------------------------------------------------------------------

bool supervisor_set_next_code(const char *filename, const char *working_directory, uint8_t options) {
    // The lengths include the terminators, so both strings go into one block behind the record and
    // a single port_free releases everything. With "a.py" and "/lib", name_len is 5 and the
    // directory text starts at text + 5.
    size_t name_len = strlen(filename) + 1;
    size_t dir_len = working_directory ? strlen(working_directory) + 1 : 0;
    auto *info = static_cast<supervisor_next_code_info_t *>(
        port_malloc(sizeof(supervisor_next_code_info_t) + name_len + dir_len, false));
    // The old record has not been touched yet, so a failed allocation leaves the earlier choice in
    // force.
    if (!info) {
        return false;
    }
    char *text = reinterpret_cast<char *>(info + 1);
    memcpy(text, filename, name_len);
    info->filename = text;
    info->working_directory = nullptr;
    if (working_directory) {
        memcpy(text + name_len, working_directory, dir_len);
        info->working_directory = text + name_len;
    }
    // The extra bit marks a record that no run has used yet. run_code_py clears it when it picks
    // the record up, which is how settle_next_code tells a record made during a run from the one
    // that started it.
    info->options = options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    // Freed only after the copies above, so arguments that point into the old record are still
    // readable while they are copied.
    port_free(next_code_configuration);
    next_code_configuration = info;
    return true;
}

void supervisor_clear_next_code(void) {
    port_free(next_code_configuration);
    next_code_configuration = nullptr;
}

// ---- memory for an interpreter ------------------------------------------------------------------

// A block of the settings' size, falling back to the default; safe mode when neither fits.
static void *allocate_memory(safe_mode_t safe_mode, const char *key, size_t default_size, size_t *size) {
    *size = default_size;
    ks_int_t configured;
    // In safe mode the setting is not consulted, so a bad value cannot affect that start. Zero and
    // negative values also leave the default in place, which keeps the cast to size_t from
    // producing a huge size.
    if (safe_mode == SAFE_MODE_NONE && settings_get_int(key, &configured) == SETTINGS_OK && configured > 0) {
        *size = size_t(configured);
    }
    void *block = port_malloc(*size, false);
    if (!block) {
        *size = default_size;
        // *size was put back to the default first: the caller computes the end of the region from
        // it, and the larger configured value would reach past this block.
        block = port_malloc(default_size, false);
        if (!block) {
            reset_into_safe_mode(SAFE_MODE_NO_HEAP);
        }
    }
    return block;
}

void start_ks(safe_mode_t safe_mode) {
    supervisor_workflow_reset();

    ks_stack_ctrl_init();

    filesystem_flush();
    readline_init0();

    size_t pystack_size, heap_size;
    run_pystack = allocate_memory(safe_mode, "QUILLON_PYSTACK_SIZE", QLN_DEFAULT_PYSTACK_SIZE, &pystack_size);
    ks_pystack_init(run_pystack, static_cast<uint8_t *>(run_pystack) + pystack_size);
    run_heap = allocate_memory(safe_mode, "QUILLON_HEAP_START_SIZE", QLN_DEFAULT_HEAP_SIZE, &heap_size);
    gc_init(run_heap, static_cast<uint8_t *>(run_heap) + heap_size);

    ks_init();
    ks_obj_t path[3] = {KS_OBJ_NEW_QSTR(KS_QSTR_), KS_OBJ_NEW_QSTR(KS_QSTR__slash_),
                        KS_OBJ_NEW_QSTR(KS_QSTR__slash_lib)};
    KS_STATE_VM(ks_sys_path_obj) = ks_obj_new_list(3, path);
    KS_STATE_VM(ks_sys_argv_obj) = ks_obj_new_list(0, nullptr);
    ks_vfs_chdir_root();
    vm_running = true;
}

// Keeps the text of the traceback that ended the run, for supervisor.get_previous_traceback().
static void store_traceback(ks_obj_t exception) {
    // The first pass only counts characters and the second prints into a block of exactly that
    // size plus the terminator: 120 characters take 121 bytes. Printing needs the exception
    // object, so this has to run before gc_deinit.
    ks_print_counter_t counter;
    ks_print_counter_init(&counter);
    ks_obj_print_exception(&counter.print, exception);
    char *text = static_cast<char *>(port_malloc(counter.count + 1, false));
    if (!text) {
        return;  // no room: no stored traceback
    }
    ks_print_fixed_t fixed;
    ks_print_fixed_init(&fixed, text, counter.count + 1);
    ks_obj_print_exception(&fixed.print, exception);
    prev_traceback_string = text;
}

void cleanup_after_vm(ks_obj_t exception) {
    if (exception != KS_OBJ_SENTINEL) {
        port_free(prev_traceback_string);
        prev_traceback_string = nullptr;
        if (exception != KS_OBJ_NULL && exception != KS_STATE_VM(ks_reload_exception)) {
            store_traceback(exception);
        }
    }
    reset_displays();
    socketpool_user_reset();
    wifi_user_reset();
    reset_port();
    reset_board();
    filesystem_flush();
    vm_running = false;
    ks_vfs_umount_heap_mounts();
    background_callback_reset();
    qstr_reset();
    gc_deinit();
    KS_STATE_VM(ks_kbd_exception) = KS_OBJ_NULL;  // the heap they lived on is gone
    KS_STATE_VM(ks_reload_exception) = KS_OBJ_NULL;
    port_free(run_heap);
    port_free(run_pystack);
    run_heap = run_pystack = nullptr;
    reset_all_pins();
    supervisor_workflow_reset();
}

// The supervisor's roots beside the interpreter state.
void gc_collect_port_roots(void) {
    ks_vfs_gc_collect();
    port_gc_collect();
    background_callback_gc_collect();
    displayio_gc_collect();
    wifi_gc_collect();
}

// ---- running files ---------------------------------------------------------------------------------

const char *const boot_files[2] = {"boot.py", "boot.txt"};
const char *const main_files[4] = {"code.txt", "code.py", "main.py", "main.txt"};
const char *const double_extension_files[8] = {"code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
                                               "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py"};
const char *const repl_files[1] = {"repl.py"};

static bool is_regular_file(const char *path) { return ks_vfs_import_stat(path) == KS_IMPORT_STAT_FILE; }

// Returns the caller's own pointer from the list, not a copy, or null when nothing matches or n is
// 0. The test is passed in, so the search itself does not depend on the file system.
const char *supervisor_first_existing_file(const char *const *filenames, size_t n, bool (*is_file)(const char *)) {
    for (size_t i = 0; i < n; i++) {
        if (is_file(filenames[i])) {
            return filenames[i];
        }
    }
    return nullptr;
}

bool maybe_run_list(const char *const *filenames, size_t n) {
    exec_result = {0, KS_OBJ_NULL, 0, {0}};
    const char *name = supervisor_first_existing_file(filenames, n, is_regular_file);
    current_executing_filename = name;
    if (!name) {
        return false;
    }
    serial_write(LINE_CLEAR);
    ks_hal_stdout_tx_str(name);  // through the captured path: boot_out.txt names its script
    serial_write_compressed(KS_ERROR_TEXT(" output:\r\n"));
    supervisor_status_bar_update();
    pyexec_file(name, &exec_result);
    current_executing_filename = nullptr;
    supervisor_status_bar_update();
    return true;
}

// ---- the wait after a program --------------------------------------------------------------------------

// Waits for auto-reload, Ctrl-D (true: run again) or any other key (false: the prompt).
static bool wait_after_program(safe_mode_t safe_mode, uint8_t *situation) {
    bool printed_press_any_key = false;
    // Starts non-zero so that the refresh is tried at least once; after
    // maybe_refresh_epaperdisplay returns 0 it is not called again during this wait.
    uint32_t time_to_epaper_refresh = 1;
    for (;;) {
        background_callback_run_all();
        // Checked before the keyboard, so a reload that is due wins over a key pressed at the same
        // moment.
        if (autoreload_ready()) {
            autoreload_reset();
            *situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            return true;
        }
        // While a reload is pending, input is left unread and the wait goes on until the reload is
        // ready.
        if (serial_connected() && serial_bytes_available() && !autoreload_pending()) {
            // 4 is the character that Ctrl-D sends.
            if (serial_read() == 4) {
                run_reason = RUN_REASON_REPL_RELOAD;
                return true;
            }
            return false;  // the key only asks for the prompt; it is not delivered to it
        }
        if (!printed_press_any_key && serial_connected() && !autoreload_pending()) {
            serial_write(LINE_CLEAR);
            if (autoreload_is_enabled()) {
                serial_write_compressed(KS_ERROR_TEXT(
                    "Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"));
            } else {
                serial_write_compressed(KS_ERROR_TEXT("Auto-reload is off.\r\n"));
            }
            if (safe_mode != SAFE_MODE_NONE) {
                serial_write_compressed(KS_ERROR_TEXT("Running in safe mode! Not running saved code.\r\n"));
            }
            print_safe_mode_message(safe_mode);
            serial_write("\r\n");
            serial_write_compressed(KS_ERROR_TEXT("Press any key to enter the REPL. Use CTRL-D to reload.\r\n"));
            printed_press_any_key = true;
        }
        // Forgets the message when the terminal disconnects, so the next one to connect gets it
        // again.
        printed_press_any_key = printed_press_any_key && serial_connected();
        if (time_to_epaper_refresh != 0 && !autoreload_pending()) {
            time_to_epaper_refresh = maybe_refresh_epaperdisplay();
        }
        // With nothing to refresh the wait ends on input, a callback or the next poll.
        port_interrupt_after_ticks(time_to_epaper_refresh ? time_to_epaper_refresh : WAIT_POLL_TICKS);
        port_idle_until_interrupt();
    }
}

// Drops the next-program record unless the situation makes it stick.
static void settle_next_code(uint8_t situation) {
    // The record stays if it shares at least one bit with the situation. After a clean run the
    // situation is STICKY_ON_SUCCESS | NEWLY_SET, so a record with only STICKY_ON_ERROR is
    // dropped, while one set during that run is kept whatever its other options.
    if (next_code_configuration && (next_code_configuration->options & situation) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
}

static bool run_code_py(safe_mode_t safe_mode) {
    uint8_t situation = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
    }
    if (safe_mode != SAFE_MODE_NONE || autoreload_pending()) {
        bool skip = wait_after_program(safe_mode, &situation);
        settle_next_code(situation);
        return skip;
    }

    start_ks(safe_mode);
    usb_setup_with_vm();

    uint8_t next_code_options = 0;
    bool found = false;
    if (next_code_configuration) {
        next_code_configuration->options &= uint8_t(~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);
        next_code_options = next_code_configuration->options;
        if (next_code_configuration->filename[0]) {
            if (next_code_configuration->working_directory) {
                ks_vfs_chdir(next_code_configuration->working_directory);
            }
            const char *name = next_code_configuration->filename;
            found = maybe_run_list(&name, 1);
            if (!found) {
                serial_write(name);
                serial_write_compressed(KS_ERROR_TEXT(" not found.\r\n"));
            }
        }
    }
    if (!found) {
        found = maybe_run_list(main_files, KS_ARRAY_SIZE(main_files));
        if (!found && maybe_run_list(double_extension_files, KS_ARRAY_SIZE(double_extension_files))) {
            serial_write_compressed(KS_ERROR_TEXT("WARNING: Your code filename has two extensions\r\n"));
        }
    }

    int code = exec_result.return_code;
    if ((code & PYEXEC_RELOAD_REQUESTED) && run_reason == RUN_REASON_AUTO_RELOAD) {
        serial_write_compressed(KS_ERROR_TEXT("\r\nCode stopped by auto-reload. Reloading soon.\r\n"));
    } else {
        serial_write_compressed(KS_ERROR_TEXT("\r\nCode done running.\r\n"));
    }
    vm_running = false;
    cleanup_after_vm(exec_result.exception);
    exec_result.exception = KS_OBJ_NULL;

    bool skip;
    if (code & PYEXEC_RELOAD_REQUESTED) {
        skip = run_reason != RUN_REASON_AUTO_RELOAD;
        situation = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    } else if (code == 0) {
        skip = next_code_options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS;
        situation = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    } else {
        skip = next_code_options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR;
        situation = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    }
    bool exit_requested = code & PYEXEC_EXIT_REQUESTED;
    if (exit_requested) {
        skip = false;
    }
    if (!skip && !exit_requested) {
        skip = wait_after_program(safe_mode, &situation);
    }
    settle_next_code(situation);
    return skip;
}

// ---- boot.py and its captured output ---------------------------------------------------------------------

static void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) {
        return;
    }
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE && ks_vfs_has_mounts();
    start_ks(safe_mode);
    usb_set_defaults();
    if (ok_to_run) {
        supervisor_status_bar_suspend();
        boot_output_start();
        filesystem_set_ignore_write_protection(filesystem_root(), true);
        ks_printf(&ks_plat_print, "%s\nBoard ID:%s\n", QLN_BANNER, QLN_BOARD_ID);
        uint8_t uid[32];
        ssize_t n = hwinfo_get_device_id(uid, sizeof(uid));
        ks_print_str(&ks_plat_print, "UID:");
        for (ssize_t i = 0; i < n; i++) {
            ks_printf(&ks_plat_print, "%02X", uid[i]);
        }
        ks_print_str(&ks_plat_print, "\n");
        port_boot_info();
        maybe_run_list(boot_files, KS_ARRAY_SIZE(boot_files));
        size_t len;
        const char *text = boot_output_stop(&len);
        supervisor_status_bar_resume();
        if (!filesystem_file_equals("/boot_out.txt", text, len)) {
            ks_hal_delay_ms(1000);
            filesystem_write_file("/boot_out.txt", text, len);
            filesystem_flush();
        }
        boot_output_free();
        filesystem_set_ignore_write_protection(filesystem_root(), false);
    }
    cleanup_after_vm(exec_result.exception);
    exec_result.exception = KS_OBJ_NULL;
}

// ---- the prompt ---------------------------------------------------------------------------------------------

static int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_ks(safe_mode);
    usb_setup_with_vm();
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) {
        maybe_run_list(repl_files, KS_ARRAY_SIZE(repl_files));
    }
    int exit_code;
    if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
        supervisor_status_bar_suspend();
        exit_code = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        current_executing_filename = "REPL";
        supervisor_status_bar_update();
        exit_code = pyexec_friendly_repl();
        current_executing_filename = nullptr;
        supervisor_status_bar_update();
    }
    cleanup_after_vm(KS_OBJ_SENTINEL);  // keeps the stored traceback of the last program
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    run_reason = RUN_REASON_REPL_RELOAD;
    return exit_code;
}

// ---- start-up ---------------------------------------------------------------------------------------------

int quillon_main(void) {
    // A fault found by the port becomes the starting safe mode. Later steps may change it, so the
    // code below calls get_safe_mode again each time instead of keeping a copy.
    set_safe_mode(port_init());
    reset_all_pins();
    // Must come before the first port_malloc, which start_ks and the next-program record depend
    // on.
    port_heap_init();
    init_rxtx_leds();
    serial_early_init();
    serial_write(LINE_CLEAR);
    if (get_safe_mode() == SAFE_MODE_NONE) {
        set_safe_mode(wait_for_safe_mode_reset());
    }
    stack_init();
    supervisor_status_bar_init();
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        // Without a usable drive the board still starts, but the safe mode keeps boot.py and the
        // main program from running.
        set_safe_mode(SAFE_MODE_NO_QUILLON);
    }
    reset_port();
    reset_board();
    board_init();
    common_hal_displayio_auto_primary_display();
    serial_write(LINE_CLEAR);
    run_reason = RUN_REASON_STARTUP;
    if (get_safe_mode() == SAFE_MODE_NONE) {
        autoreload_enable();
    }
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    run_boot_py(get_safe_mode());
    supervisor_workflow_start();
    supervisor_status_bar_request_update(true);

    // These values make the first pass look as if the prompt had just asked for a reload, so the
    // program runs before any prompt; simulate_reset only suppresses the "soft reboot" line that
    // one time.
    int exit_code = PYEXEC_EXIT_REQUESTED;
    bool skip_repl = true;
    bool simulate_reset = true;
    for (;;) {
        if (!skip_repl) {
            exit_code = run_repl(get_safe_mode());
            skip_repl = false;
        }
        // exit_code keeps its value when the prompt is skipped, so a program that asks to run
        // again passes this test on the next round. A prompt that ends with neither flag is simply
        // started again.
        if (exit_code & (PYEXEC_EXIT_REQUESTED | PYEXEC_RELOAD_REQUESTED)) {
            if (!simulate_reset) {
                serial_write_compressed(KS_ERROR_TEXT("soft reboot\r\n"));
            }
            simulate_reset = false;
            // In raw mode the program is not run: a soft reboot goes straight back to a fresh
            // prompt, leaving the tool on the other end in control.
            skip_repl = pyexec_mode_kind == PYEXEC_MODE_FRIENDLY_REPL ? run_code_py(get_safe_mode()) : false;
        }
    }
}
