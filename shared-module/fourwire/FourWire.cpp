// FourWire: transactions lock and configure the SPI bus and lower chip select; data and
// commands are told apart by the D/C pin, or by a ninth bit when there is none.
#include "shared-module/fourwire/FourWire.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "rtos.h"

// Carries display bytes over a shared SPI bus, with optional data/command, chip select and reset
// pins, each tested here before use. A sender calls begin_transaction, then send any number of
// times, then end_transaction; begin takes the SPI lock and end returns it, so send relies on the
// caller holding it. The SPI object is borrowed from the program until fourwire_fourwire_reset
// moves it into inline_bus, after which this object owns it and deinit shuts it down.
static bool used(const digitalio_digitalinout_obj_t *pin) { return pin->base.type != nullptr && pin->pin != nullptr; }

// A null pin leaves the type null, which `used` reads as absent. Pins start high, the idle level
// for chip select and reset, so setup neither selects nor resets the panel.
static void own_pin(digitalio_digitalinout_obj_t *out, const mcu_pin_obj_t *pin) {
    out->base.type = nullptr;
    if (pin == nullptr) return;
    out->base.type = &digitalio_digitalinout_type;
    common_hal_digitalio_digitalinout_construct(out, pin);
    common_hal_digitalio_digitalinout_switch_to_output(out, true, DRIVE_MODE_PUSH_PULL);
    common_hal_never_reset_pin(pin);
}

// The pin is read for common_hal_reset_pin before deinit gets the object. Clearing the type makes
// a second call harmless.
static void release_pin(digitalio_digitalinout_obj_t *pin) {
    if (used(pin)) {
        common_hal_reset_pin(pin->pin);
        common_hal_digitalio_digitalinout_deinit(pin);
    }
    pin->base.type = nullptr;
}

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi,
                                            const mcu_pin_obj_t *command, const mcu_pin_obj_t *chip_select,
                                            const mcu_pin_obj_t *reset, uint32_t baudrate, uint8_t polarity,
                                            uint8_t phase) {
    self->bus = spi;
    self->frequency = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    common_hal_busio_spi_never_reset(spi);
    own_pin(&self->command, command);
    own_pin(&self->reset, reset);
    own_pin(&self->chip_select, chip_select);
    // Comes after the pins are set up, since it drives the reset pin; without one it does nothing.
    common_hal_fourwire_fourwire_reset(KS_OBJ_FROM_PTR(self));
}

void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self) {
    // A borrowed SPI object belongs to the program and is left running.
    if (self->bus == &self->inline_bus) common_hal_busio_spi_deinit(self->bus);
    self->bus = nullptr;
    release_pin(&self->command);
    release_pin(&self->chip_select);
    release_pin(&self->reset);
}

// Holds reset low for 1000 microseconds, then gives the panel as long to start. Returns false when
// there is no reset pin.
bool common_hal_fourwire_fourwire_reset(ks_obj_t obj) {
    fourwire_fourwire_obj_t *self = KS_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (!used(&self->reset)) return false;
    common_hal_digitalio_digitalinout_set_value(&self->reset, false);
    k_busy_wait(1000);
    common_hal_digitalio_digitalinout_set_value(&self->reset, true);
    k_busy_wait(1000);
    return true;
}

// Probes by taking the lock and giving it straight back. The answer may be out of date by the next
// call, so begin_transaction still has to be checked.
bool common_hal_fourwire_fourwire_bus_free(ks_obj_t obj) {
    fourwire_fourwire_obj_t *self = KS_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (!common_hal_busio_spi_try_lock(self->bus)) return false;
    common_hal_busio_spi_unlock(self->bus);
    return true;
}

bool common_hal_fourwire_fourwire_begin_transaction(ks_obj_t obj) {
    fourwire_fourwire_obj_t *self = KS_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    // On failure neither the bus settings nor chip select have been touched.
    if (!common_hal_busio_spi_try_lock(self->bus)) return false;
    // Set on each transaction because other users of the bus may have chosen another speed or
    // mode.
    common_hal_busio_spi_configure(self->bus, self->frequency, self->polarity, self->phase, 8);
    if (used(&self->chip_select)) common_hal_digitalio_digitalinout_set_value(&self->chip_select, false);
    return true;
}

// Raises chip select for a microsecond and lowers it again, so the transaction goes on with the
// panel selected.
static void toggle_chip_select(fourwire_fourwire_obj_t *self) {
    if (!used(&self->chip_select)) return;
    common_hal_digitalio_digitalinout_set_value(&self->chip_select, true);
    k_busy_wait(1);
    common_hal_digitalio_digitalinout_set_value(&self->chip_select, false);
}

// Without a D/C pin every byte goes out as nine bits, the D/C bit first, packed back to back.
static void send_nine_bit(fourwire_fourwire_obj_t *self, bool dc, const uint8_t *data, uint32_t len) {
    uint8_t out[32];
    uint32_t n = 0;
    uint32_t acc = 0;   // bits not yet sent, right-aligned
    uint32_t bits = 0;
    for (uint32_t i = 0; i < len; i++) {
        // With dc 1 and data hex A5 the nine bits are 1 1010 0101: D2 goes out and a single 1
        // remains, which becomes 80 once padded. At most 7 bits are left over here, so the
        // accumulator holds no more than 16.
        acc = (acc << 9) | (uint32_t(dc) << 8) | data[i];
        bits += 9;
        while (bits >= 8) {
            out[n++] = uint8_t(acc >> (bits - 8));
            bits -= 8;
            if (n == sizeof(out)) {
                common_hal_busio_spi_write(self->bus, out, n);
                n = 0;
            }
        }
        acc &= (1u << bits) - 1;
    }
    // There is room for this byte because a full buffer was flushed in the loop. Eight data bytes
    // make 72 bits, exactly 9 bytes, and need no padding.
    if (bits > 0) out[n++] = uint8_t(acc << (8 - bits));
    if (n > 0) common_hal_busio_spi_write(self->bus, out, n);
    if (bits > 0) toggle_chip_select(self);   // the panel drops the padding bits
}

void common_hal_fourwire_fourwire_send(ks_obj_t obj, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t len) {
    fourwire_fourwire_obj_t *self = KS_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (len == 0) return;
    // Nine-bit mode ignores the chip_select argument.
    if (!used(&self->command)) {
        send_nine_bit(self, byte_type == DISPLAY_DATA, data, len);
        return;
    }
    // The pin has to be at its level before the first byte is clocked out.
    common_hal_digitalio_digitalinout_set_value(&self->command, byte_type == DISPLAY_DATA);
    if (chip_select == CHIP_SELECT_TOGGLE_EVERY_BYTE) {
        for (uint32_t i = 0; i < len; i++) {
            common_hal_busio_spi_write(self->bus, data + i, 1);
            toggle_chip_select(self);
        }
    } else {
        common_hal_busio_spi_write(self->bus, data, len);
    }
}

void common_hal_fourwire_fourwire_end_transaction(ks_obj_t obj) {
    fourwire_fourwire_obj_t *self = KS_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    // The panel is deselected before the lock is given up, so it does not take in the next user's
    // traffic.
    if (used(&self->chip_select)) common_hal_digitalio_digitalinout_set_value(&self->chip_select, true);
    common_hal_busio_spi_unlock(self->bus);
}

// End of a run: keep a copy of a heap SPI object here, since the heap goes.
void fourwire_fourwire_reset(fourwire_fourwire_obj_t *self) {
    if (self->bus == nullptr || self->bus == &self->inline_bus || !gc_ptr_on_heap(self->bus)) return;
    // The state is copied while the old object is still live, and that object is then marked
    // deinitialised so just one of the two stands for the hardware.
    memcpy(&self->inline_bus, self->bus, sizeof(busio_spi_obj_t));
    common_hal_busio_spi_mark_deinit(self->bus);
    self->bus = &self->inline_bus;
}

// Keeps a heap SPI object alive for as long as this bus uses it.
void fourwire_fourwire_collect_ptrs(ks_obj_t obj) {
    fourwire_fourwire_obj_t *self = KS_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    gc_collect_ptr(self->bus);
}
