// digitalio: DigitalInOut over the RTOS's GPIO calls, its enumerations and the helpers drivers
// use to own a pin (display buses, SD cards).
#pragma once

#include "py/argcheck.h"
#include "shared-bindings/microcontroller/Pin.h"

enum digitalio_direction_t : uint8_t { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 };
enum digitalio_drive_mode_t : uint8_t { DRIVE_MODE_PUSH_PULL = 0, DRIVE_MODE_OPEN_DRAIN = 1 };
enum digitalio_pull_t : uint8_t { PULL_NONE = 0, PULL_UP = 1, PULL_DOWN = 2 };
enum digitalinout_result_t : uint8_t { DIGITALINOUT_OK = 0, DIGITALINOUT_PIN_BUSY = 1, DIGITALINOUT_INVALID_PULL = 2 };

struct digitalio_digitalinout_obj_t {
    ks_obj_base_t base;
    const mcu_pin_obj_t *pin;  // null once deinitialised
    uint8_t direction;
    bool value;
    uint8_t drive_mode;
    uint8_t pull;
};

extern const ks_obj_type_t digitalio_digitalinout_type;
extern const ks_obj_type_t digitalio_direction_type, digitalio_drive_mode_type, digitalio_pull_type;
extern const qln_singleton_obj_t digitalio_direction_input_obj, digitalio_direction_output_obj;
extern const qln_singleton_obj_t digitalio_drive_mode_push_pull_obj, digitalio_drive_mode_open_drain_obj;
extern const qln_singleton_obj_t digitalio_pull_up_obj, digitalio_pull_down_obj;

digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                   const mcu_pin_obj_t *pin);
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self);
bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                         digitalio_pull_t pull);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self,
                                                                          bool value,
                                                                          digitalio_drive_mode_t drive_mode);
digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value);
bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_drive_mode_t drive_mode);
digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                  digitalio_pull_t pull);
digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_validate_pin(ks_obj_t obj);

// For drivers: a DigitalInOut of their own on a pin (None with allow_none), allocated so that it
// outlives the program when use_port_allocation; *out_owns_pin says whether one was made.
ks_obj_t digitalinout_protocol_from_pin(ks_obj_t pin_or_none, qstr arg_name, bool allow_none,
                                        bool use_port_allocation, bool *out_owns_pin);
void digitalinout_switch_to_output(ks_obj_t obj, bool value, digitalio_drive_mode_t drive_mode);
void digitalinout_set_value(ks_obj_t obj, bool value);
void digitalinout_deinit(ks_obj_t obj);
// Releases an object made by digitalinout_protocol_from_pin with use_port_allocation.
void digitalinout_free_port_allocated(ks_obj_t obj);
