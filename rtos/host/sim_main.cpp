// The board simulator's process entry: reads the command line, brings up the host RTOS
// layer and runs the firmware in a main thread with the board's stack size.
#include "rtos.h"
#include "rtos/host/host.h"
#include "host/tool_main.h"
#include "py/gc.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Turns the command line into host_opts, starts the bench, the RTOS heap and the console, then
// runs either the firmware or one tool command in a thread of its own. The options come first
// because the later steps take their paths and sizes from them. The process's first thread waits
// for that thread, then stops the bench and restores the console. Exit status 2 means a bad
// command line or a bench that did not start, and 1 a thread that could not be created. This text
// is a printf format whose %s takes the command list, so a literal percent sign must be doubled.
static const char usage[] =
    "usage: quillon [options]\n"
    "       quillon [options] COMMAND ARGS...\n"
    "Starts the simulated Quillon board; its serial console is this terminal.\n"
    "Ctrl-] leaves the simulator when the console is a terminal.\n"
    "\n"
    "options:\n"
    "  --arena BYTES         size of the RTOS allocator's arena, 16384 up (default 88920, as on the board)\n"
    "  --console PTY         make the console a new pseudo-terminal and print its path, for a\n"
    "                        serial terminal program (picocom, screen, tio) or a tool to attach\n"
    "  --usb DIR             plug the board into this computer: while it runs, DIR holds drive.img\n"
    "                        (the USB drive, for mtools, fsck.fat, fusefat) and links to the serial\n"
    "                        ports' pseudo-terminals, console and (when boot.py enables it) data\n"
    "  --wiring FILE         attach the devices of a wiring file (TOML) to the pins and buses\n"
    "  --bench PATH          serve the workbench's control socket at PATH (press buttons, turn\n"
    "                        encoders, set sensor registers, read pins and device state)\n"
    "  --trace FILE.vcd      record every pin change and bus transfer as a value-change dump\n"
    "  --display DIR         keep DIR/<panel>.png up to date for each display panel of the wiring\n"
    "                        file, and log what reaches each panel in DIR/<panel>.log\n"
    "  --flash FILE          keep the board's 2 MB flash chip (and so its drive) in FILE; a new\n"
    "                        file reads as erased. Default: the board uses\n"
    "                        $XDG_DATA_HOME/quillon/flash.bin (~/.local/share/quillon/flash.bin),\n"
    "                        a command gets a fresh drive in memory\n"
    "  --fail-heap N         fail the Nth allocation of the collected heap (tests)\n"
    "  --fail-malloc N       fail the Nth allocation of the RTOS allocator (tests)\n"
    "  --count-allocs        at the end, print both counts of allocations to standard error\n"
    "  --listen ADDR         bind the board's listening sockets on this address of the computer\n"
    "                        (default 127.0.0.1)\n"
    "  --port-map B=H        a board port B listens on the computer's port H (repeatable), e.g.\n"
    "                        --port-map 80=8080\n"
    "  --crt-bundle FILE     trust the root authorities of FILE (made by tools/make_crt_bundle.py)\n"
    "                        instead of the built-in bundle\n"
    "  --help                show this text\n"
    "\n"
    "commands (run without the board's start-up and run cycle):\n"
    "%s"
    "\n"
    "environment:\n"
    "  QUILLON_DEBUG_LOG     when set, the RTOS debug log goes to standard error\n"
    "  QUILLON_FLASH_CUT=K   the board loses power at its Kth program or erase of the flash\n"
    "                        chip (exit status 75); a board that ends first reports its count\n";

// The table ends with an entry whose name is null. Returns null for an unknown name, which
// parse_options then reports as an unknown option.
static const tool_command_t *find_command(const char *name) {
    for (const tool_command_t *c = tool_commands; c->name; c++) {
        if (strcmp(c->name, name) == 0) {
            return c;
        }
    }
    return nullptr;
}

static void print_usage(FILE *out) {
    char commands[2048] = "";
    size_t used = 0;
    for (const tool_command_t *c = tool_commands; c->name && used < sizeof(commands); c++) {
        // snprintf returns the length it wanted to write, so used can pass the end of the buffer:
        // from 2040, a line of 20 makes it 2060. The loop condition then stops before the
        // remaining size would wrap round; the text is cut but stays terminated.
        used += size_t(snprintf(commands + used, sizeof(commands) - used, "  %s\n", c->usage));
    }
    if (!tool_commands[0].name) {
        snprintf(commands, sizeof(commands), "  (none yet)\n");
    }
    fprintf(out, usage, commands);
}

static bool count_allocs;

// Returns 0 to carry on or 2 as the exit status. The first word that names a command ends the
// options, and everything after it belongs to the command.
static int parse_options(int argc, char **argv) {
    host_opts.argc = argc;
    // Kept whole because sys_reboot starts the program again with the same arguments.
    host_opts.argv = argv;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // Null for the last argument. An option that needs a value then matches none of the
        // branches, so a final --flash is reported as an unknown option.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            print_usage(stdout);
            exit(0);
        } else if (strcmp(arg, "--arena") == 0 && value) {
            char *end;
            unsigned long n = strtoul(value, &end, 0);
            // Base 0 also takes hexadecimal, so 0x10000 is 65536. Anything left after the number,
            // as in 64k, is refused, and an empty value reads as 0 and falls below the minimum.
            if (*end || n < HOST_MIN_ARENA_SIZE || n > 64ul * 1024 * 1024) {
                fprintf(stderr, "quillon: --arena takes a size from %zu to 64 MiB\n", HOST_MIN_ARENA_SIZE);
                return 2;
            }
            host_opts.arena_size = n;
            // Steps over the value; the loop's own increment then moves to the next option.
            i++;
        } else if ((strcmp(arg, "--fail-heap") == 0 || strcmp(arg, "--fail-malloc") == 0) && value) {
            char *end;
            unsigned long n = strtoul(value, &end, 0);
            // Allocations are counted from 1, and k_malloc compares after adding one: with N = 3
            // the third call returns null. Zero would match no call, so it is refused.
            if (*end || n == 0) {
                fprintf(stderr, "quillon: %s takes a count from 1\n", arg);
                return 2;
            }
            if (strcmp(arg, "--fail-heap") == 0) {
                gc_fail_at = n;
            } else {
                host_malloc_fail_at = n;
            }
            i++;
        } else if (strcmp(arg, "--count-allocs") == 0) {
            count_allocs = true;
        } else if (strcmp(arg, "--flash") == 0 && value) {
            host_opts.flash_path = value;
            i++;
        } else if (strcmp(arg, "--usb") == 0 && value) {
            host_opts.usb_dir = value;
            i++;
        } else if (strcmp(arg, "--wiring") == 0 && value) {
            host_opts.wiring_path = value;
            i++;
        } else if (strcmp(arg, "--bench") == 0 && value) {
            host_opts.bench_path = value;
            i++;
        } else if (strcmp(arg, "--display") == 0 && value) {
            host_opts.display_dir = value;
            i++;
        } else if (strcmp(arg, "--window") == 0) {
            host_opts.window = true;
        } else if (strcmp(arg, "--window-zoom") == 0 && value) {
            char *end;
            long n = strtol(value, &end, 10);
            if (*end || n < 1 || n > 16) {
                fprintf(stderr, "quillon: --window-zoom takes a zoom from 1 to 16\n");
                return 2;
            }
            // Giving a zoom also asks for the window, so --window is not needed with it.
            host_opts.window = true;
            host_opts.window_zoom = int(n);
            i++;
        } else if (strcmp(arg, "--trace") == 0 && value) {
            host_opts.trace_path = value;
            i++;
        } else if (strcmp(arg, "--listen") == 0 && value) {
            // Parsed only to check its form; the option keeps the string itself, which lives in
            // argv as long as the process.
            in_addr probe;
            if (inet_pton(AF_INET, value, &probe) != 1) {
                fprintf(stderr, "quillon: --listen takes an IPv4 address of the computer\n");
                return 2;
            }
            host_opts.listen_addr = value;
            i++;
        } else if (strcmp(arg, "--crt-bundle") == 0 && value) {
            host_opts.crt_bundle_path = value;
            i++;
        } else if (strcmp(arg, "--port-map") == 0 && value) {
            if (!host_net_add_port_map(value)) {
                fprintf(stderr, "quillon: --port-map takes BOARD=HOST, two ports of 0-65535\n");
                return 2;
            }
            i++;
        } else if (strcmp(arg, "--console") == 0 && value) {
            if (strcmp(value, "PTY") != 0) {
                fprintf(stderr, "quillon: --console takes PTY\n");
                return 2;
            }
            host_opts.console_pty = true;
            i++;
        } else {
            // Looked up only after the option names have failed to match, so an option wins over a
            // command of the same name.
            if (find_command(arg)) {
                host_opts.command_argc = argc - i;
                // The command's own name becomes its argument 0, as in a program's argv.
                host_opts.command_argv = argv + i;
                return 0;
            }
            fprintf(stderr, "quillon: unknown option '%s'\n", arg);
            print_usage(stderr);
            return 2;
        }
    }
    return 0;
}

// The firmware thread's stack: the board's 24 288 bytes, plus room that the host's thread
// library keeps at the top for itself.
static constexpr size_t HOST_THREAD_RESERVE = 16384;
// Static because the thread runs on this memory until it ends, and aligned because
// pthread_attr_setstack is given the array as it stands.
alignas(64) static uint8_t main_stack[HOST_MAIN_STACK_SIZE + HOST_THREAD_RESERVE];

// Written by the firmware thread and read only after pthread_join, so it needs no lock. It stays 0
// when the firmware runs instead of a command.
static int tool_status;

static void *firmware_thread(void *) {
    // Registers the thread before any firmware or tool code runs on it.
    host_register_main_thread();
    if (host_opts.command_argv) {
        tool_status = quillon_tool_main(host_opts.command_argc, host_opts.command_argv);
    } else {
        rtos_app_main();
    }
    return nullptr;
}

// The board's flash file when none is given: in the user's data directory, made if missing.
static const char *default_flash_path(void) {
    // Static because the returned pointer is kept in host_opts after this function ends.
    static char path[4096];
    const char *data = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    // A relative path is passed over, so the drive does not depend on the directory the simulator
    // is started from. With XDG_DATA_HOME=/data the file is /data/quillon/flash.bin; with neither
    // variable usable the result is null.
    if (data && data[0] == '/') {
        snprintf(path, sizeof(path), "%s/quillon", data);
    } else if (home && home[0] == '/') {
        snprintf(path, sizeof(path), "%s/.local/share/quillon", home);
    } else {
        return nullptr;
    }
    // Each missing directory of the path in turn.
    for (char *p = path + 1; *p; p++) {
        // Cuts the path at each slash, makes that directory and puts the slash back: for
        // /data/quillon that is /data. Starting at the second character skips the root. A
        // directory that already exists makes mkdir fail, which is expected, so its result is not
        // looked at.
        if (*p == '/') {
            *p = '\0';
            mkdir(path, 0755);
            *p = '/';
        }
    }
    // The last directory has no slash after it, so the loop does not make it.
    mkdir(path, 0755);
    size_t len = strlen(path);
    snprintf(path + len, sizeof(path) - len, "/flash.bin");
    return path;
}

int main(int argc, char **argv) {
    if (int rc = parse_options(argc, argv)) {
        return rc;
    }
    // Only a board run falls back to the user's file. A command without --flash keeps a null path,
    // so it does not touch the board's saved drive.
    if (!host_opts.flash_path && !host_opts.command_argv) {
        host_opts.flash_path = default_flash_path();
    }
    if (!host_bench_start(host_opts.wiring_path, host_opts.bench_path, host_opts.trace_path)) {
        return 2;
    }
    // The arena is made once and later calls do nothing, so its size must be settled by now.
    host_heap_init(host_opts.arena_size);
    host_console_start(host_opts.command_argv == nullptr);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Takes the lowest address and the full size, whichever way the stack grows.
    pthread_attr_setstack(&attr, main_stack, sizeof(main_stack));
    pthread_t thread;
    if (pthread_create(&thread, &attr, firmware_thread, nullptr) != 0) {
        fprintf(stderr, "quillon: cannot start the firmware thread\n");
        return 1;
    }
    // Reached when the firmware or the command returns. The sys_reboot in system.cpp does not come
    // back here: it stops the bench and restores the console itself before it replaces or ends the
    // process.
    pthread_join(thread, nullptr);
    host_bench_stop();
    host_console_restore();
    if (count_allocs) {
        fprintf(stderr, "quillon: %zu heap allocations, %zu general allocations\n", gc_alloc_count, host_malloc_count);
    }
    return tool_status;
}
