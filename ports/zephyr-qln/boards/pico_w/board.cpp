// The board module's default buses: one static object each, built from its RTOS device on the
// first call and kept across program runs (static storage, never on the collected heap).
#include "shared-bindings/board/__init__.h"

#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

// Hands out the board's default buses, one function per bus, each built on a device found by its
// RTOS name. device_or_raise turns a missing or unready device into a ValueError that carries the
// bus's name, so a constructor is reached only with a device that was found and ready. Each
// function keeps its result in a static slot that starts as None: the first successful call fills
// it, and later calls return the same object.
static const device *device_or_raise(const char *name, qstr function) {
    const device *dev = device_get_binding(name);
    if (!dev || !device_is_ready(dev)) ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(function));
    return dev;
}

static ks_obj_t board_spi(void) {
    static busio_spi_obj_t bus;
    static ks_obj_t slot = ks_const_none;
    if (slot == ks_const_none) {
        // The slot is assigned last: if device_or_raise raises, it stays None and the next call
        // looks the device up again.
        slot = KS_OBJ_FROM_PTR(common_hal_busio_spi_construct_from_device(&bus, device_or_raise("spi0", KS_QSTR_SPI)));
    }
    return slot;
}
KS_DEFINE_CONST_FUN_OBJ_0(board_spi_obj, board_spi);

static ks_obj_t board_pio_spi(void) {
    static busio_spi_obj_t bus;
    static ks_obj_t slot = ks_const_none;
    if (slot == ks_const_none) {
        slot = KS_OBJ_FROM_PTR(
            common_hal_busio_spi_construct_from_device(&bus, device_or_raise("pio0_spi0", KS_QSTR_PIO0_SPI0)));
    }
    return slot;
}
KS_DEFINE_CONST_FUN_OBJ_0(board_pio_spi_obj, board_pio_spi);

static ks_obj_t board_uart(void) {
    static busio_uart_obj_t uart;
    // Static like the bus object, because the receive queue goes on using this memory after the
    // call returns; it holds 128 one-byte entries.
    static uint8_t receive_buffer[128];
    static ks_obj_t slot = ks_const_none;
    if (slot == ks_const_none) {
        slot = KS_OBJ_FROM_PTR(common_hal_busio_uart_construct_from_device(
            &uart, device_or_raise("uart0", KS_QSTR_UART), sizeof(receive_buffer), receive_buffer));
    }
    return slot;
}
KS_DEFINE_CONST_FUN_OBJ_0(board_uart_obj, board_uart);

static ks_obj_t board_i2c(void) {
    static busio_i2c_obj_t bus;
    static ks_obj_t slot = ks_const_none;
    if (slot == ks_const_none) {
        slot = KS_OBJ_FROM_PTR(common_hal_busio_i2c_construct_from_device(&bus, device_or_raise("i2c0", KS_QSTR_I2C)));
    }
    return slot;
}
KS_DEFINE_CONST_FUN_OBJ_0(board_i2c_obj, board_i2c);
