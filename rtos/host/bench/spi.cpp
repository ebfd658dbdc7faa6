// The SPI controller "spi0" (SCK on GP18, MOSI on GP19, MISO on GP16) and the devices on it,
// each selected while its chip-select pin is low.
//
// A transfer runs asynchronously in the bus's own thread, as a DMA-driven controller does: the
// bytes are exchanged in chunks, each chunk taking the real time its bits take at the configured
// clock, and the poll signal is raised when the last one is done. Until then the caller's buffers
// belong to the bus. MISO reads high where no device is selected.
#include "rtos/host/bench/bench.h"
#include "rtos/host/host.h"

#include <pthread.h>
#include <string.h>
#include <time.h>

namespace bench {

namespace {

constexpr int SCK = 18, MOSI = 19, MISO = 16;
constexpr int MAX_DEVICES = 8;
constexpr size_t CHUNK = 64;

struct Job {
    spi_config config;
    spi_buf tx[4], rx[4];
    size_t tx_count, rx_count;
    k_poll_signal *signal;
};

struct Bus {
    Device *device[MAX_DEVICES];
    int cs[MAX_DEVICES];
    bool cs_active_high[MAX_DEVICES];   // selected while high (memory LCDs), else while low
    int count;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    bool busy, started;
    Job job;
};
Bus spi0;

// The byte at `offset` of a buffer set, or the slot to store one there (null past its end or
// in a null buffer).
uint8_t *at(spi_buf *bufs, size_t count, size_t offset) {
    for (size_t i = 0; i < count; i++) {
        if (offset < bufs[i].len) return bufs[i].buf ? static_cast<uint8_t *>(bufs[i].buf) + offset : nullptr;
        offset -= bufs[i].len;
    }
    return nullptr;
}

size_t total(const spi_buf *bufs, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < count; i++) n += bufs[i].len;
    return n;
}

uint8_t exchange_byte(uint8_t mosi) {
    uint8_t miso = 0xFF;
    for (int i = 0; i < spi0.count; i++) {
        Device *d = spi0.device[i];
        // A chip select the board does not drive counts as deselected (a pull-up on the card).
        bool selected = pin_is_output(spi0.cs[i]) && pin_level(spi0.cs[i]) == spi0.cs_active_high[i];
        if (selected && d->kind->spi_byte) miso &= d->kind->spi_byte(d, mosi);
    }
    return miso;
}

// One byte's waveform, most significant bit first, in the configured mode.
void trace_byte(uint64_t &t, uint64_t half, uint16_t op, uint8_t mosi, uint8_t miso) {
    bool cpol = op & SPI_MODE_CPOL, cpha = op & SPI_MODE_CPHA;
    for (int i = 7; i >= 0; i--) {
        if (cpha) trace_pin(SCK, !cpol, t);
        trace_pin(MOSI, (mosi >> i) & 1, t);
        trace_pin(MISO, (miso >> i) & 1, t);
        t += half;
        trace_pin(SCK, cpha ? cpol : !cpol, t);
        t += half;
        if (!cpha) trace_pin(SCK, cpol, t);
    }
}

void sleep_until(const timespec &deadline) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
}

void run(Job &job) {
    size_t len = total(job.tx, job.tx_count);
    size_t rx_len = total(job.rx, job.rx_count);
    if (rx_len > len) len = rx_len;
    uint32_t hz = job.config.frequency ? job.config.frequency : 1;
    uint64_t half = 500000000u / hz;
    uint64_t ns_per_byte = 8 * 2 * half;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    {
        BenchLock lock;
        trace_pin(SCK, job.config.operation & SPI_MODE_CPOL, trace_now());
    }
    for (size_t done = 0; done < len;) {
        size_t n = len - done < CHUNK ? len - done : CHUNK;
        {
            BenchLock lock;
            uint64_t t = trace_now();
            for (size_t i = done; i < done + n; i++) {
                uint8_t *out = at(job.tx, job.tx_count, i);
                uint8_t mosi = out ? *out : 0;
                uint8_t miso = exchange_byte(mosi);
                if (uint8_t *in = at(job.rx, job.rx_count, i)) *in = miso;
                if (trace_enabled()) trace_byte(t, half, job.config.operation, mosi, miso);
            }
            trace_advance(t);
        }
        done += n;
        uint64_t ns = deadline.tv_nsec + n * ns_per_byte;
        deadline.tv_sec += time_t(ns / 1000000000u);
        deadline.tv_nsec = long(ns % 1000000000u);
        sleep_until(deadline);
    }
}

void *worker(void *) {
    host_enter_isr_context();
    pthread_mutex_lock(&spi0.lock);
    for (;;) {
        while (!spi0.busy) pthread_cond_wait(&spi0.wake, &spi0.lock);
        Job job = spi0.job;
        pthread_mutex_unlock(&spi0.lock);
        run(job);
        pthread_mutex_lock(&spi0.lock);
        spi0.busy = false;
        k_poll_signal_raise(job.signal, 0);
    }
    return nullptr;
}

bool copy_set(spi_buf *dst, size_t *count, const spi_buf_set *set) {
    *count = 0;
    if (!set) return true;
    if (set->count > 4) return false;
    for (size_t i = 0; i < set->count; i++) dst[i] = set->buffers[i];
    *count = set->count;
    return true;
}

int transceive_signal(const device *, const spi_config *config, const spi_buf_set *tx_bufs,
                      const spi_buf_set *rx_bufs, k_poll_signal *sig) {
    if (SPI_WORD_SIZE_GET(config->operation) != 8) return -RTOS_ENOTSUP;
    pthread_mutex_lock(&spi0.lock);
    if (spi0.busy) {
        pthread_mutex_unlock(&spi0.lock);
        return -RTOS_EBUSY;
    }
    Job &job = spi0.job;
    if (!copy_set(job.tx, &job.tx_count, tx_bufs) || !copy_set(job.rx, &job.rx_count, rx_bufs)) {
        pthread_mutex_unlock(&spi0.lock);
        return -RTOS_EINVAL;
    }
    job.config = *config;
    job.signal = sig;
    if (!spi0.started) {
        pthread_t thread;
        pthread_create(&thread, nullptr, worker, nullptr);
        pthread_detach(thread);
        spi0.started = true;
    }
    spi0.busy = true;
    pthread_cond_signal(&spi0.wake);
    pthread_mutex_unlock(&spi0.lock);
    return 0;
}

int release(const device *, const spi_config *) { return 0; }

const spi_driver_api api = {transceive_signal, release};

}  // namespace

extern const device spi0_device = {"spi0", &api, nullptr};

void spi_attach(const char *bus, int cs_pin, Device *device, const Section &s, bool cs_active_high) {
    if (strcmp(bus, "spi0") != 0) {
        fail(s, "no SPI bus named %s (the board has spi0)", bus);
        return;
    }
    if (spi0.count == MAX_DEVICES) {
        fail(s, "spi0 takes at most %d devices", MAX_DEVICES);
        return;
    }
    for (int i = 0; i < spi0.count; i++) {
        if (spi0.cs[i] == cs_pin) {
            fail(s, "%s is already the chip select of %s", pin_name(cs_pin), spi0.device[i]->name);
            return;
        }
    }
    spi0.device[spi0.count] = device;
    spi0.cs[spi0.count] = cs_pin;
    spi0.cs_active_high[spi0.count] = cs_active_high;
    spi0.count++;
    pin_watch(cs_pin, device);
}

}  // namespace bench
