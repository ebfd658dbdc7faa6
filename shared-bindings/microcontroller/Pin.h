// Pins: static read-only objects, one per pin of the chip's GPIO block and of the radio chip's
// GPIO controller, each naming its RTOS port and its number there.
#pragma once

#include "py/obj.h"
#include "rtos.h"

enum : uint8_t { MCU_PORT_GPIO0 = 0, MCU_PORT_RADIO = 1, MCU_PORT_COUNT = 2 };

struct mcu_pin_obj_t {
    ks_obj_base_t base;
    uint8_t port_index;  // MCU_PORT_*: the port device is found by name once (constant data
                         // cannot hold the RTOS's device address on every layer)
    gpio_pin_t number;
};

extern const ks_obj_type_t mcu_pin_type;
#define MCU_PIN(port_, number_) {{&mcu_pin_type}, (port_), (number_)}

// The pin's GPIO controller, or null when the RTOS has none of that name.
const device *mcu_pin_port(const mcu_pin_obj_t *pin);

// The board and chip name tables (boards/pico_w): `board` first, then `microcontroller.pin`.
extern const ks_obj_dict_t board_module_globals;
extern const ks_obj_dict_t mcu_pin_globals;

const mcu_pin_obj_t *validate_obj_is_pin(ks_obj_t obj, qstr arg_name);
const mcu_pin_obj_t *validate_obj_is_free_pin(ks_obj_t obj, qstr arg_name);
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ks_obj_t obj, qstr arg_name);
void assert_pin_free(const mcu_pin_obj_t *pin);
// Prints board.NAME, or microcontroller.pin.NAME when the board does not name the pin.
void mcu_pin_print_name(const ks_print_t *print, const mcu_pin_obj_t *pin);

// Pin claiming: on this board any number of objects may share a pin, so these do nothing and
// every pin is free.
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin);
void common_hal_mcu_pin_claim(const mcu_pin_obj_t *pin);
void common_hal_reset_pin(const mcu_pin_obj_t *pin);
void common_hal_never_reset_pin(const mcu_pin_obj_t *pin);
