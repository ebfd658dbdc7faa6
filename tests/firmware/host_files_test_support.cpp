// The unit tests run the interpreter without the board's drive; files they name (sources for
// the lexer's file reader) are the computer's own, seen read-only through the root.
#include "host/tool_main.h"

namespace {

struct HostFiles {
    HostFiles() { tool_mount_host_root(); }
} host_files;

}  // namespace
