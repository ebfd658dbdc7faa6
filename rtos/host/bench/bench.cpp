// The bench as a whole: its lock, its list of devices, the bus devices the firmware finds by
// name, and the simulator's entry to it (host.h: host_bench_start).
#include "rtos/host/bench/bench.h"
#include "rtos/host/bench/panel.h"
#include "rtos/host/host.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace bench {

extern const device chip_gpio_device, radio_gpio_device, i2c0_device, spi0_device, uart0_device;

namespace {

pthread_mutex_t bench_mutex;
pthread_once_t bench_once = PTHREAD_ONCE_INIT;

void init_mutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&bench_mutex, &attr);
}

Device *devices;  // in wiring-file order

const device *const bus_devices[] = {&chip_gpio_device, &radio_gpio_device, &i2c0_device, &spi0_device,
                                     &uart0_device};

}  // namespace

BenchLock::BenchLock() {
    pthread_once(&bench_once, init_mutex);
    pthread_mutex_lock(&bench_mutex);
}
BenchLock::~BenchLock() { pthread_mutex_unlock(&bench_mutex); }

void add_device(Device *device) {
    BenchLock lock;
    Device **tail = &devices;
    while (*tail) tail = &(*tail)->next;
    *tail = device;
}

Device *first_device(void) { return devices; }

Device *device_by_name(const char *name) {
    for (Device *d = devices; d; d = d->next) {
        if (strcmp(d->name, name) == 0) return d;
    }
    return nullptr;
}

const device *bus_device(const char *name) {
    for (const device *d : bus_devices) {
        if (strcmp(d->name, name) == 0) return d;
    }
    return nullptr;
}

void Reply::printf(const char *fmt, ...) {
    if (len >= cap) return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text + len, cap - len, fmt, ap);
    va_end(ap);
    if (n > 0) len = len + size_t(n) < cap ? len + size_t(n) : cap - 1;
}

}  // namespace bench

// ---- the simulator's side ------------------------------------------------------------------

bool host_bench_start(const char *wiring, const char *control, const char *trace) {
    if (trace && !bench::trace_open(trace)) return false;
    if (wiring && !bench::load_wiring(wiring)) return false;
    if (control && !bench::control_start(control)) return false;
    if (host_opts.window) bench::window_start();
    return true;
}

void host_bench_stop(void) {
    bench::control_stop();
    {
        bench::BenchLock lock;
        for (bench::Device *d = bench::first_device(); d; d = d->next) {
            if (d->kind->flush) d->kind->flush(d);
        }
    }
    bench::window_stop();
    bench::trace_close();
}

const device *host_bench_device(const char *name) { return bench::bus_device(name); }
