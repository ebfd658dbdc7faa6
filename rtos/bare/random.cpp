// Random numbers on bare metal: the board's raw bit through the conditioner (entropy.h). A board
// without a source (the emulator) reports -ENOTSUP; a source failing its health checks, -EIO.
// Nothing is ever filled with predictable bytes instead.
#include "rtos/bare/bare.h"
#include "rtos/bare/entropy.h"

int sys_csrand_get(void *dst, size_t len) {
    const bare::entropy_bit_source *source = bare::board_entropy_source();
    if (source == nullptr) {
        return -RTOS_ENOTSUP;
    }
    if (len == 0) {
        return 0;
    }
    // One caller at a time (the conditioner's block counter): work items wait. Interrupts stay on;
    // a 32-byte block takes about 2 ms of sampling on the board.
    k_sched_lock();
    int result = bare::entropy_fill(*source, static_cast<uint8_t *>(dst), len);
    k_sched_unlock();
    return result;
}
