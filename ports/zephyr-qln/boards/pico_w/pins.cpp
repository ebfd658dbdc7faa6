// The Pico W's pins: the chip's GPIO 0-29, the radio chip's three, and the board module
// with the names printed on the board and the default buses.
#include "shared-bindings/microcontroller/Pin.h"

#include "py/map.h"
#include "py/modules.h"
#include "shared-bindings/board/__init__.h"


// Defines one constant object for each pin and two constant dictionaries that give those objects
// names. The first dictionary holds all 33 pins under their port and number; the second is the
// contents of the board module, with the board's own pin names and the functions that return the
// default buses. Both tables store addresses of the same pin objects, so a pin found through
// either one is the same object, and nothing is configured or claimed by looking it up.
extern const mcu_pin_obj_t pin_PCYW43_GPIO_00 = MCU_PIN(MCU_PORT_RADIO, 0);
// The radio pins are numbered from 0 again, so number 1 here and number 1 on GPIO port 0 differ
// only in their port. Code that compares or drives pins has to use the port and the number
// together, or the object's address.
extern const mcu_pin_obj_t pin_PCYW43_GPIO_01 = MCU_PIN(MCU_PORT_RADIO, 1);
extern const mcu_pin_obj_t pin_PCYW43_GPIO_02 = MCU_PIN(MCU_PORT_RADIO, 2);
// A const at namespace scope is private to its file in C++ unless it is declared extern; the
// keyword lets other files refer to these objects by name. The number is the bit position within
// the port, which digital I/O shifts by to build its mask: pin 5 gives 1 << 5, or 0x20.
extern const mcu_pin_obj_t pin_PGPIO0_00 = MCU_PIN(MCU_PORT_GPIO0, 0);
extern const mcu_pin_obj_t pin_PGPIO0_01 = MCU_PIN(MCU_PORT_GPIO0, 1);
extern const mcu_pin_obj_t pin_PGPIO0_02 = MCU_PIN(MCU_PORT_GPIO0, 2);
extern const mcu_pin_obj_t pin_PGPIO0_03 = MCU_PIN(MCU_PORT_GPIO0, 3);
extern const mcu_pin_obj_t pin_PGPIO0_04 = MCU_PIN(MCU_PORT_GPIO0, 4);
extern const mcu_pin_obj_t pin_PGPIO0_05 = MCU_PIN(MCU_PORT_GPIO0, 5);
extern const mcu_pin_obj_t pin_PGPIO0_06 = MCU_PIN(MCU_PORT_GPIO0, 6);
extern const mcu_pin_obj_t pin_PGPIO0_07 = MCU_PIN(MCU_PORT_GPIO0, 7);
extern const mcu_pin_obj_t pin_PGPIO0_08 = MCU_PIN(MCU_PORT_GPIO0, 8);
extern const mcu_pin_obj_t pin_PGPIO0_09 = MCU_PIN(MCU_PORT_GPIO0, 9);
extern const mcu_pin_obj_t pin_PGPIO0_10 = MCU_PIN(MCU_PORT_GPIO0, 10);
extern const mcu_pin_obj_t pin_PGPIO0_11 = MCU_PIN(MCU_PORT_GPIO0, 11);
extern const mcu_pin_obj_t pin_PGPIO0_12 = MCU_PIN(MCU_PORT_GPIO0, 12);
extern const mcu_pin_obj_t pin_PGPIO0_13 = MCU_PIN(MCU_PORT_GPIO0, 13);
extern const mcu_pin_obj_t pin_PGPIO0_14 = MCU_PIN(MCU_PORT_GPIO0, 14);
extern const mcu_pin_obj_t pin_PGPIO0_15 = MCU_PIN(MCU_PORT_GPIO0, 15);
extern const mcu_pin_obj_t pin_PGPIO0_16 = MCU_PIN(MCU_PORT_GPIO0, 16);
extern const mcu_pin_obj_t pin_PGPIO0_17 = MCU_PIN(MCU_PORT_GPIO0, 17);
extern const mcu_pin_obj_t pin_PGPIO0_18 = MCU_PIN(MCU_PORT_GPIO0, 18);
extern const mcu_pin_obj_t pin_PGPIO0_19 = MCU_PIN(MCU_PORT_GPIO0, 19);
extern const mcu_pin_obj_t pin_PGPIO0_20 = MCU_PIN(MCU_PORT_GPIO0, 20);
extern const mcu_pin_obj_t pin_PGPIO0_21 = MCU_PIN(MCU_PORT_GPIO0, 21);
extern const mcu_pin_obj_t pin_PGPIO0_22 = MCU_PIN(MCU_PORT_GPIO0, 22);
// GPIO 23, 24 and 25 have objects here but no entry in the board table below, so they can be named
// only through the full pin dictionary.
extern const mcu_pin_obj_t pin_PGPIO0_23 = MCU_PIN(MCU_PORT_GPIO0, 23);
extern const mcu_pin_obj_t pin_PGPIO0_24 = MCU_PIN(MCU_PORT_GPIO0, 24);
extern const mcu_pin_obj_t pin_PGPIO0_25 = MCU_PIN(MCU_PORT_GPIO0, 25);
extern const mcu_pin_obj_t pin_PGPIO0_26 = MCU_PIN(MCU_PORT_GPIO0, 26);
extern const mcu_pin_obj_t pin_PGPIO0_27 = MCU_PIN(MCU_PORT_GPIO0, 27);
extern const mcu_pin_obj_t pin_PGPIO0_28 = MCU_PIN(MCU_PORT_GPIO0, 28);
// GPIO 29 is likewise left out of the board names, which stop at GP28.
extern const mcu_pin_obj_t pin_PGPIO0_29 = MCU_PIN(MCU_PORT_GPIO0, 29);

// Names follow the pin objects one to one: 3 radio pins and 30 GPIO pins, with two-digit numbers,
// so GPIO 7 is PGPIO0_07. A new pin needs both an object above and a row here, since nothing ties
// the two lists together at compile time.
static const ks_rom_map_elem_t mcu_pin_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_PCYW43_GPIO_00), KS_ROM_PTR(&pin_PCYW43_GPIO_00)},
    {KS_ROM_QSTR(KS_QSTR_PCYW43_GPIO_01), KS_ROM_PTR(&pin_PCYW43_GPIO_01)},
    {KS_ROM_QSTR(KS_QSTR_PCYW43_GPIO_02), KS_ROM_PTR(&pin_PCYW43_GPIO_02)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_00), KS_ROM_PTR(&pin_PGPIO0_00)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_01), KS_ROM_PTR(&pin_PGPIO0_01)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_02), KS_ROM_PTR(&pin_PGPIO0_02)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_03), KS_ROM_PTR(&pin_PGPIO0_03)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_04), KS_ROM_PTR(&pin_PGPIO0_04)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_05), KS_ROM_PTR(&pin_PGPIO0_05)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_06), KS_ROM_PTR(&pin_PGPIO0_06)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_07), KS_ROM_PTR(&pin_PGPIO0_07)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_08), KS_ROM_PTR(&pin_PGPIO0_08)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_09), KS_ROM_PTR(&pin_PGPIO0_09)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_10), KS_ROM_PTR(&pin_PGPIO0_10)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_11), KS_ROM_PTR(&pin_PGPIO0_11)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_12), KS_ROM_PTR(&pin_PGPIO0_12)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_13), KS_ROM_PTR(&pin_PGPIO0_13)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_14), KS_ROM_PTR(&pin_PGPIO0_14)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_15), KS_ROM_PTR(&pin_PGPIO0_15)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_16), KS_ROM_PTR(&pin_PGPIO0_16)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_17), KS_ROM_PTR(&pin_PGPIO0_17)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_18), KS_ROM_PTR(&pin_PGPIO0_18)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_19), KS_ROM_PTR(&pin_PGPIO0_19)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_20), KS_ROM_PTR(&pin_PGPIO0_20)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_21), KS_ROM_PTR(&pin_PGPIO0_21)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_22), KS_ROM_PTR(&pin_PGPIO0_22)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_23), KS_ROM_PTR(&pin_PGPIO0_23)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_24), KS_ROM_PTR(&pin_PGPIO0_24)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_25), KS_ROM_PTR(&pin_PGPIO0_25)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_26), KS_ROM_PTR(&pin_PGPIO0_26)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_27), KS_ROM_PTR(&pin_PGPIO0_27)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_28), KS_ROM_PTR(&pin_PGPIO0_28)},
    {KS_ROM_QSTR(KS_QSTR_PGPIO0_29), KS_ROM_PTR(&pin_PGPIO0_29)},
};
// Wraps the array as a constant dictionary, so its entries are fixed at build time and cannot be
// added to at run time.
KS_DEFINE_CONST_DICT(mcu_pin_globals, mcu_pin_globals_table);

// Several names may lead to one object. GP26_A0, GP26 and A0 all point to pin_PGPIO0_26, so a
// claim made through one name concerns the pin behind all three. GP0 to GP22 have one name each,
// which makes 32 names for 26 pins. The bus entries are function objects, not buses: reading
// board.I2C builds nothing, and only calling it does. Their aliases share a function and therefore
// its static slot, so I2C() and PICO_I2C0() return the same bus.
static const ks_rom_map_elem_t board_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_board)},
    {KS_ROM_QSTR(KS_QSTR_board_id), KS_ROM_QSTR(KS_QSTR_raspberrypi_rpi_pico_w_zephyr)},
    {KS_ROM_QSTR(KS_QSTR_GP0), KS_ROM_PTR(&pin_PGPIO0_00)},
    {KS_ROM_QSTR(KS_QSTR_GP1), KS_ROM_PTR(&pin_PGPIO0_01)},
    {KS_ROM_QSTR(KS_QSTR_GP2), KS_ROM_PTR(&pin_PGPIO0_02)},
    {KS_ROM_QSTR(KS_QSTR_GP3), KS_ROM_PTR(&pin_PGPIO0_03)},
    {KS_ROM_QSTR(KS_QSTR_GP4), KS_ROM_PTR(&pin_PGPIO0_04)},
    {KS_ROM_QSTR(KS_QSTR_GP5), KS_ROM_PTR(&pin_PGPIO0_05)},
    {KS_ROM_QSTR(KS_QSTR_GP6), KS_ROM_PTR(&pin_PGPIO0_06)},
    {KS_ROM_QSTR(KS_QSTR_GP7), KS_ROM_PTR(&pin_PGPIO0_07)},
    {KS_ROM_QSTR(KS_QSTR_GP8), KS_ROM_PTR(&pin_PGPIO0_08)},
    {KS_ROM_QSTR(KS_QSTR_GP9), KS_ROM_PTR(&pin_PGPIO0_09)},
    {KS_ROM_QSTR(KS_QSTR_GP10), KS_ROM_PTR(&pin_PGPIO0_10)},
    {KS_ROM_QSTR(KS_QSTR_GP11), KS_ROM_PTR(&pin_PGPIO0_11)},
    {KS_ROM_QSTR(KS_QSTR_GP12), KS_ROM_PTR(&pin_PGPIO0_12)},
    {KS_ROM_QSTR(KS_QSTR_GP13), KS_ROM_PTR(&pin_PGPIO0_13)},
    {KS_ROM_QSTR(KS_QSTR_GP14), KS_ROM_PTR(&pin_PGPIO0_14)},
    {KS_ROM_QSTR(KS_QSTR_GP15), KS_ROM_PTR(&pin_PGPIO0_15)},
    {KS_ROM_QSTR(KS_QSTR_GP16), KS_ROM_PTR(&pin_PGPIO0_16)},
    {KS_ROM_QSTR(KS_QSTR_GP17), KS_ROM_PTR(&pin_PGPIO0_17)},
    {KS_ROM_QSTR(KS_QSTR_GP18), KS_ROM_PTR(&pin_PGPIO0_18)},
    {KS_ROM_QSTR(KS_QSTR_GP19), KS_ROM_PTR(&pin_PGPIO0_19)},
    {KS_ROM_QSTR(KS_QSTR_GP20), KS_ROM_PTR(&pin_PGPIO0_20)},
    {KS_ROM_QSTR(KS_QSTR_GP21), KS_ROM_PTR(&pin_PGPIO0_21)},
    {KS_ROM_QSTR(KS_QSTR_GP22), KS_ROM_PTR(&pin_PGPIO0_22)},
    {KS_ROM_QSTR(KS_QSTR_GP26_A0), KS_ROM_PTR(&pin_PGPIO0_26)},
    {KS_ROM_QSTR(KS_QSTR_GP26), KS_ROM_PTR(&pin_PGPIO0_26)},
    {KS_ROM_QSTR(KS_QSTR_A0), KS_ROM_PTR(&pin_PGPIO0_26)},
    {KS_ROM_QSTR(KS_QSTR_GP27_A1), KS_ROM_PTR(&pin_PGPIO0_27)},
    {KS_ROM_QSTR(KS_QSTR_GP27), KS_ROM_PTR(&pin_PGPIO0_27)},
    {KS_ROM_QSTR(KS_QSTR_A1), KS_ROM_PTR(&pin_PGPIO0_27)},
    {KS_ROM_QSTR(KS_QSTR_GP28_A2), KS_ROM_PTR(&pin_PGPIO0_28)},
    {KS_ROM_QSTR(KS_QSTR_GP28), KS_ROM_PTR(&pin_PGPIO0_28)},
    {KS_ROM_QSTR(KS_QSTR_A2), KS_ROM_PTR(&pin_PGPIO0_28)},
    {KS_ROM_QSTR(KS_QSTR_SPI0), KS_ROM_PTR(&board_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_PICO_SPI), KS_ROM_PTR(&board_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_PICO_SPI0), KS_ROM_PTR(&board_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_PIO0_SPI0), KS_ROM_PTR(&board_pio_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_UART0), KS_ROM_PTR(&board_uart_obj)},
    {KS_ROM_QSTR(KS_QSTR_PICO_SERIAL), KS_ROM_PTR(&board_uart_obj)},
    {KS_ROM_QSTR(KS_QSTR_PICO_SERIAL0), KS_ROM_PTR(&board_uart_obj)},
    {KS_ROM_QSTR(KS_QSTR_UART), KS_ROM_PTR(&board_uart_obj)},
    {KS_ROM_QSTR(KS_QSTR_I2C0), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_PICO_I2C), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_PICO_I2C0), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_I2C), KS_ROM_PTR(&board_i2c_obj)},
};
// The dictionary must come before the module definition, which refers to it by name.
KS_DEFINE_CONST_DICT(board_module_globals, board_module_globals_table);
// Makes the dictionary the globals of the board module, so that an attribute such as board.GP0 is
// looked up in the table above.
KS_DEFINE_CONST_MODULE(ks_module_board, board_module_globals);
