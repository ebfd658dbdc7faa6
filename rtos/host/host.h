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
    const char *listen_addr;  // the computer's address the board's listening sockets bind to
    const char *crt_bundle_path;  // the certificate bundle in place of the built-in one, or null
    const char *display_dir;  // the folder the panels keep their PNGs and wire logs in, or null
    bool window;              // --window: show the panels live in a window on the desktop
    int window_zoom;          // --window-zoom N: every panel's zoom, or 0: chosen by its size
};
extern host_options host_opts;

// Failure injection (--fail-malloc N): the RTOS allocator's allocations so far, and the
// one (counted from 1, 0 for none) that fails as if the arena were full.
extern size_t host_malloc_count;
extern size_t host_malloc_fail_at;

constexpr size_t HOST_DEFAULT_ARENA_SIZE = 88920;   // as the board leaves the RTOS allocator
constexpr size_t HOST_MIN_ARENA_SIZE = 16384;       // smaller boards are simulated down to this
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

// The network (net.cpp, radio.cpp). The board's listening ports are bound on the computer at
// host_opts.listen_addr, each moved by the --port-map entries; false for a malformed entry.
bool host_net_add_port_map(const char *entry);
// Whether the board has a network: the station joined one, or its access point is up. The
// radio sets it; sockets that need a network refuse without one (ENETUNREACH).
void host_net_set_link(bool up, const uint8_t own_address[4]);
bool host_net_link_up(void);
// The board's own IPv4 address (network order): what it reports, and what the computer
// reaches as host_opts.listen_addr.
bool host_net_is_own_address(const uint8_t address[4]);

// The networks in the air (the wiring file's [[wifi_network]] sections, bench/wifi_network.cpp).
struct host_access_point {
    host_access_point *next;
    char name[32];            // the device's name on the bench
    uint8_t ssid[32];
    uint8_t ssid_length;
    uint8_t bssid[6];
    uint8_t channel;
    int8_t rssi;
    uint8_t security;          // wifi_security_type
    char password[65];
    bool answers;              // false: joins are never answered (they time out)
    bool in_air;               // switched by the control socket ("off NAME", "on NAME")
    uint8_t address[4], netmask[4], gateway[4], dns[4];  // what a station that joins is given
};
// The first network of the list; walk it with `next` under the bench lock.
host_access_point *host_access_points(void);
void host_access_point_add(host_access_point *ap);
// The radio hears that a network went off the air (a station joined to it loses it).
void host_radio_network_lost(host_access_point *ap);
