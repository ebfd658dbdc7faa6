// The bench's pins and the two GPIO port devices over them.
//
// A pin's level comes from, in order: the board driving it as a push-pull output, or as an open
// drain pulling low; a device pulling it (a pressed button, an encoder contact: low wins over
// high); the pull resistor; otherwise it floats and reads low. Every change of level is traced,
// goes to the devices that watch the pin and raises the port's interrupt callbacks when the pin's
// edge is enabled, in the thread that made the change, with the bench lock held.
#include "rtos/host/bench/bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace bench {

namespace {

constexpr int MAX_DRIVERS = 4, MAX_WATCHERS = 4;

struct PinState {
    bool output, open_drain, out_level;
    bool pull_up, pull_down;
    bool level;
    gpio_flags_t irq;  // GPIO_INT_* of the pin, or 0
    const void *driver[MAX_DRIVERS];
    Drive drive[MAX_DRIVERS];
    Device *watcher[MAX_WATCHERS];
};

PinState pins[PIN_COUNT];

// A GPIO port: the RTOS's driver data first, then the pins it covers and its callbacks.
struct Port {
    gpio_driver_data data;
    int first, count;
    gpio_callback *callbacks;
};
Port chip_port = {{0}, 0, CHIP_PINS, nullptr};
Port radio_port = {{0}, CHIP_PINS, RADIO_PINS, nullptr};

bool resolve(const PinState &p) {
    if (p.output && !p.open_drain) return p.out_level;
    if (p.output && !p.out_level) return false;
    bool high = false, low = false;
    for (int i = 0; i < MAX_DRIVERS; i++) {
        if (p.driver[i]) {
            low |= p.drive[i] == DRIVE_LOW;
            high |= p.drive[i] == DRIVE_HIGH;
        }
    }
    if (low) return false;
    if (high) return true;
    return p.pull_up;
}

Port *port_of_pin(int pin) { return pin < CHIP_PINS ? &chip_port : &radio_port; }

// Brings the pin's level up to date and tells everyone who cares about a change.
void update(int pin) {
    PinState &p = pins[pin];
    bool level = resolve(p);
    if (level == p.level) return;
    p.level = level;
    trace_pin(pin, level, trace_now());
    for (Device *w : p.watcher) {
        if (w && w->kind->pin_changed) w->kind->pin_changed(w, pin, level);
    }
    bool rising_wanted = (p.irq & GPIO_INT_HIGH_1) != 0, falling_wanted = (p.irq & GPIO_INT_LOW_0) != 0;
    if ((p.irq & GPIO_INT_ENABLE) && (level ? rising_wanted : falling_wanted)) {
        Port *port = port_of_pin(pin);
        const device *dev = bus_device(port == &chip_port ? "gpio0" : "gpio_cyw43");
        gpio_fire_callbacks(port->callbacks, dev, 1u << (pin - port->first));
    }
}

Port *port_of(const device *dev) { return static_cast<Port *>(dev->data); }

int valid_pin(const device *dev, gpio_pin_t pin) {
    Port *port = port_of(dev);
    return pin < port->count ? port->first + pin : NO_PIN;
}

int pin_configure(const device *dev, gpio_pin_t number, gpio_flags_t flags) {
    int pin = valid_pin(dev, number);
    if (pin == NO_PIN) return -RTOS_EINVAL;
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) return -RTOS_ENOTSUP;
    BenchLock lock;
    PinState &p = pins[pin];
    p.output = (flags & GPIO_OUTPUT) != 0;
    p.open_drain = (flags & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN;
    if (flags & GPIO_OUTPUT_INIT_HIGH) p.out_level = true;
    if (flags & GPIO_OUTPUT_INIT_LOW) p.out_level = false;
    p.pull_up = (flags & GPIO_PULL_UP) != 0;
    p.pull_down = (flags & GPIO_PULL_DOWN) != 0;
    update(pin);
    return 0;
}

int port_get_raw(const device *dev, gpio_port_value_t *value) {
    BenchLock lock;
    Port *port = port_of(dev);
    gpio_port_value_t v = 0;
    for (int i = 0; i < port->count; i++) {
        if (pins[port->first + i].level) v |= 1u << i;
    }
    *value = v;
    return 0;
}

int set_levels(const device *dev, gpio_port_pins_t mask, bool level) {
    BenchLock lock;
    Port *port = port_of(dev);
    for (int i = 0; i < port->count; i++) {
        if (mask & (1u << i)) {
            pins[port->first + i].out_level = level;
            update(port->first + i);
        }
    }
    return 0;
}

int port_set_bits_raw(const device *dev, gpio_port_pins_t pins_mask) { return set_levels(dev, pins_mask, true); }
int port_clear_bits_raw(const device *dev, gpio_port_pins_t pins_mask) { return set_levels(dev, pins_mask, false); }

int pin_interrupt_configure(const device *dev, gpio_pin_t number, gpio_flags_t flags) {
    int pin = valid_pin(dev, number);
    if (pin == NO_PIN) return -RTOS_EINVAL;
    BenchLock lock;
    pins[pin].irq = (flags & GPIO_INT_DISABLE) ? 0 : flags;
    return 0;
}

int manage_callback(const device *dev, gpio_callback *cb, bool set) {
    BenchLock lock;
    return gpio_manage_callback_list(&port_of(dev)->callbacks, cb, set);
}

}  // namespace

static const gpio_driver_api pins_api = {
    pin_configure, port_get_raw, port_set_bits_raw, port_clear_bits_raw, pin_interrupt_configure, manage_callback,
};
extern const device chip_gpio_device = {"gpio0", &pins_api, &chip_port};
extern const device radio_gpio_device = {"gpio_cyw43", &pins_api, &radio_port};

int pin_by_name(const char *name) {
    if (!name) return NO_PIN;
    const char *digits = name;
    int base = 0, limit = CHIP_PINS;
    if (strncmp(name, "WL_GPIO", 7) == 0) {
        digits = name + 7;
        base = CHIP_PINS;
        limit = RADIO_PINS;
    } else if (strncmp(name, "GPIO", 4) == 0) {
        digits = name + 4;
    } else if (strncmp(name, "GP", 2) == 0) {
        digits = name + 2;
    }
    char *end;
    long n = strtol(digits, &end, 10);
    if (end == digits || *end || n < 0 || n >= limit) return NO_PIN;
    return base + int(n);
}

const char *pin_name(int pin) {
    static char names[PIN_COUNT][12];
    if (pin < 0 || pin >= PIN_COUNT) return "?";
    if (!names[pin][0]) {
        if (pin < CHIP_PINS) {
            snprintf(names[pin], sizeof(names[pin]), "GP%d", pin);
        } else {
            snprintf(names[pin], sizeof(names[pin]), "WL_GPIO%d", pin - CHIP_PINS);
        }
    }
    return names[pin];
}

void pin_drive(int pin, Drive drive, const void *driver) {
    BenchLock lock;
    PinState &p = pins[pin];
    int slot = -1;
    for (int i = 0; i < MAX_DRIVERS; i++) {
        if (p.driver[i] == driver || (slot < 0 && !p.driver[i])) slot = i;
        if (p.driver[i] == driver) break;
    }
    if (slot < 0) return;  // more drivers than a pin can take: the wiring file is checked for that
    p.driver[slot] = drive == DRIVE_NONE ? nullptr : driver;
    p.drive[slot] = drive;
    update(pin);
}

bool pin_level(int pin) {
    BenchLock lock;
    return pins[pin].level;
}

bool pin_is_output(int pin) {
    BenchLock lock;
    return pins[pin].output;
}

void pin_watch(int pin, Device *device) {
    BenchLock lock;
    for (Device *&w : pins[pin].watcher) {
        if (!w) {
            w = device;
            return;
        }
    }
}

}  // namespace bench
