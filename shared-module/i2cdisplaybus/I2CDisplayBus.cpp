// I2CDisplayBus: transactions are the bus lock; each send is one I2C write.
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

#include <string.h>

#include "py/gc.h"
#include "rtos.h"

// Carries display commands and data over an I2C bus that is either borrowed from its creator or
// held in the object itself. Construction pulses the optional reset pin, then probes the address
// and undoes its setup if no device answers. A sender must begin a transaction, which takes the
// bus lock, before sending, and end it afterwards, since sending does not lock. A bus object on
// the collected heap can be moved into the object, which from then on owns it and shuts it down.
static bool has_reset(const i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    return self->reset.base.type != nullptr && self->reset.pin != nullptr;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t address, const mcu_pin_obj_t *reset) {
    // Cleared first so that has_reset is false when no pin was given.
    self->reset.base.type = nullptr;
    if (reset != nullptr) {
        self->reset.base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_construct(&self->reset, reset);
        common_hal_digitalio_digitalinout_switch_to_output(&self->reset, true, DRIVE_MODE_PUSH_PULL);
        common_hal_never_reset_pin(reset);
        common_hal_i2cdisplaybus_i2cdisplaybus_reset(KS_OBJ_FROM_PTR(self));
    }
    self->bus = i2c;
    self->address = address;
    // A bus that is already locked leaves this false, so it is reported just like an absent
    // device.
    bool found = false;
    if (common_hal_busio_i2c_try_lock(i2c)) {
        found = common_hal_busio_i2c_probe(i2c, uint8_t(address));
        common_hal_busio_i2c_unlock(i2c);
    }
    if (!found) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(self);
        return false;
    }
    // Reached only after a successful probe, so a failed construction does not leave the bus
    // exempt from reset.
    common_hal_busio_i2c_never_reset(i2c);
    return true;
}

void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // Only the inline copy is shut down here; a borrowed bus is merely forgotten.
    if (self->bus == &self->inline_bus) common_hal_busio_i2c_deinit(self->bus);
    self->bus = nullptr;
    if (has_reset(self)) {
        common_hal_reset_pin(self->reset.pin);
        common_hal_digitalio_digitalinout_deinit(&self->reset);
    }
    self->reset.base.type = nullptr;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(ks_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = KS_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    if (!has_reset(self)) return false;
    common_hal_digitalio_digitalinout_set_value(&self->reset, false);
    // Holds the line low for 4 microseconds; nothing waits after it goes high again.
    k_busy_wait(4);
    common_hal_digitalio_digitalinout_set_value(&self->reset, true);
    return true;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(ks_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = KS_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    // Takes the lock only to learn whether it was free and gives it straight back, so the answer
    // can be out of date by the time a transaction begins.
    if (!common_hal_busio_i2c_try_lock(self->bus)) return false;
    common_hal_busio_i2c_unlock(self->bus);
    return true;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(ks_obj_t obj) {
    return common_hal_busio_i2c_try_lock(KS_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj)->bus);
}

void common_hal_i2cdisplaybus_i2cdisplaybus_send(ks_obj_t obj, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t, const uint8_t *data, uint32_t len) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = KS_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    // Fits the larger of the two layouts: one control byte plus 64 data bytes, against 32 commands
    // taking two bytes apiece.
    uint8_t buf[65];
    if (byte_type == DISPLAY_DATA) {
        // One write per chunk, each opened by the data control byte.
        while (len > 0) {
            // 150 data bytes go out as chunks of 64, 64 and 22, making writes of 65, 65 and 23
            // bytes.
            uint32_t n = len < 64 ? len : 64;
            buf[0] = 0x40;
            memcpy(buf + 1, data, n);
            (void)common_hal_busio_i2c_write(self->bus, self->address, buf, n + 1);
            data += n;
            len -= n;
        }
        return;
    }
    while (len > 0) {
        uint32_t n = len < 32 ? len : 32;
        for (uint32_t i = 0; i < n; i++) {
            // Every command byte gets its own 0x80 in front, so two commands A and B are sent as
            // 0x80 A 0x80 B.
            buf[2 * i] = 0x80;
            buf[2 * i + 1] = data[i];
        }
        (void)common_hal_busio_i2c_write(self->bus, self->address, buf, 2 * n);
        data += n;
        len -= n;
    }
}

void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(ks_obj_t obj) {
    common_hal_busio_i2c_unlock(KS_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj)->bus);
}

void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // Nothing moves if there is no bus, if it was moved before, or if it lies outside the
    // collected heap.
    if (self->bus == nullptr || self->bus == &self->inline_bus || !gc_ptr_on_heap(self->bus)) return;
    // The copy must precede the marking below, or the inline bus would itself be marked as
    // deinitialised.
    memcpy(&self->inline_bus, self->bus, sizeof(busio_i2c_obj_t));
    common_hal_busio_i2c_mark_deinit(self->bus);
    self->bus = &self->inline_bus;
}

void i2cdisplaybus_i2cdisplaybus_collect_ptrs(ks_obj_t obj) {
    // Reports the borrowed bus to the collector, so it stays alive while this object uses it.
    gc_collect_ptr(KS_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj)->bus);
}
