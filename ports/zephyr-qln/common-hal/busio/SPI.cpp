// SPI over the RTOS's asynchronous transceive: the transfer is started with a poll signal and
// the interpreter's thread runs background work until the signal comes, so USB and displays
// carry on during long transfers.
//
// A keyboard interrupt does not abandon a running transfer: the RTOS still owns the buffers
// until it signals, so the wait goes on (bounded by the transfer's own duration) and only then
// fails, leaving the caller's buffer as the completed transfer left it.
#include "shared-bindings/busio/SPI.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

#include <string.h>

constexpr uint16_t OPERATION_8_BIT_MODE_0 = SPI_WORD_SET(8);

busio_spi_obj_t *common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const device *dev) {
    self->base.type = &busio_spi_type;
    self->spi_device = dev;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    for (spi_config &c : self->config) c = {100000, OPERATION_8_BIT_MODE_0, 0};
    self->active_config = 0;
    k_poll_signal_init(&self->signal);
    return self;
}

bool common_hal_busio_spi_deinited(busio_spi_obj_t *) { return false; }
void common_hal_busio_spi_deinit(busio_spi_obj_t *) {}
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *) {}
void common_hal_busio_spi_never_reset(busio_spi_obj_t *) {}

// As for I2C: while the bus is held, try_lock fails for everyone, the holder too.
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self) {
    if (self->has_lock) return false;
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self) { return self->has_lock; }

void common_hal_busio_spi_unlock(busio_spi_obj_t *self) {
    if (!self->has_lock) return;
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    for (;;) {
        if (supervisor_ticks_ms64() > deadline || ks_exception_pending()) return false;
        if (common_hal_busio_spi_try_lock(self)) return true;
        background_callback_run_all();
    }
}

bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits) {
    uint16_t op = uint16_t(SPI_WORD_SET(bits) | (polarity ? SPI_MODE_CPOL : 0) | (phase ? SPI_MODE_CPHA : 0));
    spi_config &active = self->config[self->active_config];
    if (active.frequency == baudrate && active.operation == op) return true;
    // The driver may keep the record it was last given: a change goes to the other slot.
    self->active_config ^= 1;
    self->config[self->active_config] = {baudrate, op, 0};
    return true;
}

uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self) {
    return self->config[self->active_config].frequency;
}

// Waits for the transfer's signal. On an interrupt the wait continues for at most the time the
// transfer takes at its clock (and a margin); the answer is then failure.
static bool wait_for_transfer(busio_spi_obj_t *self, size_t len) {
    unsigned int signaled = 0;
    int result = 0;
    uint64_t limit = 0;
    bool interrupted = false;
    for (;;) {
        k_poll_signal_check(&self->signal, &signaled, &result);
        if (signaled) return !interrupted && result == 0;
        if (!interrupted && ks_exception_pending()) {
            interrupted = true;
            uint32_t hz = self->config[self->active_config].frequency;
            limit = supervisor_ticks_ms64() + 100 + uint64_t(len) * 16 * 1000 / (hz ? hz : 1);
        }
        if (interrupted) {
            if (supervisor_ticks_ms64() > limit) {
                printk("SPI transfer did not end\n");
                return false;
            }
        } else {
            background_callback_run_all();
        }
        k_poll_signal *sig = &self->signal;
        (void)k_poll(&sig, 1, K_MSEC(1));
    }
}

static bool run(busio_spi_obj_t *self, const uint8_t *out, uint8_t *in, size_t len) {
    spi_buf tx = {const_cast<uint8_t *>(out), len}, rx = {in, len};
    spi_buf_set tx_set = {&tx, 1}, rx_set = {&rx, 1};
    k_poll_signal_reset(&self->signal);
    int rc = spi_transceive_signal(self->spi_device, &self->config[self->active_config], out ? &tx_set : nullptr,
                                   in ? &rx_set : nullptr, &self->signal);
    return rc == 0 && wait_for_transfer(self, len);
}

bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len) {
    return len == 0 || run(self, data, nullptr, len);
}

bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *out, uint8_t *in, size_t len) {
    return len == 0 || run(self, out, in, len);
}

bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value) {
    if (len == 0) return true;
    if (write_value == 0) return run(self, nullptr, data, len);
    bool on_heap = gc_alloc_possible();
    uint8_t *fill = static_cast<uint8_t *>(on_heap ? gc_alloc(len, 0) : port_malloc(len, true));
    if (!fill) return false;
    memset(fill, write_value, len);
    bool ok = run(self, fill, data, len);
    if (on_heap) {
        gc_free(fill);
    } else {
        port_free(fill);
    }
    return ok;
}
