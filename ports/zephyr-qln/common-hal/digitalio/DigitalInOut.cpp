// Digital I/O over the RTOS's GPIO calls: configuration words, raw port reads corrected for
// active-low pins, and writes that honour them.
#include "shared-bindings/digitalio/DigitalInOut.h"

// Drives one pin per object through its RTOS port, found anew from the pin at each use. The object
// remembers direction, pull, drive mode and the last value written, and the getters for these
// answer from memory; only reading an input's value asks the hardware. Construction claims the pin
// and leaves it an input without pull, and deinit resets the pin and clears the pointer that marks
// the object as live. Values are logical throughout: the port's invert mask is applied on both
// writing and raw reading.
constexpr gpio_flags_t CONFIG_INPUT = GPIO_INPUT;
constexpr gpio_flags_t CONFIG_INPUT_PULL_UP = GPIO_INPUT | GPIO_PULL_UP;
constexpr gpio_flags_t CONFIG_INPUT_PULL_DOWN = GPIO_INPUT | GPIO_PULL_DOWN;
constexpr gpio_flags_t CONFIG_OUTPUT = GPIO_OUTPUT;
constexpr gpio_flags_t CONFIG_OUTPUT_OPEN_DRAIN = GPIO_OUTPUT | GPIO_OPEN_DRAIN;
// Stops the build if the RTOS headers give these words other values. Direction sits in the high
// bits and the options in the low ones: 0x10000 with pull-up 0x10 gives 0x10010.
static_assert(CONFIG_INPUT == 0x10000 && CONFIG_INPUT_PULL_UP == 0x10010 && CONFIG_INPUT_PULL_DOWN == 0x10020 &&
                  CONFIG_OUTPUT == 0x20000 && CONFIG_OUTPUT_OPEN_DRAIN == 0x20006,
              "the RTOS's GPIO flag values");

static const device *port_of(digitalio_digitalinout_obj_t *self) { return mcu_pin_port(self->pin); }

digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                   const mcu_pin_obj_t *pin) {
    common_hal_mcu_pin_claim(pin);
    // The pin must be stored before port_of, which reads it from the object.
    self->pin = pin;
    self->value = false;
    self->drive_mode = DRIVE_MODE_PUSH_PULL;
    self->pull = PULL_NONE;
    const device *port = port_of(self);
    if (!port || !device_is_ready(port)) {
        printk("Port device not ready\n");
        return DIGITALINOUT_PIN_BUSY;
    }
    if (gpio_pin_configure(port, pin->number, CONFIG_INPUT) != 0) return DIGITALINOUT_PIN_BUSY;
    self->direction = DIRECTION_INPUT;
    return DIGITALINOUT_OK;
}

bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self) { return self->pin == nullptr; }

void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self) {
    // A null pin means already released, so a second call does nothing and does not reset a pin
    // that may have a new owner.
    if (!self->pin) return;
    common_hal_reset_pin(self->pin);
    self->pin = nullptr;
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                         digitalio_pull_t pull) {
    self->direction = DIRECTION_INPUT;
    return common_hal_digitalio_digitalinout_set_pull(self, pull);
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self,
                                                                          bool value,
                                                                          digitalio_drive_mode_t drive_mode) {
    self->direction = DIRECTION_OUTPUT;
    digitalinout_result_t result = common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode);
    // The output configuration carries no starting level, so the value is written as a separate
    // step after it. The result returned is that of the drive mode alone.
    common_hal_digitalio_digitalinout_set_value(self, value);
    return result;
}

digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self) {
    return digitalio_direction_t(self->direction);
}

void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value) {
    const device *port = port_of(self);
    gpio_port_pins_t bit = 1u << self->pin->number;
    bool inverted = (gpio_port_invert_mask(port) & bit) != 0;
    // The raw level is the logical value flipped for an active-low pin. For pin 5 the bit is 0x20;
    // if the mask has that bit, writing true clears it and writing false sets it.
    int rc = value != inverted ? gpio_port_set_bits(port, bit) : gpio_port_clear_bits(port, bit);
    if (rc != 0) printk("Failed to set value %d\n", rc);
    self->value = value;
}

bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self) {
    // An output reports the value last written, not the level on the wire, which can differ for an
    // open-drain pin held low from outside.
    if (self->direction == DIRECTION_OUTPUT) return self->value;
    // Guards the shift below, which is defined only for bits 0 to 31. Here and on a failed port
    // read the answer is false, which a caller cannot tell from a real false.
    if (self->pin->number >= 32) return false;
    const device *port = port_of(self);
    gpio_port_value_t v;
    if (gpio_port_get(port, &v) != 0) return false;
    // XOR undoes the active-low inversion: for pin 3 with raw bit 0 and mask 0x8, the result is
    // 0x8, shifted down to 1.
    return ((v ^ gpio_port_invert_mask(port)) >> self->pin->number) & 1;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_drive_mode_t drive_mode) {
    // Both words include GPIO_OUTPUT, so this call also makes the pin an output. The stored mode
    // changes only once the RTOS has accepted it.
    gpio_flags_t flags = drive_mode == DRIVE_MODE_OPEN_DRAIN ? CONFIG_OUTPUT_OPEN_DRAIN : CONFIG_OUTPUT;
    int rc = gpio_pin_configure(port_of(self), self->pin->number, flags);
    if (rc != 0) {
        printk("Failed to set drive mode %d\n", rc);
        return DIGITALINOUT_PIN_BUSY;
    }
    self->drive_mode = drive_mode;
    return DIGITALINOUT_OK;
}

digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self) {
    return digitalio_drive_mode_t(self->drive_mode);
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                  digitalio_pull_t pull) {
    // Anything but up or down means a plain input. On refusal the previously recorded pull is
    // kept.
    gpio_flags_t flags = pull == PULL_UP ? CONFIG_INPUT_PULL_UP : pull == PULL_DOWN ? CONFIG_INPUT_PULL_DOWN : CONFIG_INPUT;
    if (gpio_pin_configure(port_of(self), self->pin->number, flags) != 0) return DIGITALINOUT_INVALID_PULL;
    self->pull = pull;
    return DIGITALINOUT_OK;
}

digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self) {
    return digitalio_pull_t(self->pull);
}
