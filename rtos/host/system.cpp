// System services of the host RTOS layer: the RTOS allocator's arena, devices, reboot,
// the chip's identity and the debug log.
#include "rtos.h"
#include "rtos/host/host.h"
#include "supervisor/replaceable.h"
#include "lib/tlsf/tlsf.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

host_options host_opts = {.arena_size = HOST_DEFAULT_ARENA_SIZE, .listen_addr = "127.0.0.1"};

// ---- the RTOS allocator: a fixed arena as on the board -----------------------------------

static pthread_mutex_t heap_lock = PTHREAD_MUTEX_INITIALIZER;
static uint8_t *arena;
static size_t arena_size;
static tlsf_t arena_tlsf;

void host_heap_init(size_t size) {
    if (arena) {
        return;
    }
    arena_size = size;
    arena = static_cast<uint8_t *>(aligned_alloc(16, (size + 15) & ~size_t(15)));
    arena_tlsf = tlsf_create_with_pool(arena, size, size);
}

static tlsf_t heap(void) {
    if (!arena) {
        host_heap_init(host_opts.arena_size);
    }
    return arena_tlsf;
}

size_t host_malloc_count;
size_t host_malloc_fail_at;

void *k_malloc(size_t size) {
    if (++host_malloc_count == host_malloc_fail_at) {
        return nullptr;  // the injected failure (--fail-malloc)
    }
    pthread_mutex_lock(&heap_lock);
    void *p = tlsf_malloc(heap(), size);
    pthread_mutex_unlock(&heap_lock);
    return p;
}

void *k_calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    void *p = k_malloc(count * size);
    if (p) {
        memset(p, 0, count * size);
    }
    return p;
}

void *k_realloc(void *ptr, size_t size) {
    pthread_mutex_lock(&heap_lock);
    void *p = tlsf_realloc(heap(), ptr, size);
    pthread_mutex_unlock(&heap_lock);
    return p;
}

void k_free(void *ptr) {
    if (!ptr) {
        return;
    }
    pthread_mutex_lock(&heap_lock);
    tlsf_free(heap(), ptr);
    pthread_mutex_unlock(&heap_lock);
}

void k_heap_arena_bounds(uintptr_t *start, size_t *size) {
    heap();
    *start = uintptr_t(arena);
    *size = arena_size;
}

// ---- devices --------------------------------------------------------------------------------

extern const device host_cdc_acm_devices[2];
static const device *const devices[] = {&host_cdc_acm_devices[0], &host_cdc_acm_devices[1]};

const device *device_get_binding(const char *name) {
    for (const device *d : devices) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return host_bench_device(name);
}

bool device_is_ready(const device *dev) { return dev != nullptr; }

// ---- reboot: the process starts itself again, as the chip would ------------------------------

QLN_REPLACEABLE void sys_reboot(int) {
    host_bench_stop();
    host_console_restore();
    host_usb_unplug();
    host_flush_console();
    fflush(nullptr);
    if (host_opts.command_argv) {
        _exit(0);  // a tool command's program asked for a restart: the command is done
    }
    execv("/proc/self/exe", host_opts.argv);
    _exit(1);
}

// ---- identity --------------------------------------------------------------------------------

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    // A fixed identity, so that output naming it is the same at every start; 8 bytes, as the
    // board's flash chip gives.
    static const uint8_t id[8] = {0xE6, 0x61, 0x41, 0x04, 0x03, 0x57, 0x2A, 0x2B};
    size_t n = length < sizeof(id) ? length : sizeof(id);
    memcpy(buffer, id, n);
    return ssize_t(n);
}


// ---- the debug log: kept out of the console, on standard error when asked for ---------------

void printk(const char *fmt, ...) {
    static const bool enabled = getenv("QUILLON_DEBUG_LOG") != nullptr;
    if (!enabled) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

// ---- busy waits ----------------------------------------------------------------------------

void k_busy_wait(uint32_t usec_to_wait) {
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000000 + (now.tv_nsec - start.tv_nsec) / 1000 < int64_t(usec_to_wait));
}
