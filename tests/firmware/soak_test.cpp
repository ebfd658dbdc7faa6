// A thousand soft reboots: each run gets a fresh interpreter from the run cycle (start_ks),
// runs a program that allocates, opens files it leaves open and raises, and is torn down
// (cleanup_after_vm). Every run must leave the general allocator exactly as the one before
// left it, and start with the same heap: what the program made never outlives its run.
#include <gtest/gtest.h>

#include "extmod/vfs.h"
#include "main.h"
#include "py/gc.h"
#include "py/vstr.h"
#include "rtos/host/host.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"

namespace {

const char program[] =
    "import gc\n"
    "data = [str(i) * 3 for i in range(200)]\n"
    "kept = open('/code.py')\n"          // left open: the teardown must close it
    "text = open('/settings.toml').read()\n"
    "d = {i: bytearray(i) for i in range(40)}\n"
    "gc.collect()\n"
    "raise ValueError('the end of run', len(data))\n";

// The figures a run leaves behind in what outlives it.
struct figures_t {
    size_t pools_used;    // the general allocator's bytes in use
    size_t largest_free;  // and its largest free block
    size_t heap_total;    // the run's heap, just after its start
    size_t heap_used;

    bool operator==(const figures_t &) const = default;
};

figures_t figures_after_start(void) {
    gc_info_t info;
    gc_info(&info);
    return {port_heap_get_used(), port_heap_get_largest_free_size(), info.total, info.used};
}

TEST(Soak, AThousandSoftRebootsLeaveNothingBehind) {
    ks_vfs_state_t saved_vfs = ks_vfs_state;
    port_init();  // the tick timer the first write after a flush starts
    port_heap_init();
    supervisor_flash_init();
    host_flash_reset();
    ASSERT_TRUE(filesystem_init(true, false));
    vstr_t source;
    vstr_init_fixed_buf(&source, sizeof(program), const_cast<char *>(program));
    source.len = sizeof(program) - 1;
    figures_t first = {};
    size_t used_after = 0, free_after = 0;
    for (int run = 0; run < 1000; run++) {
        start_ks(SAFE_MODE_NONE);
        figures_t now = figures_after_start();
        pyexec_result_t result = {};
        int code = parse_compile_execute(&source, KS_PARSE_FILE_INPUT, EXEC_FROM_BUFFER, &result);
        cleanup_after_vm(result.exception);
        ASSERT_NE(code, 0) << "the program ends in its exception";
        if (run == 0) {  // from here on the last traceback's text is kept between runs
            first = now;
            used_after = port_heap_get_used();
            free_after = port_heap_get_largest_free_size();
            continue;
        }
        ASSERT_EQ(now, first) << "run " << run << " started on another heap";
        ASSERT_EQ(port_heap_get_used(), used_after) << "run " << run << " kept memory";
        ASSERT_EQ(port_heap_get_largest_free_size(), free_after) << "run " << run << " split the pools";
    }
    filesystem_flush();
    ks_vfs_state = saved_vfs;
}

}  // namespace
