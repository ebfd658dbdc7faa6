// The simulator's tool commands: run the firmware's language pieces on one input without
// the board's run cycle (run a program, dump a file's tokens or parse tree, cross-compile).
#pragma once

// A command the simulator understands besides starting the board, and its entry.
struct tool_command_t {
    const char *name;    // as typed: "tokens", "parse", ...
    const char *usage;   // one line for --help
    int (*run)(int argc, char **argv);  // argv[0] is the command's name
};

// The commands the firmware offers, ending with a null name.
extern const tool_command_t tool_commands[];

// The console without line-ending changes, for what the commands print.
struct ks_print_t;
extern const ks_print_t tool_print;

// A directory of the computer, read-only at "/host", made the current directory
// (host/tool_hostfs.cpp): the one holding `program` when that names a file with a
// directory part, else the current one. Returns the name to open `program` by inside the
// view (its last component), or null for a null `program`.
const char *tool_mount_host_view(const char *program);
// For test programs without the drive: the computer's whole filesystem, read-only, at "/".
void tool_mount_host_root(void);

// Runs `argv[0]` in a fresh interpreter with the board's default heap; returns the exit status.
extern "C" int quillon_tool_main(int argc, char **argv);
