// The bus-device helpers: they reach their bus only through its Python methods (try_lock,
// unlock, probe, configure, write), so any object that offers them will do.
#include "shared-bindings/wrenfield_bus_device/I2CDevice.h"

#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/shared/background_callback.h"

// Lets several devices share one bus by taking its lock around their use of it. The I2C side
// offers lock and unlock separately, plus a probe that does both itself. The SPI side pairs an
// enter, which locks, configures the bus and selects the chip, with an exit that undoes this in
// reverse. Method calls use an array whose first two slots ks_load_method fills, with arguments
// from the third on.
static ks_obj_t call0(ks_obj_t obj, qstr method) {
    ks_obj_t call[2];
    ks_load_method(obj, method, call);
    return ks_call_method_n_kw(0, 0, call);
}

// Tries the bus's lock until it is had, running background work between tries. A pending
// interrupt ends the wait: with `raise_pending` it is raised here, otherwise at the caller's next
// check point, and the lock is not had.
static bool lock_bus(ks_obj_t bus, bool raise_pending) {
    while (!ks_obj_is_true(call0(bus, KS_QSTR_try_lock))) {
        if (ks_exception_pending()) {
            if (raise_pending) ks_handle_pending(true);
            return false;
        }
        background_callback_run_all();
    }
    return true;
}

// ---- I2CDevice --------------------------------------------------------------------------------

void common_hal_wrenfield_bus_device_i2cdevice_construct(wrenfield_bus_device_i2cdevice_obj_t *self, ks_obj_t i2c,
                                                          uint8_t device_address) {
    self->i2c = i2c;
    self->device_address = device_address;
}

void common_hal_wrenfield_bus_device_i2cdevice_lock(wrenfield_bus_device_i2cdevice_obj_t *self) {
    lock_bus(self->i2c, false);
}

void common_hal_wrenfield_bus_device_i2cdevice_unlock(wrenfield_bus_device_i2cdevice_obj_t *self) {
    call0(self->i2c, KS_QSTR_unlock);
}

void common_hal_wrenfield_bus_device_i2cdevice_probe_for_device(wrenfield_bus_device_i2cdevice_obj_t *self) {
    if (!lock_bus(self->i2c, true)) return;
    ks_obj_t call[3];
    ks_load_method(self->i2c, KS_QSTR_probe, call);
    call[2] = KS_OBJ_NEW_SMALL_INT(self->device_address);
    bool found;
    nlr_buf_t nlr;
    // The probe method may raise; the exception is caught so that the bus can be unlocked, then
    // passed on. Without this the lock would stay held.
    if (nlr_push(&nlr) == 0) {
        found = ks_obj_is_true(ks_call_method_n_kw(1, 0, call));
        nlr_pop();
    } else {
        common_hal_wrenfield_bus_device_i2cdevice_unlock(self);
        nlr_jump(nlr.ret_val);
    }
    common_hal_wrenfield_bus_device_i2cdevice_unlock(self);
    // Checked after the unlock, so the ValueError leaves the bus free for others.
    if (!found) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("No I2C device at address: 0x%x"), unsigned(self->device_address));
    }
}

// ---- SPIDevice --------------------------------------------------------------------------------

void common_hal_wrenfield_bus_device_spidevice_construct(wrenfield_bus_device_spidevice_obj_t *self, ks_obj_t spi,
                                                          ks_obj_t chip_select, bool cs_active_value,
                                                          uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                                          uint8_t extra_clocks) {
    self->spi = spi;
    self->baudrate = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->extra_clocks = extra_clocks;
    self->chip_select = chip_select;
    self->cs_active_value = cs_active_value;
    if (chip_select != ks_const_none) {
        // Idle is the inactive level: an active-high chip select starts low, not selected.
        digitalinout_switch_to_output(chip_select, !cs_active_value, DRIVE_MODE_PUSH_PULL);
    }
}

ks_obj_t common_hal_wrenfield_bus_device_spidevice_enter(wrenfield_bus_device_spidevice_obj_t *self) {
    lock_bus(self->spi, true);
    // Two slots for the method and its object, then four keyword arguments as name and value
    // pairs, which is the 4 in the call below.
    ks_obj_t call[2 + 8];
    ks_load_method(self->spi, KS_QSTR_configure, call);
    call[2] = KS_OBJ_NEW_QSTR(KS_QSTR_baudrate);
    // A 32-bit baud rate may not fit a small int, unlike the byte-sized polarity and phase.
    call[3] = ks_obj_new_int_from_uint(self->baudrate);
    call[4] = KS_OBJ_NEW_QSTR(KS_QSTR_polarity);
    call[5] = KS_OBJ_NEW_SMALL_INT(self->polarity);
    call[6] = KS_OBJ_NEW_QSTR(KS_QSTR_phase);
    call[7] = KS_OBJ_NEW_SMALL_INT(self->phase);
    call[8] = KS_OBJ_NEW_QSTR(KS_QSTR_bits);
    call[9] = KS_OBJ_NEW_SMALL_INT(8);
    ks_call_method_n_kw(0, 4, call);
    // Selected only after configuring, so the clock's idle level and rate are set before the
    // device starts listening.
    if (self->chip_select != ks_const_none) digitalinout_set_value(self->chip_select, self->cs_active_value);
    return self->spi;
}

void common_hal_wrenfield_bus_device_spidevice_exit(wrenfield_bus_device_spidevice_obj_t *self) {
    // Deselecting comes first, so the extra clocks below run with the chip select inactive, yet
    // still under the bus lock.
    if (self->chip_select != ks_const_none) digitalinout_set_value(self->chip_select, !self->cs_active_value);
    if (self->extra_clocks) {
        static const uint8_t ones[1] = {0xFF};
        ks_obj_t buffer = ks_obj_new_bytes(ones, 1);
        // Clocks go out in whole bytes of eight, rounded up: 10 extra clocks give (10 + 7) / 8 = 2
        // bytes, so 16 clocks. The 0xFF bytes keep the data line high meanwhile.
        for (unsigned i = 0; i < (self->extra_clocks + 7u) / 8u; i++) {
            ks_obj_t call[3];
            ks_load_method(self->spi, KS_QSTR_write, call);
            call[2] = buffer;
            ks_call_method_n_kw(1, 0, call);
        }
    }
    // Released last, so no other user of the bus can come between the deselect and the extra
    // clocks.
    call0(self->spi, KS_QSTR_unlock);
}
