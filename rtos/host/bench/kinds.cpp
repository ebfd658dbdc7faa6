// The kinds of device a wiring file may name, one row each: [[led]], [[button]] and so on.
#include "rtos/host/bench/bench.h"

namespace bench {

extern const DeviceKind led_kind, button_kind, encoder_kind, eeprom24_kind, registers_kind, sdcard_kind,
    uart_kind, spi_panel_kind, i2c_oled_kind;

const DeviceKind *const device_kinds[] = {
    &led_kind, &button_kind, &encoder_kind, &eeprom24_kind, &registers_kind, &sdcard_kind, &uart_kind,
    &spi_panel_kind, &i2c_oled_kind, nullptr,
};

}  // namespace bench
