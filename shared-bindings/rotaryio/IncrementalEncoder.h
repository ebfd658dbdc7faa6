// rotaryio.IncrementalEncoder: a quadrature encoder counted from GPIO edge interrupts.
#pragma once

#include "py/obj.h"
#include "rtos.h"
#include "shared-bindings/microcontroller/Pin.h"

struct rotaryio_incrementalencoder_obj_t;

// One pin's interrupt registration and the way back to its encoder.
struct rotaryio_encoder_callback_t {
    gpio_callback callback;
    rotaryio_incrementalencoder_obj_t *encoder;
};

struct rotaryio_incrementalencoder_obj_t {
    ks_obj_base_t base;
    const mcu_pin_obj_t *pin_a, *pin_b;  // pin_a null: deinitialised
    rotaryio_encoder_callback_t callback_a, callback_b;
    volatile uint8_t state;      // (A << 1) | B
    volatile int8_t sub_count;   // transitions since the last step
    int8_t divisor;              // transitions per step, 1-127
    volatile ks_int_t position;  // steps
};

extern const ks_obj_type_t rotaryio_incrementalencoder_type;

// 0, or a negative RTOS error (nothing stays configured).
[[nodiscard]] int common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                                    const mcu_pin_obj_t *pin_a,
                                                                    const mcu_pin_obj_t *pin_b);
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self);
bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self);
ks_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, ks_int_t position);
int8_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, int8_t divisor);
// At the end of a run: every encoder still live stops taking interrupts (its record goes with the
// heap).
void common_hal_rotaryio_reset(void);
