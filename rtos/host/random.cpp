// Random numbers on the simulator: the host kernel's secure source.
#include <sys/random.h>

#include <errno.h>

#include "rtos.h"

int sys_csrand_get(void *dst, size_t len) {
    uint8_t *out = static_cast<uint8_t *>(dst);
    while (len > 0) {
        ssize_t got = getrandom(out, len, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -RTOS_ENOTSUP;
        }
        out += got;
        len -= size_t(got);
    }
    return 0;
}
