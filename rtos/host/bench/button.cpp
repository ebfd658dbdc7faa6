// [[button]]: a push button between a pin and ground (or 3.3 V with active = "high"). Pressed,
// it pulls the pin to that level; released, it leaves the pin to the pull resistor.
//
//     [[button]]
//     name = "a"
//     pin = "GP14"
//
// Control: `press a`, `release a`.
#include "rtos/host/bench/bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace bench {
namespace {

struct Button {
    Device base;
    int pin;
    bool active_high;
    bool pressed;
    unsigned long presses;
};

Device *create(const Section &s) {
    Button *b = static_cast<Button *>(calloc(1, sizeof(Button)));
    snprintf(b->base.name, sizeof(b->base.name), "%s", get_string(s, "name", "button", true));
    b->pin = get_pin(s, "pin", true);
    b->active_high = strcmp(get_string(s, "active", "low", false), "high") == 0;
    return &b->base;
}

bool command(Device *d, int argc, char **argv, Reply &r) {
    Button *b = reinterpret_cast<Button *>(d);
    bool press = strcmp(argv[0], "press") == 0;
    if (!press && strcmp(argv[0], "release") != 0) return false;
    if (press && !b->pressed) b->presses++;
    b->pressed = press;
    pin_drive(b->pin, press ? (b->active_high ? DRIVE_HIGH : DRIVE_LOW) : DRIVE_NONE, b);
    r.printf("%s", press ? "pressed" : "released");
    return true;
}

void describe(Device *d, Reply &r) {
    Button *b = reinterpret_cast<Button *>(d);
    r.printf("%s presses=%lu", b->pressed ? "pressed" : "released", b->presses);
}

}  // namespace

extern const DeviceKind button_kind = {
    "button", create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, command, describe, nullptr,
};

}  // namespace bench
