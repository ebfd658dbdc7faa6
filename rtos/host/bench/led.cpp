// [[led]]: a light on a pin, lit while the pin is high (or low with active = "low").
//
//     [[led]]
//     name = "red"
//     pin = "GP15"
#include "rtos/host/bench/bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace bench {
namespace {

struct Led {
    Device base;
    int pin;
    bool active_low;
    unsigned long changes;
};

Device *create(const Section &s) {
    Led *led = static_cast<Led *>(calloc(1, sizeof(Led)));
    snprintf(led->base.name, sizeof(led->base.name), "%s", get_string(s, "name", "led", true));
    led->pin = get_pin(s, "pin", true);
    led->active_low = strcmp(get_string(s, "active", "high", false), "low") == 0;
    if (led->pin != NO_PIN) pin_watch(led->pin, &led->base);
    return &led->base;
}

void pin_changed(Device *d, int, bool) { reinterpret_cast<Led *>(d)->changes++; }

void describe(Device *d, Reply &r) {
    Led *led = reinterpret_cast<Led *>(d);
    r.printf("%s changes=%lu", pin_level(led->pin) != led->active_low ? "on" : "off", led->changes);
}

}  // namespace

extern const DeviceKind led_kind = {
    "led", create, nullptr, nullptr, nullptr, nullptr, nullptr, pin_changed, nullptr, describe, nullptr,
};

}  // namespace bench
