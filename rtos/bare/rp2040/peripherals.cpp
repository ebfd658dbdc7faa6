// The board's pin and bus devices, as the firmware finds them by name: the GPIO bank, I2C0,
// SPI0 and the UART for Python code (gpio.cpp, i2c.cpp, spi.cpp, uart.cpp).
#include "rtos/bare/rp2040/rp2040.h"

namespace bare {

namespace rp2040 {
extern const device gpio0_device, i2c0_device, spi0_device, uart0_device;
}

const device *const board_devices[] = {&rp2040::gpio0_device, &rp2040::i2c0_device, &rp2040::spi0_device,
                                       &rp2040::uart0_device};
const size_t board_device_count = sizeof(board_devices) / sizeof(board_devices[0]);

}  // namespace bare
