// The busio module: I2C, SPI and UART.
#include "py/modules.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

static const ks_rom_map_elem_t busio_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_busio)},
    {KS_ROM_QSTR(KS_QSTR_I2C), KS_ROM_PTR(&busio_i2c_type)},
    {KS_ROM_QSTR(KS_QSTR_SPI), KS_ROM_PTR(&busio_spi_type)},
    {KS_ROM_QSTR(KS_QSTR_UART), KS_ROM_PTR(&busio_uart_type)},
};
static KS_DEFINE_CONST_DICT(busio_globals, busio_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_busio, busio_globals);
