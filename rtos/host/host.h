// Internal interfaces of the host RTOS layer, shared by its files and the simulator's
// entry. Nothing in the firmware includes this.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct device;

// What the simulator was started with.
struct host_options {
    size_t arena_size;        // bytes of the RTOS allocator's arena
    int command_argc;         // a tool command and its arguments, or none to start the board
    char **command_argv;
    int argc;                 // the original command line, for the warm reboot
    char **argv;
    bool console_pty;         // the console is a pseudo-terminal instead of stdin/stdout
    const char *usb_dir;      // --usb DIR: the cable's mount point, or null: unplugged
    const char *flash_path;   // the file that holds the flash chip, or null: in memory
    const char *wiring_path;  // the workbench's wiring file, or null: nothing attached
    const char *bench_path;   // the workbench's control socket, or null
    const char *trace_path;   // the value-change dump of pins and buses, or null
    const char *display_dir;  // the folder the panels keep their PNGs and wire logs in, or null
};
extern host_options host_opts;

constexpr size_t HOST_DEFAULT_ARENA_SIZE = 88920;   // as the board leaves the RTOS allocator
constexpr size_t HOST_MAIN_STACK_SIZE = 24288;      // the board's main thread stack

// Threads of the layer that stand for interrupts mark themselves so.
void host_enter_isr_context(void);
void host_register_main_thread(void);

// Console: standard input and output of the process, or with console_pty a new
// pseudo-terminal whose path is printed at start. A tool command leaves the terminal as it is.
void host_console_start(bool raw_terminal);
void host_console_restore(void);  // leaves the terminal as it was; safe to call twice
void host_flush_console(void);
// The console's pseudo-terminal, or null when it is standard input and output.
const char *host_console_pty_path(void);
// Gives the data port a pseudo-terminal (once) and returns its path; null when none can be had.
const char *host_data_port_start(void);

// The USB cable (usb.cpp): with --usb DIR the helper program quillon-usb-host mounts DIR with
// drive.img and the ports' links; unplugging ends the helper, which unmounts DIR.
void host_usb_unplug(void);

// The RTOS allocator's arena.
void host_heap_init(size_t arena_size);

// The flash chip (flash.cpp), for tests: a fresh erased chip in memory; the chip's bytes; how
// often the page holding `chip_offset` was erased since the reset; and a failure of the flash
// operation that comes after `operations` more (-1: none).
void host_flash_reset(void);
uint8_t *host_flash_chip(void);
uint32_t host_flash_erase_count(uint32_t chip_offset);
void host_flash_fail_after(long operations);

// The workbench (bench/): what is wired to the pins. Start reads the wiring file, opens the trace
// and the control socket (false after a message on standard error); stop writes back what the
// devices keep and closes the trace. The bench's bus and pin devices, by name, or null.
bool host_bench_start(const char *wiring, const char *control, const char *trace);
void host_bench_stop(void);
const device *host_bench_device(const char *name);
void host_flash_fail_erases(int count, int after = 0);  // `count` erases fail, after `after` more
